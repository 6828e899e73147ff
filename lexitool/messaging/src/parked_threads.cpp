#include "messaging/parked_threads.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

namespace VTRQMX {

namespace {

struct Parked {
    std::thread thread;
    std::future<void> finished;
};

// Moving an entry never throws, so a push that fails leaves the entry untouched.
static_assert(std::is_nothrow_move_constructible_v<Parked>);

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
    Parked entry{std::move(thread), std::move(finished)};
    try {
        const std::lock_guard lock(list.lock);
        // A failed growth leaves the entry where it was: the thread is still ours.
        list.threads.push_back(std::move(entry));
        return;
    } catch (const std::bad_alloc&) {
    }
    // No room to park it: the caller waits for it here rather than destroying a running
    // thread's handle (which would end the process) or letting it run on unseen.
    entry.thread.join();
}

bool JoinFinishedThreads() {
    ParkedList& list = parked();
    std::vector<Parked> finished;
    {
        const std::lock_guard lock(list.lock);
        const auto done =
            std::stable_partition(list.threads.begin(), list.threads.end(), [](Parked& entry) {
                return entry.finished.valid() && entry.finished.wait_for(std::chrono::seconds(0)) !=
                                                     std::future_status::ready;
            });
        std::move(done, list.threads.end(), std::back_inserter(finished));
        list.threads.erase(done, list.threads.end());
    }
    // Joined without the list's lock: a finished thread's last steps (the destructors of what
    // it held, such as the engine and its probe) may park another thread.
    for (Parked& entry : finished) entry.thread.join();
    const std::lock_guard lock(list.lock);
    return list.threads.empty();
}

}  // namespace VTRQMX
