// A "Settings.ini" of any bytes, read through the settings file reader: every value reads as a
// text or as "not present", never anything else. The user key lives in a private folder made
// for the run and removed at exit.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "settings_file.h"

namespace {

std::string g_folder;

void removeFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
}

const std::string& folder() {
    static const std::string& path = []() -> const std::string& {
        char pattern[] = "/tmp/webaccount-settings-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made) std::abort();
        g_folder = made;
        std::atexit(removeFolder);
        ::setenv("FLARION_DATA_DIR", (g_folder + "/data").c_str(), 1);
        ::setenv("FLARION_CONFIG_DIR", (g_folder + "/config").c_str(), 1);
        return g_folder;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = folder() + "/Settings.ini";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (const char* name : {"Subdomain", "Username", "Password"}) {
        std::u16string value = u"unchanged";
        if (!webaccount::VWASettingsFile::ReadProtectedValue("Settings", file, name, value) &&
            value != u"unchanged") {
            std::abort();  // a failed read must leave the value alone
        }
    }
    return 0;
}
