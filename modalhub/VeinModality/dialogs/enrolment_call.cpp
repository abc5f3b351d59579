/*
 * Runs one enrolment for a request and passes the new template handles to the caller. RunEnrolment
 * chooses the path by whether a second purpose is set: the plain path calls the framework's
 * Enroll, the paired one packs its arguments into a byte block, sends it as a unit control and
 * reads two handles back. On success both paths finish through HandOut.
 */
#include "modalhub/VeinModality/dialogs/enrolment_call.h"

#include "modalhub/VeinModality/adapter/adapter_outputs.h"
#include "platform/byte_order.h"

namespace torven::vein {
namespace {

// A handle nobody receives could never be freed later, so it is freed here; that result is ignored
// because the enrolment itself succeeded.
void HandOut(const BioApiFunctions& api, BioAPI_HANDLE bsp, BioAPI_BIR_HANDLE handle, BioAPI_BIR_HANDLE* location) {
  if (location != nullptr) {
    *location = handle;
  } else {
    (void)api.FreeBIRHandle(bsp, handle);
  }
}

BioAPI_RETURN Enroll(const BioApiFunctions& api, const EnrolmentRequest& request) {
  BioAPI_BIR_HANDLE made = 0;
  const BioAPI_RETURN code = api.Enroll(request.bsp, request.purpose, 0, nullptr, nullptr, &made, nullptr,
                                        request.timeout_ms, nullptr, nullptr);
  if (code == BioAPI_OK) HandOut(api, request.bsp, made, request.first);
  return code;
}

BioAPI_RETURN EnrollPair(const BioApiFunctions& api, const EnrolmentRequest& request) {
  // Dereferencing second_purpose relies on RunEnrolment coming here only when it is set.
  auto input = EncodeEnrollPairInput(request.bsp, request.purpose, *request.second_purpose, request.timeout_ms);
  const BioAPI_DATA input_data{static_cast<uint32_t>(input.size()), input.data()};
  BioAPI_DATA output{0, nullptr};
  BioAPI_RETURN code = api.ControlUnit(request.bsp, 0, kEnrollPairControl, &input_data, &output);
  if (code == BioAPI_OK) {
    // The control can succeed and still return too little; neither location is then written.
    if (const std::optional<EnrollPairHandles> handles = ReadEnrollPairOutput(output)) {
      HandOut(api, request.bsp, handles->enroll, request.first);
      HandOut(api, request.bsp, handles->auth, request.second);
    } else {
      code = BioAPIERR_INVALID_DATA;
    }
  }
  if (output.Data != nullptr) (void)api.Free(output.Data);
  return code;
}

}  // namespace

std::array<std::uint8_t, kEnrollPairInputSize> EncodeEnrollPairInput(BioAPI_HANDLE bsp, BioAPI_BIR_PURPOSE enrol,
                                                                     BioAPI_BIR_PURPOSE auth, std::int32_t timeout_ms) {
  // Offsets add up to the size: 4 for the handle, 3 single bytes, three 8-byte fields up to 31,
  // then 4 for the time-out, 35 in all. Bytes not stored below stay zero from the initialiser.
  std::array<std::uint8_t, kEnrollPairInputSize> input{};
  platform::StoreLittleEndian32(bsp, &input[0]);
  input[4] = enrol;
  input[5] = auth;
  // 6: subtype; 7, 15, 23: output format, reference template, payload: none.
  platform::StoreLittleEndian32(static_cast<std::uint32_t>(timeout_ms), &input[31]);
  return input;
}

BioAPI_RETURN RunEnrolment(const BioApiFunctions& api, const EnrolmentRequest& request) {
  return request.second_purpose ? EnrollPair(api, request) : Enroll(api, request);
}

}  // namespace torven::vein
