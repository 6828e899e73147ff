#pragma once
// The shared state behind Documents and Nodes.
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <string>
#include <unordered_map>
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
    // Queries compiled on this document, by their text: the same few queries run once per
    // message, and compiling one costs more than running it on a message. A failed compilation
    // is kept as null. Bounded: cleared when full.
    std::unordered_map<std::string, xmlXPathCompExprPtr> compiled;
};

// Sets up libxml2 once per process: no network for external resources.
void initialiseLibrary();

}  // namespace platform::xml
