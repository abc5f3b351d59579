// The simulator's seeded random numbers (SplitMix64): the same seed gives the
// same fingers and captures on every machine and library, so tests are
// repeatable. Not for anything secret.
#pragma once

#include <cmath>
#include <cstdint>

namespace torven::sim {

class SimRandom {
 public:
  explicit SimRandom(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  double Range(double low, double high) { return low + (high - low) * Uniform(); }
  int Int(int low, int high) { return low + static_cast<int>(Uniform() * (high - low + 1)); }
  // Roughly normal, mean 0 and deviation 1 (sum of four uniforms).
  double Normal() { return (Uniform() + Uniform() + Uniform() + Uniform() - 2.0) * std::sqrt(3.0); }

 private:
  std::uint64_t state_;
};

// A seed for a part of something seeded (a placement of a finger, a frame).
inline std::uint64_t MixSeed(std::uint64_t seed, std::uint64_t part) {
  return SimRandom(seed ^ (part * 0xD1B54A32D192ED03ULL)).Next();
}

}  // namespace torven::sim
