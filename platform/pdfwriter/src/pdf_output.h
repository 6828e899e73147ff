#pragma once
// cairo's PDF on its way to the replacing file: the writer's stored pictures put in the place of
// their placeholders' image objects, and the cross-reference table moved to match.
//
// cairo writes each object whole, one after the other, and a classic cross-reference table
// at the end whose entries have ten-digit offsets. A placeholder's object (see pictures.h) is
//   N 0 obj\n<< /Length L 0 R\n   <entries, one a line>\n   /Filter /DCTDecode\n>>\nstream\n
//   <frame header><marker>\nendstream\nendobj\n
// and becomes the same object with the stored stream, its length given directly and its filter
// FlateDecode with the row predictor. Objects after it move by the difference in length; the
// object that held the old length stays, unused.
//
// Bytes are passed on in large writes. Until finishing() they are held back only as far as a
// placeholder's object could reach; from then on all of them, so that the table, written last,
// can be mended before it goes out.
//
// Anything that does not read as expected fails the document (written() is false) rather than
// letting a wrong file out.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pictures.h"
#include "platform/base/replacing_file.h"

namespace platform::pdfwriter {

class PdfOutput {
public:
    PdfOutput(ReplacingFile& file, const PictureStore& pictures)
        : m_file(file), m_pictures(pictures) {}

    void write(std::string_view bytes);
    // cairo is about to end the document.
    void finishing() { m_holding = true; }
    // After cairo ended the document: mends the table and passes on the rest; false when the
    // document cannot be written whole.
    bool finish();

private:
    // The placeholders' objects whole in m_pending replaced; false when one cannot be.
    bool splice();
    bool replace(std::size_t object, std::size_t marker, std::size_t end);
    bool mendTable();
    void pass(std::size_t count);
    // Where the byte that cairo wrote at `offset` lies in what goes out.
    std::uint64_t moved(std::uint64_t offset) const;

    struct Move {
        std::uint64_t from;  // cairo's offset of a replaced object
        std::int64_t by;     // how far what follows it has moved: all replacements so far
    };

    ReplacingFile& m_file;
    const PictureStore& m_pictures;
    std::string m_pending;      // cairo's bytes not yet passed on
    std::uint64_t m_base = 0;   // cairo's offset of m_pending's first byte
    std::size_t m_scanned = 0;  // m_pending holds no marker starting before this
    std::vector<Move> m_moves;
    bool m_holding = false;
    bool m_failed = false;
};

}  // namespace platform::pdfwriter
