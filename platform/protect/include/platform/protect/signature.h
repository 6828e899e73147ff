#pragma once
// Signature checks for files that come from a server: an Ed25519 signature over exact bytes,
// checked against a public key that the machine's administrator installed.
#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/protect/export.h"

namespace platform::protect {

inline constexpr std::size_t kEd25519SignatureBytes = 64;

// True only when `signature` (64 raw bytes) is a valid Ed25519 signature of `message` under the
// public key in the PEM file `public_key` ("-----BEGIN PUBLIC KEY-----"). A missing or unreadable
// key file, a key of another type or a signature of another length gives false.
PLATFORM_PROTECT_EXPORT bool verifyEd25519(std::span<const std::uint8_t> message,
                                           std::span<const std::uint8_t> signature,
                                           const std::filesystem::path& public_key);

}  // namespace platform::protect
