#pragma once
// Per-user protected data: values sealed with AES-256-GCM under a key that only the user can
// read. The key is 32 random bytes in "protect/user.key" of the user's data folder, made on first
// use; a key file that another user owns, that is not a regular file or that grants group or
// other access is refused. A blob names a description that must be given again to open it: a
// blob moved to another purpose does not open.
//
// Blob: magic "FPRT", version byte 1, a 12-byte random nonce, the ciphertext, a 16-byte tag.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/protect/export.h"

namespace platform::protect {

inline constexpr std::size_t kBlobHeaderBytes = 4 + 1 + 12;
inline constexpr std::size_t kBlobTagBytes = 16;

// Bytes that are wiped when they go: plain text of a sealed value.
class PLATFORM_PROTECT_EXPORT SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size) : m_bytes(size) {}
    ~SecretBytes();
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    std::uint8_t* data() { return m_bytes.data(); }
    const std::uint8_t* data() const { return m_bytes.data(); }
    std::size_t size() const { return m_bytes.size(); }
    std::span<const std::uint8_t> bytes() const { return m_bytes; }
    // Shortens to `size` bytes, wiping the rest.
    void shrink(std::size_t size);

private:
    void wipe();
    std::vector<std::uint8_t> m_bytes;
};

// Seals `plain` for the calling user; nullopt when the key cannot be made or read.
PLATFORM_PROTECT_EXPORT std::optional<std::vector<std::uint8_t>> seal(
    std::span<const std::uint8_t> plain, std::string_view description);

// Opens a blob made by seal with the same description. nullopt ("not present") for a damaged,
// foreign or mislabelled blob, and when the key cannot be read.
PLATFORM_PROTECT_EXPORT std::optional<SecretBytes> open(std::span<const std::uint8_t> blob,
                                                        std::string_view description);

// For a short-lived program, before any other use of the crypto library: its state is left to
// the process's exit rather than freed piece by piece at exit, where it could go from under a
// thread still running.
PLATFORM_PROTECT_EXPORT void leaveCryptoStateToExit();

}  // namespace platform::protect
