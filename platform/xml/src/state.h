#pragma once
// The shared state behind Documents and Nodes.
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <vector>

namespace platform::xml {

struct DocumentState {
    explicit DocumentState(xmlDocPtr document) : doc(document) {}
    ~DocumentState();
    DocumentState(const DocumentState&) = delete;
    DocumentState& operator=(const DocumentState&) = delete;

    xmlDocPtr doc;
    // Nodes taken out of the tree: freed with the document, since handles may still point at them.
    std::vector<xmlNodePtr> detached;
    // One XPath context for every query on the document, made by the first query: setting up a
    // context and its namespaces costs more than most of the queries run here.
    xmlXPathContextPtr xpath = nullptr;
};

// Sets up libxml2 once per process: no network for external resources.
void initialiseLibrary();

}  // namespace platform::xml
