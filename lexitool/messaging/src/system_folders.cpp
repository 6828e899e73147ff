// Folders and files of the messaging library.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/base/data_folders.h"
#include "platform/base/text.h"
#include "platform/kernel/process.h"
#include "platform/resources/version.h"
#include "system_functions.h"

namespace {

bool copyPath(const std::filesystem::path& path, char* buffer, DWORD size) {
    const std::string text = path.string();
    // `size` includes the terminator, so a 260-byte buffer takes at most 259 characters; a longer
    // path leaves the buffer untouched.
    if (buffer == nullptr || text.size() >= size) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

WStringEx JoinFilePath(const char* folder, const char* name) {
    WStringEx result(folder);
    if (name != nullptr && *name != '\0') {
        if (!result.IsEmpty() && result.GetAt(result.GetLength() - 1) != '/') result.Append('/');
        // Drops one leading slash from the name: "/a/" and "/b" give "/a/b". With an empty folder
        // the result is therefore the relative "b".
        result.Append(name[0] == '/' ? name + 1 : name);
    }
    // A path that is too long becomes empty rather than being cut, since a cut path could name
    // something else.
    if (static_cast<DWORD>(result.GetLength()) >= kMaxPathBytes) result.Empty();
    return result;
}

WStringEx JoinRegistryKey(const char* key, const char* subkey) {
    WStringEx result(key);
    if (subkey != nullptr && *subkey != '\0') {
        if (!result.IsEmpty() && result.GetAt(result.GetLength() - 1) != '\\') result.Append('\\');
        result.Append(subkey);
    }
    return result;
}

bool IsExistingFolder(const char* path) {
    if (path == nullptr || *path == '\0') return false;
    std::string text(path);
    // The length test keeps the root "/" from becoming an empty path.
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    std::error_code ec;
    return std::filesystem::is_directory(text, ec);
}

// True only for a regular file that this process can open for reading. The type is tested first
// because opening a named pipe could block.
bool FileExists(const char* path) {
    if (path == nullptr || *path == '\0') return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

bool CreateFolderPath(const char* path) {
    // A relative path would land in whatever the working folder is: never create one.
    if (path == nullptr || path[0] != '/' || std::strlen(path) >= kMaxPathBytes) return false;
    return static_cast<bool>(platform::createPrivateFolders(path)) && IsExistingFolder(path);
}

bool GetCommonAppDataFolder(char* buffer) {
    if (buffer == nullptr) return false;
    // Emptied first, so a failure leaves a valid empty text. The caller must supply kMaxPathBytes
    // bytes, as no size is passed.
    buffer[0] = '\0';
    const auto folder = platform::commonDataFolder();
    return folder && copyPath(*folder, buffer, kMaxPathBytes);
}

bool GetUserAppDataFolder(char* buffer, DWORD* size) {
    if (size == nullptr) return false;
    const auto folder = platform::userDataFolder();
    if (!folder) return false;
    const std::string text = folder->string();
    // Compared before `*size` is replaced by the text's length. That length leaves out the
    // terminator: for a path of 20 characters the caller gets 20 but must offer at least 21.
    // Without a folder `*size` stays as it was.
    const bool copied = *size > text.size() && copyPath(*folder, buffer, *size);
    *size = static_cast<DWORD>(text.size());
    return copied;
}

// Rights to the machine-wide folders are the user's own here.
bool HasAdminRights() { return true; }

bool ShellOpenFile(HWND, const char* file, const char* folder) {
    if (file == nullptr || *file == '\0') return false;
    const std::string_view text = file;
    const auto scheme = text.find("://");
    // Text with "://" anywhere in it is treated as an address, so "ftp" and "file" addresses end
    // here with false instead of being tried as paths.
    if (scheme != std::string_view::npos) {
        const std::string_view name = text.substr(0, scheme);
        if (platform::asciiEqualIgnoringCase(name, "http") ||
            platform::asciiEqualIgnoringCase(name, "https")) {
            return bool(platform::openUrl(text));
        }
        return false;  // no other kind of address is opened
    }
    std::filesystem::path path = file;
    // Without a folder, a relative path is handed on as it is.
    if (path.is_relative() && folder != nullptr && *folder != '\0') path = folder / path;
    return bool(platform::openFile(path));
}

bool GetFileVersionString(const char* path, char* buffer, DWORD* size) {
    if (path == nullptr || buffer == nullptr || size == nullptr) return false;
    const auto resource = platform::readVersionResource(path);
    if (!resource || resource->translations.empty()) return false;
    const platform::LanguageCodePage first = resource->translations.front();
    char table[16];
    // String tables are named by eight hex digits, language then code page: 0x0409 and 0x04b0 give
    // "040904b0".
    std::snprintf(table, sizeof table, "%04x%04x", first.language, first.code_page);
    const std::string* version = resource->value(table, "FileVersion");
    // The upper bound keeps the length plus terminator within a DWORD.
    if (version == nullptr || version->size() >= UINT32_MAX) return false;
    const auto length = static_cast<DWORD>(version->size() + 1);
    const bool copied = *size >= length;
    if (copied) std::memcpy(buffer, version->c_str(), length);
    *size = length;
    return copied;
}
