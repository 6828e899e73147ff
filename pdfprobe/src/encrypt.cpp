/*
 * Reads the /Encrypt dictionary, decides whether its handler is supported, and decrypts strings
 * with the key a password check leaves. CPDFEncrypt looks for /Filter first, then lets
 * CPDFStandardDecryptor read the same body from its start, collecting the values and crypt filters
 * and judging them together at the end. The order of calls is parse, checkPassword, DecryptString:
 * parsing only sizes m_key, and until a password is accepted DecryptObject refuses to work. An
 * error in a nested object is handed upwards through failWith.
 */
#include "encrypt.h"

#include "numbers.h"
#include "security_handler.h"

namespace pdfprobe {
namespace {

constexpr std::int64_t kMinimumKeyBits = 40;
constexpr std::int64_t kMaximumKeyBits = 128;
constexpr std::size_t kHashedPasswordBytes = 32;

// Reads the next token as a key; the empty view at ">>" (consumed) or on failure.
bool nextKey(CPDFParser& parser, std::string_view& key) {
    key = parser.NextToken();
    // The result tells the two empty cases apart: true with an empty key is the end of the
    // dictionary, false is a failed read.
    if (key.empty()) return false;
    if (key == ">>") key = {};
    return true;
}

}  // namespace

bool CPDFCryptFilter::ParseBody(CPDFParser& parser) {
    for (;;) {
        std::string_view key;
        if (!nextKey(parser, key)) return failWith(parser);
        if (key.empty()) return true;
        bool read = true;
        if (key == "/CFM") {
            read = parser.ReadName(CFM);
        } else if (key == "/AuthEvent") {
            read = parser.ReadName(AuthEvent);
        } else if (key == "/Length") {
            std::int64_t value = 0;
            read = parser.readInteger(value);
            Length = clampToInt32(value);
        } else {
            read = parser.SkipValue(">>");
        }
        if (!read) return failWith(parser);
    }
}

bool CPDFCryptFiltersSet::ParseBody(CPDFParser& parser) {
    for (;;) {
        // The state is kept because a filter's name has to be read twice: once as a key, to see
        // whether a dictionary follows, and again through ReadName, which yields a CPDFString that
        // can be stored.
        const CPDFParserState before_key = parser.saveState();
        std::string_view key;
        if (!nextKey(parser, key)) return failWith(parser);
        if (key.empty()) return true;
        if (!parser.PeekToken("<<")) {
            // An entry whose value is not a dictionary cannot be a filter; it is passed over
            // without failing the set.
            if (!parser.SkipValue(">>")) return failWith(parser);
            continue;
        }
        parser.restoreState(before_key);
        CPDFString name;
        if (!parser.ReadName(name)) return failWith(parser);
        CPDFCryptFilter filter;
        if (!filter.Parse(parser)) return failWith(filter);
        m_filters.emplace(std::move(name), std::move(filter));
    }
}

const CPDFCryptFilter* CPDFCryptFiltersSet::find(const CPDFString& name) const {
    const auto found = m_filters.find(name);
    return found == m_filters.end() ? nullptr : &found->second;
}

// Freeing a vector does not clear its memory, so the key is overwritten while m_key still owns it.
CPDFStandardDecryptor::~CPDFStandardDecryptor() { wipe(m_key); }

bool CPDFStandardDecryptor::Parse(CPDFParser& parser) {
    bool seen_length = false, seen_cf = false;
    for (;;) {
        std::string_view key;
        if (!nextKey(parser, key)) return failWith(parser);
        // Keys may come in any order, so nothing is judged until the closing ">>" has been
        // reached.
        if (key.empty()) break;
        bool read = true;
        std::int64_t value = 0;
        if (key == "/P" && !m_have_p) {
            // Read as 64 bits: writers give the permission bits both signed and unsigned.
            read = m_have_p = parser.readInteger(value);
            // Both spellings end as the same 32 bits: 4294967292 and -4 each give -4.
            m_p = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
        } else if (key == "/V" && !m_have_v) {
            read = m_have_v = parser.readInteger(value);
            // Clamping keeps a huge number out of range where a plain cast could wrap it into a
            // valid one: 4294967298 would become 2, but clamped it is still above 4 and judge
            // refuses it.
            m_v = clampToInt32(value);
        } else if (key == "/R" && !m_have_r) {
            read = m_have_r = parser.readInteger(value);
            m_r = clampToInt32(value);
        } else if (key == "/Length" && !seen_length) {
            read = seen_length = parser.readInteger(value);
            // Kept unclamped and unchecked here, since judge looks at the version and revision
            // before the length.
            m_length_bits = value;
        } else if (key == "/O" && !m_have_o) {
            read = m_have_o = parser.ReadString(m_o);
        } else if (key == "/U" && !m_have_u) {
            read = m_have_u = parser.ReadString(m_u);
        } else if (key == "/CF" && !seen_cf) {
            seen_cf = true;
            if (!m_filters.Parse(parser)) return failWith(m_filters);
        } else if (key == "/StrF" && !m_strf) {
            CPDFString name;
            read = parser.ReadName(name);
            m_strf = std::move(name);
        } else if (key == "/StmF" && !m_stmf) {
            CPDFString name;
            read = parser.ReadName(name);
            m_stmf = std::move(name);
        } else if (key == "/EncryptMetadata") {
            const std::string_view flag = parser.NextToken();
            read = !flag.empty();
            // Any token but "false" counts as true, which is also the value when the key is
            // absent.
            m_encrypt_metadata = flag != "false";
        } else {
            // A repeated /P, /V, /R, /Length, /O, /U, /CF, /StrF or /StmF also lands here, so its
            // first value stays.
            read = parser.SkipValue(">>");
        }
        if (!read) return failWith(parser);
    }
    return judge();
}

// Version and revision are judged before the other values, so that a handler of a later kind
// (with longer keys and hashes) is reported as unsupported rather than as malformed.
bool CPDFStandardDecryptor::judge() {
    if (m_have_v && (m_v <= 0 || m_v == 3 || m_v > 4))
        return fail(PDF_STATUS_UNSUPPORTED_ENCRYPTION);
    if (m_have_r && m_r >= 5) return fail(PDF_STATUS_UNSUPPORTED_ENCRYPTION);
    if (m_v == 4 && m_r == 4) {
        const auto accepted = [this](const std::optional<CPDFString>& name) {
            if (!name) return true;
            const CPDFCryptFilter* filter = m_filters.find(*name);
            // A name that /CF does not define, such as /Identity, is accepted, and
            // stringsEncrypted later treats it as stored in the clear. Of the defined methods only
            // /None and /V2 pass, so a filter with /AESV2 is refused.
            return !filter || filter->CFM.bytes() == "/None" || filter->CFM.bytes() == "/V2";
        };
        if (!accepted(m_strf) || !accepted(m_stmf)) return fail(PDF_STATUS_UNSUPPORTED_ENCRYPTION);
    } else if (m_r > 3 || m_v > 2) {
        // Version 4 and revision 4 are accepted only together: version 4 with revision 3, or
        // version 2 with revision 4, ends here.
        return fail(PDF_STATUS_UNSUPPORTED_ENCRYPTION);
    }
    if (!(m_have_p && m_have_v && m_have_r && m_have_o && m_have_u)) return fail(PDF_STATUS_SYNTAX);
    if (m_length_bits) {
        const std::int64_t bits = *m_length_bits;
        // Whole bytes from 5 to 16 are allowed: 128 bits give m_n = 16, while 100 bits fail
        // because 100 % 8 is 4. Without /Length, m_n keeps its initial 5, which is 40 bits.
        if (bits < kMinimumKeyBits || bits > kMaximumKeyBits || bits % 8 != 0)
            return fail(PDF_STATUS_SYNTAX);
        m_n = static_cast<std::int32_t>(bits / 8);
    }
    // checkPassword passes both strings on as bare pointers without a size, so their length must
    // be settled here.
    if (m_o.size() != kHashedPasswordBytes || m_u.size() != kHashedPasswordBytes)
        return fail(PDF_STATUS_SYNTAX);
    // The extra five bytes match the five object bytes that go into decryption; a 16-byte key gets
    // a buffer of 21. A filled m_key also marks a dictionary that passed every test above.
    m_key.assign(static_cast<std::size_t>(m_n) + 5, 0);
    return true;
}

int CPDFStandardDecryptor::checkPassword(std::span<const std::uint8_t> password,
                                         std::span<const std::uint8_t> id) {
    // An empty m_key means that Parse has not succeeded, so the values below cannot be relied on.
    if (m_key.empty()) return kPasswordMissingValue;
    PDFPasswordCheck check;
    check.password = password;
    check.id = id;
    check.key = m_key;
    check.p = m_p;
    check.r = m_r;
    check.n = m_n;
    check.o = m_o.data();
    check.u = m_u.data();
    check.encrypt_metadata = m_encrypt_metadata;
    const int result = PDFCheckPasswords(check);
    // Set anew by each check, so a rejected password after an accepted one blocks decryption
    // again.
    m_key_ready = result == kPasswordAccepted || result == kPasswordNoExtraction;
    return result;
}

bool CPDFStandardDecryptor::stringsEncrypted() const {
    if (m_v != 4) return true;
    // Version 4 names the string filter; without one, strings are stored as they are.
    if (!m_strf) return false;
    const CPDFCryptFilter* filter = m_filters.find(*m_strf);
    return filter && filter->CFM.bytes() != "/None";
}

bool CPDFStandardDecryptor::DecryptObject(std::uint8_t* data, std::uint32_t length,
                                          const std::uint8_t* object_bytes) {
    // The key is tested before the length, so even an empty string fails without an accepted
    // password. The length is tested before the pointers because an empty span may have a null
    // address.
    if (!m_key_ready) return fail(PDF_STATUS_STRUCTURE);
    if (length == 0) return true;
    if (data == nullptr || object_bytes == nullptr) return fail(PDF_STATUS_STRUCTURE);
    decryptObjectData(m_key, m_n, std::span<const std::uint8_t, 5>(object_bytes, 5),
                      {data, length});
    return true;
}

bool CPDFEncrypt::ParseBody(CPDFParser& parser) {
    const CPDFParserState body = parser.saveState();
    for (;;) {
        const CPDFParserState item = parser.saveState();
        const std::string_view token = parser.NextToken();
        if (token.empty()) return failWith(parser);
        if (token == "/Filter") break;
        if (token == ">>") return fail(PDF_STATUS_SYNTAX);
        // Going back before the token lets SkipValue take a nested dictionary or array whole; a
        // /Filter inside /CF is thus not mistaken for the handler's own.
        parser.restoreState(item);
        if (!parser.SkipValue(">>")) return failWith(parser);
    }
    CPDFString filter;
    if (!parser.ReadName(filter)) return failWith(parser);
    parser.restoreState(body);
    if (filter.bytes() != "/Standard") return fail(PDF_STATUS_UNSUPPORTED_ENCRYPTION);
    auto decryptor = std::make_unique<CPDFStandardDecryptor>();
    if (!decryptor->Parse(parser)) return failWith(*decryptor);
    // Stored only after a complete parse, so decryptor() stays null when reading failed.
    m_decryptor = std::move(decryptor);
    return true;
}

bool CPDFEncrypt::DecryptString(CPDFString& string, const CPDFObjRef& source) {
    if (!m_decryptor) return fail(PDF_STATUS_STRUCTURE);
    // Strings in the clear succeed unchanged, even when no password has been accepted.
    if (!m_decryptor->stringsEncrypted()) return true;
    if (source.number == 0) return fail(PDF_STATUS_SYNTAX);
    // Low byte first: object 300, generation 0, gives 2C 01 00 00 00. Higher bytes of the number
    // are dropped.
    const std::uint8_t object_bytes[5] = {static_cast<std::uint8_t>(source.number),
                                          static_cast<std::uint8_t>(source.number >> 8),
                                          static_cast<std::uint8_t>(source.number >> 16),
                                          static_cast<std::uint8_t>(source.generation),
                                          static_cast<std::uint8_t>(source.generation >> 8)};
    const std::span<std::uint8_t> data = string.mutableData();
    return m_decryptor->DecryptObject(data.data(), static_cast<std::uint32_t>(data.size()),
                                      object_bytes) ||
           failWith(*m_decryptor);
}

}  // namespace pdfprobe
