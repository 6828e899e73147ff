#pragma once
// A value still being typed into a widgetkit spin field counts once the page applies: the field
// that has the focus commits it and the page hears of it as from the field itself.
#include "platform/ui/wnd.h"

namespace pressroom {

// When the focus is on a visible, enabled widgetkit spin field of `page`: the field commits its
// typed value and `page` gets WM_COMMAND (the field's id, notification 3). TRUE when it did.
BOOL CommitFocusedSpin(CWnd& page);

}  // namespace pressroom
