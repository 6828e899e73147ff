#pragma once
// Which store the process's registry uses, and batches of writes.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/types.h"
#include "platform/registry/export.h"
#include "platform/registry/registry.h"

namespace platform::registry {

class Store;

// The per-user file in the configuration folder that holds every root's keys.
inline constexpr const char* kStoreFileName = "registry.db";

// An empty registry in memory, for unit tests. Keys opened before are closed.
PLATFORM_REGISTRY_EXPORT void useMemoryStore();
// The SQLite file at `file`, created when missing; ERROR_REGISTRY_IO_FAILED when it cannot be
// opened (the registry then keeps its former store). Keys opened before are closed.
PLATFORM_REGISTRY_EXPORT DWORD useStoreFile(const std::filesystem::path& file);
// Opens the store if it is not open yet. Empty when it is open; else why the registry answers
// ERROR_REGISTRY_IO_FAILED: what is wrong, where, and how to mend it, for a person to read.
PLATFORM_REGISTRY_EXPORT std::string storeProblem();
// Back to the default: kStoreFileName in the configuration folder, opened on first use.
PLATFORM_REGISTRY_EXPORT void resetStore();

// Makes every registry call of this thread, until commit() or destruction, part of one
// transaction: many values are then written at the cost of one. Other threads wait for the batch.
// Without commit() nothing of the batch is kept.
class PLATFORM_REGISTRY_EXPORT WriteBatch {
public:
    WriteBatch();
    ~WriteBatch();
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;
    // ERROR_SUCCESS, or ERROR_REGISTRY_IO_FAILED when the store failed during the batch (then
    // nothing of it is kept).
    [[nodiscard]] DWORD commit();

private:
    std::shared_ptr<Store> m_store;  // null once committed, or when no store could be opened
};

// A name as the registry compares it: upper case for the Latin, Greek and Cyrillic letters that
// have a simple upper-case form; everything else, malformed UTF-8 included, unchanged.
PLATFORM_REGISTRY_EXPORT std::string foldName(std::string_view name);

// The root key a name stands for, in either case, spelled in full (HKEY_CURRENT_USER) or short
// (HKCU, HKLM, HKCR, HKU, HKCC); its full spelling goes to `full_name` when given. Null when the
// name is no root's.
PLATFORM_REGISTRY_EXPORT HKEY rootKeyByName(std::string_view name,
                                            const char** full_name = nullptr);

}  // namespace platform::registry
