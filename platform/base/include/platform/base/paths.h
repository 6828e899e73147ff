#pragma once
// Where the suite keeps its per-user files.
//
// Windows scopes named objects to the user's session; Linux does not, so every named object,
// socket and runtime file lives in one private folder per user. A folder that is not owned by the
// user or that grants group or other access is refused: another local user could otherwise read
// or plant the objects in it.
#include <filesystem>
#include <string>

#include "platform/base/expected.h"
#include "platform/base/export.h"
#include "platform/base/types.h"

namespace platform {

struct PathError {
    DWORD code;           // Win32 error number (ERROR_ACCESS_DENIED for a foreign or open folder)
    std::string message;  // what went wrong, with the path
};

// Creates `folder` (and missing parents) with mode 0700 when it does not exist, then checks that
// it is a real folder (not a symbolic link), owned by the calling user, with no group or other
// permission bits.
PLATFORM_BASE_EXPORT Expected<std::filesystem::path, PathError> ensurePrivateFolder(
    const std::filesystem::path& folder);

// $FLARION_RUNTIME_DIR, else $XDG_RUNTIME_DIR/flarion, else /tmp/flarion-<uid>; created and
// checked.
PLATFORM_BASE_EXPORT Expected<std::filesystem::path, PathError> runtimeFolder();

// $FLARION_CONFIG_DIR, else $XDG_CONFIG_HOME/flarion, else $HOME/.config/flarion; created and
// checked like the runtime folder.
PLATFORM_BASE_EXPORT Expected<std::filesystem::path, PathError> configFolder();

// File of the shared object or program that contains `address` (pass the address of any
// function of the module). Empty when it cannot be told.
PLATFORM_BASE_EXPORT std::filesystem::path modulePath(const void* address);
// Folder of that file.
PLATFORM_BASE_EXPORT std::filesystem::path moduleFolder(const void* address);

}  // namespace platform
