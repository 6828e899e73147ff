#include "pressroom/texts.h"

#include "platform/resources/resources.h"

namespace pressroom {

std::string loadText(std::uint32_t id) { return platform::loadString(id); }

}  // namespace pressroom
