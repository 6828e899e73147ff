#pragma once
// The /Encrypt dictionary of the standard security handler, its crypt filters, and the key that a
// successful password check leaves for decrypting the document's strings.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "dictionary.h"
#include "pdf_string.h"

namespace pdfprobe {

class CPDFCryptFilter : public CPDFDictionary {
public:
    bool ParseBody(CPDFParser& parser) override;

    // The method; the filter's /AuthEvent and /Length change nothing here: the key length is
    // that of the encryption dictionary.
    CPDFString CFM{"/None"};
};

// The /CF dictionary: filters by name; of two equal names the first stays.
class CPDFCryptFiltersSet : public CPDFDictionary {
public:
    bool ParseBody(CPDFParser& parser) override;
    const CPDFCryptFilter* find(const CPDFString& name) const;

private:
    std::map<CPDFString, CPDFCryptFilter> m_filters;
};

// The handler's values and the file key. The key is wiped when the decryptor is destroyed.
class CPDFStandardDecryptor : public CPDFObject {
public:
    CPDFStandardDecryptor() = default;
    CPDFStandardDecryptor(const CPDFStandardDecryptor&) = delete;
    CPDFStandardDecryptor& operator=(const CPDFStandardDecryptor&) = delete;
    ~CPDFStandardDecryptor();

    // Reads the whole dictionary from the position after its "<<".
    bool Parse(CPDFParser& parser);

    // Whether a password check accepts `password` (a PDFPasswordResult); on acceptance the file
    // key stays for decryption.
    int checkPassword(std::span<const std::uint8_t> password, std::span<const std::uint8_t> id);

    // Strings of revision 4 documents may be stored in the clear (/StrF /Identity, or a crypt
    // filter whose method is /None); all others are RC4-encrypted.
    bool stringsEncrypted() const;
    bool DecryptObject(std::span<std::uint8_t> data, std::int32_t number, std::int32_t generation);

private:
    bool judge();

    std::int32_t m_p = 0;
    std::int32_t m_v = 0;
    std::int32_t m_r = 0;
    std::int32_t m_n = 5;
    std::optional<std::int64_t> m_length_bits;
    CPDFString m_o, m_u;
    bool m_have_p = false, m_have_v = false, m_have_r = false, m_have_o = false, m_have_u = false;
    bool m_encrypt_metadata = true;
    std::optional<CPDFString> m_strf, m_stmf;
    CPDFCryptFiltersSet m_filters;
    std::vector<std::uint8_t> m_key;  // n + 5 bytes
    bool m_key_ready = false;
};

class CPDFEncrypt : public CPDFDictionary {
public:
    bool ParseBody(CPDFParser& parser) override;

    // Decrypts the bytes of a string of object `source` in place; false when there is no key.
    bool DecryptString(CPDFString& string, const CPDFObjRef& source);

    // Absent until the dictionary was read.
    CPDFStandardDecryptor* decryptor() { return m_decryptor.get(); }

private:
    std::unique_ptr<CPDFStandardDecryptor> m_decryptor;
};

}  // namespace pdfprobe
