#pragma once
// The catalog and the page tree: the page count is the root's /Count, the page size that of the
// first leaf page, its media box inherited through every level above it.
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "dictionary.h"

namespace pdfprobe {

struct CPDFPageNode {
    PDFDocStatus status = PDF_STATUS_OK;
    std::int32_t count = 0;
    std::vector<CPDFObjRef> kids;
    bool is_page = false;
    bool has_media_box = false;
    // The node's own media box, or the one it inherits.
    std::int32_t width = 0;
    std::int32_t height = 0;
    CPDFObjRef reference;
};

// Reads one node; with `descend`, walks its kids in order until the first leaf page, whose size
// the node then holds. `found_page` tells whether such a leaf was reached. Exactly one of
// `is_root` and `parent` is given. Nodes already in `visited` give 8: a page tree has no cycles.
bool PDFReadPageNode(CPDFPageNode& node, const CPDFObjRef& reference, CPDFParser& parser,
                     bool is_root, const CPDFPageNode* parent, bool descend, int depth,
                     std::set<std::pair<std::int32_t, std::int32_t>>& visited, bool& found_page);

class CPDFCatalog : public CPDFDictionary {
public:
    bool ParseBody(CPDFParser& parser) override;

    const CPDFPageNode& root() const { return m_root; }
    std::int32_t pageCount() const { return m_root.count; }

private:
    CPDFPageNode m_root;
};

// The first page's size from the root read by the catalog; 19 when there is no page with a size.
bool PDFReadPageSize(const CPDFPageNode& root, CPDFParser& parser, std::int32_t& width,
                     std::int32_t& height, PDFDocStatus& status);

}  // namespace pdfprobe
