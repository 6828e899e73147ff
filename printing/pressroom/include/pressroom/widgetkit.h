#pragma once
// What pressroom uses of widgetkit, the outside control library it links: windows that take
// plug-ins (context help among them) and the themed tab control of property sheets. The library
// implements these; pressroom only calls them, on the thread of the window concerned.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/classlib/geometry.h"
#include "platform/ui/wnd.h"

#define WIDGETKIT_API [[gnu::visibility("default")]]

class WWndPlugIn;

// One per client window: `attached` becomes 1 once the window's plug-ins are attached.
struct WPLGINData {
    std::int32_t attached = 0;
};

// A base that a window class adds to take plug-ins. The most derived object must also be a CWnd
// (the window the plug-ins serve).
class WIDGETKIT_API WWndPlugInClient {
public:
    WWndPlugInClient();
    // Deletes the plug-ins it still holds. Not virtual: the window class owns the client part.
    ~WWndPlugInClient();
    WWndPlugInClient(const WWndPlugInClient&) = delete;
    WWndPlugInClient& operator=(const WWndPlugInClient&) = delete;

    // The client owns the plug-in from then on (`reserved` is 0).
    virtual void AddPlugIn(WWndPlugIn* plug_in, int reserved);
    // Hands the plug-in back to the caller, who deletes it.
    virtual void RemovePlugIn(WWndPlugIn* plug_in);
    // The plug-ins' answer to a message that one of them claims (PLGINCanHandleMessage); for any
    // other message the pass-on field is cleared and 0 returned, so that the window runs its
    // default processing.
    virtual LRESULT PLGINWindowProc(UINT message, WPARAM wparam, LPARAM lparam);
    // The window's own processing; the window class overrides it.
    virtual LRESULT ClientWindowProc(UINT message, WPARAM wparam, LPARAM lparam) = 0;

    // Phase 1 (before the window's own processing): nonzero when a plug-in handled the message,
    // `result` then holding its answer. Phase 2 (after it): plug-ins see the message and may
    // change `result`.
    BOOL PLGINWndProcHelper(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result,
                            UINT phase);

    CWnd* PLGINClientWindow();

    std::string m_class_name;
    std::int32_t m_pass_on = 0;

private:
    std::vector<WWndPlugIn*> m_plug_ins;
};

class WIDGETKIT_API WWndPlugIn {
public:
    WWndPlugIn();
    virtual ~WWndPlugIn();
    WWndPlugIn(const WWndPlugIn&) = delete;
    WWndPlugIn& operator=(const WWndPlugIn&) = delete;

    CWnd* GetClient() const;

    // Whether PLGINWindowProc should hand the message to this plug-in.
    virtual BOOL PLGINCanHandleMessage(UINT message);
    // After the window's processing; may change `result`.
    virtual void PLGINHandlePostTrapMessage(UINT message, WPARAM wparam, LPARAM lparam,
                                            LRESULT& result);
    // Called as the plug-in is attached to and detached from a client.
    virtual void PrePlug();
    virtual void PreUnPlug();
    // Before the window's processing: nonzero when handled, with the answer in `result`.
    virtual BOOL PLGINHandlePreTrapMessage(UINT message, WPARAM wparam, LPARAM lparam,
                                           LRESULT& result);

private:
    friend class WWndPlugInClient;
    WWndPlugInClient* m_client = nullptr;
};

// Context help for a dialog: the help command (IDHELP or ID_HELP) asks for the dialog's topic.
class WIDGETKIT_API WPlugInHelp : public WWndPlugIn {
public:
    explicit WPlugInHelp(int help_id);
    int GetHelpId() const { return m_help_id; }
    // The help file the requests name: the client window's help file when set, else "".
    virtual std::string GetHelpFile();
    void SetHelpFile(std::string file) { m_help_file = std::move(file); }

    BOOL PLGINHandlePreTrapMessage(UINT message, WPARAM wparam, LPARAM lparam,
                                   LRESULT& result) override;

protected:
    virtual void OnCommandHelp();

private:
    int m_help_id;
    std::string m_help_file;
};

// The same for property sheets.
class WIDGETKIT_API WPlugInSheetHelp : public WPlugInHelp {
public:
    explicit WPlugInSheetHelp(int help_id);
    // What's-this help for the control under `point` (screen coordinates) of the window: nonzero
    // when there was a control with an id to show it for.
    static int ShowSheetWhatsThis(CWnd* window, CPoint point);
};

// Gives a property sheet's tab control the sheet's themed background (the brush the sheet answers
// for WM_CTLCOLORDLG). FALSE for a window that is not a tab control.
WIDGETKIT_API BOOL SubclassThemedTabCtrl(HWND tab);

// widgetkit's module initialisation.
WIDGETKIT_API void WidgetKitInitModule();
