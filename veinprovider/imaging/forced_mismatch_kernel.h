// For tests and fuzz targets only: makes every match in the process use
// one build of the matcher's kernels, so that each build this processor
// runs (and the portable one) can be held to the plain matcher and to the
// others. Not to be switched while matches run on other threads.
#pragma once

#include "veinprovider/imaging/mismatch_kernels.h"

namespace torven::imaging {

// Forces `kernel` (nullptr: back to the processor's best) and returns the
// kernel forced before.
const MismatchKernel* ForceMismatchKernel(const MismatchKernel* kernel);

// Forces a kernel for its lifetime, then restores the one before.
class ScopedMismatchKernel {
 public:
  explicit ScopedMismatchKernel(const MismatchKernel& kernel) : previous_(ForceMismatchKernel(&kernel)) {}
  ~ScopedMismatchKernel() { ForceMismatchKernel(previous_); }
  ScopedMismatchKernel(const ScopedMismatchKernel&) = delete;
  ScopedMismatchKernel& operator=(const ScopedMismatchKernel&) = delete;

 private:
  const MismatchKernel* previous_;
};

}  // namespace torven::imaging
