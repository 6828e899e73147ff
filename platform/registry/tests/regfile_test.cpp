/*
 * Checks the reading and writing of registry text files from two sides. The Regtool tests start
 * the command-line tool through a shell, give it a configuration folder of its own by an
 * environment variable, and judge its exit status, error text and output file. The RegFile tests
 * call the regfile functions inside this process, on a memory store that the fixture sets up and
 * drops. Where a test compares exported text it does so byte for byte, so the order and spelling
 * of the entries count as well.
 */
#include "regfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_control.h"
#include "testing/temp_dir.h"

namespace {

using namespace std::string_view_literals;

// Binary mode keeps line ends as they are. A file that cannot be opened reads as an empty string,
// so a missing output shows up as a failed comparison.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The command goes through the shell, which is why callers can use quotes, redirections and
// ulimit. A command ended by a signal gives -1, which matches none of the expected statuses.
int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Regtool, ImportThenExportGivesTheFixtureBackByteForByte) {
    testing_support::TempDir dir;
    const testing_support::ScopedEnv config("FLARION_CONFIG_DIR", (dir.path() / "config").string());
    const std::string fixture = std::string(REGISTRY_FIXTURES) + "/roundtrip.reg";
    const auto out = dir.path() / "out.reg";
    ASSERT_EQ(run(std::string(REGTOOL_PATH) + " import " + fixture), 0);
    // The key is named in another case: export writes the stored spelling.
    ASSERT_EQ(run(std::string(REGTOOL_PATH) + " export 'hkey_current_user\\SOFTWARE\\fixture' " +
                  out.string()),
              0);
    EXPECT_EQ(readFile(out), readFile(fixture));
    EXPECT_EQ(run(std::string(REGTOOL_PATH) +
                  " export 'HKEY_CURRENT_USER\\Software\\Missing' 2>/dev/null"),
              1);
    // The tool tells its failures apart by status: 1 for a key that is not there, 2 for a command
    // it does not know.
    EXPECT_EQ(run(std::string(REGTOOL_PATH) + " frobnicate 2>/dev/null"), 2);
}

TEST(Regtool, ExportsATreeDeeperThanItsCallStackCouldFollow) {
    testing_support::TempDir dir;
    const auto config_dir = dir.path() / "config";
    const testing_support::ScopedEnv config("FLARION_CONFIG_DIR", config_dir.string());
    const auto source = dir.path() / "deep.reg";
    std::ofstream(source) << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Deep]\n";
    ASSERT_EQ(run(std::string(REGTOOL_PATH) + " import " + source.string()), 0);
    // Keys far deeper than the API lets anyone create now, as a store may hold them from before.
    constexpr int kLevels = 3000;
    // The query counts n from 1 to 3000 and inserts one key for each, forming a single chain. Row
    // 1 hangs below "Deep"; each later row has parent 999999 + n, the id of the row before it: n =
    // 2 gets id 1000002 and parent 1000001.
    const std::string sql =
        "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < " +
        std::to_string(kLevels) +
        ") INSERT INTO keys(id, parent, name, fold, last_write) SELECT 1000000 + n, CASE n WHEN 1 "
        "THEN (SELECT id FROM keys WHERE fold = 'DEEP') ELSE 999999 + n END, 'k', 'K', 0 FROM c;";
    // The SQL stands in double quotes for the shell, so its own single quotes reach sqlite3
    // unchanged. The sqlite3 command must be installed, and the import above must have created the
    // tables and "Deep".
    ASSERT_EQ(run("sqlite3 '" + (config_dir / "registry.db").string() + "' \"" + sql + "\""), 0);

    // A small stack, so that a walk that recursed once per level would overflow it.
    const auto out = dir.path() / "out.reg";
    // ulimit counts in KiB, so the stack is 1 MiB. The limit holds for this shell and the tool it
    // starts, not for the test process.
    ASSERT_EQ(run("ulimit -s 1024 && " + std::string(REGTOOL_PATH) +
                  " export 'HKEY_CURRENT_USER\\Deep' " + out.string()),
              0);
    const std::string text = readFile(out);
    std::size_t keys = 0;
    // A key line is a "[" at the start of a line. The expected count is the 3000 inserted keys
    // plus "Deep" itself.
    for (std::size_t at = text.find("\n["); at != std::string::npos; at = text.find("\n[", at + 1))
        ++keys;
    EXPECT_EQ(keys, kLevels + 1u);
    std::string deepest = "[HKEY_CURRENT_USER\\Deep";
    for (int i = 0; i < kLevels; ++i) deepest += "\\k";
    EXPECT_NE(text.find(deepest + "]\n"), std::string::npos);
}

TEST(Regtool, AConfigurationFolderOpenToOthersIsNamedWithItsModeAndTheMend) {
    testing_support::TempDir dir;
    const auto config_dir = dir.path() / "config";
    std::filesystem::create_directory(config_dir);
    // Set explicitly, because the mode create_directory() gives depends on the umask, while the
    // expected message names 0755.
    std::filesystem::permissions(config_dir, std::filesystem::perms(0755));
    const testing_support::ScopedEnv config("FLARION_CONFIG_DIR", config_dir.string());
    const auto source = dir.path() / "in.reg";
    std::ofstream(source) << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\X]\n";
    const auto errors = dir.path() / "errors.txt";
    const std::string want = "regtool: configuration folder " + config_dir.string() +
                             " has mode 0755, but the registry keeps its store only in a private "
                             "folder, mode 0700: run chmod 700 '" +
                             config_dir.string() + "'\n";
    for (const std::string& command :
         {" import " + source.string(), std::string(" export HKEY_CURRENT_USER")}) {
        SCOPED_TRACE(command);
        // The shell empties the error file on each redirection, so the second command is judged by
        // its own message alone.
        EXPECT_EQ(run(std::string(REGTOOL_PATH) + command + " >/dev/null 2>" + errors.string()), 1);
        EXPECT_EQ(readFile(errors), want);
    }
    // The refusal has to come before the store is opened, or a database file would be left in the
    // folder.
    EXPECT_FALSE(std::filesystem::exists(config_dir / "registry.db"));
}

TEST(Regtool, RefusesWhatIsNotARegularFileAndReportsFailedOutput) {
    testing_support::TempDir dir;
    const testing_support::ScopedEnv config("FLARION_CONFIG_DIR", (dir.path() / "config").string());
    // A value long enough that export writes past any output buffer.
    const auto source = dir.path() / "big.reg";
    {
        std::ofstream out(source);
        out << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Big]\n\"Bytes\"=hex:00";
        // 20001 bytes of data become about 60 KB of text, three characters for each byte.
        for (int i = 0; i < 20000; ++i) out << ",00";
        out << "\n";
    }
    ASSERT_EQ(run(std::string(REGTOOL_PATH) + " import " + source.string()), 0);
    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto huge = dir.path() / "huge.reg";
    std::ofstream(huge) << "REGEDIT4\n";
    // One byte above the limit: 256 * 1048576 + 1 = 268435457, the number in the expected message.
    // Growing the file by resizing avoids writing that much data.
    std::filesystem::resize_file(huge, (std::uintmax_t{256} << 20) + 1);

    struct Case {
        std::string arguments;
        std::string message;  // the start of what regtool says
    };
    const Case cases[] = {
        {"import " + dir.path().string(),
         dir.path().string() + ": is a directory, not a regular file"},
        {"import " + fifo.string(), fifo.string() + ": is a FIFO, not a regular file"},
        {"import /dev/zero", "/dev/zero: is a device, not a regular file"},
        {"import " + (dir.path() / "missing").string(),
         (dir.path() / "missing").string() + ": No such file"},
        {"import " + huge.string(),
         huge.string() + ": 268435457 bytes, above the limit of 256 MiB"},
        {"export 'HKEY_CURRENT_USER\\Big' >/dev/full", "cannot write the standard output"},
        {"dump 'HKEY_CURRENT_USER\\Big' >/dev/full", "cannot write the standard output"},
        // An output file is only ever written in place of a regular file.
        {"export 'HKEY_CURRENT_USER\\Big' " + fifo.string(),
         fifo.string() + ": is a FIFO, not a regular file"},
    };
    const auto errors = dir.path() / "errors.txt";
    for (const auto& c : cases) {
        // When its time is up, timeout exits with 124, which cannot be mistaken for the expected
        // 1. Redirections inside the arguments concern standard output only, so the error text
        // still reaches the file.
        SCOPED_TRACE(c.arguments);
        // A time limit, so that a tool that blocks on the FIFO or reads /dev/zero forever fails.
        EXPECT_EQ(run("timeout 20 " + std::string(REGTOOL_PATH) + " " + c.arguments + " 2>" +
                      errors.string()),
                  1);
        // rfind() with position 0 can match only at the start, so this is a prefix test; what
        // follows, such as the system's own wording, is left open.
        EXPECT_EQ(readFile(errors).rfind("regtool: " + c.message, 0), 0u) << readFile(errors);
    }
}

// Gives each test an empty registry in memory, so that no file is touched and no key survives into
// the next test.
class RegFile : public ::testing::Test {
protected:
    void SetUp() override { platform::registry::useMemoryStore(); }
    void TearDown() override { platform::registry::resetStore(); }
};

TEST_F(RegFile, MalformedTextIsRefusedWithItsLineAndWritesNothing) {
    // "Software\X" is two levels below the root and the loop adds 511, which makes 513, one more
    // than the limit.
    std::string deep = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\X";
    for (int i = 0; i < 511; ++i) deep += "\\k";
    deep += "]\n";
    // The text is a string_view because two cases contain a NUL: with the sv suffix the length is
    // kept, where a plain literal would end at the NUL. The deep case only points into `deep`,
    // which must outlive the table.
    struct Case {
        std::string_view text;
        const char* message;
    };
    // Some cases sit right beside a valid form. dword takes eight digits, so the ninth is left
    // over as text after the value; "-" alone deletes a value, so the 0 in "-0" is left over too;
    // a hex list may end in a comma only if a continuation follows.
    const Case cases[] = {
        {"REGEDIT5\n", "line 1:"},
        {"REGEDIT4\n\n\"A\"=\"x\"\n", "line 3: value before the first key line"},
        {"REGEDIT4\n[HKEY_NOWHERE\\X]\n", "line 2: no root key name"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\X\n", "line 2: expected ]"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\X]\n\"A\"=\"x\"\n\"B\"=hex:1,02\n",
         "line 4: bad hex list"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\X]\n\"A\"=hex:01,\n", "line 3: bad hex list"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\X]\n\"A\"=\"x\\n\"\n", "line 3: bad quoted text"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\X]\nA=\"x\"\n", "line 3: bad value name"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\X]\n\"A\"=dword:123456789\n",
         "line 3: text after"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\X]\n\"A\"=+\n", "line 3: unknown value form"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\X]\n\"A\"=-0\n", "line 3: text after the value"},
        {"REGEDIT4\n[-HKEY_CURRENT_USER]\n", "line 2: a root key cannot be removed"},
        {"REGEDIT4\n[-HKEY_CURRENT_USER\\Software\\X]\n\"A\"=\"x\"\n", "line 3: value before"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\X]\n\"A\"=hex(zz):00\n", "line 3: bad hex(type)"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\X\\\\Y]\n",
         "line 2: not a valid key name (registry error 1010)"},
        {"\xFE\xFFREGEDIT4\n", "big-endian UTF-16 text"},
        {deep.c_str(), "line 3: key more than 512 levels below its root"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\X]\n\"a\0b\"=\"x\"\n"sv,
         "line 3: NUL character in the value name"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\X\0Y]\n"sv,
         "line 2: NUL character in the key name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto done = regfile::importText(c.text);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().message.rfind(c.message, 0), 0u) << done.error().message;
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\X", 0, KEY_READ, &key),
                  ERROR_FILE_NOT_FOUND);
    }
}

TEST_F(RegFile, DeletionLinesRemoveValuesAndWholeTrees) {
    std::string setup =
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\X]\n\"Keep\"=\"1\"\n"
        "\"Drop\"=\"2\"\n@=\"3\"\n[HKEY_CURRENT_USER\\Software\\X\\Gone";
    // A tree of many levels goes as a whole.
    for (int i = 0; i < 300; ++i) setup += "\\k";
    setup +=
        "]\n\"V\"=dword:1\n[HKEY_CURRENT_USER\\Software\\X\\Gone\\Side]\n"
        "[HKEY_CURRENT_USER\\Software\\X\\Stays]\n";
    ASSERT_TRUE(regfile::importText(setup));
    // Names match without regard to case: "drop" removes "Drop", and "GONE" removes "Gone" with
    // its 300 nested levels and "Side". Deleting a value or a key that is not there is no error.
    const auto done = regfile::importText(
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\X]\n\"drop\"=-\n@=-\n\"Never there\"=-\n"
        "[-HKEY_CURRENT_USER\\Software\\X\\GONE]\n[-HKEY_CURRENT_USER\\Software\\Nowhere]\n");
    ASSERT_TRUE(done) << done.error().message;
    const auto text = regfile::exportText("HKEY_CURRENT_USER\\Software\\X");
    ASSERT_TRUE(text);
    // "Stays" has no values and still gets its key line, so empty keys survive an export.
    EXPECT_EQ(*text,
              "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\X]\n\"Keep\"=\"1\"\n\n"
              "[HKEY_CURRENT_USER\\Software\\X\\Stays]\n\n");
}

TEST_F(RegFile, ContinuationLinesAndWindowsLineEndsAreRead) {
    // Covers a UTF-8 byte-order mark, CRLF line ends, a comment, and a hex list continued after a
    // backslash with leading spaces on the next line. The export has none of these: it joins the
    // list, ends lines with LF and pads ff to 000000ff.
    const auto done = regfile::importText(
        "\xEF\xBB\xBFREGEDIT4\r\n\r\n; a comment\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n"
        "\"Bytes\"=hex:01,02,\\\r\n   03\r\n@=dword:ff\r\n");
    ASSERT_TRUE(done) << done.error().message;
    const auto text = regfile::exportText("HKEY_CURRENT_USER\\Software\\X");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\X]\n\"Bytes\"=hex:01,02,03\n@=dword:"
              "000000ff\n\n");
}

// The Unicode form that the system's registry editor writes, as UTF-16 with its byte-order mark
// or as UTF-8: its text values as text, its expandable and multi-string values (UTF-16 data)
// as the registry's UTF-8, and its roots by their short names too.
TEST_F(RegFile, TheUnicodeFormIsReadInUtf16AndUtf8) {
    // The literal is split before the "e" because a hex escape takes every hex digit that follows,
    // so "\x9F" and "e" together would be read as one escape.
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKCU\\Software\\X]\r\n"
        "\"Name\"=\"Gr\xC3\xBC\xC3\x9F"
        "e\"\r\n"
        "\"Path\"=hex(2):25,00,41,00,fc,00,00,00\r\n"
        "\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
        "\"Count\"=dword:00000007\r\n"
        "[HKLM\\Software\\X]\r\n"
        "@=\"machine\"\r\n";
    // The same text as UTF-16LE with its byte-order mark.
    std::string utf16 = "\xFF\xFE";
    // Each unit goes out low byte first: U+00FC becomes FC 00.
    for (const char16_t unit : platform::utf8ToUtf16(text)) {
        utf16 += static_cast<char>(unit & 0xFF);
        utf16 += static_cast<char>(unit >> 8);
    }
    for (const std::string& form : {text, utf16}) {
        SCOPED_TRACE(form.size());
        // A fresh store for each form, so that the second cannot pass on keys left by the first.
        platform::registry::useMemoryStore();
        const auto done = regfile::importText(form);
        ASSERT_TRUE(done) << done.error().message;
        const auto user = regfile::exportText("HKCU\\Software\\X");
        ASSERT_TRUE(user) << user.error().message;
        // The hex data is converted, not copied. In "Path" the units 0025 0041 00FC 0000 become
        // 25, 41, c3 bc and 00, and the two-byte terminators in "List" shrink to one byte each.
        // The short root name in the request comes back in full.
        EXPECT_EQ(*user,
                  "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\X]\n\"Name\"=\"Gr\xC3\xBC\xC3\x9F"
                  "e\"\n"
                  "\"Path\"=hex(2):25,41,c3,bc,00\n\"List\"=hex(7):61,00,62,00,00\n"
                  "\"Count\"=dword:00000007\n\n");
        // Short root names are matched in any case as well.
        const auto machine = regfile::exportText("hklm\\Software\\X");
        ASSERT_TRUE(machine) << machine.error().message;
        EXPECT_EQ(*machine, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\X]\n@=\"machine\"\n\n");
    }
    // Odd UTF-16 data is refused with its line.
    const auto odd = regfile::importText(
        "Windows Registry Editor Version 5.00\n[HKCU\\Software\\Y]\n\"P\"=hex(2):25,00,41\n");
    // The data is the three bytes 25 00 41, one whole unit and half of another.
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error().message, "line 3: UTF-16 text of an odd length");
}

TEST_F(RegFile, AKeyThatIsNotThereIsNamedInWords) {
    const auto missing = regfile::exportText("HKCU\\Software\\Missing");
    ASSERT_FALSE(missing);
    // The message repeats the path as the caller wrote it, "HKCU" included, and adds the
    // registry's code, 2 for ERROR_FILE_NOT_FOUND. An unknown root name below gives words without
    // a code.
    EXPECT_EQ(missing.error().message, "HKCU\\Software\\Missing: no such key (registry error 2)");
    const auto root = regfile::dumpText("HKEY_NOWHERE\\X");
    ASSERT_FALSE(root);
    EXPECT_EQ(root.error().message, "HKEY_NOWHERE\\X: no root key name");
}

}  // namespace
