// OnChangePasswordNotify: the stored Windows passwords of an account follow
// its password change, all of an account's records in a domain or none.
#include "modalhub/LocalAuthStore/account_records.h"
#include "modalhub/LocalAuthStore/file_authentication_provider.h"
#include "modalhub/LocalAuthStore/machine_domains.h"
#include "modalhub/LocalAuthStore/record_texts.h"
#include "platform/text.h"

namespace torven::localauth {
namespace {

using platform::Win32Error;

constexpr std::size_t kMaxPasswordLength = 255;
constexpr Win32Error kErrorLogonFailure = 1326;

HRESULT Fail(Win32Error error, com::LONG* result) {
  *result = static_cast<com::LONG>(error);
  return HresultOf(error);
}

}  // namespace

HRESULT CFileAuthenticationProvider::OnChangePasswordNotify(com::BSTR domain, com::BSTR account,
                                                            com::BSTR oldPassword, com::BSTR newPassword,
                                                            com::LONG* result) {
  if (result == nullptr) return com::E_POINTER;
  *result = 0;
  // A null domain would match every domain's records of the account.
  if (domain == nullptr) return com::E_POINTER;
  const std::u16string_view new_password = CText(newPassword);
  // The store keeps 255 characters; a longer one would be cut and later
  // finger logons would fail with it.
  if (new_password.size() > kMaxPasswordLength) return Fail(platform::kErrorInvalidParameter, result);
  // Held across count, find, compare and update, so two changes never lose
  // one another's write.
  auto lock = TrvDbFile::WriteLock::Acquire();
  if (!lock.ok()) return Fail(lock.error(), result);
  return ChangePasswords(CText(domain), CText(account), CText(oldPassword), new_password, result);
}

HRESULT CFileAuthenticationProvider::ChangePasswords(std::u16string_view domain, std::u16string_view account,
                                                     std::u16string_view old_password,
                                                     std::u16string_view new_password, com::LONG* result) {
  TrvDbFile file;
  std::uint16_t count = 0;
  Win32Error error = file.CountRecords(&count);
  if (error != platform::kSuccess) return Fail(error, result);
  std::u16string computer_name;
  error = GetLocalComputerName(&computer_name);
  if (error != platform::kSuccess) return Fail(error, result);
  const std::u16string stored_domain = StoredDomainName(domain, computer_name);
  HRESULT hr = ChangeStoredPassword(file, count, stored_domain, account, old_password, new_password, result);
  if (com::FAILED(hr) || stored_domain == kLocalDomain) return hr;

  // The same domain under its other name form (CORP and corp.example) holds
  // the same account; other trusted domains hold other people.
  std::optional<std::u16string> other;
  error = OtherDomainNameForm(domain, &other);
  if (error != platform::kSuccess) return Fail(error, result);
  if (!other || platform::text::EqualsIgnoringAsciiCase(*other, domain)) return com::S_OK;
  hr = ChangeStoredPassword(file, count, *other, account, old_password, new_password, result);
  if (*result == static_cast<com::LONG>(kErrorNoSuchUser)) {
    *result = 0;
    return com::S_OK;
  }
  return hr;
}

HRESULT CFileAuthenticationProvider::ChangeStoredPassword(const TrvDbFile& file, std::uint16_t count,
                                                          std::u16string_view domain, std::u16string_view account,
                                                          std::u16string_view old_password,
                                                          std::u16string_view new_password, com::LONG* result) {
  Records records(count);
  std::uint16_t found = 0;
  Win32Error error = FindAccountRecords(file, account, domain, records, &found);
  if (error != platform::kSuccess) return Fail(error, result);
  records.resize(found);
  for (TrvDbRecord& record : records) {
    if (!RecordTextEquals(record.password, old_password)) return Fail(kErrorLogonFailure, result);
    if (!record.password.Assign(new_password)) return Fail(platform::kErrorInvalidParameter, result);
  }
  error = file.UpdateRecords(records);
  if (error != platform::kSuccess) return Fail(error, result);
  return com::S_OK;
}

}  // namespace torven::localauth
