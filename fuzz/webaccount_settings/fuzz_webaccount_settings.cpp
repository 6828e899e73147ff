// A "Settings.ini" of any bytes, read through the settings file reader: every value reads as a
// text or as "not present", never anything else. The user key lives in a private folder made
// for the run.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "settings_file.h"

namespace {

std::string& folder() {
    static std::string path = [] {
        char pattern[] = "/tmp/webaccount-settings-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made) std::abort();
        const std::string base = made;
        ::setenv("FLARION_DATA_DIR", (base + "/data").c_str(), 1);
        ::setenv("FLARION_CONFIG_DIR", (base + "/config").c_str(), 1);
        return base;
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
