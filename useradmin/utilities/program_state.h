// What the program's start-up reads once and its dialogs use after: the
// log switches that decide which event entries are written, and the
// running account (its logon domain, and the SID every entry carries).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/security.h"

namespace torven::useradmin {

// Bits of LogManSetting, a success and a failure bit per operation; the
// start-up authentication and the emergency password's input share a pair.
inline constexpr std::uint32_t kLogStartupSuccess = 0x1;
inline constexpr std::uint32_t kLogStartupFailure = 0x2;
// The bits of LogEtcSetting: the user database's errors, and error entries
// that carry a code.
inline constexpr std::uint32_t kLogDatabaseErrors = 0x1;
inline constexpr std::uint32_t kLogErrors = 0x2;

struct ProgramState {
  // LogManSetting and LogEtcSetting; everything is logged when they could
  // not be read.
  std::uint32_t log_man_setting = 0xFFFFFFFF;
  std::uint32_t log_etc_setting = 0xFFFFFFFF;
  // The domain part of the running account's SAM-compatible name (the
  // computer's name for a local account).
  std::u16string logon_domain;
  std::optional<platform::Sid> account;

  const platform::Sid* AccountSid() const { return account ? &*account : nullptr; }
};

}  // namespace torven::useradmin
