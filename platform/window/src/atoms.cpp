// Registered window messages: a table of names shared by the user's processes, one name a line;
// the id of a name is 0xC000 plus its line number.
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

#include "per_process.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/window/window.h"
#include "shared_file.h"
#include "window_table.h"

namespace platform::window {
namespace {

constexpr UINT kFirstId = 0xC000;
// Ids run from 0xC000 to 0xC000 + 0x3FFF = 0xFFFF, so every id still fits in 16 bits.
constexpr std::size_t kCapacity = 0x4000;
constexpr std::size_t kLongestName = 255;

// Folds only the ASCII letters a to z, byte by byte and whatever the locale; other bytes stay as
// they are.
std::string folded(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Entries can be kept for good because registerName only adds lines at the end, so the line number
// behind an id does not move.
struct AtomCache {
    std::mutex lock;
    std::map<std::string, UINT> ids;  // by case-folded name
};

DWORD registerName(const std::string& name, UINT* id) {
    return changeSharedFile("window-messages", [&](int fd) -> DWORD {
        std::string table;
        char chunk[4096];
        off_t at = 0;
        for (;;) {
            const ssize_t got = ::pread(fd, chunk, sizeof chunk, at);
            if (got < 0) return ERROR_ACCESS_DENIED;
            if (got == 0) break;
            table.append(chunk, static_cast<std::size_t>(got));
            at += got;
        }
        const std::string wanted = folded(name);
        std::size_t index = 0;
        std::size_t start = 0;
        while (start < table.size()) {
            std::size_t end = table.find('\n', start);
            if (end == std::string::npos) break;  // a line cut short by a crash is rewritten
            if (folded(table.substr(start, end - start)) == wanted) {
                *id = kFirstId + static_cast<UINT>(index);
                return ERROR_SUCCESS;
            }
            ++index;
            start = end + 1;
        }
        // Looked at only after the search, so a full table still answers for the names it holds.
        if (index >= kCapacity) return ERROR_NOT_ENOUGH_MEMORY;
        // The name is stored as it was given; case is folded only for comparing.
        const std::string line = name + "\n";
        // Here `start` is just past the last complete line, so an unfinished tail is overwritten.
        if (::pwrite(fd, line.data(), line.size(), static_cast<off_t>(start)) !=
            static_cast<ssize_t>(line.size()))
            return ERROR_ACCESS_DENIED;
        // Cuts off what is left of a longer unfinished line, so the table ends with the newline
        // just written.
        if (::ftruncate(fd, static_cast<off_t>(start + line.size())) != 0)
            return ERROR_ACCESS_DENIED;
        *id = kFirstId + static_cast<UINT>(index);
        return ERROR_SUCCESS;
    });
}

}  // namespace
}  // namespace platform::window

using namespace platform::window;

UINT RegisterWindowMessageA(const char* name) {
    if (name == nullptr || *name == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string text(name);
    // A newline inside a name would make two lines of it and shift the id of each name added
    // later.
    if (text.size() > kLongestName || text.find('\n') != std::string::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& cache = perProcess<AtomCache>();
    // Held during the file access too, so threads asking for the same new name go to the file
    // once.
    std::lock_guard guard(cache.lock);
    const std::string key = folded(text);
    if (const auto it = cache.ids.find(key); it != cache.ids.end()) return it->second;
    UINT id = 0;
    if (const DWORD error = registerName(text, &id); error != ERROR_SUCCESS) {
        SetLastError(error);
        return 0;
    }
    // Only successes are kept; after a failure the next call tries the file again.
    cache.ids.emplace(key, id);
    return id;
}
