#pragma once
// Documents over the fixture printers, each with the test engine.
#include <memory>
#include <string>

#include "printer_test_support.h"
#include "test_engine.h"

namespace doc_print_test {

using pressroom_testing::TestEngine;

// Releases a document at the end of a scope.
struct DocumentDeleter {
    void operator()(pressroom::CDocPrint* document) const { document->Release(); }
};
using Document = std::unique_ptr<pressroom::CDocPrint, DocumentDeleter>;

class DocPrintTest : public printer_test::PrinterTest {
protected:
    void SetUp() override {
        PrinterTest::SetUp();
        m_engine = std::make_unique<TestEngine>(&spooler());
    }
    void TearDown() override {
        m_engine.reset();
        PrinterTest::TearDown();
    }

    TestEngine& engine() { return *m_engine; }
    Document newDocument() { return Document(new pressroom::CDocPrint(m_engine.get())); }
    // A document initialised as spoolhost does, with `printer` selected.
    Document startedDocument(const char* printer = "Laser") {
        Document document = newDocument();
        EXPECT_EQ(document->Initialize(0, "EN", pressroom::kAppCodeSR9, nullptr, 1), S_OK);
        EXPECT_EQ(document->SelectPrinter(printer), 0);
        return document;
    }

private:
    std::unique_ptr<TestEngine> m_engine;
};

}  // namespace doc_print_test
