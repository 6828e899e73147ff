/*
 * Evaluates link expressions, in which delimited references name registry values. Evaluate starts
 * evaluateInto, which walks the tokens, appends text to m_work and passes references to resolve;
 * resolve calls evaluateInto again when the value found is itself a link. Kind tells the two
 * outcomes apart: composed text in m_work, or one finished value in m_value. Initialise has to
 * succeed first. All nesting levels share the working members, which Evaluate clears at its end,
 * so an object handles one evaluation at a time.
 */
#include "foundation/link_resolver.h"

#include <algorithm>

#include "foundation/tz_key.h"
#include "platform/base/byte_io.h"
#include "platform/base/text.h"
#include "platform/registry/store_control.h"
#include "registry_text.h"

namespace foundation {
namespace {

// The limit is given in bytes, while m_work counts UTF-16 units of two bytes.
constexpr std::size_t kWorkLimitUnits = CTZLinkResolver::kWorkLimitBytes / 2;
// The syntax characters are read into a 16-byte block: five characters and the terminator
// fit, more do not.
constexpr std::size_t kSyntaxBytes = 16;
constexpr DWORD kInitialReferences = 16;

// Indexes into m_syntax; their order is the order of the characters in the stored setting and in
// kDefaultSyntax.
enum Syntax { kQuote, kProduct, kOpen, kClose, kSeparator };

struct RootName {
    const char* name;
    HKEY key;
};

}  // namespace

// A half-open range of the expression. Quoted text and references include their delimiters, so a
// reference of three characters spans five.
struct CTZLinkResolver::Token {
    enum Type { End, Text, Reference, Product, Separator } type = End;
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Returns false so that a caller can record the error and leave in one statement.
bool CTZLinkResolver::fail(DWORD error) {
    m_last_error = error;
    return false;
}

// The settings key must already exist, while its "Software" subkey is created when missing and
// becomes the root of references without a leading backslash. m_ready is set last, so Evaluate
// refuses to work after any failure here.
BOOL CTZLinkResolver::Initialise(const char* settingsPath) {
    if (!m_in_progress.Init(kInitialReferences, 4, 0)) return fail(ERROR_OUTOFMEMORY);
    HKEY settings = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, settingsPath, 0, kDefaultKeyAccess, &settings) !=
        ERROR_SUCCESS)
        return fail(ERROR_CANTOPEN);
    m_settings_key.reset(settings);
    readSyntax();
    HKEY root = nullptr;
    if (RegCreateKeyExA(m_settings_key.get(), "Software", 0, nullptr, REG_OPTION_NON_VOLATILE,
                        kDefaultKeyAccess, nullptr, &root, nullptr) != ERROR_SUCCESS) {
        m_settings_key.reset();
        std::copy(std::begin(kDefaultSyntax), std::end(kDefaultSyntax), m_syntax);
        return fail(ERROR_CANTOPEN);
    }
    m_default_root.reset(root);
    m_work.reserve(4096 / 2);
    m_ready = true;
    return TRUE;
}

void CTZLinkResolver::readSyntax() {
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(m_settings_key.get(), kSyntaxValueName, nullptr, &type, nullptr, &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
        std::string stored(size, '\0');
        if (RegQueryValueExA(m_settings_key.get(), kSyntaxValueName, nullptr, nullptr,
                             reinterpret_cast<BYTE*>(stored.data()), &size) == ERROR_SUCCESS) {
            // The size may count a terminator: five ASCII characters stored with one give size 6,
            // and the find cuts at 5. Without a NUL, find gives npos and the size decides.
            stored.resize(std::min<std::size_t>(size, stored.find('\0')));
            const std::u16string characters = platform::utf8ToUtf16(stored);
            // Seven characters still pass, (7 + 1) * 2 = 16, though only the first five are used;
            // eight need 18 bytes and lead to the defaults.
            if ((characters.size() + 1) * 2 <= kSyntaxBytes) {
                // A shorter setting leaves the missing roles without a character.
                std::fill(std::begin(m_syntax), std::end(m_syntax), u'\0');
                std::copy_n(characters.begin(), std::min<std::size_t>(characters.size(), 5),
                            m_syntax);
                return;
            }
        }
    }
    // Reached when the setting is missing, not REG_SZ, unreadable or too long. The defaults are
    // also written back, replacing what was stored.
    std::copy(std::begin(kDefaultSyntax), std::end(kDefaultSyntax), m_syntax);
    const std::string text = platform::utf16ToUtf8(kDefaultSyntax);
    RegSetValueExA(m_settings_key.get(), kSyntaxValueName, 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
}

// "\HKEY_USERS\A\B\V" gives root HKEY_USERS, key path "A\B" and value name "V"; "\A\V" falls under
// HKEY_CURRENT_USER, and "A\V" under the default root. A root name counts only when another
// backslash follows it, so "\HKEY_USERS" alone is a value name under HKEY_CURRENT_USER.
CTZLinkResolver::Reference CTZLinkResolver::splitReference(std::string_view text) const {
    static const RootName kRoots[] = {{"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                                      {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                                      {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                                      {"HKEY_USERS", HKEY_USERS},
                                      {"HKEY_PERFORMANCE_DATA", HKEY_PERFORMANCE_DATA},
                                      {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
                                      {"HKEY_DYN_DATA", HKEY_DYN_DATA}};
    Reference reference;
    std::string_view path = text;
    if (!path.empty() && path.front() == '\\') {
        path.remove_prefix(1);
        reference.root = HKEY_CURRENT_USER;
        const auto cut = path.find('\\');
        if (cut != std::string_view::npos) {
            const std::string first = platform::registry::foldName(path.substr(0, cut));
            for (const RootName& root : kRoots) {
                if (first == root.name) {
                    reference.root = root.key;
                    path.remove_prefix(cut + 1);
                    break;
                }
            }
        }
    } else {
        reference.root = m_default_root.get();
    }
    const auto last = path.rfind('\\');
    if (last == std::string_view::npos) {
        reference.value_name = path;
    } else {
        reference.key_path = path.substr(0, last);
        reference.value_name = path.substr(last + 1);
    }
    return reference;
}

// Composed text is reported as kLinkType; a single value keeps its stored type word, protection
// bit included. In path mode the result is the UTF-16 reference to the final value instead of its
// data. On failure the result is empty, `type` and `size` are left alone, and the reason is in
// m_last_error.
std::optional<std::vector<BYTE>> CTZLinkResolver::Evaluate(std::u16string_view expression,
                                                           DWORD* type, BOOL pathMode,
                                                           DWORD* size) {
    if (!m_ready) {
        fail(ERROR_CANTOPEN);
        return std::nullopt;
    }
    Kind kind = Kind::Text;
    std::optional<std::vector<BYTE>> result;
    if (evaluateInto(expression, pathMode != 0, 0, kind)) {
        if (kind == Kind::Text) {
            result = encodeUtf16(m_work);
            if (type) *type = kLinkType;
        } else {
            result = std::move(m_value);
            if (type) *type = m_value_type;
        }
        if (size) *size = static_cast<DWORD>(result->size());
    }
    // Needed after failures too, which can leave partial text behind. Atom numbers start again at
    // 1 next time, so the in-progress list must be emptied along with them.
    m_work.clear();
    m_value.clear();
    m_atoms.clear();
    while (m_in_progress.count() > 0) m_in_progress.RemoveAt(0);
    return result;
}

bool CTZLinkResolver::append(std::u16string_view text) {
    if (m_work.size() + text.size() > kWorkLimitUnits) return fail(ERROR_OUTOFMEMORY);
    m_work += text;
    return true;
}

// Returns false only for a syntax error; the end of the text is an End token. A reference ends at
// the first closing character, so references do not nest within one expression, and an opening
// character inside quotes is plain text.
bool CTZLinkResolver::nextToken(std::u16string_view text, std::size_t& pos, Token& token) {
    token = Token{Token::End, pos, pos};
    if (pos >= text.size()) return true;
    const char16_t c = text[pos];
    std::size_t end = pos + 1;
    if (c == m_syntax[kQuote]) {
        const auto close = text.find(m_syntax[kQuote], pos + 1);
        if (close == std::u16string_view::npos) return fail(kErrorQuoteNotClosed);
        token.type = Token::Text;
        end = close + 1;
    } else if (c == m_syntax[kProduct]) {
        token.type = Token::Product;
    } else if (c == m_syntax[kOpen]) {
        const auto close = text.find(m_syntax[kClose], pos + 1);
        if (close == std::u16string_view::npos) return fail(kErrorReferenceNotClosed);
        token.type = Token::Reference;
        end = close + 1;
    } else if (c == m_syntax[kSeparator]) {
        token.type = Token::Separator;
    } else {
        token.type = Token::Text;
        // Starts at the first character itself, so that a closing character there is caught as
        // well. A product character does not end the run: it is an operator only where a token
        // begins.
        for (end = pos; end < text.size(); ++end) {
            const char16_t t = text[end];
            if (t == m_syntax[kQuote] || t == m_syntax[kOpen] || t == m_syntax[kSeparator]) break;
            if (t == m_syntax[kClose]) return fail(kErrorStrayCloseOrCycle);
        }
    }
    token.end = end;
    pos = end;
    return true;
}

// Appends its result to m_work behind what outer levels put there. As soon as a reference yields
// Kind::Value, the whole evaluation ends with that value, and text composed around it is not used.
bool CTZLinkResolver::evaluateInto(std::u16string_view expression, bool path_mode, int depth,
                                   Kind& kind) {
    const std::size_t start = m_work.size();
    const auto inner = [&](const Token& t) {
        return expression.substr(t.begin + 1, t.end - t.begin - 2);
    };
    std::size_t pos = 0;
    Token token;
    while (true) {
        if (!nextToken(expression, pos, token)) return false;
        if (token.type == Token::End) break;
        // Quoted text keeps its quotation marks here, because splitAlternatives needs them to tell
        // separators inside quotes from real ones. A product character that follows no reference
        // is copied as text.
        if (token.type != Token::Reference) {
            if (!append(expression.substr(token.begin, token.end - token.begin))) return false;
            continue;
        }
        // Stays fixed through the product loop: multiply replaces both operands with their product
        // at this place, which is then the left operand of the next one.
        const std::size_t a_start = m_work.size();
        if (!resolve(inner(token), path_mode, depth, kind)) return false;
        if (kind == Kind::Value) return true;
        // Products bind to the reference before them, left to right.
        while (true) {
            std::size_t after = pos;
            Token op, operand;
            // Reads ahead through `after`; pos moves only once a product and its operand are
            // recognised, so any other token is read again by the outer loop.
            if (!nextToken(expression, after, op)) return false;
            if (op.type != Token::Product) break;
            if (!nextToken(expression, after, operand)) return false;
            if (operand.type != Token::Reference) return fail(ERROR_INVALID_DATA);
            pos = after;
            const std::size_t b_start = m_work.size();
            if (!resolve(inner(operand), path_mode, depth, kind)) return false;
            if (kind == Kind::Value) return true;
            if (!multiply(a_start, b_start)) return false;
        }
    }
    mergeQuotes(start);
    kind = Kind::Text;
    return true;
}

// The same reference gets the same number for the whole evaluation, counted from 1 in order of
// first use.
DWORD CTZLinkResolver::atom(std::u16string_view reference) {
    // References name registry values, so they are one atom whatever their case.
    const std::string key = platform::registry::foldName(platform::utf16ToUtf8(reference));
    return m_atoms.try_emplace(key, static_cast<DWORD>(m_atoms.size() + 1)).first->second;
}

// Ends in one of three ways: a non-link value sets Kind::Value, a link adds its evaluated text to
// m_work, and a missing target adds nothing or, in path mode, yields the reference itself. Any
// failure to open the key counts as missing; for the value only ERROR_FILE_NOT_FOUND does.
bool CTZLinkResolver::resolve(std::u16string_view reference, bool path_mode, int depth,
                              Kind& kind) {
    const Reference target = splitReference(platform::utf16ToUtf8(reference));
    // A missing key or value contributes nothing to composed text; a write goes to it.
    const auto missing = [&] {
        if (path_mode) {
            m_value = encodeUtf16(reference);
            m_value_type = kLinkType;
            kind = Kind::Value;
        } else {
            kind = Kind::Text;
        }
        return true;
    };
    HKEY opened = nullptr;
    if (RegOpenKeyExA(target.root, target.key_path.c_str(), 0, kDefaultKeyAccess, &opened) !=
        ERROR_SUCCESS)
        return missing();
    UniqueKey key(opened);
    const char* name = target.value_name.c_str();
    DWORD type = 0, size = 0;
    LONG rc = RegQueryValueExA(key.get(), name, nullptr, &type, nullptr, &size);
    if (rc == ERROR_FILE_NOT_FOUND) return missing();
    if (rc != ERROR_SUCCESS) return fail(ERROR_CANTOPEN);

    // The protection bit is masked for the comparison only, so a protected link is still followed.
    if ((type & ~kProtectedBit) != kLinkType) {
        kind = Kind::Value;
        m_value_type = type;
        if (path_mode) {
            m_value = encodeUtf16(reference);
            return true;
        }
        if (size > kWorkLimitBytes) return fail(ERROR_OUTOFMEMORY);
        m_value.resize(size);
        rc = RegQueryValueExA(key.get(), name, nullptr, &m_value_type, m_value.data(), &size);
        if (rc != ERROR_SUCCESS) return fail(ERROR_CANTOPEN);
        // The second read may return fewer bytes than the first announced.
        m_value.resize(size);
        return true;
    }

    // The expression is held whole while it is evaluated, so it meets the same cap as a value.
    if (depth >= kMaxNestedLinks || size > kWorkLimitBytes) return fail(ERROR_OUTOFMEMORY);
    // An id is listed only while its link is being evaluated. A link that leads back to itself is
    // therefore refused, while the same reference may appear twice side by side. The depth limit
    // also stops a cycle that keeps changing its spelling.
    const DWORD id = atom(reference);
    if (m_in_progress.FindDword(id, TZSEARCHLIST::kFirst, nullptr, nullptr))
        return fail(kErrorStrayCloseOrCycle);
    if (!m_in_progress.InsertDword(id, 0, 0)) return fail(ERROR_OUTOFMEMORY);
    std::vector<BYTE> link(size);
    rc = RegQueryValueExA(key.get(), name, nullptr, nullptr, link.data(), &size);
    // Closed before the recursion, so a chain of links does not keep a key open at each level.
    key.reset();
    bool done = false;
    if (rc != ERROR_SUCCESS) {
        done = fail(ERROR_CANTOPEN);
    } else {
        const std::u16string expression = platform::loadText16({link.data(), size});
        done = evaluateInto(expression, path_mode, depth + 1, kind);
    }
    // Done after a failed evaluation as well, so the list holds just the links still open around
    // this one.
    m_in_progress.RemoveDword(id);
    return done;
}

// Empty text has no alternatives at all, while a trailing separator adds an empty one: with ";" as
// separator, "a;" gives "a" and "". The pieces are views into `text`, which must outlive them.
bool CTZLinkResolver::splitAlternatives(std::u16string_view text,
                                        std::vector<std::u16string_view>& out) {
    if (text.empty()) return true;
    bool quoted = false;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == m_syntax[kQuote]) {
            quoted = !quoted;
        } else if (text[i] == m_syntax[kSeparator] && !quoted) {
            out.push_back(text.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    if (quoted) return fail(kErrorQuoteNotClosed);
    out.push_back(text.substr(begin));
    return true;
}

// The left operand is m_work from a_start to b_start, the right one everything after. Both are
// copied because the views must stay valid while m_work is rewritten.
bool CTZLinkResolver::multiply(std::size_t a_start, std::size_t b_start) {
    const std::u16string a = m_work.substr(a_start, b_start - a_start);
    const std::u16string b = m_work.substr(b_start);
    std::vector<std::u16string_view> as, bs;
    if (!splitAlternatives(a, as) || !splitAlternatives(b, bs)) return false;
    // Two single texts simply follow each other, as they already do.
    if (as.size() < 2 && bs.size() < 2) return true;
    // Works out the exact length before building anything. With ";" as separator, "x;y" times
    // "1;2;3" makes 6 pairs: 5 separators, 2 * 3 units from the left and 3 * 2 from the right, 17
    // in all for "x1;x2;x3;y1;y2;y3". An empty operand against several alternatives makes 0 pairs
    // and leaves nothing.
    const std::uint64_t pairs = std::uint64_t{as.size()} * bs.size();
    std::uint64_t length = pairs == 0 ? 0 : pairs - 1;
    for (const auto x : as) length += std::uint64_t{x.size()} * bs.size();
    for (const auto y : bs) length += std::uint64_t{y.size()} * as.size();
    if (a_start + length > kWorkLimitUnits) return fail(ERROR_OUTOFMEMORY);
    std::u16string product;
    product.reserve(static_cast<std::size_t>(length));
    bool first = true;
    for (const auto x : as) {
        for (const auto y : bs) {
            if (!first) product += m_syntax[kSeparator];
            first = false;
            product += x;
            product += y;
        }
    }
    m_work.resize(a_start);
    m_work += product;
    return true;
}

// Compacts in place from `start`, leaving the text of outer levels alone; `out` never passes `i`,
// so no unread character is overwritten. Of three marks in a row one remains.
void CTZLinkResolver::mergeQuotes(std::size_t start) {
    // Adjacent quotation marks go, both of them, whatever the configured quote character:
    // "C:\dir""\file" becomes "C:\dir\file".
    std::size_t out = start;
    for (std::size_t i = start; i < m_work.size();) {
        if (m_work[i] == u'"' && i + 1 < m_work.size() && m_work[i + 1] == u'"') {
            i += 2;
            continue;
        }
        m_work[out++] = m_work[i++];
    }
    m_work.resize(out);
}

}  // namespace foundation
