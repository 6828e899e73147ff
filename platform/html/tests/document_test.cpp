#include "platform/html/document.h"

#include <gtest/gtest.h>

namespace {

using platform::html::Document;

constexpr char kPage[] = R"(<!DOCTYPE html>
<html><head><title>Sign in &amp; go</title></head>
<body>
<p id="greeting">Hello <b>there</b></p>
<form id="choices"><input type="checkbox" id="a" checked><input type="text" id="t">
<input type="CHECKBOX" id="b"></form>
<iframe id="side" src="side.htm"></iframe><iframe name="Content" id="x" src="c.htm"></iframe>
<p id=unclosed>open
</body></html>)";

TEST(Document, FindsElementsTextFramesAndForms) {
    const auto document = Document::parse(kPage, "file:///pages/a.htm");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->url(), "file:///pages/a.htm");
    EXPECT_EQ(document->title(), "Sign in & go");
    EXPECT_EQ(document->elementById("greeting").innerText(), "Hello there");
    EXPECT_EQ(document->elementById("unclosed").innerText(), "open\n");
    EXPECT_FALSE(document->elementById("missing"));
    EXPECT_EQ(document->elementsByTagName("P").size(), 2u);
    // A frame by its name first, else by its id.
    EXPECT_EQ(document->frame("Content").attribute("src"), "c.htm");
    EXPECT_EQ(document->frame("side").attribute("src"), "side.htm");
    EXPECT_FALSE(document->frame("none"));

    const auto form = document->form("choices");
    ASSERT_TRUE(form);
    auto boxes = document->checkBoxes(form);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[0].checked());
    EXPECT_FALSE(boxes[1].checked());
    boxes[0].setChecked(false);
    boxes[1].setChecked(true);
    EXPECT_FALSE(document->elementById("a").checked());
    EXPECT_TRUE(document->elementById("b").checked());
}

TEST(Document, InnerHtmlIsParsedAsMarkup) {
    const auto document = Document::parse(kPage, "file:///pages/a.htm");
    auto greeting = document->elementById("greeting");
    greeting.setInnerHtml("<span id=\"new\">Bye &lt;now&gt;</span> all");
    EXPECT_EQ(greeting.innerText(), "Bye <now> all");
    EXPECT_EQ(document->elementById("new").tagName(), "span");
    greeting.setInnerHtml("");
    EXPECT_EQ(greeting.innerText(), "");
}

TEST(Document, AnyBytesGiveADocument) {
    const std::string inputs[] = {"", std::string("\0\xff<<<", 6), "<html><body><p id=x>",
                                  std::string(5000, '<')};
    for (const auto& input : inputs) {
        const auto document = Document::parse(input, "about:blank");
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->title(), "");
    }
}

}  // namespace
