/*
 * Encrypts and decrypts byte strings with AES-256-GCM under the calling user's key. seal() lays a
 * blob out as magic, version, nonce, cipher text and tag; open() checks that layout before it asks
 * for the key. Both get the key from loadUserKey() and their cipher from startGcm(), which binds
 * the description, so a blob opens under the description it was sealed with. Keys and plain text
 * travel in SecretBytes, which overwrites its buffer before letting go of it.
 */
#include "platform/protect/protect.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>

#include "user_key.h"

namespace platform::protect {
namespace {

constexpr std::uint8_t kMagic[4] = {'F', 'P', 'R', 'T'};
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kNonceBytes = 12;
// The nonce follows four magic bytes and one version byte: 4 + 1 = 5.
constexpr std::size_t kNonceOffset = 5;
static_assert(kBlobHeaderBytes == sizeof(kMagic) + 1 + kNonceBytes);

struct CipherDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

// Starts AES-256-GCM with `key` and `nonce` and feeds the description as associated data.
CipherContext startGcm(bool encrypt, const SecretBytes& key, const std::uint8_t* nonce,
                       std::string_view description) {
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) return nullptr;
    const auto init = encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
    const auto update = encrypt ? EVP_EncryptUpdate : EVP_DecryptUpdate;
    int unused = 0;
    // The cipher is set without a key first, because the nonce length has to be known before the
    // nonce is handed over. A null output buffer makes the update take its input as associated
    // data.
    if (init(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
        init(context.get(), nullptr, nullptr, key.data(), nonce) != 1 ||
        update(context.get(), nullptr, &unused,
               reinterpret_cast<const unsigned char*>(description.data()),
               static_cast<int>(description.size())) != 1) {
        return nullptr;
    }
    return context;
}

}  // namespace

SecretBytes::~SecretBytes() { wipe(); }

SecretBytes::SecretBytes(SecretBytes&& other) noexcept : m_bytes(std::move(other.m_bytes)) {
    other.m_bytes.clear();
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        // The old secret is overwritten here, as the vector move below may free its buffer as it
        // stands.
        wipe();
        m_bytes = std::move(other.m_bytes);
        other.m_bytes.clear();
    }
    return *this;
}

void SecretBytes::shrink(std::size_t size) {
    if (size >= m_bytes.size()) return;
    // Cleansing precedes resize(), which leaves the dropped bytes in the buffer, where wipe()
    // would no longer reach them.
    OPENSSL_cleanse(m_bytes.data() + size, m_bytes.size() - size);
    m_bytes.resize(size);
}

void SecretBytes::wipe() {
    if (!m_bytes.empty()) OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
}

std::optional<std::vector<std::uint8_t>> seal(std::span<const std::uint8_t> plain,
                                              std::string_view description) {
    // Both limits keep the sizes within int, which the EVP calls take.
    if (plain.size() > (1u << 30) || description.size() > (1u << 20)) return std::nullopt;
    const auto key = loadUserKey();
    if (!key) return std::nullopt;
    std::vector<std::uint8_t> blob(kBlobHeaderBytes + plain.size() + kBlobTagBytes);
    std::memcpy(blob.data(), kMagic, sizeof(kMagic));
    blob[4] = kVersion;
    // GCM loses its protection when a nonce repeats under one key, so each blob draws its own.
    if (RAND_bytes(blob.data() + kNonceOffset, kNonceBytes) != 1) return std::nullopt;
    auto context = startGcm(true, *key, blob.data() + kNonceOffset, description);
    if (!context) return std::nullopt;
    int written = 0;
    int final_bytes = 0;
    // GCM output is as long as its input, so the tag's place is known beforehand. The tag can be
    // fetched only after the final call.
    if (EVP_EncryptUpdate(context.get(), blob.data() + kBlobHeaderBytes, &written, plain.data(),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), blob.data() + kBlobHeaderBytes + written,
                            &final_bytes) != 1 ||
        static_cast<std::size_t>(written + final_bytes) != plain.size() ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kBlobTagBytes,
                            blob.data() + kBlobHeaderBytes + plain.size()) != 1) {
        return std::nullopt;
    }
    return blob;
}

std::optional<SecretBytes> open(std::span<const std::uint8_t> blob, std::string_view description) {
    // The size test stands first, so the reads of the magic and version stay within the blob and
    // the subtraction below cannot wrap.
    if (blob.size() < kBlobHeaderBytes + kBlobTagBytes ||
        std::memcmp(blob.data(), kMagic, sizeof(kMagic)) != 0 || blob[4] != kVersion ||
        description.size() > (1u << 20)) {
        return std::nullopt;
    }
    const std::size_t cipher_bytes = blob.size() - kBlobHeaderBytes - kBlobTagBytes;
    if (cipher_bytes > (1u << 30)) return std::nullopt;
    const auto key = loadUserKey();
    if (!key) return std::nullopt;
    auto context = startGcm(false, *key, blob.data() + kNonceOffset, description);
    if (!context) return std::nullopt;
    // One spare byte, so that an empty value still has a buffer to write to.
    SecretBytes plain(cipher_bytes + 1);
    int written = 0;
    int final_bytes = 0;
    std::uint8_t tag[kBlobTagBytes];
    std::memcpy(tag, blob.data() + kBlobHeaderBytes + cipher_bytes, kBlobTagBytes);
    // Decryption writes plain text before anything is verified. The final call compares the tag,
    // so nothing is returned until it succeeds.
    if (EVP_DecryptUpdate(context.get(), plain.data(), &written, blob.data() + kBlobHeaderBytes,
                          static_cast<int>(cipher_bytes)) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kBlobTagBytes, tag) != 1 ||
        EVP_DecryptFinal_ex(context.get(), plain.data() + written, &final_bytes) != 1) {
        return std::nullopt;  // the plain text is wiped with `plain`
    }
    plain.shrink(static_cast<std::size_t>(written + final_bytes));
    return plain;
}

void leaveCryptoStateToExit() { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); }

}  // namespace platform::protect
