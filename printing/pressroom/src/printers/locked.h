#pragma once
// Holds a CSyncAccess object's operation lock for a scope.
#include "foundation/sync_access.h"

namespace pressroom {

class Locked {
public:
    explicit Locked(foundation::CSyncAccess& object) : m_object(object) { m_object.Lock(); }
    ~Locked() { m_object.Unlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    foundation::CSyncAccess& m_object;
};

}  // namespace pressroom
