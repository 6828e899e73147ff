#pragma once
// The launch pad's panel: a borderless HTML dialog showing the start page. It keeps its place
// between runs ("appPosition"), is dragged by the page's title bar, and opens recent items chosen
// from its drop-down menus. Only documents beneath the start page's folder are shown, and only
// they reach window.external; other addresses are cancelled (web addresses go to the user's
// browser).
#include <memory>
#include <optional>
#include <string>

#include "javascript_ext.h"
#include "platform/base/geometry.h"
#include "platform/html/browser.h"
#include "platform/resources/resources.h"
#include "settings.h"

namespace launchpad {

inline constexpr const char* kPanelTitle = "Flarion Launch Pad";
inline constexpr WORD kPanelTemplateId = 102;
inline constexpr WORD kPanelIconId = 128;

// "left|top|right|bottom", each read as a decimal integer (a missing or unreadable part is 0).
RECT parsePosition(const std::string& text);

class CLaunchPadDlg : public platform::html::BrowserEvents {
public:
    CLaunchPadDlg(std::unique_ptr<CLPSettings> settings, CJavaScriptExt& script);
    ~CLaunchPadDlg();
    CLaunchPadDlg(const CLaunchPadDlg&) = delete;
    CLaunchPadDlg& operator=(const CLaunchPadDlg&) = delete;

    INT_PTR DoModal();
    HWND window() const { return m_window; }
    platform::html::HtmlBrowser* browser() const { return m_browser.get(); }

    void setMenuInteraction(CSRFInteraction* interaction) { m_menu_interaction = interaction; }
    void startDragging();

    void BeforeNavigate2(const std::string& url, const std::string& from_url,
                         bool& cancel) override;
    bool allowExternal(const std::string& url) override;
    bool showContextMenu() override { return false; }

private:
    static INT_PTR procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    bool handle(UINT message, WPARAM wparam, LPARAM lparam);
    void OnInitDialog();
    void OnSysCommand(WPARAM command);
    void restorePosition();
    void savePersistentValues();
    bool isContentFile(const std::string& url) const;

    std::unique_ptr<CLPSettings> m_settings;
    CJavaScriptExt& m_script;
    HWND m_window = nullptr;
    // The launch pad's language bundle and its icon 128, the panel's large and small icon.
    platform::UniqueBundle m_bundle;
    HICON m_icon = nullptr;
    std::unique_ptr<platform::html::HtmlBrowser> m_browser;
    bool m_dragging = false;
    POINT m_last{-1, -1};
    CSRFInteraction* m_menu_interaction = nullptr;
};

}  // namespace launchpad
