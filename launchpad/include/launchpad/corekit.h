#pragma once
// The contract launchpad expects of corekit, the edition's utility engine: four plain exports
// standing for the engine's ordinals, and the objects they hand out. Every object is released
// through its own operation, never deleted by the caller. Operations are listed in their slot
// order; launchpad calls only these.
#include <cstdint>

#include "platform/base/geometry.h"
#include "platform/base/types.h"
#include "platform/com/unicode_string.h"

// The contract's classes are seen by two modules (the program and corekit), so their type
// information must be the same one in both.
#define COREKIT_CONTRACT __attribute__((visibility("default")))

namespace launchpad::corekit {

// The engine (ordinal 18), kept for the program's life.
class COREKIT_CONTRACT Engine {
public:
    virtual void Release() = 0;  // slot 7

protected:
    ~Engine() = default;
};

// One entry of a recent list: a document or note.
class COREKIT_CONTRACT RecentItem {
public:
    // Each hands its text to `target`: 0, or E_FAIL for a null target.
    virtual HRESULT GetTitle(IUnicodeString* target) = 0;
    virtual HRESULT GetPath(IUnicodeString* target) = 0;

protected:
    ~RecentItem() = default;
};

// A recent list, counted by references.
class COREKIT_CONTRACT RecentList {
public:
    virtual int32_t GetCount() = 0;                  // slot 1
    virtual RecentItem* GetItem(int32_t index) = 0;  // slot 2: not owned; null outside the list
    virtual void AddRef() = 0;                       // slot 3
    virtual void Release() = 0;                      // slot 4

protected:
    ~RecentList() = default;
};

// What ordinals 19 (notes) and 20 (documents) give for an engine.
class COREKIT_CONTRACT RecentListProvider {
public:
    virtual RecentList* GetList() = 0;  // slot 1: a new reference, or null
    virtual void Release() = 0;         // slot 6

protected:
    ~RecentListProvider() = default;
};

// Ordinal 1: moves a window rectangle onto the screen.
class COREKIT_CONTRACT WindowPlacement {
public:
    virtual void Release() = 0;  // slot 1
    // Slot 5: adjusts `rect` in place so that the window lies on the screen; `x` and `y` are
    // the corner the caller wanted.
    virtual void AdjustRect(RECT* rect, int32_t flags, int32_t reserved, int32_t x, int32_t y) = 0;

protected:
    ~WindowPlacement() = default;
};

using GetWindowPlacementProc = WindowPlacement* (*)();
using CreateEngineProc = Engine* (*)();
using GetRecentListProviderProc = RecentListProvider* (*)(Engine* engine);

// The exports, by ordinal.
inline constexpr const char* kOrdinal1 = "CoreKitOrdinal1";
inline constexpr const char* kOrdinal18 = "CoreKitOrdinal18";
inline constexpr const char* kOrdinal19 = "CoreKitOrdinal19";
inline constexpr const char* kOrdinal20 = "CoreKitOrdinal20";
// The library's file, in the program folder.
inline constexpr const char* kLibraryName = "corekit.so";

}  // namespace launchpad::corekit
