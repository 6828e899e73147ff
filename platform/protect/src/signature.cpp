/*
 * Checks an Ed25519 signature by reading the PEM key file, confirming the key's type and letting
 * OpenSSL verify the message in one call. The deleters release the file, key and context on every
 * return path.
 */
#include "platform/protect/signature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>

namespace platform::protect {
namespace {

// unique_ptr skips its deleter for a null pointer, so a failed open never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct DigestDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

bool verifyEd25519(std::span<const std::uint8_t> message, std::span<const std::uint8_t> signature,
                   const std::filesystem::path& public_key) {
    if (signature.size() != kEd25519SignatureBytes) return false;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(public_key.c_str(), "rb"));
    if (!file) return false;
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(
        PEM_read_PUBKEY(file.get(), nullptr, nullptr, nullptr));
    // PEM_read_PUBKEY accepts other key types as well, and the verify calls below would apply the
    // scheme of whichever key they got.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return false;
    std::unique_ptr<EVP_MD_CTX, DigestDeleter> context(EVP_MD_CTX_new());
    if (!context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    // Ed25519 signs the message itself in one pass: no separate digest.
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(),
                            message.size()) == 1;
}

}  // namespace platform::protect
