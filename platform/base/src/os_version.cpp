/*
 * Answers version queries from a stored value that the program sets, with one mutex so that a
 * reader never sees a half-written version.
 */
#include "platform/base/os_version.h"

#include <cstring>
#include <mutex>

namespace {

std::mutex g_mutex;
platform::PlatformVersion g_version;

}  // namespace

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    // The caller must fill in the size first; a larger structure passes, a smaller one is left
    // untouched.
    if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) return FALSE;
    std::lock_guard lock(g_mutex);
    info->dwMajorVersion = g_version.major;
    info->dwMinorVersion = g_version.minor;
    info->dwBuildNumber = g_version.build;
    info->dwPlatformId = g_version.platform_id;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    return TRUE;
}

namespace platform {

void setPlatformVersion(const PlatformVersion& version) {
    std::lock_guard lock(g_mutex);
    g_version = version;
}

}  // namespace platform
