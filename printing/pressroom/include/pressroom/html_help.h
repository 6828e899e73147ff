#pragma once
// pressroom's help: classic help commands turned into HTML Help calls (the help shim), the HTML
// Help library bound on first use, and the application's help session.
#include <cstdint>

#include "platform/base/types.h"
#include "platform/window/html_help.h"
#include "platform/window/window.h"

// The HTML Help library's file, beside pressroom's module.
inline constexpr const char* kHtmlHelpLibrary = "hhctrl.ocx";

namespace pressroom {

// Binds HTML Help on first use and calls it; 0 when it cannot be bound (remembered for the
// process's life).
std::uintptr_t HtmlHelpCall(HWND window, const char* file, UINT command, DWORD_PTR data);
// A classic help request as the matching HTML Help call; 0 when HTML Help cannot be bound.
std::uintptr_t HelpShim(HWND window, const char* help_file, UINT command, DWORD_PTR* data);

// The application's HTML Help session: a cookie, 0 while no session is open.
class CHelpSession {
public:
    CHelpSession() = default;
    ~CHelpSession() { Close(); }
    CHelpSession(const CHelpSession&) = delete;
    CHelpSession& operator=(const CHelpSession&) = delete;
    BOOL IsOpen() const { return m_cookie != 0; }
    // Ends an open session (HH_UNINITIALIZE with the cookie).
    void Close();
    DWORD_PTR m_cookie = 0;
};

}  // namespace pressroom
