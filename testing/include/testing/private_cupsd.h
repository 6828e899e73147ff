#pragma once
// A private CUPS scheduler for tests: cupsd in the foreground with its two configuration files in
// a temporary folder, listening on 127.0.0.1 only, on a free port; optionally an IPP Everywhere
// printer (ippeveprinter) on another free port. CUPS_SERVER and HOME point at them for the
// scope of the object; both programs are stopped by their process ids.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace testing_support {

class PrivateCupsd {
public:
    PrivateCupsd();
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    // False (with the reason in error()) when the scheduler could not be started, e.g. because
    // the CUPS programs are not installed.
    bool running() const { return m_cupsd > 0; }
    const std::string& error() const { return m_error; }
    int port() const { return m_port; }
    std::string server() const { return "127.0.0.1:" + std::to_string(m_port); }
    const std::filesystem::path& folder() const { return m_dir.path(); }

    // Stops the scheduler where it is (SIGSTOP), as one that hangs, and lets it go on again.
    bool pause() const;
    bool resume() const;

    // Starts ippeveprinter (duplex, job files kept in the folder "ipp") and answers its URI.
    std::optional<std::string> startIppPrinter(const std::string& name);
    std::filesystem::path ippSpool() const { return m_dir.path() / "ipp"; }

    // Runs a CUPS client program against this scheduler; its output and exit status.
    std::string command(const std::string& line, int* status = nullptr) const;

    // The size of the scheduler's access log, which logs every request: a point to count from.
    std::uintmax_t accessLogSize() const;
    // The requests logged since `from` (an accessLogSize()), up to a marker request made now by
    // another program: the scheduler answers in turn, so every request of ours that was answered
    // before comes before the marker.
    std::vector<std::string> requestsSince(std::uintmax_t from) const;

private:
    pid_t spawn(const std::vector<std::string>& argv, const std::filesystem::path& log);
    bool waitForPort(int port, pid_t& pid);

    TempDir m_dir;
    std::optional<ScopedEnv> m_server;
    std::optional<ScopedEnv> m_home;
    int m_port = 0;
    pid_t m_cupsd = -1;
    pid_t m_ipp = -1;
    std::string m_error;
};

}  // namespace testing_support
