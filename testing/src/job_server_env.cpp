/*
 * Sets up a test's job server environment: FLARION_* variables that lead to private runtime and
 * configuration folders and a one-printer configuration, all under one temporary folder.
 */
#include "testing/job_server_env.h"

#include <fstream>
#include <string>

namespace testing_support {

namespace {

namespace fs = std::filesystem;

constexpr char kPrinters[] = R"({
  "default": "Raster",
  "printers": [
    {"name": "Raster", "driver": "Test Raster", "port": "spool:raster", "max_copies": 1,
     "resolutions": [[100, 100]],
     "papers": [{"id": 1, "name": "Letter", "size": [2159, 2794]}],
     "output": {"folder": "OUT"}}
  ]
})";

// The runtime and configuration folders must be the user's alone, or the layer refuses them.
fs::path privateFolder(const fs::path& path) {
    fs::create_directories(path);
    // Sets exactly 0700, whatever the umask or an existing folder's mode.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
    return path;
}

}  // namespace

JobServerEnv::JobServerEnv()
    : m_runtime("FLARION_RUNTIME_DIR", privateFolder(m_dir.path() / "run").string()),
      m_config("FLARION_CONFIG_DIR", privateFolder(m_dir.path() / "config").string()),
      m_printers("FLARION_PRINTERS", (m_dir.path() / "printers.json").string()),
      m_spooler("FLARION_SPOOLER", "file") {
    std::string printers = kPrinters;
    // OUT occurs once in the template, since the search is case-sensitive and `output` does not
    // match; its three characters give way to the real folder.
    printers.replace(printers.find("OUT"), 3, out().string());
    std::ofstream(m_dir.path() / "printers.json") << printers;
}

}  // namespace testing_support
