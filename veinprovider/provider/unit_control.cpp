// BioSPI_ControlUnit: the provider's vendor channel, dispatched on bits 8-15
// of the control code: 0x00xx sensor controls under the busy lock, 0x0101
// the enrolment request, 0x02xx the evaluation switch and its result.
#include <cstdlib>
#include <cstring>

#include "bioapi/biospi.h"
#include "veinprovider/provider/entry_checks.h"
#include "veinprovider/provider/entry_frame.h"
#include "veinprovider/provider/enroll_request.h"

namespace torven::veinprovider {
namespace {

constexpr std::uint32_t kFirstSensorControl = 1;
constexpr std::uint32_t kLastSensorControl = 5;

// An input that carries data: the record there and, when it has a length, its bytes.
bool HasInput(const BioAPI_DATA* input) { return input != nullptr && (input->Length == 0 || input->Data != nullptr); }

std::span<const std::uint8_t> BytesOf(const BioAPI_DATA& data) {
  return {static_cast<const std::uint8_t*>(data.Data), data.Data == nullptr ? 0 : data.Length};
}

// Hands `bytes` to the caller as malloc'd output data (freed with BioSPI_Free).
BioAPI_RETURN HandOut(BioAPI_DATA& output, const void* bytes, std::size_t size) {
  void* copy = std::malloc(size);
  if (copy == nullptr) return kBspInternalError;
  std::memcpy(copy, bytes, size);
  output = BioAPI_DATA{static_cast<std::uint32_t>(size), copy};
  return BioAPI_OK;
}

// Codes 0x00..0xFF: on the session's own sensor, under its busy lock.
BioAPI_RETURN SensorControl(const OperationContext& context, BioAPI_UNIT_ID unit_id, std::uint32_t code,
                            const BioAPI_DATA* input) {
  BioAPI_UNIT_ID session_unit = kNoSensor;
  if (const BioAPI_RETURN read = context.sessions.GetUnitId(context.attach_handle, session_unit); read != BioAPI_OK) {
    return read;
  }
  if (session_unit == kNoSensor || unit_id != session_unit) return kBspInvalidUnitId;
  if (const BioAPI_RETURN locked = context.sessions.TryBusyLock(context.attach_handle); locked != BioAPI_OK) {
    return locked;
  }
  const BioAPI_RETURN result = code >= kFirstSensorControl && code <= kLastSensorControl
                                   ? SensorControlWork(context, code, input)
                                   : kBspInvalidData;
  const BioAPI_RETURN released = context.sessions.ReleaseBusyLock(context.attach_handle);
  return released != BioAPI_OK ? released : result;
}

// Code 0x101: the enrolment request, on the call's own session.
BioAPI_RETURN EnrollControl(const OperationContext& context, std::uint32_t code, const BioAPI_DATA* input,
                            BioAPI_DATA* output) {
  if (code != kControlEnroll) return kBspInvalidData;
  if (!HasInput(input)) return kBspInvalidInputPointer;
  if (output == nullptr) return kBspInvalidOutputPointer;
  const auto request = UnpackEnrollRequest(BytesOf(*input));
  if (!request) return kBspInvalidData;
  EnrollResult result;
  if (const BioAPI_RETURN enrolled = EnrollHelperEx(context, *request, result); enrolled != BioAPI_OK) {
    return enrolled;
  }
  std::uint8_t packed[kEnrollResultSize];
  PackEnrollResult(result, packed);
  return HandOut(*output, packed, sizeof packed);
}

// Codes 0x2xx: the evaluation switch and its result, at any time.
BioAPI_RETURN EvaluationControl(const OperationContext& context, std::uint32_t code, const BioAPI_DATA* input,
                                BioAPI_DATA* output) {
  if (code != kControlSetEvaluation && code != kControlGetEvaluation) return kBspInvalidData;
  if (!HasInput(input)) return kBspInvalidInputPointer;
  if (code == kControlSetEvaluation) {
    const auto bytes = BytesOf(*input);
    const EvaluationState state = bytes.size() >= 2 ? EvaluationState{bytes[0], bytes[1]} : EvaluationState{0, 0};
    return context.sessions.SetEvaluation(context.attach_handle, state);
  }
  if (output == nullptr) return kBspInvalidOutputPointer;
  EvaluationBytes bytes{};
  if (const BioAPI_RETURN read = context.sessions.GetEvaluationBytes(context.attach_handle, bytes);
      read != BioAPI_OK) {
    return read;
  }
  return HandOut(*output, bytes.data(), bytes.size());
}

}  // namespace

}  // namespace torven::veinprovider

using namespace torven::veinprovider;

extern "C" BioAPI_RETURN BioSPI_ControlUnit(BioAPI_HANDLE BSPHandle, BioAPI_UNIT_ID UnitId, uint32_t ControlCode,
                                            const BioAPI_DATA* InputData, BioAPI_DATA* OutputData) {
  OperationPermit permit;
  if (ControlCode == kControlEnroll) {
    permit = CheckOperation(kOpEnroll);
    if (permit.refusal != BioAPI_OK) return permit.refusal;
  }
  if (const BioAPI_RETURN checked = CheckAttachHandle(BSPHandle); checked != BioAPI_OK) return checked;
  return OnSessions([&](SessionList& sessions, PendingEvents& events) {
    const OperationContext context{sessions, events, BSPHandle, permit};
    switch ((ControlCode >> 8) & 0xFF) {
      case 0x00:
        return SensorControl(context, UnitId, ControlCode, InputData);
      case 0x01:
        return EnrollControl(context, ControlCode, InputData, OutputData);
      case 0x02:
        return EvaluationControl(context, ControlCode, InputData, OutputData);
      default:
        return kBspInvalidData;
    }
  });
}
