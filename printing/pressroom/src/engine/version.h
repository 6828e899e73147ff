#pragma once
// DADVersion: the running system's version, classified into the kinds that the spooler object
// and the DEVMODE wrapper test.
#include "platform/base/types.h"

namespace pressroom {

class DADVersion {
public:
    enum Kind : INT {
        kNT3 = 3,
        kNT4 = 4,
        kNT5 = 5,
        kOther = 6,  // any other NT version, or an unknown platform
        kWindows95 = 7,
        kWindows98 = 8,  // and Me
    };

    virtual ~DADVersion() = default;

    // Asks the system each time; the answer is also kept as the kind.
    INT GetKind();
    // 1 unless the kind is Windows 95 or Windows 98/Me.
    BOOL IsNT();
    INT kind() const { return m_kind; }

private:
    INT m_kind = kOther;
};

}  // namespace pressroom
