#pragma once
#include "queue.h"

namespace platform::window {

// Runs every message waiting to be sent to the calling thread's windows.
void handleSentMessages(ThreadQueue& queue);

}  // namespace platform::window
