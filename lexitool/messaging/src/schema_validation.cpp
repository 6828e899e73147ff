/*
 * Checks an XML file against a schema named in the registry and shows a message box when the check
 * fails. The two entry points for responses and workflow definitions first read the switch, then
 * choose a schema path and pass both paths to a shared helper. That helper turns exceptions into
 * failed results, so callers only see a boolean. No state is kept between calls; the settings are
 * read afresh each time.
 */
#include "schema_validation.h"

#include <cstring>
#include <exception>

#include "platform/window/message_box.h"
#include "system_functions.h"
#include "xml_functions.h"

namespace {

constexpr const char* kNoSchemaCache = "could not add schema file to XMLSchemaCache60";

bool reportIfFailed(const ExchangeResult& result) {
    if (result.Succeeded()) return true;
    MessageBoxA(nullptr, result.GetText().c_str(), "Schema validation", MB_OK);
    return false;
}

bool validateWith(const char* path, const WStringEx& schema) {
    ExchangeResult result;
    try {
        result = ValidateAgainstSchema(path, schema.c_str());
    } catch (...) {
        result =
            ExchangeResult(ExchangeResult::kExtractionFailed, "validate schema cause exception");
    }
    return reportIfFailed(result);
}

WStringEx parseErrorDetail(int code, const std::string& reason) {
    WStringEx detail;
    detail.Format("Error code:  %d \nReason: %s", code, reason.c_str());
    return detail;
}

}  // namespace

// A missing value counts as off. Only the first seven characters are compared, with case:
// "Enabled" and "Enabled1" switch it on, "enabled" does not.
bool IsSchemaValidationEnabled(const char* product_key) {
    char value[kMaxPathBytes] = {};
    if (!RegReadStringToBuffer(HKEY_LOCAL_MACHINE, product_key, "ValidateSchema", value,
                               sizeof value)) {
        return false;
    }
    return std::strncmp(value, "Enabled", 7) == 0;
}

WStringEx GetSchemaLocation(const char* product_key, int kind) {
    char value[kMaxPathBytes] = {};
    const char* name = kind == kWorkflowSchema ? "WorkflowSchemaLocation" : "SchemaLocation";
    if (!RegReadStringToBuffer(HKEY_LOCAL_MACHINE, product_key, name, value, sizeof value)) {
        // An empty location does not start with "/", so ValidateAgainstSchema turns it down with
        // the schema cache message.
        return WStringEx();
    }
    return WStringEx(value);
}

// The schema is loaded before the document, so when both are unusable the schema is what gets
// reported. A default-constructed result stands for success.
ExchangeResult ValidateAgainstSchema(const char* path, const char* schema_file) {
    // Only a local schema file is read; an address of any other kind is not fetched.
    if (schema_file == nullptr || schema_file[0] != '/') {
        return ExchangeResult(ExchangeResult::kInvalidXml, kNoSchemaCache);
    }
    auto schema = platform::xml::Schema::loadFile(schema_file);
    if (!schema) return ExchangeResult(ExchangeResult::kInvalidXml, kNoSchemaCache);
    if (path == nullptr || path[0] != '/') {
        return ExchangeResult(ExchangeResult::kInvalidXml,
                              parseErrorDetail(1, "the file cannot be read").c_str());
    }
    auto document = XmlDocument::loadFile(path);
    if (!document) {
        return ExchangeResult(
            ExchangeResult::kInvalidXml,
            parseErrorDetail(document.error().code, document.error().message).c_str());
    }
    const auto verdict = schema->validate(*document);
    if (verdict.valid) return ExchangeResult();
    return ExchangeResult(ExchangeResult::kInvalidXml,
                          parseErrorDetail(verdict.code, verdict.message).c_str());
}

bool IsVersion3Response(const char* path) {
    XmlDocument document;
    if (!CreateAndLoadXmlFile(document, path).Succeeded()) return false;
    // The preload response is consulted only when the first query finds no version attribute; a
    // "messages" response with version 2 settles the answer as false. The text must be exactly
    // "3", so "3.0" does not match.
    XmlNode version = document.selectFirst("/multipart/response[@type=\"messages\"]/@version");
    if (version.isNull()) {
        version = document.selectFirst("/multipart/response[@type=\"preload_messages\"]/@version");
    }
    return !version.isNull() && version.text() == "3";
}

// False means either that checking is off or that it failed; only a failure shows a message.
bool ValidateResponseFile(const char* path, const char* product_key) {
    if (!IsSchemaValidationEnabled(product_key)) return false;
    const WStringEx schema =
        IsVersion3Response(path) ? GetSchemaLocation(product_key, kResponseSchema) : WStringEx();
    return validateWith(path, schema);
}

bool ValidateWorkflowDefinition(const char* path, const char* product_key) {
    if (!IsSchemaValidationEnabled(product_key)) return false;
    return validateWith(path, GetSchemaLocation(product_key, kWorkflowSchema));
}
