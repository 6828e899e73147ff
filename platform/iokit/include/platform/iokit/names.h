#pragma once
// File names of the job server's file library. Paths are UTF-8 and "/" separates folders; the
// library's name form is an owned copy of the path that the file calls take.
#include <cstddef>
#include <memory>
#include <string>

#include "platform/base/types.h"
#include "platform/iokit/export.h"

struct SRFNAME {
    std::string path;
};

// The name form of `path`; null for a null or empty path. Freed with wfreeSRFNAME.
PLATFORM_IOKIT_EXPORT SRFNAME* ByteToSRFNAME(const char* path);
PLATFORM_IOKIT_EXPORT void wfreeSRFNAME(SRFNAME* name);

struct SrfNameFree {
    void operator()(SRFNAME* name) const { wfreeSRFNAME(name); }
};
using UniqueSrfName = std::unique_ptr<SRFNAME, SrfNameFree>;

// The size of the path buffers that the job server passes.
inline constexpr int kWioPathBuffer = 300;

// Copies the path into `buffer` of `size` bytes, terminated; answers its length, or 0 when the
// name is null or the path does not fit (the buffer then holds an empty string).
PLATFORM_IOKIT_EXPORT int WioSRFNameToAnsi(const SRFNAME* name, char* buffer,
                                           int size = kWioPathBuffer);
// The file-name part of `path` (after its last "/"); the whole path when it has no folder.
PLATFORM_IOKIT_EXPORT const char* WfsGetFileName(const char* path);
// Appends "/" to a path that is not empty and does not end in one, when `size` leaves room for
// it and the terminator; FALSE when it does not fit.
PLATFORM_IOKIT_EXPORT BOOL WfsAddPathSlash(char* path, std::size_t size);
// Non-zero for a network path ("//server/share/..."), 0 otherwise.
PLATFORM_IOKIT_EXPORT BOOL WioIsUNC(const char* path);
