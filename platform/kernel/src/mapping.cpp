// Paging-file sections: named ones are files of the runtime folder, unnamed ones memory files.
#include "platform/kernel/mapping.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>

#include "named_file.h"
#include "object.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/base/unique_handle.h"

namespace platform::kernel {
namespace {

// A section backed by exactly one of two descriptors: each constructor fills one and leaves the
// other empty, and fd() picks by whether m_named is set.
class MappingObject final : public KernelObject {
public:
    MappingObject(UniqueFd unnamed, std::uint64_t size)
        : m_unnamed(std::move(unnamed)), m_size(size) {}
    MappingObject(NamedFile named, std::uint64_t size) : m_named(std::move(named)), m_size(size) {}
    int fd() const { return m_named ? m_named->fd() : m_unnamed.get(); }
    std::uint64_t size() const { return m_size; }

private:
    UniqueFd m_unnamed;
    // Holding the NamedFile keeps this process counted as a user of the name; destroying it may
    // remove the file.
    std::optional<NamedFile> m_named;
    std::uint64_t m_size;
};

struct View {
    UniqueMapping region;
    std::shared_ptr<MappingObject> mapping;  // a view keeps its section alive
};

// Keyed by base address, since that is all UnmapViewOfFile is given. `lock` guards `views`.
struct ViewTable {
    std::mutex lock;
    std::map<const void*, View> views;
};

ViewTable& views() {
    // Never deleted, so the table is still there for calls made while static objects are being
    // destroyed at exit.
    static ViewTable* instance = new ViewTable;
    return *instance;
}

// Returns 0 on failure too, which openNamed refuses just like an empty file.
std::uint64_t fileSize(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// A size of 0 means open only; CreateFileMappingA rejects 0 beforehand, so the two uses cannot be
// confused. The empty Initialise then stops NamedFile::open from creating anything.
HANDLE openNamed(const char* name, std::uint64_t size) {
    const bool create = size != 0;
    auto file = NamedFile::open(
        "map", name,
        create ? NamedFile::Initialise([size](int fd, const std::filesystem::path&) -> DWORD {
            return sizeObjectFile(fd, size);
        })
               : NamedFile::Initialise(),
        nullptr);
    if (!file) return fail(file.error());
    // Read before *file is moved into the object below.
    const bool created = file->created();
    const std::uint64_t actual = fileSize(file->fd());
    // An existing section keeps its own size: asking for 4096 bytes of an 8192-byte one succeeds
    // and the object records 8192, while asking for 8192 of a 4096-byte one is refused.
    if (actual == 0 || actual < size) return fail(ERROR_INVALID_PARAMETER);
    HANDLE handle = addHandle(std::make_shared<MappingObject>(std::move(*file), actual));
    SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return handle;
}

}  // namespace
}  // namespace platform::kernel

using namespace platform::kernel;

HANDLE CreateFileMappingA(HANDLE file, SECURITY_ATTRIBUTES*, DWORD protect, DWORD maximum_size_high,
                          DWORD maximum_size_low, const char* name) {
    return entryPoint<HANDLE>(nullptr, [&]() -> HANDLE {
        if (file != INVALID_HANDLE_VALUE) return fail(ERROR_NOT_SUPPORTED);
        if (protect != PAGE_READWRITE && protect != PAGE_READONLY)
            return fail(ERROR_INVALID_PARAMETER);
        // A high part of 1 and a low part of 0 make 4294967296 bytes. The upper limit checked next
        // keeps the later cast to off_t from turning negative.
        const std::uint64_t size = (std::uint64_t{maximum_size_high} << 32) | maximum_size_low;
        if (size == 0 || size > static_cast<std::uint64_t>(PTRDIFF_MAX))
            return fail(ERROR_INVALID_PARAMETER);
        if (name != nullptr) return openNamed(name, size);

        // The memory file's name is only a label and need not be unique. ftruncate gives it its
        // size, reading as zeros.
        platform::UniqueFd fd(::memfd_create("section", MFD_CLOEXEC));
        if (!fd || ::ftruncate(fd.get(), static_cast<off_t>(size)) != 0)
            return fail(win32FromErrno(errno));
        HANDLE handle = addHandle(std::make_shared<MappingObject>(std::move(fd), size));
        SetLastError(ERROR_SUCCESS);
        return handle;
    });
}

HANDLE OpenFileMappingA(DWORD, BOOL, const char* name) {
    return entryPoint<HANDLE>(nullptr, [&]() -> HANDLE {
        if (name == nullptr) return fail(ERROR_INVALID_PARAMETER);
        return openNamed(name, 0);
    });
}

void* MapViewOfFile(HANDLE mapping, DWORD desired_access, DWORD offset_high, DWORD offset_low,
                    std::size_t bytes) {
    return entryPoint<void*>(nullptr, [&]() -> void* {
        const auto object = objectAs<MappingObject>(mapping);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        const std::uint64_t offset = (std::uint64_t{offset_high} << 32) | offset_low;
        const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        // The order matters: once offset is known to be below the size, size - offset cannot wrap,
        // and comparing `bytes` with it avoids an overflowing sum. For a 10000-byte section with
        // 4096-byte pages, offset 8192 and bytes 0 map the last 1808 bytes; bytes 2000 is refused.
        if (offset % page != 0 || offset >= object->size() ||
            (bytes != 0 && bytes > object->size() - offset)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        const std::size_t length =
            bytes != 0 ? bytes : static_cast<std::size_t>(object->size() - offset);
        const bool writable = (desired_access & FILE_MAP_WRITE) != 0;
        // MAP_SHARED lets the views of a section, in other processes too, see each other's writes.
        // Without FILE_MAP_WRITE the view is read-only, whichever other bits are set.
        void* base = ::mmap(nullptr, length, writable ? PROT_READ | PROT_WRITE : PROT_READ,
                            MAP_SHARED, object->fd(), static_cast<off_t>(offset));
        if (base == MAP_FAILED) {
            SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        auto& table = views();
        std::lock_guard guard(table.lock);
        // The view takes its own reference to the section, so closing the handle first does no
        // harm.
        table.views.emplace(base, View{platform::UniqueMapping({base, length}), object});
        return base;
    });
}

BOOL UnmapViewOfFile(const void* base) {
    View view;  // unmapped on the way out, outside the lock
    {
        auto& table = views();
        std::lock_guard guard(table.lock);
        // Only the exact address MapViewOfFile returned is found; a pointer into the middle of a
        // view is refused.
        const auto it = table.views.find(base);
        if (it == table.views.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // The entry must leave the table before the memory is unmapped. Otherwise mmap could hand
        // the same address to another thread while the old key was still present, and its emplace
        // would insert nothing. Dropping the last section reference can also lock and remove a
        // file, work kept out of the table's lock.
        view = std::move(it->second);
        table.views.erase(it);
    }
    return TRUE;
}
