#pragma once
// Tells the process's top-level windows when the printers change, as Windows does: posts
// WM_WININICHANGE with "devices" when printers come, go or change their driver or port, and with
// "windows" when the default printer changes. The printer file, the CUPS destinations and the
// default are compared every period on a thread of the watcher's own.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/spooler/export.h"

namespace platform::spooler {

// What the printers looked like at a watcher's last comparison (watcher.cpp).
struct WatcherSeen;

class PLATFORM_SPOOLER_EXPORT PrinterWatcher {
public:
    // What the first comparison compares with. Now: the printers listed as the watcher is made.
    // NextList: the first list any call of this process fetches after the watcher was made (the
    // list its maker is about to fetch anyway, so that watching costs no request of its own), or
    // the watcher's own first comparison when none came before it; changes before that first
    // list are not reported.
    enum class FirstLook { Now, NextList };

    explicit PrinterWatcher(std::chrono::milliseconds period = std::chrono::seconds(2),
                            FirstLook first = FirstLook::Now);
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
    std::shared_ptr<WatcherSeen> m_seen;
    std::thread m_thread;
};

}  // namespace platform::spooler
