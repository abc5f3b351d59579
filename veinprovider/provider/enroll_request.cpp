/*
 * Translates between the packed byte form of an enrolment request or result and the structs used
 * inside the provider. The request's length alone decides how wide its three pointer fields are,
 * and every later offset follows from that width. Values are assembled byte by byte, so neither
 * alignment nor the machine's byte order matters.
 */
#include "veinprovider/provider/enroll_request.h"

#include <cstring>

namespace torven::veinprovider {
namespace {

constexpr std::size_t kShortRequest = 23;
constexpr std::size_t kLongRequest = 35;

template <class Value>
Value ReadLittle(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size = sizeof(Value)) {
  std::uint64_t value = 0;
  // The lowest byte comes first: 10 27 00 00 in hex gives 0x2710, or 10000. The caller must make
  // sure that at + size lies within the bytes.
  for (std::size_t i = 0; i < size; ++i) value |= static_cast<std::uint64_t>(bytes[at + i]) << (8 * i);
  return static_cast<Value>(value);
}

void WriteLittle(std::uint8_t* bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::optional<EnrollRequest> UnpackEnrollRequest(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kShortRequest && bytes.size() != kLongRequest) return std::nullopt;
  // Seven leading bytes, three pointers and a 4-byte timeout: 7 + 3 * 4 + 4 = 23, and 7 + 3 * 8 +
  // 4 = 35.
  const std::size_t pointer_size = bytes.size() == kShortRequest ? 4 : 8;
  EnrollRequest request;
  request.attach_handle = ReadLittle<BioAPI_HANDLE>(bytes, 0);
  request.purpose = bytes[4];
  request.companion_purpose = bytes[5];
  request.subtype = bytes[6];
  request.output_format = ReadLittle<std::uint64_t>(bytes, 7, pointer_size);
  request.reference = ReadLittle<std::uint64_t>(bytes, 7 + pointer_size, pointer_size);
  request.payload = ReadLittle<std::uint64_t>(bytes, 7 + 2 * pointer_size, pointer_size);
  request.timeout = ReadLittle<std::int32_t>(bytes, bytes.size() - 4);
  return request;
}

void PackEnrollResult(const EnrollResult& result, std::uint8_t (&bytes)[kEnrollResultSize]) {
  constexpr std::uint32_t kNoAuditRecord = 0xFFFFFFFE;
  // Clears bytes 12 to 27 as well, which no write below touches.
  std::memset(bytes, 0, sizeof bytes);
  WriteLittle(bytes, static_cast<std::uint32_t>(result.new_template));
  WriteLittle(bytes + 4, static_cast<std::uint32_t>(result.companion_template));
  WriteLittle(bytes + 8, kNoAuditRecord);
}

}  // namespace torven::veinprovider
