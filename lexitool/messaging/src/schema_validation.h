#pragma once
// An optional diagnostic check of server responses and workflow definitions against XML schemas.
// It is off unless the product's machine settings switch it on; problems are put to the question
// policy and never change what the library does with the file. Schemas are local files only:
// there is no remote default.
#include "messaging/exchange_result.h"
#include "stringex/WStringEx.h"

inline constexpr int kResponseSchema = 0;
inline constexpr int kWorkflowSchema = 1;

bool IsSchemaValidationEnabled(const char* product_key);
// The configured schema file of a kind; empty when none is set.
WStringEx GetSchemaLocation(const char* product_key, int kind);
ExchangeResult ValidateAgainstSchema(const char* path, const char* schema_file);
bool IsVersion3Response(const char* path);
bool ValidateResponseFile(const char* path, const char* product_key);
bool ValidateWorkflowDefinition(const char* path, const char* product_key);
