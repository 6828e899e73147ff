/*
 * Keeps a pointer to the application object constructed last and drives it from start to exit.
 * runApplication gives it the arguments, calls InitInstance and then enters Run, which pumps
 * messages until WM_QUIT. The object must exist before runApplication is called, which otherwise
 * returns 1.
 */
#include "platform/ui/win_app.h"

#include "platform/ui/dialog_class.h"
#include "platform/ui/wnd_proc_exception.h"

IMPLEMENT_DYNAMIC(CCommandLineInfo, CObject)
IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

namespace {
CWinApp* g_application = nullptr;
}

void CCommandLineInfo::ParseParam(const char* param, BOOL flag, BOOL) {
    // The first argument that is not a flag becomes the file name; later ones are ignored.
    if (!flag && m_strFileName.empty()) m_strFileName = param;
}

CWinApp::CWinApp(const char* app_name) : m_pszAppName(app_name != nullptr ? app_name : "") {
    g_application = this;
}

CWinApp::~CWinApp() {
    // An object that a later one has replaced must not clear the newer registration.
    if (g_application == this) g_application = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return m_quit_code; }

BOOL CWinApp::PreTranslateMessage(MSG* message) {
    // A modeless dialog's keys go through the dialog manager, as the loop of any dialog does.
    if (m_pMainWnd != nullptr && m_pMainWnd->m_hWnd != nullptr &&
        (message->hwnd == m_pMainWnd->m_hWnd || IsChild(m_pMainWnd->m_hWnd, message->hwnd)))
        return m_pMainWnd->PreTranslateMessage(message) ||
               (m_pMainWnd->IsKindOf(RUNTIME_CLASS(CDialog)) &&
                IsDialogMessageA(m_pMainWnd->m_hWnd, message));
    return FALSE;
}

LRESULT CWinApp::ProcessWndProcException(CException* e, const MSG* message) {
    return platform::ui::defaultWndProcException(e, message);
}

int CWinApp::Run() {
    MSG message{};
    for (;;) {
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == 0) break;
        if (got == -1) return m_quit_code;
        if (PreTranslateMessage(&message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // WM_QUIT carries the exit code in wParam; it is stored first because ExitInstance returns
    // m_quit_code.
    m_quit_code = static_cast<int>(message.wParam);
    return ExitInstance();
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) const {
    for (std::size_t i = 0; i < m_arguments.size(); ++i) {
        const std::string& argument = m_arguments[i];
        // The flag sign is cut off: "/s" arrives as "s" with flag TRUE, while "a.txt" arrives
        // whole with FALSE.
        const bool flag = !argument.empty() && (argument[0] == '/' || argument[0] == '-');
        const BOOL last = i + 1 == m_arguments.size() ? TRUE : FALSE;
        info.ParseParam(argument.c_str() + (flag ? 1 : 0), flag ? TRUE : FALSE, last);
    }
}

CWinApp* AfxGetApp() { return g_application; }

CWnd* AfxGetMainWnd() { return g_application != nullptr ? g_application->m_pMainWnd : nullptr; }

int runApplication(int argc, char** argv) {
    CWinApp* application = g_application;
    if (application == nullptr) return 1;
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    application->setArguments(std::move(arguments));
    // A FALSE from InitInstance skips the message loop but still goes through ExitInstance.
    if (!application->InitInstance()) return application->ExitInstance();
    return application->Run();
}
