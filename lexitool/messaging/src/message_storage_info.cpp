/*
 * Keeps the two per-user message caches of a product and works out the paths inside them. Init
 * takes the source id and language code from the core's replacer, reads the stored cache number
 * and builds three folder names. The path getters then pick one of these by the number and return
 * an empty path where the folder is empty. The cache number is atomic and selects which cache is
 * current; the other one is its counterpart, so a switch changes a number and moves no files.
 */
#include "message_storage_info.h"

#include "system_functions.h"

namespace {

// Starts with a slash because it is appended directly to a base folder. It has no token for the
// cache number: ComputeFolders appends the digits after expansion.
constexpr const char* kCacheLayout = "/Veltrane/Messages/<SourceID>/<LangCode>/MessageCache";

// A value that becomes one folder name: anything else would move the caches elsewhere.
bool isPlainFolderName(const WStringEx& value) {
    return !value.IsEmpty() && value.Find('/') < 0 && value.Find('\\') < 0 && value != "." &&
           value != "..";
}

bool isUsableFolder(const WStringEx& folder) { return !folder.IsEmpty() && folder.GetAt(0) == '/'; }

}  // namespace

CMessageStorageInfo::CMessageStorageInfo() : m_replacer(this) {}

// The replacer is bound to the new object rather than copied, since a copied one would go on
// asking `other` for token values.
CMessageStorageInfo::CMessageStorageInfo(const CMessageStorageInfo& other)
    : WTokenValueProvider(), m_replacer(this) {
    *this = other;
}

CMessageStorageInfo& CMessageStorageInfo::operator=(const CMessageStorageInfo& other) {
    if (this == &other) return *this;
    m_source_id = other.m_source_id;
    m_lang_code = other.m_lang_code;
    m_product_key = other.m_product_key;
    m_cache_folder1 = other.m_cache_folder1;
    m_cache_folder2 = other.m_cache_folder2;
    m_common_folder = other.m_common_folder;
    m_cache_number = other.m_cache_number.load();
    m_replacer.SetProvider(this);
    // The inherited link is cleared, not copied, so the copy does not share the other object's
    // next provider.
    m_next = nullptr;
    return *this;
}

bool CMessageStorageInfo::GetTokenValue(const char* name, WStringEx& value) {
    value.Empty();
    // An empty source id also withholds LangCode: both tokens then go to the next provider.
    if (!m_source_id.IsEmpty()) {
        if (TokenNameEquals(name, "SourceID")) {
            value = m_source_id;
            return true;
        }
        if (TokenNameEquals(name, "LangCode")) {
            value = m_lang_code;
            return true;
        }
    }
    return AskNext(name, value);
}

WStringEx CMessageStorageInfo::ExpandTemplate(const char* templ) const {
    return m_replacer.Expand(templ);
}

bool CMessageStorageInfo::Init(const char* product_key, const WTokenReplacer& core_replacer) {
    m_source_id = core_replacer.Expand("<SourceID>");
    m_lang_code = core_replacer.Expand("<LangCode>");
    // An unknown token comes back as written: that is no value either.
    if (m_source_id == "<SourceID>") m_source_id.Empty();
    if (m_lang_code == "<LangCode>") m_lang_code.Empty();
    m_product_key = product_key;
    // One unusable value discards both. The result is still true, but no registry value is read
    // and no folder is computed, so a new object keeps empty folders.
    if (!isPlainFolderName(m_source_id) || !isPlainFolderName(m_lang_code)) {
        m_source_id.Empty();
        m_lang_code.Empty();
        return true;
    }
    ReadCacheNumber();
    ComputeFolders();
    return true;
}

void CMessageStorageInfo::ReadCacheNumber() {
    DWORD number = 0;
    // The user's value wins over the machine's. It is taken without a range check: a stored 7
    // gives an empty current folder, while its counterpart is cache 1. If neither value can be
    // read, the number held now, 2 in a new object, is written for the user.
    if (RegReadDwordValue(HKEY_CURRENT_USER, m_product_key.c_str(), kCacheNumberValue, &number) ||
        RegReadDwordValue(HKEY_LOCAL_MACHINE, m_product_key.c_str(), kCacheNumberValue, &number)) {
        m_cache_number = static_cast<int>(number);
        return;
    }
    RegWriteDwordValue(HKEY_CURRENT_USER, m_product_key.c_str(), kCacheNumberValue,
                       static_cast<DWORD>(m_cache_number));
}

void CMessageStorageInfo::ComputeFolders() {
    char user[kMaxPathBytes] = {};
    DWORD size = sizeof user;
    char common[kMaxPathBytes] = {};
    const bool have_user = GetUserAppDataFolder(user, &size);
    const bool have_common = GetCommonAppDataFolder(common);
    auto folder = [this](const char* base, int number) {
        WStringEx text = ExpandTemplate((WStringEx(base) + kCacheLayout).c_str());
        WStringEx digits;
        digits.Format("%d", number);
        text.Append(digits);
        // A path of exactly kMaxPathBytes characters is dropped too, as it would leave no room for
        // the terminating null.
        if (static_cast<DWORD>(text.GetLength()) >= kMaxPathBytes) text.Empty();
        return text;
    };
    m_cache_folder1 = have_user ? folder(user, 1) : WStringEx();
    m_cache_folder2 = have_user ? folder(user, 2) : WStringEx();
    m_common_folder = have_common ? folder(common, 1) : WStringEx();
}

int CMessageStorageInfo::GetCacheNumber(bool current) const {
    const int number = m_cache_number;
    if (current) return number;
    return number == 1 ? 2 : 1;
}

void CMessageStorageInfo::SelectCacheNumber(bool current) {
    if (current) return;
    int number = m_cache_number;
    // A failed exchange reloads `number`, so the new value is worked out from what another thread
    // has just stored. Two simultaneous switches therefore both count: 1 becomes 2, then 1 again.
    while (!m_cache_number.compare_exchange_weak(number, number == 1 ? 2 : 1)) {
    }
}

// Saving with false stores the counterpart's number but leaves the selection in memory as it was;
// SelectCacheNumber changes that separately.
bool CMessageStorageInfo::SaveCacheNumber(bool current) const {
    return RegWriteDwordValue(HKEY_CURRENT_USER, m_product_key.c_str(), kCacheNumberValue,
                              static_cast<DWORD>(GetCacheNumber(current)));
}

WStringEx CMessageStorageInfo::GetCacheFolder(bool current) const {
    switch (GetCacheNumber(current)) {
        case 1:
            return m_cache_folder1;
        case 2:
            return m_cache_folder2;
        default:
            return WStringEx();
    }
}

WStringEx CMessageStorageInfo::GetCacheFile(bool current, const char* name) const {
    const WStringEx folder = GetCacheFolder(current);
    if (!isUsableFolder(folder)) return WStringEx();
    return JoinFilePath(folder.c_str(), name);
}

WStringEx CMessageStorageInfo::GetCommonFile(const char* name) const {
    if (!isUsableFolder(m_common_folder)) return WStringEx();
    return JoinFilePath(m_common_folder.c_str(), name);
}

WStringEx CMessageStorageInfo::GetPath(bool common, bool current, const char* name) const {
    return common ? GetCommonFile(name) : GetCacheFile(current, name);
}

WStringEx CMessageStorageInfo::GetMessagesFolder(bool current) const {
    return GetCacheFile(current, "Messages");
}

WStringEx CMessageStorageInfo::GetWorkflowFolder(bool current) const {
    return GetCacheFile(current, "Workflow");
}

WStringEx CMessageStorageInfo::GetCommonMessagesFolder() const { return GetCommonFile("Messages"); }

WStringEx CMessageStorageInfo::GetCommonWorkflowFolder() const { return GetCommonFile("Workflow"); }

// Only the current cache's folder is checked for existence. The common path is the fallback and
// may itself be missing or empty.
WStringEx CMessageStorageInfo::FindWorkflowFolder() const {
    const WStringEx current = GetWorkflowFolder(true);
    if (IsExistingFolder(current.c_str())) return current;
    return GetCommonWorkflowFolder();
}
