// The logon a finished tile hands LogonUI: a KERB_INTERACTIVE_UNLOCK_LOGON
// for the Negotiate package packed into one block (the structure, then the
// domain, user and password characters, each string's Buffer holding its
// offset from the block's start), the password protected first; and the
// copies of field descriptors that LogonUI frees.
//
// Every block handed out comes from CoTaskMemAlloc; its receiver frees it.
#pragma once

#include <cstdint>

#include "platform/com/hresult.h"
#include "platform/credential_provider.h"
#include "platform/lsa.h"

namespace torven::logon {

// Texts that long or longer cannot be counted in a UNICODE_STRING's bytes.
inline constexpr std::uint32_t kMaxUnicodeStringChars = 32767;
inline constexpr com::HRESULT kArithmeticOverflow = com::HRESULT_FROM_WIN32(534);  // 0x80070216

// `string` over `text` (not copied): E_INVALIDARG for null or a text without
// a terminator within 65535 characters, 0x80070216 for 32768 or more.
com::HRESULT InitUnicodeString(const char16_t* text, platform::lsa::UNICODE_STRING* string);

// The structure over the three texts with the message type of `scenario`
// (logon 2, unlock 7, CredUI 0; E_FAIL for any other); filled only on success.
com::HRESULT InitUnlockLogon(const char16_t* domain, const char16_t* user, const char16_t* password,
                             com::CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario,
                             platform::lsa::KERB_INTERACTIVE_UNLOCK_LOGON* logon);

// The packed block of `logon` (LogonId zero) and its size.
com::HRESULT PackUnlockLogon(const platform::lsa::KERB_INTERACTIVE_UNLOCK_LOGON& logon, std::uint8_t** block,
                             std::uint32_t* size);

// A CoTaskMem copy of `password` fit for the logon: empty for null or empty,
// as it is for CredUI or when it is protected already, else protected.
com::HRESULT ProtectPasswordIfNeeded(const char16_t* password, com::CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario,
                                     char16_t** copy);
// CredProtectW's form of `password` in a CoTaskMem block.
com::HRESULT ProtectPassword(const char16_t* password, char16_t** copy);

// The Negotiate package's id; written only on success.
com::HRESULT LookupNegotiatePackage(std::uint32_t* package);

// A CoTaskMem copy of `descriptor` with its own CoTaskMem label; on failure
// *copy is null.
com::HRESULT CopyFieldDescriptor(const com::CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR& descriptor,
                                 com::CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR** copy);
// The same into the caller's structure (its label a new CoTaskMem text).
com::HRESULT CopyFieldDescriptor(const com::CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR& descriptor,
                                 com::CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR& copy);

// The whole serialization of an own tile: protected password, structure,
// packed block, package id and the provider's class id. The protected copy
// is freed whatever happens; on failure nothing is left in `serialization`.
com::HRESULT BuildLogonSerialization(const char16_t* domain, const char16_t* user, const char16_t* password,
                                     com::CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario,
                                     com::CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* serialization);

}  // namespace torven::logon
