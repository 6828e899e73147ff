// A page of any bytes, as the headless page host reads one fetched from a server: parsed, then
// searched and changed as dialogs and their drivers do. The same bytes are also read as a page
// script, which programs take from a file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/html/document.h"
#include "platform/html/page_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    auto document = platform::html::Document::parse(bytes, "https://pages.test/a.htm");
    if (!document) std::abort();
    (void)document->title();
    const auto elements = document->elementsByTagName("*");
    for (const auto& element : elements) {
        (void)element.innerText();
        (void)element.attribute("href");
    }
    if (auto form = document->form("form")) (void)document->checkBoxes(form);
    (void)document->frame("Content");
    if (!elements.empty()) {
        auto first = elements.front();
        first.setInnerHtml(bytes);
        (void)first.innerText();
        first.setChecked(true);
        if (!first.checked()) std::abort();
    }
    (void)platform::html::PageScript::parse(bytes);
    return 0;
}
