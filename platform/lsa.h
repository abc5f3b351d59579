// The Local Security Authority as logon code meets it: the Negotiate
// package's id, the machine's primary-domain policy, the protection of a
// typed password between a tile and the LSA (CredProtectW and its kin), and
// the logon call that takes a packed Kerberos interactive or unlock logon,
// checks it against the machine's accounts and opens, or unlocks, the
// session's logon.
//
// Records are laid out as the LSA expects them from 64-bit callers
// (KERB_INTERACTIVE_UNLOCK_LOGON is 64 bytes; in a packed block each
// string's Buffer holds its byte offset from the block's start).
//
// Protected passwords: the marker "@@TRV1" and the Base64 of nonce,
// AES-256-GCM ciphertext and tag, under a machine key kept in the protected
// setting kCredentialKeySetting, which the installer writes.
//
// Logon sessions and the lock state are machine state under the machine
// root, one record per session, so the program that locks and the one that
// unlocks need not be the same process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"
#include "platform/nt_status.h"
#include "platform/result.h"
#include "platform/secure_bytes.h"

namespace torven::platform::lsa {

using NTSTATUS = NtStatus;
using ULONG = std::uint32_t;
using USHORT = std::uint16_t;
using LONG = std::int32_t;
using DWORD = std::uint32_t;
using BOOL = std::int32_t;
using ACCESS_MASK = std::uint32_t;
using LSA_HANDLE = std::uintptr_t;  // 0 is none

// NTSTATUS numbers the LSA answers with.
inline constexpr NTSTATUS STATUS_SUCCESS = 0x00000000;
inline constexpr NTSTATUS STATUS_INVALID_HANDLE = 0xC0000008;
inline constexpr NTSTATUS STATUS_INVALID_PARAMETER = 0xC000000D;
inline constexpr NTSTATUS STATUS_ACCESS_DENIED = 0xC0000022;
inline constexpr NTSTATUS STATUS_NO_LOGON_SERVERS = 0xC000005E;
inline constexpr NTSTATUS STATUS_NO_SUCH_LOGON_SESSION = 0xC000005F;
inline constexpr NTSTATUS STATUS_NO_SUCH_USER = 0xC0000064;
inline constexpr NTSTATUS STATUS_WRONG_PASSWORD = 0xC000006A;
inline constexpr NTSTATUS STATUS_LOGON_FAILURE = 0xC000006D;
inline constexpr NTSTATUS STATUS_ACCOUNT_RESTRICTION = 0xC000006E;
inline constexpr NTSTATUS STATUS_PASSWORD_EXPIRED = 0xC0000071;
inline constexpr NTSTATUS STATUS_ACCOUNT_DISABLED = 0xC0000072;
inline constexpr NTSTATUS STATUS_NO_SUCH_PACKAGE = 0xC00000FE;
inline constexpr NTSTATUS STATUS_LOGON_TYPE_NOT_GRANTED = 0xC000015B;
inline constexpr NTSTATUS STATUS_PASSWORD_MUST_CHANGE = 0xC0000224;
inline constexpr NTSTATUS STATUS_ACCOUNT_LOCKED_OUT = 0xC0000234;
inline constexpr NTSTATUS STATUS_UNSUCCESSFUL = 0xC0000001;

// ---------------------------------------------------------------------------
// Records

struct LSA_STRING {
  USHORT Length;         // bytes, without a terminator
  USHORT MaximumLength;  // bytes
  char* Buffer;
};

struct UNICODE_STRING {
  USHORT Length;         // bytes, without a terminator
  USHORT MaximumLength;  // bytes
  char16_t* Buffer;      // in a packed logon: the byte offset from the block's start
};
using LSA_UNICODE_STRING = UNICODE_STRING;

struct LUID {
  DWORD LowPart;
  LONG HighPart;
  friend constexpr bool operator==(const LUID&, const LUID&) = default;
};

enum KERB_LOGON_SUBMIT_TYPE : std::int32_t {
  KerbInteractiveLogon = 2,
  KerbWorkstationUnlockLogon = 7,
};

// Messages to the package itself (LsaCallAuthenticationPackage).
enum KERB_PROTOCOL_MESSAGE_TYPE : std::int32_t {
  KerbChangePasswordMessage = 7,
};

struct KERB_INTERACTIVE_LOGON {
  KERB_LOGON_SUBMIT_TYPE MessageType;
  UNICODE_STRING LogonDomainName;
  UNICODE_STRING UserName;
  UNICODE_STRING Password;
};

struct KERB_INTERACTIVE_UNLOCK_LOGON {
  KERB_INTERACTIVE_LOGON Logon;
  LUID LogonId;
};

// A password change, packed as a logon is (strings at offsets).
struct KERB_CHANGEPASSWORD_REQUEST {
  KERB_PROTOCOL_MESSAGE_TYPE MessageType;
  UNICODE_STRING DomainName;
  UNICODE_STRING AccountName;
  UNICODE_STRING OldPassword;
  UNICODE_STRING NewPassword;
  std::uint8_t Impersonating;
};

static_assert(sizeof(UNICODE_STRING) == 16);
static_assert(sizeof(KERB_CHANGEPASSWORD_REQUEST) == 80);
static_assert(sizeof(KERB_INTERACTIVE_LOGON) == 56);
static_assert(sizeof(KERB_INTERACTIVE_UNLOCK_LOGON) == 64);
static_assert(offsetof(KERB_INTERACTIVE_UNLOCK_LOGON, LogonId) == 56);

// ---------------------------------------------------------------------------
// Authentication packages

// A connection for package look-ups; free it with LsaDeregisterLogonProcess.
TORVEN_PLATFORM_API NTSTATUS LsaConnectUntrusted(LSA_HANDLE* handle);
// The id of the package named by `name` ("Negotiate"; compared without
// regard to case): STATUS_NO_SUCH_PACKAGE for any other name,
// STATUS_INVALID_PARAMETER for a string whose lengths do not hold together.
TORVEN_PLATFORM_API NTSTATUS LsaLookupAuthenticationPackage(LSA_HANDLE handle, const LSA_STRING* name,
                                                            ULONG* package);
TORVEN_PLATFORM_API NTSTATUS LsaDeregisterLogonProcess(LSA_HANDLE handle);

// The Negotiate package's id.
inline constexpr ULONG kNegotiatePackageId = 1;

// ---------------------------------------------------------------------------
// Policy

struct LSA_OBJECT_ATTRIBUTES {
  ULONG Length;
  void* RootDirectory;
  UNICODE_STRING* ObjectName;
  ULONG Attributes;
  void* SecurityDescriptor;
  void* SecurityQualityOfService;
};

inline constexpr ACCESS_MASK POLICY_VIEW_LOCAL_INFORMATION = 0x00000001;

enum POLICY_INFORMATION_CLASS : std::uint32_t {
  PolicyPrimaryDomainInformation = 3,
};

// Sid: the domain's SID text ("S-1-5-21-..."), null for a workgroup
// computer or a domain stored without one.
struct POLICY_PRIMARY_DOMAIN_INFO {
  LSA_UNICODE_STRING Name;
  char16_t* Sid;
};

// Opens this computer's policy (`system` null or empty; another computer
// gives STATUS_INVALID_PARAMETER). Close with LsaClose.
TORVEN_PLATFORM_API NTSTATUS LsaOpenPolicy(const LSA_UNICODE_STRING* system, const LSA_OBJECT_ATTRIBUTES* attributes,
                                           ACCESS_MASK access, LSA_HANDLE* policy);
// *buffer: one block the caller frees with LsaFreeMemory.
TORVEN_PLATFORM_API NTSTATUS LsaQueryInformationPolicy(LSA_HANDLE policy, POLICY_INFORMATION_CLASS information,
                                                       void** buffer);
TORVEN_PLATFORM_API NTSTATUS LsaFreeMemory(void* buffer);
TORVEN_PLATFORM_API NTSTATUS LsaClose(LSA_HANDLE handle);

// ---------------------------------------------------------------------------
// Credential protection

enum CRED_PROTECTION_TYPE : std::uint32_t {
  CredUnprotected = 0,
  CredUserProtection = 1,
  CredTrustedProtection = 2,
};

// The protected setting holding the machine's 32-byte protection key.
inline constexpr char kCredentialKeySetting[] = "lsa-credential-key";
// Writes a fresh random key (what the installer does once); 5 unless this
// process may write machine settings.
TORVEN_PLATFORM_API Status WriteCredentialKey();

// These three are BOOL calls that leave their error in LastWin32Error().
// `count` is the characters of the input, its terminator included (the
// text ends at the first NUL within them).
//
// CredProtectW: the protected form of `credentials` into `out`. *max_chars
// is out's capacity in characters; when out is null or too short: FALSE,
// 122 and *max_chars the size needed (terminator included). 87 for null
// arguments or count 0; 2 when the machine key was never written.
// *protection_type (may be null) becomes CredUserProtection.
TORVEN_PLATFORM_API BOOL CredProtectW(BOOL as_self, const char16_t* credentials, DWORD count, char16_t* out,
                                      DWORD* max_chars, CRED_PROTECTION_TYPE* protection_type);
// CredIsProtectedW: whether `text` (terminated) bears the protected form's
// marker. 87 for null arguments.
TORVEN_PLATFORM_API BOOL CredIsProtectedW(const char16_t* text, CRED_PROTECTION_TYPE* protection_type);
// CredUnprotectW: the plain text of a protected form, with the size query
// of CredProtectW. 87 when the text is not a protected form, 13 when it
// does not decrypt under this machine's key.
TORVEN_PLATFORM_API BOOL CredUnprotectW(BOOL as_self, const char16_t* protected_text, DWORD count, char16_t* out,
                                        DWORD* max_chars);

// ---------------------------------------------------------------------------
// Packed Kerberos logons

// The fields of a packed KERB_INTERACTIVE_UNLOCK_LOGON.
struct KerbLogon {
  KERB_LOGON_SUBMIT_TYPE message_type = KerbInteractiveLogon;
  std::u16string domain;
  std::u16string user;
  SecureU16String password;  // as packed: plain or protected
};

// Packs a logon as the LSA reads it: the record, then the domain, user and
// password characters without terminators or padding, each Buffer the
// offset of its characters, LogonId zero. 87 for a text of 32768
// characters or more (its byte length would not fit).
[[nodiscard]] TORVEN_PLATFORM_API Result<SecureBytes> PackKerbLogon(const KerbLogon& logon);

// Reads a packed logon, touching nothing outside `block`:
// STATUS_INVALID_PARAMETER for a block shorter than the record, a message
// type other than 2 or 7, a string whose offset or length lies outside the
// block, an odd length, or a MaximumLength below its Length.
TORVEN_PLATFORM_API NTSTATUS UnpackKerbLogon(std::span<const std::uint8_t> block, KerbLogon* logon);

// The fields of a packed KERB_CHANGEPASSWORD_REQUEST; Impersonating packs
// as 0 and is not read.
struct KerbChangePassword {
  std::u16string domain;
  std::u16string account;
  SecureU16String old_password;  // plain or protected
  SecureU16String new_password;  // plain or protected
};

// As PackKerbLogon: the record, then domain, account, old and new password.
[[nodiscard]] TORVEN_PLATFORM_API Result<SecureBytes> PackKerbChangePassword(const KerbChangePassword& change);
// As UnpackKerbLogon, for message type KerbChangePasswordMessage.
TORVEN_PLATFORM_API NTSTATUS UnpackKerbChangePassword(std::span<const std::uint8_t> block,
                                                      KerbChangePassword* change);

// The message type at the start of a packed block, or nullopt for a block
// shorter than 4 bytes.
TORVEN_PLATFORM_API std::optional<std::int32_t> PackedMessageType(std::span<const std::uint8_t> block);

// The password as typed: the plain text of a protected form, the text
// itself otherwise; STATUS_INVALID_PARAMETER for a protected form that does
// not decode or decrypt.
TORVEN_PLATFORM_API NTSTATUS RevealPassword(std::u16string_view password, SecureU16String* plain);

// ---------------------------------------------------------------------------
// Logon

enum SECURITY_LOGON_TYPE : std::uint32_t {
  Interactive = 2,
  Unlock = 7,
};

// LsaLogonUser for the Negotiate package: unpacks the block (see
// UnpackKerbLogon), reveals the password, checks the account and:
// - an interactive logon opens a logon session for the calling process's
//   session (replacing one already there) and gives its id;
// - an unlock logon succeeds only while the session is locked and for the
//   user who locked it, and then lifts the lock.
// `logon_type` must agree with the message type (2 with 2, 7 with 7).
// Status and *substatus (substatus 0 when not listed):
//   unknown user or wrong password  STATUS_LOGON_FAILURE / STATUS_WRONG_PASSWORD
//   password expired                STATUS_ACCOUNT_RESTRICTION / STATUS_PASSWORD_EXPIRED
//   account disabled                STATUS_ACCOUNT_RESTRICTION / STATUS_ACCOUNT_DISABLED
//   password must change            STATUS_PASSWORD_MUST_CHANGE
//   locked out                      STATUS_ACCOUNT_LOCKED_OUT
//   no interactive logon allowed    STATUS_LOGON_TYPE_NOT_GRANTED
//   domain unreachable              STATUS_NO_LOGON_SERVERS
//   unlock, not locked              STATUS_NO_SUCH_LOGON_SESSION
//   unlock by another user          STATUS_LOGON_FAILURE
//   package not Negotiate           STATUS_NO_SUCH_PACKAGE
//   malformed block or arguments    STATUS_INVALID_PARAMETER
TORVEN_PLATFORM_API NTSTATUS LsaLogonUser(LSA_HANDLE handle, SECURITY_LOGON_TYPE logon_type, ULONG package,
                                          const void* authentication, ULONG length, LUID* logon_id,
                                          NTSTATUS* substatus);

// LsaCallAuthenticationPackage for the Negotiate package's password change:
// the call itself answers STATUS_SUCCESS once the request could be read
// (else STATUS_INVALID_PARAMETER, STATUS_NO_SUCH_PACKAGE or
// STATUS_INVALID_HANDLE) and the change's own result is *protocol_status:
// STATUS_SUCCESS, STATUS_WRONG_PASSWORD for a wrong old password,
// STATUS_NO_SUCH_USER, STATUS_ACCESS_DENIED, STATUS_INVALID_PARAMETER.
// Nothing is returned in *return_buffer (null, length 0).
TORVEN_PLATFORM_API NTSTATUS LsaCallAuthenticationPackage(LSA_HANDLE handle, ULONG package, const void* submit,
                                                          ULONG length, void** return_buffer, ULONG* return_length,
                                                          NTSTATUS* protocol_status);
// The same change for callers that hold the texts (plain or protected).
TORVEN_PLATFORM_API NTSTATUS ChangeAccountPassword(std::u16string_view domain, std::u16string_view account,
                                                   std::u16string_view old_password,
                                                   std::u16string_view new_password);

// The same checks for callers that hold the texts (the classic logon
// module): `password` as typed or protected.
struct LogonOutcome {
  NTSTATUS status = STATUS_UNSUCCESSFUL;
  NTSTATUS substatus = STATUS_SUCCESS;
  LUID logon_id{};
};
TORVEN_PLATFORM_API LogonOutcome LogonInteractive(std::u16string_view domain, std::u16string_view user,
                                                  std::u16string_view password);
TORVEN_PLATFORM_API LogonOutcome UnlockWorkstation(std::u16string_view domain, std::u16string_view user,
                                                   std::u16string_view password);

// The account check alone, as status and substatus (no session changes).
TORVEN_PLATFORM_API LogonOutcome CheckPassword(std::u16string_view domain, std::u16string_view user,
                                               std::u16string_view password);

// ---------------------------------------------------------------------------
// Logon sessions

struct LogonSession {
  LUID logon_id{};
  std::u16string domain;  // as the account store names it: "." for local accounts
  std::u16string user;
  bool locked = false;
};

// The logon of session `session_id`, or nullopt when none is open.
TORVEN_PLATFORM_API std::optional<LogonSession> QueryLogonSession(std::uint32_t session_id);
// Locks the session's logon (LockWorkStation); 1168 when none is open.
TORVEN_PLATFORM_API Status LockWorkstation(std::uint32_t session_id);
// Ends the session's logon; nothing to do is fine.
TORVEN_PLATFORM_API Status Logoff(std::uint32_t session_id);

// Status and substatus for a Win32 error of the account store.
struct StatusPair {
  NTSTATUS status;
  NTSTATUS substatus;
};
TORVEN_PLATFORM_API StatusPair StatusFromAccountError(Win32Error error);

}  // namespace torven::platform::lsa
