// The job journal's readers on whatever its folder holds: any process of the user, or a disk that
// lost power mid-write, may leave any bytes in a job record, a run count, a delivery mark, a kept
// end, an ended mark or the lock file. Input: sections of one kind byte, a 16-bit little-endian
// length and that many bytes, each the content of one file of the journal:
//   0 the job record "0000000000000001.job"   1 its run count ".run"    2 its delivery mark ".out"
//   3 the kept end of the job the record names   4 the lock file's words  5 its ended mark
//   6 an offer "0000000000000002.offer"
// What comes back must stay within what was there: the entries a reader lists are records of
// the journal's size, their runs what the count says, a kept end no longer than its file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/paths.h"
#include "printing/job_journal.h"

namespace {

namespace fs = std::filesystem;
using printing::JobJournal;
using printing::PrintJobRecord;

void check(bool condition) {
    if (!condition) std::abort();
}

// The journal's folder (its ended marks beside it), private to this process.
const fs::path& folder() {
    static const fs::path made = [] {
        const fs::path base =
            fs::temp_directory_path() / ("spoolhost-journal-fuzz-" + std::to_string(::getpid()));
        if (!platform::ensurePrivateFolder(base)) std::abort();
        return base / "queue";
    }();
    return made;
}

void put(const fs::path& path, const std::uint8_t* bytes, std::size_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& queue = folder();
    const fs::path marks = queue.parent_path() / "queue-ended";
    std::error_code ignored;
    fs::remove_all(queue, ignored);
    fs::remove_all(marks, ignored);
    fs::create_directories(queue);

    PrintJobRecord named{};  // the job whose end and lock words are read
    std::string words;
    bool lock_words = false;
    for (std::size_t at = 0; at + 3 <= size;) {
        const std::uint8_t kind = data[at];
        const std::size_t length = data[at + 1] | std::size_t{data[at + 2]} << 8;
        at += 3;
        const std::size_t here = std::min(length, size - at);
        const std::uint8_t* bytes = data + at;
        at += here;
        switch (kind % 7) {
            case 0:
                put(queue / "0000000000000001.job", bytes, here);
                if (here == sizeof named) std::memcpy(&named, bytes, sizeof named);
                break;
            case 1:
                put(queue / "0000000000000001.run", bytes, here);
                break;
            case 2:
                put(queue / "0000000000000001.out", bytes, here);
                break;
            case 3: {
                char name[32];
                std::snprintf(name, sizeof name, "%08x-%08x.end", named.appCode(), named.jobId());
                put(queue / "ends" / name, bytes, here);
                break;
            }
            case 4:
                words.assign(reinterpret_cast<const char*>(bytes), here);
                lock_words = true;
                break;
            case 5:
                put(marks / "0000000000000001.ended", bytes, here);
                break;
            case 6:
                put(queue / "0000000000000002.offer", bytes, here);
                break;
        }
    }

    // What a client reads from outside the server.
    const JobJournal reader(queue);
    for (const auto& entry : reader.load()) {
        check(entry.sequence == 1);
        check(entry.taken);
    }
    static_cast<void>(reader.holds(named));
    if (const auto end = reader.readEnd(named.appCode(), named.jobId(),
                                        printing::loadText(named.job_file), false))
        check(end->reason.size() <= 64 * 1024);

    // What a starting server reads: its entries (offers dropped, ended entries removed), and the
    // words of a lock another holder keeps.
    JobJournal server(queue);
    if (lock_words) {
        auto held = server.lockForServer();
        if (held) {
            std::ofstream(queue / "server.lock", std::ios::binary) << words;
            const auto second = JobJournal(queue).lockForServer();
            check(!second);
            check(second.error().size() <= 64 * 1024 + 1024);
        }
    }
    static_cast<void>(server.markTaken(named));
    for (const auto& entry : server.load()) check(entry.runs <= 0xFFFFFFFFu);
    return 0;
}
