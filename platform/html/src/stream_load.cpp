// Pages streamed into the current document, and the text selection.
#include "browser_pending.h"
#include "platform/base/errors.h"
#include "platform/base/text.h"

namespace platform::html {

// Parses the bytes as a new document under the current URL, so a document must already be loaded.
// On failure the current document and any pending load stay as they are.
HRESULT HtmlBrowser::loadStream(std::string_view ansi_bytes) {
    if (!m_document) return E_FAIL;
    auto pending = std::make_unique<Pending>();
    pending->url = m_document->url();
    pending->document = Document::parse(platform::cp1252ToUtf8(ansi_bytes), pending->url);
    if (!pending->document) return E_FAIL;
    pending->history_move = true;
    // Stored before the message is posted, so the completion finds it; an earlier pending load is
    // dropped.
    m_pending = std::move(pending);
    if (m_window) PostMessageA(m_window, kMessageComplete, 0, 0);
    return S_OK;
}

std::string HtmlBrowser::selectionType() const {
    return m_all_selected && !selectedText().empty() ? "Text" : "None";
}

// Only a flag is set; selectedText reads the body when asked, so it follows later changes to the
// page.
void HtmlBrowser::selectAll() { m_all_selected = m_document != nullptr; }

std::string HtmlBrowser::selectedText() const {
    if (!m_all_selected || !m_document) return {};
    const auto bodies = m_document->elementsByTagName("body");
    return bodies.empty() ? std::string() : bodies.front().innerText();
}

}  // namespace platform::html
