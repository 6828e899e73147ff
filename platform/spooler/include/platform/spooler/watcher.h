#pragma once
// Tells the process's top-level windows when the printers change, as Windows does: posts
// WM_WININICHANGE with "devices" when printers come, go or change their driver or port, and with
// "windows" when the default printer changes. The printer file, the CUPS destinations and the
// default are compared every period on a thread of the watcher's own.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/spooler/export.h"

namespace platform::spooler {

class PLATFORM_SPOOLER_EXPORT PrinterWatcher {
public:
    explicit PrinterWatcher(std::chrono::milliseconds period = std::chrono::seconds(2));
    ~PrinterWatcher();
    PrinterWatcher(const PrinterWatcher&) = delete;
    PrinterWatcher& operator=(const PrinterWatcher&) = delete;

    // One comparison now, on the calling thread (tests need not wait for the period).
    void checkNow();

private:
    void run();

    std::chrono::milliseconds m_period;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::string m_devices;  // what the printers looked like at the last comparison
    std::string m_default;
    std::thread m_thread;
};

}  // namespace platform::spooler
