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
inline constexpr std::uint32_t kLogFingerDeletion = 0x100;
// The bits of LogEtcSetting: the user database's errors, and error entries
// that carry a code.
inline constexpr std::uint32_t kLogDatabaseErrors = 0x1;
inline constexpr std::uint32_t kLogErrors = 0x2;

struct ProgramState {
  // NetAPIRepeatCounter: how often a call that may reach the network is tried.
  std::uint32_t net_api_repeat_counter = 3;
  // LogManSetting and LogEtcSetting; everything is logged when they could
  // not be read.
  std::uint32_t log_man_setting = 0xFFFFFFFF;
  std::uint32_t log_etc_setting = 0xFFFFFFFF;
  // The running account's user name, the NetBIOS domain part of its
  // SAM-compatible name (the computer's name for a local account), and the
  // part after "@" of its user principal name (empty without one).
  std::u16string user_name;
  std::u16string logon_domain;
  std::u16string principal_suffix;
  std::u16string computer_name;
  std::optional<platform::Sid> account;

  const platform::Sid* AccountSid() const { return account ? &*account : nullptr; }
};

}  // namespace torven::useradmin
