#pragma once
// The registry in an SQLite file, shared by every process of the user: write-ahead log, a busy
// time-out so that writers queue instead of failing, and one transaction per registry call.
#include <filesystem>
#include <map>
#include <memory>

#include "platform/base/expected.h"
#include "store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform::registry {

class SqliteStore final : public Store {
public:
    // Opens or creates the file (mode 0600) and its tables.
    static Expected<std::unique_ptr<SqliteStore>, std::string> open(
        const std::filesystem::path& file);
    ~SqliteStore() override;

    KeyId root(std::string_view name) override;
    bool exists(KeyId key) override;
    std::optional<KeyId> child(KeyId parent, std::string_view fold) override;
    KeyId addChild(KeyId parent, std::string_view name, std::string_view fold,
                   std::int64_t now) override;
    std::optional<std::pair<std::string, std::int64_t>> childAt(KeyId parent, DWORD index) override;
    std::vector<ChildKey> children(KeyId parent) override;
    bool hasChildren(KeyId key) override;
    void removeKey(KeyId key) override;
    std::optional<StoredValue> value(KeyId key, std::string_view fold) override;
    std::optional<StoredValue> valueAt(KeyId key, DWORD index) override;
    std::vector<StoredValue> values(KeyId key) override;
    void putValue(KeyId key, std::string_view name, std::string_view fold, DWORD type,
                  std::span<const BYTE> data) override;
    bool removeValue(KeyId key, std::string_view fold) override;
    KeyStats stats(KeyId key) override;
    void touch(KeyId key, std::int64_t now) override;

private:
    class Statement;
    explicit SqliteStore(sqlite3* db) : m_db(db) {}

    void begin(bool write) override;
    void commit() override;
    void rollback() override;

    // Write-ahead log, schema and root keys; throws StoreError.
    void setUp();
    // True when the tables and every root key are there already.
    bool isSetUp();
    void exec(const char* sql);
    Statement prepare(const char* sql);
    [[noreturn]] void fail(const char* what);

    sqlite3* m_db;
    std::map<const char*, sqlite3_stmt*> m_statements;  // keyed by the SQL text's address
};

}  // namespace platform::registry
