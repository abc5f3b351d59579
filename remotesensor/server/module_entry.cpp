// The module's load hook, the stand-in for the library entry point: the
// relay state is made when the module is loaded into a process and goes
// when it is unloaded. Built into RemoteSensorServer.dll only; tests of the
// relay's parts call RelayProcessAttach themselves.
#include "remotesensor/server/relay_state.h"

namespace torven::remotesensor {
namespace {

class LibraryEntry {
 public:
  // A failed attach leaves every entry point answering 0x01000101.
  LibraryEntry() { (void)RelayProcessAttach(); }
  ~LibraryEntry() { RelayProcessDetach(); }
  LibraryEntry(const LibraryEntry&) = delete;
  LibraryEntry& operator=(const LibraryEntry&) = delete;
};

const LibraryEntry the_entry;

}  // namespace
}  // namespace torven::remotesensor
