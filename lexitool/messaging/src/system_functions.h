#pragma once
// The messaging library's access to folders, files, the registry, server data values and the
// download program. Every function reports success as a boolean and shows nothing to the user.
//
// Paths are native ("/"); registry keys are joined with "\". The machine's common application
// data folder is a per-user folder here, as HKEY_LOCAL_MACHINE is. Folders made here are private
// (0700, owned by the user).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/handles.h"
#include "platform/base/types.h"
#include "platform/kernel/critical_section.h"
#include "platform/registry/registry.h"
#include "stringex/WStringEx.h"

inline constexpr DWORD kMaxPathBytes = 260;

// --- paths -------------------------------------------------------------------------------------

// `folder` and `name` joined with one "/"; `folder` alone for an empty name. Empty when the
// result would not fit in kMaxPathBytes.
WStringEx JoinFilePath(const char* folder, const char* name);
// `key` and `subkey` joined with one "\".
WStringEx JoinRegistryKey(const char* key, const char* subkey);

// --- folders and files -------------------------------------------------------------------------

bool IsExistingFolder(const char* path);
bool FileExists(const char* path);
// Creates `path` (an absolute path below kMaxPathBytes) and its missing ancestors, private to
// the user; true when it is a folder of the user's own afterwards.
bool CreateFolderPath(const char* path);
// The common application data folder into a buffer of kMaxPathBytes bytes; false when it cannot
// be made private (the buffer then holds an empty text).
bool GetCommonAppDataFolder(char* buffer);
// The user's application data folder; copies only when `*size` exceeds its length, and sets
// `*size` to that length.
bool GetUserAppDataFolder(char* buffer, DWORD* size);
bool HasAdminRights();
// Opens `file` as the desktop's open verb does: an http or https address in the user's browser,
// a local file (taken relative to `folder` when it is not absolute) with the user's opener. True
// when the opener was started. The parent window is not used: the opener shows its own.
bool ShellOpenFile(HWND parent, const char* file, const char* folder);
// The file version of the module at `path`, from its version resource's string table for the
// first language and code page it lists. `*size` in: the buffer's size; out: the text's length
// with its terminator, whenever the module has one. True when copied.
bool GetFileVersionString(const char* path, char* buffer, DWORD* size);

// --- registry ----------------------------------------------------------------------------------

WStringEx RegReadStringValue(HKEY key, const char* value_name);
WStringEx RegReadStringValue(HKEY root, const char* subkey, const char* value_name);
bool RegReadStringToBuffer(HKEY root, const char* subkey, const char* value_name, char* buffer,
                           DWORD size);
bool RegWriteStringValue(HKEY root, const char* subkey, const char* value_name, const char* text);
bool RegDeleteValueCreating(HKEY root, const char* subkey, const char* value_name);
bool RegReadDwordValue(HKEY root, const char* subkey, const char* value_name, DWORD* value);
bool RegWriteDwordValue(HKEY root, const char* subkey, const char* value_name, DWORD value);
bool RegReadBinaryValue(HKEY root, const char* subkey, const char* value_name, BYTE* buffer,
                        DWORD* size);
bool RegWriteBinaryValue(HKEY root, const char* subkey, const char* value_name, const BYTE* data,
                         DWORD size);
bool RegRemoveValue(HKEY root, const char* subkey, const char* value_name);

// --- server data values ------------------------------------------------------------------------

bool SetServerDataValue(const char* product_key, const char* name, const char* value);
WStringEx GetServerDataString(const char* product_key);

// --- small text functions ----------------------------------------------------------------------

// Puts the value of the first "title=" attribute in double quotes (the value runs to the next
// space); a value already in single or double quotes is left as it is. `*size` in: the buffer's
// size; out: the result's length plus one. True when copied.
bool QuoteTitleArgument(const char* command_line, char* buffer, DWORD* size);
// Three texts of at most four bytes each into three consecutive 4-byte slots of `target`.
bool PackCodes(char* target, const char* a, const char* b, const char* c);

// A decimal number as the C library's conversions read one: leading blanks, a sign, digits; 0
// when there are none. Saturates instead of overflowing.
std::int64_t ParseDecimal(const char* text);

// --- lock --------------------------------------------------------------------------------------

namespace VTRQMX {

// A recursive lock shared by the library's worker threads and its callers.
class CQMXCriticalSection {
public:
    CQMXCriticalSection() { InitializeCriticalSection(&m_section); }
    virtual ~CQMXCriticalSection() { DeleteCriticalSection(&m_section); }
    CQMXCriticalSection(const CQMXCriticalSection&) = delete;
    CQMXCriticalSection& operator=(const CQMXCriticalSection&) = delete;
    void Enter() { EnterCriticalSection(&m_section); }
    void Leave() { LeaveCriticalSection(&m_section); }

private:
    CRITICAL_SECTION m_section{};
};

// Holds a CQMXCriticalSection for one scope.
class CQMXLock {
public:
    explicit CQMXLock(CQMXCriticalSection& section) : m_section(section) { m_section.Enter(); }
    ~CQMXLock() { m_section.Leave(); }
    CQMXLock(const CQMXLock&) = delete;
    CQMXLock& operator=(const CQMXLock&) = delete;

private:
    CQMXCriticalSection& m_section;
};

}  // namespace VTRQMX

// --- the download program ----------------------------------------------------------------------

inline constexpr const char* kDownloadProgramFile = "JOV.exe";
inline constexpr const char* kDownloadProgramName = "VeltraneDownloadMgr";

// The command line that starts the download program with `arguments`, as logs show it:
// "VeltraneDownloadMgr" and the arguments, separated by spaces.
std::string DownloadCommandLine(const std::vector<std::string>& arguments);
// Starts `folder`/JOV.exe with argv[0] "VeltraneDownloadMgr" and `arguments`, with no shell.
// Without `wait` the result is 0. With `wait` the calling thread waits in steps of 500 ms and
// dispatches one pending window message after each step; the result is the program's exit code.
// 0 when it cannot be started.
DWORD LaunchDownloadProgram(const char* folder, const std::vector<std::string>& arguments,
                            bool wait);
// Starts the program as LaunchDownloadProgram does without waiting; true when it was started.
bool StartDownloadProgram(const char* folder, const std::vector<std::string>& arguments);
