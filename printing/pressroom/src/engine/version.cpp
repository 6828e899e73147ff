/*
 * Sorts the running system into a DADVersion kind by its platform and its major or minor number;
 * IsNT tests the kind it has just asked for.
 */
#include "engine/version.h"

#include "platform/base/os_version.h"

namespace pressroom {

INT DADVersion::GetKind() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    INT kind = kOther;
    if (GetVersionExA(&info)) {
        if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) {
            if (info.dwMajorVersion == 3)
                kind = kNT3;
            else if (info.dwMajorVersion == 4)
                kind = kNT4;
            else if (info.dwMajorVersion == 5)
                kind = kNT5;
        } else if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
            // Minor version 0 is Windows 95; 10 and 90 both become kWindows98.
            kind = info.dwMinorVersion == 0 ? kWindows95 : kWindows98;
        }
    }
    m_kind = kind;
    return kind;
}

BOOL DADVersion::IsNT() {
    const INT kind = GetKind();
    return kind != kWindows95 && kind != kWindows98;
}

}  // namespace pressroom
