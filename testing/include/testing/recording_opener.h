#pragma once
// The user's opener ($FLARION_URL_OPENER) replaced for one scope by a script that records how
// many arguments it got and the first of them, one per line, in a file of its own folder. The
// record appears whole: the opener runs let go of, and nobody can wait for it to end.
#include <filesystem>
#include <string>

#include "testing/temp_dir.h"

namespace testing_support {

class RecordingOpener {
public:
    RecordingOpener();
    RecordingOpener(const RecordingOpener&) = delete;
    RecordingOpener& operator=(const RecordingOpener&) = delete;

    // A folder the test may use; the record lies in it.
    const std::filesystem::path& folder() const { return m_dir.path(); }
    std::filesystem::path record() const { return m_dir.path() / "record"; }
    // The record's text once the opener has written it; empty when it has not within 30 s.
    std::string waitForRecord() const;

private:
    TempDir m_dir;
    ScopedEnv m_env;
};

}  // namespace testing_support
