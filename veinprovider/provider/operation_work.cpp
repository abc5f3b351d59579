#include "veinprovider/provider/operation_work.h"

#include "veinprovider/provider/capture_loop.h"
#include "veinprovider/provider/provider_codes.h"
#include "veinprovider/provider/sensor_units.h"

namespace torven::veinprovider {
namespace {

constexpr std::uint32_t kControlOpenSensor = 1;
constexpr std::uint32_t kControlCloseSensor = 2;
constexpr std::uint32_t kControlBuzzer = 3;
constexpr std::uint32_t kControlPilotLed = 4;
constexpr std::uint32_t kControlBuzzerSwitch = 5;
constexpr std::size_t kBuzzerInputSize = 12;
constexpr std::size_t kPilotLedInputSize = 16;
constexpr std::size_t kBuzzerSwitchInputSize = 1;

}  // namespace

BioAPI_RETURN CaptureWork(const OperationContext& context, BioAPI_BIR_PURPOSE purpose, BioAPI_BIR_SUBTYPE,
                          const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* output_format, BioAPI_BIR_HANDLE* captured,
                          std::int32_t timeout) {
  return CaptureRecord(context, purpose, output_format, captured, timeout);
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

BioAPI_RETURN VerifyWork(const OperationContext&, BioAPI_FMR, const BioAPI_INPUT_BIR*, BioAPI_BIR_SUBTYPE, BioAPI_BOOL*,
                         BioAPI_FMR*, BioAPI_DATA*, std::int32_t) {
  return kBspNotSupported;
}

BioAPI_RETURN IdentifyWork(const OperationContext&, BioAPI_FMR, BioAPI_BIR_SUBTYPE, const BioAPI_IDENTIFY_POPULATION*,
                           std::uint32_t, std::uint32_t, std::uint32_t*, BioAPI_CANDIDATE**, std::int32_t) {
  return kBspNotSupported;
}

BioAPI_RETURN SensorControlWork(const OperationContext& context, std::uint32_t control_code, const BioAPI_DATA* input) {
  SessionList& sessions = context.sessions;
  if (control_code == kControlOpenSensor) return KeepSensorOpen(sessions, context.events, context.attach_handle);
  if (control_code == kControlCloseSensor) return CloseKeptSensor(sessions, context.events, context.attach_handle);
  if (input == nullptr || input->Data == nullptr || input->Length == 0) return kBspInvalidInputPointer;
  const auto* bytes = static_cast<const std::uint8_t*>(input->Data);
  const std::size_t expected = control_code == kControlBuzzer     ? kBuzzerInputSize
                               : control_code == kControlPilotLed ? kPilotLedInputSize
                                                                  : kBuzzerSwitchInputSize;
  if (input->Length != expected) return kBspInvalidData;
  if (control_code == kControlBuzzerSwitch) return sessions.SetBuzzer(context.attach_handle, bytes[0] != 0);
  // The library's commands take bytes: each value is passed as its low byte.
  const auto value = [&](int index) { return bytes[static_cast<std::size_t>(index) * 4]; };
  return SendSensorCommand(sessions, context.events, context.attach_handle, [&](SensorDevice* device) {
    return control_code == kControlBuzzer ? SensorControlBuzzer(device, value(0), value(1), value(2))
                                          : SensorControlPilotLed(device, value(0), value(1), value(2), value(3));
  });
}

BioAPI_RETURN EnrollRequestWork(const OperationContext&, const EnrollRequest&, EnrollResult&) {
  return kBspNotSupported;
}

}  // namespace torven::veinprovider
