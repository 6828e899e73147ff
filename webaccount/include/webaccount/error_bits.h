#pragma once
// Field errors the account service reports with status 400, one bit per field.
#include <cstdint>

namespace webaccount {

enum VWAErrorBits : uint32_t {
    subdomainInUseError = 0x1,
    subdomainInvalidError = 0x2,
    subdomainNotFoundError = 0x4,
    usernameInvalidError = 0x8,
    passwordInvalidError = 0x10,
    emailInvalidError = 0x20,
    companyNameInvalidError = 0x40,
    firstNameInvalidError = 0x80,
    lastNameInvalidError = 0x100,
    publicKeyInvalidError = 0x200,
    backEndError = 0x400,
};

}  // namespace webaccount
