// The enrolment request of unit control 0x101 (23 or 35 bytes,
// little-endian, packed) and its 28-byte result.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "bioapi/bioapi_types.h"

namespace torven::veinprovider {

struct EnrollRequest {
  BioAPI_HANDLE attach_handle = 0;
  BioAPI_BIR_PURPOSE purpose = 0;
  BioAPI_BIR_PURPOSE companion_purpose = 0;
  BioAPI_BIR_SUBTYPE subtype = 0;
  std::uint64_t output_format = 0;  // pointer fields as sent (zero from the device adapter)
  std::uint64_t reference = 0;
  std::uint64_t payload = 0;
  std::int32_t timeout = 0;
};
struct EnrollResult {
  BioAPI_BIR_HANDLE new_template = 0;
  BioAPI_BIR_HANDLE companion_template = 0;
};

inline constexpr std::uint32_t kControlEnroll = 0x101;
inline constexpr std::uint32_t kControlSetEvaluation = 0x201;
inline constexpr std::uint32_t kControlGetEvaluation = 0x202;
inline constexpr std::size_t kEnrollResultSize = 28;

// Nullopt unless the request is 23 bytes (4-byte pointer fields) or 35
// (8-byte pointer fields).
std::optional<EnrollRequest> UnpackEnrollRequest(std::span<const std::uint8_t> bytes);

// The new template handle, the companion handle, "no audit record"
// (0xFFFFFFFE) and 16 zero bytes of template UUID.
void PackEnrollResult(const EnrollResult& result, std::uint8_t (&bytes)[kEnrollResultSize]);

}  // namespace torven::veinprovider
