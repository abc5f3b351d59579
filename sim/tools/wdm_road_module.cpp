// The WDM road of trvsim's capture, a module of its own: it carries the
// WDM-side sensor interface library, whose operations have the same names as
// the x64 library's linked into trvsim, so the two never meet in one binary.
// trvsim loads it from beside itself for `capture --road wdm`.
#include "sim/tools/library_capture.h"

extern "C" __attribute__((visibility("default"))) int TrvsimCaptureThroughWdmLibrary(
    torven::sim::K7Firmware& firmware, const torven::sim::tools::SessionOptions& options, std::ostream& out,
    std::ostream& err) {
  return torven::sim::tools::CaptureThroughLibrary(firmware, options, out, err);
}
