// Security identifiers and the process's access token, as the system's
// code expects of Windows: SIDs in their binary and text forms, the token's
// user and groups with their attributes, the one privilege programs here
// enable (shutting down) and the restart it allows.
//
// The token is the running account's: the logon of the process's session
// (lsa::QueryLogonSession(CurrentSessionId())), with the groups the account
// store gives it. Our elevation is the right to write machine settings
// (registry::MayWriteMachineHive()): only then is BUILTIN\Administrators
// enabled in the token and SeShutdownPrivilege held; otherwise a member's
// Administrators is deny-only, as in a filtered token.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/export.h"
#include "platform/result.h"

namespace torven::platform {

// A SID in its binary form (revision 1, count, 48-bit authority big-endian,
// sub-authorities little-endian), compared by bytes. A default SID is the
// null SID S-1-0-0.
class TORVEN_PLATFORM_API Sid {
 public:
  static constexpr std::size_t kMaxSubAuthorities = 15;
  static constexpr std::uint64_t kMaxAuthority = (std::uint64_t{1} << 48) - 1;

  Sid();
  // "S-1-5-32-544": revision 1, an authority below 2^48 (decimal, or hex
  // after "0x"), up to 15 decimal 32-bit sub-authorities; nullopt otherwise.
  static std::optional<Sid> FromText(std::u16string_view text);
  // Exactly one SID: at least 8 bytes, revision 1, count <= 15 and the
  // length the count gives; nullopt otherwise.
  static std::optional<Sid> FromBytes(std::span<const std::uint8_t> bytes);
  // nullopt for an authority of 2^48 or more, or more than 15 sub-authorities.
  static std::optional<Sid> Make(std::uint64_t authority, std::span<const std::uint32_t> sub_authorities);

  std::u16string Text() const;
  std::span<const std::uint8_t> bytes() const { return std::span(bytes_.data(), Size()); }

  std::uint64_t authority() const;
  std::size_t sub_authority_count() const { return bytes_[1]; }
  std::uint32_t sub_authority(std::size_t index) const;
  // This SID with `rid` appended (an account's SID from its domain's);
  // nullopt when it already has 15 sub-authorities.
  std::optional<Sid> WithRid(std::uint32_t rid) const;

  friend bool operator==(const Sid&, const Sid&) = default;

 private:
  std::size_t Size() const { return 8 + 4 * sub_authority_count(); }

  std::array<std::uint8_t, 8 + 4 * kMaxSubAuthorities> bytes_{};  // unused bytes stay 0
};

TORVEN_PLATFORM_API const Sid& EveryoneSid();        // S-1-1-0
TORVEN_PLATFORM_API const Sid& BuiltinDomainSid();   // S-1-5-32 (BUILTIN)
TORVEN_PLATFORM_API const Sid& AdministratorsSid();  // S-1-5-32-544 (BUILTIN\Administrators)
TORVEN_PLATFORM_API const Sid& UsersSid();           // S-1-5-32-545 (BUILTIN\Users)

// The RIDs of a domain's global groups.
inline constexpr std::uint32_t kDomainAdminsRid = 512;
inline constexpr std::uint32_t kDomainUsersRid = 513;

enum class SidNameUse : std::uint32_t { kUser = 1, kGroup = 2, kDomain = 3, kAlias = 4, kWellKnownGroup = 5 };

inline constexpr std::uint32_t kSeGroupMandatory = 0x1, kSeGroupEnabledByDefault = 0x2, kSeGroupEnabled = 0x4,
                               kSeGroupUseForDenyOnly = 0x10;
struct SidAndAttributes {
  Sid sid;
  std::uint32_t attributes = 0;
  friend bool operator==(const SidAndAttributes&, const SidAndAttributes&) = default;
};

inline constexpr std::uint32_t kTokenQuery = 0x0008, kTokenAdjustPrivileges = 0x0020;
inline constexpr Win32Error kErrorNoToken = 1008, kErrorNotLoggedOn = 1245, kErrorNotAllAssigned = 1300,
                            kErrorNoSuchPrivilege = 1313, kErrorPrivilegeNotHeld = 1314, kErrorNoneMapped = 1332;
inline constexpr char16_t kShutdownPrivilege[] = u"SeShutdownPrivilege";

// The process's token: the running account and its groups.
class TORVEN_PLATFORM_API AccessToken {
 public:
  const Sid& user() const { return user_; }
  // GetTokenInformation(TokenGroups): Everyone, the account's local groups
  // (Administrators enabled only where registry::MayWriteMachineHive(), else
  // kSeGroupUseForDenyOnly), its domain's global groups.
  const std::vector<SidAndAttributes>& groups() const { return groups_; }
  // AdjustTokenPrivileges for one privilege: 0; 1313 for a privilege not
  // known here; 1300 when the token lacks it (only an elevated process holds
  // SeShutdownPrivilege); 5 without kTokenAdjustPrivileges access. Enabling
  // is process state: it lasts for every later token of this process.
  Win32Error AdjustPrivilege(std::u16string_view privilege, bool enable);

 private:
  friend class AccessTokenIssuer;
  AccessToken(Sid user, std::vector<SidAndAttributes> groups, std::uint32_t access, bool elevated)
      : user_(std::move(user)), groups_(std::move(groups)), access_(access), elevated_(elevated) {}

  Sid user_;
  std::vector<SidAndAttributes> groups_;
  std::uint32_t access_ = 0;
  bool elevated_ = false;
};

// OpenProcessToken on the calling process: 1245 when the session has no
// logon (or this process may not read it), 1332 when its account is no
// longer in the store, 5 when the store cannot be read.
TORVEN_PLATFORM_API Result<AccessToken> OpenProcessToken(std::uint32_t access);
// OpenThreadToken: 1008, threads here never impersonate.
TORVEN_PLATFORM_API Result<AccessToken> OpenThreadToken(std::uint32_t access, bool open_as_self);
// CheckTokenMembership (null token: the thread's, else the process's): member
// when `group` is the token's user, or one of its groups enabled and not
// deny-only. 87 for a null `is_member`.
TORVEN_PLATFORM_API Win32Error CheckTokenMembership(const AccessToken* token, const Sid& group, bool* is_member);

// ExitWindowsEx: EWX_REBOOT (0x2) records a restart request as machine state
// (1314 unless this process enabled SeShutdownPrivilege); 87 for other flags.
inline constexpr std::uint32_t kEwxReboot = 0x00000002;
TORVEN_PLATFORM_API Win32Error ExitWindowsEx(std::uint32_t flags, std::uint32_t reason);
// The restart requests recorded so far (tests, the demo), and forgetting them.
TORVEN_PLATFORM_API Result<std::uint32_t> RestartRequestCount();
TORVEN_PLATFORM_API Status ClearRestartRequests();
// Tests: forgets the privileges this process enabled.
TORVEN_PLATFORM_API void ResetPrivilegesForTesting();

}  // namespace torven::platform
