/*
 * Asks the processor once which builds it can run and keeps the list for the life of the process;
 * its order matters, since the last entry is the one selected.
 */
#include "veinprovider/imaging/cpu_builds.h"

#include <vector>

namespace torven::imaging {

std::span<const CpuBuild> RunnableBuilds() {
  static const std::vector<CpuBuild> builds = [] {
    std::vector<CpuBuild> runnable{CpuBuild::kPortable};
    if (!__builtin_cpu_supports("avx2")) return runnable;
    runnable.push_back(CpuBuild::kAvx2);
    // Reached only with AVX2 present, which keeps HasAvx2 true for this build.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi")) {
      runnable.push_back(CpuBuild::kAvx512Vbmi);
    }
    return runnable;
  }();
  return builds;
}

CpuBuild SelectedBuild() {
  static const CpuBuild selected = RunnableBuilds().back();
  return selected;
}

}  // namespace torven::imaging
