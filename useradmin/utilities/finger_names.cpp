/*
 * Maps finger positions to their names through the string table, and names back to positions by
 * trying each one.
 */
#include "useradmin/utilities/finger_names.h"

#include "platform/result.h"
#include "useradmin/resources/useradmin_string_ids.h"
#include "useradmin/utilities/messages.h"

namespace torven::useradmin {

bool GetFingerName(std::uint32_t position, std::u16string& name) {
  name.clear();
  if (position >= kIdsFingerNames.size()) return false;
  return LoadStringCopy(kIdsFingerNames[position], name) == platform::kSuccess;
}

bool GetFingerIndex(std::u16string_view name, std::uint32_t& position) {
  std::u16string candidate;
  // The output itself is the loop counter, so a match leaves it set. A position whose name fails
  // to load is skipped.
  for (position = 0; position < kIdsFingerNames.size(); ++position) {
    if (GetFingerName(position, candidate) && candidate == name) return true;
  }
  position = kNoFingerPosition;
  return false;
}

}  // namespace torven::useradmin
