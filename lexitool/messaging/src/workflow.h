#pragma once
// The workflow engine: named step lists from "workflowdef.xml", pages from the workflow messages
// of "WorkflowMessages.xml", and the table of static assets, all in the current message cache
// folder. Paths that the server chose (assets, page files) are resolved beneath that folder; a
// path that would leave it counts as absent. Names in queries are quoted as XPath literals.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "messaging/interfaces.h"
#include "system_functions.h"
#include "xml_functions.h"

class IWorkflowStep {
public:
    virtual ~IWorkflowStep() = default;
    virtual WStringEx GetName() const = 0;
    virtual void SetName(const char* name) = 0;
    virtual void SetUrl(const char* url) = 0;
    virtual void SetParams(const char* params) = 0;
    virtual void SetCount(const char* count) = 0;
    virtual void AddMessage(const XmlNode& message) = 0;
    virtual bool GetContent(WStringEx& url, WStringEx& id, IMessageData* selector,
                            const char* folder) = 0;
    virtual bool IsCounted() const = 0;
    virtual bool GetMessageContent(const XmlNode& message, WStringEx& url, WStringEx& id,
                                   const char* folder) = 0;
};

class IWorkflow {
public:
    virtual ~IWorkflow() = default;
    virtual WStringEx GetName() const = 0;
    virtual void SetName(const char* name) = 0;
    virtual int GetStepCount() const = 0;
    virtual void AddStep(std::unique_ptr<IWorkflowStep> step) = 0;
    virtual IWorkflowStep* GetStep(int index) const = 0;
    virtual WStringEx GetStepName(int index) const = 0;
    virtual int GetCurrentIndex() const = 0;
    virtual void SetCurrentIndex(int index) = 0;
};

class IWorkflowProvider {
public:
    virtual ~IWorkflowProvider() = default;
    virtual WStringEx GetFolder() const = 0;
    virtual void SetFolder(const char* folder) = 0;
    virtual bool GetWorkflow(IWorkflow* workflow, bool online) = 0;
    virtual WStringEx GetAssetPath(const char* name) = 0;
};

namespace VTRQMX {

class CStaticAssetLocator {
public:
    virtual ~CStaticAssetLocator() = default;
    bool LoadFromFile(const char* path);
    bool LoadDownloads(const XmlDocument& document);
    bool IsLoaded() const { return !m_assets.empty(); }
    // The relative path ("/" separated) of an asset, empty when it is not listed.
    WStringEx Lookup(const char* name) const;
    // The asset's full path beneath `folder`; empty when it is not listed or would leave it.
    WStringEx GetAssetPath(const char* folder, const char* name) const;
    bool HasAllStaticAssets(const char* folder) const;
    bool ValidateWorkflowDef(const char* folder, const char* product_key) const;

private:
    std::map<std::string, std::string> m_assets;
};

class CWorkflowStep : public IWorkflowStep {
public:
    WStringEx GetName() const override { return m_name; }
    void SetName(const char* name) override { m_name = name; }
    void SetUrl(const char* url) override;
    void SetParams(const char* params) override;
    void SetCount(const char* count) override;
    void AddMessage(const XmlNode& message) override { m_messages.push_back(message); }
    bool GetContent(WStringEx& url, WStringEx& id, IMessageData* selector,
                    const char* folder) override;
    bool IsCounted() const override { return m_counted; }
    bool GetMessageContent(const XmlNode& message, WStringEx& url, WStringEx& id,
                           const char* folder) override;
    std::size_t GetMessageCount() const { return m_messages.size(); }

private:
    std::vector<XmlNode> m_messages;
    WStringEx m_name;
    WStringEx m_params;
    WStringEx m_url;
    bool m_counted = false;
};

class WWorkflow : public IWorkflow {
public:
    WStringEx GetName() const override { return m_name; }
    void SetName(const char* name) override { m_name = name; }
    int GetStepCount() const override { return static_cast<int>(m_steps.size()); }
    void AddStep(std::unique_ptr<IWorkflowStep> step) override;
    IWorkflowStep* GetStep(int index) const override;
    WStringEx GetStepName(int index) const override;
    int GetCurrentIndex() const override { return m_current; }
    void SetCurrentIndex(int index) override { m_current = index; }

private:
    std::vector<std::unique_ptr<IWorkflowStep>> m_steps;
    WStringEx m_name;
    int m_current = 0;
};

class WMessageWorkflow : public IWorkflowProvider {
public:
    WStringEx GetFolder() const override { return m_folder; }
    void SetFolder(const char* folder) override { m_folder = folder; }
    bool GetWorkflow(IWorkflow* workflow, bool online) override;
    WStringEx GetAssetPath(const char* name) override;

private:
    void loadDocuments();

    std::optional<XmlDocument> m_definition;
    std::optional<XmlDocument> m_messages;
    WStringEx m_folder;
    CStaticAssetLocator m_assets;
    CQMXCriticalSection m_lock;
};

}  // namespace VTRQMX
