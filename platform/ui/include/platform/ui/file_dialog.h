#pragma once
// The common Open and Save As dialogs, headless: the process's question policy chooses the file
// (or cancels), and the dialog checks the choice as the interactive one would (the folder must
// exist, a file to open must exist, an existing file is replaced only after a Yes, a read-only
// file is refused), asking again after each refusal. Names are UTF-8 paths.
#include "platform/base/types.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/export.h"
#include "platform/window/window.h"

// Flags the dialog acts on; the others only change how an interactive dialog looks.
inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr DWORD OFN_NOREADONLYRETURN = 0x00008000;
inline constexpr DWORD OFN_EXPLORER = 0x00080000;
inline constexpr DWORD OFN_ENABLESIZING = 0x00800000;

inline constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

struct OPENFILENAMEA {
    DWORD lStructSize = 0;
    HWND hwndOwner = nullptr;
    // Pairs of description and patterns ("Text files\0*.txt\0"), ended by an empty string.
    const char* lpstrFilter = nullptr;
    DWORD nFilterIndex = 0;
    // In: the initial name; out: the chosen path. nMaxFile counts the terminating zero.
    char* lpstrFile = nullptr;
    DWORD nMaxFile = 0;
    // Out: the chosen file's name without its folder (optional).
    char* lpstrFileTitle = nullptr;
    DWORD nMaxFileTitle = 0;
    const char* lpstrInitialDir = nullptr;
    const char* lpstrTitle = nullptr;
    DWORD Flags = 0;
    // Out: where the name and its extension start in lpstrFile (0 without an extension).
    WORD nFileOffset = 0;
    WORD nFileExtension = 0;
    // Added to a chosen name that has no extension (without the dot).
    const char* lpstrDefExt = nullptr;
};

// TRUE with the chosen path in lpstrFile; FALSE for a cancel (CommDlgExtendedError() 0) or an
// error (CDERR_STRUCTSIZE; FNERR_BUFFERTOOSMALL with the size needed in lpstrFile's first two
// bytes, as a little-endian 16-bit count).
PLATFORM_UI_EXPORT BOOL GetSaveFileNameA(OPENFILENAMEA* dialog);
// The same for a file to open (the question's `save` is false).
PLATFORM_UI_EXPORT BOOL GetOpenFileNameA(OPENFILENAMEA* dialog);
