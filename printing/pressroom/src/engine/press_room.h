#pragma once
// CPressRoom: the module's application object. InitInstance runs when the module state is built,
// ExitInstance when it goes.
#include <memory>
#include <string>

#include "platform/base/types.h"

class CException;
struct MSG;

namespace pressroom {

// Holds the HTML help cookie; nothing in pressroom opens help yet, so the cookie stays 0 and
// closing has nothing to end.
class HelpCookieHolder {
public:
    bool IsClear() const { return m_cookie == 0; }

private:
    DWORD m_cookie = 0;
};

class CPressRoom {
public:
    BOOL InitInstance();
    int ExitInstance();
    // crashguard's answer for an exception that left a window procedure of the module's calls;
    // when crashguard did not take it, the class library's handling.
    int ProcessWndProcException(CException* e, const MSG* msg);

    // The help file: basekit's help folder followed by "PressRoom.CHM".
    const std::string& GetHelpFilePath() const { return m_help_file; }
    HelpCookieHolder* GetHelpCookieHolder() const { return m_help_cookie.get(); }

private:
    std::string m_help_file;
    std::unique_ptr<HelpCookieHolder> m_help_cookie;
};

}  // namespace pressroom
