#pragma once
// The standard security handler's password algorithms (revisions 2 to 4, RC4 with MD5).
#include <cstdint>
#include <span>

namespace pdfprobe {

// Results of the password check.
enum PDFPasswordResult : int {
    kPasswordAccepted = 0,  // user password with extraction allowed, or owner password
    kPasswordRejected = 1,
    kPasswordNoExtraction = 2,  // user password accepted, extraction not allowed
    kPasswordCipherFailed = 3,
    kPasswordMissingValue = 4,
};

struct PDFPasswordCheck {
    std::span<const std::uint8_t> password;
    std::span<const std::uint8_t> id;  // the whole first /ID string; may be empty
    std::span<std::uint8_t> key;       // n + 5 bytes; the file key goes into the first n
    std::int32_t p = 0;
    std::int32_t r = 0;
    std::int32_t n = 0;               // key length in bytes, 5 to 16
    std::span<const std::uint8_t> o;  // 32 bytes
    std::span<const std::uint8_t> u;  // 32 bytes
    bool encrypt_metadata = true;     // revision 4 hashes four 0xFF bytes when false
};

int PDFCheckPasswords(const PDFPasswordCheck& check);
int PDFAuthUserPassword(const PDFPasswordCheck& check);
int PDFAuthOwnerPassword(const PDFPasswordCheck& check);

// Decrypts the string data of one object in place with the file key in `key` (n + 5 bytes) and
// the object's five bytes (number, then generation, low bytes first).
void decryptObjectData(std::span<std::uint8_t> key, std::int32_t n,
                       std::span<const std::uint8_t, 5> object_bytes, std::span<std::uint8_t> data);

// Overwrites secrets in a way the compiler does not remove.
void wipe(std::span<std::uint8_t> bytes);

}  // namespace pdfprobe
