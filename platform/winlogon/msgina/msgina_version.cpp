// Built once per variant of the module, with the version it is.
#include "platform/winlogon/msgina/msgina_gina.h"

namespace torven::platform::msgina {

DWORD OwnVersion() { return MSGINA_VERSION; }

}  // namespace torven::platform::msgina
