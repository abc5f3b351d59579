#include "veinprovider/provider/session_capture_guide.h"

#include "veinprovider/provider/provider_codes.h"

namespace torven::veinprovider {
namespace {

class CaptureNotYetBuilt final : public CaptureGuide {
 public:
  BioAPI_RETURN Capture(BioAPI_BIR_PURPOSE, std::int32_t, std::span<std::uint8_t>) override {
    return kBspNotSupported;
  }
  BioAPI_RETURN ShowEnrollPrompt(EnrollPrompt) override { return BioAPI_OK; }
  void SignalBuzzer(int, int) override {}
  void SetPilotLeds(int, int) override {}
};

}  // namespace

std::unique_ptr<CaptureGuide> SessionCaptureGuide(const OperationContext&) {
  return std::make_unique<CaptureNotYetBuilt>();
}

}  // namespace torven::veinprovider
