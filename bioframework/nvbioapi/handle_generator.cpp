#include "bioframework/nvbioapi/handle_generator.h"

#include "platform/clock.h"

namespace torven::bioframework {
namespace {

// The linear congruential step of the C runtime's rand().
constexpr std::uint32_t Step(std::uint32_t seed) { return ((seed * 214013u + 2531011u) >> 16) & 0x7FFFu; }

constexpr std::uint64_t kFileTimeOf1970 = 116444736000000000ull;
constexpr std::uint64_t kFileTimeTicksPerSecond = 10000000ull;

// Within one second the generator can fall into a cycle of very few
// values (as few as 2): after this many draws the search walks on from the
// last draw through every value instead, so a free handle is always found.
constexpr int kMaxDraws = 64;

}  // namespace

std::uint32_t HandleRandom::Next(std::uint32_t now_seconds) {
  std::lock_guard guard(mutex_);
  const std::uint32_t r1 = Step(now_seconds);
  state_ = (r1 ^ state_) << 16;
  state_ ^= Step(state_);
  return state_;
}

std::uint32_t CurrentUnixSeconds() {
  const std::uint64_t now = platform::clock::FileTimeNow();
  return now < kFileTimeOf1970 ? 0 : static_cast<std::uint32_t>((now - kFileTimeOf1970) / kFileTimeTicksPerSecond);
}

BioAPI_RETURN MakeAttachmentHandle(HandleRandom& random, BioAPI_HANDLE module_number,
                                   const std::function<bool(BioAPI_HANDLE)>& in_use, BioAPI_HANDLE& handle) {
  auto take = [&](BioAPI_HANDLE random_bits) {
    const BioAPI_HANDLE candidate = module_number | (random_bits & bioapi::kHandleRandomMask);
    if (candidate == 0 || in_use(candidate)) return false;
    handle = candidate;
    return true;
  };
  BioAPI_HANDLE drawn = 0;
  for (int draw = 0; draw < kMaxDraws; ++draw) {
    drawn = random.Next(CurrentUnixSeconds());
    if (take(drawn)) return BioAPI_OK;
  }
  for (BioAPI_HANDLE step = 1; step <= bioapi::kHandleRandomMask; ++step) {
    if (take(drawn + step)) return BioAPI_OK;
  }
  return BioAPIERR_INTERNAL_ERROR;
}

}  // namespace torven::bioframework
