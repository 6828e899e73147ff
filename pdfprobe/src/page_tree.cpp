/*
 * Walks the page tree from the catalog down to the first leaf page, checking the structure on the
 * way. The catalog reads the root node without descending, which yields the page count and the
 * list of kids; PDFReadPageSize later starts from that stored root and recurses through
 * PDFReadPageNode. All of this shares one parser with a single reading position, so each node read
 * saves the position and puts it back before returning. Failures travel upward through the status
 * of each node.
 */
#include "page_tree.h"

#include "numbers.h"

namespace pdfprobe {
namespace {

// parseInteger gives 0 for text without digits, so a token has to be checked before it is taken as
// a number.
bool isDigitToken(std::string_view token) {
    return !token.empty() && token[0] >= '0' && token[0] <= '9';
}

bool failNode(CPDFPageNode& node, PDFDocStatus status) {
    node.status = status;
    return false;
}

}  // namespace

// Reads the dictionary first, then settles the kind of node and its size, and only then recurses.
// The parent must already be filled in, because its reference is compared with /Parent and its
// size is inherited. On every path past the saved state the parser returns to where the caller
// left it.
bool PDFReadPageNode(CPDFPageNode& node, const CPDFObjRef& reference, CPDFParser& parser,
                     bool is_root, const CPDFPageNode* parent, bool descend, int depth,
                     std::set<std::pair<std::int32_t, std::int32_t>>& visited, bool& found_page) {
    node = CPDFPageNode{};
    found_page = false;
    // True when both or neither of the two are given.
    if (is_root == (parent != nullptr)) return failNode(node, PDF_STATUS_STRUCTURE);
    if (depth > kMaxNesting) return failNode(node, PDF_STATUS_SYNTAX);
    // Entries stay in the set after a node returns, so a node listed twice under different parents
    // fails just like a real cycle.
    if (!visited.insert({reference.number, reference.generation}).second)
        return failNode(node, PDF_STATUS_SYNTAX);
    node.reference = reference;

    const CPDFParserState state = parser.saveState();
    // restorePosition leaves the parser's status alone, so the reason remains readable there as
    // well.
    const auto failParser = [&] {
        node.status = parser.status();
        parser.restorePosition(state);
        return false;
    };
    const auto failSyntax = [&] {
        parser.restorePosition(state);
        return failNode(node, PDF_STATUS_SYNTAX);
    };
    if (!parser.GoToObject(reference)) return failParser();
    const std::string_view open = parser.NextToken();
    if (open.empty()) return failParser();
    if (open != "<<") return failSyntax();

    // Only the first occurrence of a key counts. A repeated one fails its test below and falls
    // through to SkipValue.
    bool seen_type = false, is_pages = false, seen_kids = false, seen_count = false,
         seen_parent = false;
    for (;;) {
        const std::string_view key = parser.NextToken();
        if (key.empty()) return failParser();
        if (key == ">>") break;
        if (key == "/Type" && !seen_type) {
            const std::string_view type = parser.NextToken();
            if (type.empty()) return failParser();
            if (type == "/Pages") {
                is_pages = true;
            } else if (type == "/Page") {
                node.is_page = true;
            } else {
                return failSyntax();
            }
            seen_type = true;
        } else if (key == "/Kids" && !seen_kids) {
            CPDFTokenArray tokens;
            if (!parser.ReadTokenArray("[", "]", tokens)) return failParser();
            // Each kid takes three tokens: "3 0 R 5 0 R" gives six tokens and two kids.
            if (tokens.size() % 3 != 0) return failSyntax();
            node.kids.reserve(tokens.size() / 3);
            for (std::size_t i = 0; i < tokens.size(); i += 3) {
                if (!isDigitToken(tokens[i]) || !isDigitToken(tokens[i + 1]) ||
                    tokens[i + 2] != "R")
                    return failSyntax();
                node.kids.push_back({clampToInt32(parseInteger(tokens[i])),
                                     clampToInt32(parseInteger(tokens[i + 1]))});
            }
            seen_kids = true;
        } else if (key == "/Count" && !seen_count) {
            std::int64_t count = 0;
            if (!parser.readInteger(count)) return failParser();
            node.count = clampToInt32(count);
            seen_count = true;
        } else if (key == "/Parent" && !seen_parent) {
            // A root has no parent to compare with, and parent is null here.
            if (is_root) return failSyntax();
            CPDFObjRef parent_reference;
            if (!parser.ReadReference(parent_reference)) return failParser();
            // The kid must point back to the very node that listed it, generation included.
            if (!(parent_reference == parent->reference)) return failSyntax();
            seen_parent = true;
        } else if (key == "/MediaBox" && !node.has_media_box) {
            CPDFRect box;
            if (!parser.ReadRect(box)) return failParser();
            // Fractions are dropped: a box of [0 0 595.28 841.89] gives 595 by 841.
            node.width = truncateToInt32(box.width());
            node.height = truncateToInt32(box.height());
            node.has_media_box = true;
        } else if (!parser.SkipValue(">>")) {
            // Every other value is passed over whole: strings, arrays and dictionaries included.
            return failParser();
        }
    }
    if (!is_root && !seen_parent) return failSyntax();
    // A node without /Type is told by its kids.
    if (!seen_type) {
        is_pages = seen_kids;
        node.is_page = !seen_kids;
    }
    // The media box is inherited through every level above the node.
    if (!node.has_media_box && parent) {
        // Copying one level is enough, since the parent already holds its own or its inherited
        // size. has_media_box stays false, which the leaf checks below rely on.
        node.width = parent->width;
        node.height = parent->height;
    }

    if (is_pages) {
        // The keys must be present, but an empty /Kids array passes; such a node simply holds no
        // leaf.
        if (!seen_kids || !seen_count) return failSyntax();
        if (descend) {
            for (const CPDFObjRef& kid_reference : node.kids) {
                CPDFPageNode kid;
                bool kid_found = false;
                if (!PDFReadPageNode(kid, kid_reference, parser, false, &node, true, depth + 1,
                                     visited, kid_found)) {
                    node.status = kid.status;
                    parser.restorePosition(state);
                    return false;
                }
                if (kid_found) {
                    // Overwrites the size that the kids inherit, which does no harm because the
                    // loop ends here and no later kid reads it.
                    node.width = kid.width;
                    node.height = kid.height;
                    found_page = true;
                    break;
                }
            }
        }
    } else {
        if (!node.kids.empty()) return failSyntax();
        // An inherited size must be at least 1 by 1. A page's own box is not checked here;
        // PDFReadPageSize rejects it when too small.
        if (parent && (node.width < 1 || node.height < 1) && !node.has_media_box)
            return failSyntax();
        // A root that is itself a page has nothing to inherit from.
        if (!node.has_media_box && !parent) return failSyntax();
        found_page = true;
    }
    // Restored on success too: the caller may be in the middle of its own dictionary.
    parser.restorePosition(state);
    return true;
}

// Tries the root's kids in order and skips those without a leaf. The first leaf found decides the
// result, even if its size is unusable. width and height are written only on success, status only
// on failure.
bool PDFReadPageSize(const CPDFPageNode& root, CPDFParser& parser, std::int32_t& width,
                     std::int32_t& height, PDFDocStatus& status) {
    if (root.kids.empty()) {
        status = PDF_STATUS_STRUCTURE;
        return false;
    }
    // Holds the root from the start, so a kid that refers back to it fails.
    std::set<std::pair<std::int32_t, std::int32_t>> visited{
        {root.reference.number, root.reference.generation}};
    for (const CPDFObjRef& kid_reference : root.kids) {
        CPDFPageNode node;
        bool found_page = false;
        if (!PDFReadPageNode(node, kid_reference, parser, false, &root, true, 1, visited,
                             found_page)) {
            status = node.status;
            return false;
        }
        if (!found_page) continue;
        if (node.width < 1 || node.height < 1) {
            status = PDF_STATUS_STRUCTURE;
            return false;
        }
        width = node.width;
        height = node.height;
        return true;
    }
    status = PDF_STATUS_STRUCTURE;
    return false;
}

// Expects the opening "<<" to be consumed already and reads up to the matching ">>". /Type may be
// absent, but /Pages is required.
bool CPDFCatalog::ParseBody(CPDFParser& parser) {
    bool seen_type = false, seen_pages = false;
    for (;;) {
        const std::string_view key = parser.NextToken();
        if (key.empty()) return failWith(parser);
        if (key == ">>") break;
        if (key == "/Type" && !seen_type) {
            const std::string_view type = parser.NextToken();
            if (type.empty()) return failWith(parser);
            if (type != "/Catalog") return fail(PDF_STATUS_SYNTAX);
            seen_type = true;
        } else if (key == "/Pages" && !seen_pages) {
            CPDFObjRef pages;
            if (!parser.ReadReference(pages)) return failWith(parser);
            std::set<std::pair<std::int32_t, std::int32_t>> visited;
            bool found_page = false;
            // Does not descend, so a fault deeper in the tree does not fail the catalog. The
            // position comes back to just after the reference, where the loop goes on.
            if (!PDFReadPageNode(m_root, pages, parser, true, nullptr, false, 0, visited,
                                 found_page))
                return fail(m_root.status);
            seen_pages = true;
        } else if (!parser.SkipValue(">>")) {
            return failWith(parser);
        }
    }
    if (!seen_pages) return fail(PDF_STATUS_SYNTAX);
    return true;
}

}  // namespace pdfprobe
