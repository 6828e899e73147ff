// Schema checks of responses and workflow definitions against test schemas; verdicts agree with
// xmllint, and problems reach the question policy.
#include "schema_validation.h"

#include <cstdlib>

#include "messaging_fixture.h"
#include "platform/window/message_box.h"
#include "system_functions.h"

namespace {

using messaging_test::MessagingFixture;

// Runs XML files through the schema checks and compares the verdicts with the expected ones. The
// registry key kProduct says whether checking is on and where the schemas lie; the files and
// schemas are written into the fixture's folder. ValidateAgainstSchema hands its verdict back as a
// result, while ValidateResponseFile and ValidateWorkflowDefinition read the registry and put a
// failure to the question policy. The fixture installs a policy that logs those questions, so an
// empty log shows that nothing was asked.
constexpr const char* kProduct = "Software\\Veltrane\\Writer";

// The type attribute is required, version has to be an integer, and an attribute not listed here,
// such as extra, is an error. Children of response are skipped unchecked, so messages needs no
// declaration.
constexpr const char* kResponseXsd = R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="multipart">
    <xs:complexType><xs:sequence>
      <xs:element name="response" maxOccurs="unbounded">
        <xs:complexType>
          <xs:sequence><xs:any processContents="skip" minOccurs="0" maxOccurs="unbounded"/></xs:sequence>
          <xs:attribute name="type" type="xs:string" use="required"/>
          <xs:attribute name="version" type="xs:int"/>
          <xs:attribute name="status" type="xs:string"/>
        </xs:complexType>
      </xs:element>
    </xs:sequence></xs:complexType>
  </xs:element>
</xs:schema>
)";

class SchemaValidation : public MessagingFixture {
protected:
    SchemaValidation() : m_policy(std::make_shared<platform::AutoAnswerPolicy>()) {
        // The test keeps its own pointer to read the log. The former policy is kept so that the
        // destructor can put it back and later tests don't get this one.
        m_old = platform::setQuestionPolicy(m_policy);
        writeAll(schema(), kResponseXsd);
    }
    ~SchemaValidation() override { platform::setQuestionPolicy(m_old); }
    std::filesystem::path schema() const { return dir() / "response.xsd"; }
    std::filesystem::path file(const std::string& name, const std::string& text) const {
        const auto path = dir() / name;
        writeAll(path, text);
        return path;
    }
    std::shared_ptr<platform::AutoAnswerPolicy> m_policy;
    std::shared_ptr<platform::QuestionPolicy> m_old;
};

TEST_F(SchemaValidation, SwitchedOnOnlyByEnabled) {
    struct Case {
        const char* value;
        bool on;
    };
    // The value has to start with Enabled in just this case; what follows doesn't matter.
    for (const auto& c : {Case{"Enabled", true}, Case{"Enabled please", true},
                          Case{"enabled", false}, Case{"Disabled", false}, Case{"", false}}) {
        SCOPED_TRACE(c.value);
        RegWriteStringValue(HKEY_LOCAL_MACHINE, kProduct, "ValidateSchema", c.value);
        EXPECT_EQ(IsSchemaValidationEnabled(kProduct), c.on);
    }
    EXPECT_FALSE(IsSchemaValidationEnabled("Software\\Missing"));
    const auto valid =
        file("r.xml", "<multipart><response type='messages' version='3'/></multipart>");
    // A valid file still gives false when checking is off, so the empty log below is what tells
    // this from a failed check.
    EXPECT_FALSE(ValidateResponseFile(valid.c_str(), "Software\\Missing"));
    EXPECT_TRUE(m_policy->log().empty());
}

TEST_F(SchemaValidation, VerdictsAgreeWithXmllintAndProblemsAreAsked) {
    RegWriteStringValue(HKEY_LOCAL_MACHINE, kProduct, "ValidateSchema", "Enabled");
    RegWriteStringValue(HKEY_LOCAL_MACHINE, kProduct, "SchemaLocation", schema().c_str());
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"<multipart><response type='messages' version='3'><messages/></response></multipart>",
         true},
        {"<multipart><response type='preload_messages' version='3'/></multipart>", true},
        {"<multipart><response type='messages' version='three'/></multipart>", false},
        {"<multipart><response version='3'/></multipart>", false},
        {"<multipart><request type='messages' version='3'/></multipart>", false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto path = file('r' + std::to_string(index++) + ".xml", c.text);
        const ExchangeResult result = ValidateAgainstSchema(path.c_str(), schema().c_str());
        const std::string command = "xmllint --noout --schema '" + schema().string() + "' '" +
                                    path.string() + "' >/dev/null 2>&1";
        // xmllint exits with 0 for a valid file. It has to be installed: without it the shell
        // returns a nonzero status and the valid cases fail here.
        EXPECT_EQ(result.Succeeded(), std::system(command.c_str()) == 0);
        EXPECT_EQ(result.Succeeded(), c.valid);
        if (!c.valid) {
            EXPECT_EQ(result.GetCode(), 4);
            EXPECT_EQ(std::string(result.GetText().c_str())
                          .rfind("Response is invalid XML - Error code:  ", 0),
                      0u)
                << result.GetText().c_str();
            EXPECT_NE(std::string(result.GetDetail().c_str()).find(" \nReason: "),
                      std::string::npos);
        }
    }
    const auto good = file("good.xml", cases[0].text);
    EXPECT_TRUE(ValidateResponseFile(good.c_str(), kProduct));
    // The three invalid files above left no question either, since ValidateAgainstSchema just
    // returns its result.
    EXPECT_TRUE(m_policy->log().empty());

    const auto bad =
        file("bad.xml", "<multipart><response type='messages' version='3' extra='x'/></multipart>");
    EXPECT_FALSE(ValidateResponseFile(bad.c_str(), kProduct));
    // Ends the test if nothing was logged, as the lines below index the first entry.
    ASSERT_EQ(m_policy->log().size(), 1u);
    EXPECT_EQ(m_policy->log()[0].question.text.rfind("Response is invalid XML - Error code:  ", 0),
              0u)
        << m_policy->log()[0].question.text;
    EXPECT_EQ(m_policy->log()[0].question.type, MB_OK);

    // A version other than 3 has no schema; nor has an unset, remote or empty location.
    const auto v2 =
        file("v2.xml", "<multipart><response type='messages' version='2'/></multipart>");
    // Version 2 fits the xs:int of the schema, so it is the version check that refuses this file,
    // not the schema.
    EXPECT_FALSE(ValidateResponseFile(v2.c_str(), kProduct));
    EXPECT_STREQ(m_policy->log().back().question.text.c_str(),
                 "Response is invalid XML - could not add schema file to XMLSchemaCache60");
    for (const char* location : {"", "http://127.0.0.1/schema.xsd", "relative.xsd"}) {
        SCOPED_TRACE(location);
        // The file is the valid one from before, so code 4 comes from the location alone.
        EXPECT_EQ(ValidateAgainstSchema(good.c_str(), location).GetCode(), 4);
    }
    EXPECT_FALSE(IsVersion3Response((dir() / "missing.xml").c_str()));
}

TEST_F(SchemaValidation, WorkflowDefinitionsUseTheirOwnSchema) {
    RegWriteStringValue(HKEY_LOCAL_MACHINE, kProduct, "ValidateSchema", "Enabled");
    const auto xsd = file("workflowdef.xsd",
                          "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
                          "<xs:element name='workflows'/></xs:schema>");
    RegWriteStringValue(HKEY_LOCAL_MACHINE, kProduct, "WorkflowSchemaLocation", xsd.c_str());
    // The schema declares just the root workflows, with no type and so with any content. The path
    // made by file lives until the call has returned, which keeps its c_str valid.
    EXPECT_TRUE(ValidateWorkflowDefinition(file("w.xml", "<workflows/>").c_str(), kProduct));
    EXPECT_FALSE(ValidateWorkflowDefinition(file("x.xml", "<other/>").c_str(), kProduct));
    // This one isn't well-formed XML. It is asked about like a schema error, which makes two
    // questions with the file before.
    EXPECT_FALSE(ValidateWorkflowDefinition(file("y.xml", "<broken").c_str(), kProduct));
    EXPECT_EQ(m_policy->log().size(), 2u);
}

}  // namespace
