/*
 * Translates ids between an internal and an external set, fetches COM class objects under their
 * external ids and supplies the product's names, all read from qyconf.ini in the module's folder.
 * Load fills two tables holding the same pairs in opposite directions, each sorted by its first id
 * for binary search. Until a load succeeds, ids pass through unchanged and names are empty.
 * GetComSubst creates and loads the module's one map on demand, and releasing it ends the pointers
 * it gave out. ComSubstRegistryRoot uses that map but does not create it, so GetComSubst must run
 * first for the product name to appear.
 */
#include "com_subst.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <string>

#include "platform/base/ini_file.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/com/task_memory.h"

namespace Quillory {

namespace {

// Null until GetComSubst has loaded a map successfully, and null again once that map is released.
IComSubst* g_map = nullptr;

// Plain byte order, which need not match the order of the printed ids; it only has to be the same
// for sorting and for searching.
bool idLess(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }

// Sorts by the first id; answers whether two first ids were equal.
bool sortPairs(std::vector<ComSubst::Pair>& pairs) {
    std::sort(pairs.begin(), pairs.end(), [](const ComSubst::Pair& a, const ComSubst::Pair& b) {
        return idLess(a.first, b.first);
    });
    // Sorting has put equal ids side by side, so comparing neighbours finds every repeat.
    return std::adjacent_find(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
               return a.first == b.first;
           }) != pairs.end();
}

// Answers a pointer into the table, or the caller's own pointer when the id is not listed, so an
// unknown id translates to itself.
const GUID* findSecond(const std::vector<ComSubst::Pair>& pairs, const GUID* id) {
    const auto it =
        std::lower_bound(pairs.begin(), pairs.end(), *id,
                         [](const ComSubst::Pair& p, const GUID& g) { return idLess(p.first, g); });
    return it != pairs.end() && it->first == *id ? &it->second : id;
}

// A value as the profile functions give it: at most 259 characters. Both copies are cut at a
// character boundary; the narrow one is UTF-8, the encoding of the registry's names.
bool readName(const std::filesystem::path& file, const char* name,
              char16_t (&wide)[kComSubstNameLength], char (&narrow)[kComSubstNameLength]) {
    std::u16string text = platform::utf8ToUtf16(
        platform::ini::readString(file, "Quillory", name).value_or(std::string()));
    text.resize(std::min(text.size(), kComSubstNameLength - 1));
    // A high surrogate at the end has lost its partner to the cut and could not be converted to
    // UTF-8.
    if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
        text.pop_back();
    }
    std::copy(text.begin(), text.end(), wide);
    wide[text.size()] = 0;
    std::string bytes = platform::utf16ToUtf8(text);
    // The UTF-8 form can be longer than the UTF-16 one and needs its own cut. If 260 bytes end in
    // a two-byte character, C3 A9, the first pop takes A9 and the last check takes the orphaned
    // C3, leaving 258.
    while (bytes.size() > kComSubstNameLength - 1) {
        bytes.pop_back();
        while (!bytes.empty() && (static_cast<unsigned char>(bytes.back()) & 0xC0) == 0x80) {
            bytes.pop_back();
        }
        if (!bytes.empty() && static_cast<unsigned char>(bytes.back()) >= 0xC0) {
            bytes.pop_back();
        }
    }
    std::copy(bytes.begin(), bytes.end(), narrow);
    narrow[bytes.size()] = 0;
    return !text.empty();
}

// Decimal like the C library's conversion: blanks, a sign, digits; saturates.
long long readCount(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Capped at every digit, so a long row of digits cannot overflow the multiplication.
        value = std::min<long long>(value * 10 + (text[i] - '0'), 0x7FFFFFFF);
    }
    return negative ? -value : value;
}

// Pair lines need a line of the file each: a count above the file's lines reads nothing more,
// and must not size a table.
long long lineCount(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // The extra one stands for a last line without a line break; a file that cannot be opened also
    // counts as 1.
    return static_cast<long long>(std::count(std::istreambuf_iterator<char>(in),
                                             std::istreambuf_iterator<char>(), '\n')) +
           1;
}

}  // namespace

// Reads the names first, then the id pairs; after a success, further calls change nothing. A
// missing product name fails the load only when there are no pairs to read or memory runs out.
HRESULT ComSubst::Load(const std::filesystem::path& folder) {
    if (m_loaded) {
        return S_OK;
    }
    const std::filesystem::path file = folder / "qyconf.ini";
    HRESULT result = E_FAIL;
    if (readName(file, "ProductName", m_productNameW, m_productNameA)) {
        result = S_OK;
    }
    readName(file, "ProductPathName", m_productPathNameW, m_productPathNameA);

    // A negative count stays negative through the minimum and is handled like zero.
    const long long count =
        std::min(readCount(platform::ini::readString(file, "QYGuidMap", "Count").value_or("0")),
                 lineCount(file));
    if (count <= 0) {
        m_loaded = result == S_OK;
        return result;
    }
    try {
        std::vector<Pair> pairs;
        for (long long index = 0; index < count; ++index) {
            const auto line =
                platform::ini::readString(file, "QYGuidMap", std::to_string(index)).value_or("");
            // Entries are keyed 0, 1, 2 and so on, and each value has the form external=internal.
            // A missing index or a value without an equals sign is passed over, so gaps do not end
            // the list.
            const std::size_t equals = line.find('=');
            if (equals == std::string::npos) {
                continue;
            }
            Pair pair{};
            HRESULT converted =
                IIDFromString(platform::utf8ToUtf16(line.substr(0, equals)).c_str(), &pair.first);
            if (SUCCEEDED(converted)) {
                converted = IIDFromString(platform::utf8ToUtf16(line.substr(equals + 1)).c_str(),
                                          &pair.second);
            }
            if (FAILED(converted)) {
                // One malformed id rejects the whole map. The tables are filled only after this
                // loop, so they are still empty, and m_loaded stays false, which also hides the
                // names already read.
                m_count = 0;
                return converted;
            }
            pairs.push_back(pair);
        }
        m_count = static_cast<std::uint32_t>(pairs.size());
        m_swapped.reserve(pairs.size());
        for (const Pair& pair : pairs) {
            m_swapped.push_back({pair.second, pair.first});
        }
        // A repeated external id leaves the internal ids untranslatable; the way back still
        // works, so the swapped table is sorted whatever happened to the pair table.
        if (!sortPairs(pairs)) {
            m_pairs = std::move(pairs);
        }
        sortPairs(m_swapped);
    } catch (const std::bad_alloc&) {
        // Without memory for the pairs the map can still serve the names, so it counts as loaded
        // if the product name was found.
        m_pairs.clear();
        m_swapped.clear();
        m_count = 0;
        m_loaded = result == S_OK;
        return result;
    }
    m_loaded = true;
    return S_OK;
}

// The result may be the argument itself or point into the table, so it must not be used after the
// map is released.
const GUID* ComSubst::ToExternalId(const GUID* id) {
    return m_loaded && id != nullptr ? findSecond(m_swapped, id) : id;
}

const GUID* ComSubst::ToInternalId(const GUID* id) {
    return m_loaded && id != nullptr ? findSecond(m_pairs, id) : id;
}

HRESULT ComSubst::GetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID riid,
                                 void** object) {
    const GUID* external = ToExternalId(&clsid);
    if (external == nullptr) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return CoGetClassObject(*external, context, serverInfo, riid, object);
}

// Only the first id is translated; the second is compared as it stands and has to be an internal
// id already. Null on either side gives 0.
int ComSubst::IsSameClass(const GUID* a, const GUID* b) {
    const GUID* internal = ToInternalId(a);
    return internal != nullptr && b != nullptr && *internal == *b ? 1 : 0;
}

const char16_t* ComSubst::ProductNameW() { return m_loaded ? m_productNameW : u""; }
const char* ComSubst::ProductNameA() { return m_loaded ? m_productNameA : ""; }

// Falls back to the product name when no path name is set; the narrow version does the same.
const char16_t* ComSubst::ProductPathNameW() {
    if (m_loaded && m_productPathNameW[0] != 0) {
        return m_productPathNameW;
    }
    return ProductNameW();
}

const char* ComSubst::ProductPathNameA() {
    if (m_loaded && m_productPathNameA[0] != 0) {
        return m_productPathNameA;
    }
    return ProductNameA();
}

void ComSubst::Release() {
    m_pairs.clear();
    m_swapped.clear();
    m_count = 0;
    m_loaded = false;
    // Cleared before the object deletes itself, so the next GetComSubst builds a new map instead
    // of returning a dead one.
    if (g_map == this) {
        g_map = nullptr;
    }
    delete this;
}

IComSubst* GetComSubst() {
    if (g_map == nullptr) {
        // Owned here until it is the module's, also when finding the folder runs out of memory.
        std::unique_ptr<ComSubst> map(new (std::nothrow) ComSubst);
        if (map == nullptr) {
            return nullptr;
        }
        // The address of this very function identifies the module whose folder is searched. After
        // a failure g_map is still null, so the next call tries again.
        if (FAILED(
                map->Load(platform::moduleFolder(reinterpret_cast<const void*>(&GetComSubst))))) {
            return nullptr;
        }
        g_map = map.release();
    }
    return g_map;
}

void ReleaseComSubst() {
    if (g_map != nullptr) {
        g_map->Release();
    }
}

void ComSubstRegistryRoot(char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    buffer[0] = 0;
    const auto append = [&](const char* text) {
        const std::size_t used = std::strlen(buffer);
        // One byte is always kept for the terminator, and text that does not fit is cut without
        // notice: with a size of 10 the result is the nine characters of Software and its
        // backslash.
        const std::size_t room = size - 1 - used;
        const std::size_t length = std::min(std::strlen(text), room);
        std::memcpy(buffer + used, text, length);
        buffer[used + length] = 0;
    };
    append("Software\\Veltrane\\");
    if (g_map != nullptr) {
        append(g_map->ProductNameA());
    }
    append("\\Quillory");
}

}  // namespace Quillory
