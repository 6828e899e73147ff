#pragma once
// The drawing codes 1 to 52, 82 and 98: each one call of the job's drawing object with the
// record's fields, checked against the payload first.
#include <optional>
#include <span>
#include <vector>

#include "engine/code_table.h"

namespace spoolhost {

class CSpoolHostSettings;

void installDrawingCodes(QueueCodeTable& table);

// The record's payload as one block: the record buffer's bytes, or a payload left in the file
// read into `copy`. None after a short read or a payload larger than the file holds (reported).
std::optional<std::span<const BYTE>> payloadOf(CQueueCodeTranslator& t, const BYTE* record,
                                               int loaded, DWORD length, std::vector<BYTE>& copy);

// Code 6. With `monochrome_fix` a 1-bit bitmap whose two colours a monochrome printer would not
// show as black and white is widened to 4 bits first.
void bitmapCreateChunkCode(CQueueCodeTranslator& t, const BYTE* record, int loaded, DWORD length,
                           bool monochrome_fix);

// Colours of a job printed in black and white: grey extremes stay, any other colour becomes
// black or white by its luminance (the low 8 bits of each component).
struct Rgb {
    WORD red, green, blue;
};
Rgb toBlackAndWhite(Rgb colour);
// The print settings ask for no colour and the job's first option word has bit 28.
bool blackAndWhiteJob(const CSpoolHostSettings& engine, const CSpoolHostSettings& job);

}  // namespace spoolhost
