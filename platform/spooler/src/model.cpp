/*
 * Looks up papers, bins and printers by walking their vectors in order, so the first match wins
 * where ids or names repeat. The results point into those vectors and last only until the vector
 * changes or its owner goes; no match gives null, except for the default paper.
 */
#include "model.h"

#include <algorithm>
#include <cctype>

#include "platform/base/text.h"

namespace platform::spooler {

namespace {

bool sameName(const std::string& a, const std::string& b) {
    // The sizes must agree first, because std::equal reads as many characters from b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

}  // namespace

const Paper* Printer::paper(WORD id) const {
    for (const Paper& p : papers)
        if (p.id == id) return &p;
    return nullptr;
}

const Paper* Printer::paperNamed(const std::string& wanted) const {
    for (const Paper& p : papers)
        if (sameName(p.name, wanted)) return &p;
    return nullptr;
}

const Bin* Printer::bin(WORD id) const {
    for (const Bin& b : bins)
        if (b.id == id) return &b;
    return nullptr;
}

const Paper& Printer::defaultPaper() const {
    const Paper* p = paper(default_paper);
    // An id that no paper has falls back to the first paper, so the list must hold at least one.
    return p ? *p : papers.front();
}

const Printer* PrinterSet::find(const std::string& wanted) const {
    for (const Printer& p : printers)
        if (sameName(p.name, wanted)) return &p;
    return nullptr;
}

const Printer* PrinterSet::defaultPrinter() const {
    for (const Printer& p : printers)
        if (p.is_default) return &p;
    return nullptr;
}

std::string cutUtf8(std::string text, std::size_t bytes) {
    text.resize(platform::utf8PrefixLength(text, bytes));
    return text;
}

}  // namespace platform::spooler
