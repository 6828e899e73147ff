#pragma once
// PostScript output: the publisher that writes the figures as PostScript through the printer's
// pass-through escape, and the drawing device of PostScript jobs with its cache of the
// PostScript graphics state.
//
// The text uses the procedures of the prolog dictionary `srdict`, which the PostScript printer
// sends at the start of each document. Colour, cap, join, width and dash are sent only when
// they change; the cache is saved and restored with the PostScript graphics state ("gs", "gr"),
// so that what a "gr" brings back is what the cache believes.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/graphics_interface.h"
#include "device/publisher.h"

namespace spoolhost {

// Grey of 8-bit components, and the luminance of 16-bit ones (its high byte is a grey level).
BYTE GreyLevel(BYTE red, BYTE green, BYTE blue);
WORD Luminance16(WORD red, WORD green, WORD blue);

inline constexpr std::size_t kPassThroughText = 1024;  // the most one escape carries
inline constexpr std::size_t kPassThroughPiece = 1019;

class CPostScriptGraphicsInterface : public CGraphicsInterface {
    DECLARE_DYNAMIC(CPostScriptGraphicsInterface)

public:
    // What was last sent; nothing is known at first.
    struct StateCache {
        std::optional<std::array<WORD, 3>> colour;
        std::optional<BYTE> cap;
        std::optional<BYTE> join;
        std::optional<SHORT> width;
        std::optional<std::string> dash;
    };

    CPostScriptGraphicsInterface(EngineState& engine, CPublisher* publisher, int dual);

    StateCache& Cache() { return m_cache; }
    void SaveCache() { m_saved.push_back(m_cache); }
    void RestoreCache();

private:
    StateCache m_cache;
    std::vector<StateCache> m_saved;
};

class CPostScriptPublisher : public CPublisher {
    DECLARE_DYNAMIC(CPostScriptPublisher)

public:
    explicit CPostScriptPublisher(EngineState& engine);

    // The pass-through writer: one escape per text of at most 1024 characters; 1 when the
    // printer took it all.
    int SendPostScript(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Longer texts go in pieces of 1019 characters.
    int SendText(std::string_view text);
    int SendData(const char* bytes, std::size_t length);
    int SendNumber(int value);

    int MoveTo(DKLONG x, DKLONG y) override;
    int LineTo(DKLONG x, DKLONG y) override;
    int CurveTo(const tagWTFMPOINT& control1, const tagWTFMPOINT& control2,
                const tagWTFMPOINT& end) override;
    int Transform(DKPS* context) override;
    int Polyline(DKPS* context, unsigned short flags, tagWTFMPOINT* points, DKULONG count) override;
    int Stroke() override;
    int NewPath() override;
    int SetFillColor(DKPS* context) override;
    int Paint(DKPS* context, unsigned short flags) override;
    int SetPattern(DKPS* context) override;
    int Fill(DKPS* context) override;
    int Gradient(DKPS* context) override;
    int SetStrokeColor(DKPS* context) override;
    int SetDash(DKPS* context, unsigned char slot) override;
    int SetLineCap(DKPS* context, unsigned char slot) override;
    int SetLineJoin(DKPS* context, unsigned char slot) override;
    int SetLineWidth(DKPS* context, unsigned char slot) override;
    int ClosePath() override;
    int SaveState() override;
    int RestoreState() override;

    // Sets the colour of a colour record unless it is the one last sent.
    void SetColour(DKPS* context, const DKCOLOUR& colour);
    void SetColourValues(WORD red, WORD green, WORD blue, bool wide);
    // Takes back the transform in effect (its inverse is the saved transform): the page's
    // device units are in effect again, and the next figure sends its whole transform.
    void UndoTransform();
    // A new page: nothing is in effect there, so the next figure sends its whole transform.
    void ForgetTransform();

protected:
    void setLineWidthValue(int width) override;
    void setLineCapValue(int cap) override;
    void clearDash() override;
    void setFillColour(DKPS* context, const DKCOLOUR& colour) override;
    void fillNonZero() override;
    void placeImage(DKPS* context, const PlacedImage& image) override;
    bool fillWithTiles(DKPS* context, const PlacedImage& tile, const tagWDKRECT& box,
                       bool non_zero) override;
    void clipToPath(DKPS* context, bool non_zero) override;
    bool drawPictureCopies(const PlacedImage& picture,
                           const std::vector<PictureRect>& copies) override;

private:
    CPostScriptGraphicsInterface* graphics();
    // Concatenates the inverse of the transform in effect: back to the library's device space.
    void undoTransform();
    // Concatenates `m`, its linear part with the nine significant digits of a float: a tiny
    // scale, or the large one that takes it back, keeps its value.
    void sendConcat(const CTFMMATRIX& m);
    // `samples` (R, G, B bytes, top row first) as a colorimage over the unit square.
    void sendImage(const std::vector<BYTE>& samples, int width, int height);
    HDC printer();
    void sendDash(const std::string& dash);
};

}  // namespace spoolhost
