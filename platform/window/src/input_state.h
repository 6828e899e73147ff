#pragma once
#include "platform/window/window.h"

namespace platform::window {

// The calling thread took an input message from its queue: its key state follows.
void noteInputMessage(const MSG& message);

}  // namespace platform::window
