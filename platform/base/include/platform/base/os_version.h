#pragma once
// The platform version that GetVersionEx reports. Code that came from Windows branches on it (NT
// or not, the major version); here it is a process-wide setting that tests and hosts choose.
#include "platform/base/export.h"
#include "platform/base/types.h"

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);

// GetVersionEx platform ids.
inline constexpr DWORD VER_PLATFORM_WIN32s = 0;
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

// Fails when `info` is null or its size field is smaller than the structure.
PLATFORM_BASE_EXPORT BOOL GetVersionExA(OSVERSIONINFOA* info);

namespace platform {

struct PlatformVersion {
    DWORD platform_id = VER_PLATFORM_WIN32_NT;
    DWORD major = 5;
    DWORD minor = 1;
    DWORD build = 2600;
};
PLATFORM_BASE_EXPORT void setPlatformVersion(const PlatformVersion& version);

}  // namespace platform
