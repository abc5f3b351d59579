/*
 * Packs names and passwords into the block a finished tile returns to LogonUI. SerializeLogon and
 * SerializePasswordChange follow one path: fill a Kerberos message, protect its passwords with
 * ProtectPassword, then let Fill look up the package number and copy the packed block. Typed names
 * go through SplitTypedName first, since both messages take domain and user apart.
 */
#include "platform/password_provider/serialization.h"

#include <cstring>

#include "platform/accounts.h"
#include "platform/com/task_memory.h"
#include "platform/last_error.h"
#include "platform/lsa.h"
#include "platform/password_provider.h"

namespace torven::platform::password_provider {
namespace {

using namespace com;

// The buffer holds 15 characters and the terminator. On success size is the length without it; on
// failure "." stands for this computer.
std::u16string ComputerName() {
  char16_t buffer[kMaxComputerNameLength + 1] = {};
  std::uint32_t size = kMaxComputerNameLength + 1;
  return GetComputerNameW(buffer, &size) == kSuccess ? std::u16string(buffer, size) : std::u16string(u".");
}

// Sets bit 28, which marks an HRESULT as a wrapped NTSTATUS: 0xC0000022 becomes 0xD0000022.
HRESULT HresultFromNtStatus(lsa::NTSTATUS status) { return MakeHresult(status | 0x10000000u); }

HRESULT NegotiatePackage(ULONG* package) {
  lsa::LSA_HANDLE lsa = 0;
  lsa::NTSTATUS status = lsa::LsaConnectUntrusted(&lsa);
  if (status != lsa::STATUS_SUCCESS) return HresultFromNtStatus(status);
  char name[] = "Negotiate";
  // Length 9 leaves out the terminator, 10 includes it.
  const lsa::LSA_STRING negotiate{9, 10, name};
  status = lsa::LsaLookupAuthenticationPackage(lsa, &negotiate, package);
  // Closed before the status is looked at, so a failed lookup does not leak the handle.
  lsa::LsaDeregisterLogonProcess(lsa);
  return status == lsa::STATUS_SUCCESS ? S_OK : HresultFromNtStatus(status);
}

// Writes *out only after the last step that can fail, so an error leaves it as it was. The copied
// bytes belong to the caller, who frees them with CoTaskMemFree.
HRESULT Fill(const platform::Result<SecureBytes>& block, CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* out) {
  if (!block) return HRESULT_FROM_WIN32(block.error());
  ULONG package = 0;
  if (HRESULT hr = NegotiatePackage(&package); FAILED(hr)) return hr;
  auto* bytes = static_cast<BYTE*>(CoTaskMemAlloc(block->size()));
  if (bytes == nullptr) return E_OUTOFMEMORY;
  std::memcpy(bytes, block->data(), block->size());
  *out = CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION{package, kClsid, static_cast<ULONG>(block->size()), bytes};
  return S_OK;
}

}  // namespace

LogonName SplitTypedName(std::u16string_view typed) {
  // The first backslash decides, ahead of any @: "CORP\ann@x" gives "CORP" and "ann@x".
  if (const auto slash = typed.find(u'\\'); slash != std::u16string_view::npos) {
    return {std::u16string(typed.substr(0, slash)), std::u16string(typed.substr(slash + 1))};
  }
  if (typed.find(u'@') != std::u16string_view::npos) return {u"", std::u16string(typed)};
  return {ComputerName(), std::u16string(typed)};
}

HRESULT ProtectPassword(std::u16string_view password, SecureU16String* protected_password) {
  protected_password->clear();
  if (password.empty()) return S_OK;
  const SecureU16String text(password);
  const auto count = static_cast<lsa::DWORD>(text.size() + 1);
  lsa::DWORD size = 0;
  // Asks for the size only, so failing with kErrorInsufficientBuffer is the expected answer;
  // anything else ends the call.
  if (lsa::CredProtectW(0, text.c_str(), count, nullptr, &size, nullptr) ||
      LastWin32Error() != kErrorInsufficientBuffer) {
    return HRESULT_FROM_WIN32(LastWin32Error());
  }
  protected_password->resize(size);
  if (!lsa::CredProtectW(0, text.c_str(), count, protected_password->data(), &size, nullptr)) {
    return HRESULT_FROM_WIN32(LastWin32Error());
  }
  // size counts the terminator: 41 leaves 40 characters.
  protected_password->resize(size - 1);
  return S_OK;
}

HRESULT SerializeLogon(CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario, const LogonName& name,
                       std::u16string_view password, CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* serialization) {
  lsa::KerbLogon logon;
  switch (scenario) {
    case CPUS_LOGON: logon.message_type = lsa::KerbInteractiveLogon; break;
    case CPUS_UNLOCK_WORKSTATION: logon.message_type = lsa::KerbWorkstationUnlockLogon; break;
    // Other scenarios are refused before the password is touched.
    default: return E_INVALIDARG;
  }
  logon.domain = name.domain;
  logon.user = name.user;
  if (HRESULT hr = ProtectPassword(password, &logon.password); FAILED(hr)) return hr;
  return Fill(lsa::PackKerbLogon(logon), serialization);
}

HRESULT SerializePasswordChange(const LogonName& name, std::u16string_view old_password,
                                std::u16string_view new_password,
                                CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* serialization) {
  lsa::KerbChangePassword change;
  change.domain = name.domain;
  change.account = name.user;
  if (HRESULT hr = ProtectPassword(old_password, &change.old_password); FAILED(hr)) return hr;
  if (HRESULT hr = ProtectPassword(new_password, &change.new_password); FAILED(hr)) return hr;
  return Fill(lsa::PackKerbChangePassword(change), serialization);
}

}  // namespace torven::platform::password_provider
