// A first start on an empty profile: the standard forms are seeded into a fresh registry file
// (107 values in one batch) and the word processor's settings list is loaded. The peer is
// sqlite3 itself creating a fresh database and inserting 107 rows of the same size in one
// transaction, the least that seeding can cost on the registry's store.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/registry/store_control.h"
#include "platform/resources/resources.h"
#include "printers/standard_form_list.h"
#include "settings/print_settings_list.h"

namespace {

// Compares the cost of a first start on an empty registry file with that of plain sqlite3 writing
// a similar amount. Both benchmarks keep their database in a temporary folder named after the
// process id, so parallel runs do not collide, and delete it before each iteration with the timer
// paused.
std::filesystem::path scratchFile(const char* name) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("pressroom_seed_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder / name;
}

void removeDatabase(const std::filesystem::path& file) {
    // The side files go too, so each iteration starts without leftovers of the previous database.
    // Removing a file that does not exist is not an error, which covers the first iteration.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(file.string() + suffix);
}

void FirstStart(benchmark::State& state) {
    const platform::UniqueBundle bundle(platform::loadBundle("pressroomIntl"));
    platform::setResourceSource(bundle.get());
    const auto file = scratchFile("registry.db");
    for (auto _ : state) {
        state.PauseTiming();
        // Moves the registry off the file before that file is deleted.
        platform::registry::useMemoryStore();
        removeDatabase(file);
        state.ResumeTiming();
        if (platform::registry::useStoreFile(file) != 0) {
            state.SkipWithError("no registry file");
            break;
        }
        pressroom::CStandardFormList forms;
        forms.Load();
        pressroom::tagFORM form{};
        forms.GetDefaultForm(&form);
        pressroom::CPrintSettingsList settings;
        settings.LoadForApplication(pressroom::makeAppCode('S', 'R', '9'), &form, "");
        // Checks that the seeding really took place, so a run that loaded fewer forms is not
        // reported as a valid time.
        if (forms.GetCount() != pressroom::kStandardFormCount)
            state.SkipWithError("forms were not seeded");
    }
    platform::registry::resetStore();
    removeDatabase(file);
    // The source is cleared before bundle, which owns the resources, is destroyed on return.
    platform::setResourceSource(nullptr);
}

void SqliteInsert(benchmark::State& state) {
    const auto file = scratchFile("peer.db");
    const std::array<unsigned char, 68> blob{};
    for (auto _ : state) {
        state.PauseTiming();
        removeDatabase(file);
        state.ResumeTiming();
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(
            db, "PRAGMA journal_mode=WAL; CREATE TABLE v(name TEXT PRIMARY KEY, data BLOB); BEGIN;",
            nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO v VALUES(?, ?)", -1, &insert, nullptr);
        for (int i = 0; i < 107; ++i) {
            const std::string name = "Form " + std::to_string(i);
            // SQLITE_TRANSIENT makes sqlite copy the name, which dies at the end of each pass; the
            // blob outlives the statement, so it is bound without a copy.
            sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_blob(insert, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        // The statement is finalized before the close, since sqlite3_close refuses a connection
        // with live statements.
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    removeDatabase(file);
}

}  // namespace

BENCHMARK(FirstStart)->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteInsert)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
