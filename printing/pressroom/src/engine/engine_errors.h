#pragma once
// The engine's own exceptions, thrown by value and caught by reference. The spooler object
// answers E_UNEXPECTED for any of them inside a guarded call.
#include <stdexcept>

namespace pressroom {

class EngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A required argument or binding is missing (a DEVMODE wrapper without its printer).
class InvalidArgumentError : public EngineError {
public:
    using EngineError::EngineError;
};

// Memory or a needed object could not be had.
class ResourceError : public EngineError {
public:
    using EngineError::EngineError;
};

// The printer's driver did not do what was asked (a failed DEVMODE merge, no device context).
class DriverError : public EngineError {
public:
    using EngineError::EngineError;
};

}  // namespace pressroom
