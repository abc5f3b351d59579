// The module's load hook, the stand-in for the library entry point: when
// the module is loaded into a process the provider's state and settings are
// made, when it is unloaded they go. Built into the modules only; tests of
// the provider's parts call ModuleProcessAttach themselves.
#include "platform/module_loader.h"
#include "veinprovider/provider/module_state.h"

namespace torven::veinprovider {
namespace {

class LibraryEntry {
 public:
  LibraryEntry() {
    const auto module_file = platform::ModulePathOf(this);
    // A failed attach leaves the module answering 0x01000101 to every call.
    (void)ModuleProcessAttach(module_file ? module_file.value() : std::filesystem::path{});
  }
  ~LibraryEntry() { ModuleProcessDetach(); }
  LibraryEntry(const LibraryEntry&) = delete;
  LibraryEntry& operator=(const LibraryEntry&) = delete;
};

const LibraryEntry the_entry;

}  // namespace
}  // namespace torven::veinprovider
