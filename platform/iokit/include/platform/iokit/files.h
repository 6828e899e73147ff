#pragma once
// The job server's file library: job files, printer-data files and nameless temporary files.
//
// Handles are the kernel's file handles (platform/kernel), so a value that was never opened, or
// was closed, is refused rather than misused. Only regular files open: a FIFO or a device named
// as a job file is refused at once and never blocks the server. Positions and sizes are 64-bit.
#include "platform/base/types.h"
#include "platform/iokit/export.h"
#include "platform/iokit/names.h"

// Open modes: an existing file for reading (job files, printer-data files), and a new temporary
// file for reading and writing that has no name and goes away when it is closed.
inline constexpr DWORD kWioOpenRead = 0x81;
inline constexpr DWORD kWioOpenTemporary = 2051;

// File flags kept with an open file. The job server adds kWioFlagQuiet to a job file while it
// runs without its window; the library itself does not act on any flag.
inline constexpr DWORD kWioFlagQuiet = 0x200;

// Seek origins.
inline constexpr int kWioSeekSet = 0;
inline constexpr int kWioSeekCurrent = 1;
inline constexpr int kWioSeekEnd = 2;

// `name` with kWioOpenRead, or no name with kWioOpenTemporary (made in the runtime folder, 0600).
// Answers the handle, or 0 (null) when the file cannot be opened or the mode is neither.
PLATFORM_IOKIT_EXPORT HANDLE wopen(const SRFNAME* name, DWORD mode);
// The bytes read (fewer than `count` at the end of the file; 0 on a failure).
PLATFORM_IOKIT_EXPORT DWORD wread(HANDLE file, void* buffer, DWORD count);
// The bytes written (fewer than `count` on a failure). Temporary files are written by the page
// layout, which copies records into them.
PLATFORM_IOKIT_EXPORT DWORD wwrite(HANDLE file, const void* buffer, DWORD count);
// The new position, or -1 (a position before the start, a bad origin or handle).
PLATFORM_IOKIT_EXPORT LONGLONG wseek(HANDLE file, LONGLONG offset, int origin);
// The position, or -1.
PLATFORM_IOKIT_EXPORT LONGLONG wtell(HANDLE file);
// The file's size in bytes, or -1.
PLATFORM_IOKIT_EXPORT LONGLONG wfsize(HANDLE file);
PLATFORM_IOKIT_EXPORT BOOL wclose(HANDLE file);
// The flags of a file opened by wopen (0 for any other handle); setting fails on other handles.
PLATFORM_IOKIT_EXPORT DWORD wflags(HANDLE file);
PLATFORM_IOKIT_EXPORT BOOL wSetFlags(HANDLE file, DWORD flags);
