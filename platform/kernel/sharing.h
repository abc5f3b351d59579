// Who may see a kernel object's state: the threads of this process only, or
// every process that maps the object's file. Futexes and pthread locks are
// set up differently for each.
#pragma once

namespace torven::platform::kernel {

enum class Sharing { kThisProcess, kAllProcesses };

}  // namespace torven::platform::kernel
