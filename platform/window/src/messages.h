#pragma once
#include "queue.h"

namespace platform::window {

// Runs every message waiting to be sent to the calling thread's windows; whether there was one.
bool handleSentMessages(ThreadQueue& queue);

}  // namespace platform::window
