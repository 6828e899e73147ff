#pragma once
// For tests of pressroom's dialogs: the three printers of printers.json through the spooler
// layer, an empty registry in memory, pressroom's English bundle, the code named as the server
// module, and a script for the modal loop. `session()` starts the engine for an application as
// an application does.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/module_state.h"
#include "platform/registry/store_control.h"
#include "platform/ui/modal.h"
#include "printers/printer_info_update.h"
#include "printing/print_interface.h"
#include "testing/temp_dir.h"
#include "ui/dialog_session.h"

namespace pressroom_ui_test {

class DialogSessionTest : public testing::Test {
protected:
    void SetUp() override {
        m_runtime.emplace("FLARION_RUNTIME_DIR", runtimeFolder().string());
        platform::registry::useMemoryStore();
        pressroom::resetPressRoomModuleForTests("pressroom.so");
        platform::ui::setThreadScript(m_script);
    }
    void TearDown() override {
        platform::ui::setThreadScript(nullptr);
        m_state.reset();
        m_session.reset();
        pressroom::resetPressRoomModuleForTests();
        platform::registry::resetStore();
    }

    pressroom::DialogSession& session(DWORD appCode = pressroom::kAppCodeSR9,
                                      const std::string& printer = {}) {
        if (!m_session) {
            m_session = std::make_unique<pressroom::DialogSession>(appCode, printer);
            // The test's calls run as calls through the document interface do.
            m_state.emplace();
        }
        EXPECT_TRUE(m_session->IsReady());
        return *m_session;
    }
    pressroom::CPrintUIInterface& facade() { return *session().GetUIInterface(); }

    std::shared_ptr<platform::ui::StepScript> m_script =
        std::make_shared<platform::ui::StepScript>();

private:
    // One runtime folder for the whole program: window ids come from a counter kept there, and
    // the process's desktop window keeps the id it took first.
    static const std::filesystem::path& runtimeFolder() {
        static const testing_support::TempDir dir;
        static const std::filesystem::path run = [] {
            std::filesystem::path folder = dir.path() / "run";
            std::filesystem::create_directories(folder);
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace);
            return folder;
        }();
        return run;
    }

    testing_support::ScopedEnv m_printers{"FLARION_PRINTERS", PRESSROOM_UI_PRINTERS};
    testing_support::ScopedEnv m_spooler{"FLARION_SPOOLER", "file"};
    testing_support::ScopedEnv m_data{"FLARION_DATA_DIR", PRESSROOM_LANG "/.."};
    testing_support::ScopedEnv m_language{"FLARION_UI_LANGUAGE", "EN"};
    std::optional<testing_support::ScopedEnv> m_runtime;
    std::unique_ptr<pressroom::DialogSession> m_session;
    std::optional<pressroom::ModuleStateGuard> m_state;
};

}  // namespace pressroom_ui_test
