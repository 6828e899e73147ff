// The workflow engine over definition and message files written by the test.
#include "workflow.h"

#include "filter_message_data.h"
#include "messaging_fixture.h"

namespace {

using messaging_test::FilterMessageData;
using messaging_test::MessagingFixture;
using VTRQMX::CWorkflowStep;
using VTRQMX::WMessageWorkflow;
using VTRQMX::WWorkflow;

// The setup workflow has both an online list and one without a type; the other two have just one
// kind each, to show when the untyped list steps in. Spaces around the url and params, the capital
// in "True" and the apostrophe in a name are deliberate inputs for the tests below.
constexpr const char* kDefinition = R"(<root><workflowdefs>
  <workflowdef name="setup">
    <workflowsteps type="online">
      <workflowstep name="welcome" url=" page.htm " count="true"><params> a=1 </params></workflowstep>
      <workflowstep name="offer" count="True"/>
      <workflowstep name="none"/>
    </workflowsteps>
    <workflowsteps>
      <workflowstep name="plain" url="plain.htm"/>
    </workflowsteps>
  </workflowdef>
  <workflowdef name="typed-only">
    <workflowsteps type="online"><workflowstep name="x" url="x.htm"/></workflowsteps>
  </workflowdef>
  <workflowdef name="it's">
    <workflowsteps><workflowstep name="q" url="q.htm"/></workflowsteps>
  </workflowdef>
</workflowdefs></root>)";

// The offers are arranged so that each rule decides once: a and b tie on priority and timestamp, c
// is newer but has a lower priority, and the one with the highest priority has expired. Some paths
// use backslashes and two climb out of the folder.
constexpr const char* kMessages =
    R"(<wm:workflowmessages xmlns:wm="urn:veltrane-zel-workflowmessages">
  <wm:workflowmessage wm:name="offer" id="a" priority="2" modified-timestamp="5">
    <contents><content localpath="pages\a.htm"/></contents></wm:workflowmessage>
  <wm:workflowmessage wm:name="offer" id="b" priority="2" modified-timestamp="5">
    <contents><content localpath="pages/b.htm"/></contents></wm:workflowmessage>
  <wm:workflowmessage wm:name="offer" id="c" priority="1" modified-timestamp="9">
    <contents><content localpath="pages/c.htm"/></contents></wm:workflowmessage>
  <wm:workflowmessage wm:name="offer" id="expired" priority="9" valid-to="1000000000">
    <contents><content localpath="pages/e.htm"/></contents></wm:workflowmessage>
  <wm:workflowmessage wm:name="escape" id="up">
    <contents><content localpath="../outside.htm"/></contents></wm:workflowmessage>
  <downloads>
    <download name="Container" localpath="assets\container.htm"/>
    <download name="nxc_css" localpath="assets/style.css"/>
    <download name="workflowdef" localpath="workflowdef.xml"/>
    <download name="evil" localpath="../../etc/passwd"/>
    <download name="" localpath="x"/>
  </downloads>
</wm:workflowmessages>)";

class Workflow : public MessagingFixture {
protected:
    // Both files are written before the provider is pointed at the folder. The folder is a
    // subfolder of the test's own directory, so a path starting with ".." really leaves it.
    Workflow() {
        std::filesystem::create_directories(folder() / "assets");
        writeAll(folder() / "workflowdef.xml", kDefinition);
        writeAll(folder() / "WorkflowMessages.xml", kMessages);
        m_provider.SetFolder(folder().c_str());
    }
    std::filesystem::path folder() const { return dir() / "cache"; }
    WMessageWorkflow m_provider;
};

TEST_F(Workflow, TypedAndUntypedStepLists) {
    struct Case {
        const char* name;
        bool online;
        bool ok;
        std::vector<std::string> steps;
    };
    // An untyped list serves offline and also stands in for a missing online list, as "it's"
    // shows. The reverse does not hold: "typed-only" has nothing to offer offline and fails. The
    // apostrophe would end a single-quoted string if the name were pasted into a query as it is.
    const Case cases[] = {
        {"setup", true, true, {"welcome", "offer", "none"}},
        {"setup", false, true, {"plain"}},
        {"typed-only", false, false, {}},
        {"missing", true, false, {}},
        {"it's", true, true, {"q"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.online ? " online" : " offline"));
        WWorkflow workflow;
        workflow.SetName(c.name);
        EXPECT_EQ(m_provider.GetWorkflow(&workflow, c.online), c.ok);
        std::vector<std::string> names;
        // After a failed lookup the workflow has to hold no steps, so the list stays empty for
        // those cases.
        for (int i = 0; i < workflow.GetStepCount(); ++i)
            names.push_back(workflow.GetStepName(i).c_str());
        EXPECT_EQ(names, c.steps);
    }
    WWorkflow workflow;
    workflow.SetName("setup");
    ASSERT_TRUE(m_provider.GetWorkflow(&workflow, true));
    EXPECT_TRUE(workflow.GetStep(0)->IsCounted());
    // Only the exact lower-case "true" counts; this step says "True".
    EXPECT_FALSE(workflow.GetStep(1)->IsCounted());
    // The list has three steps, so 3 is just past the end. An index outside the list gives a null
    // step, or an empty name, on either side.
    EXPECT_EQ(workflow.GetStep(3), nullptr);
    EXPECT_EQ(workflow.GetStep(-1), nullptr);
    EXPECT_TRUE(workflow.GetStepName(7).IsEmpty());
    // The index is stored without a range check, so 12 is kept although there are three steps;
    // GetStep is what answers null for it.
    workflow.SetCurrentIndex(12);
    EXPECT_EQ(workflow.GetCurrentIndex(), 12);
}

TEST_F(Workflow, ContentChoiceByValidityPriorityAndTimestamp) {
    WWorkflow workflow;
    workflow.SetName("setup");
    ASSERT_TRUE(m_provider.GetWorkflow(&workflow, true));
    FilterMessageData data;
    WStringEx url;
    WStringEx id;
    const std::string base = folder().string();
    // The step has its own url, so no message is chosen and the id stays empty. Url and params are
    // trimmed and joined with "?": " page.htm " and " a=1 " become "page.htm?a=1".
    ASSERT_TRUE(workflow.GetStep(0)->GetContent(url, id, &data, base.c_str()));
    EXPECT_STREQ(url.c_str(), "page.htm?a=1");
    EXPECT_TRUE(id.IsEmpty());

    // Priorities 2 and 2 with equal timestamps: the later one wins; the expired one is skipped.
    ASSERT_TRUE(workflow.GetStep(1)->GetContent(url, id, &data, base.c_str()));
    // Priority is compared before the timestamp, so c loses with priority 1 although its timestamp
    // of 9 is the newest.
    EXPECT_STREQ(id.c_str(), "b");
    // The local path is put under the base folder, and the "?" is added even when there are no
    // parameters.
    EXPECT_STREQ(url.c_str(), (base + "/pages/b.htm?").c_str());
    // A step without a url depends on the message data, so null data makes it fail.
    EXPECT_FALSE(workflow.GetStep(1)->GetContent(url, id, nullptr, base.c_str()));
    // This step has neither a url nor a message carrying its name.
    EXPECT_FALSE(workflow.GetStep(2)->GetContent(url, id, &data, base.c_str()));

    CWorkflowStep plain;
    plain.SetUrl("p.htm");
    // A fixed url needs no message data, so null is accepted here.
    ASSERT_TRUE(plain.GetContent(url, id, nullptr, base.c_str()));
    EXPECT_STREQ(url.c_str(), "p.htm?");

    // A page path that leaves the cache folder counts as absent.
    WWorkflow escaping;
    auto step = std::make_unique<CWorkflowStep>();
    auto messages = XmlDocument::loadFile(folder() / "WorkflowMessages.xml");
    ASSERT_TRUE(messages);
    const XmlNode up = messages->selectFirst("//wm:workflowmessage[@id='up']");
    ASSERT_FALSE(up.isNull());
    EXPECT_FALSE(step->GetMessageContent(up, url, id, base.c_str()));
    // A null node is refused in the same way as a bad path, so the result of a failed search can
    // be passed on directly.
    EXPECT_FALSE(step->GetMessageContent(XmlNode(), url, id, base.c_str()));
}

TEST_F(Workflow, StaticAssetsStayInTheFolder) {
    // Names match without regard to case, and the backslash in the listed path becomes a slash.
    // The file does not exist yet, so a path returned here says nothing about its presence on
    // disk.
    EXPECT_STREQ(m_provider.GetAssetPath("container").c_str(),
                 (folder() / "assets" / "container.htm").c_str());
    EXPECT_STREQ(m_provider.GetAssetPath("CONTAINER").c_str(),
                 (folder() / "assets" / "container.htm").c_str());
    // A listed path that leaves the folder gives the same empty answer as a name that is not
    // listed.
    EXPECT_TRUE(m_provider.GetAssetPath("evil").IsEmpty());
    EXPECT_TRUE(m_provider.GetAssetPath("missing").IsEmpty());

    VTRQMX::CStaticAssetLocator locator;
    ASSERT_TRUE(locator.LoadFromFile((folder() / "WorkflowMessages.xml").c_str()));
    // The locator gives the path relative to the folder, with slashes turned; the provider above
    // gives the full one.
    EXPECT_STREQ(locator.Lookup("Container").c_str(), "assets/container.htm");
    writeAll(folder() / "assets" / "container.htm", "<html/>");
    // Empty files are enough, as the check below asks whether the assets are there and not what
    // they contain.
    writeAll(folder() / "assets" / "style.css", "");
    writeAll(folder() / "assets" / "script.js", "");
    // nxc_js is not listed, although a script exists on disk.
    EXPECT_FALSE(locator.HasAllStaticAssets(folder().c_str()));
    auto listed = XmlDocument::loadText(
        "<wm:workflowmessages xmlns:wm='urn:veltrane-zel-workflowmessages'><downloads>"
        "<download name='nxc_js' localpath='assets/script.js'/></downloads></wm:workflowmessages>");
    ASSERT_TRUE(listed);
    // Loading this one entry into the same locator turns the answer from false to true, with no
    // change on disk in between.
    locator.LoadDownloads(*listed);
    EXPECT_TRUE(locator.HasAllStaticAssets(folder().c_str()));
    // Fails under a settings key that this test never writes, although the definition file is both
    // listed and present.
    EXPECT_FALSE(locator.ValidateWorkflowDef(folder().c_str(), "Software\\Off"));
}

}  // namespace
