// Sixteen-bit lanes for the image routines' vector steps: eight run on any
// processor, sixteen on one with AVX2. The steps pass the sixteen-lane
// vectors by value between functions built without AVX, which clang warns
// changes their calling convention: every function that takes or returns a
// vector is always inlined, so that no such call is ever made (the AVX2
// build would read the upper half of a result that was never written), and
// the sources silence -Wpsabi around those functions.
#pragma once

#include <cstdint>

namespace torven::imaging {

using Lanes = std::int16_t __attribute__((vector_size(16)));
using WideLanes = std::int16_t __attribute__((vector_size(32)));

template <class T>
inline constexpr int kLaneCount = sizeof(T) / sizeof(std::int16_t);

}  // namespace torven::imaging
