#pragma once
// The class library's application object: one per program. The program's entry hands its
// arguments to runApplication, which calls InitInstance, then Run (the message loop) when it
// succeeded, and ExitInstance either way; ExitInstance's answer is the program's exit code.
//
// The loop ends with WM_QUIT. A program whose life is its main window posts the quit message
// when that window goes (its PostNcDestroy), and clears m_pMainWnd then.
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/ui/export.h"
#include "platform/ui/message_map.h"
#include "platform/ui/wnd.h"
#include "platform/window/window.h"

class CException;

// The command line read argument by argument. A switch is an argument that starts with "/" or
// "-"; ParseParam gets it without that prefix and `flag` TRUE.
class PLATFORM_UI_EXPORT CCommandLineInfo : public CObject {
    DECLARE_DYNAMIC(CCommandLineInfo)
public:
    CCommandLineInfo() = default;
    ~CCommandLineInfo() override = default;

    // The first argument that is not a switch becomes the file name; switches are ignored.
    virtual void ParseParam(const char* param, BOOL flag, BOOL last);

    std::string m_strFileName;
};

class PLATFORM_UI_EXPORT CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    // Registers itself as the program's one application object (AfxGetApp).
    explicit CWinApp(const char* app_name = nullptr);
    ~CWinApp() override;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // FALSE ends the program at once (ExitInstance still runs).
    virtual BOOL InitInstance();
    // The program's exit code: the WM_QUIT code when the loop ran, else 0.
    virtual int ExitInstance();
    // Takes and dispatches the thread's messages until WM_QUIT.
    virtual int Run();
    // A message the application handles itself before it is dispatched; TRUE when it did.
    virtual BOOL PreTranslateMessage(MSG* message);
    // An exception that left a window procedure (see wnd_proc_exception.h); the answer is the
    // message's result. The class library's own handling unless overridden.
    virtual LRESULT ProcessWndProcException(CException* e, const MSG* message);

    // Hands each argument after the program's name to `info`.
    void ParseCommandLine(CCommandLineInfo& info) const;
    // The arguments after the program's name (runApplication sets them).
    void setArguments(std::vector<std::string> arguments) { m_arguments = std::move(arguments); }
    const std::vector<std::string>& arguments() const { return m_arguments; }

    const char* m_pszAppName;
    CWnd* m_pMainWnd = nullptr;

protected:
    int m_quit_code = 0;

private:
    std::vector<std::string> m_arguments;
};

// The program's application object; null before it is made and after it is gone.
PLATFORM_UI_EXPORT CWinApp* AfxGetApp();
// The application object's main window, or null.
PLATFORM_UI_EXPORT CWnd* AfxGetMainWnd();
// Runs the application object with the program's arguments (argv[0] is left out): InitInstance,
// Run when it succeeded, ExitInstance. Answers the exit code; 1 without an application object.
PLATFORM_UI_EXPORT int runApplication(int argc, char** argv);
