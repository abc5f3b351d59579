#include "sim/target/desktop_calls.h"

namespace torven::sim::target {

// Every process counts as 64-bit until the desktop takes declarations.
bool DeclareBitness(std::uint32_t bits) { return bits == 64; }

}  // namespace torven::sim::target
