/*
 * Drives the transport functions against a local message server that each test starts over its own
 * scenario files. Each group of checks makes a call, then looks at three things: the returned
 * flag, the bytes left in the target file, and, where the traffic matters, the server's log or the
 * request it received. Target files are filled with known text beforehand, so an untouched file
 * can be told from a rewritten one. The last tests leave the server aside and check settings, URL
 * building, nested resource scopes and reading a section of a file.
 */
#include "transport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>

#include "message_server.h"
#include "messaging_fixture.h"
#include "system_functions.h"
#include "testing/test_ca.h"

namespace {

using message_server_test::MessageServer;

constexpr char kProductKey[] = "Software\\Veltrane\\Test\\1.0";
constexpr char kRequest[] = "<multipart>\n<request version=\"3\" type=\"messages\">\n</request>\n";
// Exact bytes a good post leaves on disk: the line SetUp stores in messages.xml, wrapped in an XML
// declaration and a multipart element. The two texts have to be changed together.
constexpr char kAnswer[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<multipart>\n<response type=\"messages\" "
    "/>\n</multipart>\n";

class Transport : public messaging_test::MessagingFixture {
protected:
    // The scenario files are in place before the server starts. A failed start is fatal here, so
    // the test body does not run against a dead server.
    void SetUp() override {
        writeAll(m_server.scenario() / "messages.xml", "<response type=\"messages\" />\n");
        std::filesystem::create_directories(m_server.scenario() / "assets");
        writeAll(m_server.scenario() / "assets" / "body.htm", "<p>server copy</p>");
        ASSERT_TRUE(m_server.start()) << m_server.error();
    }
    std::string url(const std::string& path) const { return m_server.url(path); }
    // Counts over the whole log since the server started, so a caller has to subtract an earlier
    // count to get the posts of one call.
    int posts() const {
        const std::string log = m_server.log();
        int count = 0;
        for (auto at = log.find("POST "); at != std::string::npos; at = log.find("POST ", at + 1)) {
            ++count;
        }
        return count;
    }

    MessageServer m_server;
    // Declared after m_server because its initializer asks the server for the CA file; members are
    // built in declaration order and destroyed in reverse.
    testing_support::ScopedEnv m_extra_ca{"FLARION_EXTRA_CA_FILE", m_server.ca().caFile().string()};
};

TEST_F(Transport, PostFollowsBoundedRedirectsAndWritesOnlyWholeAnswers) {
    const auto file = dir() / "response.xml";
    struct Case {
        const char* path;
        bool ok;
        int posts;  // requests the server saw
    };
    // The post count shows where a call gave up. One followed redirect makes 2 posts, and the
    // endless loop makes 6: the first post and five followed redirects. A failing case with 1 post
    // stopped at the first answer.
    const Case cases[] = {
        {"/messagecenter", true, 1},    {"/fault/nolength", true, 1},
        {"/fault/relative", true, 2},   {"/fault/lowercase", true, 2},
        {"/fault/loop", false, 6},      {"/fault/nolocation", false, 1},
        {"/fault/http", false, 1},      {"/fault/file", false, 1},
        {"/fault/500", false, 1},       {"/fault/notxml", true, 1},
        {"/fault/truncated", false, 1}, {"/fault/huge", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Put back for each case, so that a failed call can be seen to have left the earlier
        // content alone.
        writeAll(file, "old");
        const int before = posts();
        EXPECT_EQ(PostXml(url(c.path).c_str(), "content-type: text/xml\r\n", kRequest,
                          file.string().c_str()),
                  c.ok);
        EXPECT_EQ(posts() - before, c.posts);
        const std::string written = readAll(file);
        if (!c.ok) {
            EXPECT_EQ(written, "old");
        } else if (std::string(c.path) != "/fault/notxml") {
            // The notxml answer is accepted with a different body, so only the other successes are
            // compared with the full text.
            EXPECT_EQ(written, kAnswer);
        }
    }
    EXPECT_EQ(m_server.request(1), kRequest);
}

TEST_F(Transport, ScratchFilesAreMadePrivateAndNeverWrittenThroughALink) {
    const auto file = dir() / "scratch.txt";
    // Over a longer, an equally long and a shorter text: only the new bytes are left.
    for (const char* text : {"new", "two", "a newer and longer text"}) {
        SCOPED_TRACE(text);
        // Comparing with a std::string compares characters; two plain char pointers would compare
        // addresses.
        writeAll(file, text == std::string("new") ? "an older and longer text" : "old");
        // Opened up to 0644 first, so the 0600 below shows that an existing file is narrowed too,
        // not just a newly created one.
        std::filesystem::permissions(file, std::filesystem::perms(0644));
        EXPECT_TRUE(WriteScratchFile(file.string(), text));
        EXPECT_EQ(readAll(file), text);
        EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0600));
    }

    const auto target = dir() / "target.txt";
    writeAll(target, "kept");
    const auto link = dir() / "link.txt";
    std::filesystem::create_symlink(target, link);
    // The call has to fail on the link itself; following it would replace "kept" in the target.
    EXPECT_FALSE(WriteScratchFile(link.string(), "new"));
    EXPECT_EQ(readAll(target), "kept");
}

TEST_F(Transport, DownloadsOnlyNewerCopiesAndKeepsTheOldFileOnFailure) {
    const auto file = dir() / "body.htm";
    const std::string asset = url("/assets/body.htm");
    // No local copy exists yet, so even the conditional form has to fetch the whole body.
    EXPECT_TRUE(DownloadIfModified(asset.c_str(), file.string().c_str(), false));
    EXPECT_EQ(readAll(file), "<p>server copy</p>");

    writeAll(file, "local copy");  // newer than the server's
    // True does not mean that bytes were copied: a 304 answer also counts as success and leaves
    // the local text as it is.
    EXPECT_TRUE(DownloadIfModified(asset.c_str(), file.string().c_str(), false));
    EXPECT_EQ(readAll(file), "local copy");
    EXPECT_NE(m_server.log().find("status=304"), std::string::npos) << m_server.log();

    // The last argument now forces the fetch, so the newer local copy is replaced, and its
    // read-only mode must not prevent that.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    EXPECT_TRUE(DownloadIfModified(asset.c_str(), file.string().c_str(), true));
    EXPECT_EQ(readAll(file), "<p>server copy</p>");

    writeAll(file, "kept");
    // These run with the forced fetch, so the old text survives because the failed download never
    // replaced it, not because the server called it current.
    for (const char* failing :
         {"/fault/truncated", "/fault/500", "/assets/missing.htm", "/fault/http", "/fault/huge"}) {
        SCOPED_TRACE(failing);
        EXPECT_FALSE(DownloadIfModified(url(failing).c_str(), file.string().c_str(), true));
        EXPECT_EQ(readAll(file), "kept");
    }
    EXPECT_FALSE(DownloadIfModified("ftp://127.0.0.1/x", file.string().c_str(), true));
}

TEST_F(Transport, ProbeCountsItsSteps) {
    // A loopback port with no listener, so the connection is refused at once instead of timing
    // out.
    const std::string closed =
        "https://127.0.0.1:" + std::to_string(testing_support::closedLoopbackPort()) + "/x";
    struct Case {
        std::string address;
        bool connected;
        int32_t step;
        DWORD error;
    };
    // The step is no measure of success: 1 and 2 go with a connection, 0 and 5 without. An address
    // that cannot be used, such as one with port 99999 (above the limit of 65535), ends at step 0
    // with no error code; only the refused connection reports one.
    const Case cases[] = {
        {"file:///srv/messages/page.htm", true, 1, 0},
        {"not an address", false, 0, 0},
        {"https://127.0.0.1:99999/", false, 0, 0},
        {url("/redirect/messagecenter"), true, 2, 0},
        {closed, false, 5, ECONNREFUSED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        int32_t step = 0;
        DWORD error1 = 0;
        DWORD error2 = 0;
        EXPECT_EQ(IsInternetConnected(c.address.c_str(), &step, &error1, &error2, false),
                  c.connected);
        EXPECT_EQ(step, c.step);
        EXPECT_EQ(error1, c.error);
        EXPECT_EQ(error2, c.error);
        // The short form has to agree with the detailed probe on each address.
        EXPECT_EQ(ProbeServer(c.address.c_str()), c.connected);
    }
}

TEST_F(Transport, SettingsAndHelpers) {
    // Has to come before the value is written: a missing setting reads as an empty string.
    EXPECT_EQ(GetMessageServerUrl(kProductKey), "");
    // The space in front and the line break at the end must be gone from the URL read back.
    ASSERT_TRUE(RegWriteStringValue(HKEY_LOCAL_MACHINE, kProductKey, "MessageServerURL",
                                    " https://127.0.0.1:1/redirect/messagecenter.asp\n"));
    EXPECT_EQ(GetMessageServerUrl(kProductKey), "https://127.0.0.1:1/redirect/messagecenter.asp");

    // The value has to begin with "Enabled" in exactly this case; further text after a comma is
    // accepted, while lower-case "enabled" counts as off.
    for (const auto& [value, enabled] : std::initializer_list<std::pair<const char*, bool>>{
             {"Enabled", true}, {"Enabled, all", true}, {"enabled", false}, {"Off", false}}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(
            RegWriteStringValue(HKEY_LOCAL_MACHINE, kProductKey, "CommunicationDump", value));
        std::string folder = "unchanged";
        EXPECT_EQ(IsCommunicationDumpEnabled(kProductKey, &folder), enabled);
        // The folder is filled in only when the dump is on; otherwise the caller's string keeps
        // its old value.
        EXPECT_EQ(folder == "unchanged", !enabled);
    }

    const std::string response = MakeResponseFileName();
    EXPECT_TRUE(std::filesystem::is_regular_file(response));
    EXPECT_EQ(std::filesystem::path(response).filename().string().rfind("srv", 0), 0u);
    // The name comes with a file already created under it, and a second call has to yield another
    // name.
    EXPECT_NE(MakeResponseFileName(), response);

    std::string page = "page.htm";
    int size_marker = 0;
    AppendUrlParameter(&page, "msgid", "5");
    EXPECT_EQ(page, "page.htm?msgid=5");
    AppendUrlParameter(&page, "width", "300");
    EXPECT_EQ(page, "page.htm?msgid=5&width=300");

    {
        // Scopes nest and each restores the source it found.
        const auto outer = reinterpret_cast<HMODULE>(&page);
        // The addresses of two locals serve as distinct handles; they are only compared here.
        const auto inner = reinterpret_cast<HMODULE>(&size_marker);
        const HMODULE before = platform::resourceSource();
        {
            const ResourceHandleScope first(outer);
            {
                const ResourceHandleScope second(inner);
                EXPECT_EQ(platform::resourceSource(), inner);
            }
            EXPECT_EQ(platform::resourceSource(), outer);
        }
        EXPECT_EQ(platform::resourceSource(), before);
    }

    const auto file = dir() / "section.txt";
    writeAll(file, "head <jov_params a=\"1\"/></jov_params> tail");
    DWORD size = 0;
    char* none = nullptr;
    // A null buffer asks for the size needed. The answer is the length of the whole file, 42
    // bytes, not that of the section, and it leaves out the terminator.
    ASSERT_TRUE(
        ReadFileSection(file.string().c_str(), "<jov_params", "</jov_params>", &none, &size));
    EXPECT_EQ(size, 42u);
    char storage[64];
    char* buffer = storage;
    size = sizeof storage;
    ASSERT_TRUE(
        ReadFileSection(file.string().c_str(), "<jov_params", "</jov_params>", &buffer, &size));
    EXPECT_STREQ(buffer, "<jov_params a=\"1\"/></jov_params>");
    // The section has 32 characters: 19 for the opening tag and 13 for the closing one. The size
    // reported after a copy adds the terminator, giving 33.
    EXPECT_EQ(size, 33u);
    buffer = storage;
    // The 33 bytes of the section would fit in 42, but the whole file needs 43 with its
    // terminator, so the call fails.
    size = 42;  // the file does not fit with its terminator
    EXPECT_FALSE(
        ReadFileSection(file.string().c_str(), "<jov_params", "</jov_params>", &buffer, &size));
}

// A FIFO put where an offer's detail file belongs is refused at once: a reader that opened it
// would wait for a writer that never comes.
TEST_F(Transport, ReadFileSectionRefusesWhatIsNotARegularFile) {
    const auto fifo = dir() / "detail.htm";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    char storage[64];
    // Runs on a second thread so that a blocked open shows up as a failed expectation rather than
    // a hung test. Both the size query and the copy are tried, since either could block.
    auto read = std::async(std::launch::async, [&] {
        DWORD size = 0;
        char* none = nullptr;
        const bool queried =
            ReadFileSection(fifo.c_str(), "<jov_params", "</jov_params>", &none, &size);
        char* buffer = storage;
        size = sizeof storage;
        const bool copied =
            ReadFileSection(fifo.c_str(), "<jov_params", "</jov_params>", &buffer, &size);
        return queried || copied;
    });
    const bool ended = read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the read waits on the FIFO";
    if (!ended) {
        // Lets a blocked reader go: a writer that comes and goes ends its wait.
        for (int i = 0;
             i < 2 && read.wait_for(std::chrono::seconds(1)) != std::future_status::ready; ++i) {
            // Without O_NONBLOCK this open would itself wait for a reader; with it, the call fails
            // at once when none is there. The loop runs up to twice because the thread may block
            // once in each of its two reads.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
        }
    }
    EXPECT_FALSE(read.get());
}

}  // namespace
