// Attachment handles: the provider's module number in bits 23-31, zeros in
// bits 17-22 and 17 pseudo-random bits, never 0 and never equal to a live
// handle of the same provider.
//
// The pseudo-random value mixes the current second into a 32-bit state
// kept for the process. The state is shared by every attach in every thread,
// so it is updated under a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "bioapi/bioapi_types.h"

namespace torven::bioframework {

class HandleRandom {
 public:
  // The next value for the current time (seconds since 1970, low 32 bits).
  std::uint32_t Next(std::uint32_t now_seconds);

 private:
  std::mutex mutex_;
  std::uint32_t state_ = 0;
};

// Seconds since 1970 on the injectable clock.
std::uint32_t CurrentUnixSeconds();

// A new handle for a provider with `module_number`; `in_use` tells whether a
// handle is held by a live attachment. Draws as the generator gives them;
// when a run of draws finds none free, the values after the last draw are
// tried in turn. 0x101 only when all 2^17 are taken.
BioAPI_RETURN MakeAttachmentHandle(HandleRandom& random, BioAPI_HANDLE module_number,
                                   const std::function<bool(BioAPI_HANDLE)>& in_use, BioAPI_HANDLE& handle);

}  // namespace torven::bioframework
