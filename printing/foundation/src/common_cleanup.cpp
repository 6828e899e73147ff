#include "foundation/common_cleanup.h"

#include <utility>

namespace foundation {

TzobCommonCleanup::~TzobCommonCleanup() { RegisterSharedObject(nullptr); }

void TzobCommonCleanup::RegisterSharedObject(IUnknown* object) {
    if (object != nullptr) object->AddRef();
    if (IUnknown* old = std::exchange(m_shared, object)) old->Release();
}

}  // namespace foundation
