/*
 * Checks a password against a document's /O and /U values and derives the file key.
 * PDFCheckPasswords() tries the password as the user's first, then as the owner's; the owner path
 * recovers a user password from /O and runs the user check on it, so the file key is written in
 * one place. decryptObjectData() later extends that key with an object's bytes to decrypt its
 * strings.
 */
#include "security_handler.h"

#include <algorithm>
#include <array>

#include "md5.h"
#include "rc4.h"

namespace pdfprobe {
namespace {

constexpr std::array<std::uint8_t, 32> kPadding = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A,
};
constexpr int kKeyRounds = 50;
constexpr int kCipherRounds = 20;

constexpr std::uint32_t kExtractBits = 0x10 | 0x200;

// The upper bound of 16 lets the file key be cut from one MD5 digest and fit round_key; the five
// extra key bytes are room for decryptObjectData().
bool usable(const PDFPasswordCheck& check) {
    return check.n >= 5 && check.n <= 16 &&
           check.key.size() >= static_cast<std::size_t>(check.n) + 5 && check.o.size() == 32 &&
           check.u.size() == 32;
}

// A 3-byte password is followed by the first 29 padding bytes, an empty one becomes the whole
// padding, and bytes past 32 are ignored.
std::array<std::uint8_t, 32> padded(std::span<const std::uint8_t> password) {
    std::array<std::uint8_t, 32> out;
    const std::size_t take = std::min<std::size_t>(password.size(), 32);
    std::copy_n(password.begin(), take, out.begin());
    std::copy_n(kPadding.begin(), 32 - take, out.begin() + take);
    return out;
}

// Runs RC4 over `data` with key XOR i for i = 19 down to 0, undoing revision 3's twenty passes.
void undoTwentyPasses(std::span<const std::uint8_t> key, std::span<std::uint8_t> data) {
    std::array<std::uint8_t, 16> round_key;
    for (int i = kCipherRounds - 1; i >= 0; --i) {
        for (std::size_t k = 0; k < key.size(); ++k)
            round_key[k] = static_cast<std::uint8_t>(key[k] ^ i);
        Rc4({round_key.data(), key.size()}).apply(data);
    }
    wipe(round_key);
}

}  // namespace

void wipe(std::span<std::uint8_t> bytes) {
    volatile std::uint8_t* p = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
}

int PDFAuthUserPassword(const PDFPasswordCheck& check) {
    if (!usable(check)) return kPasswordMissingValue;
    const std::size_t n = static_cast<std::size_t>(check.n);
    const auto password = padded(check.password);
    const std::uint8_t p[4] = {
        static_cast<std::uint8_t>(check.p), static_cast<std::uint8_t>(check.p >> 8),
        static_cast<std::uint8_t>(check.p >> 16), static_cast<std::uint8_t>(check.p >> 24)};
    Md5 md5;
    md5.update(password);
    md5.update(check.o);
    md5.update(p);
    md5.update(check.id);
    if (check.r >= 4 && !check.encrypt_metadata) {
        static constexpr std::uint8_t kNoMetadata[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        md5.update(kNoMetadata);
    }
    Md5Digest digest = md5.finish();
    // Each round hashes only the first n bytes of the digest, unlike the owner rounds, which hash
    // all 16.
    if (check.r >= 3)
        for (int i = 0; i < kKeyRounds; ++i) digest = Md5::digest({digest.data(), n});
    const std::span<const std::uint8_t> file_key(digest.data(), n);

    bool accepted = false;
    if (check.r >= 3) {
        Md5 reference;
        reference.update(kPadding);
        reference.update(check.id);
        const Md5Digest expected = reference.finish();
        std::array<std::uint8_t, 32> u;
        std::copy(check.u.begin(), check.u.end(), u.begin());
        undoTwentyPasses(file_key, u);
        // Only the first 16 bytes of /U are compared, the length of the digest; the older
        // revisions compare all 32 with the padding.
        accepted = std::equal(expected.begin(), expected.end(), u.begin());
    } else {
        std::array<std::uint8_t, 32> u;
        std::copy(check.u.begin(), check.u.end(), u.begin());
        Rc4(file_key).apply(u);
        accepted = u == kPadding;
    }
    // Must come before the wipe, since file_key is a view into digest. A rejected password leaves
    // the caller's key untouched.
    if (accepted) std::copy(file_key.begin(), file_key.end(), check.key.begin());
    wipe(digest);
    return accepted ? kPasswordAccepted : kPasswordRejected;
}

int PDFAuthOwnerPassword(const PDFPasswordCheck& check) {
    if (!usable(check)) return kPasswordMissingValue;
    const std::size_t n = static_cast<std::size_t>(check.n);
    Md5Digest digest = Md5::digest(padded(check.password));
    if (check.r >= 3)
        for (int i = 0; i < kKeyRounds; ++i) digest = Md5::digest(digest);
    const std::span<const std::uint8_t> owner_key(digest.data(), n);
    std::array<std::uint8_t, 32> user_password;
    std::copy(check.o.begin(), check.o.end(), user_password.begin());
    if (check.r >= 3)
        undoTwentyPasses(owner_key, user_password);
    else
        Rc4(owner_key).apply(user_password);
    // The copy still views the caller's key buffer, so an accepted owner password delivers the
    // file key there. The recovered password is already 32 bytes, so padded() passes it on
    // unchanged.
    PDFPasswordCheck as_user = check;
    as_user.password = user_password;
    const int result = PDFAuthUserPassword(as_user);
    wipe(digest);
    wipe(user_password);
    return result;
}

int PDFCheckPasswords(const PDFPasswordCheck& check) {
    if (!usable(check)) return kPasswordMissingValue;
    // Clears any earlier key, so that after a rejection the first n bytes are zero.
    wipe(check.key.first(static_cast<std::size_t>(check.n)));
    if (PDFAuthUserPassword(check) == kPasswordAccepted)
        return (static_cast<std::uint32_t>(check.p) & kExtractBits) ? kPasswordAccepted
                                                                    : kPasswordNoExtraction;
    return PDFAuthOwnerPassword(check);
}

void decryptObjectData(std::span<std::uint8_t> key, std::int32_t n,
                       std::span<const std::uint8_t, 5> object_bytes,
                       std::span<std::uint8_t> data) {
    if (data.empty()) return;
    const std::size_t length = static_cast<std::size_t>(n);
    // Overwrites only the five bytes after the file key, so the same buffer serves the next
    // object.
    std::copy(object_bytes.begin(), object_bytes.end(), key.begin() + length);
    Md5Digest object_key = Md5::digest(key.first(length + 5));
    // The cipher key is five bytes longer than the file key but capped at the digest: n = 5 gives
    // 10, n = 16 gives 16.
    Rc4({object_key.data(), std::min<std::size_t>(length + 5, 16)}).apply(data);
    wipe(object_key);
}

}  // namespace pdfprobe
