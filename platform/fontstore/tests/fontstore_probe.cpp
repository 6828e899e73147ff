// Prints what the font library and GDI answer for a face on a 300-dpi printer, for the fonttools
// comparison: em square, ascent, descent, the 707 widths and the kerning pairs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/fontstore/fontstore.h"
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"

using namespace platform::fonts;

// Realises one font through a document on a printer DC, then prints its metrics and widths from
// the document and its em square and kerning pairs from GDI. The GDI half depends on the realised
// font being selected into the same DC first. Exit status is 2 for a wrong argument count and 1
// when the document or the font cannot be had.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: fontstore_probe FACE EM-PIXELS CHARSET\n");
        return 2;
    }
    platform::gdi::DeviceProfile profile = platform::gdi::colourPrinter24();
    // Only measurements are wanted, so the surface is kept tiny; the resolution is a separate
    // field and stays as it was.
    profile.horz_res = profile.vert_res = 16;
    HDC printer = platform::gdi::createDeviceDC(profile);
    UniqueTztDocument document(tztNewDocument(printer));
    if (!document || !tztdocAssociateDevice(document.get(), "Laser", printer)) return 1;
    LOGFONTA lf{};
    // A negative height asks for the em height rather than the cell height: 50 becomes -50.
    lf.lfHeight = -std::atoi(argv[2]);
    lf.lfCharSet = static_cast<BYTE>(std::atoi(argv[3]));
    // The last byte stays zero from the initialiser, so a long name is cut but terminated.
    std::strncpy(lf.lfFaceName, argv[1], LF_FACESIZE - 1);
    CActualFont* font = document->GetActualFont(lf, 0);
    if (!font) return 1;
    LOGFONTA realised{};
    TEXTMETRICA tm{};
    std::vector<std::int32_t> widths(kFontWidthCount);
    if (!document->GetWindowsFontMetrics(font, &realised, &tm, nullptr) ||
        !document->GetFontWidths(font, widths.data()))
        return 1;
    HGDIOBJ old = SelectObject(printer, tztdocGetFontHandle(document.get(), font));
    std::printf("ascent %d\ndescent %d\ncharset %d\n", tm.tmAscent, tm.tmDescent, tm.tmCharSet);
    // The first call only asks for the size, since the structure is followed by strings of varying
    // length.
    const UINT size = GetOutlineTextMetricsA(printer, 0, nullptr);
    std::vector<std::uint8_t> otm(size);
    GetOutlineTextMetricsA(printer, size, reinterpret_cast<OUTLINETEXTMETRICA*>(otm.data()));
    std::printf("em %u\n", reinterpret_cast<OUTLINETEXTMETRICA*>(otm.data())->otmEMSquare);
    std::printf("widths");
    for (std::int32_t w : widths) std::printf(" %d", w);
    std::printf("\n");
    const DWORD count = GetKerningPairsA(printer, 0, nullptr);
    std::vector<KERNINGPAIR> pairs(count);
    GetKerningPairsA(printer, count, pairs.data());
    for (const KERNINGPAIR& p : pairs)
        std::printf("kern %u %u %d\n", p.wFirst, p.wSecond, p.iKernAmount);
    // Undone in reverse order: the font leaves the DC, then the document goes, then the DC it was
    // made on.
    SelectObject(printer, old);
    document.reset();
    DeleteDC(printer);
    return 0;
}
