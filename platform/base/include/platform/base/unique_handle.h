#pragma once
// The one move-only owner of a handle. Traits give the empty value and how to close:
//   struct FdTraits { static int empty() { return -1; } static void close(int fd) { ::close(fd); }
//   };
#include <cstddef>
#include <utility>

#include "platform/base/export.h"

namespace platform {

template <typename Traits>
class UniqueHandle {
public:
    using Handle = decltype(Traits::empty());

    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) : m_handle(handle) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : m_handle(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~UniqueHandle() { reset(); }

    Handle get() const { return m_handle; }
    explicit operator bool() const { return m_handle != Traits::empty(); }
    Handle release() { return std::exchange(m_handle, Traits::empty()); }
    void reset(Handle handle = Traits::empty()) {
        const Handle old = std::exchange(m_handle, handle);
        if (old != Traits::empty()) Traits::close(old);
    }

private:
    Handle m_handle = Traits::empty();
};

struct FdTraits {
    static constexpr int empty() { return -1; }
    PLATFORM_BASE_EXPORT static void close(int fd);
};
using UniqueFd = UniqueHandle<FdTraits>;

// A region mapped with mmap: unmapping needs its length as well as its start.
struct MappedRegion {
    void* base = nullptr;
    std::size_t length = 0;
    bool operator==(const MappedRegion&) const = default;
};
struct MappingTraits {
    static constexpr MappedRegion empty() { return {}; }
    PLATFORM_BASE_EXPORT static void close(MappedRegion region);
};
using UniqueMapping = UniqueHandle<MappingTraits>;

}  // namespace platform
