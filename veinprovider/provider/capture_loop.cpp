#include "veinprovider/provider/capture_loop.h"

#include "veinprovider/provider/provider_codes.h"

namespace torven::veinprovider {

BioAPI_RETURN CaptureWithGuide(const OperationContext&, BioAPI_BIR_PURPOSE, std::int32_t, ImagePair&,
                               BioAPI_BIR_HANDLE*) {
  return kBspNotSupported;
}

BioAPI_RETURN CaptureRecord(const OperationContext&, BioAPI_BIR_PURPOSE, const BioAPI_BIR_BIOMETRIC_DATA_FORMAT*,
                            BioAPI_BIR_HANDLE*, std::int32_t) {
  return kBspNotSupported;
}

BioAPI_RETURN ShowEnrollPrompt(const OperationContext&, int) { return kBspNotSupported; }

void SignalBuzzer(const OperationContext&, std::uint8_t, std::uint8_t) {}

}  // namespace torven::veinprovider
