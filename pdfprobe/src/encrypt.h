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

    // The method, the event that asks for the password and the filter's key length in bits as
    // written. Strings are decrypted with the key length of the encryption dictionary.
    CPDFString CFM{"/None"};
    CPDFString AuthEvent{"/DocOpen"};
    std::int32_t Length = 128;
};

// The /CF dictionary: filters by name; of two equal names the first stays.
class CPDFCryptFiltersSet : public CPDFDictionary {
public:
    bool ParseBody(CPDFParser& parser) override;
    const CPDFCryptFilter* find(const CPDFString& name) const;

private:
    std::map<CPDFString, CPDFCryptFilter> m_filters;
};

// A security handler: reads its dictionary, decrypts the data of one object, and tells its
// values and its key.
class CPDFDecryptor : public CPDFObject {
public:
    CPDFDecryptor() = default;
    CPDFDecryptor(const CPDFDecryptor&) = delete;
    CPDFDecryptor& operator=(const CPDFDecryptor&) = delete;
    virtual ~CPDFDecryptor() = default;

    // Reads the whole dictionary from the position after its "<<".
    virtual bool Parse(CPDFParser& parser) = 0;
    // Decrypts `length` bytes in place for the object whose five bytes are given: the low three
    // bytes of its number and the low two of its generation, low byte first.
    virtual bool DecryptObject(std::uint8_t* data, std::uint32_t length,
                               const std::uint8_t* object_bytes) = 0;
    virtual std::int32_t v() const = 0;
    virtual std::int32_t r() const = 0;
    virtual const CPDFString& u() const = 0;
    virtual const CPDFString& o() const = 0;
    virtual std::int32_t keyLength() const = 0;
    virtual std::span<const std::uint8_t> keyBuffer() const = 0;
};

// The handler's values and the file key. The key is wiped when the decryptor is destroyed.
class CPDFStandardDecryptor : public CPDFDecryptor {
public:
    CPDFStandardDecryptor() = default;
    ~CPDFStandardDecryptor() override;

    bool Parse(CPDFParser& parser) override;
    bool DecryptObject(std::uint8_t* data, std::uint32_t length,
                       const std::uint8_t* object_bytes) override;
    std::int32_t v() const override { return m_v; }
    std::int32_t r() const override { return m_r; }
    const CPDFString& u() const override { return m_u; }
    const CPDFString& o() const override { return m_o; }
    std::int32_t keyLength() const override { return m_n; }
    std::span<const std::uint8_t> keyBuffer() const override { return m_key; }

    // Whether a password check accepts `password` (a PDFPasswordResult); on acceptance the file
    // key stays for decryption.
    int checkPassword(std::span<const std::uint8_t> password, std::span<const std::uint8_t> id);

    // Strings of revision 4 documents may be stored in the clear (/StrF /Identity, or a crypt
    // filter whose method is /None); all others are RC4-encrypted.
    bool stringsEncrypted() const;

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
