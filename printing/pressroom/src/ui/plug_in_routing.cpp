// The two-phase hand-over of a window's messages to its widgetkit plug-ins.
#include "ui/plug_in_routing.h"

namespace pressroom {

LRESULT RoutePlugInMessage(WWndPlugInClient& client, CWnd& window, WPLGINData& data,
                           const char* className, const PlugInFactory& makePlugIn, UINT message,
                           WPARAM wparam, LPARAM lparam, const std::function<LRESULT()>& inner) {
    // Runs once per data block. The mark is set even when the factory returns null, so creation is
    // not tried again.
    if (data.attached == 0) {
        if (WWndPlugIn* plug_in = makePlugIn ? makePlugIn() : nullptr) client.AddPlugIn(plug_in, 0);
        // The outermost WindowProc gets the first message before its bases, so the most derived
        // router sets the name and the routers below it find it taken.
        if (client.m_class_name.empty()) client.m_class_name = className;
        data.attached = 1;
    }
    if (client.m_class_name != className) return inner();
    LRESULT result = 0;
    if (!client.PLGINWndProcHelper(message, wparam, lparam, result, 1)) result = inner();
    // The handle is read again because inner may have destroyed the window; phase 2 then does not
    // run.
    const HWND hwnd = window.GetSafeHwnd();
    if (hwnd != nullptr && IsWindow(hwnd) && CWnd::FromHandlePermanent(hwnd) == &window)
        client.PLGINWndProcHelper(message, wparam, lparam, result, 2);
    return result;
}

LRESULT RunClientWindowProc(WWndPlugInClient& client, CWnd& window, UINT message, WPARAM wparam,
                            LPARAM lparam, const std::function<LRESULT()>& classProcedure) {
    // The flag must be 1 before the call. If it is still nonzero afterwards the plug-ins' answer
    // stands; only 0 leads on to classProcedure.
    client.m_pass_on = 1;
    const LRESULT answer = client.PLGINWindowProc(message, wparam, lparam);
    if (message == WM_NCDESTROY && answer == 0) return 0;
    const HWND hwnd = window.GetSafeHwnd();
    if (hwnd == nullptr || !IsWindow(hwnd) || client.m_pass_on != 0) return answer;
    client.m_pass_on = 1;
    return classProcedure();
}

}  // namespace pressroom
