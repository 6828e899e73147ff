// Files as kernel objects: a descriptor in the handle table.
#include "platform/kernel/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "named_file.h"
#include "object.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/base/paths.h"
#include "platform/base/replacing_file.h"
#include "platform/base/unique_handle.h"

namespace platform::kernel {
namespace {

// Owns one open descriptor, closed when the last shared pointer to the object goes; a call keeps
// such a pointer in `object` for as long as it uses fd().
class FileObject final : public KernelObject {
public:
    explicit FileObject(UniqueFd fd) : m_fd(std::move(fd)) {}
    int fd() const { return m_fd.get(); }

private:
    UniqueFd m_fd;
};

// Callers work out `error` from errno in the argument, so it is read before a local UniqueFd
// closes its descriptor and can change errno.
HANDLE failOpen(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

BOOL failed(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// A file that finds no room (a full disk, a quota, the process's file size limit) says so, as
// Windows does, whether its open or a write met it; anything else as the other calls report it.
DWORD writeError(int error) {
    // win32FromErrno alone would turn ENOSPC into ERROR_OUTOFMEMORY, and EFBIG and EDQUOT into its
    // catch-all ERROR_INVALID_FUNCTION.
    return error == ENOSPC || error == EFBIG || error == EDQUOT ? ERROR_DISK_FULL
                                                                : win32FromErrno(error);
}

int accessFlags(DWORD access) {
    // Just these two bits count. GENERIC_READ with GENERIC_WRITE gives O_RDWR, and an access of 0
    // falls through to O_RDONLY.
    const bool reads = (access & GENERIC_READ) != 0;
    const bool writes = (access & GENERIC_WRITE) != 0;
    return O_CLOEXEC | O_NOCTTY | O_NONBLOCK |
           (reads && writes ? O_RDWR
            : writes        ? O_WRONLY
                            : O_RDONLY);
}

}  // namespace
}  // namespace platform::kernel

using namespace platform::kernel;

// Share mode, security attributes, flags and template file are ignored. An existing file is tried
// first and creation second, so that `created` tells which happened; emptying the file and the
// final last-error value both depend on it.
HANDLE CreateFileA(const char* name, DWORD desired_access, DWORD, SECURITY_ATTRIBUTES*,
                   DWORD disposition, DWORD, HANDLE) {
    return entryPoint<HANDLE>(INVALID_HANDLE_VALUE, [&]() -> HANDLE {
        if (name == nullptr || *name == '\0') return failOpen(ERROR_INVALID_NAME);
        // The range test relies on the five dispositions being consecutive values, so 0 is refused
        // as well.
        if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING)
            return failOpen(ERROR_INVALID_PARAMETER);
        const int flags = accessFlags(desired_access);
        // A file opened to write goes through the rule of every output: through links of the
        // caller's own or root's only.
        const bool writes = (desired_access & GENERIC_WRITE) != 0;
        // The mode 0600 matters only when `how` contains O_CREAT; opening an existing file leaves
        // its permissions alone.
        const auto openName = [&](int how) {
            return writes ? platform::openForWriting(name, how, 0600)
                          : platform::UniqueFd(::open(name, how, 0600));
        };
        platform::UniqueFd fd;
        bool created = false;
        if (disposition == CREATE_NEW) {
            fd = openName(flags | O_CREAT | O_EXCL);
            created = static_cast<bool>(fd);
        } else {
            // No O_CREAT here: for OPEN_EXISTING and TRUNCATE_EXISTING a missing file must stay an
            // error, and for the other two the ENOENT is what leads to the second open.
            fd = openName(flags);
            if (!fd && errno == ENOENT &&
                (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)) {
                // O_EXCL makes success mean that this very call made the file, which is what
                // `created` claims.
                fd = openName(flags | O_CREAT | O_EXCL);
                created = static_cast<bool>(fd);
            }
        }
        // EEXIST is picked out first because win32FromErrno would report it as
        // ERROR_ALREADY_EXISTS, the code used below for a successful open. Nothing may touch errno
        // between the open and this line.
        if (!fd) return failOpen(errno == EEXIST ? ERROR_FILE_EXISTS : writeError(errno));
        // O_NONBLOCK kept a FIFO from blocking the open; anything but a regular file is refused.
        struct stat info {};
        // The descriptor is examined, not the name, so the answer is about the file really opened.
        // A folder opened for reading is turned away here too.
        if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
            return failOpen(ERROR_ACCESS_DENIED);
        // The file is emptied only now, not by O_TRUNC in the open, so that nothing is changed
        // before the check for a regular file. ftruncate needs a descriptor open for writing, so
        // emptying an existing file without GENERIC_WRITE fails.
        if (!created && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING)) {
            // A file begun afresh is as private as a new one.
            if (::ftruncate(fd.get(), 0) != 0 || ::fchmod(fd.get(), 0600) != 0)
                return failOpen(win32FromErrno(errno));
        }
        // The flags are read and written back less O_NONBLOCK, so the other status flags survive.
        const int plain = ::fcntl(fd.get(), F_GETFL);
        if (plain == -1 || ::fcntl(fd.get(), F_SETFL, plain & ~O_NONBLOCK) != 0)
            return failOpen(win32FromErrno(errno));
        HANDLE handle = addHandle(std::make_shared<FileObject>(std::move(fd)));
        // Success sets the last error too, after addHandle so that nothing overwrites it:
        // OPEN_ALWAYS on an existing file returns a good handle with ERROR_ALREADY_EXISTS, while
        // OPEN_EXISTING on the same file leaves ERROR_SUCCESS.
        SetLastError(!created && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)
                         ? ERROR_ALREADY_EXISTS
                         : ERROR_SUCCESS);
        return handle;
    });
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytes, DWORD* written, void*) {
    if (written != nullptr) *written = 0;
    const auto object = objectAs<FileObject>(file);
    if (!object) return failed(ERROR_INVALID_HANDLE);
    const auto* at = static_cast<const char*>(buffer);
    DWORD done = 0;
    while (done < bytes) {
        // A write may take only part of the data: if 6 of 10 bytes go out, the next turn writes 4
        // from at + 6. A request for 0 bytes never gets here and succeeds.
        const ssize_t step = ::write(object->fd(), at + done, bytes - done);
        if (step < 0 && errno == EINTR) continue;
        if (step <= 0) {
            // After a failure part way through, the caller learns how many bytes did go out; the
            // file position has moved on by that many.
            if (written != nullptr) *written = done;
            return failed(writeError(errno));
        }
        done += static_cast<DWORD>(step);
    }
    if (written != nullptr) *written = done;
    return TRUE;
}

// Unlike WriteFile this does a single read, repeated only when a signal interrupts it, so fewer
// bytes than asked may come back. At the end of the file it returns TRUE with *read at 0.
BOOL ReadFile(HANDLE file, void* buffer, DWORD bytes, DWORD* read, void*) {
    if (read != nullptr) *read = 0;
    const auto object = objectAs<FileObject>(file);
    if (!object) return failed(ERROR_INVALID_HANDLE);
    ssize_t step = 0;
    do {
        step = ::read(object->fd(), buffer, bytes);
    } while (step < 0 && errno == EINTR);
    if (step < 0) return failed(win32FromErrno(errno));
    if (read != nullptr) *read = static_cast<DWORD>(step);
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
    const auto object = objectAs<FileObject>(file);
    if (!object) return failed(ERROR_INVALID_HANDLE);
    // Data accepted earlier by write may meet a full disk only when it is flushed, hence
    // writeError here as well.
    return ::fsync(object->fd()) == 0 ? TRUE : failed(writeError(errno));
}

BOOL SetFilePointerEx(HANDLE file, LONGLONG distance, LONGLONG* new_position, DWORD move_method) {
    const auto object = objectAs<FileObject>(file);
    if (!object) return failed(ERROR_INVALID_HANDLE);
    int whence = SEEK_SET;
    switch (move_method) {
        case FILE_BEGIN:
            whence = SEEK_SET;
            break;
        case FILE_CURRENT:
            whence = SEEK_CUR;
            break;
        case FILE_END:
            whence = SEEK_END;
            break;
        default:
            return failed(ERROR_INVALID_PARAMETER);
    }
    // With 100 bytes in the file, FILE_END and a distance of -10 reach position 90. A target
    // before the start makes lseek fail with EINVAL, reported as ERROR_INVALID_PARAMETER; one past
    // the end is allowed and does not lengthen the file.
    const off_t reached = ::lseek(object->fd(), static_cast<off_t>(distance), whence);
    if (reached < 0) return failed(win32FromErrno(errno));
    if (new_position != nullptr) *new_position = static_cast<LONGLONG>(reached);
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, LONGLONG* size) {
    const auto object = objectAs<FileObject>(file);
    if (!object) return failed(ERROR_INVALID_HANDLE);
    struct stat info {};
    // Asking fstat instead of seeking to the end leaves the file position where it was.
    if (::fstat(object->fd(), &info) != 0) return failed(win32FromErrno(errno));
    if (size != nullptr) *size = static_cast<LONGLONG>(info.st_size);
    return TRUE;
}

BOOL DeleteFileA(const char* name) {
    if (name == nullptr || *name == '\0') return failed(ERROR_INVALID_NAME);
    struct stat info {};
    // lstat looks at a symbolic link itself, so a link to a folder passes the folder test and
    // unlink removes the link, not its target.
    if (::lstat(name, &info) != 0) return failed(win32FromErrno(errno));
    // Deleting a folder is RemoveDirectory's job, never this call's.
    if (S_ISDIR(info.st_mode)) return failed(ERROR_ACCESS_DENIED);
    return ::unlink(name) == 0 ? TRUE : failed(win32FromErrno(errno));
}

HANDLE platform::kernel::createTemporaryFile() {
    return entryPoint<HANDLE>(INVALID_HANDLE_VALUE, [&]() -> HANDLE {
        const auto folder = platform::runtimeFolder();
        if (!folder) return failOpen(folder.error().code);
        std::string pattern = (*folder / "tmp.XXXXXX").string();
        // mkostemp writes the chosen name over the X's in `pattern`, which the unlink then uses.
        // With the name gone at once, the file lives only through its descriptor and its space is
        // freed when that closes, even if the process dies.
        platform::UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
        if (!fd) return failOpen(win32FromErrno(errno));
        ::unlink(pattern.c_str());
        return addHandle(std::make_shared<FileObject>(std::move(fd)));
    });
}
