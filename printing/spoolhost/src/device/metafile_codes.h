#pragma once
// Codes 89 to 91: a Windows or enhanced metafile collected from the job and played on the page.
#include "engine/code_table.h"
#include "platform/gdi/types.h"

namespace spoolhost {

void installMetafileCodes(QueueCodeTable& table);

// Plays the collected metafile onto `target` of `dc` (device units), with the page's own mapping
// and palette records left out as on the page; failures are reported.
void playMetafileAt(CQueueCodeTranslator& t, HDC dc, const MetafileBlock& block,
                    const RECT& target);

}  // namespace spoolhost
