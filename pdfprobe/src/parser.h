#pragma once
// The line-oriented reader of a PDF file image: lines are read one at a time from a byte offset,
// tokens are cut out of the current line, and objects are reached by moving to the offset that the
// cross-reference table gives. Tokens are views into the image, which outlives the parser.
//
// Every operation returns false on failure and leaves the reason, a PDFDocStatus, in the parser's
// status; the caller copies it into its own status, so the first reason reaches the document.
// Look-ahead operations save the reading position (and the status) and restore both.
#include <cstdint>
#include <string_view>
#include <vector>

#include "file_manager.h"
#include "object.h"
#include "pdf_string.h"
#include "values.h"
#include "xref_table.h"

namespace pdfprobe {

// Deepest nesting of dictionaries, arrays and page tree levels that is read; deeper gives 8.
inline constexpr int kMaxNesting = 64;

// The reading position of a parser, for look-ahead and for following references.
struct CPDFParserState {
    std::int64_t line_start = 0;
    std::int64_t line_end = 0;
    std::int64_t cursor = 0;
    std::int64_t next = 0;
    bool have_line = false;
    CPDFObjRef current_object;
    PDFDocStatus status = PDF_STATUS_OK;
};

class CPDFParser : public CPDFObject {
public:
    // Reads the header, the linearization dictionary and the cross-reference sections.
    bool open(const std::uint8_t* image, std::uint64_t size);
    // Reads only the header line; `open` goes on from here.
    bool openHeader(const std::uint8_t* image, std::uint64_t size);

    bool SeekTo(std::int64_t offset);
    bool ReadLine();
    // Reads the line before the position, which moves to the line's first byte; fails at the
    // base offset.
    bool ReadLineBackward();
    // The next token, or an empty view on failure.
    std::string_view NextToken();
    bool PeekToken(std::string_view text);
    bool IsReference();
    bool ReadReference(CPDFObjRef& reference);
    bool ReadNumber(double& value);
    bool readInteger(std::int64_t& value);
    bool HasObject(const CPDFObjRef& reference) const;
    bool GoToObject(const CPDFObjRef& reference);
    // Passes over one value; with a stop token ("]" or ">>") that comes next, passes over nothing.
    bool SkipValue(std::string_view stop = {});
    // A literal or hex string, direct or by reference; `source` receives the object it was read
    // from (the referenced one, or the object being read).
    bool ReadString(CPDFString& string, CPDFObjRef* source = nullptr);
    bool ReadName(CPDFString& name);
    bool ReadTokenArray(std::string_view open, std::string_view close, CPDFTokenArray& tokens);
    bool ReadRect(CPDFRect& rect);

    bool VersionAtLeast(std::int32_t major, std::int32_t minor) const;
    bool VersionIs(std::int32_t major, std::int32_t minor) const;
    std::int32_t versionMajor() const { return m_version_major; }
    std::int32_t versionMinor() const { return m_version_minor; }

    CPDFParserState saveState() const;
    void restoreState(const CPDFParserState& state);
    // Restores the position but keeps the current status.
    void restorePosition(const CPDFParserState& state);

    std::int64_t trailerOffset() const { return m_trailer_offset; }

private:
    bool ReadHeader();
    void ReadLinearization();
    bool FindStartXRef(std::int64_t& offset);
    bool LoadCrossReference();
    bool ReadTrailerAt(bool first, std::int64_t offset, std::int64_t& previous);
    bool ReadXRefSection(std::int64_t offset);

    // Reads a value with `readHere`, where it stands or, for a reference, in the object it names,
    // and comes back after; `source`, when given, learns the object the value was read from.
    template <typename ReadHere>
    bool readFollowingReference(ReadHere readHere, CPDFObjRef* source = nullptr);
    bool readStringHere(CPDFString& string);
    bool readLiteralString(CPDFString& string);
    bool readHexString(CPDFString& string);
    bool readNameHere(CPDFString& name);
    bool readTokenArrayHere(std::string_view open, std::string_view close, CPDFTokenArray& tokens);
    bool skipValueAt(std::string_view stop, int depth);
    std::string_view line() const;
    std::int64_t offsetOf(std::string_view token) const;
    std::uint8_t byteAt(std::int64_t offset) const { return m_files.bytes()[offset]; }

    CPDFFileManager m_files;
    std::int64_t m_limit = 0;  // the last offset a seek may reach
    std::int64_t m_base = 0;   // the first offset a backward read may reach

    // The current line is [m_line_start, m_line_end); tokens are cut from m_cursor on.
    std::int64_t m_line_start = 0;
    std::int64_t m_line_end = 0;
    std::int64_t m_cursor = 0;
    std::int64_t m_next = 0;  // where the next line starts
    bool m_have_line = false;

    std::int32_t m_version_major = 0;
    std::int32_t m_version_minor = 0;

    CPDFXRefTable m_table;
    bool m_xref_loaded = false;
    std::int64_t m_trailer_offset = 0;
    bool m_xref_stream = false;

    // Linearization: the file length it names and the offset of the first-page section (-1: none).
    bool m_linearized = false;
    std::int64_t m_linearized_length = 0;
    std::int64_t m_first_page_xref = -1;

    CPDFObjRef m_current_object;
};

}  // namespace pdfprobe
