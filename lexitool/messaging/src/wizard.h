#pragma once
// The modal wizard: a container page whose frame "Content" shows the steps of the running
// workflow. Pages drive it with page commands (ContainerLoaded, FrameDataLoaded, Next, Previous,
// SetSequence...); time-outs guard the container (page result 1) and each step (the workflow
// switches to its offline step list). The wizard is its own dialog's page object.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qmx_page.h"
#include "ui_object.h"
#include "workflow.h"

class CQMXWizard : public CQMXHTMLDialog, public CQMXPage {
public:
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr UINT kFrameTimeoutMs = 15000;
    static constexpr UINT kContainerTimeoutMs = 45000;

    CQMXWizard(IQMX_UIService* service, IMessageData* data, HMODULE module, HWND owner);
    ~CQMXWizard() override;

    // Prepares the workflow; the caller runs the dialog only when this is true.
    bool InitWizard(std::int32_t mode);

    // The page.
    std::int32_t OnQMXCommand(VTRQMX::QMXCommand& command) override;
    void Destroy() override {}  // the wizard is its own page: it ends with the dialog

    // The dialog.
    using CQMXPage::OnDocumentComplete;
    void OnDocumentComplete(const platform::html::Document& document, const std::string& url,
                            bool top) override;
    bool AdjustWizardSize() override;
    void OnTitleChange(const std::string& title) override;
    void OnTimer(UINT_PTR id) override;

    UINT GetFrameTimeout() const { return m_frame_timeout; }
    UINT GetContainerTimeout() const { return m_container_timeout; }
    IWorkflow* GetCurrentWorkflow() const { return m_current.get(); }
    std::size_t GetStackDepth() const { return m_stack.size(); }
    const std::string& GetContainerPath() const { return m_container; }

protected:
    BOOL OnInitDialog() override;
    bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    bool IsOnline();
    std::string GetCurrentStepContent(std::string& id);
    std::string SwitchToOffline(std::string& id);
    bool GoOffline();
    bool ShowStepContent(const std::string& address, const std::string& id, const char* source,
                         bool reset_page);
    bool SetFrameElementSrc(const std::string& address);
    void StartFrameTimer();
    void StartContainerTimer();
    void StopFrameTimer();
    void StopContainerTimer();
    std::string Expand(const std::string& text);
    void CallContainerScript(const char* name, const char* text);
    void CallContainerScript(const char* name, bool value);
    void ShowCurrent();
    void Close(std::int32_t page_result);
    void RelayoutBrowser();

    IMessageData* m_data;
    IQMX_UIService* m_service;
    IWorkflowProvider* m_provider = nullptr;
    std::vector<std::unique_ptr<IWorkflow>> m_stack;
    std::unique_ptr<IWorkflow> m_current;
    std::string m_container;
    std::int32_t m_mode = 1;
    UINT m_frame_timeout = kFrameTimeoutMs;
    UINT_PTR m_frame_timer = 0;
    UINT m_container_timeout = kContainerTimeoutMs;
    UINT_PTR m_container_timer = 0;
    bool m_frame_source_set = false;
    bool m_closing = false;
};

// The user-interface object's wizard runner (WQMXMFCUI::RunWizard): builds the wizard, prepares
// its workflow and runs it modally.
std::int32_t RunQMXWizard(const WizardStart& start, std::int32_t* result);
