/*
 * Answers GetUserNameA with the name the user database has for the process's real user id, or with
 * the number itself.
 */
#include "platform/base/user_name.h"

#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"

BOOL GetUserNameA(char* buffer, DWORD* size) {
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> scratch(16384);
    std::string name;
    if (::getpwuid_r(::getuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found &&
        found->pw_name) {
        name = found->pw_name;
    } else {
        // A user without an entry (a container's numeric user) is named by number.
        name = std::to_string(::getuid());
    }
    // The size counts the closing zero: "root" needs 5. With no buffer or one too small, the
    // caller gets this number back and can call again.
    const DWORD needed = static_cast<DWORD>(name.size() + 1);
    if (!buffer || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), needed);
    *size = needed;
    return TRUE;
}
