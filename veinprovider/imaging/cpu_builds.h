// Some image routines come in builds with the same results: a portable
// one, one for processors with AVX2, and for valley marking one for
// processors that also permute bytes across AVX-512 registers (VBMI). The
// best build this processor runs is picked once per process; the tests run
// every build it runs.
#pragma once

#include <span>

namespace torven::imaging {

enum class CpuBuild { kPortable, kAvx2, kAvx512Vbmi };

// Every build but the portable one runs AVX2.
constexpr bool HasAvx2(CpuBuild build) { return build != CpuBuild::kPortable; }

// The builds this processor runs, the portable one first.
std::span<const CpuBuild> RunnableBuilds();

// The build the routines use unless told otherwise: the last runnable one.
CpuBuild SelectedBuild();

}  // namespace torven::imaging
