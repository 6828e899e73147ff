// The printer model over the spooler stand-in: the staged load, what the driver's answers become,
// the status texts, and the printer's forms in the registry.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

#include "engine/texts.h"
#include "platform/registry/registry.h"
#include "printer_test_support.h"
#include "printers/printer.h"
#include "printers/printer_form_list.h"

using namespace pressroom;
using namespace printer_test;

namespace {

// Tests get a printer in one of two states. named() knows only its name and has asked the driver
// nothing, while load() has also run its refresh passes. A test that needs its own driver answers
// calls writePrinters before making the printer; the others use the "Laser" the base fixture
// supplies.
class PrinterModelTest : public PrinterTest {
protected:
    // A printer as the manager makes it: named, then refreshed until complete.
    PrinterRef load(const char* name, int passes = 4) {
        // The loop stops at completion or after the given passes, so a printer that never
        // completes is still returned. Callers that depend on a full load assert IsComplete
        // themselves.
        PrinterRef printer = named(name);
        for (int i = 0; i < passes && !printer->IsComplete(); ++i) printer->Refresh();
        return printer;
    }
    PrinterRef named(const char* name) {
        PrinterRef printer(new CPrinter(&spooler()));
        // Level 5 must match the PRINTER_INFO_5A behind the byte pointer. Everything but the name
        // stays zero, so port and driver have to come from a later refresh.
        PRINTER_INFO_5A info{};
        info.pPrinterName = const_cast<char*>(name);
        printer->ApplyPrinterInfo(5, reinterpret_cast<const BYTE*>(&info));
        return printer;
    }
    // The extra text lands inside the printer object, right after "output", so it must be empty or
    // start with a comma.
    static std::string oneLaser(const std::string& extra) {
        return R"({"printers": [{"name": "Laser", "driver": "Test Raster", "port": "spool:laser",
            "papers": [{"id": 9, "name": "A4", "size": [2100, 2970]}],
            "output": {"folder": "out"})" +
               extra + "}]}";
    }
};

}  // namespace

TEST_F(PrinterModelTest, ARefreshLoadsEverythingTheDriverTells) {
    const PrinterRef printer = load("Laser");
    ASSERT_TRUE(printer->IsComplete());
    EXPECT_TRUE(printer->IsReachable());
    // The flags are masked first, so bits outside kCompleteMask may be set without failing the
    // check.
    EXPECT_EQ(printer->GetLoadFlags() & kCompleteMask, kCompleteMask);
    std::string text;
    EXPECT_EQ(printer->GetPort(text), S_OK);
    EXPECT_EQ(text, "spool:laser");
    EXPECT_EQ(printer->GetDriverName(), "Test Raster");
    EXPECT_EQ(printer->GetComment(text), S_OK);
    EXPECT_EQ(text, "desk");
    EXPECT_EQ(printer->GetMaxCopies(), 50);
    EXPECT_TRUE(printer->IsDuplexCapable());
    EXPECT_TRUE(printer->IsColorCapable());
    EXPECT_EQ(printer->GetResolutions(),
              (std::vector<std::pair<INT, INT>>{{100, 100}, {200, 200}}));
    std::vector<WORD> bins;
    EXPECT_EQ(printer->GetBins(bins), S_OK);
    EXPECT_EQ(bins, (std::vector<WORD>{7, 1}));
    INT index = -1;
    EXPECT_EQ(printer->FindBin(1, &index), S_OK);
    // The index is the zero-based place in the driver's order: the bins are 7, 1, so bin 1 is at
    // index 1.
    EXPECT_EQ(index, 1);
    // S_FALSE means the bins are loaded and this one is not among them. Before loading, the same
    // call gives E_FAIL, as checked at the end of this test.
    EXPECT_EQ(printer->FindBin(4, &index), S_FALSE);
    EXPECT_EQ(printer->GetPaperCount(), 4);
    SHORT w = 0, h = 0;
    EXPECT_TRUE(printer->GetPaperSizeById(11, &w, &h));
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(SHORT{1480}, SHORT{2100}));
    // Here 4 is an index, not a paper id: with four papers the last valid index is 3.
    EXPECT_FALSE(printer->GetPaperSize(4, &w, &h));
    EXPECT_EQ(printer->GetStatusText(0, 0), loadText(kTextReady));
    CDevMode devmode;
    EXPECT_EQ(printer->GetDevMode(devmode), S_OK);
    EXPECT_EQ(devmode.GetPaperSize(), 9);

    // Items not loaded answer E_FAIL and nothing.
    const PrinterRef fresh = named("Laser");
    // The text still holds "desk" from the loaded printer, so the empty string afterwards shows
    // that a failing call clears its output.
    EXPECT_EQ(fresh->GetComment(text), E_FAIL);
    EXPECT_EQ(text, "");
    EXPECT_EQ(fresh->GetBins(bins), E_FAIL);
    EXPECT_EQ(fresh->FindBin(1, &index), E_FAIL);
    EXPECT_EQ(fresh->GetDevMode(devmode), E_FAIL);
}

TEST_F(PrinterModelTest, DriverAnswersAtTheirEdges) {
    struct Case {
        const char* name;
        std::string file;
        std::function<void(CPrinter&)> check;
    };
    // Each case pairs a printers file with a check that runs on the fully loaded printer.
    const Case cases[] = {
        {"copies cut to 9999", oneLaser(R"(, "max_copies": 12000)"),
         [](CPrinter& p) { EXPECT_EQ(p.GetMaxCopies(), 9999); }},
        {"comment lines", oneLaser(R"(, "comment": "a\r\nb")"),
         [](CPrinter& p) {
             std::string comment;
             p.GetComment(comment);
             // The carriage return and line feed together become one "... ", which keeps the
             // comment on a single line.
             EXPECT_EQ(comment, "a... b");
         }},
        {"a fax driver by name gets no bins",
         oneLaser(R"(, "driver": "Office WinFAX", "bins": [{"id": 7, "name": "Auto"}])"),
         [](CPrinter& p) {
             // The vector starts with a bin in it, so finding it empty proves that the call
             // replaces old contents. The file names "driver" twice, and the case relies on the
             // later name being used.
             std::vector<WORD> bins{1};
             EXPECT_EQ(p.GetBins(bins), S_OK);
             EXPECT_TRUE(bins.empty());
             EXPECT_TRUE(p.IsComplete());
         }},
        {"no extents: the page never fits, the custom size answers",
         oneLaser(R"(, "faults": {"answer_minus_one": [5]})"),
         [](CPrinter& p) {
             CForm form;
             // This is A4 in 1/1200 inch, for example 2100 tenths of a millimetre * 1200 / 254 =
             // 9921.
             form.SetSize(9921, 14031);
             form.SetPaperId(9);
             FormRect area;
             p.GetFormPrintableArea(area, form);
             // Only bounds are checked: the area must have some width and must not be wider than
             // the page.
             EXPECT_GT(area.right, 0);
             EXPECT_LE(area.right, 9921);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is replaced before the printer is made, so each case loads from its own
        // description.
        writePrinters(c.file);
        const PrinterRef printer = load("Laser");
        // A failed ASSERT leaves the whole test, so the cases after it do not run.
        ASSERT_TRUE(printer->IsComplete());
        c.check(*printer.get());
    }
}

TEST_F(PrinterModelTest, APrinterWithoutPapersCompletesItsLoad) {
    writePrinters(oneLaser(R"(, "faults": {"answer_minus_one": [2]})"));
    const PrinterRef printer = load("Laser");
    // An empty paper list still counts as loaded; otherwise a printer like this would be refreshed
    // without end.
    EXPECT_TRUE(printer->IsComplete());
    EXPECT_EQ(printer->GetPaperCount(), 0);
}

// Sizes come from documents: the margins of a page whose size is far out of range must not
// overflow.
TEST_F(PrinterModelTest, MarginsOfAnExtremeSizeDoNotOverflow) {
    // A printer the spooler does not know: the driver cannot tell the printable area.
    writePrinters(oneLaser(""));
    const PrinterRef printer = named("Missing");
    constexpr INT kLowest = std::numeric_limits<INT>::min();
    // At the lowest INT, subtracting any margin overflows; 74 above it, a margin of 75 is the
    // first that does. Such a wrap would give a huge positive edge, for example -2147483648 - 75
    // becoming 2147483573.
    for (const INT size : {kLowest, kLowest + 74}) {
        SCOPED_TRACE(size);
        CForm form;
        form.SetSize(size, size);
        form.SetPaperId(kUserDefinedPaperId);
        FormRect area{};
        printer->GetFormPrintableArea(area, form);
        // An empty or inverted area is accepted for such a page; a right edge wrapped round to a
        // large positive number is not.
        EXPECT_LE(area.right, area.left);
        EXPECT_LE(area.bottom, area.top);
    }
}

TEST_F(PrinterModelTest, StatusTextsForResultsAndEveryStatusBit) {
    const PrinterRef printer = named("Laser");
    // The 25 bits in the order their texts are joined.
    const std::pair<DWORD, std::uint32_t> bits[] = {
        {0x200, 30002},    {0x400000, 30003},  {0x2, 30004},      {0x8000, 30405},
        {0x100, 30006},    {0x20, 30007},      {0x40000, 30008},  {0x1000, 30009},
        {0x80, 30010},     {0x200000, 30011},  {0x800, 30012},    {0x80000, 30013},
        {0x8, 30014},      {0x10, 30015},      {0x40, 30016},     {0x1, 30017},
        {0x4, 30018},      {0x1000000, 30019}, {0x400, 30020},    {0x4000, 30021},
        {0x800000, 30022}, {0x20000, 30023},   {0x100000, 30024}, {0x2000, 30025},
        {0x10000, 30026},
    };
    DWORD all = 0;
    std::string joined;
    for (const auto& [bit, id] : bits) {
        SCOPED_TRACE(bit);
        // A missing text would make both sides of the next comparison a lone space, so the check
        // has to come first.
        ASSERT_FALSE(loadText(id).empty());
        EXPECT_EQ(printer->GetStatusText(0, bit), loadText(id) + " ");
        all |= bit;
        joined += loadText(id) + " ";
    }
    // With all bits set, the texts must follow the table's order, and each keeps its trailing
    // space, the last one too.
    EXPECT_EQ(printer->GetStatusText(0, all), joined);
    // The order is not numeric: 0x10 is the higher bit, yet its text 30015 comes before 30017 of
    // 0x1.
    EXPECT_EQ(printer->GetStatusText(0, 0x1 | 0x10), loadText(30015) + " " + loadText(30017) + " ");
    // Zero result and zero status read as "ready" only on a complete printer; this one was never
    // refreshed.
    EXPECT_EQ(printer->GetStatusText(0, 0), loadText(kTextAsking));  // not complete yet

    struct Result {
        HRESULT hr;
        std::string text;
    };
    // The three RPC failures share one text. A code with no text of its own falls back to its
    // eight uppercase hex digits, as the last row shows.
    const Result results[] = {
        {E_ACCESSDENIED, loadText(30403)},
        {kRpcServerUnavailable, loadText(30402)},
        {kRpcCallFailed, loadText(30402)},
        {kRpcCallFailedDne, loadText(30402)},
        {kPrinterDeleted, loadText(30404)},
        {static_cast<HRESULT>(0x8007FFF0u), "Printer error 8007FFF0"},
    };
    for (const Result& r : results) {
        SCOPED_TRACE(r.hr);
        EXPECT_EQ(printer->GetStatusText(r.hr, 0), r.text);
    }
    EXPECT_FALSE(printer->GetStatusText(HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_NAME), 0).empty());
}

TEST_F(PrinterModelTest, APrinterThatCannotBeOpenedKeepsItsErrorAndStatus) {
    writePrinters(oneLaser(R"(, "faults": {"open_error": 5})"));
    const PrinterRef printer = named("Laser");
    // Win32 error 5 is access denied, so the open failure comes back as the matching HRESULT.
    EXPECT_EQ(printer->Refresh(), E_ACCESSDENIED);
    EXPECT_FALSE(printer->IsReachable());
    EXPECT_FALSE(printer->IsComplete());
    std::string text;
    // No new query is made here: the message comes from the error the failed Refresh left in the
    // printer.
    printer->GetStatusMessage(text);
    EXPECT_EQ(text, loadText(30403));
}

TEST_F(PrinterModelTest, APrinterWhoseQueueGrowsWhileItIsTestedStillAnswers) {
    // The test of whether the printer answers is one question: a queue that has grown by the
    // time a second question would fetch the jobs does not make the printer look inaccessible.
    spooler().jobs_keep_arriving = true;
    const PrinterRef printer = named("Laser");
    EXPECT_EQ(printer->Refresh(), S_OK);
    EXPECT_TRUE(printer->IsReachable());
    // The counter proves that the reachability test asked for the jobs once. QueryStatus below
    // adds exactly one more call, giving 2.
    EXPECT_EQ(spooler().enum_jobs.load(), 1);
    std::string text;
    EXPECT_EQ(printer->QueryStatus(text), S_OK);
    EXPECT_EQ(spooler().enum_jobs.load(), 2);
}

TEST_F(PrinterModelTest, ASlowStepEndsThePassAndTheNextPassGoesOn) {
    const PrinterRef printer = named("Laser");
    // The first value is the time budget of one pass; with 0, a pass has to give up as soon as the
    // clock moves.
    printer->SetTimings(0, 120000, 2000);
    FakeClock::step = 1;  // every step takes longer than a budget of 0
    DWORD before = printer->GetLoadFlags();
    int passes = 0;
    // The cap of 20 keeps the test from hanging if a pass stops making progress.
    while (!printer->IsComplete() && passes < 20) {
        const HRESULT hr = printer->Refresh();
        ++passes;
        const DWORD after = printer->GetLoadFlags();
        // The pass that completes the load is left out, since only an unfinished one must report
        // E_ABORT.
        if (!printer->IsComplete()) {
            EXPECT_EQ(hr, E_ABORT);
            EXPECT_NE(after, before);  // each pass keeps what it loaded
        }
        before = after;
    }
    EXPECT_TRUE(printer->IsComplete());
    // At least four passes are needed, which shows that the load was really split and not done in
    // one go.
    EXPECT_GT(passes, 3);
}

TEST_F(PrinterModelTest, RegistryKeyAndInitialFont) {
    const PrinterRef printer = load("Laser");
    const std::string key = printer->GetRegistryKey();
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // The space in "Test Raster" and the colon in "spool:laser" have become underscores.
    EXPECT_EQ(key.rfind(std::string(kBase) + "Test_Raster_spool_laser_", 0), 0u) << key;
    EXPECT_EQ(key.back(), '\\');
    // Each unsuitable character becomes one underscore and the parts are joined by another:
    // "a_b_c_", "x__y__" and "d_e_f". The backslash must go too, because it would start a subkey.
    EXPECT_EQ(printerKeyName("a.b[c]", "x:/y?*", "d e\\f"), "a_b_c__x__y___d_e_f");

    const BYTE font[4] = {1, 2, 3, 4};
    EXPECT_TRUE(printer->SetInitialFont(TRUE, sizeof font, font));
    BYTE back[4] = {};
    EXPECT_TRUE(printer->GetInitialFont(TRUE, sizeof back, back));
    EXPECT_EQ(std::memcmp(font, back, sizeof font), 0);
    BYTE wrong[3] = {};
    // The size must equal the stored one: 3 bytes are refused for a font of 4.
    EXPECT_FALSE(printer->GetInitialFont(TRUE, sizeof wrong, wrong));
    // The flag selects a separate font, and only the TRUE one was stored.
    EXPECT_FALSE(printer->GetInitialFont(FALSE, sizeof back, back));
}

TEST_F(PrinterModelTest, DriverPapersBecomeFormsWithStandardNames) {
    writePrinters(R"({"printers": [{"name": "Laser", "driver": "Test Raster", "port": "p",
        "papers": [
          {"id": 9, "name": "A4 sheet", "size": [2100, 2970]},
          {"id": 8, "name": "Not A3", "size": [2160, 2790]},
          {"id": 48, "name": "Reserved", "size": [1000, 1000]},
          {"id": 256, "name": "Custom", "size": [1000, 1000]},
          {"id": 20, "name": "Envelope 10", "size": [1047, 2413]}
        ], "output": {"folder": "out"}}]})");
    const PrinterRef printer = load("Laser");
    // The streamed values, including the extra Refresh, are evaluated only if the assertion fails.
    ASSERT_TRUE(printer->IsComplete())
        << std::hex << printer->GetLoadFlags() << " " << printer->Refresh();
    CPrinterFormList& forms = printer->GetPrinterFormList();
    // Paper 9 has the true A4 size, so its form takes the standard name instead of the driver's
    // "A4 sheet".
    const CForm* a4 = forms.FindByName(loadText(30508));
    ASSERT_NE(a4, nullptr);
    EXPECT_EQ(a4->GetWidth(), 9921);
    EXPECT_EQ(a4->GetHeight(), 14031);
    EXPECT_EQ(a4->GetKind(), 1);
    EXPECT_EQ(a4->GetPrinterOwn(), 1);
    // Id 8 is the A3 id, but 216 x 279 mm is not A3, so the driver's name is kept.
    const CForm* almost = forms.FindByName("Not A3");
    ASSERT_NE(almost, nullptr);
    // Sizes are cut, not rounded: 2160 * 1200 / 254 = 10204.7 gives 10204.
    EXPECT_EQ(almost->GetWidth(), 10204);
    EXPECT_EQ(almost->GetHeight(), 13181);
    EXPECT_EQ(forms.FindByName("Reserved"), nullptr);
    EXPECT_EQ(forms.FindByName("Custom"), nullptr);
    const CForm* envelope = forms.FindById(20);
    ASSERT_NE(envelope, nullptr);
    EXPECT_EQ(envelope->GetKind(), kFormKindEnvelope);
    // Five papers give three forms, as ids 48 and 256 are skipped.
    EXPECT_EQ(forms.GetCount(), 3u);
}

// A printer whose papers give no forms (here only a user-defined size; a raw queue has none)
// has no forms to store: a load that finds its stamp and its empty forms key already there
// writes nothing.
TEST_F(PrinterModelTest, APrinterWithoutFormsIsStampedOnceAndNotRewritten) {
    writePrinters(R"({"printers": [{"name": "Raw", "driver": "Test Raster", "port": "p",
        "papers": [{"id": 256, "name": "Custom", "size": [1000, 1000]}],
        "output": {"folder": "out"}}]})");
    const PrinterRef printer = load("Raw");
    ASSERT_TRUE(printer->IsComplete());
    EXPECT_EQ(printer->GetPrinterFormList().GetCount(), 0u);
    const std::string key = printer->GetRegistryKey();
    // The registry key ends in a backslash, which is dropped to name the key itself.
    const std::string printer_key = key.substr(0, key.size() - 1);
    EXPECT_NE(exportReg(printer_key).find("@=dword:00000001"), std::string::npos);
    // The write time is taken after the first load, so an equal time later means the second load
    // wrote nothing.
    const std::uint64_t stamped = lastWrite(printer_key);

    CPrinterFormList again(&spooler());
    EXPECT_TRUE(again.Load(printer.get()));
    EXPECT_EQ(again.GetCount(), 0u);
    EXPECT_EQ(lastWrite(printer_key), stamped);

    // Another driver version is stamped again.
    importReg("REGEDIT4\n\n[" + printer_key + "]\n@=dword:00000007\n");
    // The import itself changes the write time, so a new starting value is needed before the next
    // load.
    const std::uint64_t changed = lastWrite(printer_key);
    CPrinterFormList restamped(&spooler());
    EXPECT_TRUE(restamped.Load(printer.get()));
    EXPECT_GT(lastWrite(printer_key), changed);
    EXPECT_NE(exportReg(printer_key).find("@=dword:00000001"), std::string::npos);
}

TEST_F(PrinterModelTest, StoredFormsAreStampedLastAndTrustedOnlyWhole) {
    const PrinterRef printer = load("Laser");
    ASSERT_TRUE(printer->IsComplete());
    const std::string key = printer->GetRegistryKey();
    const std::string text = exportReg(key.substr(0, key.size() - 1));
    // The stamp (the driver version, 1) and the forms below it.
    EXPECT_NE(text.find("@=dword:00000001"), std::string::npos) << text;
    EXPECT_NE(text.find("\\Forms]"), std::string::npos);

    // A later process reads them back without the driver.
    CPrinterFormList again(&spooler());
    EXPECT_TRUE(again.Load(printer.get()));
    EXPECT_EQ(again.GetCount(), printer->GetPrinterFormList().GetCount());

    // A form value the store refuses to write: the save fails and no stamp is left.
    const std::string a5 = loadText(30510);
    importReg("REGEDIT4\n\n[" + key + "Forms]\n\"" + a5 + "\"=hex(40000003):00\n");
    CPrinterFormList failing(&spooler());
    printer->GetPrinterFormList().Clear();
    // A list learns its printer in Load; until then it has no key to save under.
    EXPECT_FALSE(failing.SaveToRegistry());  // no printer yet
    // A stamp of 7 makes the stored forms stale, which forces a rebuild and so a write to the
    // blocked A5 value.
    importReg("REGEDIT4\n\n[" + key.substr(0, key.size() - 1) + "]\n@=dword:00000007\n");
    EXPECT_FALSE(failing.Load(printer.get()));  // version 7 is not the driver's: rebuilt
    // Even the old 7 must be gone: a stamp left beside half-written forms would make them look
    // complete.
    EXPECT_EQ(exportReg(key.substr(0, key.size() - 1)).find("@="), std::string::npos);
    EXPECT_GT(failing.GetCount(), 0u);  // the built forms stay in memory
    // Without a stamp the stored forms are refused, even though some may have been written.
    EXPECT_FALSE(failing.LoadFromRegistry());

    // Once the store takes the writes, the next load stores and stamps them.
    HKEY forms = nullptr;
    // The hive is passed to RegOpenKeyExA as a handle, so its name is cut from the path.
    const std::string sub = key.substr(std::string("HKEY_CURRENT_USER\\").size()) + "Forms";
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, sub.c_str(), 0, KEY_ALL_ACCESS, &forms), 0);
    // Removing the blocked value lets the next save write the A5 form.
    EXPECT_EQ(RegDeleteValueA(forms, a5.c_str()), 0);
    RegCloseKey(forms);
    EXPECT_TRUE(failing.Load(printer.get()));
    // This succeeds only now that the stamp is back, and it uses the printer remembered from Load.
    EXPECT_TRUE(failing.LoadFromRegistry());
}
