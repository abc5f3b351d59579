// CaptureGuide: what the enrolment, verification and identification flows
// need of the sensor and the user, for one attach session: one guided
// capture of an image pair for a purpose, the two enrolment prompts, and
// the buzzer and pilot-LED signals. The capture loop and its dialogs stand
// behind it; tests script it.
#pragma once

#include <cstdint>
#include <span>

#include "bioapi/bioapi_types.h"

namespace torven::veinprovider {

enum class EnrollPrompt : int { kReplace = 122, kFirst = 123 };

inline constexpr int kLed1 = 1;
inline constexpr int kLed2 = 2;

class CaptureGuide {
 public:
  virtual ~CaptureGuide() = default;
  // Captures the 69296-byte image pair for `purpose` (1..3) into `pair`:
  // 0, or the capture's code (0x01000118 cancelled, 0x0100010E time-out).
  virtual BioAPI_RETURN Capture(BioAPI_BIR_PURPOSE purpose, std::int32_t timeout, std::span<std::uint8_t> pair) = 0;
  // 0, or 0x01000118 when the user cancels; 0 at once when the application
  // shows its own screens.
  virtual BioAPI_RETURN ShowEnrollPrompt(EnrollPrompt prompt) = 0;
  virtual void SignalBuzzer(int value1, int value2) = 0;
  virtual void SetPilotLeds(int mask, int mode) = 0;
};

}  // namespace torven::veinprovider
