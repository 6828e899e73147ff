// Printer files: what a malformed file gives, and the limits on what a file can carry.
#include "printer_file.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "backend.h"
#include "model.h"
#include "spooler_fixture.h"

using namespace spooler_test;
using platform::spooler::parsePrinterFile;

// Checks how printer file text is parsed, how names are cut and cleaned, and what callers see when
// the file cannot be used. The parser tests pass text straight to parsePrinterFile and look at
// either the error string or the parsed printers. One fixture test reaches the same ground through
// EnumPrintersA, with the file replaced between two calls. The LsPrinters tests go the whole way:
// they run the program in a shell with its environment set on the command line, then judge the
// exit status and the output.
TEST(PrinterFile, AMalformedFileGivesOneMessageWithItsPositionAndNoPrinters) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Each text breaks one rule, and the expected message pins the place as well as the reason.
    // The first text is 14 bytes long, so byte 15 is the point just past its end, where the parser
    // still wanted more. The number 1e999 is well-formed but too large for a double, so the
    // library reports a range error instead of a syntax position. Margins of 60 on both sides of a
    // paper 100 wide add up to 120, which leaves no width to print on.
    const Case cases[] = {
        {R"({"printers": [)", "printers.json: byte 15: not valid JSON"},
        {R"({"printers": [1e999]})",
         "printers.json: not valid JSON: [json.exception.out_of_range.406] number overflow parsing "
         "'1e999'"},
        {R"([1, 2])", "printers.json: /: must be an object"},
        {R"({"printers": {}})", "printers.json: /printers: must be an array"},
        {R"({"printers": [{"papers": [{"id": 9, "size": [1, 1]}]}]})",
         "printers.json: /printers/0: needs a name"},
        {R"({"printers": [{"name": "a"}]})",
         "printers.json: /printers/0: needs at least one paper"},
        {R"({"printers": [{"name": "a", "papers": [{"id": 9, "size": [2100, -1]}]}]})",
         "printers.json: /printers/0/papers/0/size/1: must lie between 1 and 32767"},
        {R"({"printers": [{"name": "a", "papers": [{"id": 9, "size": [100, 100], "margins": [60, 0, 60, 0]}]}]})",
         "printers.json: /printers/0/papers/0: margins leave nothing to print on"},
        {R"({"printers": [{"name": "a", "papers": [{"id": 9, "size": [100, 100]}, {"id": 9, "size": [100, 100]}]}]})",
         "printers.json: /printers/0/papers/1: repeats paper id 9"},
        {R"({"default": "b", "printers": []})",
         "printers.json: /default: names no printer of the file"},
        {R"({"printers": [{"name": "a", "status": ["melting"], "papers": [{"id": 9, "size": [1, 1]}]}]})",
         "printers.json: /printers/0/status/0: is not a known status: melting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = parsePrinterFile(c.text, "printers.json", "/base", "/out");
        // A file that parses after all must stop the test here, since error() on the next line has
        // a meaning only for a failed result.
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), c.message);
    }
}

TEST(PrinterFile, NamesAreCutAtACharacterBoundary) {
    // 30 ASCII bytes then "é" (2 bytes) then more: a paper name keeps at most 63 bytes and a
    // DEVMODE device name 31, never half a character.
    const std::string name = std::string(30, 'a') + "\xC3\xA9" + std::string(40, 'b');
    // The paper name is 62 bytes of "p" and a two-byte character, 64 in all. A cut at 63 would
    // split that character, so the whole of it goes and 62 bytes remain.
    const std::string text = R"({"printers": [{"name": ")" + name +
                             R"(", "papers": [{"id": 9, "name": ")" + std::string(62, 'p') +
                             "\xC3\xA9" + R"(", "size": [10, 10]}]}]})";
    auto parsed = parsePrinterFile(text, "f", "/", "/");
    ASSERT_TRUE(parsed) << parsed.error();
    // The printer's own name keeps its 72 bytes (30 + 2 + 40) in the parsed result; the limit of
    // 31 is applied by cutUtf8.
    EXPECT_EQ(parsed->printers[0].name, name);
    EXPECT_EQ(parsed->printers[0].papers[0].name, std::string(62, 'p'));
    // Byte 31 is the first half of the two-byte character, so a limit of 31 falls back to 30
    // bytes, while 32 has room for both halves.
    EXPECT_EQ(platform::spooler::cutUtf8(name, 31), std::string(30, 'a'));
    EXPECT_EQ(platform::spooler::cutUtf8(name, 32), std::string(30, 'a') + "\xC3\xA9");
}

TEST(PrinterFile, DocumentNamesNeverFormAPath) {
    using platform::spooler::safeDocumentName;
    EXPECT_EQ(safeDocumentName("Report 2.1_final-v3"), "Report 2.1_final-v3");
    // Separators are dropped and dots kept, so the four dots run together with the words into one
    // plain file name.
    EXPECT_EQ(safeDocumentName("../../etc/passwd"), "....etcpasswd");
    // A name of dots alone would still mean a folder, so it is replaced as a whole, as an empty
    // one is.
    EXPECT_EQ(safeDocumentName(".."), "document");
    EXPECT_EQ(safeDocumentName(""), "document");
    // Slash, backslash, newline and both bytes of the non-ASCII character vanish without a
    // substitute.
    EXPECT_EQ(safeDocumentName("a/b\\c\nd\xC3\xA9"), "abcd");
    EXPECT_EQ(safeDocumentName(std::string(100, 'x')).size(), 64u);
}

// GoogleTest does not let TEST and TEST_F share a suite name, so the test that needs the fixture
// has a suite of its own beside PrinterFile.
class PrinterFileTest : public SpoolerTest {};

TEST_F(PrinterFileTest, ABrokenFileLeavesNoPrintersUntilItIsMended) {
    writePrinters("{ not json");
    // The count starts at 7 so that the zero expected below proves that the failing call wrote it.
    DWORD needed = 0, count = 7;
    // Not an empty list: the caller is told that the spooler cannot answer.
    SetLastError(0);
    EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 1, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
    EXPECT_EQ(count, 0u);
    writePrinters(kPrinters);
    // The result is not checked: with no buffer the call cannot deliver the printers, and a size
    // above zero is enough to show that they are back.
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 1, nullptr, 0, &needed, &count);
    EXPECT_GT(needed, 0u);
}

// Whatever stands at the printer file's path, lsprinters ends by itself, reads nothing without
// bound and says why it lists no printers.
TEST(LsPrinters, ExitsWithTheReasonWhenThePrinterFileIsNotUsable) {
    testing_support::TempDir dir;
    const auto fifo = dir.path() / "fifo";
    // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here, so
    // the tool has to recognise it before such an open.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto huge = dir.path() / "huge.json";
    std::ofstream(huge) << "{}";
    // One byte above 16 MiB: 16 × 1,048,576 + 1 = 16777217, the figure the message must give.
    std::filesystem::resize_file(huge, (std::uint64_t{16} << 20) + 1);  // sparse: no disk used
    const auto invalid = dir.path() / "invalid.json";
    std::ofstream(invalid) << R"({"printers": {}})";
    const auto down = dir.path() / "down.json";
    // This file is valid and has a printer, so the refusal can come only from its spooler_down
    // entry.
    std::ofstream(down) << R"({"spooler_down": true, "printers": [{"name": "Desk",
        "papers": [{"id": 9, "name": "A4", "size": [2100, 2970]}]}]})";
    struct Case {
        std::string file;
        std::string message;
    };
    const Case cases[] = {
        {fifo.string(), fifo.string() + ": is a FIFO, not a regular file"},
        {"/dev/zero", "/dev/zero: is a device, not a regular file"},
        {dir.path().string(), dir.path().string() + ": is a directory, not a regular file"},
        {huge.string(), huge.string() + ": 16777217 bytes, above the limit of 16 MiB"},
        {invalid.string(), invalid.string() + " cannot be used: /printers: must be an array"},
        {down.string(), down.string() + " says that the spooler is down"},
    };
    for (const Case& c : cases) {
        for (const char* option : {"", " --json"}) {
            SCOPED_TRACE(c.file + option);
            int status = 0;
            // timeout only keeps a regression from stalling the run; the tool must end itself.
            const std::string out = run("FLARION_SPOOLER=file FLARION_PRINTERS='" + c.file +
                                            "' timeout 60 " + LSPRINTERS + option,
                                        &status);
            // The status is the raw one from pclose and has to be unpacked. Should timeout stop
            // the tool, it exits with 124, which the check for 1 turns into a failure.
            EXPECT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 1) << out;
            // The reason may come by either stream, because run() joins standard error to standard
            // output.
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
            EXPECT_EQ(out.find("told above"), std::string::npos) << out;
        }
    }
}

TEST(PrinterFileFixture, TheCheckedInFixtureIsValid) {
    // If the file cannot be read, the text is cat's error message, which then fails to parse and
    // is shown by the assertion below.
    auto text = run(std::string("cat ") + SPOOLER_TEST_DATA + "/printers.json");
    auto parsed = parsePrinterFile(text, "fixture", "/", "/");
    ASSERT_TRUE(parsed) << parsed.error();
    ASSERT_EQ(parsed->printers.size(), 3u);
    EXPECT_TRUE(parsed->defaultPrinter());
    EXPECT_TRUE(parsed->printers[1].postscript);
    EXPECT_TRUE(parsed->printers[0].png_pages);
}

TEST(LsPrinters, ListsTheFixturesPrintersWithTheDefaultMarked) {
    int status = 0;
    const std::string out = run(std::string("FLARION_SPOOLER= FLARION_PRINTERS=") +
                                    SPOOLER_TEST_DATA + "/printers.json " + LSPRINTERS + " --json",
                                &status);
    ASSERT_EQ(status, 0) << out;
    // The output holds both streams, so a stray warning beside the JSON would make this parse
    // throw and fail the test.
    const auto json = nlohmann::json::parse(out);
    // The count is asserted first because the lines below index into the array, and indexing a
    // constant JSON array past its end is undefined.
    ASSERT_EQ(json["printers"].size(), 3u);
    EXPECT_EQ(json["printers"][0]["name"], "Office Colour");
    EXPECT_EQ(json["printers"][0]["default"], true);
    EXPECT_EQ(json["printers"][1]["default"], false);
    EXPECT_EQ(json["printers"][0]["papers"].size(), 3u);
    // Sizes are in tenths of a millimetre: 2100 is the 210 mm width of A4.
    EXPECT_EQ(json["printers"][0]["papers"][0]["width"], 2100);
    EXPECT_EQ(json["printers"][0]["bins"][2]["name"], "Manual feed");
}
