#pragma once
// The metafile that codes 89 (begin), 90 (data) and 91 (play) collect, shared by the
// translators: open from a begin until it is played, replaced or discarded.
#include <vector>

#include "platform/base/types.h"

namespace spoolhost {

struct MetafileBlock {
    bool open = false;
    BYTE kind = 0;  // 0 Windows metafile, else enhanced metafile
    // Frame rectangle in page units, as the job gave it.
    LONG x1 = 0;
    LONG y1 = 0;
    LONG x2 = 0;
    LONG y2 = 0;
    std::vector<BYTE> bits;  // the total size, filled from the start
    DWORD expected = 0;      // bytes still to come
    DWORD written = 0;
};

}  // namespace spoolhost
