#include "testing/recording_opener.h"

#include <sys/stat.h>

#include <fstream>

namespace testing_support {

RecordingOpener::RecordingOpener()
    : m_env("FLARION_URL_OPENER", (m_dir.path() / "opener.sh").string()) {
    const auto opener = m_dir.path() / "opener.sh";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << record().string()
                          << "'\n";
    ::chmod(opener.c_str(), 0700);
}

}  // namespace testing_support
