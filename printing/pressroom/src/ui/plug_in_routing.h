#pragma once
// How pressroom's dialogs, pages and sheets hand their messages to widgetkit's plug-ins. Each
// class that routes has its own plug-in data and class name; only the most derived of them (the
// one whose name the client carries) runs the plug-ins' pre- and post-processing, so each phase
// runs once per message however many routing classes a window stacks. A routing class passes
// its base's part as `inner`: the client window procedure for the lowest router, the router
// base's WindowProc for a class that routes over another router.
//
//   LRESULT CMyDialog::WindowProc(UINT m, WPARAM w, LPARAM l) {
//       return RoutePlugInMessage(*this, *this, m_plugins, "CMyDialog", makePlugIn, m, w, l,
//                                 [&] { return CPrintBaseDialog::WindowProc(m, w, l); });
//   }
#include <functional>

#include "platform/base/types.h"
#include "platform/ui/wnd.h"
#include "pressroom/widgetkit.h"

namespace pressroom {

// Makes the class's plug-in, or null when it cannot be made.
using PlugInFactory = std::function<WWndPlugIn*()>;

// On the first message: adds the class's plug-in, names the client after the class when it has
// no name yet, and marks the data. Then, when the client carries `className`: phase 1, `inner`
// unless a plug-in consumed the message, and phase 2 while the window is still a permanent
// object. Otherwise only `inner` runs.
LRESULT RoutePlugInMessage(WWndPlugInClient& client, CWnd& window, WPLGINData& data,
                           const char* className, const PlugInFactory& makePlugIn, UINT message,
                           WPARAM wparam, LPARAM lparam, const std::function<LRESULT()>& inner);

// The client window procedure: the plug-ins' window procedure first; when none of them kept the
// message (and the window still exists), `classProcedure`, the class library's handling.
// WM_NCDESTROY answered with 0 by the plug-ins ends with 0.
LRESULT RunClientWindowProc(WWndPlugInClient& client, CWnd& window, UINT message, WPARAM wparam,
                            LPARAM lparam, const std::function<LRESULT()>& classProcedure);

}  // namespace pressroom
