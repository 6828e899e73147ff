#pragma once
// The paint side of the message loop.
#include "queue.h"
#include "window_table.h"

namespace platform::window {

// WM_PAINT for the first window of the queue's thread that waits to be painted and passes the
// filter. The message stays due until the window's area is emptied (taking it clears only a
// paint asked for without an area).
bool findPaint(const ThreadQueue& queue, const MessageFilter& filter, bool remove, MSG* out);

}  // namespace platform::window
