#pragma once
// The document, section and page handlers (codes 64 to 66, 69 to 71, 75, 80 and 102).
#include "engine/code_table.h"

namespace spoolhost {

void installDocumentCodes(QueueCodeTable& table);

// The common handlers of a section (code 75, which ends the preamble) and of a section set-up
// (code 102), for translators that do more on them.
void qcPreambleEnd(CQueueCodeTranslator& t, const BYTE* record, int loaded, DWORD length);
void qcSectionSetup(CQueueCodeTranslator& t, const BYTE* record, int loaded, DWORD length);

}  // namespace spoolhost
