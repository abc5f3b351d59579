#include "platform/wait.h"

namespace torven::platform {

// Defined here so the vtable lives in the platform library.
Waitable::~Waitable() = default;

}  // namespace torven::platform
