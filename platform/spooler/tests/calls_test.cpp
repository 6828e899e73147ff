// The spooler calls as callers meet them: buffer sizing, levels, errors, records and jobs.
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gdi/gdi.h"
#include "spooler_fixture.h"

using namespace spooler_test;

namespace {

// One packing call: (buffer, size, needed) → BOOL.
using Call = std::function<BOOL(BYTE*, DWORD, DWORD*)>;

// Every pointer of the packed records must point into the buffer behind the records.
void expectPointersInside(const std::vector<BYTE>& buffer, std::size_t records_end,
                          std::size_t record_size, DWORD count) {
    const BYTE* begin = buffer.data();
    const BYTE* end = begin + buffer.size();
    for (DWORD r = 0; r < count; ++r) {
        // Reads every pointer-sized slot as an address, whatever field it holds. Null, numbers and
        // flags normally fall outside the buffer and are passed over; a value inside it must lie
        // behind the last record.
        for (std::size_t off = 0; off + sizeof(void*) <= record_size; off += sizeof(void*)) {
            const BYTE* p = nullptr;
            // Copied rather than read through a cast, since a byte buffer holds no pointer objects
            // and the slot's alignment need not be assumed.
            std::memcpy(&p, begin + r * record_size + off, sizeof p);
            if (p >= begin && p < end) {
                EXPECT_GE(p, begin + records_end);
            }
        }
    }
}

}  // namespace

// Exercises the public spooler calls against printers from a file, mainly "Laser" and "Proof PS".
// The tests follow the usual Win32 pattern of asking for the size first and then filling a buffer,
// and compare records, error numbers and output files. Some replace the printer file halfway
// through with writePrinters, so later lines of such a test see other printers than the earlier
// ones, and the order of steps matters.
class CallsTest : public SpoolerTest {};

TEST_F(CallsTest, BuffersAreSizedAsWindowsSizesThem) {
    HANDLE laser = open("Laser");
    struct Case {
        const char* name;
        std::size_t record;
        DWORD records;
        Call call;
    };
    // Shared by the enumerating calls below because they need somewhere to put a count; this test
    // does not look at it.
    DWORD returned = 0;
    // Each row gives the fixed record size and the number of records expected: two local printers,
    // three papers on Laser, and one record for calls about a single item.
    const Case cases[] = {
        {"EnumPrinters 1", sizeof(PRINTER_INFO_1A), 2,
         [&](BYTE* b, DWORD s, DWORD* n) {
             return EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 1, b, s, n, &returned);
         }},
        {"EnumPrinters 2", sizeof(PRINTER_INFO_2A), 2,
         [&](BYTE* b, DWORD s, DWORD* n) {
             return EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, b, s, n, &returned);
         }},
        {"EnumPrinters 4", sizeof(PRINTER_INFO_4A), 2,
         [&](BYTE* b, DWORD s, DWORD* n) {
             return EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, b, s, n, &returned);
         }},
        {"EnumPrinters 5", sizeof(PRINTER_INFO_5A), 2,
         [&](BYTE* b, DWORD s, DWORD* n) {
             return EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, b, s, n, &returned);
         }},
        {"GetPrinter 2", sizeof(PRINTER_INFO_2A), 1,
         [&](BYTE* b, DWORD s, DWORD* n) { return GetPrinterA(laser, 2, b, s, n); }},
        {"GetPrinter 5", sizeof(PRINTER_INFO_5A), 1,
         [&](BYTE* b, DWORD s, DWORD* n) { return GetPrinterA(laser, 5, b, s, n); }},
        {"GetPrinterDriver 2", sizeof(DRIVER_INFO_2A), 1,
         [&](BYTE* b, DWORD s, DWORD* n) { return GetPrinterDriverA(laser, nullptr, 2, b, s, n); }},
        {"EnumForms 1", sizeof(FORM_INFO_1A), 3,
         [&](BYTE* b, DWORD s, DWORD* n) { return EnumFormsA(laser, 1, b, s, n, &returned); }},
        {"GetForm 1", sizeof(FORM_INFO_1A), 1,
         [&](BYTE* b, DWORD s, DWORD* n) { return GetFormA(laser, "A5", 1, b, s, n); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD needed = 0;
        // Cleared so that an error left by the previous row cannot satisfy the check.
        SetLastError(0);
        EXPECT_FALSE(c.call(nullptr, 0, &needed));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        // Strictly greater, because the text the records point to needs room behind them.
        ASSERT_GT(needed, c.record * c.records);

        // One byte too few must fail as a whole. The filler shows that nothing was written, and
        // the reported size must equal the one from the null call.
        std::vector<BYTE> shorter(needed - 1, 0xAB);
        DWORD again = 0;
        EXPECT_FALSE(c.call(shorter.data(), needed - 1, &again));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(again, needed);
        EXPECT_EQ(std::count(shorter.begin(), shorter.end(), 0xAB),
                  static_cast<long>(shorter.size()));

        // Exactly the reported size must do, so a size estimated too low shows up here.
        std::vector<BYTE> exact(needed, 0xAB);
        ASSERT_TRUE(c.call(exact.data(), needed, &again)) << GetLastError();
        EXPECT_EQ(again, needed);
        expectPointersInside(exact, c.record * c.records, c.record, c.records);
    }
    EXPECT_TRUE(ClosePrinter(laser));
}

TEST_F(CallsTest, RecordsDescribeThePrinter) {
    DWORD needed = 0, count = 0;
    // Expected to fail for want of a buffer; only `needed` matters.
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(
        EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count));
    ASSERT_EQ(count, 2u);
    PRINTER_INFO_2A laser;
    // This copies the record but not its text: the pointers still lead into `buffer`, so they are
    // good only until the buffer is written again.
    std::memcpy(&laser, buffer.data(), sizeof laser);
    EXPECT_STREQ(laser.pPrinterName, "Laser");
    EXPECT_STREQ(laser.pDriverName, "Test Raster");
    EXPECT_STREQ(laser.pPortName, "spool:laser");
    EXPECT_STREQ(laser.pComment, "desk");
    EXPECT_TRUE(laser.Attributes & PRINTER_ATTRIBUTE_DEFAULT);
    ASSERT_NE(laser.pDevMode, nullptr);
    EXPECT_STREQ(laser.pDevMode->dmDeviceName, "Laser");
    EXPECT_EQ(laser.pDevMode->dmSize, sizeof(DEVMODEA));
    // The private part behind the DEVMODEA must have the same size in the record and in the
    // capability answer, since callers use either to allocate.
    EXPECT_EQ(laser.pDevMode->dmDriverExtra,
              DeviceCapabilitiesA("Laser", nullptr, DC_EXTRA, nullptr, nullptr));
    EXPECT_EQ(laser.pDevMode->dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(laser.pDevMode->dmPaperWidth, 2100);
    // Callers read the DEVMODE through this pointer, and a misaligned one would make that
    // undefined.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(laser.pDevMode) % alignof(DEVMODEA), 0u);

    // Only the default, with the default flag.
    ASSERT_TRUE(
        EnumPrintersA(PRINTER_ENUM_DEFAULT, nullptr, 4, buffer.data(), needed, &needed, &count));
    // The buffer sized for two level 2 records is reused for one smaller record. `needed` is
    // passed by value as the size before the call overwrites it.
    ASSERT_EQ(count, 1u);
    PRINTER_INFO_4A def;
    std::memcpy(&def, buffer.data(), sizeof def);
    EXPECT_STREQ(def.pPrinterName, "Laser");

    char name[64];
    // Too small on purpose. The failed call replaces 3 with 6, five letters and the zero, and the
    // second call uses that value.
    DWORD size = 3;
    EXPECT_FALSE(GetDefaultPrinterA(name, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, 6u);
    ASSERT_TRUE(GetDefaultPrinterA(name, &size));
    EXPECT_STREQ(name, "Laser");
    char device[128];
    // 5 + 1 + 11 + 1 + 11 = 29 characters; the terminating zero is not counted.
    EXPECT_EQ(GetProfileStringA("windows", "device", "", device, sizeof device), 29u);
    EXPECT_STREQ(device, "Laser,Test Raster,spool:laser");
    // A key other than "device" returns the fallback, here the four letters of "none".
    EXPECT_EQ(GetProfileStringA("windows", "other", "none", device, sizeof device), 4u);

    HANDLE h = open("Laser");
    // The paper is called "A5", so the lookup has to ignore case.
    ASSERT_TRUE(GetFormA(h, "a5", 1, buffer.data(), static_cast<DWORD>(buffer.size()), &needed));
    FORM_INFO_1A form;
    std::memcpy(&form, buffer.data(), sizeof form);
    EXPECT_STREQ(form.pName, "A5");
    // A width of 148 mm in thousandths of a millimetre. The area below starts 5 mm in and ends 5
    // mm before the length of 210 mm.
    EXPECT_EQ(form.Size.cx, 148000);
    EXPECT_EQ(form.ImageableArea.left, 5000);
    EXPECT_EQ(form.ImageableArea.bottom, 205000);
    EXPECT_FALSE(GetFormA(h, "B7", 1, buffer.data(), static_cast<DWORD>(buffer.size()), &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FORM_NAME);
    ClosePrinter(h);
}

TEST_F(CallsTest, ErrorsCarryTheWin32Numbers) {
    HANDLE h = reinterpret_cast<HANDLE>(1);
    EXPECT_FALSE(OpenPrinterA("Nobody", &h, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
    // This call has no BOOL result: -1 is the failure, with the reason in the last error.
    EXPECT_EQ(DeviceCapabilitiesA("Nobody", nullptr, DC_PAPERS, nullptr, nullptr), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);

    DWORD needed = 0, count = 0;
    HANDLE bogus = reinterpret_cast<HANDLE>(0x12340);
    EXPECT_FALSE(GetPrinterA(bogus, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(ClosePrinter(bogus));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    HANDLE laser = open("Laser");
    struct Level {
        const char* name;
        std::function<BOOL()> call;
    };
    // All rows pass a null buffer of size 0, so they also show that the level is refused before
    // the size is considered; otherwise the error would be ERROR_INSUFFICIENT_BUFFER.
    const Level levels[] = {
        {"EnumPrinters 3",
         [&] {
             return EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 3, nullptr, 0, &needed, &count);
         }},
        {"GetPrinter 7", [&] { return GetPrinterA(laser, 7, nullptr, 0, &needed); }},
        {"GetPrinterDriver 3",
         [&] { return GetPrinterDriverA(laser, nullptr, 3, nullptr, 0, &needed); }},
        {"EnumForms 2", [&] { return EnumFormsA(laser, 2, nullptr, 0, &needed, &count); }},
        {"EnumJobs 2", [&] { return EnumJobsA(laser, 0, 10, 2, nullptr, 0, &needed, &count); }},
    };
    for (const Level& l : levels) {
        SCOPED_TRACE(l.name);
        EXPECT_FALSE(l.call());
        EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
    }

    // The printer went away while its handle was open.
    writePrinters(R"({"printers": []})");
    // The handle itself is still valid, so the error concerns the printer's name and not the
    // handle, and closing it must still succeed.
    EXPECT_FALSE(GetPrinterA(laser, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
    EXPECT_TRUE(ClosePrinter(laser));

    // A fault knob refuses the printer, another takes the spooler down.
    writePrinters(R"({"printers": [{"name": "Locked", "papers": [{"id": 9, "size": [2100, 2970]}],
                                   "faults": {"open_error": 5}}]})");
    EXPECT_FALSE(OpenPrinterA("Locked", &h, nullptr));
    // The knob's value 5 is the number of ERROR_ACCESS_DENIED and reaches the caller untranslated.
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    writePrinters(R"({"spooler_down": true, "printers": []})");
    EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 1, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);

    testing_support::ScopedEnv none("FLARION_SPOOLER", "nothing");
    EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 1, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
    char name[8];
    // Large enough for the size not to be the first complaint in sight: the failure has to come
    // from the missing spooler.
    DWORD size = sizeof name;
    EXPECT_FALSE(GetDefaultPrinterA(name, &size));
    EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
}

TEST_F(CallsTest, DeviceCapabilitiesAnswerEveryIndexCallersAsk) {
    struct Case {
        const char* printer;
        WORD index;
        int count;
    };
    const int fields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_SCALE |
                       DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX |
                       DM_YRESOLUTION | DM_TTOPTION | DM_COLLATE | DM_FORMNAME | DM_MEDIATYPE;
    // With a null output pointer the return value is the whole answer: a count for lists, the
    // value itself for single properties. The extents pack the width in the low word and the
    // length in the high word, each taken over all papers. Index 99 stands for one the call does
    // not know.
    const Case cases[] = {
        {"Laser", DC_FIELDS, fields},
        {"Laser", DC_PAPERS, 3},
        {"Laser", DC_PAPERSIZE, 3},
        {"Laser", DC_PAPERNAMES, 3},
        {"Laser", DC_MINEXTENT, static_cast<int>(MAKELONG(1000, 1500))},
        {"Laser", DC_MAXEXTENT, static_cast<int>(MAKELONG(2100, 2970))},
        {"Laser", DC_BINS, 2},
        {"Laser", DC_BINNAMES, 2},
        {"Laser", DC_ENUMRESOLUTIONS, 2},
        {"Laser", DC_DUPLEX, 1},
        {"Laser", DC_ORIENTATION, 90},
        {"Laser", DC_COPIES, 50},
        {"Laser", DC_COLLATE, 1},
        {"Laser", DC_COLORDEVICE, 1},
        {"Laser", DC_SIZE, 156},
        {"Laser", DC_VERSION, DM_SPECVERSION},
        {"Proof PS", DC_BINS, 0},  // never -1: no bins is an answer
        {"Proof PS", DC_BINNAMES, 0},
        {"Proof PS", DC_DUPLEX, 0},
        {"Proof PS", DC_COLORDEVICE, 0},
        {"Laser", 99, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.printer) + " " + std::to_string(c.index));
        EXPECT_EQ(DeviceCapabilitiesA(c.printer, nullptr, c.index, nullptr, nullptr), c.count);
    }

    // The output parameter is a char pointer whatever the element type, and no size is passed, so
    // the caller must allocate for the count obtained before.
    std::vector<WORD> ids(3);
    ASSERT_EQ(DeviceCapabilitiesA("Laser", nullptr, DC_PAPERS, reinterpret_cast<char*>(ids.data()),
                                  nullptr),
              3);
    // The order matters: entry 1 of the sizes below has to belong to paper 11, and entry 2 of the
    // names to paper 300.
    EXPECT_EQ(ids, (std::vector<WORD>{9, 11, 300}));
    std::vector<POINT> sizes(3);
    DeviceCapabilitiesA("Laser", nullptr, DC_PAPERSIZE, reinterpret_cast<char*>(sizes.data()),
                        nullptr);
    EXPECT_EQ(sizes[1].x, 1480);
    EXPECT_EQ(sizes[1].y, 2100);
    // Names sit in slots of fixed width, so the third starts at twice kPaperNameChars. The 'x'
    // filler makes a missing terminator visible.
    std::vector<char> names(3 * kPaperNameChars, 'x');
    DeviceCapabilitiesA("Laser", nullptr, DC_PAPERNAMES, names.data(), nullptr);
    EXPECT_STREQ(names.data() + kPaperNameChars * 2, "Card");
    std::vector<char> bins(2 * kBinNameChars, 'x');
    DeviceCapabilitiesA("Laser", nullptr, DC_BINNAMES, bins.data(), nullptr);
    EXPECT_STREQ(bins.data() + kBinNameChars, "Tray 1");
    LONG resolutions[4] = {};
    DeviceCapabilitiesA("Laser", nullptr, DC_ENUMRESOLUTIONS, reinterpret_cast<char*>(resolutions),
                        nullptr);
    // Resolutions come as x, y pairs of LONG, so element 2 is the x of the second one.
    EXPECT_EQ(resolutions[2], 200);

    // A driver that cannot answer an index; DC_BINS is not among the indexes it may refuse.
    writePrinters(R"({"printers": [{"name": "Odd", "papers": [{"id": 9, "size": [2100, 2970]}],
                                   "faults": {"answer_minus_one": [5, 6, 17]}}]})");
    // The list names 5, 6 and 17, that is DC_MAXEXTENT, DC_BINS and DC_ORIENTATION. The first and
    // last give -1, while DC_BINS still answers 0 because this printer has no bins.
    EXPECT_EQ(DeviceCapabilitiesA("Odd", nullptr, DC_MAXEXTENT, nullptr, nullptr), -1);
    EXPECT_EQ(DeviceCapabilitiesA("Odd", nullptr, DC_ORIENTATION, nullptr, nullptr), -1);
    EXPECT_EQ(DeviceCapabilitiesA("Odd", nullptr, DC_BINS, nullptr, nullptr), 0);
}

TEST_F(CallsTest, AJobIsSpoolingExactlyWhileItsDocumentIsOpen) {
    HANDLE laser = open("Laser");
    // A fresh query at each use, so every check sees the queue as it is at that moment.
    auto jobs = [&] { return jobsOf(laser); };
    EXPECT_TRUE(jobs()->list.empty());

    HDC dc = CreateDCA(nullptr, "Laser", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOA info{sizeof(DOCINFOA), "Quarterly report", nullptr, nullptr, 0};
    const int job = StartDocA(dc, &info);
    ASSERT_GT(job, 0);
    {
        // The result is kept in `all` because `list` is only a reference into it.
        const auto all = jobs();
        const auto& list = all->list;
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].JobId, static_cast<DWORD>(job));
        EXPECT_EQ(list[0].Status, JOB_STATUS_SPOOLING);
        EXPECT_STREQ(list[0].pDocument, "Quarterly report");
        EXPECT_EQ(list[0].Position, 1u);
    }
    EXPECT_TRUE(SetJobA(laser, static_cast<DWORD>(job), 0, nullptr, JOB_CONTROL_PAUSE));
    // Pausing adds a bit and leaves the spooling bit set, since the document is still open.
    EXPECT_EQ(jobs()->list.at(0).Status, JOB_STATUS_SPOOLING | JOB_STATUS_PAUSED);
    EXPECT_TRUE(SetJobA(laser, static_cast<DWORD>(job), 0, nullptr, JOB_CONTROL_RESUME));
    // One past the only job is an id the printer does not have.
    EXPECT_FALSE(SetJobA(laser, static_cast<DWORD>(job) + 1, 0, nullptr, JOB_CONTROL_PAUSE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    EXPECT_EQ(StartPage(dc), 1);
    Rectangle(dc, 10, 10, 100, 100);
    EXPECT_EQ(EndPage(dc), 1);
    EXPECT_EQ(EndDoc(dc), 1);
    // The job leaves the queue when EndDoc returns, and the file is already there by then, named
    // after the job id and the document.
    EXPECT_TRUE(jobs()->list.empty());
    EXPECT_TRUE(std::filesystem::exists(out() / (std::to_string(job) + "-Quarterly report.pdf")));

    // A cancelled job leaves no document.
    const int second = StartDocA(dc, &info);
    StartPage(dc);
    EndPage(dc);
    EXPECT_TRUE(SetJobA(laser, static_cast<DWORD>(second), 0, nullptr, JOB_CONTROL_CANCEL));
    // Cancelling does not remove the job at once: it stays listed as deleting until the program
    // ends its document.
    EXPECT_EQ(jobs()->list.at(0).Status, JOB_STATUS_SPOOLING | JOB_STATUS_DELETING);
    // EndDoc is how the program learns of the cancellation, through a result of 0 or less.
    EXPECT_LE(EndDoc(dc), 0);
    EXPECT_TRUE(jobs()->list.empty());
    EXPECT_FALSE(
        std::filesystem::exists(out() / (std::to_string(second) + "-Quarterly report.pdf")));
    DeleteDC(dc);
    ClosePrinter(laser);
}

TEST_F(CallsTest, OneScopeListsThePrintersOnce) {
    // A printer file that changes between two calls of one scope: both answer the first list;
    // the next scope sees the change.
    const auto names = [] {
        DWORD needed = 0, count = 0;
        // The size and the records come from two separate calls. Within one scope both see the
        // same list, so the size cannot go stale between them.
        EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
        std::vector<BYTE> buffer(needed);
        EXPECT_TRUE(
            EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &count));
        return count;
    };
    {
        platform::spooler::PrinterListScope scope;
        EXPECT_EQ(names(), 2u);
        writePrinters(R"({"printers": []})");
        // The file is already empty here; two printers mean the answer came from the scope's list.
        EXPECT_EQ(names(), 2u);
        char device[64] = {};
        // The profile string also looks up the default printer and has to follow the scope, or it
        // would return the empty fallback.
        GetProfileStringA("windows", "device", "", device, sizeof device);
        EXPECT_STREQ(device, "Laser,Test Raster,spool:laser");
        {
            // A nested scope joins the list already held. The check after its end shows that
            // closing it does not release the outer scope's list.
            platform::spooler::PrinterListScope inner;
            EXPECT_EQ(names(), 2u);
        }
        EXPECT_EQ(names(), 2u);
    }
    DWORD needed = 0, count = 0;
    // With no printers there is nothing to pack, so a null buffer of size 0 is enough and the call
    // succeeds instead of asking for more room.
    EXPECT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count));
    EXPECT_EQ(count, 0u);
}
