#include "veinprovider/provider/operation_work.h"

#include "veinprovider/provider/provider_codes.h"

namespace torven::veinprovider {

BioAPI_RETURN CaptureWork(const OperationContext&, BioAPI_BIR_PURPOSE, BioAPI_BIR_SUBTYPE,
                          const BioAPI_BIR_BIOMETRIC_DATA_FORMAT*, BioAPI_BIR_HANDLE*, std::int32_t) {
  return kBspNotSupported;
}

BioAPI_RETURN CreateTemplateWork(const OperationContext&, const BioAPI_INPUT_BIR*, const BioAPI_INPUT_BIR*,
                                 const BioAPI_BIR_BIOMETRIC_DATA_FORMAT*, BioAPI_BIR_HANDLE*, const BioAPI_DATA*,
                                 BioAPI_UUID*) {
  return kBspNotSupported;
}

BioAPI_RETURN ProcessWork(const OperationContext&, const BioAPI_INPUT_BIR*, const BioAPI_BIR_BIOMETRIC_DATA_FORMAT*,
                          BioAPI_BIR_HANDLE*) {
  return kBspNotSupported;
}

BioAPI_RETURN VerifyMatchWork(const OperationContext&, BioAPI_FMR, const BioAPI_INPUT_BIR*, const BioAPI_INPUT_BIR*,
                              BioAPI_BOOL*, BioAPI_FMR*, BioAPI_DATA*) {
  return kBspNotSupported;
}

BioAPI_RETURN IdentifyMatchWork(const OperationContext&, BioAPI_FMR, const BioAPI_INPUT_BIR*,
                                const BioAPI_IDENTIFY_POPULATION*, std::uint32_t, std::uint32_t, std::uint32_t*,
                                BioAPI_CANDIDATE**, std::int32_t) {
  return kBspNotSupported;
}

BioAPI_RETURN EnrollWork(const OperationContext&, BioAPI_BIR_PURPOSE, BioAPI_BIR_SUBTYPE,
                         const BioAPI_BIR_BIOMETRIC_DATA_FORMAT*, const BioAPI_INPUT_BIR*, BioAPI_BIR_HANDLE*,
                         const BioAPI_DATA*, std::int32_t, BioAPI_UUID*) {
  return kBspNotSupported;
}

BioAPI_RETURN VerifyWork(const OperationContext&, BioAPI_FMR, const BioAPI_INPUT_BIR*, BioAPI_BIR_SUBTYPE,
                         BioAPI_BOOL*, BioAPI_FMR*, BioAPI_DATA*, std::int32_t) {
  return kBspNotSupported;
}

BioAPI_RETURN IdentifyWork(const OperationContext&, BioAPI_FMR, BioAPI_BIR_SUBTYPE, const BioAPI_IDENTIFY_POPULATION*,
                           std::uint32_t, std::uint32_t, std::uint32_t*, BioAPI_CANDIDATE**, std::int32_t) {
  return kBspNotSupported;
}

BioAPI_RETURN SensorControlWork(const OperationContext&, std::uint32_t, const BioAPI_DATA*) {
  return kBspNotSupported;
}

BioAPI_RETURN EnrollRequestWork(const OperationContext&, const EnrollRequest&, EnrollResult&) {
  return kBspNotSupported;
}

}  // namespace torven::veinprovider
