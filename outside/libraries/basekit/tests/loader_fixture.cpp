// A second module that loads its language library through basekit's one language service, as
// the printing services do inside the job server's program.
#include "foundation/basekit.h"

extern "C" {

[[gnu::visibility("default")]] HMODULE fixtureLoadLanguage(const char* file_name) {
    return IGLB_UILanguage::GetInst()->LoadLanguageLibrary(file_name);
}

[[gnu::visibility("default")]] BOOL fixtureFreeLanguage() {
    return IGLB_UILanguage::GetInst()->FreeLanguageLibrary();
}
}
