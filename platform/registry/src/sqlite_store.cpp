#include "sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>
#include <utility>

#include "platform/base/unique_handle.h"
#include "platform/registry/registry.h"

namespace platform::registry {
namespace {

// Writers of other processes are waited for this long before a call gives up.
constexpr int kBusyTimeoutMs = 10000;

// Roots have parent 0, which no key id takes. A key's values are listed in the order they were
// made: vals_by_key holds them in that order (an index holds the row id after its columns), so
// that the value at an index is found without sorting all of the key's values at every call.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER NOT NULL,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  last_write INTEGER NOT NULL,
  UNIQUE(parent, fold));
CREATE TABLE IF NOT EXISTS vals(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  key INTEGER NOT NULL,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, fold));
CREATE INDEX IF NOT EXISTS vals_by_key ON vals(key);
)sql";

// Creates the file private (SQLite's write-ahead log and shared-memory files take its mode), or
// makes an existing one private. Closing a descriptor of the file drops every POSIX lock this
// process holds on it, the locks of its SQLite connections included: another process would then
// think itself the file's only user and remove the write-ahead log under us. So our own
// descriptor is opened only for a file that does not exist yet, which no connection can have
// open, and is closed before SQLite opens the file; an existing file is handled by its path.
Expected<bool, std::string> makePrivate(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return Unexpected<std::string>{file.string() + ": " + std::strerror(errno)};
        const UniqueFd fd(
            ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        // Another process may have created it meanwhile: SQLite opens that one.
        if (!fd && errno != EEXIST)
            return Unexpected<std::string>{file.string() +
                                           ": cannot create: " + std::strerror(errno)};
        return true;
    }
    if (!S_ISREG(info.st_mode))
        return Unexpected<std::string>{file.string() + ": not a regular file"};
    if ((info.st_mode & 077) != 0 && ::chmod(file.c_str(), info.st_mode & 0700) != 0)
        return Unexpected<std::string>{file.string() +
                                       ": cannot make it private: " + std::strerror(errno)};
    return true;
}

}  // namespace

// A cached prepared statement in use: bind, step, read columns; reset when done.
class SqliteStore::Statement {
public:
    Statement(SqliteStore& store, sqlite3_stmt* stmt) : m_store(store), m_stmt(stmt) {}
    ~Statement() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(std::int64_t value) {
        check(sqlite3_bind_int64(m_stmt, ++m_bound, value));
        return *this;
    }
    Statement& bind(std::string_view text) {
        check(sqlite3_bind_text(m_stmt, ++m_bound, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(std::span<const BYTE> bytes) {
        // A zero-length blob must still be a blob, not NULL.
        static const BYTE kNothing = 0;
        check(sqlite3_bind_blob(m_stmt, ++m_bound, bytes.empty() ? &kNothing : bytes.data(),
                                static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // True while there is a row.
    bool step() {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) m_store.fail("step");
        return false;
    }
    std::int64_t integer(int column) { return sqlite3_column_int64(m_stmt, column); }
    std::string text(int column) {
        const auto* p = sqlite3_column_text(m_stmt, column);
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)))
                 : std::string();
    }
    std::vector<BYTE> blob(int column) {
        const auto* p = static_cast<const BYTE*>(sqlite3_column_blob(m_stmt, column));
        const auto n = static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column));
        return p ? std::vector<BYTE>(p, p + n) : std::vector<BYTE>();
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) m_store.fail("bind");
    }
    SqliteStore& m_store;
    sqlite3_stmt* m_stmt;
    int m_bound = 0;
};

Expected<std::unique_ptr<SqliteStore>, std::string> SqliteStore::open(
    const std::filesystem::path& file) {
    if (auto made = makePrivate(file); !made) return Unexpected<std::string>{made.error()};
    sqlite3* db = nullptr;
    // The connection is used only under the store's own lock (transact), so SQLite's lock on
    // every call would only be taken and released again: a tree walk makes tens of thousands.
    if (sqlite3_open_v2(file.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        std::string why = db ? sqlite3_errmsg(db) : "cannot open";
        sqlite3_close(db);
        return Unexpected<std::string>{file.string() + ": " + why};
    }
    std::unique_ptr<SqliteStore> store;
    try {
        store.reset(new SqliteStore(db));
    } catch (...) {
        sqlite3_close(db);  // not yet the store's to close
        throw;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // The log is kept when the last connection closes instead of being copied into the file
    // then, which would flush both: the closing writer flushes only the log (see the destructor),
    // and the log is copied over once it has grown, as SQLite does while writing.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Two processes opening a new store at once race to switch it to the write-ahead log, and
    // SQLite answers the loser "locked" at once rather than through the busy wait: such a set-up
    // is tried again, within the same time the busy wait would give.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        try {
            store->setUp();
            break;
        } catch (const StoreError& e) {
            const int code = sqlite3_errcode(db) & 0xFF;
            const bool busy = code == SQLITE_BUSY || code == SQLITE_LOCKED;
            if (!busy || std::chrono::steady_clock::now() >= deadline)
                return Unexpected<std::string>{file.string() + ": " + e.what()};
            if (!sqlite3_get_autocommit(db))
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return store;
}

void SqliteStore::setUp() {
    exec("PRAGMA journal_mode=WAL");
    // With the write-ahead log, NORMAL can lose the last calls on power loss but never corrupts
    // the file.
    exec("PRAGMA synchronous=NORMAL");
    // The log outlives the connections (see open()), and the first program to open the store
    // reads all of it: it is copied into the file once it holds this many pages, not SQLite's
    // default thousand.
    exec("PRAGMA wal_autocheckpoint=100");
    // A store set up already is only read: a write transaction, even one that changes nothing,
    // would have to be written to the log and flushed.
    if (isSetUp()) return;
    exec("BEGIN IMMEDIATE");
    exec(kSchema);
    for (const char* name : kRootNames) {
        prepare("INSERT OR IGNORE INTO keys(parent, name, fold, last_write) VALUES(0, ?, ?, 0)")
            .bind(name)
            .bind(name)
            .step();
    }
    exec("COMMIT");
}

bool SqliteStore::isSetUp() {
    exec("BEGIN");
    bool complete = false;
    {
        // A store made before vals_by_key is set up again, which adds it.
        auto q = prepare(
            "SELECT COUNT(*) FROM sqlite_master WHERE (type = 'table' AND name IN ('keys', "
            "'vals')) OR (type = 'index' AND name = 'vals_by_key')");
        complete = q.step() && q.integer(0) == 3;
    }
    for (const char* name : kRootNames) {
        if (!complete) break;
        complete = child(0, name).has_value();
    }
    exec("COMMIT");
    return complete;
}

SqliteStore::~SqliteStore() {
    for (auto& [sql, stmt] : m_statements) sqlite3_finalize(stmt);
    // With synchronous=NORMAL a commit is not flushed; what this connection wrote is flushed
    // here, once, so that a program's writes are on disk when it ends.
    if (sqlite3_total_changes(m_db) > 0) {
        sqlite3_file* log = nullptr;
        if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK &&
            log != nullptr && log->pMethods != nullptr)
            log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
    }
    sqlite3_close(m_db);
}

void SqliteStore::fail(const char* what) {
    // SQLite's own allocation failed: that is no fault of the store's medium.
    const int code = sqlite3_extended_errcode(m_db);
    if ((code & 0xFF) == SQLITE_NOMEM || code == SQLITE_IOERR_NOMEM) throw std::bad_alloc();
    throw StoreError(std::string(what) + ": " + sqlite3_errmsg(m_db));
}

void SqliteStore::exec(const char* sql) {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail("exec");
}

SqliteStore::Statement SqliteStore::prepare(const char* sql) {
    auto& stmt = m_statements[sql];
    if (!stmt && sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        m_statements.erase(sql);
        fail("prepare");
    }
    return Statement(*this, stmt);
}

void SqliteStore::begin(bool write) { exec(write ? "BEGIN IMMEDIATE" : "BEGIN"); }
void SqliteStore::commit() { exec("COMMIT"); }
void SqliteStore::rollback() {
    if (!sqlite3_get_autocommit(m_db)) exec("ROLLBACK");
}

KeyId SqliteStore::root(std::string_view name) {
    auto q = prepare("SELECT id FROM keys WHERE parent = 0 AND fold = ?");
    q.bind(name);
    if (!q.step()) throw StoreError("root key missing");
    return q.integer(0);
}

bool SqliteStore::exists(KeyId key) {
    auto q = prepare("SELECT 1 FROM keys WHERE id = ?");
    return q.bind(key).step();
}

std::optional<KeyId> SqliteStore::child(KeyId parent, std::string_view fold) {
    auto q = prepare("SELECT id FROM keys WHERE parent = ? AND fold = ?");
    if (!q.bind(parent).bind(fold).step()) return std::nullopt;
    return q.integer(0);
}

KeyId SqliteStore::addChild(KeyId parent, std::string_view name, std::string_view fold,
                            std::int64_t now) {
    prepare("INSERT INTO keys(parent, name, fold, last_write) VALUES(?, ?, ?, ?)")
        .bind(parent)
        .bind(name)
        .bind(fold)
        .bind(now)
        .step();
    return sqlite3_last_insert_rowid(m_db);
}

std::optional<std::pair<std::string, std::int64_t>> SqliteStore::childAt(KeyId parent,
                                                                         DWORD index) {
    auto q = prepare(
        "SELECT name, last_write FROM keys WHERE parent = ? ORDER BY fold LIMIT 1 OFFSET ?");
    if (!q.bind(parent).bind(std::int64_t{index}).step()) return std::nullopt;
    return std::pair{q.text(0), q.integer(1)};
}

std::vector<ChildKey> SqliteStore::children(KeyId parent) {
    std::vector<ChildKey> found;
    auto q = prepare("SELECT name, id FROM keys WHERE parent = ? ORDER BY fold");
    q.bind(parent);
    while (q.step()) found.push_back(ChildKey{q.text(0), q.integer(1)});
    return found;
}

bool SqliteStore::hasChildren(KeyId key) {
    auto q = prepare("SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
    return q.bind(key).step();
}

void SqliteStore::removeKey(KeyId key) {
    prepare("DELETE FROM vals WHERE key = ?").bind(key).step();
    prepare("DELETE FROM keys WHERE id = ?").bind(key).step();
}

std::optional<StoredValue> SqliteStore::value(KeyId key, std::string_view fold) {
    auto q = prepare("SELECT name, type, data FROM vals WHERE key = ? AND fold = ?");
    if (!q.bind(key).bind(fold).step()) return std::nullopt;
    return StoredValue{q.text(0), static_cast<DWORD>(q.integer(1)), q.blob(2)};
}

std::optional<StoredValue> SqliteStore::valueAt(KeyId key, DWORD index) {
    auto q =
        prepare("SELECT name, type, data FROM vals WHERE key = ? ORDER BY id LIMIT 1 OFFSET ?");
    if (!q.bind(key).bind(std::int64_t{index}).step()) return std::nullopt;
    return StoredValue{q.text(0), static_cast<DWORD>(q.integer(1)), q.blob(2)};
}

std::vector<StoredValue> SqliteStore::values(KeyId key) {
    // Sorted here rather than by SQLite: its sorter costs more to set up than a key's few values
    // cost to sort, and a tree walk asks for every key's values.
    std::vector<std::pair<std::int64_t, StoredValue>> rows;
    {
        auto q = prepare("SELECT id, name, type, data FROM vals WHERE key = ?");
        q.bind(key);
        while (q.step())
            rows.emplace_back(q.integer(0),
                              StoredValue{q.text(1), static_cast<DWORD>(q.integer(2)), q.blob(3)});
    }
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<StoredValue> all;
    all.reserve(rows.size());
    for (auto& row : rows) all.push_back(std::move(row.second));
    return all;
}

void SqliteStore::putValue(KeyId key, std::string_view name, std::string_view fold, DWORD type,
                           std::span<const BYTE> data) {
    prepare(
        "INSERT INTO vals(key, name, fold, type, data) VALUES(?, ?, ?, ?, ?) "
        "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data")
        .bind(key)
        .bind(name)
        .bind(fold)
        .bind(std::int64_t{type})
        .bind(data)
        .step();
}

bool SqliteStore::removeValue(KeyId key, std::string_view fold) {
    prepare("DELETE FROM vals WHERE key = ? AND fold = ?").bind(key).bind(fold).step();
    return sqlite3_changes(m_db) > 0;
}

KeyStats SqliteStore::stats(KeyId key) {
    KeyStats s;
    {
        auto q = prepare(
            "SELECT COUNT(*), IFNULL(MAX(LENGTH(CAST(name AS BLOB))), 0) FROM keys WHERE parent = "
            "?");
        q.bind(key).step();
        s.subkeys = static_cast<DWORD>(q.integer(0));
        s.max_subkey_name = static_cast<DWORD>(q.integer(1));
    }
    {
        auto q = prepare(
            "SELECT COUNT(*), IFNULL(MAX(LENGTH(CAST(name AS BLOB))), 0), "
            "IFNULL(MAX(LENGTH(data)), 0) FROM vals WHERE key = ?");
        q.bind(key).step();
        s.values = static_cast<DWORD>(q.integer(0));
        s.max_value_name = static_cast<DWORD>(q.integer(1));
        s.max_value_data = static_cast<DWORD>(q.integer(2));
    }
    auto q = prepare("SELECT last_write FROM keys WHERE id = ?");
    if (q.bind(key).step()) s.last_write = q.integer(0);
    return s;
}

void SqliteStore::touch(KeyId key, std::int64_t now) {
    prepare("UPDATE keys SET last_write = ? WHERE id = ?").bind(now).bind(key).step();
}

}  // namespace platform::registry
