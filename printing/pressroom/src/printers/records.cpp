/*
 * Compares form and page definition records, reads and writes their names, and turns them into a
 * flat byte sequence and back. The bytes carry no tags or lengths, so each encoder and its decoder
 * must list the fields in the same order. The decoders fill a local record and assign it to the
 * caller's only after the last read, so input that ends early leaves the target as it was,
 * although the reader has already moved on. The page definition functions handle their own values
 * and pass the nested form to the form functions.
 */
#include "printers/records.h"

#include <algorithm>
#include <cstring>

#include "platform/base/text.h"
#include "settings/utilities.h"

namespace pressroom {

namespace {

void encodeInts(const INT* values, std::size_t count, platform::ByteWriter& out) {
    for (std::size_t i = 0; i < count; ++i) out.i32(values[i]);
}

// Stops at the first failed read, when earlier elements may already be overwritten; the callers
// here pass arrays of a local record that they drop on failure.
bool decodeInts(platform::ByteReader& in, INT* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (!in.i32(values[i])) return false;
    return true;
}

}  // namespace

std::string normaliseFormName(std::string_view text) {
    // The cut comes before the trimming because it can itself leave a blank at the end. Leading
    // blanks stay.
    std::string_view cut = text.substr(0, platform::utf8PrefixLength(text, kFormNameMax));
    while (!cut.empty() && cut.back() == ' ') cut.remove_suffix(1);
    return std::string(cut);
}

std::string_view recordName(const tagFORM& record) {
    // The search is bounded by the field, so a name that fills it without a zero still works. The
    // returned view points into the record and must not outlive it.
    const void* zero = std::memchr(record.name, 0, kFormNameField);
    const std::size_t length =
        zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - record.name)
             : kFormNameField;
    return std::string_view(record.name, length);
}

void SetRecordName(tagFORM& record, std::string_view text) {
    // When the text holds no zero, find returns npos and min falls back to the full size.
    const std::string_view named = text.substr(0, std::min(text.size(), text.find('\0')));
    const std::string_view cut = named.substr(0, platform::utf8PrefixLength(named, kFormNameMax));
    // Zeroing the whole field first removes the tail of a longer old name, which encodeForm would
    // otherwise write out. The text must therefore not be a view of this same field.
    std::memset(record.name, 0, kFormNameField);
    std::memcpy(record.name, cut.data(), cut.size());
}

BOOL FormRecordsEqual(const tagFORM& a, const tagFORM& b) {
    if (recordName(a) != recordName(b)) return FALSE;
    // The printable area, the extra values, layoutValue8 and printerOwn take no part, so records
    // that differ only there count as equal.
    return a.height == b.height && a.width == b.width && a.customValue1 == b.customValue1 &&
           a.customValue2 == b.customValue2 && a.horizontalAdjustment == b.horizontalAdjustment &&
           a.verticalAdjustment == b.verticalAdjustment && a.kind == b.kind &&
           a.orientation == b.orientation && a.rotatedShape == b.rotatedShape &&
           a.paperId == b.paperId && a.paperSource == b.paperSource;
}

BOOL PageDefinitionsEqual(const PageDefinitionRecord& a, const PageDefinitionRecord& b) {
    return FormRecordsEqual(a.form, b.form) &&
           std::memcmp(a.margins, b.margins, sizeof a.margins) == 0 &&
           a.carriedValue == b.carriedValue && a.columns == b.columns && a.rows == b.rows &&
           std::memcmp(a.binding, b.binding, sizeof a.binding) == 0;
}

PageDefinitionRecord MakePageDefinition(const tagFORM* form) {
    PageDefinitionRecord record{};
    for (INT& margin : record.margins) margin = 1200;
    record.columns = 1;
    record.rows = 1;
    if (form) record.form = *form;
    return record;
}

void encodeForm(const tagFORM& record, platform::ByteWriter& out) {
    out.bytes(std::span(reinterpret_cast<const std::uint8_t*>(record.name), kFormNameField));
    // These 11 integers, the two arrays of 4 and the last 2 make 21, or 84 bytes after the name.
    const INT head[] = {record.height,
                        record.width,
                        record.customValue1,
                        record.customValue2,
                        record.horizontalAdjustment,
                        record.verticalAdjustment,
                        record.kind,
                        record.orientation,
                        record.rotatedShape,
                        record.paperId,
                        record.paperSource};
    encodeInts(head, std::size(head), out);
    encodeInts(record.printableArea, 4, out);
    encodeInts(record.extraValues, 4, out);
    out.i32(record.layoutValue8).i32(record.printerOwn);
}

bool decodeForm(platform::ByteReader& in, tagFORM& record) {
    tagFORM r{};
    if (!in.bytes(std::span(reinterpret_cast<std::uint8_t*>(r.name), kFormNameField))) return false;
    INT* const head[] = {&r.height,
                         &r.width,
                         &r.customValue1,
                         &r.customValue2,
                         &r.horizontalAdjustment,
                         &r.verticalAdjustment,
                         &r.kind,
                         &r.orientation,
                         &r.rotatedShape,
                         &r.paperId,
                         &r.paperSource};
    for (INT* value : head)
        if (!in.i32(*value)) return false;
    if (!decodeInts(in, r.printableArea, 4) || !decodeInts(in, r.extraValues, 4) ||
        !in.i32(r.layoutValue8) || !in.i32(r.printerOwn))
        return false;
    record = r;
    return true;
}

void encodePageDefinition(const PageDefinitionRecord& record, platform::ByteWriter& out) {
    out.i32(record.carriedValue);
    encodeInts(record.margins, 4, out);
    out.i32(record.columns).i32(record.rows);
    encodeInts(record.binding, 4, out);
    encodeForm(record.form, out);
}

bool decodePageDefinition(platform::ByteReader& in, PageDefinitionRecord& record) {
    PageDefinitionRecord r{};
    if (!in.i32(r.carriedValue) || !decodeInts(in, r.margins, 4) || !in.i32(r.columns) ||
        !in.i32(r.rows) || !decodeInts(in, r.binding, 4) || !decodeForm(in, r.form))
        return false;
    record = r;
    return true;
}

}  // namespace pressroom
