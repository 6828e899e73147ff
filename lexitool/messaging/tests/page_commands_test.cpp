// FullBrowse and JOV against a recording service: tokens expanded before opening, web addresses
// only, the issuing page's file beneath the product's folders, and logs without queries; the open
// verb; and the auto-update object, which starts the download program the same way.
#include "page_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "auto_update.h"
#include "messaging_fixture.h"
#include "system_functions.h"
#include "testing/recording_opener.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The commands need a complete service, but these tests look at three of its methods: token
// expansion, the log and the launch. The others give a neutral answer of 0, false or null and
// record nothing.
struct RecordingService : IQMX_UIService {
    std::int32_t Init(const CoreStartValues&, IQMX_UIBase*) override { return 0; }
    std::int32_t ProcessTrigger(std::int32_t, const char*) override { return 0; }
    std::int32_t RunWizard(std::int32_t, const char*) override { return 0; }
    // Replaces the first %HOST% in place, and the result has to fit the caller's capacity together
    // with its terminator. Otherwise it returns 0 and leaves the buffer unchanged. The size is
    // read but not updated.
    std::int32_t ExpandTokens(char* buffer, DWORD* size, const char*) override {
        std::string text(buffer);
        const auto at = text.find("%HOST%");
        if (at != std::string::npos) text.replace(at, 6, "h.test");
        if (text.size() >= *size) return 0;
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return 1;
    }
    std::int32_t SetStatusKind(std::int32_t, const char*) override { return 0; }
    std::int32_t SetLanguage(const char*) override { return 0; }
    std::int32_t SetHostValue(std::int32_t, const char*) override { return 0; }
    std::int32_t SetProductDisplayName(const char*, const char*) override { return 0; }
    std::int32_t TrackFeatureUsage(const char*) override { return 0; }
    bool GetPolicyValue(const char*, char*, DWORD*) override { return false; }
    bool SetPolicyValue(const char*, const char*, bool) override { return false; }
    bool GetProductValue(const char*, char*, DWORD*) override { return false; }
    void Release(std::int32_t) override {}
    std::int32_t GetProductFolder(char*, DWORD*) override { return 0; }
    std::int32_t GetLangPath(char*, DWORD*) override { return 0; }
    std::int32_t GetBaseRegistry(char*, DWORD*) override { return 0; }
    DWORD GetLaunchNumber() override { return 0; }
    bool UpdateLaunches(bool) override { return false; }
    bool SetServerDataValue(const char*, const char*) override { return false; }
    // The line break closes each entry, so a test that searches for a text with "\n" at its end
    // also proves that nothing followed it.
    void WriteLog(const char* text) override { log += std::string(text) + "\n"; }
    bool GetProductDisplayName(char*, DWORD*) override { return false; }
    void LaunchJOVEXE(const char* element, std::int32_t length, const char* file,
                      bool silent) override {
        // The element is copied up to its terminator while the length is kept as it was passed, so
        // a test can compare the two.
        launched.push_back({element, std::size_t(length), file, silent});
    }
    IWorkflowProvider* GetWorkflowProvider() override { return nullptr; }
    bool IsResourceCenterDue(std::int32_t) override { return false; }
    std::uint32_t GetAppModeValue() override { return 0; }
    WTokenReplacer* GetTokenReplacer() override { return nullptr; }
    CMessageStorageInfo* GetStorageInfo() override { return nullptr; }

    struct Launch {
        std::string element;
        std::size_t length;
        std::string file;
        bool silent;
    };
    std::string log;
    std::vector<Launch> launched;
};

VTRQMX::QMXCommand command(const std::string& url, const std::string& source) {
    return VTRQMX::BuildQMXCommand(url, source);
}

TEST(PageCommands, FullBrowseOpensOnlyWebAddressesAsOneArgument) {
    const testing_support::RecordingOpener opener;
    const auto record = opener.record();
    RecordingService service;

    // The refusals cover a missing and an empty address, a local file, a program name and a web
    // address with a blank in it.
    for (const char* refused :
         {"qmxcmd://FullBrowse",
          "qmxcmd://FullBrowse?url=", "qmxcmd://FullBrowse?url=file:///etc/passwd",
          "qmxcmd://FullBrowse?url='calc.exe'", "qmxcmd://FullBrowse?url='https://a.test/x y'"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(VTRQMX::RunFullBrowse(command(refused, ""), &service));
    }
    // The record appears when something is opened, so its absence shows that none of the refused
    // commands got that far.
    EXPECT_FALSE(fs::exists(record));

    // The doubled escape is undone twice: %252520 becomes %2520 and then %20. A further pass would
    // turn it into a blank, which the list above refuses. The semicolon and the $( ) have to
    // arrive as plain characters, which they would not if the address went through a shell.
    ASSERT_TRUE(VTRQMX::RunFullBrowse(
        command("qmxcmd://FullBrowse?url='https://%HOST%/p;$(touch%252520x)?c=secret&d=1'", ""),
        &service));
    EXPECT_EQ(opener.waitForRecord(), "1\nhttps://h.test/p;$(touch%20x)?c=secret&d=1\n");
    // The logged address ends before the question mark, and the check after the next one makes
    // sure that the query does not turn up elsewhere in the log.
    EXPECT_NE(service.log.find("FullBrowse - URL:https://h.test/p;$(touch%20x)\n"),
              std::string::npos);
    EXPECT_EQ(service.log.find("secret"), std::string::npos);
}

// The open verb: web addresses and local files (relative ones beneath the working folder) reach
// the opener as one argument; other addresses and missing files start nothing.
TEST(OpenVerb, WebAddressesAndLocalFiles) {
    const testing_support::RecordingOpener opener;
    const auto record = opener.record();
    fs::create_directories(opener.folder() / "docs");
    // The blank in the name would split the path in two if it were not passed as a single
    // argument. The temporary stream is closed at the end of the statement, so the file is
    // complete before it is opened.
    std::ofstream(opener.folder() / "docs" / "read me.txt") << "x";
    const std::string folder = (opener.folder() / "docs").string();

    // The last name is looked up beneath the working folder, where no such file exists. A file
    // address is refused as an address, whether or not its file exists.
    for (const char* refused : {"", "ftp://h.test/x", "file:///etc/passwd", "missing.txt"}) {
        EXPECT_FALSE(ShellOpenFile(nullptr, refused, folder.c_str())) << refused;
    }
    EXPECT_FALSE(fs::exists(record));

    struct Case {
        const char* file;
        std::string opened;
    };
    // The scheme is recognised in capitals, and the address is passed on as it was written. The
    // relative name is joined to the working folder.
    const Case cases[] = {{"HTTPS://h.test/a?b=1", "HTTPS://h.test/a?b=1"},
                          {"read me.txt", folder + "/read me.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Without this the second row could read the record left by the first.
        fs::remove(record);
        ASSERT_TRUE(ShellOpenFile(nullptr, c.file, folder.c_str()));
        EXPECT_EQ(opener.waitForRecord(), "1\n" + c.opened + "\n");
    }
}

TEST(PageCommands, JovReadsTheIssuingPagesFileBeneathTheProductFolders) {
    testing_support::TempDir dir;
    fs::create_directories(dir.path() / "cache" / "My Pages");
    // The program is to receive this text alone, from the opening to the closing tag, without the
    // comment and the page around it.
    const std::string element = "<jov_params title='Update'><downloads/></jov_params>";
    std::ofstream(dir.path() / "cache" / "My Pages" / "Offer.HTM")
        << "<html><!-- " << element << " --></html>";
    // This page holds a usable element, so its refusal further down is due to its place and not to
    // its content.
    std::ofstream(dir.path() / "outside.htm") << element;
    std::ofstream(dir.path() / "cache" / "plain.htm") << "<html/>";
    // A page past the detail files' 1 MiB cap is not read, whatever it holds.
    std::ofstream(dir.path() / "cache" / "huge.htm")
        << "<html><!-- " << element << " -->" << std::string(1u << 20, ' ') << "</html>";
    VTRQMX::CPageTrust trust;
    // The cache folder alone is added, so outside.htm, one level up, is not beneath a product
    // folder.
    trust.AddLocalFolder(dir.path() / "cache");
    // The scheme is in capitals to show that it is recognised in either case.
    const std::string base = "FILE://" + dir.path().string();
    RecordingService service;

    // The source document's file keeps its case; an escaped blank is restored.
    EXPECT_TRUE(VTRQMX::ProcessJOVCommand(
        command("qmxcmd://JOV?k=v", base + "/cache/My%20Pages/Offer.HTM?session=s1"), "", trust,
        &service));
    // The checks below index the first launch, so the test has to stop here if there is none.
    ASSERT_EQ(service.launched.size(), 1u);
    EXPECT_EQ(service.launched[0].element, element);
    // The length passed to the program counts the terminator.
    EXPECT_EQ(service.launched[0].length, element.size() + 1);
    // The path no longer has the query, and its %20 has become a blank again; without both steps
    // the file would not be found.
    EXPECT_EQ(service.launched[0].file, (dir.path() / "cache" / "My Pages" / "Offer.HTM").string());
    // The log keeps the address in its escaped form but without the query, and the parameters of
    // the command follow it.
    EXPECT_NE(service.log.find("Calling Process JOV Command -URL: " + base +
                               "/cache/My%20Pages/Offer.HTM - Params: k=v\n"),
              std::string::npos);
    EXPECT_EQ(service.log.find("session"), std::string::npos);

    // Without a source address the page's own file; files elsewhere or without the section:
    // nothing starts.
    EXPECT_TRUE(VTRQMX::ProcessJOVCommand(command("qmxcmd://JOV", ""),
                                          base + "/cache/My%20Pages/Offer.HTM", trust, &service));
    EXPECT_FALSE(VTRQMX::ProcessJOVCommand(command("qmxcmd://JOV", base + "/outside.htm"), "",
                                           trust, &service));
    // This address begins with the cache folder but leaves it again through "..", so a comparison
    // of the leading text would not be enough to refuse it.
    EXPECT_FALSE(VTRQMX::ProcessJOVCommand(command("qmxcmd://JOV", base + "/cache/../outside.htm"),
                                           "", trust, &service));
    // A web address names no local file, so there is no page from which the element could be read.
    EXPECT_FALSE(VTRQMX::ProcessJOVCommand(command("qmxcmd://JOV", "https://h.test/x.htm"), "",
                                           trust, &service));
    // The page lies in the right folder and can be read, but it has no parameter section.
    EXPECT_FALSE(VTRQMX::ProcessJOVCommand(command("qmxcmd://JOV", base + "/cache/plain.htm"), "",
                                           trust, &service));
    EXPECT_FALSE(VTRQMX::ProcessJOVCommand(command("qmxcmd://JOV", base + "/cache/missing.htm"), "",
                                           trust, &service));
    EXPECT_FALSE(VTRQMX::ProcessJOVCommand(command("qmxcmd://JOV", base + "/cache/huge.htm"), "",
                                           trust, &service));
    // One launch came from the source address and one from the page's own address; none of the
    // refusals added another.
    EXPECT_EQ(service.launched.size(), 2u);
    // The message names the file with its resolved path, not with the address that was asked for.
    EXPECT_NE(service.log.find("ProcessJOVCommand - Could not open details file at: " +
                               (dir.path() / "cache" / "missing.htm").string()),
              std::string::npos);
}

// --- auto update ------------------------------------------------------------------------------

constexpr const char* kUpdateKey = "Software\\Veltrane\\Writer";

class AutoUpdate : public messaging_test::MessagingFixture {};

// Offered while the job is neither cancelled nor postponed; a date that is no date has passed.
TEST_F(AutoUpdate, OffersJobsNeitherCancelledNorPostponed) {
    // The ids match the registry entries below. The last message has no id, so no job can be
    // looked up for it, and it is not offered.
    auto document = XmlDocument::loadText(
        "<messages><message id='due'/><message id='cancelled'/><message id='later'/>"
        "<message id='odd'/><message/></messages>");
    ASSERT_TRUE(document.has_value());
    const std::string jobs = std::string(kUpdateKey) + "\\JOV";
    // A cancelled job is a value named after the message's id.
    RegWriteDwordValue(HKEY_CURRENT_USER, (jobs + "\\Canceled").c_str(), "cancelled", 1);
    // A postponed job is a subkey named after the id, with the day in its Date value. The year
    // 2999 keeps this one in the future.
    RegWriteStringValue(HKEY_CURRENT_USER, (jobs + "\\Schedules\\later").c_str(), "Date",
                        "2999-01-01 00:00:00");
    RegWriteStringValue(HKEY_CURRENT_USER, (jobs + "\\Schedules\\odd").c_str(), "Date",
                        "1st of May");
    VTRQMX::CMsgAutoUpdate update;
    update.SetProductKey(kUpdateKey);
    // Collecting the answers lets one comparison check them all in document order: due and odd are
    // offered, cancelled, later and the message without an id are not.
    std::vector<bool> offered;
    for (const XmlNode& message : document->select("/messages/message")) {
        offered.push_back(update.ShouldOfferUpdate(message));
    }
    EXPECT_EQ(offered, (std::vector<bool>{true, false, false, true, false}));
    // An empty node is turned down in the same way as a message without an id.
    EXPECT_FALSE(update.ShouldOfferUpdate(XmlNode()));
}

// The parameter element of a detail file beneath the messages folder (either slash) reaches the
// core with the caller's silent flag; upper-case markers, files elsewhere and no core start
// nothing.
TEST_F(AutoUpdate, StartsFromTheDetailFilesParameterElement) {
    const auto folder = dir() / "Messages";
    const std::string element = "<jov_params title='Update'><downloads/></jov_params>";
    fs::create_directories(folder / "up");
    fs::create_directories(folder / "upper");
    writeAll(folder / "up" / "d.htm", "<html><!-- " + element + " --></html>");
    // The same section in capitals is not recognised, unlike the address schemes, which are
    // accepted in either case.
    writeAll(folder / "upper" / "d.htm", "<html><JOV_PARAMS></JOV_PARAMS></html>");
    // The element is complete here, so what keeps this file from starting anything is that it lies
    // above the messages folder.
    writeAll(dir() / "outside.htm", element);
    RecordingService service;
    VTRQMX::CMsgAutoUpdate update;
    update.SetProductKey(kUpdateKey);
    update.SetMessagesFolder(folder.c_str());
    // The call is dropped and not kept for later: the count of two at the end would be three if it
    // were made up for once the core is set.
    update.RunFromMessageFile("up/d.htm", true);  // no core yet
    update.SetCore(&service);
    update.RunFromMessageFile("up/d.htm", true);
    // The backslash form must lead to the same file, and the recorded path has forward slashes for
    // both launches.
    update.RunFromMessageFile("up\\d.htm", false);
    // The second name climbs out of the messages folder with "..", and the third has no file
    // behind it.
    for (const char* refused : {"upper/d.htm", "../outside.htm", "missing.htm"}) {
        update.RunFromMessageFile(refused, true);
    }
    // Two launches are expected, one for each spelling of the path, and they are indexed below in
    // the order of the calls.
    ASSERT_EQ(service.launched.size(), 2u);
    for (const auto& launch : service.launched) {
        EXPECT_EQ(launch.element, element);
        EXPECT_EQ(launch.length, element.size() + 1);
        EXPECT_EQ(launch.file, (folder / "up" / "d.htm").string());
    }
    // The two calls passed different silent flags, so a flag that was fixed or carried over from
    // the call before would show up here.
    EXPECT_TRUE(service.launched[0].silent);
    EXPECT_FALSE(service.launched[1].silent);
}

}  // namespace
