#pragma once
// The pieces of a downloaded Type 1 font: the charstring builder with the number and command
// encoding of Type 1 charstrings, the eexec and charstring ciphers, and the temporary font file
// in the binary segment layout (0x80, type, 32-bit little-endian length; 0x80 0x03 at the end),
// which is sent to the printer segment by segment.
#include <string_view>
#include <vector>

#include "platform/base/types.h"
#include "platform/kernel/handles.h"

namespace spoolhost {

class CPostScriptPublisher;

inline constexpr WORD kEexecKey = 55665;
inline constexpr WORD kCharstringKey = 4330;

// The running cipher of Type 1 fonts: each plain byte is sent xor the key's high byte, and the
// key moves on with the cipher byte.
class TypeOneCipher {
public:
    explicit TypeOneCipher(WORD key) : m_key(key) {}
    BYTE Encrypt(BYTE plain) {
        const auto cipher = static_cast<BYTE>(plain ^ (m_key >> 8));
        m_key = static_cast<WORD>((cipher + m_key) * 52845u + 22719u);
        return cipher;
    }
    void Encrypt(std::vector<BYTE>& bytes) {
        for (BYTE& b : bytes) b = Encrypt(b);
    }

private:
    WORD m_key;
};

// A charstring in glyph units; every point is written as a difference from the current point.
class CharstringBuilder {
public:
    // Commands.
    static constexpr BYTE kVmoveto = 4, kRlineto = 5, kHlineto = 6, kVlineto = 7, kRrcurveto = 8,
                          kHsbw = 13, kEndchar = 14, kRmoveto = 21, kHmoveto = 22, kVhcurveto = 30,
                          kHvcurveto = 31;

    // The four leading bytes the charstring cipher needs.
    explicit CharstringBuilder(const BYTE (&filler)[4]);

    // Numbers beyond 31999 either way are refused: the charstring is then not `Ok`.
    void Number(LONG value);
    void Command(BYTE command) { m_bytes.push_back(command); }
    // Side bearing and advance; the current point goes to (sbx, 0).
    void Hsbw(LONG sbx, LONG advance);
    void MoveTo(LONG x, LONG y);
    // A line to the current point writes nothing.
    void LineTo(LONG x, LONG y);
    void CurveTo(LONG x1, LONG y1, LONG x2, LONG y2, LONG x3, LONG y3);
    void EndChar() { Command(kEndchar); }

    bool Ok() const { return m_ok; }
    // The charstring encrypted with the charstring key.
    std::vector<BYTE> Encrypted() const;

private:
    std::vector<BYTE> m_bytes;
    LONG m_x = 0;
    LONG m_y = 0;
    bool m_ok = true;
};

// The temporary font file: made in the private temporary folder and unlinked at once, so that
// it goes with its descriptor, also after a failure. Segments are written with their headers
// filled in at the six bytes left before them.
class FontSegmentFile {
public:
    FontSegmentFile();
    bool Ok() const { return m_ok; }

    // Starts a segment of type 1 (text) or 2 (binary).
    void Begin(BYTE type);
    void Write(std::string_view bytes);
    void Write(const std::vector<BYTE>& bytes);
    void End();
    // The end marker 0x80 0x03.
    void Finish();
    HANDLE Descriptor() const { return m_file.get(); }

private:
    void writeAt(const void* bytes, std::size_t length, LONGLONG at);

    platform::kernel::UniqueKernelHandle m_file;
    LONGLONG m_size = 0;
    LONGLONG m_segment = -1;  // where the open segment's header goes
    BYTE m_type = 0;
    bool m_ok = false;
};

// Sends a font file in the segment layout from its start: text segments as they are in blocks
// of 512 bytes, binary ones as lines of hexadecimal digits for blocks of 256 bytes, each segment
// followed by a line feed. Fails on a segment of another type, a short read, or a file that
// does not end in exactly 0x80 0x03.
bool SendFontSegments(CPostScriptPublisher& publisher, HANDLE file);

// Sends a Type 1 font file from its start in whichever form it is: the segment layout as
// above, or the text form (PFA), which is PostScript already and goes as it is, in blocks of
// 512 bytes, followed by a line feed. Fails on a file that is in neither form or cannot be read.
bool SendFontFile(CPostScriptPublisher& publisher, HANDLE file);

}  // namespace spoolhost
