#pragma once
// The messaging system's windows: the push window, the message centre (also the archive, the
// message window and the HTML window), the opt-in dialog, the two update dialogs and the resource
// centre. Their pages are `CQMXMessagePage`s, which add message tracking, message details and
// the privacy dialog to the page commands.
#include <cstdint>
#include <string>

#include "qmx_page.h"

class CMessagingSystem;

class CQMXMessagePage : public CQMXPage {
public:
    CQMXMessagePage(IQMXCore* core, IQMXHTMLDialog* owner, CMessagingSystem* system,
                    IMessageData* data, const char* page_name);

    std::int32_t OnQMXCommand(VTRQMX::QMXCommand& command) override;
    // The command with its query's tokens expanded, offered to the observer with the message id.
    virtual bool PreviewCommand(const VTRQMX::QMXCommand& command, const char* message_id);

    const std::string& GetPageName() const { return m_page_name; }

protected:
    CMessagingSystem* GetSystem() const { return m_system; }
    // The message shown, for the observer (asked of the page's script).
    std::string CurrentMessageId();
    void CallScript(const char* name, const VARIANT* argument, std::string* result = nullptr);

private:
    CMessagingSystem* m_system;
    std::string m_page_name;
};

// The common base of the push window and the small dialogs: titled with the product's name.
class WJovMsgUXDlg : public CQMXHTMLDialog {
public:
    WJovMsgUXDlg(IQMXCore* core, std::uint16_t template_id, HWND parent, CMessagingSystem* system,
                 HMODULE module);
    ~WJovMsgUXDlg() override;

    void OnTitleChange(const std::string& title) override;
    virtual void SetPageURL(const char* url);
    // The page of `asset_name`, else the language folder's "QMXUI/" + `file_name`.
    std::string ResolvePage(const char* asset_name, const char* file_name);

protected:
    // The start of a window of fixed size: its page (ResolvePage, with a product core), its size,
    // then the dialog's own start.
    BOOL InitFixedSizeDialog(const char* asset_name, const char* file_name);

    CMessagingSystem* m_system;
};

class CPushMsgDlg : public WJovMsgUXDlg {
public:
    static constexpr std::int32_t kExtraHeight = 70;

    CPushMsgDlg(CMessagingSystem* system, IQMXCore* core, std::uint16_t template_id,
                const char* message_id, std::int32_t width, std::int32_t height,
                std::uint8_t do_not_display, HMODULE module, std::int32_t display_type,
                HWND parent);

    void SetTitle(const char* title) { m_title = title ? title : ""; }
    // The bubble's display time: a window given one closes itself (IDCANCEL) when it has passed.
    void SetDuration(std::int32_t milliseconds) { m_duration = milliseconds; }
    void OnTitleChange(const std::string& title) override;
    void OnTimer(UINT_PTR id) override;
    bool AdjustWizardSize() override;
    // The page address the window was given (empty without a product's push asset).
    std::string PageURL();

protected:
    BOOL OnInitDialog() override;

private:
    std::string m_message_id;
    std::uint8_t m_do_not_display;
    std::int32_t m_display_type;
    std::string m_title;
    std::int32_t m_duration = 0;
    static constexpr UINT_PTR kDurationTimerId = 1;
};

class CMsgCtrWnd : public CQMXHTMLDialog {
public:
    CMsgCtrWnd(IQMXCore* core, std::uint16_t template_id, HWND parent, CMessagingSystem* system,
               const RECT& rect, const char* page_name, HMODULE module);
    ~CMsgCtrWnd() override;

    void SetCategory(const char* text);
    void SetMsgIDList(const char* text);
    // The URL with "MsgIDList" (or else "Category") appended, given to the page.
    void SetPageURLWithList(const char* url);
    void SetPageURL(const char* url);
    void SetMsgRotation(bool on);
    std::string PageURL();

protected:
    BOOL OnInitDialog() override;

private:
    CMessagingSystem* m_system;
    std::string m_category;
    std::string m_list;
};

class CQMXOptInOutPage : public CQMXPage {
public:
    using CQMXPage::CQMXPage;
    std::int32_t OnQMXCommand(VTRQMX::QMXCommand& command) override;
};

class COptInOutDlg : public WJovMsgUXDlg {
public:
    COptInOutDlg(IQMXCore* core, std::uint16_t template_id, HWND parent, CMessagingSystem* system,
                 HMODULE module);
    void OnDocumentComplete(const platform::html::Document& document, const std::string& url,
                            bool top) override;

protected:
    BOOL OnInitDialog() override;
};

class CCheckForUpdatesDlg : public WJovMsgUXDlg {
public:
    static constexpr UINT_PTR kTimerId = 100;
    static constexpr UINT kTimerMs = 1000;

    CCheckForUpdatesDlg(IQMXCore* core, std::uint16_t template_id, HWND parent,
                        CMessagingSystem* system, HMODULE module);
    void OnTimer(UINT_PTR id) override;

protected:
    BOOL OnInitDialog() override;
};

class CNoUpdatesDlg : public WJovMsgUXDlg {
public:
    CNoUpdatesDlg(IQMXCore* core, std::uint16_t template_id, HWND parent, CMessagingSystem* system,
                  HMODULE module);

protected:
    BOOL OnInitDialog() override;
};

class CResourceCenterPage : public CQMXMessagePage {
public:
    CResourceCenterPage(IQMXCore* core, IQMXHTMLDialog* owner, CMessagingSystem* system,
                        IMessageData* data);
    std::int32_t OnQMXCommand(VTRQMX::QMXCommand& command) override;
};

class CResourceCenterWnd : public WJovMsgUXDlg {
public:
    static constexpr std::int32_t kDefaultWidth = 770;
    static constexpr std::int32_t kDefaultHeight = 650;

    CResourceCenterWnd(IQMXCore* core, HWND parent, CMessagingSystem* system, std::int32_t width,
                       std::int32_t height, HMODULE module);
    bool AdjustWizardSize() override;
    // The page moves the caption-less window: the drag follows the mouse until the button is up.
    void StartMoveWindow();
    bool IsDragging() const { return m_dragging; }

protected:
    BOOL OnInitDialog() override;
    bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    POINT m_start{0, 0};
    bool m_dragging = false;
};
