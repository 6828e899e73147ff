#pragma once
// The language resource bundle of pressroom and spoolhost.
//
// A deliverable names its bundle as it always has, after its file with "Intl.DLL" appended
// ("pressroomIntl.DLL"); the name is cut to its bare file name and given to basekit's
// user-interface language service (IGLB_UILanguage), which loads the bundle for the current
// language.
// The caller makes the handle its resource source (platform::setResourceSource).
#include "platform/base/handles.h"

namespace foundation {

// The bundle for `libraryFileName`: everything after the last "\" or "/" is kept, and the
// language service loads it (it drops a final ".DLL" and refuses names with other characters
// than letters, digits, "_", "-" and "."). Returns the handle, or 0 (null or empty name, refused
// name, no bundle). The first handle loaded becomes the held handle. When the load fails, the
// module's built-in texts become the resource source, so that no freed bundle is left current.
HMODULE TzLoadLanguageResources(const char* libraryFileName);

// Frees the bundle that the last load took. The held handle is forgotten when it was the
// resource source or is no longer loaded; a source that went with the bundle is replaced by the
// built-in texts.
void TzFreeLanguageResources();

// The resource handle for help and context menus: the held bundle when one is loaded, else the
// current resource source.
HMODULE TzGetHelpResourceHandle();

}  // namespace foundation
