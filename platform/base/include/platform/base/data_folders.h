#pragma once
// The user's data folders, and paths that outside input chooses inside them.
//
// Per-user and per-machine application data both live in the user's own data folder: the registry
// keeps HKEY_LOCAL_MACHINE per user too, so "machine-wide" data beside it stays per user. Every
// folder here is private (0700, owned by the user) and files written here are 0600 and never
// followed through a symbolic link.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/expected.h"
#include "platform/base/export.h"
#include "platform/base/paths.h"

namespace platform {

// $FLARION_DATA_DIR, else $XDG_DATA_HOME/flarion, else $HOME/.local/share/flarion; created and
// checked like the runtime folder.
PLATFORM_BASE_EXPORT Expected<std::filesystem::path, PathError> userDataFolder();
// The stand-in for the machine's common application data folder: "common" in the user data folder.
PLATFORM_BASE_EXPORT Expected<std::filesystem::path, PathError> commonDataFolder();
// The private temporary folder: "tmp" in the runtime folder.
PLATFORM_BASE_EXPORT Expected<std::filesystem::path, PathError> temporaryFolder();

// Creates `folder` and every missing ancestor with mode 0700, then checks the folder as
// ensurePrivateFolder does. Ancestors that exist already are left as they are.
PLATFORM_BASE_EXPORT Expected<std::filesystem::path, PathError> createPrivateFolders(
    const std::filesystem::path& folder);

// `relative` joined to `folder`, when it stays inside it: an empty, absolute or ".." path is
// refused, and so is one that leaves the folder through a symbolic link that exists now.
// ERROR_ACCESS_DENIED when refused.
PLATFORM_BASE_EXPORT Expected<std::filesystem::path, PathError> resolveBeneath(
    const std::filesystem::path& folder, std::string_view relative);

// Both answer `file` on success.
// Writes `bytes` to `file` through a temporary file beside it and a rename: readers see the old
// file or the new one, never a part. The new file has mode 0600; a symbolic link at `file` is
// followed only when it is the user's own or root's (replacing_file.h), and anything that is not
// a regular file is refused.
PLATFORM_BASE_EXPORT Expected<std::filesystem::path, PathError> writeFileReplacing(
    const std::filesystem::path& file, std::string_view bytes);
// Appends `bytes` to `file`, creating it with mode 0600; a symbolic link at `file` is refused.
PLATFORM_BASE_EXPORT Expected<std::filesystem::path, PathError> appendToFile(
    const std::filesystem::path& file, std::string_view bytes);

}  // namespace platform
