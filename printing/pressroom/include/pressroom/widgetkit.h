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

// The notification a spin field sends its parent (WM_COMMAND) when a person changed its value:
// by typing (committed when the field loses the focus) or with the Up and Down keys.
inline constexpr UINT WSPN_VALUECHANGED = 3;

// A number with a measurement unit, kept in basekit's base unit (1/10000 mm) and shown in the
// field's unit with its decimals; unit 0 shows a plain number. The value always lies in the
// range: setting a range or a value clamps it.
class WIDGETKIT_API WUnitSpinBase {
public:
    WUnitSpinBase() = default;
    virtual ~WUnitSpinBase() = default;

    void SetNumDecimalPlaces(UINT places);
    UINT GetNumDecimalPlaces() const { return m_decimals; }
    // A basekit unit id, or 0 for a plain number.
    void SetUnit(int unit);
    int GetUnit() const { return m_unit; }
    void SetRange(double minimum, double maximum);
    double GetMinimum() const { return m_minimum; }
    double GetMaximum() const { return m_maximum; }
    // One step of the Up and Down keys; 0 steps by one shown unit of the last decimal.
    void SetIncrement(double increment) { m_increment = increment; }
    double GetIncrement() const { return m_increment; }
    // Shows the value (clamped) without telling the parent.
    void SetValue(double value);
    double GetValue() const { return m_value; }
    // The text the field shows for `value` (no unit name).
    std::string FormatValue(double value) const;
    // A typed text in the field's unit as a value, clamped; false when it is not a number.
    bool ParseText(const std::string& text, double* value) const;

protected:
    virtual void ShowValue() = 0;
    double Clamp(double value) const;

private:
    UINT m_decimals = 0;
    int m_unit = 0;
    double m_minimum = 0;
    double m_maximum = 0;
    double m_increment = 0;
    double m_value = 0;
};

// The spin field: an edit control of a dialog, subclassed (SubclassDlgItem), whose value is a
// WUnitSpinBase. A typed text is committed when the field loses the focus: a text that is no
// number shows the value again; another value is taken and the parent told.
class WIDGETKIT_API WSpinCtrl : public CWnd, public WUnitSpinBase {
public:
    WSpinCtrl();
    ~WSpinCtrl() override;

    // Reads the typed text now; 1 when the value changed (the parent was told).
    BOOL CommitText();

protected:
    void ShowValue() override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    void changeTo(double value);
};

// Gives a property sheet's tab control the sheet's themed background (the brush the sheet answers
// for WM_CTLCOLORDLG). FALSE for a window that is not a tab control.
WIDGETKIT_API BOOL SubclassThemedTabCtrl(HWND tab);

// widgetkit's module initialisation.
WIDGETKIT_API void WidgetKitInitModule();
