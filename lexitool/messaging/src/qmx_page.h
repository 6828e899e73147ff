#pragma once
// The page object of an HTML dialog: it hears the browser's navigation events, turns
// "qmxcmd://" navigations into commands (cancelling them) and runs the commands every page
// knows. Subclasses (message page, opt-in page, resource centre page) add their own.
#include <cstdint>
#include <map>
#include <string>

#include "html_dialog.h"
#include "messaging/interfaces.h"
#include "qmx_command.h"

class IMessagingSink;

// The current product core behind a core (facade, map or product core); null when none.
IQMX_UIService* CurrentProductCore(IQMXCore* core);
// The user-interface object a product core holds; null when none.
IQMX_UIBase* UIObjectOf(IQMX_UIService* service);
// `text` with its tokens expanded by the product core (a 1024-byte buffer); unchanged without one.
std::string ExpandServiceTokens(IQMX_UIService* service, const std::string& text);

class IQMXHTMLBrowserEventSink {
public:
    // True when the navigation was a command (it is then cancelled).
    virtual bool OnBeforeNavigate2(const std::string& url, const std::string& source_url,
                                   bool& cancel) = 0;
    virtual void OnNavigateComplete2(const std::string& url) = 0;
    virtual void OnDocumentComplete(const std::string& url) = 0;

protected:
    virtual ~IQMXHTMLBrowserEventSink() = default;
};

class IQMXPage : public IQMXHTMLBrowserEventSink {
public:
    virtual void Destroy() = 0;
    virtual void SetCommandObserver(IMessagingSink* observer) = 0;
    virtual std::int32_t OnQMXCommand(VTRQMX::QMXCommand& command) = 0;
    virtual bool GetURL(char* buffer, DWORD size) = 0;
    virtual void SetURL(const char* url) = 0;
    virtual std::int32_t GetResultCode() = 0;
    virtual IQMX_UIService* GetCoreUIService() = 0;
    virtual bool GetProductDisplayName(char* buffer, DWORD* size) = 0;
    virtual void SetUIService(IQMX_UIService* service) = 0;
    virtual IQMX_UIService* GetActiveUIService() = 0;
    virtual void WriteLog(const char* text) = 0;

protected:
    ~IQMXPage() override = default;
};

class CQMXPage : public IQMXPage {
public:
    // Result codes besides the failing command's id.
    static constexpr std::int32_t kNoResult = -1;
    static constexpr std::int32_t kSuccess = 0;

    CQMXPage(IQMXCore* core, IQMXHTMLDialog* owner, IMessageData* data);
    ~CQMXPage() override;

    bool OnBeforeNavigate2(const std::string& url, const std::string& source_url,
                           bool& cancel) override;
    void OnNavigateComplete2(const std::string&) override {}
    void OnDocumentComplete(const std::string&) override {}

    void Destroy() override { delete this; }
    void SetCommandObserver(IMessagingSink* observer) override { m_observer = observer; }
    std::int32_t OnQMXCommand(VTRQMX::QMXCommand& command) override;
    bool GetURL(char* buffer, DWORD size) override;
    void SetURL(const char* url) override;
    std::int32_t GetResultCode() override { return m_result; }
    IQMX_UIService* GetCoreUIService() override;
    bool GetProductDisplayName(char* buffer, DWORD* size) override;
    void SetUIService(IQMX_UIService* service) override { m_ui_service = service; }
    IQMX_UIService* GetActiveUIService() override;
    void WriteLog(const char* text) override;

    void SetOwner(IQMXHTMLDialog* owner) { m_owner = owner; }
    const std::map<std::string, std::string>& GetStoredParameters() const { return m_stored; }
    IMessagingSink* GetCommandObserver() const { return m_observer; }

protected:
    // Offers the command to the observer; true when it took it.
    bool OfferToObserver(const VTRQMX::QMXCommand& command, const char* message_id);
    // The commands of the base page (observer first).
    std::int32_t RunBaseCommand(VTRQMX::QMXCommand& command);
    // A numbered text of the user interface's resources.
    std::string LoadText(std::uint32_t id);
    std::string Title();
    void SetResultCode(std::int32_t code) { m_result = code; }
    IQMXHTMLDialog* GetOwner() const { return m_owner; }
    IMessageData* GetData() const { return m_data; }
    IQMXCore* GetCore() const { return m_core; }
    HMODULE GetResourceModule();

private:
    void RunBrowse(VTRQMX::QMXCommand& command);
    void RunCancel(const VTRQMX::QMXCommand& command);
    void RunConnect(const VTRQMX::QMXCommand& command);
    bool TestConnection(const std::string& url);

    std::string m_url;
    IQMXCore* m_core;
    IQMX_UIService* m_ui_service = nullptr;
    IMessagingSink* m_observer = nullptr;
    IQMXHTMLDialog* m_owner;
    std::map<std::string, std::string> m_stored;
    IMessageData* m_data;
    std::int32_t m_result = kNoResult;
};

// The small modal browser that Browse opens: a plain page, the layout of browser_layout.h kept
// as state, Back and Forward enabled from the browser's history.
class CQMXHTMLBrowser : public CQMXHTMLDialog {
public:
    static constexpr std::int32_t kDefaultClientWidth = 600;
    static constexpr std::int32_t kDefaultClientHeight = 400;
    static constexpr int kBackCommand = 1073;
    static constexpr int kForwardCommand = 1074;

    CQMXHTMLBrowser(IQMXCore* core, IQMX_UIService* service, IMessageData* data, const char* url,
                    HMODULE module, HWND parent);
    ~CQMXHTMLBrowser() override;

    void SetBrowserWidth(std::int32_t width) { m_client_width = width; }
    void SetBrowserHeight(std::int32_t height) { m_client_height = height; }

    void OnProgressChange(std::int32_t progress, std::int32_t progress_max) override;
    void OnCommandStateChange(std::int32_t command, bool enabled) override;
    void OnSetSecureLockIcon(std::int32_t level) override;
    void SetWindowSize(std::int32_t width, std::int32_t height) override;

    bool IsBackEnabled() const { return m_back; }
    bool IsForwardEnabled() const { return m_forward; }
    bool IsPadlockShown() const { return m_padlock; }
    bool IsProgressShown() const { return m_progress_shown; }
    std::int32_t GetProgress() const { return m_progress; }

protected:
    BOOL OnInitDialog() override;
    bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    std::int32_t m_client_width = kDefaultClientWidth;
    std::int32_t m_client_height = kDefaultClientHeight;
    bool m_back = false;
    bool m_forward = false;
    bool m_padlock = false;
    bool m_progress_shown = false;
    std::int32_t m_progress = 0;
    std::int32_t m_progress_max = 0;
};

// The file question the wizard asks: an existing file to open (`open`) or a file to save (the
// person confirms replacing one). `filter` is "description|patterns|...|" as the class library
// writes it. `path` becomes the chosen full path, empty after a cancel; true when one was chosen.
bool AskForFile(std::string& path, const char* default_extension, const char* file_name,
                const char* filter, HWND owner, bool open);
