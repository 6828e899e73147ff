#include "platform/iokit/files.h"

#include <limits>
#include <mutex>
#include <unordered_map>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/kernel/file.h"

namespace {

// The flags of the files this library opened, by handle.
struct OpenFiles {
    std::mutex lock;
    std::unordered_map<HANDLE, DWORD> flags;
};

OpenFiles& openFiles() {
    static OpenFiles files;
    return files;
}

}  // namespace

HANDLE wopen(const SRFNAME* name, DWORD mode) {
    HANDLE file = INVALID_HANDLE_VALUE;
    if (mode == kWioOpenRead && name != nullptr) {
        file = CreateFileA(name->path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    } else if (mode == kWioOpenTemporary && name == nullptr) {
        file = platform::kernel::createTemporaryFile();
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
    }
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    auto& files = openFiles();
    const std::lock_guard guard(files.lock);
    files.flags[file] = 0;
    return file;
}

DWORD wread(HANDLE file, void* buffer, DWORD count) {
    auto* at = static_cast<BYTE*>(buffer);
    DWORD done = 0;
    // A regular file gives what it has in one read, but a read may still stop early.
    while (done < count) {
        DWORD step = 0;
        if (!ReadFile(file, at + done, count - done, &step, nullptr) || step == 0) break;
        done += step;
    }
    return done;
}

DWORD wwrite(HANDLE file, const void* buffer, DWORD count) {
    DWORD written = 0;
    WriteFile(file, buffer, count, &written, nullptr);
    return written;
}

LONGLONG wseek(HANDLE file, LONGLONG offset, int origin) {
    DWORD method = FILE_BEGIN;
    switch (origin) {
        case kWioSeekSet:
            method = FILE_BEGIN;
            break;
        case kWioSeekCurrent:
            method = FILE_CURRENT;
            break;
        case kWioSeekEnd:
            method = FILE_END;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return -1;
    }
    LONGLONG reached = 0;
    return SetFilePointerEx(file, offset, &reached, method) ? reached : -1;
}

LONGLONG wtell(HANDLE file) { return wseek(file, 0, kWioSeekCurrent); }

LONGLONG wfsize(HANDLE file) {
    LONGLONG size = 0;
    return GetFileSizeEx(file, &size) ? size : -1;
}

BOOL wclose(HANDLE file) {
    {
        auto& files = openFiles();
        const std::lock_guard guard(files.lock);
        files.flags.erase(file);
    }
    return CloseHandle(file);
}

DWORD wflags(HANDLE file) {
    auto& files = openFiles();
    const std::lock_guard guard(files.lock);
    const auto found = files.flags.find(file);
    return found != files.flags.end() ? found->second : 0;
}

BOOL wSetFlags(HANDLE file, DWORD flags) {
    auto& files = openFiles();
    const std::lock_guard guard(files.lock);
    const auto found = files.flags.find(file);
    if (found == files.flags.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    found->second = flags;
    return TRUE;
}
