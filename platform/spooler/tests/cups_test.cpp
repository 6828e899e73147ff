// The CUPS backend against a private scheduler and an IPP Everywhere printer, compared with
// what the CUPS tools report.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backend.h"
#include "platform/gdi/gdi.h"
#include "spooler_fixture.h"
#include "testing/private_cupsd.h"

using namespace spooler_test;

namespace {

// Calls GetPrinter twice, once with no buffer to learn the size and once to fill it. The returned
// struct is a copy, but its strings and pDevMode still point into the caller's buffer, so that
// buffer must outlive the result, and a second call with the same buffer makes the earlier
// result's pointers stale.
PRINTER_INFO_2A infoOf(const char* name, std::vector<BYTE>& buffer) {
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterA(name, &h, nullptr)) << GetLastError();
    DWORD needed = 0;
    // With no buffer this call fails by design. Only the size it leaves in needed matters, so its
    // result is not checked.
    GetPrinterA(h, 2, nullptr, 0, &needed);
    buffer.resize(needed);
    EXPECT_TRUE(GetPrinterA(h, 2, buffer.data(), needed, &needed));
    ClosePrinter(h);
    PRINTER_INFO_2A info{};
    std::memcpy(&info, buffer.data(), sizeof info);
    return info;
}

// The document file ("d...") the scheduler received last in its spool folder; empty when none.
std::filesystem::path newestDocument(const std::filesystem::path& spool) {
    std::filesystem::path newest_file;
    // Starting from the smallest possible time lets the first matching file win at once. On equal
    // times the file visited later wins.
    std::filesystem::file_time_type newest = std::filesystem::file_time_type::min();
    // Directory iteration has no defined order, so write times decide. The rfind call with
    // position 0 can match only at the start of the name, which makes it a prefix test.
    for (const auto& entry : std::filesystem::directory_iterator(spool))
        if (entry.path().filename().string().rfind("d", 0) == 0 &&
            entry.last_write_time() >= newest) {
            newest = entry.last_write_time();
            newest_file = entry.path();
        }
    return newest_file;
}

}  // namespace

// All tests share one private scheduler with up to three queues, set up once for the suite, while
// the environment that points the code at it is set anew for each test. Queue state therefore
// carries over from test to test. One that stops a queue has to remove its jobs and start the
// queue again before it ends, or the next test finds leftovers.
class CupsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_cups = new testing_support::PrivateCupsd();
        // Without a scheduler no queues are made. SetUp makes the same check for each test and
        // skips it with the reason.
        if (!s_cups->running()) return;
        // The Raw queue gets no model, so the scheduler passes documents on without filtering
        // them.
        const std::string out = (s_cups->folder() / "out" / "raw.bin").string();
        s_cups->command("lpadmin -p Raw -E -v file://" + out);
        // A PostScript queue described by the generic PPD that CUPS itself ships.
        s_cups->command(
            "lpadmin -p Generic -E -v file:///dev/null -m drv:///sample.drv/generic.ppd");
        // The tests of the default printer count on Generic being the scheduler's choice.
        s_cups->command("lpadmin -d Generic");
        // ippeveprinter needs DNS-SD, which a machine without a running mDNS daemon lacks.
        s_ipp = s_cups->startIppPrinter("Flarion Test IPP");
        // The model "everywhere" is built from what the printer itself answers, so the printer has
        // to be up before this command runs. Without it the Everywhere queue does not exist.
        if (s_ipp) s_cups->command("lpadmin -p Everywhere -E -v " + *s_ipp + " -m everywhere");
    }
    static void TearDownTestSuite() {
        delete s_cups;
        s_cups = nullptr;
    }
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so the variables below are not set, and gtest does not
        // run the test body.
        if (!s_cups->running()) GTEST_SKIP() << s_cups->error();
        // Both the CUPS library and its command-line tools read CUPS_SERVER, which keeps the code
        // under test away from the machine's own scheduler.
        m_env.emplace("CUPS_SERVER", s_cups->server());
        m_spooler.emplace("FLARION_SPOOLER", "cups");
    }

    static testing_support::PrivateCupsd* s_cups;
    // Empty when the IPP printer could not start. Code that uses the Everywhere queue must look
    // here first.
    static std::optional<std::string> s_ipp;
    // Optional because the values are known only once the scheduler is running. Each test has its
    // own fixture object, so these last for one test.
    std::optional<testing_support::ScopedEnv> m_env;
    std::optional<testing_support::ScopedEnv> m_spooler;
};

testing_support::PrivateCupsd* CupsTest::s_cups = nullptr;
std::optional<std::string> CupsTest::s_ipp;

// Checks names, default and level 2 details in turn, each against what lpstat or the lpadmin
// commands of the suite's setup say.
TEST_F(CupsTest, NamesAndDefaultAreThoseOfLpstat) {
    // lpstat -e prints one destination name on each line. The list built below takes the same
    // form, so comparing the two whole strings checks the order as well as the names.
    const std::string names = s_cups->command("lpstat -e");
    EXPECT_NE(names.find("Generic"), std::string::npos) << names;
    DWORD needed = 0, count = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(
        EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &count))
        << GetLastError();
    std::string ours;
    for (DWORD i = 0; i < count; ++i) {
        PRINTER_INFO_4A info;
        // The fixed-size structs lie side by side at the front of the buffer, so entry i starts at
        // i times the struct size. Their name pointers lead into the same buffer, which must stay
        // alive while they are read.
        std::memcpy(&info, buffer.data() + i * sizeof info, sizeof info);
        ours += std::string(info.pPrinterName) + "\n";
    }
    EXPECT_EQ(ours, names);
    char name[256];
    DWORD size = sizeof name;
    ASSERT_TRUE(GetDefaultPrinterA(name, &size));
    // The expected text holds the whole line with its newline, so a default with a longer name
    // that merely begins the same would fail.
    EXPECT_EQ("system default destination: " + std::string(name) + "\n",
              s_cups->command("lpstat -d"));

    std::vector<BYTE> keep;
    // The port is the device URI given to lpadmin, and the driver name comes from the generic PPD.
    const PRINTER_INFO_2A info = infoOf("Generic", keep);
    EXPECT_STREQ(info.pPortName, "file:///dev/null");
    EXPECT_STREQ(info.pDriverName, "Generic PostScript Printer");
    EXPECT_TRUE(info.Attributes & PRINTER_ATTRIBUTE_DEFAULT);
    ASSERT_NE(info.pDevMode, nullptr);
    EXPECT_STREQ(info.pDevMode->dmDeviceName, "Generic");
}

TEST_F(CupsTest, MediaSidesAndColourAreThoseThePrinterReports) {
    int status = 0;
    const std::string attributes = s_cups->command(
        "ipptool -tv ipp://" + s_cups->server() + "/printers/Generic get-printer-attributes.test",
        &status);
    ASSERT_EQ(status, 0) << attributes;
    // Cuts one attribute's line out of the ipptool output, which prints it as a name, a type in
    // parentheses and the values. Searching for the name with " (" after it passes over longer
    // names that start alike. An attribute that is absent gives an empty string, so the searches
    // for a value in it fail and the expected capability becomes 0.
    const auto line = [&](const char* name) {
        const auto at = attributes.find(std::string(name) + " (");
        return at == std::string::npos ? std::string()
                                       : attributes.substr(at, attributes.find('\n', at) - at);
    };
    const std::string media = line("media-supported");
    // With no output buffer DC_PAPERS returns the number of papers, which later sizes the id
    // array.
    const int papers = DeviceCapabilitiesA("Generic", nullptr, DC_PAPERS, nullptr, nullptr);
    ASSERT_GT(papers, 0);
    // DeviceCapabilities gives papers as numbers, while ipptool prints keywords. The backend's own
    // printer list has the keywords, so the comparison goes through it. The set stays in scope for
    // as long as printer is used.
    auto set = platform::spooler::currentPrinters();
    ASSERT_TRUE(set);
    const auto* printer = set->find("Generic");
    ASSERT_NE(printer, nullptr);
    for (const auto& paper : printer->papers) {
        SCOPED_TRACE(paper.keyword);
        EXPECT_NE(media.find(paper.keyword), std::string::npos) << media;
    }
    // The capability is a plain 1 or 0, so the search result is turned into the same form.
    EXPECT_EQ(DeviceCapabilitiesA("Generic", nullptr, DC_DUPLEX, nullptr, nullptr),
              line("sides-supported").find("two-sided-long-edge") != std::string::npos ? 1 : 0);
    EXPECT_EQ(DeviceCapabilitiesA("Generic", nullptr, DC_COLORDEVICE, nullptr, nullptr),
              line("print-color-mode-supported").find("color") != std::string::npos ? 1 : 0);
    // A4 and Letter are standard sizes and keep their standard ids.
    std::vector<WORD> ids(static_cast<std::size_t>(papers));
    // DC_PAPERS writes an array of WORDs through a char pointer, hence the cast. The array must
    // hold as many entries as the earlier call counted.
    DeviceCapabilitiesA("Generic", nullptr, DC_PAPERS, reinterpret_cast<char*>(ids.data()),
                        nullptr);
    EXPECT_NE(std::find(ids.begin(), ids.end(), DMPAPER_A4), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), DMPAPER_LETTER), ids.end());
    // A count of 0 passes, since a queue may name no trays. A negative result means the call
    // failed.
    EXPECT_GE(DeviceCapabilitiesA("Generic", nullptr, DC_BINS, nullptr, nullptr), 0);
}

// Follows one document into the stopped Raw queue, then through the job list to its cancellation,
// and after that sends a second one to the IPP printer if there is one.
TEST_F(CupsTest, DocumentsReachTheQueues) {
    // The document reaches the queue as it left us: with the queue stopped, the scheduler keeps
    // the bytes it received in its spool folder.
    s_cups->command("cupsdisable Raw");
    HDC dc = CreateDCA(nullptr, "Raw", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOA info{sizeof(DOCINFOA), "raw test", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    StartPage(dc);
    Rectangle(dc, 10, 10, 50, 50);
    EndPage(dc);
    // The job is handed over in EndDoc, so the spool folder is searched only after it has
    // succeeded.
    ASSERT_EQ(EndDoc(dc), 1) << GetLastError();
    DeleteDC(dc);
    std::filesystem::path spooled;
    for (const auto& entry : std::filesystem::directory_iterator(s_cups->folder() / "spool"))
        if (entry.path().filename().string().rfind("d", 0) == 0) spooled = entry.path();
    ASSERT_FALSE(spooled.empty());
    int status = 0;
    // qpdf exits with 0 only when it finds no errors and no warnings, so this shows that the
    // spooled document is a well-formed PDF.
    const std::string check = run("qpdf --check '" + spooled.string() + "'", &status);
    EXPECT_EQ(status, 0) << check;
    const std::string queued = s_cups->command("lpstat -o Raw");
    EXPECT_NE(queued.find("Raw-"), std::string::npos) << queued;
    // The held job is in the printer's job list, and SetJob cancels it.
    HANDLE raw = nullptr;
    ASSERT_TRUE(OpenPrinterA("Raw", &raw, nullptr));
    DWORD needed = 0, count = 0;
    // Asks for up to 100 jobs from index 0 at level 1, first for the size alone.
    EnumJobsA(raw, 0, 100, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(EnumJobsA(raw, 0, 100, 1, buffer.data(), needed, &needed, &count));
    ASSERT_EQ(count, 1u);
    JOB_INFO_1A job;
    std::memcpy(&job, buffer.data(), sizeof job);
    EXPECT_STREQ(job.pDocument, "raw test");
    // The job id must be the scheduler's own number: for id 7, lpstat lists "Raw-7". SetJob below
    // depends on the same number.
    EXPECT_NE(queued.find("Raw-" + std::to_string(job.JobId)), std::string::npos);
    EXPECT_TRUE(SetJobA(raw, job.JobId, 0, nullptr, JOB_CONTROL_CANCEL)) << GetLastError();
    // The buffer from before is large enough, since the list can only have become shorter. An
    // empty list is a success with a count of 0, not a failure.
    EXPECT_TRUE(EnumJobsA(raw, 0, 100, 1, buffer.data(), needed, &needed, &count));
    EXPECT_EQ(count, 0u);
    ClosePrinter(raw);
    // The queue starts again only after the job is cancelled, so nothing is printed.
    s_cups->command("cupsenable Raw");

    // The IPP printer gets the job with our copies and sides.
    if (!s_ipp) GTEST_SKIP() << "ippeveprinter could not start (it needs DNS-SD)";
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    // Only members flagged in dmFields count, so copies and sides need their flags as well as
    // their values. DMDUP_VERTICAL is binding on the long edge.
    dm.dmFields = DM_COPIES | DM_DUPLEX;
    dm.dmCopies = 2;
    dm.dmDuplex = DMDUP_VERTICAL;
    dc = CreateDCA(nullptr, "Everywhere", nullptr, &dm);
    ASSERT_NE(dc, nullptr);
    DOCINFOA ipp{sizeof(DOCINFOA), "ipp test", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &ipp), 0);
    StartPage(dc);
    EndPage(dc);
    ASSERT_EQ(EndDoc(dc), 1) << GetLastError();
    DeleteDC(dc);
    std::string jobs;
    // The scheduler delivers the job in its own time after EndDoc returns, so the printer is asked
    // up to 100 times with 100 ms between, about ten seconds plus the time the commands take.
    // which-jobs=all is needed because the job may already be finished when it is looked for.
    for (int i = 0; i < 100; ++i) {
        jobs = s_cups->command("ipptool -tv " + *s_ipp + " -d which-jobs=all get-jobs.test");
        if (jobs.find("ipp test") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(jobs.find("ipp test"), std::string::npos) << jobs;
}

TEST_F(CupsTest, APartOfTheJobListIsThatPartOfTheQueue) {
    // The scheduler is asked for no more jobs than reach the last one wanted.
    s_cups->command("cupsdisable Raw");
    // With the queue stopped the three jobs stay in it, in the order they were sent, which gives
    // the cases below a fixed list to cut from.
    for (const char* title : {"one", "two", "three"})
        s_cups->command(std::string("lp -d Raw -t ") + title + " /etc/hostname");
    HANDLE raw = nullptr;
    ASSERT_TRUE(OpenPrinterA("Raw", &raw, nullptr));
    struct Case {
        DWORD first, count;
        std::vector<std::string> titles;
    };
    // The first number is a zero-based index and the second a limit. {1, 5} skips "one" and gets
    // the two jobs that are left, though five were asked for. {3, 1} starts just past the end and
    // must succeed with nothing.
    const Case cases[] = {
        {0, 0xFFFFFFFF, {"one", "two", "three"}},
        {0, 1, {"one"}},
        {1, 1, {"two"}},
        {1, 5, {"two", "three"}},
        {3, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.count));
        DWORD needed = 0, count = 0;
        EnumJobsA(raw, c.first, c.count, 1, nullptr, 0, &needed, &count);
        // The buffer may be empty when no job falls in the range, and the second call must still
        // succeed.
        std::vector<BYTE> buffer(needed);
        ASSERT_TRUE(EnumJobsA(raw, c.first, c.count, 1, buffer.data(), needed, &needed, &count));
        std::vector<std::string> titles;
        for (DWORD i = 0; i < count; ++i) {
            JOB_INFO_1A job;
            std::memcpy(&job, buffer.data() + i * sizeof job, sizeof job);
            titles.emplace_back(job.pDocument);
            // Position counts from 1 within the whole queue, not within the part returned. For {1,
            // 5} the two entries have positions 2 and 3.
            EXPECT_EQ(job.Position, c.first + i + 1);
        }
        EXPECT_EQ(titles, c.titles);
    }
    ClosePrinter(raw);
    // Cancelling comes before enabling, or the scheduler would start printing the waiting jobs.
    s_cups->command("cancel -a Raw");
    s_cups->command("cupsenable Raw");
}

TEST_F(CupsTest, APageOfShapesAndTextReachesTheQueueAsPathsAndText) {
    // What the queue receives is the page's drawing, not a picture of it: text in an embedded
    // face that outside tools read back, shapes as paths, on the DEVMODE's paper.
    s_cups->command("cupsdisable Raw");
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    dm.dmFields = DM_PAPERSIZE;
    dm.dmPaperSize = DMPAPER_A4;
    HDC dc = CreateDCA(nullptr, "Raw", nullptr, &dm);
    ASSERT_NE(dc, nullptr);
    DOCINFOA info{sizeof(DOCINFOA), "vector test", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    StartPage(dc);
    // A negative height asks for the character height. A sixth of an inch is 12 points, so at 600
    // dots per inch the height is -100.
    HFONT font = CreateFontA(-GetDeviceCaps(dc, LOGPIXELSY) / 6, 0, 0, 0, FW_NORMAL, 0, 0, 0,
                             ANSI_CHARSET, 0, 0, 0, 0, "Liberation Sans");
    HGDIOBJ old_font = SelectObject(dc, font);
    const char text[] = "Quarterly report 2026";
    // The array's size includes the terminating zero, which is not to be drawn: 22 bytes make 21
    // characters.
    ASSERT_TRUE(TextOutA(dc, 100, 100, text, static_cast<int>(sizeof text - 1)));
    HBRUSH red = CreateSolidBrush(RGB(200, 30, 30));
    HGDIOBJ old_brush = SelectObject(dc, red);
    Rectangle(dc, 100, 300, 600, 500);
    Ellipse(dc, 100, 600, 600, 900);
    // GDI objects must not be deleted while selected into a DC, so the old ones go back first.
    SelectObject(dc, old_brush);
    SelectObject(dc, old_font);
    DeleteObject(red);
    DeleteObject(font);
    EndPage(dc);
    ASSERT_EQ(EndDoc(dc), 1) << GetLastError();
    DeleteDC(dc);

    // The spool folder is shared by the suite, so the document is picked by its write time.
    const std::filesystem::path spooled = newestDocument(s_cups->folder() / "spool");
    ASSERT_FALSE(spooled.empty());
    const std::string file = "'" + spooled.string() + "'";
    EXPECT_NE(run("pdftotext " + file + " -").find(text), std::string::npos);
    // One face, embedded as a subset; no picture at all.
    const std::string fonts = run("pdffonts " + file);
    EXPECT_NE(fonts.find("LiberationSans"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find(" yes "), std::string::npos) << fonts;
    const std::string images = run("pdfimages -list " + file);
    // pdfimages -list prints two heading lines even when there are no images, so exactly two
    // newlines mean none were found.
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2) << images;
    // A4 is 210 × 297 mm: 595.28 × 841.89 points.
    expectPageSize(run("pdfinfo " + file), 595.276, 841.89);
    s_cups->command("cancel -a Raw");
    s_cups->command("cupsenable Raw");
}

// The DC receives drawing and pass-through data in turn. Only the latter may arrive in the queue,
// and no PDF may appear on the way.
TEST_F(CupsTest, PassedThroughPostScriptIsTheDocumentAndNoPdfIsDrawnBesideIt) {
    // On a PostScript queue the bytes passed through are the document; the pages drawn on the
    // DC beside them are not made into a PDF that would only be thrown away.
    testing_support::TempDir runtime;
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    // The runtime folder is new and belongs to this test, so a PDF found in it later can only stem
    // from this document.
    testing_support::ScopedEnv runtime_folder("FLARION_RUNTIME_DIR", runtime.path().string());
    s_cups->command("cupsdisable Generic");
    HDC dc = CreateDCA(nullptr, "Generic", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    std::string sent;
    // PASSTHROUGH data starts with its length as a 16-bit number, low byte first, so one call
    // carries at most 65535 bytes. The 15-byte header line is sent as 15, 0 and then the text, 17
    // bytes in all, and the call returns 15. What was sent is gathered for the comparison at the
    // end.
    const auto send = [&](const std::string& text) {
        std::string buffer{static_cast<char>(text.size() & 0xFF),
                           static_cast<char>(text.size() >> 8)};
        buffer += text;
        EXPECT_EQ(
            ExtEscape(dc, PASSTHROUGH, static_cast<int>(buffer.size()), buffer.data(), 0, nullptr),
            static_cast<int>(text.size()));
        sent += text;
    };
    DOCINFOA info{sizeof(DOCINFOA), "pass-through test", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    send("%!PS-Adobe-3.0\n");
    for (int page = 0; page < 2; ++page) {
        ASSERT_EQ(StartPage(dc), 1);
        // This shape must leave no trace in the queued document.
        Rectangle(dc, 10, 10, 50, 50);
        send("newpath 72 72 moveto 200 72 lineto 200 200 lineto closepath fill showpage\n");
        ASSERT_EQ(EndPage(dc), 1);
    }
    std::vector<std::string> staged;
    // The folder is searched before EndDoc, while the document is still open and a staged file
    // would still be there.
    for (const auto& entry : std::filesystem::directory_iterator(runtime.path()))
        if (entry.path().filename().string().find(".pdf") != std::string::npos)
            staged.push_back(entry.path().filename().string());
    EXPECT_TRUE(staged.empty()) << "a PDF is staged: " << staged.front();
    ASSERT_EQ(EndDoc(dc), 1) << GetLastError();
    DeleteDC(dc);

    const std::filesystem::path spooled = newestDocument(s_cups->folder() / "spool");
    ASSERT_FALSE(spooled.empty());
    std::ifstream in(spooled, std::ios::binary);
    // The stream is binary and read by istreambuf_iterator, which skips no whitespace, so the
    // comparison covers every byte.
    const std::string queued((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(queued, sent);
    int status = 0;
    // The nullpage device makes Ghostscript run the whole program without writing pages. Exit
    // status 0 shows that the joined pieces are valid PostScript.
    const std::string gs = run(
        "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + spooled.string() + "'", &status);
    EXPECT_EQ(status, 0) << gs;
    s_cups->command("cancel -a Generic");
    s_cups->command("cupsenable Generic");
}

TEST_F(CupsTest, AStoppedQueueIsPaused) {
    s_cups->command("cupsdisable Raw");
    std::vector<BYTE> keep;
    // Both calls fill the same buffer, which is fine here because Status is a plain number in the
    // returned copy.
    EXPECT_TRUE(infoOf("Raw", keep).Status & PRINTER_STATUS_PAUSED);
    s_cups->command("cupsenable Raw");
    EXPECT_FALSE(infoOf("Raw", keep).Status & PRINTER_STATUS_PAUSED);
}

TEST_F(CupsTest, CallsForAPrinterJustListedAskOnlyForItsState) {
    // Setting up a page asks for the same printer's settings many times over; what the scheduler
    // said a moment ago answers them. Its state is asked for every time.
    DWORD needed = 0, count = 0;
    // Listing the printers comes first because it gives the calls below a fresh answer to work
    // from. The size query is enough for that.
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
    ASSERT_GT(needed, 0u);
    // The log's size marks a point in time: requestsSince reports what the scheduler logged after
    // it. It is taken after the listing, whose own requests are not to be counted.
    const std::uintmax_t listed = s_cups->accessLogSize();
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterA("Generic", &h, nullptr)) << GetLastError();
    EXPECT_GT(DeviceCapabilitiesA("Generic", nullptr, DC_PAPERS, nullptr, nullptr), 0);
    EXPECT_GT(DocumentPropertiesA(nullptr, h, "Generic", nullptr, nullptr, 0), 0);
    // Without a buffer EnumForms fails and reports the size it needs, so FALSE with a size above 0
    // is the right outcome.
    EXPECT_FALSE(EnumFormsA(h, 1, nullptr, 0, &needed, &count));
    EXPECT_GT(needed, 0u);
    HDC ic = CreateICA(nullptr, "Generic", nullptr, nullptr);
    EXPECT_NE(ic, nullptr);
    DeleteDC(ic);
    // An empty list here covers opening the printer, its capabilities, its settings, its forms and
    // the information context together.
    EXPECT_EQ(s_cups->requestsSince(listed), std::vector<std::string>{});

    const std::uintmax_t settled = s_cups->accessLogSize();
    std::vector<BYTE> keep;
    EXPECT_STREQ(infoOf("Generic", keep).pPrinterName, "Generic");
    // GetPrinter reports state, so unlike the calls above it must have reached the scheduler.
    EXPECT_FALSE(s_cups->requestsSince(settled).empty());
    ClosePrinter(h);
}

TEST_F(CupsTest, TheStateOfAPrinterTellsTheDefaultAsLpstatDoes) {
    testing_support::TempDir home;
    // The CUPS library reads the user's lpoptions below HOME. An empty folder keeps the settings
    // of whoever runs the tests out of the result.
    testing_support::ScopedEnv own_home("HOME", home.path().string());
    std::vector<BYTE> keep;
    // The printer lpstat names as the default is the one marked so, and no other.
    const auto check = [&] {
        const std::string named = s_cups->command("lpstat -d");
        for (const char* name : {"Generic", "Raw"}) {
            SCOPED_TRACE(name);
            // The flag is turned into a bool so that it can be compared with the outcome of the
            // string comparison. Testing both names shows that the default is marked and the other
            // printer is not.
            const bool marked = infoOf(name, keep).Attributes & PRINTER_ATTRIBUTE_DEFAULT;
            EXPECT_EQ(marked, named == "system default destination: " + std::string(name) + "\n")
                << named;
        }
    };
    check();
    // The scheduler's default shows in the printer's own answer: its state is one request.
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterA("Generic", &h, nullptr)) << GetLastError();
    // Counting waits for the scheduler to log what was asked before.
    s_cups->requestsSince(s_cups->accessLogSize());
    // Taken after the printer was opened, so requests made by OpenPrinter are not counted.
    const std::uintmax_t from = s_cups->accessLogSize();
    DWORD needed = 0;
    // The size query has to know the printer's strings, so it already asks for the state. It is
    // the only call between the mark and the count.
    GetPrinterA(h, 2, nullptr, 0, &needed);
    ClosePrinter(h);
    const std::vector<std::string> asked = s_cups->requestsSince(from);
    std::string log;
    for (const std::string& line : asked) log += line + "\n";
    ASSERT_EQ(asked.size(), 1u) << log;
    EXPECT_NE(asked[0].find(" Get-Printer-Attributes "), std::string::npos) << asked[0];
    // The user's own choice wins over the scheduler's: by variable or in lpoptions.
    {
        // The block ends the variable's life before the lpoptions check, since LPDEST would win
        // over the file and hide what the file does.
        testing_support::ScopedEnv chosen("LPDEST", "Raw");
        check();
    }
    std::filesystem::create_directories(home.path() / ".cups");
    // The temporary stream is closed at the end of this statement, so the line is on disk before
    // check runs.
    std::ofstream(home.path() / ".cups" / "lpoptions") << "Default Raw\n";
    check();
}
