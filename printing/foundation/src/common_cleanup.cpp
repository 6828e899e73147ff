/*
 * Keeps one registered object in a smart pointer until replacement or destruction.
 */
#include "foundation/common_cleanup.h"

namespace foundation {

TzobCommonCleanup::~TzobCommonCleanup() = default;

void TzobCommonCleanup::RegisterSharedObject(IUnknown* object) {
    m_shared = platform::com::ComPtr(object);
}

}  // namespace foundation
