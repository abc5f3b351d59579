// Linked into the programs the system ships as 32-bit (x86) builds: each
// declares itself so before its first window, and the session's process
// table (IsWow64Process) gives it as 32-bit, as on the system it stands for.
#include "platform/ui/desktop.h"

namespace {

[[maybe_unused]] const bool declared_32_bit = torven::platform::ui::DeclareProcessBitness(32).ok();

}  // namespace
