// The response processor over real folders: merges by id and time, update-only retrievals,
// pruning, response versions, redirects served by the message server stand-in, and server-chosen
// paths and addresses that must change nothing outside the cache.
#include "msg_extractor.h"

#include <gtest/gtest.h>

#include "message_server.h"
#include "messaging_fixture.h"

namespace {

using message_server_test::MessageServer;
using messaging_test::MessagingFixture;
using VTRQMX::CMsgExtractor;

// The tests feed hand-built response documents to the extractor and check its result code and
// detail, the stored XML and the files on disk. Small builders wrap message markup in a response
// with an id list, and process() runs a new extractor on the fixture's one storage and store,
// switching caches after a success. Successive calls in a test therefore build on each other. The
// redirect tests add a running HTTPS server that supplies further documents and downloads, and its
// address is known only once it has started.
constexpr const char* kBaseKey = "Software\\Veltrane\\Writer";

class Tokens : public WTokenValueProvider {
public:
    // Answers true for any name, with an empty value for those it does not know. "PRD" is the
    // source id that version 3 redirects are compared with.
    bool GetTokenValue(const char* name, WStringEx& value) override {
        value = std::string(name) == "SourceID"   ? "PRD"
                : std::string(name) == "LangCode" ? "EN"
                                                  : "";
        return true;
    }
};

// The id list matters as much as the body: stored messages it does not name are pruned. Tests that
// use ids other than m1 to m3 in the result must pass their own list. The arguments are pasted in
// as markup without escaping.
std::string response(const std::string& body, const char* attributes = "status=\"ok\"",
                     const char* list = "m1,m2,m3") {
    return std::string("<multipart><response type=\"messages\" ") + attributes +
           "><messagelist ids=\"" + list + "\"/>" + body + "</response></multipart>";
}

// The time is text so that a test can pass one without digits. The body's path follows from the
// id: "m1" gives m1/body.htm below the messages folder.
std::string message(const char* id, const char* time, const char* body, const char* type = "Info") {
    return std::string("<message id=\"") + id + "\" type=\"" + type + "\" modified-timestamp=\"" +
           time + "\"><contents><content type=\"body\" localpath=\"" + id + "/body.htm\">" + body +
           "</content></contents></message>";
}

class Extractor : public MessagingFixture {
protected:
    // By the time this body runs, the base class has set up the private folders and the in-memory
    // registry, and m_tokens, though declared last, has been constructed.
    Extractor() {
        storage.Init(kBaseKey, WTokenReplacer(&m_tokens));
        store.SetStoreFolder("");
    }
    // One processing as the exchange runs it: into the other cache, which then becomes current.
    ExchangeResult process(const std::string& text, std::int32_t mode = 0, bool preload = false) {
        auto document = XmlDocument::loadText(text);
        EXPECT_TRUE(document.has_value()) << text;
        // A new extractor for each call means that whatever carries over from one response to the
        // next does so through the storage, the store and the files.
        CMsgExtractor extractor;
        extractor.SetStore(&store);
        extractor.SetRetrievalMode(mode);
        extractor.SetStorageList({&storage});
        const ExchangeResult result = extractor.ProcessResponse(*document, preload, false, true);
        // The caches are switched only after a success, so a failed response leaves the earlier
        // cache current. A preload does not switch them either.
        if (result.Succeeded() && !preload) {
            storage.SaveCacheNumber(false);
            storage.SelectCacheNumber(false);
        }
        return result;
    }
    // The path is worked out on each call because every successful process() changes the current
    // cache. A path kept from before such a call would point to the previous one.
    std::filesystem::path messages() const { return storage.GetMessagesFolder(true).c_str(); }
    std::string stored() const { return readAll(messages() / "Messages.xml"); }

    CMessageStorageInfo storage;
    VTRQMX::CMsgXMLHandler store;

private:
    Tokens m_tokens;
};

TEST_F(Extractor, MergesByIdAndTime) {
    ASSERT_TRUE(process(response("<messages>" + message("m1", "5", "one") +
                                 message("m2", "5", "two") + "</messages>"))
                    .Succeeded());
    EXPECT_EQ(readAll(messages() / "m1" / "body.htm"), "one");
    // The content element is closed without text: the body has moved to its file, and the XML
    // keeps just the path to it.
    EXPECT_NE(stored().find("localpath=\"m1/body.htm\"/>"), std::string::npos) << stored();
    // Marks the file by hand, so that any later rewriting of m1 would show.
    writeAll(messages() / "m1" / "body.htm", "kept");

    // Same time: nothing rewritten. Newer: replaced. A text without digits counts as 0.
    ASSERT_TRUE(
        process(response("<messages>" + message("m1", "5", "changed") +
                         message("m2", "6", "newer") + message("m3", "x", "three") + "</messages>"))
            .Succeeded());
    // The second response went into the other cache, so finding the mark there shows that an
    // unchanged message's file is carried across and not extracted again.
    EXPECT_EQ(readAll(messages() / "m1" / "body.htm"), "kept");
    EXPECT_EQ(readAll(messages() / "m2" / "body.htm"), "newer");
    // The time "x" counts as 0, but m3 was not stored before, so there is nothing newer to hold it
    // back.
    EXPECT_EQ(readAll(messages() / "m3" / "body.htm"), "three");
    EXPECT_NE(stored().find("id=\"m2\" type=\"Info\" modified-timestamp=\"6\""), std::string::npos);

    // Update-only: other types are ignored, an update is stored with time 0; unlisted go.
    ASSERT_TRUE(process(response("<messages>" + message("m1", "9", "info") +
                                     message("u1", "9", "update", "Update") + "</messages>",
                                 "status=\"OK\"", "m1,u1"),
                        1)
                    .Succeeded());
    // m1 arrives with time 9 but has type Info, so it keeps its stored 5. u1 also arrives with 9
    // and is stored with 0. m2 is missing from the list "m1,u1" and is dropped. The upper-case
    // "OK" status is accepted as well.
    const std::string text = stored();
    EXPECT_NE(text.find("id=\"u1\" type=\"Update\" modified-timestamp=\"0\""), std::string::npos);
    EXPECT_NE(text.find("id=\"m1\" type=\"Info\" modified-timestamp=\"5\""), std::string::npos);
    EXPECT_EQ(text.find("id=\"m2\""), std::string::npos);
    // A separate parser reads the stored file, so the check does not rely on the XML code under
    // test. It needs xmllint on the machine that runs the tests.
    EXPECT_EQ(
        std::system(("xmllint --noout '" + (messages() / "Messages.xml").string() + "'").c_str()),
        0);
}

TEST_F(Extractor, AMergeTakesTheResponsesDownloadsOrKeepsItsOwn) {
    // The message has the same id and time in each response, so the downloads block is the only
    // thing that varies between the three calls.
    const auto body = [](const char* downloads) {
        return response("<messages>" + message("m1", "5", "one") + downloads + "</messages>");
    };
    const auto count = [](const std::string& text, const char* what) {
        std::size_t found = 0;
        // The search resumes one character after each hit, so every occurrence is counted,
        // including several on one line.
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            ++found;
        }
        return found;
    };
    ASSERT_TRUE(process(body("<downloads><download localpath='first'/></downloads>")).Succeeded());
    EXPECT_EQ(count(stored(), "localpath=\"first\""), 1u) << stored();
    ASSERT_TRUE(process(body("<downloads><download localpath='second'/></downloads>")).Succeeded());
    // The incoming block replaces the stored one as a whole: "first" is gone and there is still a
    // single downloads element.
    EXPECT_EQ(count(stored(), "localpath=\"first\""), 0u) << stored();
    EXPECT_EQ(count(stored(), "<downloads>"), 1u) << stored();
    // A response without a downloads element is no request to clear them, so the stored block
    // stays.
    ASSERT_TRUE(process(body("")).Succeeded());
    EXPECT_EQ(count(stored(), "localpath=\"second\""), 1u) << stored();
}

TEST_F(Extractor, NestedMessagesAreReplacedAsTheyAreMerged) {
    // A stored message holding another, both replaced by newer ones; the incoming outer one
    // holds a message too, which the response keeps for the second match.
    const auto nested = [](const char* time, const char* body) {
        // The inner message gets the same time as the outer one, so in the second response both
        // are newer than their stored versions.
        return std::string("<message id=\"m1\" type=\"Info\" modified-timestamp=\"") + time +
               "\"><messages>" + message("m2", time, body) + "</messages><contents/></message>";
    };
    ASSERT_TRUE(process(response("<messages>" + nested("5", "old") + "</messages>", "status=\"ok\"",
                                 "m1,m2"))
                    .Succeeded());
    // Replacing the stored m1 also takes away the m2 inside it, although m2 is a match still to be
    // handled. The merge must not depend on that removed element when it gets there.
    ASSERT_TRUE(process(response("<messages>" + nested("6", "new") + message("m3", "6", "three") +
                                     "</messages>",
                                 "status=\"ok\"", "m1,m2,m3"))
                    .Succeeded());
    const std::string text = stored();
    EXPECT_EQ(text.find("modified-timestamp=\"5\""), std::string::npos) << text;
    // m3 comes after the nested pair, so its presence shows that the merge went on past it.
    EXPECT_NE(text.find("<message id=\"m3\""), std::string::npos) << text;
    EXPECT_EQ(readAll(messages() / "m2" / "body.htm"), "new");
}

TEST_F(Extractor, VersionsStatusesAndPruning) {
    struct Case {
        const char* attributes;
        std::int32_t code;
        const char* detail;
    };
    // Version 4 is refused while 2 and 3 are used by the redirect tests, and "x" is read as 0 and
    // refused too. Leaving the version out is accepted, as the default attributes of response()
    // show. A missing status and a redirect without any redirects share code 5 and differ only in
    // the detail.
    const Case cases[] = {
        {"status=\"ok\" version=\"4\"", 4, "response version: 4"},
        {"status=\"ok\" version=\"x\"", 4, "response version: 0"},
        {"version=\"1\"", 5, "Status attribute not present in the message response"},
        {"status=\"redirect\" version=\"2\"", 5, "URL redirect was not found"},
    };
    for (const auto& c : cases) {
        const ExchangeResult result = process(response("<messages/>", c.attributes));
        EXPECT_EQ(result.GetCode(), c.code) << c.attributes;
        EXPECT_STREQ(result.GetDetail().c_str(), c.detail);
    }
    // Here the messages element itself is absent. The cases above include an empty one, so that
    // their errors come from the attributes alone.
    EXPECT_STREQ(process(response("", "status=\"ok\"")).GetDetail().c_str(),
                 "No Messages in the response");

    auto document = XmlDocument::loadText(
        "<messages><message id='a'/><message id='b'/><message id='a'/><message id='c'/>"
        "<message id='a'/></messages>");
    // Of a, b, a, c, a the unlisted b goes and the three a's shrink to one, which leaves one a and
    // c: two messages.
    CMsgExtractor::RemoveUnlistedMessages(document->select("//message"), {"a", "c"}, false);
    EXPECT_EQ(document->select("//message").size(), 2u);
    document = XmlDocument::loadText("<messages><message id='a'/><message id='a'/></messages>");
    // With the last argument true the empty list removes nobody, but duplicates are still reduced,
    // so one of the two a's remains.
    CMsgExtractor::RemoveUnlistedMessages(document->select("//message"), {}, true);
    EXPECT_EQ(document->select("//message").size(), 1u);
}

TEST_F(Extractor, AResponseWithMoreMessagesThanAStoreHoldsStoresNothing) {
    std::string many = "<messages>";
    // The bound is included, so the response holds exactly one message more than the limit.
    for (std::size_t i = 0; i <= VTRQMX::kMaxStoredMessages; ++i) {
        const std::string id = 'm' + std::to_string(i);
        many += message(id.c_str(), "5", "body");
    }
    const ExchangeResult result = process(response(many + "</messages>"));
    // The limit applies to what the response contains, not to what its list names: the default
    // list has only three ids, and pruning to it would have passed.
    EXPECT_EQ(result.GetCode(), ExchangeResult::kExtractionFailed);
    EXPECT_STREQ(result.GetDetail().c_str(), "Too many messages in the response");
    EXPECT_FALSE(std::filesystem::exists(messages() / "Messages.xml"));
    EXPECT_FALSE(std::filesystem::exists(messages() / "m0"));
}

TEST_F(Extractor, ServerChosenPathsStayInTheirFolder) {
    const auto outside = dir() / "outside";
    std::filesystem::create_directories(outside);
    const auto common = std::filesystem::path(storage.GetCommonMessagesFolder().c_str());
    std::filesystem::create_directories(common);
    // The link makes a path without any ".." lead out of the folder, so looking at the text of the
    // path is not enough to catch it.
    std::filesystem::create_directory_symlink(outside, common / "link");
    for (const std::string& path :
         std::vector<std::string>{"../../../../../outside/x.htm", "..\\..\\x.htm",
                                  outside.string() + "/x.htm", "link/x.htm"}) {
        SCOPED_TRACE(path);
        // The same path is given to an inline content and to a download, the two ways a response
        // can name a file to be written.
        const std::string body = "<messages><message id=\"m1\"><contents><content localpath=\"" +
                                 path +
                                 "\">bad</content></contents></message>"
                                 "<downloads><download url=\"https://127.0.0.1:1/x\" "
                                 "localpath=\"" +
                                 path + "\"/></downloads></messages>";
        const auto preload = "<multipart><response type=\"preload_messages\" status=\"ok\">" +
                             body + "</response></multipart>";
        // The preload is the case that meets the link, which was created in the common messages
        // folder. All four paths must fail here.
        EXPECT_EQ(process(preload, 0, true).GetCode(), ExchangeResult::kExtractionFailed);
        // The rebuilt cache copies no links, so there "link" is a folder of its own.
        EXPECT_EQ(process(response(body)).GetCode(),
                  path == "link/x.htm" ? 0 : ExchangeResult::kExtractionFailed);
    }
    // Checked once after all the paths, so a file written by any of the calls would be found,
    // whatever result code the call gave.
    EXPECT_TRUE(std::filesystem::is_empty(outside));
}

class Redirects : public Extractor {
protected:
    // The server has to run before its certificate file and its addresses can be used. If it does
    // not start, the assertion keeps the test body from running.
    void SetUp() override {
        std::filesystem::create_directories(m_server.scenario() / "assets");
        ASSERT_TRUE(m_server.start()) << m_server.error();
        m_ca.emplace("FLARION_EXTRA_CA_FILE", m_server.ca().caFile().string());
    }
    void asset(const char* name, const std::string& text) {
        writeAll(m_server.scenario() / "assets" / name, text);
    }
    // Without a source the attribute is left out completely, not written as empty.
    std::string redirect(const std::string& url, const char* source = nullptr) {
        return "<redirect url=\"" + url + "\"" +
               (source ? std::string(" sourceid=\"") + source + "\"" : std::string()) + "/>";
    }
    MessageServer m_server;
    // Optional because its value is known only after the server has started. Being declared after
    // the server, it is destroyed first, which restores the environment while the server still
    // exists.
    std::optional<testing_support::ScopedEnv> m_ca;
};

TEST_F(Redirects, FollowsHttpsRedirectsWithinBounds) {
    asset("one.xml", response("<messages>" + message("m1", "1", "first") + "</messages>",
                              "status=\"ok\"", "m1"));
    asset("two.xml", response("<messages>" + message("m2", "1", "second") + "</messages>",
                              "status=\"ok\"", "m2"));
    asset("bad.xml", "not xml at all");
    // This document redirects to its own address, so following it would go on without end if the
    // depth were not bounded.
    asset("loop.xml",
          response("<redirects>" + redirect(m_server.url("/assets/loop.xml")) + "</redirects>",
                   "status=\"redirect\""));
    const auto v2 = [&](const std::string& redirects) {
        return response("<redirects>" + redirects + "</redirects>",
                        "status=\"redirect\" version=\"2\"");
    };
    // Both documents are merged; the id lists of both keep their messages.
    ASSERT_TRUE(process(v2(redirect(m_server.url("/assets/one.xml")) +
                           redirect(m_server.url("/assets/two.xml"))))
                    .Succeeded());
    EXPECT_EQ(readAll(messages() / "m1" / "body.htm"), "first");
    EXPECT_EQ(readAll(messages() / "m2" / "body.htm"), "second");
    // A second document that fails to process does not fail the first; one that fails to
    // download does.
    EXPECT_TRUE(process(v2(redirect(m_server.url("/assets/one.xml")) +
                           redirect(m_server.url("/assets/bad.xml"))))
                    .Succeeded());
    // missing.xml is never written as an asset, so this is a failed download, while bad.xml above
    // arrives but cannot be parsed.
    EXPECT_EQ(process(v2(redirect(m_server.url("/assets/one.xml")) +
                         redirect(m_server.url("/assets/missing.xml"))))
                  .GetCode(),
              ExchangeResult::kNoResponse);
    // Only redirects that carry an address count: the first of them decides the result.
    EXPECT_FALSE(
        process(v2("<redirect/>" + redirect(m_server.url("/assets/bad.xml")))).Succeeded());
    // Plain http is never fetched; a loop ends at the depth bound.
    const std::string http =
        "http://127.0.0.1:" + std::to_string(m_server.port()) + "/assets/one.xml";
    // The address points at the same server and an existing asset and differs only in its scheme,
    // so the scheme is what decides.
    EXPECT_EQ(process(v2(redirect(http))).GetCode(), ExchangeResult::kNoResponse);
    EXPECT_EQ(process(v2(redirect(m_server.url("/assets/loop.xml")))).GetCode(),
              ExchangeResult::kExtractionFailed);
    // Version 3: only redirects for a known source id are followed.
    EXPECT_TRUE(process(response("<redirects>" + redirect(m_server.url("/assets/two.xml"), "PRD") +
                                     redirect(m_server.url("/assets/missing.xml"), "OTHER") +
                                     "</redirects>",
                                 "status=\"redirect\" version=\"3\""))
                    .Succeeded());
    EXPECT_EQ(m_server.log().find("/assets/missing.xml status=200"), std::string::npos);
    EXPECT_EQ(m_server.log().find("GET /assets/one.xml status=200 ims"), std::string::npos);
}

// A workflow package is stored in the cache's "Workflow" folder with its content and downloads,
// and is accepted only when every static asset of the wizard arrived.
TEST_F(Redirects, WorkflowPackageNeedsEveryStaticAsset) {
    asset("container.htm", "<html>container</html>");
    asset("nxc.css", "body{}");
    asset("nxc.js", "var x;");
    asset("workflowdef.xml", "<workflowdefs/>");
    const auto download = [&](const char* name, const std::string& path, const char* local) {
        return std::string("<download name='") + name + "' url='" + m_server.url(path) +
               "' localpath='" + local + "'/>";
    };
    // Only the container's download address varies. Its local name stays container.htm, so the two
    // packages differ just in whether that file can be fetched.
    const auto package = [&](const char* container_path) {
        return "<messages/><workflowmessagelist ids='w1'/>"
               "<wm:workflowmessages xmlns:wm='urn:veltrane-zel-workflowmessages'>"
               "<wm:workflowmessage id='w1' modified-timestamp='1'><wm:name>step</wm:name>"
               "<contents><content localpath='w1/page.htm'>the page</content></contents>"
               "</wm:workflowmessage><downloads>" +
               download("container", container_path, "container.htm") +
               download("nxc_css", "/assets/nxc.css", "nxc.css") +
               download("nxc_js", "/assets/nxc.js", "nxc.js") +
               download("workflowdef", "/assets/workflowdef.xml", "workflowdef.xml") +
               "</downloads></wm:workflowmessages>";
    };
    // A container the download did not deliver (and no earlier package to keep it from).
    EXPECT_EQ(process(response(package("/assets/missing.htm"))).GetCode(),
              ExchangeResult::kExtractionFailed);
    // This call must stay after the failing one: with a complete package already stored, an
    // undelivered container could be kept from it and the failure would not show.
    const ExchangeResult stored_package = process(response(package("/assets/container.htm")));
    ASSERT_TRUE(stored_package.Succeeded()) << stored_package.GetDetail().c_str();
    // The workflow folder lies beside the messages folder in the same cache. Its path is taken
    // after the success, because that is when the new cache becomes current.
    const auto workflow = messages().parent_path() / "Workflow";
    EXPECT_EQ(readAll(workflow / "w1" / "page.htm"), "the page");
    EXPECT_EQ(readAll(workflow / "container.htm"), "<html>container</html>");
    const std::string stored = readAll(workflow / "WorkflowMessages.xml");
    EXPECT_NE(stored.find("id=\"w1\""), std::string::npos) << stored;
}

}  // namespace
