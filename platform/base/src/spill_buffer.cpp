/*
 * Gathers bytes in memory and moves them to an unnamed file each time kMemoryBytes have come
 * together. append fills m_memory and calls spill once it is full; spill writes all of it behind
 * what the file holds and adds its size to m_spilled. The content is thus the file's first
 * m_spilled bytes followed by m_memory, and read and text go through the two in that order. After
 * a failed spill, append and read return false.
 */
#include "platform/base/spill_buffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/base/paths.h"
#include "write_all.h"

namespace platform {

namespace {

constexpr std::size_t kReadPiece = std::size_t{1} << 16;

// A file that has no name from the start where the file system allows it, else one whose name
// is removed at once: either way nothing is left behind, and no other user can reach it. The
// runtime folder first; the system's temporary folder where there is none.
UniqueFd unnamedFile(std::filesystem::path& folder) {
    std::error_code ec;
    const auto runtime = runtimeFolder();
    folder = runtime ? *runtime : std::filesystem::temp_directory_path(ec);
    if (folder.empty()) return UniqueFd();
    UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd) return fd;
    // mkostemp writes the chosen name over the X's in place, so unlink below removes the file
    // really made.
    std::string name = (folder / "spill-XXXXXX").string();
    fd.reset(::mkostemp(name.data(), O_CLOEXEC));
    if (fd) ::unlink(name.c_str());
    return fd;
}

}  // namespace

SpillBuffer::SpillBuffer() = default;
SpillBuffer::SpillBuffer(SpillBuffer&&) noexcept = default;
SpillBuffer& SpillBuffer::operator=(SpillBuffer&&) noexcept = default;
SpillBuffer::~SpillBuffer() = default;

bool SpillBuffer::append(std::string_view bytes) {
    if (m_failed) return false;
    if (!bytes.empty()) m_back = bytes.back();
    while (!bytes.empty()) {
        // Never zero here: a full m_memory is spilled at once below, so each pass takes at least
        // one byte and the loop ends.
        const std::size_t room = kMemoryBytes - m_memory.size();
        const std::size_t taken = std::min(room, bytes.size());
        m_memory.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        if (m_memory.size() == kMemoryBytes && !spill()) return false;
    }
    return true;
}

bool SpillBuffer::spill() {
    if (!m_file) m_file = unnamedFile(m_folder);
    if (!m_file || !writeAll(m_file.get(), m_memory)) {
        // Saved first, since building the message may change errno.
        const int error = errno;
        m_failure = "the spill file in " +
                    (m_folder.empty() ? std::string("no folder") : m_folder.string()) +
                    " could not take " + std::to_string(m_memory.size()) + " bytes after " +
                    std::to_string(m_spilled) + ": " +
                    (error != 0 ? std::strerror(error) : "no folder for it");
        m_failed = true;
        m_memory = std::string();
        return false;
    }
    m_spilled += m_memory.size();
    m_memory.clear();  // the memory is kept for the next bytes
    return true;
}

// Hands over pieces of at most 65536 bytes, which are to be used during the call of take only. A
// false from take ends the reading and is returned just like a failed read.
bool SpillBuffer::read(std::uint64_t from,
                       const std::function<bool(std::string_view)>& take) const {
    if (m_failed) return false;
    if (from < m_spilled) {
        std::vector<char> piece(kReadPiece);
        for (std::uint64_t at = from; at < m_spilled;) {
            const std::size_t wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), m_spilled - at));
            // pread leaves the descriptor's own position at the end of the file, where the next
            // spill goes on writing.
            const ssize_t n = ::pread(m_file.get(), piece.data(), wanted, static_cast<off_t>(at));
            if (n < 0 && errno == EINTR) continue;
            // Zero means the file ends before m_spilled, which counts as a failure too.
            if (n <= 0) return false;
            if (!take(std::string_view(piece.data(), static_cast<std::size_t>(n)))) return false;
            at += static_cast<std::uint64_t>(n);
        }
    }
    std::string_view rest(m_memory);
    // Skips what `from` leaves out of the memory part. With 100 bytes spilled and 20 in memory,
    // from 50 skips none, 110 skips 10, and 500 is capped at 20, so take is not called and the
    // result is true.
    rest.remove_prefix(static_cast<std::size_t>(
        std::min<std::uint64_t>(from - std::min(from, m_spilled), rest.size())));
    for (; !rest.empty(); rest.remove_prefix(std::min(rest.size(), kReadPiece)))
        if (!take(rest.substr(0, kReadPiece))) return false;
    return true;
}

std::string SpillBuffer::text() const {
    std::string all;
    all.reserve(static_cast<std::size_t>(size()));
    (void)read(0, [&](std::string_view piece) {
        all.append(piece);
        return true;
    });
    return all;
}

}  // namespace platform
