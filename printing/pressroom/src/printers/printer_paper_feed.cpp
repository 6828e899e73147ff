/*
 * Answers feed questions from a registry key rather than from the table below, which serves just
 * as the source of the first fill. GetFeed and SetFeed take the same path: open the key, let
 * openSeeded fill it if its marker is missing, then read or write one DWORD named after the model.
 * SeedFeeds skips the marker test and writes the table again over whatever the key holds. The
 * class has no fields, so nothing is cached between calls and a code written by one object is what
 * the next GetFeed reads.
 */
#include "printers/printer_paper_feed.h"

#include "foundation/print_reg_key.h"
#include "platform/registry/store_control.h"
#include "settings/utilities.h"

namespace pressroom {

// Known models by code: none, then the far edge, then centred. The last two rows of the second
// and third groups name the generic drivers of the Linux printing system.
const std::array<PaperFeedRow, kPaperFeedRowCount> kPaperFeedRows = {{
    {"Brother HL-630", 0},
    {"Brother HL-641", 0},
    {"Brother HL-645", 0},
    {"Brother HL-650", 0},
    {"Brother HL-655M", 0},
    {"Canon LBP-430", 0},
    {"Canon LBP-4i", 0},
    {"Canon LBP-8sx", 0},
    {"HP LaserJet IIIP", 0},
    {"HP LaserJet IIIP Plus", 0},
    {"HP LaserJet IIP", 0},
    {"HP LaserJet IIP Plus", 0},
    {"Kyocera F-5000A", 0},
    {"Apple LaserWriter Plus", 2},
    {"Canon Bubble-Jet BJC-880", 2},
    {"Canon LBP-8 A1", 2},
    {"Canon LBP-8 A2", 2},
    {"Digital Colormate PS", 2},
    {"Digital LN03R ScriptPrinter", 2},
    {"HP DeskJet 1200C/PS", 2},
    {"HP DeskJet 1600CM PostScript", 2},
    {"HP LaserJet", 2},
    {"HP LaserJet 2000", 2},
    {"HP LaserJet 500+", 2},
    {"HP PaintJet XL300 PostScript", 2},
    {"IBM 1079 Color Jetprinter PS", 2},
    {"IBM 4079 Color Jetprinter PS", 2},
    {"Mannesmann Tally MT 904 PS", 2},
    {"NEC Colormate PS", 2},
    {"QMS ColorScript 100 Model 10", 2},
    {"QMS ColorScript 100 Model 30", 2},
    {"QMS ColorScript 100 Model 30i", 2},
    {"QMS PS 800 II", 2},
    {"Seiko ColorPoint PS", 2},
    {"Seiko Personal ColorPoint PS", 2},
    {"SUN SPARCprinter", 2},
    {"Tektronix Phaser 200e", 2},
    {"Tektronix Phaser 200i", 2},
    {"Generic PostScript Printer", 2},
    {"Generic PDF Printer", 2},
    {"Apple LaserWriter II NT", 1},
    {"Apple LaserWriter II NTX", 1},
    {"Apple Personal LaserWriter NTR", 1},
    {"Brother HL-10DVC", 1},
    {"Brother HL-10V", 1},
    {"Brother HL-10h", 1},
    {"Brother HL-8D", 1},
    {"Brother HL-8PS", 1},
    {"Brother HL-8V", 1},
    {"Brother HL-8e", 1},
    {"Canon LBP-8 II", 1},
    {"Canon LBP-8 III", 1},
    {"Canon LBP-8 III Plus", 1},
    {"Canon LBP-8 IIIR", 1},
    {"Canon LBP-8 IIIT", 1},
    {"Canon LBP-8 IIR", 1},
    {"Canon LBP-8 IIT", 1},
    {"Compaq PageMarq 15", 1},
    {"Compaq PageMarq 15 Postscript", 1},
    {"Compqq PageMarq 20", 1},
    {"Compaq PageMarq 20 Postscript", 1},
    {"Dataproducts LZR 1260 v47", 1},
    {"Digital DEClaser 1150", 1},
    {"Digital DEClaser 1152", 1},
    {"Digital DEClaser 2100", 1},
    {"Digital DEClaser 2100/plus", 1},
    {"Digital DEClaser 2150", 1},
    {"Digital DEClaser 2150 plus", 1},
    {"Digital DEClaser 2200", 1},
    {"Digital DEClaser 2200/plus", 1},
    {"Digital DEClaser 2250", 1},
    {"Digital DEClaser 2250 plus", 1},
    {"Digital DEClaser 3200", 1},
    {"Digital DEClaser 3250", 1},
    {"Digital DEClaser 3500", 1},
    {"Digital DEClaser 3500 (PCL5)", 1},
    {"Epson ActionLaser 1000", 1},
    {"Epson ActionLaser 1100", 1},
    {"Epson ActionLaser 1400", 1},
    {"Epson ActionLaser 1500", 1},
    {"Epson ActionLaser 1600", 1},
    {"Epson ActionLaser II", 1},
    {"Epson EPL-5600", 1},
    {"HP Color LaserJet 5 PostScript", 1},
    {"HP Color LaserJet PostScript", 1},
    {"HP LaserJet 4Si", 1},
    {"HP LaserJet 4Si MX", 1},
    {"HP LaserJet 4Si/4SiMX PS", 1},
    {"HP LaserJet 5L", 1},
    {"HP LaserJet 5L (PCL)", 1},
    {"HP LaserJet 5Si/5Si MX", 1},
    {"HP LaserJet 5Si/5Si MX PS", 1},
    {"HP LaserJet IID", 1},
    {"HP LaserJet IID PS Cartridge", 1},
    {"HP LaserJet III", 1},
    {"HP LaserJet III PostScript", 1},
    {"HP LaserJet III PostScript Plus", 1},
    {"HP LaserJet IIID", 1},
    {"HP LaserJet IIID PostScript", 1},
    {"HP LaserJet IIID PostScript Plus", 1},
    {"HP LaserJet IIISi", 1},
    {"HP LaserJet IIISi PostScript", 1},
    {"HP LaserJet Series II", 1},
    {"Kyocera F-1000A", 1},
    {"Kyocera F-1800A", 1},
    {"Kyocera F-2000A", 1},
    {"Kyocera F-2010", 1},
    {"Kyocera F-3000A", 1},
    {"Kyocera F-3010", 1},
    {"Kyocera F-800A", 1},
    {"Kyocera F-820A", 1},
    {"Kyocera FS-1500 / FS-1500A", 1},
    {"Kyocera FS-1500 / FS-1500A (PS)", 1},
    {"Kyocera FS-1500A (KPDL)", 1},
    {"Kyocera FS-3500A (KPDL)", 1},
    {"Kyocera FS-1550 / FS-1550A", 1},
    {"Kyocera FS-1550 / FS-1550A (PS)", 1},
    {"Kyocera FS-1600 / FS-1600A (PS)", 1},
    {"Kyocera FS-3400 / FS-3400A (PS)", 1},
    {"Kyocera FS-3500 / FS-3500A (PS)", 1},
    {"Kyocera FS-3600 / FS-3600A (PS)", 1},
    {"Kyocera FS-400 / FS-400A", 1},
    {"Kyocera FS-400 / FS-400A (PS)", 1},
    {"Kyocera FS-5500 / FS-5500A", 1},
    {"Kyocera FS-6500 / FS-6500A", 1},
    {"Kyocera FS-850 / FS-850A (PS)", 1},
    {"Mannesmann Tally T9005", 1},
    {"NEC Silentwriter 1097 v2010.121", 1},
    {"NEC Silentwriter 95 v2010.121", 1},
    {"NEC Silentwriter2 290", 1},
    {"NEC Silentwriter2 Model 90", 1},
    {"OKI OL-400", 1},
    {"OKI OL-410", 1},
    {"OKI OL-800", 1},
    {"OKI OL-810", 1},
    {"OKI OL-830/PS", 1},
    {"OKI OL-840/PS", 1},
    {"OKI OL-850/PS", 1},
    {"Okidata OL-400", 1},
    {"Okidata OL-400e", 1},
    {"Okidata OL-410e", 1},
    {"Okidata OL-800", 1},
    {"Okidata OL-810", 1},
    {"Okidata OL-83", 1},
    {"Okidata OL-850", 1},
    {"Okidata OL830 Plus (PS)", 1},
    {"Okidata OL830 PostScript", 1},
    {"Okidata OL840 PostScript", 1},
    {"Okidata OL850 PostScript", 1},
    {"Olivetti PG 108", 1},
    {"Olivetti PG 208", 1},
    {"Olivetti PG 404", 1},
    {"Olivetti PG 408", 1},
    {"Panasonic KX-P4400", 1},
    {"Panasonic KX-P4400 PostScript", 1},
    {"Panasonic KX-P4401", 1},
    {"Panasonic KX-P4410", 1},
    {"Panasonic KX-P4420", 1},
    {"Panasonic KX-P4430", 1},
    {"Panasonic KX-P4440", 1},
    {"Panasonic KX-P4455 PostScript", 1},
    {"Panasonic KX-P5400", 1},
    {"Panasonic KX-P5400 PostScript", 1},
    {"Panasonic KX-P5410", 1},
    {"Panasonic KX-P5410 PostScript", 1},
    {"QMS 1725 Print System", 1},
    {"QMS 860 Print System", 1},
    {"QMS ColorScript 230", 1},
    {"QMS ColorScript Laser 1000", 1},
    {"QMS PS 1700", 1},
    {"QMS PS 810", 1},
    {"QMS PS 815", 1},
    {"QMS PS 815 MR", 1},
    {"QMS PS 820", 1},
    {"QMS PS 825", 1},
    {"QMS PS 825 MR", 1},
    {"Star LaserPrinter 5TT", 1},
    {"Tektronix Phaser III PXi", 1},
    {"TI OmniLaser 2106", 1},
    {"TI microLaser 600 (PCL)", 1},
    {"TI microLaser Pro 600 L2 PS23", 1},
    {"TI microWriter PS23", 1},
    {"TI microWriter PS65", 1},
    {"Generic PCL Laser Printer", 1},
    {"Generic PCL 6/PCL XL Printer", 1},
}};

namespace {

// The callers pass keyPath().c_str() straight to the key's constructor: the temporary string dies
// at the end of that declaration, so the pointer must not be used later. No separator is added
// between the two parts here.
std::string keyPath() { return GetPressRoomRegistryPath() + kPaperFeedKey; }

// Writes the table's codes over any already stored for the same models; values under other names
// are left alone. A failed write ends the loop with `written` at FALSE, which also skips the
// marker. If the third row fails, for instance, the marker is not written, the answer is FALSE,
// and the next openSeeded that finds no marker starts again from the first row.
BOOL seedRows(foundation::CPrintRegKey& key) {
    platform::registry::WriteBatch batch;
    BOOL written = FALSE;
    for (const PaperFeedRow& row : kPaperFeedRows) {
        written = key.SetDWORD(row.model, row.code);
        if (!written) break;
    }
    // The marker only after every row: a partial seed must be redone, not trusted.
    if (written) written = key.SetDWORD("", 1);
    // The commit runs even after a row has failed, and its own failure turns a good last write
    // into FALSE. Callers therefore get TRUE only when the rows, the marker and the commit all
    // succeeded.
    return batch.commit() == ERROR_SUCCESS ? written : FALSE;
}

// Opens the key and seeds it unless its marker says it was seeded; 0 when it cannot be used.
BOOL openSeeded(foundation::CPrintRegKey& key) {
    if (!key.handle()) return FALSE;
    DWORD marker = 0;
    // A marker that cannot be read counts the same as one that is 0: both lead to a full seed.
    // Once it is non-zero the table is not written from here again, which is what preserves codes
    // changed through SetFeed.
    if (key.GetDWORD("", &marker) && marker != 0) return TRUE;
    return seedRows(key);
}

}  // namespace

// A lookup may write: the first one on a fresh key seeds it, so the key is opened with the same
// access as in SetFeed. A model that is neither in the table nor stored by SetFeed gives FALSE,
// and the caller must choose its own default.
BOOL CPrinterPaperFeed::GetFeed(const char* model, DWORD* code) {
    // No name names no model: the key's unnamed value is the seeding marker, not a feed code.
    if (!model || *model == '\0' || !code) return FALSE;
    foundation::CPrintRegKey key(keyPath().c_str(), foundation::kDefaultKeyAccess);
    if (!openSeeded(key)) return FALSE;
    // Read into a local first, so that a failed read cannot disturb the caller's `code`.
    DWORD value = 0;
    if (!key.GetDWORD(model, &value)) return FALSE;
    *code = value;
    return TRUE;
}

// Seeds before writing, because a seed that came later would overwrite the new code. On a fresh
// key, SetFeed("HP LaserJet", 1) first stores the table's 2, then replaces it with 1, and the
// marker keeps it so. An empty name is refused since it would hit the marker: a 0 stored there
// would cause a new seed at the next call. The code's range is not checked.
BOOL CPrinterPaperFeed::SetFeed(const char* model, DWORD code) {
    if (!model || *model == '\0') return FALSE;
    foundation::CPrintRegKey key(keyPath().c_str(), foundation::kDefaultKeyAccess);
    if (!openSeeded(key)) return FALSE;
    return key.SetDWORD(model, code);
}

// Unlike openSeeded it ignores the marker, so it acts as a reset for the listed models: a "HP
// LaserJet" set to 1 goes back to 2, while a model missing from the table keeps its stored code.
BOOL CPrinterPaperFeed::SeedFeeds() {
    foundation::CPrintRegKey key(keyPath().c_str(), foundation::kDefaultKeyAccess);
    if (!key.handle()) return FALSE;
    return seedRows(key);
}

}  // namespace pressroom
