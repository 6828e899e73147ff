#pragma once
// Codes 89 to 91: a Windows or enhanced metafile collected from the job and played on the page.
#include "spoolhost/code_table.h"

namespace spoolhost {

void installMetafileCodes(QueueCodeTable& table);

}  // namespace spoolhost
