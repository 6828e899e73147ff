#pragma once
// Switches of the theme manager stand-in, for tests and demos: whether GetVisualStyleManager
// answers a manager, and whether that manager has a current style.
#include "skinhub/export.h"

namespace skinhub {

SKINHUB_EXPORT void setManagerAvailable(bool available);
SKINHUB_EXPORT void setStyleAvailable(bool available);
// Both switches on (the state at load).
SKINHUB_EXPORT void resetSwitches();

}  // namespace skinhub
