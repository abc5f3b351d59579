// Some image routines come in two builds with the same results: one for
// processors with AVX2 and a portable one. The best build this processor
// runs is picked once per process; the tests run every build it runs.
#pragma once

#include <span>

namespace torven::imaging {

enum class CpuBuild { kPortable, kAvx2 };

// The builds this processor runs, the portable one first.
std::span<const CpuBuild> RunnableBuilds();

// The build the routines use unless told otherwise: the last runnable one.
CpuBuild SelectedBuild();

}  // namespace torven::imaging
