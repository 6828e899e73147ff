#pragma once
// window.external of the launch pad's start page: fourteen methods, in dispatch order Execute,
// SetSize, SetCaption, GetCountMRUDocs, GetCountMRUNotes, ShowMRUDocsDropDown,
// ShowMRUNotesDropDown, GetLaunchWithFlarion, SetLaunchWithFlarion, LaunchGettingStartedGuide,
// SetKeepApplicationOnTop, GetKeepApplicationOnTop, CloseApplication, MouseDownOnTitleBar.
#include <map>
#include <memory>
#include <string>

#include "interaction.h"
#include "platform/html/external.h"
#include "platform/window/window.h"

namespace launchpad {

class CLaunchPadDlg;

// The commands of the recent menus: one per item, at most this many items a menu.
inline constexpr UINT kFirstDocumentCommand = 32771;
inline constexpr UINT kFirstNoteCommand = 32871;
inline constexpr int32_t kMenuItems = 11;

class CJavaScriptExt final : public platform::html::ExternalObject {
public:
    explicit CJavaScriptExt(std::unique_ptr<CSRFInteraction> interaction);
    ~CJavaScriptExt();

    CSRFInteraction& interaction() { return *m_interaction; }
    // The persistent values (UTF-8 names and texts), "appPosition" among them.
    std::map<std::string, std::string>& values() { return m_values; }
    void setPanel(CLaunchPadDlg* panel) { m_panel = panel; }

    void Execute(const std::u16string& action, int32_t index);
    BOOL SetSize(int32_t width, int32_t height);
    BOOL SetCaption(const std::u16string& text);
    void ShowMRUDocsDropDown();
    void ShowMRUNotesDropDown();
    BOOL GetLaunchWithFlarion();
    void SetLaunchWithFlarion(BOOL launch);
    void SetKeepApplicationOnTop(BOOL on_top);
    // Whether the panel is now topmost.
    BOOL GetKeepApplicationOnTop();
    void CloseApplication();
    void MouseDownOnTitleBar();

private:
    HWND panelWindow() const;
    void showDropDown(bool documents);

    std::unique_ptr<CSRFInteraction> m_interaction;
    std::map<std::string, std::string> m_values;
    CLaunchPadDlg* m_panel = nullptr;
};

}  // namespace launchpad
