#pragma once
// Language bundles: the texts (and later the dialogs and icons) that a module shows, one file per
// module and language, loaded by the module's bare name.
//
// A bundle is the JSON file `lang/<LL>/<name>.json` in the suite's data folder:
//     {"strings": {"30500": "Letter", "30501": "Legal"}}
// <LL> is the upper-case two-letter language code ("EN", "DE"). Besides the texts a bundle may
// hold dialog templates, menus, accelerators, icons and bitmaps (see templates.h); other
// top-level keys are ignored. String ids are decimal numbers from 0 to 65535, texts are UTF-8.
//
// The data folder is $FLARION_DATA_DIR when set, else `share/flarion` beside the folder of this
// library (a library in <prefix>/lib finds <prefix>/share/flarion); never the current folder.
// The build tree is laid out the same way: this library is built into <build>/lib and every
// deliverable that ships bundles calls
//     flarion_language_bundles(${CMAKE_CURRENT_SOURCE_DIR}/lang)
// (defined by platform/resources), which copies its `lang/<LL>/*.json` files to
// <build>/share/flarion/lang/<LL>/. So printing/pressroom/lang/EN/pressroomIntl.json is found
// in the build tree as <build>/share/flarion/lang/EN/pressroomIntl.json with no setting at all;
// tests that bring their own bundles point FLARION_DATA_DIR at a temporary folder.
//
// The user-interface language is $FLARION_UI_LANGUAGE, else the first of LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG that is set decides: its first two letters ("de_AT.UTF-8" -> "DE"), or
// "EN" for "C", "POSIX" and the like; with none set, "EN". A bundle missing in that language is
// taken from "EN".
//
// Handles: loading a name that is already loaded in the same language gives the same handle and
// counts one more reference; freeBundle drops one. A handle is a token, never a pointer: a freed
// handle finds nothing and is never read, so a stale handle cannot reach freed memory.
//
// String loading searches a chain: the current resource source (a loaded bundle, set by the
// module after it loaded its language bundle), then the module's built-in texts. With no source
// set, or with a source that has been freed, only the built-in texts answer.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/expected.h"
#include "platform/base/handles.h"
#include "platform/base/types.h"
#include "platform/base/unique_handle.h"
#include "platform/resources/export.h"
#include "platform/resources/templates.h"

namespace platform {

// What one bundle file holds. Icon and bitmap names are bare file names of the bundle's folder.
struct BundleData {
    std::map<std::uint32_t, std::string> strings;
    std::map<std::uint32_t, DialogTemplate> dialogs;
    std::map<std::uint32_t, std::vector<MenuTemplateItem>> menus;
    std::map<std::uint32_t, std::vector<AcceleratorTemplate>> accelerators;
    std::map<std::uint32_t, std::string> icons;
    std::map<std::uint32_t, std::string> bitmaps;
};

// Why a bundle file was refused. The message names the bundle and the place of the fault: line
// and column of a syntax fault, the entry of a wrong entry.
struct BundleError {
    std::string message;
};

// Reads the text of one bundle file. `name` only labels the messages.
PLATFORM_RESOURCES_EXPORT Expected<BundleData, BundleError> parseBundle(std::string_view text,
                                                                        std::string_view name);

// The suite's data folder (see above); empty when it cannot be told.
PLATFORM_RESOURCES_EXPORT std::filesystem::path dataFolder();

// The user-interface language, two upper-case letters.
PLATFORM_RESOURCES_EXPORT std::string uiLanguage();

// True for a bare bundle name: letters, digits, "_", "-" and ".", not empty, not "." or "..".
PLATFORM_RESOURCES_EXPORT bool isBareBundleName(std::string_view name);

// Loads the bundle `name` (bare: no folder, no ".json") in the user-interface language, falling
// back to "EN". Answers the shared handle, or null when no file could be loaded (last error
// ERROR_FILE_NOT_FOUND, ERROR_INVALID_NAME or ERROR_INVALID_DATA); a malformed file is reported
// on standard error with its path and the place of the fault, and by lastBundleError(). The
// load reads the texts and everything else but the templates, of which it only follows the
// brackets; the templates are read when bundleData first asks for them, and a template that is
// wrong (in its syntax or its content) is reported then the same way (the bundle then answers
// its texts and no templates).
PLATFORM_RESOURCES_EXPORT HMODULE loadBundle(std::string_view name);

// Drops one reference of a handle from loadBundle; the bundle goes with the last. FALSE (last
// error ERROR_INVALID_HANDLE) for a null, unknown or already freed handle.
PLATFORM_RESOURCES_EXPORT BOOL freeBundle(HMODULE bundle);

// True while `bundle` is a loaded bundle (some reference of it not yet freed).
PLATFORM_RESOURCES_EXPORT bool isLiveBundle(HMODULE bundle);

// Everything a loaded bundle holds (null: the current resource source), or null when the handle
// is not live. The data stays valid while the caller holds it, even if the bundle is freed.
PLATFORM_RESOURCES_EXPORT std::shared_ptr<const BundleData> bundleData(HMODULE bundle);
// The folder of a loaded bundle's file (null: the current resource source), where its icons and
// bitmaps are; empty when the handle is not live.
PLATFORM_RESOURCES_EXPORT std::filesystem::path bundleFolder(HMODULE bundle);

// The message of this thread's last refused bundle file; empty when none was refused.
PLATFORM_RESOURCES_EXPORT std::string lastBundleError();

// The owner of one reference of a loaded bundle.
struct BundleTraits {
    static constexpr HMODULE empty() { return nullptr; }
    static void close(HMODULE bundle) { freeBundle(bundle); }
};
using UniqueBundle = UniqueHandle<BundleTraits>;

// One built-in text of a module: the few texts the module carries itself for when its language
// bundle is missing.
struct BuiltinString {
    std::uint32_t id;
    const char* text;
};

// The current resource source of the process (the class library's resource handle): null for
// none. The chain does not hold a reference: the module that sets a source keeps it loaded.
PLATFORM_RESOURCES_EXPORT void setResourceSource(HMODULE bundle);
PLATFORM_RESOURCES_EXPORT HMODULE resourceSource();

// The module's built-in texts, the last link of the chain. The table must outlive its use
// (a static array); an empty span removes it.
PLATFORM_RESOURCES_EXPORT void setBuiltinStrings(std::span<const BuiltinString> table);

// The text `id` from one bundle; false when the handle is not live or has no such text.
PLATFORM_RESOURCES_EXPORT bool findString(HMODULE bundle, std::uint32_t id, std::string& text);

// The text `id` from the chain; empty when no link has it.
PLATFORM_RESOURCES_EXPORT std::string loadString(std::uint32_t id);

}  // namespace platform

// Win32 shape: copies the text `id` into `buffer` (at most size - 1 bytes, cut at a UTF-8
// character boundary, always terminated) and answers the bytes copied without the terminator;
// 0 when the text is missing (last error ERROR_RESOURCE_NAME_NOT_FOUND), or when `buffer` is
// null or `size` is below 1 (ERROR_INVALID_PARAMETER). A null `instance` searches the chain;
// a bundle handle searches that bundle only.
PLATFORM_RESOURCES_EXPORT int LoadStringA(HINSTANCE instance, UINT id, char* buffer, int size);
