/*
 * Answers every locale query with an empty string, whatever the arguments.
 */
#include "pressroom/locale_values.h"

namespace pressroom {

std::string localeValue(DWORD, DWORD) { return {}; }

}  // namespace pressroom
