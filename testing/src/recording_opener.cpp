/*
 * Installs a shell script as the program named by FLARION_URL_OPENER; the script records its
 * argument count and first argument in a file, which waitForRecord polls for and returns.
 */
#include "testing/recording_opener.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace testing_support {

RecordingOpener::RecordingOpener()
    : m_env("FLARION_URL_OPENER", (m_dir.path() / "opener.sh").string()) {
    const auto opener = m_dir.path() / "opener.sh";
    // The script writes to this neighbour and then renames it, so a poller that sees the record
    // finds it complete.
    const std::string part = record().string() + ".part";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << part << "' && mv '"
                          << part << "' '" << record().string() << "'\n";
    ::chmod(opener.c_str(), 0700);
}

std::string RecordingOpener::waitForRecord() const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(record()) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // If the 30 seconds ran out, the open fails and the result is an empty string.
    std::ifstream in(record());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace testing_support
