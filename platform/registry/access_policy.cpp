/*
 * Answers who may write what through nested checks: MaySetValues falls back on MayWriteKeys, which
 * falls back on MayWriteMachineHive. An atomic, process-wide override replaces the root test
 * there, so forcing false still leaves the user hive and flagged keys writable.
 */
#include "platform/registry/access_policy.h"

#include <unistd.h>

#include <atomic>

namespace torven::platform::registry {
namespace {

// -1: the default rule; 0 / 1: a test's answer.
std::atomic<int> machine_write_override{-1};

}  // namespace

bool MayWriteMachineHive() {
  const int forced = machine_write_override.load(std::memory_order_relaxed);
  return forced < 0 ? geteuid() == 0 : forced == 1;
}

void SetMachineWriteAllowedForTesting(std::optional<bool> allowed) {
  machine_write_override.store(allowed ? static_cast<int>(*allowed) : -1, std::memory_order_relaxed);
}

bool MayWriteKeys(Hive hive) { return hive == Hive::kCurrentUser || MayWriteMachineHive(); }

bool MaySetValues(Hive hive, bool users_may_set) { return users_may_set || MayWriteKeys(hive); }

}  // namespace torven::platform::registry
