#pragma once
// What pressroom and the printing foundation use of basekit, the outside utility library they
// link: module set-up, the help folder, the standard help and what's-this menu of a dialog,
// measurement units and the user-interface language service (which the foundation code of
// pressroom and spoolhost uses). The library implements these; the printing code only calls them.
#include <string>

#include "platform/base/types.h"
#include "platform/window/window.h"

#define BASEKIT_API [[gnu::visibility("default")]]

// Measurement units by basekit id. Lengths travel in the base unit, 1/10000 mm.
inline constexpr int kUnitInch = 1;
inline constexpr int kUnitMillimetre = 2;
inline constexpr int kUnitPoint = 4;
inline constexpr int kUnitCentimetre = 5;
// UNITGetUnitAsString's short form ("in", "mm" ...).
inline constexpr int kUnitNameShort = 4;

BASEKIT_API void BaseKitInitModule();

// The user-interface language service, one object per process. Which bundle serves a name for
// the current language is the service's own rule. It keeps one library per module that loads
// (the program, pressroom): each module's load and free touch only that module's own library.
// The caller names its module by an address inside it (an object of its own, with internal
// linkage): the service never guesses it from the call, which code generation may route through
// another module (a call that ends a function becomes a jump, and the return address its
// caller's).
class BASEKIT_API IGLB_UILanguage {
public:
    static IGLB_UILanguage* GetInst();
    // The language library of a bare file name ("pressroomIntl.DLL") for the module that holds
    // `module`: its module handle, or null when none could be loaded.
    virtual HMODULE LoadLanguageLibrary(const char* fileName, const void* module) = 0;
    // Frees the library that the last load of the module holding `module` took; nonzero when
    // there was one.
    virtual BOOL FreeLanguageLibrary(const void* module) = 0;

protected:
    ~IGLB_UILanguage() = default;
};
// Writes the suite's help folder, ending with '/', terminated; nothing past `size` bytes. FALSE
// (an empty text when size > 0) when it does not fit or cannot be told.
BASEKIT_API BOOL INIGetHelpFileDir(char* buffer, int size);
// The help topic of a dialog's control for WM_HELP (lparam: HELPINFO*), and the what's-this menu
// for WM_CONTEXTMENU (wparam: the window clicked), from `help_file`. TRUE when shown.
BASEKIT_API BOOL UTLStandardHelp(HINSTANCE resources, const char* help_file, WPARAM wparam,
                                 LPARAM lparam, UINT dialog_id);
BASEKIT_API BOOL UTLStandardContextMenu(HINSTANCE resources, const char* help_file, WPARAM wparam,
                                        LPARAM lparam, UINT dialog_id);
// `amount` in `unit` as base units (1/10000 mm); an unknown unit counts as the base unit.
BASEKIT_API double UNITConvertUnitToBase(int unit, double reserved, double amount);
// A base-unit length shown in `unit` with the unit's decimals and short name ("8.50 in").
BASEKIT_API std::string UNITConvToUnitAndStringEx(double base_value, int unit, double reserved,
                                                  int with_name, int rounded);
BASEKIT_API std::string UNITGetUnitAsString(int unit, int form);
