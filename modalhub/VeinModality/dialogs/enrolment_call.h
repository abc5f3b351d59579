// The framework call the capture dialog's worker makes: one enrolment
// (BioAPI_Enroll), or the paired enrolment that makes an enrolment and an
// authentication template from the same three captures (unit control
// 0x101 on unit 0).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "bioapi/bioapi_types.h"
#include "modalhub/VeinModality/adapter/bioapi_binding.h"

namespace torven::vein {

inline constexpr std::uint32_t kEnrollPairControl = 0x101;
inline constexpr std::size_t kEnrollPairInputSize = 35;

struct EnrolmentRequest {
  BioAPI_HANDLE bsp = 0;
  BioAPI_BIR_PURPOSE purpose = 0;
  std::optional<BioAPI_BIR_PURPOSE> second_purpose;  // set: the paired enrolment
  std::int32_t timeout_ms = 0;
  // Where the new handles go (the enrolment template first); a handle with
  // nowhere to go is freed.
  BioAPI_BIR_HANDLE* first = nullptr;
  BioAPI_BIR_HANDLE* second = nullptr;
};

// The paired control's input, packed little-endian: BSP handle, the two
// purposes, subtype 0, no output format, reference template or payload
// (8 zero bytes each), the time-out.
std::array<std::uint8_t, kEnrollPairInputSize> EncodeEnrollPairInput(BioAPI_HANDLE bsp, BioAPI_BIR_PURPOSE enrol,
                                                                     BioAPI_BIR_PURPOSE auth, std::int32_t timeout_ms);

// Makes the call and hands the new handles out; the framework's code, or
// BioAPIERR_INVALID_DATA when the paired control's output holds fewer than
// the two handles. The control's output is freed on every path.
BioAPI_RETURN RunEnrolment(const BioApiFunctions& api, const EnrolmentRequest& request);

}  // namespace torven::vein
