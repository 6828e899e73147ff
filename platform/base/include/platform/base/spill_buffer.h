#pragma once
// Bytes gathered in order and read back whole, for data that may be far larger than memory
// should hold (a document's PostScript, whose pass-through may be hundreds of megabytes): the
// newest bytes wait in memory, and whenever they reach a bound they move to an unnamed file in
// the runtime folder (the temporary folder without one), which vanishes with the buffer, also
// when the process dies.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/export.h"
#include "platform/base/unique_handle.h"

namespace platform {

class PLATFORM_BASE_EXPORT SpillBuffer {
public:
    // The most bytes held in memory before they move to the file.
    static constexpr std::size_t kMemoryBytes = std::size_t{256} << 10;

    SpillBuffer();
    SpillBuffer(SpillBuffer&&) noexcept;
    SpillBuffer& operator=(SpillBuffer&&) noexcept;
    ~SpillBuffer();

    // False once bytes could not be kept (no file could be made, the disk is full); every later
    // call fails too, and the buffer then reads back as failed.
    bool append(std::string_view bytes);
    bool failed() const { return m_failed; }
    // Why the bytes could not be kept: the spill file's folder and the system's reason.
    const std::string& failure() const { return m_failure; }
    bool empty() const { return size() == 0; }
    std::uint64_t size() const { return m_spilled + m_memory.size(); }
    // The last byte appended; 0 when there is none.
    char back() const { return m_back; }

    // Hands every byte from `from` on, in order, to `take` in pieces of at most 64 KiB; false
    // when the buffer failed, a piece could not be read back, or `take` answered false.
    bool read(std::uint64_t from, const std::function<bool(std::string_view)>& take) const;
    // All of it as one string: for small buffers (what a test checks).
    std::string text() const;

private:
    bool spill();

    std::string m_memory;
    UniqueFd m_file;
    std::uint64_t m_spilled = 0;  // bytes in the file, which come before those in memory
    char m_back = 0;
    bool m_failed = false;
    std::filesystem::path m_folder;  // where the spill file is
    std::string m_failure;
};

}  // namespace platform
