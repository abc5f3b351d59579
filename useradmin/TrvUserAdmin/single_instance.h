// The program's single-instance mutex, one per logon session: a second copy
// in the session finds it open and hands the focus to the first. Its main
// window carries a property of the same name, by which the second finds it.
#pragma once

#include <optional>
#include <string_view>

#include "platform/mutex_descriptor.h"
#include "platform/result.h"
#include "platform/security.h"

namespace torven::useradmin {

// The property of the main window by which a second copy finds the first.
inline constexpr std::u16string_view kSingleInstanceProperty = u"TRVCFG_EXE_PROPERTY_LIST";
inline constexpr char kSingleInstanceMutexName[] = "Local\\TRVCFG_EXE_PROPERTY_LIST";

// The descriptor the mutex is made with: one entry granting the running
// account (the account record's SID) MUTEX_ALL_ACCESS. 1337 (no valid SID)
// when the account's SID could not be looked up, so no entry can be added.
platform::Result<platform::MutexDescriptor> SingleInstanceMutexDescriptor(const std::optional<platform::Sid>& account);

}  // namespace torven::useradmin
