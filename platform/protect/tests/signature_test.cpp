/*
 * Checks verifyEd25519() against keys and a signature made by the openssl program, which must be
 * available. SetUp() writes the key files and the signed message into a temporary folder, and one
 * table of cases then varies message, signature or key file.
 */
#include "platform/protect/signature.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "testing/test_ca.h"

namespace {

using platform::protect::verifyEd25519;
using testing_support::runProgram;
using testing_support::TempDir;

std::vector<std::uint8_t> bytesOfFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Keys made with the openssl program, and a message signed by it: the check must accept what
// the standard tool signs, not only what this code would.
class Ed25519 : public ::testing::Test {
protected:
    void SetUp() override {
        const auto dir = m_dir.path().string();
        // The first pair signs the message; the second is a well-formed key of the right type that
        // must still be refused.
        for (const char* stem : {"good", "other"}) {
            const std::string key = dir + "/" + stem + ".key";
            ASSERT_TRUE(runProgram({"openssl", "genpkey", "-algorithm", "ed25519", "-out", key}));
            ASSERT_TRUE(runProgram(
                {"openssl", "pkey", "-in", key, "-pubout", "-out", dir + "/" + stem + ".pub"}));
        }
        // A valid public key of another type reaches the type check, where a broken file would
        // already fail in parsing.
        ASSERT_TRUE(runProgram({"openssl", "genpkey", "-algorithm", "rsa", "-pkeyopt",
                                "rsa_keygen_bits:2048", "-out", dir + "/rsa.key"}));
        ASSERT_TRUE(runProgram(
            {"openssl", "pkey", "-in", dir + "/rsa.key", "-pubout", "-out", dir + "/rsa.pub"}));
        // Written in binary mode, so the file holds the same bytes as m_message, which the test
        // later verifies.
        writeText(m_dir.path() / "message", m_message);
        // With -rawin the tool takes the file as the message itself and not as a finished digest.
        ASSERT_TRUE(
            runProgram({"openssl", "pkeyutl", "-sign", "-rawin", "-inkey", dir + "/good.key", "-in",
                        dir + "/message", "-out", dir + "/message.sig"}));
        m_signature = bytesOfFile(m_dir.path() / "message.sig");
    }

    std::filesystem::path file(const char* name) const { return m_dir.path() / name; }

    TempDir m_dir;
    // The carriage return, line feed, quotes and entity would expose any normalising of the text
    // before the check.
    std::string m_message = "<jov_params version=\"1\">\r\n<x a=\"&amp;\"/></jov_params>";
    std::vector<std::uint8_t> m_signature;
};

TEST_F(Ed25519, AcceptsOnlyTheExactBytesUnderTheInstalledKey) {
    // The edits below index byte 10 and step back from the end, so a missing signature has to stop
    // the test here.
    ASSERT_EQ(m_signature.size(), platform::protect::kEd25519SignatureBytes);
    const auto message = std::vector<std::uint8_t>(m_message.begin(), m_message.end());
    auto changed_message = message;
    changed_message[5] ^= 1;
    auto changed_signature = m_signature;
    changed_signature[10] ^= 0x80;
    const std::vector<std::uint8_t> short_signature(m_signature.begin(), m_signature.end() - 1);
    auto longer_message = message;
    longer_message.push_back('\n');

    // The members are references, so the vectors above must outlive the table.
    struct Case {
        const char* name;
        const std::vector<std::uint8_t>& message;
        const std::vector<std::uint8_t>& signature;
        const char* key;
        bool valid;
    };
    // Each refused case departs from the first row in one input, so a failure points at one cause.
    // The short signature is stopped by its length, the private key file by the PEM reader, which
    // looks for a public key block, and the missing file by fopen.
    const Case cases[] = {
        {"signed bytes, signing key", message, m_signature, "good.pub", true},
        {"one bit of the message changed", changed_message, m_signature, "good.pub", false},
        {"a byte appended to the message", longer_message, m_signature, "good.pub", false},
        {"one bit of the signature changed", message, changed_signature, "good.pub", false},
        {"signature one byte short", message, short_signature, "good.pub", false},
        {"another Ed25519 key", message, m_signature, "other.pub", false},
        {"a key of another type", message, m_signature, "rsa.pub", false},
        {"a private key file in place of the public key", message, m_signature, "good.key", false},
        {"no key file", message, m_signature, "missing.pub", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verifyEd25519(c.message, c.signature, file(c.key)), c.valid);
    }
}

}  // namespace
