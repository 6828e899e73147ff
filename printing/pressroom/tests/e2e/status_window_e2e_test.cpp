// The job status window against the real job server: spoolhost and jobtool on a private runtime
// folder, configuration and printer file; the window lives in this process and is pumped here.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/kernel/process.h"
#include "platform/resources/resources.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/menus.h"
#include "platform/window/window.h"
#include "printing/names.h"
#include "status/print_status_dialog.h"
#include "testing/job_server_env.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pressroom::CPrintStatusDialog;

class StatusWindowEndToEnd : public ::testing::Test {
protected:
    StatusWindowEndToEnd() : m_language("FLARION_UI_LANGUAGE", "EN") {}
    void SetUp() override {
        m_bundle.reset(platform::loadBundle("pressroomIntl"));
        ASSERT_NE(m_bundle.get(), nullptr) << platform::lastBundleError();
        platform::setResourceSource(m_bundle.get());
        platform::ui::ensureControlClasses();
    }
    ~StatusWindowEndToEnd() override {
        if (CPrintStatusDialog* window = CPrintStatusDialog::current()) window->DestroyWindow();
        platform::setResourceSource(nullptr);
        if (m_server > 0) {
            ::kill(m_server, SIGKILL);
            static_cast<void>(platform::waitForProgram(m_server, 10000));
        }
    }

    static int run(std::vector<std::string> arguments) {
        const auto pid = platform::spawnProgram(JOBTOOL_PATH, arguments);
        if (!pid) return -1;
        const auto status = platform::waitForProgram(*pid, 120000);
        return status ? *status : -1;
    }
    // Runs jobtool while this thread keeps handling its messages: a listener that does not answer
    // within the server's time-out loses its records.
    static int runPumping(std::vector<std::string> arguments) {
        const auto pid = platform::spawnProgram(JOBTOOL_PATH, arguments);
        if (!pid) return -1;
        int status = -1;
        const bool ended = until(120s, [&] {
            const auto done = platform::waitForProgram(*pid, 0);
            if (done) status = *done;
            return done.has_value();
        });
        return ended ? status : -1;
    }
    fs::path job(const std::string& name, int copies) {
        const fs::path path = m_env.path() / (name + ".job");
        EXPECT_EQ(run({"write", path.string(), "--printer", "Raster", "--doc", name, "--sample",
                       "shapes", "--copies", std::to_string(copies)}),
                  0);
        return path;
    }
    // Pumps this thread's messages (the records arrive as sent messages) until `done`.
    template <typename Done>
    static bool until(std::chrono::milliseconds limit, Done done) {
        const auto end = std::chrono::steady_clock::now() + limit;
        MSG message{};
        for (;;) {
            if (done()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        }
    }
    static std::vector<std::string> documents() {
        std::vector<std::string> out;
        CListCtrl& list = *CPrintStatusDialog::current()->list();
        for (int i = 0; i < list.GetItemCount(); ++i) out.push_back(list.GetItemText(i, 0));
        return out;
    }
    // The row of the job whose document is `document`, -1 when none.
    static int rowOf(const std::string& document) {
        CListCtrl& list = *CPrintStatusDialog::current()->list();
        for (int i = 0; i < list.GetItemCount(); ++i) {
            const auto* item =
                reinterpret_cast<const pressroom::CPrintStatusItem*>(list.GetItemData(i));
            if (item != nullptr && item->document_name == document) return i;
        }
        return -1;
    }

    testing_support::JobServerEnv m_env;
    testing_support::ScopedEnv m_language;
    platform::UniqueBundle m_bundle;
    int m_server = 0;
};

// A long job shows while it prints and goes when the window cancels it; a short one printed to
// the end leaves the list. (jobtool's jobs keep no history, so the server lists no completed
// entry for them.)
TEST_F(StatusWindowEndToEnd, JobsShowWhilePrintingAndCompletedOnesAfterwards) {
    const auto server = platform::spawnProgram(SPOOLHOST_PATH, {"-SelfDestruct"},
                                               {m_env.path() / "spoolhost.log", false});
    ASSERT_TRUE(server);
    m_server = *server;
    ASSERT_TRUE(
        until(10s, [] { return FindWindowA(nullptr, printing::kMainWindowTitle) != nullptr; }));
    const fs::path long_job = job("long", 40);
    const fs::path short_job = job("short", 1);
    ASSERT_TRUE(pressroom::ShowJobStatusWindow(nullptr));

    ASSERT_EQ(runPumping({"submit", long_job.string()}), 0);
    ASSERT_TRUE(until(30s, [] { return rowOf("long") >= 0; }))
        << ::testing::PrintToString(documents());
    CListCtrl& list = *CPrintStatusDialog::current()->list();
    EXPECT_EQ(list.GetItemText(rowOf("long"), 0), "long");
    list.SetItemState(rowOf("long"), LVIS_SELECTED, LVIS_SELECTED);
    ASSERT_TRUE(platform::ui::userMenuCommand(CPrintStatusDialog::current()->GetSafeHwnd(),
                                              pressroom::kCmdCancel));
    EXPECT_TRUE(until(30s, [] { return rowOf("long") < 0; }));

    EXPECT_EQ(runPumping({"submit", short_job.string(), "--wait"}), 0);
    EXPECT_TRUE(until(10s, [] { return documents().empty(); }))
        << ::testing::PrintToString(documents());
}

}  // namespace
