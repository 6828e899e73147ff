/*
 * Finds a dictionary at the parser's position or behind a reference and lets the derived class
 * read its keys. ParseAt jumps to the object and puts the parser back afterwards, whether or not
 * reading succeeded.
 */
#include "dictionary.h"

namespace pdfprobe {

bool CPDFDictionary::Parse(CPDFParser& parser) {
    if (!parser.IsReference()) return parseHere(parser);
    CPDFObjRef reference;
    if (!parser.ReadReference(reference)) return failWith(parser);
    return ParseAt(parser, reference);
}

bool CPDFDictionary::ParseAt(CPDFParser& parser, const CPDFObjRef& reference) {
    if (!parser.HasObject(reference)) return true;
    const CPDFParserState state = parser.saveState();
    const bool read = parser.GoToObject(reference) ? parseHere(parser) : failWith(parser);
    parser.restorePosition(state);
    return read;
}

bool CPDFDictionary::parseHere(CPDFParser& parser) {
    const std::string_view open = parser.NextToken();
    if (open.empty()) return failWith(parser);
    if (open == "[") return fail(PDF_STATUS_SYNTAX);
    // Any other token before the keys is passed over.
    if (!ParseBody(parser)) return false;
    // Stays false for an absent object, which lets callers tell "absent" from "read" although both
    // succeed.
    m_parsed = true;
    return true;
}

}  // namespace pdfprobe
