// The message library's resources, described in code: its string table
// (the event source name and the sign-on program's messages, in Japanese)
// and its message table, whose every entry shows the event's one inserted
// string.
#pragma once

#include <cstdint>

#include "platform/ui/resources.h"

namespace torven::signon {

inline constexpr std::uint32_t kIdsEventSource = 1;
inline constexpr std::uint32_t kIdsAlreadyRunning = 61441;
inline constexpr std::uint32_t kIdsOleInitFailed = 61442;
inline constexpr std::uint32_t kIdsAuthFailed = 61446;
inline constexpr std::uint32_t kIdsSignOnSucceeded = 61448;
inline constexpr std::uint32_t kIdsSignOnFailed = 61449;
inline constexpr std::uint32_t kIdsRegistrationDetail = 61450;  // name, registrant, remark
inline constexpr std::uint32_t kIdsRegistrationName = 61451;    // name
inline constexpr std::uint32_t kIdsDownloadFailed = 61455;
inline constexpr std::uint32_t kIdsSettingsAuthSucceeded = 61458;
inline constexpr std::uint32_t kIdsSettingsAuthFailed = 61459;
inline constexpr std::uint32_t kIdsInvalidStartParameter = 61460;

// The message table's ids, by event type.
inline constexpr std::uint32_t kVaultrixSuccessEventId = 0x20000000;
inline constexpr std::uint32_t kVaultrixInformationEventId = 0x60000000;
inline constexpr std::uint32_t kVaultrixWarningEventId = 0xA0000000;
inline constexpr std::uint32_t kVaultrixErrorEventId = 0xE0000000;

// Made once; safe to use from any thread.
const platform::ui::ResourceSet& VaultrixMsgResources();

}  // namespace torven::signon
