// A second module that loads its language library through basekit's one language service, as
// the printing services do inside the job server's program.
#include "foundation/basekit.h"

namespace {
const char kThisModule = 0;
}

extern "C" {

// Both end in the service's call, which an optimising build turns into a jump.
[[gnu::visibility("default")]] HMODULE fixtureLoadLanguage(const char* file_name) {
    return IGLB_UILanguage::GetInst()->LoadLanguageLibrary(file_name, &kThisModule);
}

[[gnu::visibility("default")]] BOOL fixtureFreeLanguage() {
    return IGLB_UILanguage::GetInst()->FreeLanguageLibrary(&kThisModule);
}
}
