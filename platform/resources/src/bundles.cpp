#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/resources/format_text.h"
#include "platform/resources/resources.h"
#include "templates.h"

namespace platform {
namespace {

// A bundle file larger than this is not a bundle; the cap keeps a wrong file from filling memory.
constexpr std::uintmax_t kMaxBundleBytes = 16u << 20;
constexpr const char* kFallbackLanguage = "EN";

thread_local std::string t_last_bundle_error;

void refuseBundle(std::string message) {
    std::fprintf(stderr, "flarion: language bundle refused: %s\n", message.c_str());
    t_last_bundle_error = std::move(message);
}

// What a loaded bundle holds. Its texts are read when it loads; its templates only when they are
// first asked for: a program that shows no window (a print from an application) never builds
// the dialogs, which are most of a bundle.
class BundleContents {
public:
    BundleContents(std::shared_ptr<const BundleData> texts, std::string unread, std::string path)
        : m_texts(std::move(texts)), m_unread(std::move(unread)), m_path(std::move(path)) {}

    const BundleData& texts() const { return *m_texts; }
    // Everything, the templates read on the first call. A template the file gets wrong is
    // reported then, as a load reports a fault, and the bundle answers its texts alone.
    std::shared_ptr<const BundleData> all() {
        std::call_once(m_read, [this] {
            if (m_unread.empty()) {
                m_all = m_texts;
                return;
            }
            auto parsed = parseBundle(m_unread, m_path);
            if (parsed) {
                m_all = std::make_shared<const BundleData>(std::move(*parsed));
            } else {
                refuseBundle(parsed.error().message);
                m_all = m_texts;
            }
            std::string().swap(m_unread);
        });
        return m_all;
    }

private:
    std::shared_ptr<const BundleData> m_texts;
    std::string m_unread;  // the file's text while it has templates not yet read
    std::string m_path;
    std::once_flag m_read;
    std::shared_ptr<const BundleData> m_all;
};

struct LoadedBundle {
    std::string path;  // the file it came from: the key for sharing
    std::uint32_t references = 0;
    std::shared_ptr<BundleContents> contents;
};

// Every loaded bundle by handle token. Tokens only grow, so a freed handle is never reused
// and never names another bundle.
struct BundleTable {
    std::mutex lock;
    std::unordered_map<std::uintptr_t, LoadedBundle> by_token;
    std::unordered_map<std::string, std::uintptr_t> by_path;
    std::uintptr_t next_token = 0x10000;
    HMODULE source = nullptr;
    std::span<const BuiltinString> builtin;
};

// Never destroyed: owners of bundle handles (module states, statics of other libraries) may
// free them during exit, after this library's own statics would be gone.
BundleTable& table() {
    static auto* const instance = new BundleTable;
    return *instance;
}

std::uintptr_t tokenOf(HMODULE handle) { return reinterpret_cast<std::uintptr_t>(handle); }
HMODULE handleOf(std::uintptr_t token) { return reinterpret_cast<HMODULE>(token); }

std::shared_ptr<BundleContents> liveContents(BundleTable& t, HMODULE handle) {
    const auto found = t.by_token.find(tokenOf(handle));
    return found == t.by_token.end() ? nullptr : found->second.contents;
}

// Two letters of a locale name ("de_DE.UTF-8", "de:en"), upper-cased; empty when it does not
// start with two letters followed by the end, "_", ".", "@", ":" or "-".
std::string languageOf(const char* value) {
    if (value == nullptr) return {};
    const std::string_view text(value);
    if (text.size() < 2 || !std::isalpha(static_cast<unsigned char>(text[0])) ||
        !std::isalpha(static_cast<unsigned char>(text[1])))
        return {};
    if (text.size() > 2 && std::strchr("_.@:-", text[2]) == nullptr) return {};
    std::string code(text.substr(0, 2));
    for (auto& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return code;
}

bool readFile(const std::filesystem::path& path, std::string& text, DWORD& error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = ERROR_FILE_NOT_FOUND;
        return false;
    }
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxBundleBytes) {
        error = ec ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_DATA;
        return false;
    }
    // Read straight into a text of the file's size: a growing stream buffer copied the whole
    // file several times over, and each copy touched fresh memory.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = ERROR_FILE_NOT_FOUND;
        return false;
    }
    text.resize(static_cast<std::size_t>(size));
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) {
        error = ERROR_FILE_NOT_FOUND;
        return false;
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    return true;
}

}  // namespace

std::filesystem::path dataFolder() {
    if (const char* dir = std::getenv("FLARION_DATA_DIR"); dir != nullptr && *dir != '\0')
        return dir;
    const auto library = moduleFolder(reinterpret_cast<const void*>(&dataFolder));
    if (library.empty()) return {};
    return (library.parent_path() / "share" / "flarion").lexically_normal();
}

std::string uiLanguage() {
    if (auto code = languageOf(std::getenv("FLARION_UI_LANGUAGE")); !code.empty()) return code;
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        auto code = languageOf(value);
        return code.empty() ? kFallbackLanguage : code;  // "C" and "POSIX" mean no language
    }
    return kFallbackLanguage;
}

bool isBareBundleName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        const bool allowed =
            std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
        if (!allowed) return false;
    }
    return true;
}

HMODULE loadBundle(std::string_view name) {
    if (!isBareBundleName(name)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    const auto folder = dataFolder();
    if (folder.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    const std::string file = std::string(name) + ".json";
    auto path = folder / "lang" / uiLanguage() / file;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) path = folder / "lang" / kFallbackLanguage / file;
    const auto key = path.lexically_normal().string();

    auto& t = table();
    {
        std::lock_guard guard(t.lock);
        if (const auto found = t.by_path.find(key); found != t.by_path.end()) {
            ++t.by_token[found->second].references;
            return handleOf(found->second);
        }
    }
    std::string text;
    DWORD error = ERROR_SUCCESS;
    if (!readFile(path, text, error)) {
        if (error == ERROR_INVALID_DATA) refuseBundle(key + ": larger than a bundle can be");
        SetLastError(error);
        return nullptr;
    }
    bool has_templates = false;
    auto parsed = readBundle(text, key, true, &has_templates);
    if (!parsed) {
        refuseBundle(parsed.error().message);
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    auto contents =
        std::make_shared<BundleContents>(std::make_shared<const BundleData>(std::move(*parsed)),
                                         has_templates ? std::move(text) : std::string(), key);

    std::lock_guard guard(t.lock);
    // Another thread may have loaded the same file meanwhile: share its handle.
    if (const auto found = t.by_path.find(key); found != t.by_path.end()) {
        ++t.by_token[found->second].references;
        return handleOf(found->second);
    }
    const auto token = t.next_token;
    t.next_token += 0x10;
    t.by_token.emplace(token, LoadedBundle{key, 1, std::move(contents)});
    t.by_path.emplace(key, token);
    return handleOf(token);
}

BOOL freeBundle(HMODULE bundle) {
    auto& t = table();
    std::lock_guard guard(t.lock);
    const auto found = t.by_token.find(tokenOf(bundle));
    if (found == t.by_token.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (--found->second.references == 0) {
        t.by_path.erase(found->second.path);
        t.by_token.erase(found);
    }
    return TRUE;
}

bool isLiveBundle(HMODULE bundle) {
    auto& t = table();
    std::lock_guard guard(t.lock);
    return t.by_token.count(tokenOf(bundle)) != 0;
}

std::string lastBundleError() { return t_last_bundle_error; }

std::shared_ptr<const BundleData> bundleData(HMODULE bundle) {
    auto& t = table();
    std::shared_ptr<BundleContents> contents;
    {
        std::lock_guard guard(t.lock);
        contents = liveContents(t, bundle == nullptr ? t.source : bundle);
    }
    return contents ? contents->all() : nullptr;
}

std::filesystem::path bundleFolder(HMODULE bundle) {
    auto& t = table();
    std::lock_guard guard(t.lock);
    const auto found = t.by_token.find(tokenOf(bundle == nullptr ? t.source : bundle));
    if (found == t.by_token.end()) return {};
    return std::filesystem::path(found->second.path).parent_path();
}

void setResourceSource(HMODULE bundle) {
    auto& t = table();
    std::lock_guard guard(t.lock);
    t.source = bundle;
}

HMODULE resourceSource() {
    auto& t = table();
    std::lock_guard guard(t.lock);
    return t.source;
}

void setBuiltinStrings(std::span<const BuiltinString> builtin) {
    auto& t = table();
    std::lock_guard guard(t.lock);
    t.builtin = builtin;
}

bool findString(HMODULE bundle, std::uint32_t id, std::string& text) {
    auto& t = table();
    std::shared_ptr<BundleContents> contents;
    {
        std::lock_guard guard(t.lock);
        contents = liveContents(t, bundle);
    }
    if (!contents) return false;
    const auto& strings = contents->texts().strings;
    const auto found = strings.find(id);
    if (found == strings.end()) return false;
    text = found->second;
    return true;
}

std::string loadString(std::uint32_t id) {
    auto& t = table();
    std::shared_ptr<BundleContents> contents;
    std::span<const BuiltinString> builtin;
    {
        std::lock_guard guard(t.lock);
        contents = liveContents(t, t.source);
        builtin = t.builtin;
    }
    if (contents) {
        const auto& strings = contents->texts().strings;
        if (const auto found = strings.find(id); found != strings.end()) return found->second;
    }
    for (const auto& entry : builtin) {
        if (entry.id == id && entry.text != nullptr) return entry.text;
    }
    return {};
}

std::string formatText(std::string text, std::initializer_list<std::string_view> values) {
    auto value = values.begin();
    for (std::size_t at = 0; value != values.end();) {
        at = text.find('%', at);
        if (at == std::string::npos || at + 1 >= text.size()) break;
        const char kind = text[at + 1];
        if (kind != 's' && kind != 'd' && kind != 'u') {
            at += 1;
            continue;
        }
        text.replace(at, 2, *value);
        at += value->size();
        ++value;
    }
    return text;
}

}  // namespace platform

int LoadStringA(HINSTANCE instance, UINT id, char* buffer, int size) {
    if (buffer == nullptr || size < 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string text;
    const bool found = instance == nullptr ? !(text = platform::loadString(id)).empty()
                                           : platform::findString(instance, id, text);
    if (!found) {
        buffer[0] = '\0';
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // Never end on half a character.
    const std::size_t length = platform::utf8PrefixLength(text, static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}
