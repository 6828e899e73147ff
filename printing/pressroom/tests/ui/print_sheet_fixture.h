#pragma once
// Scripted Print sheets on the real model: the three file-defined printers of printers.json, an
// empty registry, pressroom's English bundle, the engine's managers and one document of the
// application under test, made current in the facade.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "../test_engine.h"
#include "engine/doc_print.h"
#include "engine/print_spooler_object.h"
#include "platform/registry/store_control.h"
#include "platform/resources/resources.h"
#include "platform/ui/modal.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "testing/temp_dir.h"
#include "ui/print_dialog_runners.h"

namespace print_sheet_test {

inline DWORD appCode(const char* code) {
    return static_cast<DWORD>(static_cast<unsigned char>(code[0])) |
           static_cast<DWORD>(static_cast<unsigned char>(code[1])) << 8 |
           static_cast<DWORD>(static_cast<unsigned char>(code[2])) << 16;
}

// Clicks the sheet's Print button once the printer's information has enabled it.
inline void clickPrint(HWND sheet) {
    HWND print = GetDlgItem(sheet, IDOK);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!IsWindowEnabled(print) && std::chrono::steady_clock::now() < end) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        platform::ui::settle();
    }
    platform::ui::userClick(print);
}

class PrintSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One runtime folder for the whole process: window ids are counted there, and windows
        // of earlier tests may outlive them.
        static const testing_support::TempDir dir;
        const std::filesystem::path run = dir.path() / "run";
        std::filesystem::create_directories(run);
        std::filesystem::permissions(run, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        m_env_run =
            std::make_unique<testing_support::ScopedEnv>("FLARION_RUNTIME_DIR", run.string());
        m_env_printers =
            std::make_unique<testing_support::ScopedEnv>("FLARION_PRINTERS", PRESSROOM_UI_PRINTERS);
        m_env_spooler = std::make_unique<testing_support::ScopedEnv>("FLARION_SPOOLER", "file");
        m_env_data =
            std::make_unique<testing_support::ScopedEnv>("FLARION_DATA_DIR", PRESSROOM_LANG "/..");
        m_env_language = std::make_unique<testing_support::ScopedEnv>("FLARION_UI_LANGUAGE", "EN");
        platform::registry::useMemoryStore();
        m_bundle.reset(platform::loadBundle("pressroomIntl"));
        ASSERT_NE(m_bundle.get(), nullptr) << platform::lastBundleError();
        platform::setResourceSource(m_bundle.get());
        m_spooler = new pressroom::CPrintSpooler;
        m_engine = std::make_unique<pressroom_testing::TestEngine>(m_spooler);
        platform::ui::setThreadScript(m_script);
        ASSERT_TRUE(
            m_owner.CreateEx(0, nullptr, "Document", WS_POPUP, RECT{0, 0, 400, 300}, nullptr, 0));
    }
    void TearDown() override {
        platform::ui::setThreadScript(nullptr);
        m_owner.DestroyWindow();
        if (m_document) m_document->Release();
        m_document = nullptr;
        m_engine.reset();
        if (m_spooler) m_spooler->Release();
        platform::setResourceSource(nullptr);
        m_bundle.reset();
        platform::registry::resetStore();
    }

    // The document of `code`, started and made current.
    pressroom::CDocPrint& document(const char* code = "SR9") {
        if (m_document == nullptr) {
            m_document = new pressroom::CDocPrint(m_engine.get());
            EXPECT_EQ(m_document->Initialize(0, "EN", appCode(code), nullptr, 1), S_OK);
            ui().SetCurrentDocument(m_document);
            // The printer's information is read in the background; Print waits for it.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!ui().IsPrinterAccessible() && std::chrono::steady_clock::now() < end)
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT),
                    platform::ui::settle();
            EXPECT_TRUE(ui().IsPrinterAccessible());
        }
        return *m_document;
    }
    pressroom::CPrintUIInterface& ui() { return *m_engine->GetUIInterface(); }
    pressroom::CPrintSettings& settings() { return *ui().GetDocumentSettings(); }

    // Runs the Print sheet of `code` with the steps added to script(); the modal result.
    INT run(const char* code = "SR9") {
        document(code);
        pressroom::PropertyPageArray extra;
        return pressroom::RunPrintMainDialog(&ui(), appCode(code), &extra, &m_owner, &m_restore);
    }

    platform::ui::StepScript& script() { return *m_script; }
    BOOL restore() const { return m_restore; }

private:
    std::unique_ptr<testing_support::ScopedEnv> m_env_run, m_env_printers, m_env_spooler,
        m_env_data, m_env_language;
    platform::UniqueBundle m_bundle;
    pressroom::CPrintSpooler* m_spooler = nullptr;
    std::unique_ptr<pressroom_testing::TestEngine> m_engine;
    pressroom::CDocPrint* m_document = nullptr;
    std::shared_ptr<platform::ui::StepScript> m_script =
        std::make_shared<platform::ui::StepScript>();
    CWnd m_owner;
    BOOL m_restore = TRUE;
};

}  // namespace print_sheet_test
