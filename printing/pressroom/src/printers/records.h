#pragma once
// The form records' names, comparisons and byte codec, which pressroom keeps for its records
// (the layouts are the printing protocol's).
#include <string>
#include <string_view>

#include "platform/base/byte_io.h"
#include "platform/base/types.h"
#include "printing/form_records.h"

namespace pressroom {

// The name field's text: the bytes before its first zero (at most the whole field).
std::string_view recordName(const tagFORM& record);
// Copies `text` into the name field, cut to kFormNameMax bytes at a UTF-8 boundary, zero-filled.
void SetRecordName(tagFORM& record, std::string_view text);
// Same names (byte for byte) and the same values from the height to the paper source.
BOOL FormRecordsEqual(const tagFORM& a, const tagFORM& b);
// Same header values and FormRecordsEqual forms.
BOOL PageDefinitionsEqual(const PageDefinitionRecord& a, const PageDefinitionRecord& b);
// Margins 1200, one column, one row and `form` (zeros when null).
PageDefinitionRecord MakePageDefinition(const tagFORM* form);

void encodeForm(const tagFORM& record, platform::ByteWriter& out);
bool decodeForm(platform::ByteReader& in, tagFORM& record);
void encodePageDefinition(const PageDefinitionRecord& record, platform::ByteWriter& out);
bool decodePageDefinition(platform::ByteReader& in, PageDefinitionRecord& record);

// A name as forms keep it: cut to kFormNameMax bytes at a UTF-8 boundary, trailing blanks removed.
std::string normaliseFormName(std::string_view text);

}  // namespace pressroom
