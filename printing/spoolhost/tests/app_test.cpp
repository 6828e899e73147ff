// The server's application object without its server: the command line, the language switch,
// the error reporter's don't-show-again choice, and the language bundles that the server and
// the printing services must agree on.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/spoolhost_app.h"
#include "engine/queue_code_processor.h"
#include "event_log.h"
#include "platform/classlib/exception.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_control.h"
#include "platform/resources/resources.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/icons.h"
#include "platform/ui/modal.h"
#include "platform/window/message_box.h"

namespace {

using spoolhost::CSpoolHostApp;
using spoolhost::CSpoolHostCommandLineInfo;

TEST(SpoolHostCommandLine, SwitchesInAnyCaseAfterEitherPrefix) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string language;
        int visible;
        int self_destruct;
    };
    const Case cases[] = {
        {"none", {}, "EN", 0, 0},
        {"visible", {"/V"}, "EN", 1, 0},
        {"visible lower dash", {"-v"}, "EN", 1, 0},
        {"self-destruct", {"-SelfDestruct"}, "EN", 0, 1},
        {"self-destruct odd case", {"/sELFdESTRUCT"}, "EN", 0, 1},
        {"language", {"/LFR"}, "FR", 0, 0},
        {"language lower", {"-lde"}, "de", 0, 0},
        {"language alone", {"/L"}, "", 0, 0},
        {"not a switch", {"V", "LFR"}, "EN", 0, 0},
        {"unknown switch", {"/X", "-Visible"}, "EN", 0, 0},
        {"all", {"/V", "-SelfDestruct", "/LIT"}, "IT", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        spoolhost::SessionEndNotice session_end;
        CSpoolHostApp app(session_end);
        app.setArguments(c.arguments);
        CSpoolHostCommandLineInfo info;
        app.ParseCommandLine(info);
        EXPECT_EQ(info.m_language, c.language);
        EXPECT_EQ(info.m_visible, c.visible);
        EXPECT_EQ(info.m_self_destruct, c.self_destruct);
    }
}

class SpoolHostAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::registry::useMemoryStore();
        m_previous = platform::ui::setThreadScript(m_script);
    }
    void TearDown() override {
        platform::ui::setThreadScript(m_previous);
        platform::setResourceSource(nullptr);
        platform::registry::resetStore();
    }

    std::string stored(const std::string& id) {
        spoolhost::RegistryPropertiesAccessor settings(HKEY_CURRENT_USER,
                                                       spoolhost::kEngineKeyPath);
        std::string text;
        if (!settings.open("DontShowErrorDialogs") || !settings.read(id.c_str(), text)) return "-";
        return text;
    }

    std::shared_ptr<platform::ui::StepScript> m_script =
        std::make_shared<platform::ui::StepScript>();
    std::shared_ptr<platform::ui::ModalScript> m_previous;
    spoolhost::SessionEndNotice m_session_end;
    CSpoolHostApp m_app{m_session_end};
};

TEST_F(SpoolHostAppTest, SwitchLanguageTakesOnlyTwoLetterCodes) {
    for (const char* code : {"ENG", "", "E"}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(m_app.SwitchLanguage(code), 0);
        EXPECT_EQ(m_app.commandLine().m_language, "EN");
    }
    EXPECT_EQ(m_app.SwitchLanguage("EN"), 1);
    EXPECT_EQ(platform::loadString(spoolhost::kTextErrorCaption), "Spool Host");
    // The main window's icon comes with the bundle.
    const HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(134));
    EXPECT_NE(icon, nullptr);
    DestroyIcon(icon);
}

// Ticking the box and closing stores "hide"; from then on the error shows nothing, as it does
// for a value of any type under its number.
TEST_F(SpoolHostAppTest, ADontShowAgainChoiceSuppressesTheError) {
    ASSERT_EQ(m_app.LoadLanguageLibrary(), 1);
    std::string shown;
    HICON icon = nullptr;
    m_script->add([&](HWND box) {
        char text[256] = {};
        GetDlgItemTextA(box, 1008, text, sizeof text);
        shown = text;
        icon = reinterpret_cast<HICON>(SendDlgItemMessageA(box, 1011, STM_GETICON, 0, 0));
        platform::ui::userClick(GetDlgItem(box, 1009));
    });
    m_script->add([](HWND box) { platform::ui::userClick(GetDlgItem(box, 1)); });
    m_app.ReportError(32890, false, " (A4)", true);
    EXPECT_EQ(shown, platform::loadString(32890) + " (A4)");
    EXPECT_EQ(icon, LoadIconA(nullptr, IDI_EXCLAMATION));
    EXPECT_NE(icon, nullptr);
    EXPECT_EQ(stored("32890"), "hide");

    int asked = 0;
    m_script->add([&](HWND) { ++asked; });
    m_app.ReportError(32890, false, "", true);
    EXPECT_EQ(asked, 0);

    HKEY key = nullptr;
    const std::string path = std::string(spoolhost::kEngineKeyPath) + "\\DontShowErrorDialogs";
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD one = 1;
    RegSetValueExA(key, "32867", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(key);
    m_app.ReportError(32867, false, "", true);
    EXPECT_EQ(asked, 0);
}

// A record the server cannot use: its code in the text, in a box of no window that holds up
// the whole task.
TEST_F(SpoolHostAppTest, TheCodeWarningNamesTheCodeInItsText) {
    ASSERT_EQ(m_app.LoadLanguageLibrary(), 1);
    const auto policy = std::make_shared<platform::AutoAnswerPolicy>();
    const auto previous = platform::setQuestionPolicy(policy);
    m_app.ShowCodeWarning(177);
    platform::setQuestionPolicy(previous);
    const auto log = policy->log();
    ASSERT_EQ(log.size(), 1u);
    const platform::Question& box = log[0].question;
    const std::string text = platform::loadString(32775);
    ASSERT_NE(text.find("%d"), std::string::npos);
    EXPECT_EQ(box.text, text.substr(0, text.find("%d")) + "177" + text.substr(text.find("%d") + 2));
    EXPECT_EQ(box.caption, platform::loadString(spoolhost::kTextErrorCaption));
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.type & (MB_ICONWARNING | MB_TASKMODAL), MB_ICONWARNING | MB_TASKMODAL);
}

// A class-library exception that leaves one of the server's window procedures goes to the
// application's hook instead of unwinding through the window manager. Without crashguard
// beside the program nothing takes it there, so the class library's handling reports it.
TEST_F(SpoolHostAppTest, AWindowProcedureExceptionGoesToTheCrashRecoveryHook) {
    class Reported : public CException {
    public:
        Reported() : CException(FALSE) {}
        int ReportError(UINT, UINT) override { return ++reports; }
        int reports = 0;
    } exception;
    class Throwing : public CWnd {
    public:
        explicit Throwing(CException* e) : m_e(e) {}

    protected:
        LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
            if (message == WM_USER) throw m_e;
            return CWnd::WindowProc(message, wparam, lparam);
        }

    private:
        CException* m_e;
    } window(&exception);
    ASSERT_TRUE(window.CreateEx(0, nullptr, "throwing", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    EXPECT_EQ(AfxGetApp(), &m_app);
    EXPECT_EQ(window.SendMessage(WM_USER, 0, 0), 0);
    EXPECT_EQ(exception.reports, 1);
    window.DestroyWindow();
}

// The job errors the engine reports by number say what happened: no memory, text with no font
// selected, a page the printer did not start, a page that would take more sheets than a page
// may (and how many that is), a job file cut short.
TEST(SpoolHostBundles, JobErrorsNameWhatFailed) {
    std::ifstream file(SPOOLHOST_BUNDLE);
    std::stringstream text;
    text << file.rdbuf();
    const auto bundle = platform::parseBundle(text.str(), SPOOLHOST_BUNDLE);
    ASSERT_TRUE(bundle);
    const std::pair<std::uint32_t, std::string> cases[] = {
        {32805, "memory"},
        {32859, "font"},
        {32866, "page"},
        {spoolhost::kMessageTooManySheets,
         "more than " + std::to_string(spoolhost::kMaxSheetsPerPage) + " sheets"},
        {spoolhost::kMessageJobFileCut, "ends before its document"}};
    for (const auto& [id, word] : cases) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(bundle->strings.count(id));
        EXPECT_NE(bundle->strings.at(id).find(word), std::string::npos) << bundle->strings.at(id);
    }
}

// The completed-job list is written by the server and read by the printing services' status
// window: both bundles must name the same key and values.
TEST(SpoolHostBundles, TheCompletedListNamesAgreeWithThePrintingServices) {
    const auto load = [](const char* path) {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        auto bundle = platform::parseBundle(text.str(), path);
        EXPECT_TRUE(bundle) << path;
        return bundle ? bundle->strings : std::map<std::uint32_t, std::string>{};
    };
    const auto server = load(SPOOLHOST_BUNDLE);
    const auto services = load(PRESSROOM_BUNDLE);
    const std::pair<std::uint32_t, std::uint32_t> pairs[] = {
        {32870, 2000}, {32871, 2022}, {32883, 2003}, {32884, 2004},
        {32885, 2002}, {32886, 2005}, {32887, 2006}, {32888, 2007},
    };
    for (const auto& [ours, theirs] : pairs) {
        SCOPED_TRACE(ours);
        ASSERT_TRUE(server.count(ours));
        ASSERT_TRUE(services.count(theirs));
        EXPECT_FALSE(server.at(ours).empty());
        EXPECT_EQ(server.at(ours), services.at(theirs));
    }
}

}  // namespace
