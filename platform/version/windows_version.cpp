/*
 * Tests the Windows version this machine claims against one a caller asks for. VerSetConditionMask
 * packs a comparison for each field into a 64-bit mask; VerifyVersionInfoW unpacks it, takes the
 * claimed numbers from the registry or from defaults, and compares field by field. Both sides rely
 * on the same layout, three bits per type bit.
 */
#include <array>
#include <bit>

#include "platform/last_error.h"
#include "platform/registry.h"
#include "platform/version_info.h"

namespace torven::platform {
namespace {

constexpr int kConditionBits = 3;
// 64 bits wide, so that its complement in VerSetConditionMask keeps the mask's upper half.
constexpr std::uint64_t kConditionField = (1u << kConditionBits) - 1;

// The fields VerifyVersionInfoW compares, most significant first.
struct VersionField {
  std::uint32_t type;
  std::u16string_view setting;
  std::uint32_t default_value;
};
// The array's order is the order of comparison, which differs from that of the bits: major is 0x2,
// minor 0x1.
constexpr std::array<VersionField, 3> kFields{{
    {kVerMajorVersion, u"CurrentMajorVersionNumber", 6},
    {kVerMinorVersion, u"CurrentMinorVersionNumber", 1},
    {kVerServicePackMajor, u"CurrentServicePackMajor", 0},
}};
constexpr std::uint32_t kKnownTypes = kVerMajorVersion | kVerMinorVersion | kVerServicePackMajor;

// The condition of field `type` (one bit) in the mask: 3 bits at 3 times the bit's index.
std::uint8_t ConditionOf(std::uint64_t mask, std::uint32_t type) {
  // Major, 0x2, has bit index 1 and so uses bits 3 to 5; service pack, 0x20, uses bits 15 to 17.
  // `type` must not be 0.
  return static_cast<std::uint8_t>((mask >> (kConditionBits * std::countr_zero(type))) & kConditionField);
}

// Each field falls back on its own: a stored major of 10 without a minor value counts as 10.1.
std::uint32_t Claimed(const registry::Key* key, const VersionField& field) {
  std::uint32_t value = field.default_value;
  if (key == nullptr || !key->GetDword(field.setting, &value)) return field.default_value;
  return value;
}

std::uint32_t Requested(const OSVERSIONINFOEXW& info, std::uint32_t type) {
  switch (type) {
    case kVerMajorVersion:
      return info.dwMajorVersion;
    case kVerMinorVersion:
      return info.dwMinorVersion;
    default:
      return info.wServicePackMajor;
  }
}

// Whether `claimed` stands in `condition` to `requested`.
bool Holds(std::uint8_t condition, std::uint32_t claimed, std::uint32_t requested) {
  switch (condition) {
    case kVerEqual:
      return claimed == requested;
    case kVerGreater:
      return claimed > requested;
    case kVerGreaterEqual:
      return claimed >= requested;
    case kVerLess:
      return claimed < requested;
    // Stands for kVerLessEqual, as VerifyVersionInfoW refuses conditions outside 1 to 5
    // beforehand.
    default:
      return claimed <= requested;
  }
}

}  // namespace

std::uint64_t VerSetConditionMask(std::uint64_t mask, std::uint32_t type, std::uint8_t condition) {
  if (condition == 0 || condition > kConditionField) return mask;
  // Visits the set bits from the lowest up, replacing the old condition of each. Type 0x3 with
  // condition 3 turns mask 0 into 0x1B.
  for (std::uint32_t rest = type & 0xFF; rest != 0; rest &= rest - 1) {
    const int shift = kConditionBits * std::countr_zero(rest);
    mask = (mask & ~(kConditionField << shift)) | (std::uint64_t{condition} << shift);
  }
  return mask;
}

bool VerifyVersionInfoW(OSVERSIONINFOEXW* info, std::uint32_t type_mask, std::uint64_t condition_mask) {
  const auto fail = [](Win32Error error) {
    SetLastWin32Error(error);
    return false;
  };
  if (info == nullptr || type_mask == 0 || (type_mask & ~kKnownTypes) != 0) return fail(kErrorInvalidParameter);
  // Checks all requested fields first, so a bad condition is reported even when an earlier field
  // would have decided.
  for (const VersionField& field : kFields) {
    const std::uint8_t condition = ConditionOf(condition_mask, field.type);
    if ((type_mask & field.type) != 0 && (condition == 0 || condition > kVerLessEqual)) {
      return fail(kErrorInvalidParameter);
    }
  }
  const auto key = registry::Key::Open(registry::Hive::kLocalMachine, std::u16string_view(kWindowsVersionKey),
                                       registry::Access::kRead);
  // The first field that differs decides, with its own condition; all equal: the last one's.
  bool holds = true;
  for (const VersionField& field : kFields) {
    if ((type_mask & field.type) == 0) continue;
    const std::uint8_t condition = ConditionOf(condition_mask, field.type);
    const std::uint32_t claimed = Claimed(key ? &*key : nullptr, field);
    const std::uint32_t requested = Requested(*info, field.type);
    // Overwrites the earlier result. With 6.1 claimed, 6.0 requested and "greater" for both, major
    // gives false, then minor gives true and ends the loop.
    holds = Holds(condition, claimed, requested);
    if (claimed != requested) break;
  }
  if (!holds) return fail(kErrorOldWinVersion);
  SetLastWin32Error(kSuccess);
  return true;
}

}  // namespace torven::platform
