#pragma once
// One writer per intermediate record type.
#include "state.h"

namespace vecwriter {

// Writes the records for c.record; returns 0 or the code that ends the conversion.
WcvtCode SRV2DispatchRecord(Context& c);

// Bitmaps (bitmap.cpp).
WcvtCode writeBitmap(Context& c);
WcvtCode writeColourTable(Context& c);
WcvtCode writeColourEntries(Context& c);
WcvtCode writeBitmapDataBegin(Context& c);
WcvtCode writeBitmapRow(Context& c);
WcvtCode writePatternBrush(Context& c);
// Ends pending bitmap or embedded data: flushes packed rows and patches the data length.
void finishData(Context& c);

// Points, markers and arrow heads (line_ends.cpp).
WcvtCode writePoints(Context& c);
WcvtCode writePointTriples(Context& c);
void setUpArrows(Context& c);
void drawArrows(Context& c);

// The lengths of records whose data comes in later records.
inline std::uint32_t pendingPointBytes(const Context& c, std::uint32_t points) {
    return points * 2 * c.coordSize();
}

}  // namespace vecwriter
