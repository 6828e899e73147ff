#pragma once
// The library's application object: started when the host loads the library, stopped when it
// unloads it.
#include "platform/base/types.h"

namespace webaccount {

// String resource 101: why the library does not load.
inline constexpr const char* kNetworkUnavailableText =
    "The web account services cannot start: the network library is not available.";

class CWebAccountApp {
public:
    // Prepares the network library; without it, says so and answers FALSE (the library then
    // refuses to load).
    BOOL InitInstance();
    void ExitInstance() {}
};

}  // namespace webaccount
