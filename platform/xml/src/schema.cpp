// XML Schema validation with the validator's own error numbers and messages.
#include <libxml/xmlschemas.h>

#include "platform/xml/xml.h"
#include "state.h"

namespace platform::xml {

// Compiles an XML Schema file and checks documents against it. loadFile parses the schema as a
// Document, compiles its tree and keeps both in a shared State; validate makes a new validator for
// each call. Both collect errors through keepFirstError in a local FirstError, which supplies the
// returned code and message. The destructor body frees the compiled schema before the source
// member goes, as the schema refers to that tree.
struct Schema::State {
    ~State() {
        if (schema != nullptr) xmlSchemaFree(schema);
    }
    Document source;  // the schema's document stays alive as long as the compiled schema
    xmlSchemaPtr schema = nullptr;
};

namespace {

struct FirstError {
    int code = 0;
    std::string message;
};

void keepFirstError(void* data, xmlErrorPtr error) {
    auto* first = static_cast<FirstError*>(data);
    // A nonzero code marks the slot as taken. An error without a code is therefore stored as 1, or
    // the next one would overwrite it.
    if (first->code != 0 || error == nullptr) return;
    first->code = error->code == 0 ? 1 : error->code;
    first->message = error->message == nullptr ? "invalid" : error->message;
    while (!first->message.empty() && first->message.back() == '\n') first->message.pop_back();
    if (error->line > 0) first->message += " (line " + std::to_string(error->line) + ")";
}

}  // namespace

Expected<Schema, XmlError> Schema::loadFile(const std::filesystem::path& file) {
    auto document = Document::loadFile(file);
    if (!document) return Unexpected<XmlError>{document.error()};
    auto state = std::make_shared<State>();
    state->source = std::move(*document);
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewDocParserCtxt(state->source.m_state->doc);
    if (parser == nullptr) return Unexpected<XmlError>{{1, "out of memory"}};
    FirstError first;
    xmlSchemaSetParserStructuredErrors(parser, keepFirstError, &first);
    state->schema = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
    if (state->schema == nullptr) {
        return Unexpected<XmlError>{{first.code == 0 ? 1 : first.code,
                                     first.message.empty() ? "not a schema" : first.message}};
    }
    return Schema(std::move(state));
}

ValidationResult Schema::validate(const Document& document) const {
    ValidationResult result;
    xmlSchemaValidCtxtPtr validator = xmlSchemaNewValidCtxt(m_state->schema);
    if (validator == nullptr) {
        result.code = 1;
        result.message = "out of memory";
        return result;
    }
    FirstError first;
    xmlSchemaSetValidStructuredErrors(validator, keepFirstError, &first);
    const int outcome = xmlSchemaValidateDoc(validator, document.m_state->doc);
    xmlSchemaFreeValidCtxt(validator);
    result.valid = outcome == 0;
    if (!result.valid) {
        // A positive outcome is the validator's error number and a negative one an internal
        // failure. With nothing captured, 5 stays 5 and -1 becomes 1, so an invalid result never
        // has code 0.
        result.code = first.code != 0 ? first.code : (outcome > 0 ? outcome : 1);
        result.message =
            first.message.empty() ? "the document does not match the schema" : first.message;
    }
    return result;
}

}  // namespace platform::xml
