/*
 * Reads and writes two machine-wide DWORD switches under one registry key, one for suspend and one
 * for hibernate; a switch counts as on unless a 0 is actually read, so a missing key or value
 * means allowed.
 */
#include "platform/power.h"

#include <cstdint>

#include "platform/registry.h"

namespace torven::platform {
namespace {

bool Allowed(const char* name) {
  const Result<registry::Key> key = registry::Key::Open(registry::Hive::kLocalMachine, kPowerKey, registry::Access::kRead);
  std::uint32_t value = 1;
  return !key || !key->GetDword(name, &value).ok() || value != 0;
}

}  // namespace

bool IsPwrSuspendAllowed() { return Allowed("SuspendAllowed"); }

bool IsPwrHibernateAllowed() { return Allowed("HibernateAllowed"); }

Status SetSleepStatesAllowed(bool suspend, bool hibernate) {
  Result<registry::Key> key = registry::Key::Create(registry::Hive::kLocalMachine, kPowerKey, registry::Access::kAll);
  if (!key) return key.error();
  // A failure here returns before HibernateAllowed is touched; a failure of the second write
  // leaves the first in place.
  if (const Status set = key->SetDword("SuspendAllowed", suspend ? 1 : 0); !set) return set;
  return key->SetDword("HibernateAllowed", hibernate ? 1 : 0);
}

}  // namespace torven::platform
