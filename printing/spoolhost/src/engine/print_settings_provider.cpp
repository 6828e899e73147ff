/*
 * Supplies the run-time class data that the header's DECLARE_DYNAMIC declares.
 */
#include "engine/print_settings_provider.h"

namespace spoolhost {

IMPLEMENT_DYNAMIC(CPrintSettingsProvider, CObject)

}  // namespace spoolhost
