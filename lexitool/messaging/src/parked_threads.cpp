#include "messaging/parked_threads.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace VTRQMX {

namespace {

struct Parked {
    std::thread thread;
    std::future<void> finished;
};

struct ParkedList {
    std::mutex lock;
    std::vector<Parked> threads;

    // At exit a thread may still be parked: it is let go, since destroying its joinable handle
    // would end the process. (The module is never unloaded while one is parked.)
    ~ParkedList() {
        for (Parked& entry : threads) {
            if (entry.thread.joinable()) entry.thread.detach();
        }
    }
};

ParkedList& parked() {
    static ParkedList list;
    return list;
}

}  // namespace

void ParkThread(std::thread thread, std::future<void> finished) {
    if (!thread.joinable()) return;
    ParkedList& list = parked();
    const std::lock_guard lock(list.lock);
    list.threads.push_back(Parked{std::move(thread), std::move(finished)});
}

bool JoinFinishedThreads() {
    ParkedList& list = parked();
    const std::lock_guard lock(list.lock);
    std::erase_if(list.threads, [](Parked& entry) {
        if (entry.finished.valid() &&
            entry.finished.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            return false;
        }
        entry.thread.join();
        return true;
    });
    return list.threads.empty();
}

}  // namespace VTRQMX
