// The parameter handler: element text normalisation, job names, the written file read back by
// the job reader, and the download program's argv.
#include "jov_param_handler.h"

#include <sys/stat.h>

#include <cstdlib>

#include "jov_jobs.h"
#include "messaging_fixture.h"

namespace {

using messaging_test::MessagingFixture;
using VTRQMX::CJovParamHandler;

// Follows a download job from the element text in a message to the started program.
// ProcessJOVElement takes that text with a token replacer, an asset provider and a log, and takes
// the job name from the detail path. WriteParamFile then creates the file that CJovJob reads back
// and that the program gets as an argument. Tokens supplies the source id that becomes a folder
// name, Assets the dialog paths, and RecordingLog keeps the lines for comparison. The tests call
// ProcessJOVElement first and ask the handler for names, folders and arguments afterwards.
class Tokens : public WTokenValueProvider {
public:
    // Left public so that a test can switch to an unusable id; it only points at the text, so the
    // text must outlive the calls, as literals do.
    const char* source_id = "PRD";
    bool GetTokenValue(const char* name, WStringEx& value) override {
        value.Empty();
        if (TokenNameEquals(name, "SourceID")) {
            value = source_id;
            return true;
        }
        return AskNext(name, value);
    }
};

// Builds every asset path from the requested name, so a result such as /assets/installdlg shows
// both that this provider was asked and for which name.
class Assets : public IWorkflowProvider {
public:
    WStringEx GetFolder() const override { return WStringEx("/assets"); }
    void SetFolder(const char*) override {}
    bool GetWorkflow(IWorkflow*, bool) override { return false; }
    WStringEx GetAssetPath(const char* name) override { return WStringEx("/assets/") + name; }
};

// Only WriteLog does any work; the other methods give the fixed answers that the interface
// demands. AddRef and Release do not count, so the object can live on the test's stack.
class RecordingLog : public IQMX_UIBase {
public:
    std::vector<std::string> lines;
    bool Init(const char*, const char*, std::int32_t, std::int32_t, IQMXCore*) override {
        return true;
    }
    std::int32_t Release() override { return 0; }
    std::int32_t AddRef() override { return 1; }
    std::int32_t RunWizard(std::int32_t, std::int32_t*, IQMX_UIService*) override { return 1; }
    bool IsInternetConnected(const char*) override { return false; }
    void WriteLog(const char* text) override { lines.emplace_back(text); }
    void LogElapsedTime(std::int64_t, std::int32_t, const char*) override {}
    HMODULE GetResourceModule() override { return nullptr; }
    void SetWizardMessageData(IMessageData*) override {}
    IMessageData* GetWizardMessageData() override { return nullptr; }
    void SetWizardCommandObserver(IMessagingSink*) override {}
    const char* GetResourceLibraryPath() override { return ""; }
};

// Not well-formed on purpose: the title has no quotes and holds a bare ampersand, and the url
// mixes bare and escaped ones. DOWNLOADS and DOWNLOAD also occur inside the urls, where they must
// keep their capitals while the tag names lose theirs.
constexpr const char* kElement =
    "<JOV_PARAMS title=Update&Fix download_url='http://h/DOWNLOADS?a=1&amp;b=2&c=3' "
    "download_dir='server'>"
    "<DOWNLOADS silent='1' download_ui_path='x'><DOWNLOAD url='http://h/DOWNLOAD' size='5'/>"
    "</DOWNLOADS><RUNCOMMANDS run_option='r' install_ui_assetname=''><RUNCOMMAND name='n' "
    "param='p'/></RUNCOMMANDS></JOV_PARAMS>";

TEST_F(MessagingFixture, NormalizeElementTextTable) {
    struct Case {
        const char* in;
        const char* want;
    };
    // An ampersand that starts a complete named, decimal or hexadecimal reference stays; before a
    // space, a semicolon or an unfinished number it is escaped. Known tag names are lowered only
    // as whole names, so DOWNLOADSX stays, and so does DOWNLOADS as a value. An unquoted title is
    // quoted up to its first space, and subtitle is not mistaken for title.
    const Case cases[] = {
        {"<a u='x&y'/>", "<a u='x&amp;y'/>"},
        {"<a u='x&amp;y &#38; &#x26; &lt;'/>", "<a u='x&amp;y &#38; &#x26; &lt;'/>"},
        {"<a u='& &; &#; &#x;'/>", "<a u='&amp; &amp;; &amp;#; &amp;#x;'/>"},
        {"<JOV_PARAMS><DOWNLOADS/></JOV_PARAMS>", "<jov_params><downloads/></jov_params>"},
        {"<DOWNLOADSX u='DOWNLOADS'/>", "<DOWNLOADSX u='DOWNLOADS'/>"},
        {"<a title=Two words/>", "<a title=\"Two\" words/>"},
        {"<a subtitle=x title='y'/>", "<a subtitle=x title='y'/>"},
        {"<a subtitle=x/>", "<a subtitle=x/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // Every result starts with the XML declaration, which the table leaves out.
        EXPECT_EQ(std::string(NormalizeElementText(c.in).c_str()),
                  std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>") + c.want);
    }
}

TEST_F(MessagingFixture, JobNamesFromDetailPaths) {
    struct Case {
        const char* detail;
        bool ok;
        const char* name;
    };
    // The name is the folder that holds the detail file, with either kind of slash, and DefaultJob
    // when there is no folder. It becomes a folder name itself, so two dots, a space, a semicolon
    // or letters outside ASCII are refused.
    const Case cases[] = {
        {"C:\\Data\\Messages\\offer17\\detail.htm", true, "offer17"},
        {"/data/Messages/offer17/detail.htm", true, "offer17"},
        {"detail.htm", true, "DefaultJob"},
        {"/x/../detail.htm", false, ".."},
        {"/x/a b/detail.htm", false, "a b"},
        {"/x/a;rm/detail.htm", false, "a;rm"},
        {"/x/ünï/detail.htm", false, "ünï"},
    };
    Tokens tokens;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        CJovParamHandler handler;
        RecordingLog log;
        // The length counts the terminator: 13 characters and 1 make 14.
        EXPECT_EQ(handler.ProcessJOVElement("Software\\W", &log, WTokenReplacer(&tokens), nullptr,
                                            "<jov_params/>", 14, c.detail, false),
                  c.ok);
        // The name is kept even when the job is refused; the refusal shows in the result, the last
        // log line and the empty argument list.
        EXPECT_STREQ(handler.GetJobName().c_str(), c.name);
        if (!c.ok) {
            EXPECT_EQ(log.lines.back().rfind("Refusing download job", 0), 0u);
            EXPECT_TRUE(handler.GetArguments().empty());
        }
    }
    CJovParamHandler bad_source;
    // The source id is a folder in the job's path too, so it is checked as well: the job name
    // offer is fine here, and the call still fails.
    tokens.source_id = "../x";
    EXPECT_FALSE(bad_source.ProcessJOVElement("k", nullptr, WTokenReplacer(&tokens), nullptr,
                                              "<jov_params/>", 14, "/m/offer/d.htm", false));
}

TEST_F(MessagingFixture, WrittenFileIsReadBackAndStartsTheProgram) {
    // Spaces and both kinds of quotes in the data folder put the escaping in the XML file and the
    // passing of arguments to the test.
    testing_support::ScopedEnv data("FLARION_DATA_DIR", (dir() / "data dir \"q\" 'x'").string());
    Tokens tokens;
    Assets assets;
    RecordingLog log;
    CJovParamHandler handler;
    const std::string element = kElement;
    ASSERT_TRUE(handler.ProcessJOVElement("Software\\Veltrane\\Writer", &log,
                                          WTokenReplacer(&tokens), &assets, element.c_str(),
                                          static_cast<std::int32_t>(element.size() + 1),
                                          "/cache/Messages/offer17/detail.htm", false));
    ASSERT_EQ(log.lines.size(), 2u);
    // The logged size includes the terminator, and the final 0 is the false passed as the last
    // argument.
    EXPECT_EQ(log.lines[0], "In ProcessJOVElement( " + element + ", " +
                                std::to_string(element.size() + 1) +
                                ", /cache/Messages/offer17/detail.htm, 0 )");
    ASSERT_TRUE(handler.WriteParamFile());
    const std::string file = handler.GetParamFile().c_str();
    EXPECT_EQ(file, (dir() / "data dir \"q\" 'x'" / "common" / "Veltrane" / "Downloads" / "PRD" /
                     "offer17" / "jov_params.xml")
                        .string());
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask removes the file type bits; what remains gives access to the owner alone, for the
    // file here and the folder below.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(handler.GetJobFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The real path contains a single quote, which would end the quoting in the shell command, so
    // xmllint gets a copy under a plain name.
    std::filesystem::copy_file(file, dir() / "x.xml");
    EXPECT_EQ(std::system(("xmllint --noout '" + (dir() / "x.xml").string() + "'").c_str()), 0);

    CJovJob job;
    ASSERT_TRUE(job.ParseParamFile(file.c_str()));
    EXPECT_STREQ(job.job.product_key.c_str(), "Software\\Veltrane\\Writer");
    EXPECT_STREQ(job.job.name.c_str(), "offer17");
    // The element said server; the job's own folder takes its place.
    EXPECT_STREQ(job.download_dir.c_str(), handler.GetJobFolder().c_str());
    EXPECT_STREQ(job.title.c_str(), "Update&Fix");
    EXPECT_STREQ(job.download_url.c_str(), "http://h/DOWNLOADS?a=1&b=2&c=3");
    EXPECT_FALSE(job.downloads_silent);  // the client's flag replaces the server's
    // The element's own download_ui_path, x, is replaced by the provider's path.
    EXPECT_STREQ(job.download_ui_path.c_str(), "/assets/downloaddlg");
    EXPECT_STREQ(job.install_ui_path.c_str(), "/assets/installdlg");
    ASSERT_EQ(job.downloads.size(), 1u);
    EXPECT_STREQ(job.downloads[0].url.c_str(), "http://h/DOWNLOAD");

    // This is one flat text with quotes round the path. The launch below uses GetArguments, where
    // the path is a string of its own and reaches argv without quotes.
    EXPECT_EQ(std::string(handler.GetCommandLine().c_str()), "-file=\"" + file + "\" -launch=2 ");
    const auto product = dir() / "product";
    const auto record = dir() / "record";
    std::filesystem::create_directories(product);
    std::filesystem::create_directories(record);
    // The launch is given only the product folder, so the program has to lie there as JOV.exe.
    std::filesystem::copy_file(DOWNLOAD_PROGRAM_PATH, product / "JOV.exe");
    // Names the folder where the started program leaves argv.txt and file.txt, so it must be set
    // before the launch.
    testing_support::ScopedEnv env("FLARION_RECORD_DIR", record.string());
    EXPECT_EQ(LaunchDownloadProgram(product.c_str(), handler.GetArguments(), true), 0u);
    EXPECT_EQ(readAll(record / "argv.txt"), "VeltraneDownloadMgr\n-file=" + file + "\n-launch=2\n");
    EXPECT_EQ(readAll(record / "file.txt"), readAll(file));

    // A second launch of the same job replaces the file.
    CJovParamHandler again;
    ASSERT_TRUE(again.ProcessJOVElement("k", nullptr, WTokenReplacer(&tokens), nullptr,
                                        "<jov_params/>", 14, "/other/offer17/d.htm", true));
    // The second call shares only the source id and the folder name offer17 with the first. That
    // is enough to mean the same job, and the old file is gone before this handler writes one.
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
