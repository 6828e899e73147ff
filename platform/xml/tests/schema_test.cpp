// Schema validation: verdicts agree with xmllint's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/xml/xml.h"
#include "testing/temp_dir.h"

namespace {

using platform::xml::Document;
using platform::xml::Schema;

// Writes a small schema to a temporary directory and judges six documents twice, once in process
// and once by running xmllint through the shell, then compares the verdicts. It needs xmllint on
// the path: a command that is not found also exits with nonzero and would count as "invalid".
constexpr const char* kSchema = R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="messages">
    <xs:complexType>
      <xs:sequence>
        <xs:element name="message" minOccurs="0" maxOccurs="unbounded">
          <xs:complexType>
            <xs:attribute name="id" type="xs:string" use="required"/>
            <xs:attribute name="priority" type="xs:int"/>
          </xs:complexType>
        </xs:element>
      </xs:sequence>
    </xs:complexType>
  </xs:element>
</xs:schema>
)";

TEST(XmlSchema, VerdictsAgreeWithXmllint) {
    testing_support::TempDir dir;
    const auto xsd = dir.path() / "messages.xsd";
    std::ofstream(xsd) << kSchema;
    auto schema = Schema::loadFile(xsd);
    ASSERT_TRUE(schema) << schema.error().message;
    // The first two are valid. The others break one rule each: a missing id, a priority that is no
    // integer, a wrong root and an undeclared element.
    const char* documents[] = {
        "<messages/>",
        "<messages><message id='a' priority='2'/></messages>",
        "<messages><message priority='2'/></messages>",
        "<messages><message id='a' priority='high'/></messages>",
        "<other/>",
        "<messages><message id='a'/><extra/></messages>",
    };
    int index = 0;
    for (const char* text : documents) {
        SCOPED_TRACE(text);
        auto document = Document::loadText(text);
        ASSERT_TRUE(document);
        const auto result = schema->validate(*document);
        const auto file = dir.path() / ("doc" + std::to_string(index++) + ".xml");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // xmllint reads it.
        std::ofstream(file) << text;
        const std::string command = "xmllint --noout --schema '" + xsd.string() + "' '" +
                                    file.string() + "' >/dev/null 2>&1";
        EXPECT_EQ(result.valid, std::system(command.c_str()) == 0);
        EXPECT_EQ(result.valid, result.code == 0);
        EXPECT_EQ(result.valid, result.message.empty()) << result.message;
    }
    // Well-formed XML, so it passes the parser and fails when compiled as a schema; none.xsd
    // already fails on opening.
    std::ofstream(dir.path() / "bad.xsd")
        << "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:bogus/></xs:schema>";
    EXPECT_FALSE(Schema::loadFile(dir.path() / "bad.xsd"));
    EXPECT_FALSE(Schema::loadFile(dir.path() / "none.xsd"));
}

}  // namespace
