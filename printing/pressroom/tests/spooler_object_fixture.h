/*
 * Points the printing layer at files of the test's own through three environment variables, then
 * builds a spooler object over them on demand. The constructor sets the variables and writes the
 * folder and the printer file before a test body can ask for the object. `spooler()` creates it on
 * the first call and returns the same one afterwards, and the destructor gives it up before the
 * device layer is reset.
 */
#pragma once
// A private printer file, runtime folder (for the session-wide mutex) and output folder per
// test, and a spooler object made through its class object.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/print_spooler_object.h"
#include "platform/gdi/device.h"
#include "testing/temp_dir.h"

namespace spooler_object_test {

// "Slow" waits 200 ms in every StartPage; "Drifting" leaves the rounding mode changed after
// StartDoc; "Refusing" cannot be opened (access denied) and answers -1 to DC_PAPERS.
inline const char* kPrinters = R"({
  "default": "Slow",
  "printers": [
    {"name": "Slow", "driver": "Test Raster", "port": "spool:slow", "max_copies": 20,
     "resolutions": [[100, 100], [200, 200]],
     "papers": [
       {"id": 9, "name": "A4", "size": [2100, 2970], "margins": [50, 60, 50, 60]},
       {"id": 300, "name": "Card", "size": [1000, 1500]}
     ],
     "bins": [{"id": 7, "name": "Automatic"}, {"id": 260, "name": "Tray 9"}],
     "output": {"folder": "out"}, "faults": {"start_page_delay_ms": 200}},
    {"name": "Drifting", "colour": false, "collate": false, "resolutions": [[72, 72]],
     "papers": [{"id": 1, "name": "Letter", "size": [2159, 2794]}],
     "output": {"folder": "out"}, "faults": {"change_fp_environment": true}},
    {"name": "Refusing", "resolutions": [[72, 72]],
     "papers": [{"id": 1, "name": "Letter", "size": [2159, 2794]}],
     "faults": {"open_error": 5, "answer_minus_one": [2]}}
  ]
})";

class SpoolerObjectTest : public ::testing::Test {
protected:
    SpoolerObjectTest()
        : m_printers("FLARION_PRINTERS", (m_dir.path() / "printers.json").string()),
          m_spooler_choice("FLARION_SPOOLER", "file"),
          m_runtime("FLARION_RUNTIME_DIR", (m_dir.path() / "run").string()) {
        std::filesystem::create_directories(m_dir.path() / "run");
        // Replacing the permissions removes whatever group and other access the process's defaults
        // gave the new folder.
        std::filesystem::permissions(m_dir.path() / "run", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement.
        std::ofstream(m_dir.path() / "printers.json", std::ios::binary) << kPrinters;
    }
    ~SpoolerObjectTest() override {
        // The object is released while the printer system it was made over is still in place; a
        // test that never called `spooler()` has nothing to release.
        if (m_object) m_object->Release();
        platform::gdi::resetSystem();
    }

    pressroom::IPrintSpooler& spooler() {
        if (!m_object) {
            pressroom::CPrintSpoolerFactory* factory = new pressroom::CPrintSpoolerFactory;
            void* out = nullptr;
            EXPECT_EQ(factory->CreateInstance(nullptr, pressroom::IID_IPrintSpooler, &out), S_OK);
            // The factory is needed for the one creation; the object lives on through its own
            // reference.
            factory->Release();
            // The cast from void* is valid because the interface asked for above is this very
            // type.
            m_object = static_cast<pressroom::IPrintSpooler*>(out);
        }
        return *m_object;
    }

    const std::filesystem::path& folder() const { return m_dir.path(); }

private:
    // Declared first because the variables below build their paths from it. It is also destroyed
    // last, after those variables.
    testing_support::TempDir m_dir;
    testing_support::ScopedEnv m_printers;
    testing_support::ScopedEnv m_spooler_choice;
    testing_support::ScopedEnv m_runtime;
    pressroom::IPrintSpooler* m_object = nullptr;
};

}  // namespace spooler_object_test
