#include "platform/com/process_page.h"

#include <memory>
#include <mutex>
#include <new>

namespace platform::com {
namespace {

struct Page {
    std::mutex mutex;
    std::unique_ptr<std::max_align_t[]> block;
    std::size_t size = 0;
    int holders = 0;
};

// Never destroyed: modules close the page from their own static destructors at exit, which may run
// after this file's statics are gone.
Page& page() {
    static Page* const instance = new Page;
    return *instance;
}

}  // namespace

void* openProcessPage(std::size_t size, ProcessPageHook on_create) {
    Page& p = page();
    std::lock_guard lock(p.mutex);
    if (p.holders == 0) {
        const std::size_t units = (size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
        p.block.reset(new (std::nothrow) std::max_align_t[units]());
        if (!p.block) return nullptr;
        p.size = units * sizeof(std::max_align_t);
        if (on_create) on_create(p.block.get());
    } else if (p.size < size) {
        return nullptr;
    }
    ++p.holders;
    return p.block.get();
}

void closeProcessPage(ProcessPageHook on_last_close) {
    Page& p = page();
    std::lock_guard lock(p.mutex);
    if (p.holders == 0) return;
    if (--p.holders == 0) {
        if (on_last_close) on_last_close(p.block.get());
        p.block.reset();
        p.size = 0;
    }
}

}  // namespace platform::com
