// Committing the focused spin field before a page applies.
#include "pressroom/spin_commit.h"

namespace pressroom {

BOOL CommitFocusedSpin(CWnd& page) {
    (void)page;
    return FALSE;
}

}  // namespace pressroom
