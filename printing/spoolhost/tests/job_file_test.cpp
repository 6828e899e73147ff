#include "job_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "jobclient/devmode_bytes.h"
#include "jobclient/job_file_writer.h"
#include "platform/iokit/files.h"
#include "testing/byte_builder.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using spoolhost::CQueueCodeFile;
using spoolhost::JobFileError;
using spoolhost::QueueCodeRecord;
using testing_support::ByteBuilder;

struct Recorder : spoolhost::QueueCodeFileEvents {
    std::vector<JobFileError> errors;
    std::vector<WORD> percents;
    void jobFileError(const JobFileError& error) override { errors.push_back(error); }
    void jobFileProgress(WORD percent) override { percents.push_back(percent); }
};

ByteBuilder header(std::uint32_t first = 16) {
    ByteBuilder b;
    b.u8(0xFF).text("SRK").u32(first).u8(1).u8(0x1C).u8(1).u8(0).u32(0);
    return b;
}

ByteBuilder& record(ByteBuilder& b, std::uint8_t code, std::uint32_t length, std::size_t present,
                    std::uint8_t fill = 0xA5) {
    return b.u8(code).u8(0).u32(length).fill(present, fill);
}

class JobFile : public ::testing::Test {
protected:
    testing_support::TempDir m_dir;
    Recorder m_events;
    CQueueCodeFile m_file{m_events};

    std::string save(const std::vector<std::uint8_t>& bytes, const char* name = "job.tzq") {
        const auto path = m_dir.path() / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
};

TEST_F(JobFile, HeaderAndRecordCases) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool opens;
        std::vector<LONGLONG> lengths;  // the answers of the reads in turn
        bool loaded;                    // of the first record
        std::vector<DWORD> messages;
        bool cut;  // a record does not end within the file
    };
    auto good = header();
    record(good, 1, 3, 3);
    record(good, 176, 0, 0);
    auto short_header = header();
    auto magic = header();
    magic.patchU32(0, 0x4B525354);
    auto version = header();
    version.patchU32(8, 0x00011C02);
    auto past_end = header();
    record(past_end, 2, 10, 4);
    auto full = header();
    record(full, 2, 1018, 1018);
    auto over = header();
    record(over, 2, 1019, 1019);
    auto huge = header();
    record(huge, 2, 0xFFFFFFFF, 8);
    auto code0 = header();
    record(code0, 0, 0, 0);
    auto code177 = header();
    record(code177, 177, 0, 0);
    auto short_head = header();
    short_head.u8(1).u8(0).u8(4);
    // A whole record, then the end record (a head alone) cut after its code.
    auto short_end = header();
    record(short_end, 1, 3, 3);
    short_end.u8(69);
    const Case cases[] = {
        {"good", good.data(), true, {3, 0, -1}, true, {}, false},
        {"header only", header().data(), true, {-1}, false, {}, false},
        {"short header",
         {short_header.data().begin(), short_header.data().end() - 1},
         false,
         {},
         false,
         {},
         false},
        // The caller names the file and what is wrong with it (openFailure()).
        {"wrong magic", magic.data(), false, {}, false, {}, false},
        {"wrong version", version.data(), false, {}, false, {}, false},
        // A job file cut short: the job driver says so, once (see ShortReads).
        {"record past the end", past_end.data(), true, {10, -1}, true, {}, true},
        {"1018 bytes load", full.data(), true, {1018, -1}, true, {}, false},
        {"1019 bytes stay in the file", over.data(), true, {1019}, false, {}, false},
        {"length far past the end", huge.data(), true, {0xFFFFFFFF}, false, {}, true},
        {"code 0", code0.data(), true, {-1}, false, {}, false},
        {"code 177", code177.data(), true, {-1}, false, {}, false},
        {"short head", short_head.data(), true, {-1}, false, {}, true},
        {"end record cut after its code", short_end.data(), true, {3, -1}, true, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_events.errors.clear();
        const std::string path = save(c.bytes);
        ASSERT_EQ(m_file.Open(path.c_str(), false) != nullptr, c.opens);
        QueueCodeRecord r;
        for (std::size_t i = 0; i < c.lengths.size(); ++i) {
            EXPECT_EQ(m_file.ReadNextRecord(r), c.lengths[i]);
            if (i == 0) {
                EXPECT_EQ(r.loaded, c.loaded);
            }
        }
        std::vector<DWORD> messages;
        for (const auto& e : m_events.errors) messages.push_back(e.message);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(m_file.endsInsideRecord(), c.cut);
        m_file.Close();
    }
    // A head the file ends inside reads as no record, not as the end record it was to be, nor
    // as the record before it.
    ASSERT_NE(m_file.Open(save(short_end.data()).c_str(), false), nullptr);
    QueueCodeRecord r;
    ASSERT_EQ(m_file.ReadNextRecord(r), 3);
    ASSERT_EQ(m_file.ReadNextRecord(r), -1);
    EXPECT_EQ(r.code(), 0);
}

// A record that its file ends inside is used as read, its missing bytes zero. In a temporary
// file it is a damaged record, reported with where its missing bytes begin; a job file that ends
// inside a record was cut short, which the job driver tells once (nothing of it prints), so
// nothing is reported for it here.
TEST_F(JobFile, ShortReads) {
    auto b = header();
    record(b, 3, 10, 4, 0x77);
    const std::vector<BYTE> want = {0x77, 0x77, 0x77, 0x77, 0, 0, 0, 0, 0, 0};
    for (const bool temporary : {true, false}) {
        SCOPED_TRACE(temporary ? "a temporary file" : "a job file");
        m_events.errors.clear();
        if (temporary) {
            ASSERT_TRUE(m_file.OpenTemporary());
            ASSERT_EQ(m_file.Write(b.data().data(), static_cast<DWORD>(b.data().size())),
                      b.data().size());
            ASSERT_TRUE(m_file.Seek(16));
        } else {
            ASSERT_NE(m_file.Open(save(b.data()).c_str(), false), nullptr);
        }
        QueueCodeRecord r;
        std::fill(r.bytes.begin(), r.bytes.end(), BYTE{0xEE});  // an earlier record's bytes
        ASSERT_EQ(m_file.ReadNextRecord(r), 10);
        EXPECT_EQ(std::vector<BYTE>(r.payload().begin(), r.payload().end()), want)
            << "the missing bytes read as zero";
        if (temporary) {
            ASSERT_EQ(m_events.errors.size(), 1u);
            EXPECT_EQ(m_events.errors[0].message, spoolhost::kMessageShortRecord);
            EXPECT_EQ(m_events.errors[0].offset, 16u + 6 + 4) << "where the missing bytes begin";
            EXPECT_TRUE(m_events.errors[0].flush);
        } else {
            EXPECT_TRUE(m_events.errors.empty());
        }
        m_file.Close();
    }
}

// Why a file did not open as a job file, for its caller to say with the path: too short for its
// header (and how long), not a job file, or one of another version.
TEST_F(JobFile, AFailedOpenSaysWhy) {
    using Failure = spoolhost::CQueueCodeFile::OpenFailure;
    auto wrong_version = header();
    wrong_version.patchU32(8, 0);
    auto wrong_magic = header();
    wrong_magic.patchU32(0, 0x21505325);  // "%PS!"
    const std::vector<std::uint8_t> whole = header().data();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        Failure failure;
        DWORD header_bytes;
    };
    const Case cases[] = {
        {"empty", {}, Failure::kShortHeader, 0},
        {"10 bytes", {whole.begin(), whole.begin() + 10}, Failure::kShortHeader, 10},
        {"wrong magic", wrong_magic.data(), Failure::kNotAJobFile, 16},
        {"wrong version", wrong_version.data(), Failure::kOtherVersion, 16},
        {"whole", whole, Failure::kNone, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_events.errors.clear();
        EXPECT_EQ(m_file.Open(save(c.bytes).c_str(), false) != nullptr,
                  c.failure == Failure::kNone);
        EXPECT_EQ(m_file.openFailure(), c.failure);
        EXPECT_EQ(m_file.headerBytes(), c.header_bytes);
        EXPECT_TRUE(m_events.errors.empty());
        m_file.Close();
    }
    EXPECT_EQ(m_file.Open((m_dir.path() / "none.tzq").c_str(), false), nullptr);
    EXPECT_EQ(m_file.openFailure(), Failure::kUnopened);
}

TEST_F(JobFile, LongPayloadsAreReadOrSkippedByTheirConsumer) {
    auto b = header();
    record(b, 2, 1019, 1019, 0x11);
    record(b, 4, 2000, 2000, 0x22);
    record(b, 6, 5000, 10, 0x33);  // claims far more than the file holds
    ASSERT_NE(m_file.Open(save(b.data()).c_str(), false), nullptr);
    QueueCodeRecord r;
    ASSERT_EQ(m_file.ReadNextRecord(r), 1019);
    EXPECT_FALSE(r.loaded);
    EXPECT_TRUE(r.payload().empty());
    const auto payload = m_file.ReadPayload(1019);
    ASSERT_TRUE(payload.has_value());
    EXPECT_TRUE(std::all_of(payload->begin(), payload->end(), [](BYTE x) { return x == 0x11; }));

    ASSERT_EQ(m_file.ReadNextRecord(r), 2000);
    EXPECT_TRUE(m_file.SkipPayload(r));

    ASSERT_EQ(m_file.ReadNextRecord(r), 5000);
    EXPECT_FALSE(m_file.ReadPayload(5000).has_value());
    EXPECT_TRUE(m_events.errors.empty()) << "the job file is cut: see ShortReads";
    EXPECT_FALSE(m_file.ReadPayload(0xFFFFFFFF).has_value()) << "above the cap: nothing allocated";
    EXPECT_EQ(m_events.errors.back().message, spoolhost::kMessageNoMemory);
    EXPECT_TRUE(m_file.SkipPayload(r));
    EXPECT_EQ(m_file.Tell(), m_file.Size()) << "a skip stops at the end of the file";
    EXPECT_EQ(m_file.ReadNextRecord(r), -1);
}

TEST_F(JobFile, CopiesFillNoMoreThanTheDestination) {
    auto b = header();
    record(b, 175, 10, 10, 0x44);      // loaded, shorter than a page definition
    record(b, 175, 1100, 1100, 0x55);  // not loaded, longer
    record(b, 9, 1, 1, 0x66);
    ASSERT_NE(m_file.Open(save(b.data()).c_str(), false), nullptr);
    QueueCodeRecord r;
    std::array<BYTE, spoolhost::kPageDefinitionSize> definition;
    definition.fill(0xEE);
    ASSERT_EQ(m_file.ReadNextRecord(r), 10);
    EXPECT_TRUE(m_file.CopyPageDefinition(r, definition));
    EXPECT_EQ(std::count(definition.begin(), definition.end(), 0x44), 10);
    EXPECT_EQ(std::count(definition.begin(), definition.end(), 0), 388 - 10);

    ASSERT_EQ(m_file.ReadNextRecord(r), 1100);
    ASSERT_FALSE(r.loaded);
    EXPECT_TRUE(m_file.CopyPageDefinition(r, definition));
    EXPECT_EQ(std::count(definition.begin(), definition.end(), 0x55), 388);
    ASSERT_EQ(m_file.ReadNextRecord(r), 1) << "the next record follows the copied one";
    EXPECT_EQ(r.code(), 9);
    EXPECT_EQ(r.payload()[0], 0x66);

    std::array<BYTE, spoolhost::kFormRecordSize> form{};
    auto s = header();
    record(s, 131, 2000, 100, 0x77);
    ASSERT_NE(m_file.Open(save(s.data()).c_str(), false), nullptr);
    ASSERT_EQ(m_file.ReadNextRecord(r), 2000);
    EXPECT_FALSE(m_file.CopyFormRecord(r, form)) << "a short read";
    EXPECT_TRUE(m_events.errors.empty()) << "the job file is cut: see ShortReads";
}

TEST_F(JobFile, OddCodesReportGrowingProgressBelowOneHundred) {
    auto b = header();
    for (int i = 0; i < 10; ++i) record(b, static_cast<std::uint8_t>(i % 2 == 0 ? 1 : 2), 94, 94);
    ASSERT_NE(m_file.Open(save(b.data()).c_str(), false), nullptr);
    EXPECT_EQ(m_file.dataLength(), 1000u);
    QueueCodeRecord r;
    while (m_file.ReadNextRecord(r) >= 0) {
    }
    // Odd records end at 116, 316, ... 916: position x 100 / 1000, each under 100.
    EXPECT_EQ(m_events.percents, (std::vector<WORD>{11, 31, 51, 71, 91}));
    m_events.percents.clear();
    ASSERT_TRUE(m_file.rewindToRecords());
    ASSERT_EQ(m_file.ReadNextRecord(r), 94);
    EXPECT_EQ(m_events.percents, std::vector<WORD>{11}) << "a new pass starts from 0";
}

TEST_F(JobFile, ProgressDoesNotWrapOnLargeFiles) {
    // 50 MB of data: position x 100 in 32 bits would wrap and give a small percent.
    constexpr std::uint32_t kBig = 50u << 20;
    auto b = header();
    record(b, 2, kBig, 0);
    const std::string path = save(b.data());
    fs::resize_file(path, 16 + 6 + kBig);
    {
        std::ofstream f(path, std::ios::binary | std::ios::app);
        const char head[6] = {1, 0, 0, 0, 0, 0};
        f.write(head, 6);
    }
    ASSERT_NE(m_file.Open(path.c_str(), false), nullptr);
    QueueCodeRecord r;
    ASSERT_EQ(m_file.ReadNextRecord(r), kBig);
    ASSERT_TRUE(m_file.SkipPayload(r));
    ASSERT_EQ(m_file.ReadNextRecord(r), 0);
    EXPECT_TRUE(m_events.percents.empty()) << "the end of the file is 100 percent, never reported";
}

TEST_F(JobFile, OnlyRegularFilesOpenAndQuietServersMarkThem) {
    const auto fifo = m_dir.path() / "fifo.tzq";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(m_file.Open(fifo.c_str(), false), nullptr);
    EXPECT_EQ(m_file.Open((m_dir.path() / "none.tzq").c_str(), false), nullptr);
    EXPECT_TRUE(m_events.errors.empty());

    const std::string path = save(header().data());
    HANDLE handle = m_file.Open(path.c_str(), true);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(wflags(handle) & kWioFlagQuiet, kWioFlagQuiet);
    m_file.Close();
    EXPECT_TRUE(m_file.Delete());
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(JobFile, ReadsBackWhatTheJobClientWrites) {
    jobclient::JobFileWriter writer;
    jobclient::DevModeValues values;
    values.device_name = "Raster 300";
    const auto devmode = jobclient::devModeBytes(values);
    writer.printerStrings("Raster 300", "", "FILE:", "raster", "");
    writer.paper(devmode);
    writer.flagsAndCopies(0x300, 2);
    writer.record(61, std::vector<std::uint8_t>(3000, 0x5A));
    writer.documentName(u"Report");
    ASSERT_NE(m_file.Open(save(writer.bytes()).c_str(), false), nullptr);

    QueueCodeRecord r;
    ASSERT_EQ(m_file.ReadNextRecord(r), 26);
    EXPECT_EQ(r.code(), jobclient::kCodePrinterStrings);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.payload().data()), 26),
              std::string("Raster 300\0\0FILE:\0raster\0\0", 26));
    ASSERT_EQ(m_file.ReadNextRecord(r), static_cast<LONGLONG>(devmode.size()));
    EXPECT_EQ(r.code(), jobclient::kCodePaper);
    EXPECT_TRUE(std::equal(devmode.begin(), devmode.end(), r.payload().begin()));
    ASSERT_EQ(m_file.ReadNextRecord(r), 6);
    EXPECT_EQ(r.code(), jobclient::kCodeFlagsAndCopies);
    ASSERT_EQ(m_file.ReadNextRecord(r), 3000);
    EXPECT_FALSE(r.loaded);
    const auto big = m_file.ReadPayload(3000);
    ASSERT_TRUE(big.has_value());
    EXPECT_EQ(big->back(), 0x5A);
    ASSERT_EQ(m_file.ReadNextRecord(r), 13);
    EXPECT_EQ(r.code(), jobclient::kCodeDocumentName);
    EXPECT_EQ(r.payload().back(), 1) << "16-bit name";
    EXPECT_EQ(m_file.ReadNextRecord(r), -1);
    EXPECT_TRUE(m_events.errors.empty());
}

// The page layout writes records to a temporary file and reads them back through the same
// reader, with seeks between: a read sees every byte written before it, across the reader's
// buffer and past it, and a write lands where the reader stands.
TEST_F(JobFile, TemporaryFilesReadBackWritesAcrossSeeks) {
    ASSERT_TRUE(m_file.OpenTemporary());
    std::vector<BYTE> bytes(200000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i * 7 + i / 251);
    ASSERT_EQ(m_file.Write(bytes.data(), 100), 100u);
    ASSERT_TRUE(m_file.Seek(0));
    std::vector<BYTE> got(bytes.size());
    ASSERT_EQ(m_file.Read(got.data(), 10), 10u);
    // Written after a short read: the buffer must not hide it.
    ASSERT_TRUE(m_file.Seek(100));
    ASSERT_EQ(m_file.Write(bytes.data() + 100, static_cast<DWORD>(bytes.size() - 100)),
              bytes.size() - 100);
    EXPECT_EQ(m_file.Tell(), bytes.size());
    EXPECT_EQ(m_file.Size(), bytes.size());
    ASSERT_TRUE(m_file.Seek(5));
    ASSERT_EQ(m_file.Read(got.data() + 5, 70000), 70000u);
    ASSERT_EQ(m_file.Read(got.data() + 70005, 3), 3u);
    ASSERT_EQ(m_file.Read(got.data() + 70008, 129992), 129992u);
    ASSERT_TRUE(m_file.Seek(0));
    ASSERT_EQ(m_file.Read(got.data(), 5), 5u);
    EXPECT_EQ(got, bytes);
    ASSERT_TRUE(m_file.Seek(bytes.size()));
    EXPECT_EQ(m_file.Read(got.data(), 1), 0u);
    // Overwriting bytes already in the buffer.
    const BYTE mark[4] = {1, 2, 3, 4};
    ASSERT_TRUE(m_file.Seek(2));
    ASSERT_EQ(m_file.Write(mark, 4), 4u);
    ASSERT_TRUE(m_file.Seek(0));
    BYTE start[8] = {};
    ASSERT_EQ(m_file.Read(start, 8), 8u);
    EXPECT_EQ(std::vector<BYTE>(start, start + 8),
              (std::vector<BYTE>{bytes[0], bytes[1], 1, 2, 3, 4, bytes[6], bytes[7]}));
    EXPECT_EQ(m_file.Tell(), 8u);
    // Overwriting inside the file leaves its size.
    EXPECT_EQ(m_file.Size(), bytes.size());
}

// The page layout copies records one by one into its temporary files: the file holds them back
// and writes them out in large pieces, so a read after them, anywhere in the file, still sees
// every one, and a write the file system refuses is still told (by a short write, or by the
// events when the bytes go out only for a read).
std::vector<BYTE> smallRecord(std::size_t i) {
    std::vector<BYTE> bytes{static_cast<BYTE>(1 + i % 100), 0};
    const std::uint32_t length = static_cast<std::uint32_t>(i % 40);
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<BYTE>(length >> (8 * k)));
    for (std::uint32_t k = 0; k < length; ++k) bytes.push_back(static_cast<BYTE>(i * 31 + k));
    return bytes;
}

TEST_F(JobFile, RecordsWrittenOneByOneReadBackFromAnywhere) {
    ASSERT_TRUE(m_file.OpenTemporary());
    std::vector<ULONGLONG> offsets;
    for (std::size_t i = 0; i < 5000; ++i) {
        const std::vector<BYTE> bytes = smallRecord(i);
        offsets.push_back(m_file.Tell());
        ASSERT_EQ(m_file.Write(bytes.data(), static_cast<DWORD>(bytes.size())), bytes.size());
        EXPECT_EQ(m_file.Size(), m_file.Tell());
        if (i % 700 == 699) {  // read an earlier record back, then go on writing at the end
            const ULONGLONG end = m_file.Tell();
            const std::size_t earlier = i * 5 / 7;
            ASSERT_TRUE(m_file.Seek(offsets[earlier]));
            QueueCodeRecord record;
            ASSERT_EQ(m_file.ReadNextRecord(record), static_cast<LONGLONG>(earlier % 40)) << i;
            const std::vector<BYTE> expected = smallRecord(earlier);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), record.bytes.begin())) << i;
            ASSERT_TRUE(m_file.Seek(end));
        }
    }
    ASSERT_TRUE(m_file.Seek(0));
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        QueueCodeRecord record;
        ASSERT_EQ(m_file.ReadNextRecord(record), static_cast<LONGLONG>(i % 40)) << i;
        const std::vector<BYTE> expected = smallRecord(i);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), record.bytes.begin())) << i;
    }
    QueueCodeRecord record;
    EXPECT_EQ(m_file.ReadNextRecord(record), -1);
    EXPECT_TRUE(m_events.errors.empty());
}

TEST_F(JobFile, AWriteTheFileSystemRefusesIsTold) {
    // 2,000 records (51 KB) are still held back when the reading starts; 8,000 (204 KB) go out
    // while they are written.
    struct Case {
        rlim_t limit;
        std::size_t records;
    };
    for (const Case c : {Case{0, 2000}, Case{1000, 2000}, Case{20000, 2000}, Case{70000, 8000}}) {
        SCOPED_TRACE("file size limit " + std::to_string(c.limit));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // No test assertions here: the child's answer is its exit status alone.
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit bound{c.limit, c.limit};
            ::setrlimit(RLIMIT_FSIZE, &bound);
            if (!m_file.OpenTemporary()) ::_exit(3);
            bool told = false;
            for (std::size_t i = 0; i < c.records && !told; ++i) {
                const std::vector<BYTE> bytes = smallRecord(i);
                told = m_file.Write(bytes.data(), static_cast<DWORD>(bytes.size())) != bytes.size();
            }
            m_file.Seek(0);
            QueueCodeRecord record;
            while (m_file.ReadNextRecord(record) >= 0) {
            }
            for (const JobFileError& error : m_events.errors)
                told = told || error.message == spoolhost::kMessageShortWrite;
            ::_exit(told ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

}  // namespace
