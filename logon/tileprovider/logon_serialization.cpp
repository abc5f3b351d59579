/*
 * Turns a domain, user and password into the packed logon block that LogonUI passes to the LSA.
 * BuildLogonSerialization runs the chain: protect the password, lay a structure over the three
 * texts, pack structure and characters into one block, look up the package id. The structure only
 * borrows the texts until PackUnlockLogon copies them, so they must live that long. Results are
 * handed out after the last step that can fail, and the descriptor copies follow the same rule.
 */
#include "logon/tileprovider/logon_serialization.h"

#include <cstring>

#include "logon/tileprovider/provider_ids.h"
#include "platform/com/task_memory.h"
#include "platform/last_error.h"
#include "platform/secure_bytes.h"

namespace torven::logon {

using com::HRESULT;
using namespace com;            // the credential-provider names
using namespace platform::lsa;  // the LSA names
using platform::LastWin32Error;
using platform::SecureWipe;
using platform::Win32Error;

namespace {

constexpr std::size_t kMaxScannedChars = 65535;
constexpr HRESULT kInsufficientBuffer = com::HRESULT_FROM_WIN32(122);
constexpr HRESULT kFacilityNt = 0x10000000;

HRESULT LastErrorResult() {
  const Win32Error error = LastWin32Error();
  // Error 0 would convert to S_OK and make a failed call look successful, hence E_FAIL.
  return error == 0 ? com::E_FAIL : com::HRESULT_FROM_WIN32(error);
}

// Marks the code as an NTSTATUS inside an HRESULT: 0xC0000022 becomes 0xD0000022, which is still
// negative and so still counts as failed.
HRESULT FromNtStatus(NTSTATUS status) { return static_cast<HRESULT>(status) | kFacilityNt; }

// Appends one string's characters at `offset` and points its Buffer there.
void PackString(std::uint8_t* block, std::size_t& offset, const UNICODE_STRING& source, UNICODE_STRING& packed) {
  packed.Length = source.Length;
  packed.MaximumLength = source.MaximumLength;
  if (source.Length != 0) std::memcpy(block + offset, source.Buffer, source.Length);
  // An offset, not an address. With a 64-byte structure, domain "AB" lies at 64, user "bob" at 68
  // and the password at 74; the strings follow each other without terminators.
  packed.Buffer = reinterpret_cast<char16_t*>(static_cast<std::uintptr_t>(offset));
  offset += source.Length;
}

}  // namespace

HRESULT InitUnicodeString(const char16_t* text, UNICODE_STRING* string) {
  if (text == nullptr || string == nullptr) return com::E_INVALIDARG;
  std::size_t length = 0;
  while (length < kMaxScannedChars && text[length] != 0) ++length;
  if (length == kMaxScannedChars) return com::E_INVALIDARG;
  // Length counts bytes in 16 bits: 32767 characters give 65534, while 32768 would give 65536 and
  // wrap to 0.
  if (length > kMaxUnicodeStringChars) return kArithmeticOverflow;
  string->Length = static_cast<std::uint16_t>(length * sizeof(char16_t));
  string->MaximumLength = string->Length;
  string->Buffer = const_cast<char16_t*>(text);
  return com::S_OK;
}

HRESULT InitUnlockLogon(const char16_t* domain, const char16_t* user, const char16_t* password,
                        CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario, KERB_INTERACTIVE_UNLOCK_LOGON* logon) {
  if (logon == nullptr) return com::E_INVALIDARG;
  // Filled in a local so that the caller's structure stays untouched on failure. Zeroing it also
  // leaves LogonId zero.
  KERB_INTERACTIVE_UNLOCK_LOGON filled{};
  KERB_INTERACTIVE_LOGON& fields = filled.Logon;
  HRESULT hr = InitUnicodeString(domain, &fields.LogonDomainName);
  if (com::SUCCEEDED(hr)) hr = InitUnicodeString(user, &fields.UserName);
  if (com::SUCCEEDED(hr)) hr = InitUnicodeString(password, &fields.Password);
  if (com::FAILED(hr)) return hr;
  switch (scenario) {
    case CPUS_LOGON: fields.MessageType = KerbInteractiveLogon; break;
    case CPUS_UNLOCK_WORKSTATION: fields.MessageType = KerbWorkstationUnlockLogon; break;
    case CPUS_CREDUI: fields.MessageType = static_cast<KERB_LOGON_SUBMIT_TYPE>(0); break;
    default: return com::E_FAIL;
  }
  *logon = filled;
  return com::S_OK;
}

HRESULT PackUnlockLogon(const KERB_INTERACTIVE_UNLOCK_LOGON& logon, std::uint8_t** block, std::uint32_t* size) {
  if (block == nullptr || size == nullptr) return com::E_INVALIDARG;
  const KERB_INTERACTIVE_LOGON& source = logon.Logon;
  // Three strings of at most 65534 bytes each plus the structure stay far below 32 bits, so the
  // later cast of the size loses nothing.
  const std::size_t total = sizeof(KERB_INTERACTIVE_UNLOCK_LOGON) + source.LogonDomainName.Length +
                            source.UserName.Length + source.Password.Length;
  auto* packed_block = static_cast<std::uint8_t*>(com::CoTaskMemAlloc(total));
  if (packed_block == nullptr) return com::E_OUTOFMEMORY;
  KERB_INTERACTIVE_UNLOCK_LOGON packed{};
  packed.Logon.MessageType = source.MessageType;
  std::size_t offset = sizeof(KERB_INTERACTIVE_UNLOCK_LOGON);
  PackString(packed_block, offset, source.LogonDomainName, packed.Logon.LogonDomainName);
  PackString(packed_block, offset, source.UserName, packed.Logon.UserName);
  PackString(packed_block, offset, source.Password, packed.Logon.Password);
  // The structure goes in last because its Buffer offsets are known only once the strings are
  // placed.
  std::memcpy(packed_block, &packed, sizeof(packed));
  *block = packed_block;
  *size = static_cast<std::uint32_t>(total);
  return com::S_OK;
}

HRESULT ProtectPasswordIfNeeded(const char16_t* password, CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario,
                                char16_t** copy) {
  if (copy == nullptr) return com::E_INVALIDARG;
  *copy = nullptr;
  if (password == nullptr || password[0] == 0) return SHStrDupW(u"", copy);
  CRED_PROTECTION_TYPE protection = CredUnprotected;
  // If the check itself fails, the password counts as unprotected and is protected below. Text
  // that is already protected is copied as it is, since a second pass would wrap it twice.
  const bool protected_already = CredIsProtectedW(password, &protection) && protection != CredUnprotected;
  if (scenario == CPUS_CREDUI || protected_already) return SHStrDupW(password, copy);
  return ProtectPassword(password, copy);
}

HRESULT ProtectPassword(const char16_t* password, char16_t** copy) {
  if (password == nullptr || copy == nullptr) return com::E_INVALIDARG;
  *copy = nullptr;
  // The terminator is counted, so "abc" is passed as 4 characters.
  const auto count = static_cast<DWORD>(std::u16string_view(password).size() + 1);
  DWORD size = 0;
  // This call only asks for the size and is expected to fail with error 122. Success without a
  // buffer would leave no size to allocate.
  if (CredProtectW(0, password, count, nullptr, &size, nullptr)) return com::E_FAIL;
  if (LastWin32Error() != 122) return LastErrorResult();
  if (size == 0) return kInsufficientBuffer;
  auto* block = static_cast<char16_t*>(com::CoTaskMemAlloc(std::size_t(size) * sizeof(char16_t)));
  if (block == nullptr) return com::E_OUTOFMEMORY;
  if (!CredProtectW(0, password, count, block, &size, nullptr)) {
    // The error is read before the block is freed, because freeing may change the last error.
    const HRESULT hr = LastErrorResult();
    com::CoTaskMemFree(block);
    return hr;
  }
  *copy = block;
  return com::S_OK;
}

HRESULT LookupNegotiatePackage(std::uint32_t* package) {
  if (package == nullptr) return com::E_INVALIDARG;
  LSA_HANDLE lsa = 0;
  NTSTATUS status = LsaConnectUntrusted(&lsa);
  if (status != STATUS_SUCCESS) return FromNtStatus(status);
  static const char kNegotiate[] = "Negotiate";
  // Length 9 leaves out the terminator and MaximumLength 10 includes it.
  LSA_STRING name{9, 10, const_cast<char*>(kNegotiate)};
  ULONG id = 0;
  status = LsaLookupAuthenticationPackage(lsa, &name, &id);
  // Closed before the status is tested, so both outcomes release the connection.
  LsaDeregisterLogonProcess(lsa);
  if (status != STATUS_SUCCESS) return FromNtStatus(status);
  *package = id;
  return com::S_OK;
}

HRESULT CopyFieldDescriptor(const CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR& descriptor,
                            CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR& copy) {
  char16_t* label = nullptr;
  if (descriptor.pszLabel != nullptr) {
    if (const HRESULT hr = SHStrDupW(descriptor.pszLabel, &label); com::FAILED(hr)) return hr;
  }
  // The assignment also copies the source's label pointer, which the next line replaces, so that
  // the two structures never share a label. A failed label copy returns before this and leaves the
  // target unchanged.
  copy = descriptor;
  copy.pszLabel = label;
  return com::S_OK;
}

HRESULT CopyFieldDescriptor(const CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR& descriptor,
                            CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR** copy) {
  if (copy == nullptr) return com::E_INVALIDARG;
  *copy = nullptr;
  auto* block = static_cast<CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR*>(
      com::CoTaskMemAlloc(sizeof(CREDENTIAL_PROVIDER_FIELD_DESCRIPTOR)));
  if (block == nullptr) return com::E_OUTOFMEMORY;
  const HRESULT hr = CopyFieldDescriptor(descriptor, *block);
  if (com::FAILED(hr)) {
    com::CoTaskMemFree(block);
    return hr;
  }
  *copy = block;
  return com::S_OK;
}

HRESULT BuildLogonSerialization(const char16_t* domain, const char16_t* user, const char16_t* password,
                                CREDENTIAL_PROVIDER_USAGE_SCENARIO scenario,
                                CREDENTIAL_PROVIDER_CREDENTIAL_SERIALIZATION* serialization) {
  if (serialization == nullptr) return com::E_INVALIDARG;
  char16_t* protected_password = nullptr;
  HRESULT hr = ProtectPasswordIfNeeded(password, scenario, &protected_password);
  KERB_INTERACTIVE_UNLOCK_LOGON logon{};
  if (com::SUCCEEDED(hr)) hr = InitUnlockLogon(domain, user, protected_password, scenario, &logon);
  std::uint8_t* block = nullptr;
  std::uint32_t size = 0;
  if (com::SUCCEEDED(hr)) hr = PackUnlockLogon(logon, &block, &size);
  std::uint32_t package = 0;
  if (com::SUCCEEDED(hr)) hr = LookupNegotiatePackage(&package);
  if (protected_password != nullptr) {
    // Wiped only now because the structure's Password points into this copy until packing is done.
    SecureWipe(protected_password, std::u16string_view(protected_password).size() * sizeof(char16_t));
    com::CoTaskMemFree(protected_password);
  }
  if (com::FAILED(hr)) {
    if (block != nullptr) {
      // The block exists here if the package lookup failed. It holds the password's characters, so
      // it is wiped before it is freed.
      SecureWipe(block, size);
      com::CoTaskMemFree(block);
    }
    return hr;
  }
  serialization->ulAuthenticationPackage = package;
  serialization->clsidCredentialProvider = kClsidLogonTileProvider;
  serialization->cbSerialization = size;
  // The block now belongs to the receiver of the serialization.
  serialization->rgbSerialization = block;
  return com::S_OK;
}

}  // namespace torven::logon
