#include "platform/spooler/watcher.h"

#include "backend.h"
#include "platform/window/window.h"

namespace platform::spooler {

namespace {

// Section names of the change messages; they live as long as the process, as receivers expect.
const char kDevices[] = "devices";
const char kWindows[] = "windows";

struct Snapshot {
    std::string devices;
    std::string default_name;
};

Snapshot snapshot() {
    Snapshot s;
    auto set = currentPrinters();
    if (!set) return s;
    for (const Printer& p : set->printers) {
        s.devices += p.name + '\t' + p.driver + '\t' + p.port + '\n';
        if (p.is_default) s.default_name = p.name;
    }
    return s;
}

}  // namespace

PrinterWatcher::PrinterWatcher(std::chrono::milliseconds period) : m_period(period) {
    const Snapshot first = snapshot();
    m_devices = first.devices;
    m_default = first.default_name;
    m_thread = std::thread([this] { run(); });
}

PrinterWatcher::~PrinterWatcher() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void PrinterWatcher::checkNow() {
    const Snapshot now = snapshot();
    bool devices_changed = false, default_changed = false;
    {
        std::lock_guard lock(m_mutex);
        devices_changed = now.devices != m_devices;
        default_changed = now.default_name != m_default;
        m_devices = now.devices;
        m_default = now.default_name;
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
