#include "veinprovider/provider/session_capture_guide.h"

#include <memory>

#include "veinprovider/provider/capture_loop.h"
#include "veinprovider/provider/provider_codes.h"
#include "veinprovider/provider/sensor_units.h"
#include "veinprovider/provider/template_creation.h"

namespace torven::veinprovider {
namespace {

static_assert(kImagePairSize == kCapturePairBytes, "a capture record holds exactly the captured pair");

// The session's own sensor and dialogs behind the flows' guide: the capture
// loop with its guide dialog or state callback, the enrolment prompts, and
// the signals on the session's sensor.
class SessionGuide final : public CaptureGuide {
 public:
  explicit SessionGuide(const OperationContext& context) : context_(context) {}

  BioAPI_RETURN Capture(BioAPI_BIR_PURPOSE purpose, std::int32_t timeout, std::span<std::uint8_t> pair) override {
    if (pair.size() != kImagePairSize) return kBspInternalError;
    return CaptureWithGuide(context_, purpose, timeout, ImagePairOut(pair.data(), kImagePairSize), nullptr);
  }
  BioAPI_RETURN ShowEnrollPrompt(EnrollPrompt prompt) override {
    return veinprovider::ShowEnrollPrompt(context_, prompt);
  }
  void SignalBuzzer(int value1, int value2) override {
    veinprovider::SignalBuzzer(context_, static_cast<std::uint8_t>(value1), static_cast<std::uint8_t>(value2));
  }
  void SetPilotLeds(int mask, int mode) override {
    veinprovider::SetPilotLeds(context_.sessions, context_.events, context_.attach_handle,
                               static_cast<std::uint8_t>(mask), static_cast<std::uint8_t>(mode));
  }

 private:
  const OperationContext& context_;
};

}  // namespace

std::unique_ptr<CaptureGuide> SessionCaptureGuide(const OperationContext& context) {
  return std::make_unique<SessionGuide>(context);
}

}  // namespace torven::veinprovider
