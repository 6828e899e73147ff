#include "platform/iokit/names.h"

#include <cstring>

SRFNAME* ByteToSRFNAME(const char* path) {
    if (path == nullptr || *path == '\0') return nullptr;
    return new SRFNAME{path};
}

void wfreeSRFNAME(SRFNAME* name) { delete name; }

int WioSRFNameToAnsi(const SRFNAME* name, char* buffer, int size) {
    if (buffer == nullptr || size < 1) return 0;
    buffer[0] = '\0';
    if (name == nullptr || name->path.size() >= static_cast<std::size_t>(size)) return 0;
    std::memcpy(buffer, name->path.c_str(), name->path.size() + 1);
    return static_cast<int>(name->path.size());
}

const char* WfsGetFileName(const char* path) {
    if (path == nullptr) return nullptr;
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

BOOL WfsAddPathSlash(char* path, std::size_t size) {
    if (path == nullptr) return FALSE;
    const std::size_t length = ::strnlen(path, size);
    if (length == size) return FALSE;  // not terminated within its buffer
    if (length == 0 || path[length - 1] == '/') return TRUE;
    if (length + 2 > size) return FALSE;
    path[length] = '/';
    path[length + 1] = '\0';
    return TRUE;
}

BOOL WioIsUNC(const char* path) {
    return path != nullptr && path[0] == '/' && path[1] == '/' ? TRUE : FALSE;
}
