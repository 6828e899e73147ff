#include "platform/spooler/watcher.h"

#include <algorithm>
#include <vector>

#include "backend.h"
#include "platform/window/window.h"

namespace platform::spooler {

namespace {

struct Snapshot {
    std::string devices;
    std::string default_name;
};

}  // namespace

struct WatcherSeen {
    bool known = false;  // false until the first look
    Snapshot snapshot;
};

namespace {

// Section names of the change messages; they live as long as the process, as receivers expect.
const char kDevices[] = "devices";
const char kWindows[] = "windows";

// Guards every watcher's WatcherSeen and the watchers waiting for the next list.
std::mutex g_seen_mutex;
std::vector<std::shared_ptr<WatcherSeen>> g_waiting;

Snapshot snapshotOf(const PrinterSet& set) {
    Snapshot s;
    for (const Printer& p : set.printers) {
        s.devices += p.name + '\t' + p.driver + '\t' + p.port + '\n';
        if (p.is_default) s.default_name = p.name;
    }
    return s;
}

// The printers now; empty when the spooler cannot answer.
Snapshot snapshot() {
    auto set = currentPrinters();
    return set ? snapshotOf(*set) : Snapshot{};
}

void stopWaiting(const std::shared_ptr<WatcherSeen>& seen) {
    g_waiting.erase(std::remove(g_waiting.begin(), g_waiting.end(), seen), g_waiting.end());
}

}  // namespace

void offerFirstLook(const PrinterSet& set) {
    std::lock_guard lock(g_seen_mutex);
    if (g_waiting.empty()) return;
    const Snapshot s = snapshotOf(set);
    for (const auto& seen : g_waiting) {
        seen->snapshot = s;
        seen->known = true;
    }
    g_waiting.clear();
}

PrinterWatcher::PrinterWatcher(std::chrono::milliseconds period, FirstLook first)
    : m_period(period), m_seen(std::make_shared<WatcherSeen>()) {
    if (first == FirstLook::Now) {
        m_seen->snapshot = snapshot();
        m_seen->known = true;
    } else {
        std::lock_guard lock(g_seen_mutex);
        g_waiting.push_back(m_seen);
    }
    m_thread = std::thread([this] { run(); });
}

PrinterWatcher::~PrinterWatcher() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    std::lock_guard lock(g_seen_mutex);
    stopWaiting(m_seen);
}

void PrinterWatcher::checkNow() {
    // A watcher still waiting takes this list as its first look, through offerFirstLook.
    const Snapshot now = snapshot();
    bool devices_changed = false, default_changed = false;
    {
        std::lock_guard lock(g_seen_mutex);
        if (!m_seen->known) {  // the spooler could not answer: nothing was offered
            stopWaiting(m_seen);
            m_seen->known = true;
            m_seen->snapshot = now;
        }
        devices_changed = now.devices != m_seen->snapshot.devices;
        default_changed = now.default_name != m_seen->snapshot.default_name;
        m_seen->snapshot = now;
    }
    if (devices_changed)
        PostMessageA(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(kDevices));
    if (default_changed)
        PostMessageA(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(kWindows));
}

void PrinterWatcher::run() {
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, m_period, [this] { return m_stop; })) {
        lock.unlock();
        checkNow();
        lock.lock();
    }
}

}  // namespace platform::spooler
