#pragma once
// The surroundings of the real job server and jobtool in an end-to-end test: private runtime
// and configuration folders and a printer file, set in the environment for the fixture's life
// (the programs the test starts inherit them). The printer file holds one printer, "Raster"
// (100 dpi, Letter), whose documents land in out().
#include <filesystem>

#include "testing/temp_dir.h"

namespace testing_support {

class JobServerEnv {
public:
    JobServerEnv();
    JobServerEnv(const JobServerEnv&) = delete;
    JobServerEnv& operator=(const JobServerEnv&) = delete;

    // The test's folder: job files, logs and the printer file go here.
    const std::filesystem::path& path() const { return m_dir.path(); }
    std::filesystem::path out() const { return path() / "out"; }

private:
    TempDir m_dir;
    ScopedEnv m_runtime;
    ScopedEnv m_config;
    ScopedEnv m_printers;
    ScopedEnv m_spooler;
};

}  // namespace testing_support
