/*
 * Matches a captured finger to a stored account and hands back that account's data. VerifyAccount
 * loads one account's enabled records and tries them in turn; IdentifyAccount gives the adapter a
 * whole population and maps the candidate it returns back to a record by ID. Both fill a match
 * result through FillMatchResult, and both answer S_OK with *matched false when nobody fits.
 * Failures gather in errors_, which the next working call clears, so they have to be fetched
 * before it.
 */
#include "modalhub/LocalAuthStore/file_authentication_provider.h"

#include <algorithm>
#include <string>

#include "common/version_error/mhub_error.h"
#include "common/version_error/mhub_version.h"
#include "modalhub/LocalAuthStore/account_records.h"
#include "modalhub/LocalAuthStore/machine_domains.h"
#include "modalhub/LocalAuthStore/record_texts.h"
#include "modalhub/LocalAuthStore/stored_credentials.h"
#include "platform/com/creation.h"
#include "platform/com/guid_text.h"
#include "platform/com/variant.h"

namespace torven::localauth {
namespace {

using com::E_NOINTERFACE;
using com::E_NOTIMPL;
using com::E_POINTER;
using com::FAILED;
using com::S_OK;
using com::SUCCEEDED;
using com::VARIANT_BOOL;
using platform::Win32Error;

constexpr com::LONG kIdentifyOneToMany = 1;
// Only one candidate is asked for, which is why FirstCandidate looks no further than item 1.
constexpr com::LONG kOneCandidate = 1;

// The interface ID comes from the pointer's own type, so the two cannot disagree.
template <class Interface>
HRESULT CreateByProgId(const char16_t* prog_id, com::ComPtr<Interface>* object) {
  return com::CreateInstanceByProgId(prog_id, com::CLSCTX_ALL, Interface::kIid, object->ReceiveVoid());
}

// The first candidate as a credential, or null when it is none.
com::ComPtr<IMHubCredential> FirstCandidate(IMHubDispatchCollection* candidates, HRESULT* hr) {
  // Two outcomes are kept apart: *hr fails only when the item cannot be fetched, while an item
  // that is no credential gives null with *hr still a success. BuildMatchResults treats the second
  // as no match.
  com::ComPtr<IMHubCredential> credential;
  com::Variant item;
  *hr = candidates->get_Item(1, item.Receive());
  if (FAILED(*hr)) return credential;
  // Converting to VT_UNKNOWN accepts an item held as IDispatch as well as one held as IUnknown.
  com::Variant unknown;
  if (FAILED(com::VariantChangeType(unknown.get(), item.get(), 0, com::VT_UNKNOWN)) || unknown->punkVal == nullptr) {
    return credential;
  }
  unknown->punkVal->QueryInterface(IMHubCredential::kIid, credential.ReceiveVoid());
  return credential;
}

// Copies a record into the account and person objects that the match result already owns. The puts
// form a chain in which each runs only if the one before succeeded, so hr ends as the first
// failure; the result may then be partly filled and the callers drop it.
HRESULT FillMatchResult(IMHubMatchResult* match, const TrvDbRecord& record) {
  std::u16string computer_name;
  const Win32Error error = GetLocalComputerName(&computer_name);
  if (error != platform::kSuccess) return com::HRESULT_FROM_WIN32(error);
  com::ComPtr<modalhub::IMHubAccount> account;
  com::ComPtr<modalhub::IMHubPerson> person;
  HRESULT hr = match->get_Account(account.Receive());
  if (FAILED(hr)) return hr;
  hr = match->get_Person(person.Receive());
  if (FAILED(hr)) return hr;
  // A getter may succeed and still give null, which would crash the puts below.
  if (account.get() == nullptr || person.get() == nullptr) return E_NOINTERFACE;

  const com::Bstr domain(ReportedDomainName(record.domainName.Text(), computer_name));
  hr = PutRecordText(record.accountName, [&](com::BSTR text) { return account->put_AccountName(text); });
  if (SUCCEEDED(hr)) hr = account->put_DomainName(domain.get());
  if (SUCCEEDED(hr)) hr = PutRecordText(record.password, [&](com::BSTR text) { return account->put_Password(text); });
  if (SUCCEEDED(hr)) hr = account->put_Authority(record.authority);
  if (SUCCEEDED(hr)) hr = person->put_PersonID(record.recordId);
  if (SUCCEEDED(hr)) hr = PutRecordText(record.personName, [&](com::BSTR text) { return person->put_Name(text); });
  // A record with verification off reports level 0 whatever it stores. VerifyAccount's records are
  // filtered beforehand, so this case can come only from IdentifyAccount.
  if (SUCCEEDED(hr)) hr = person->put_SecurityLevel(record.verifyEnabled != 0 ? record.securityLevel : 0);
  if (SUCCEEDED(hr)) hr = PutRecordText(record.comment, [&](com::BSTR text) { return person->put_Comment(text); });
  return hr;
}

}  // namespace

// Has to succeed before any other call, since the methods use errors_ without a null check.
HRESULT CFileAuthenticationProvider::Construct() { return CreateByProgId(u"ModalHub.DispatchCollection", &errors_); }

void* CFileAuthenticationProvider::FindInterface(const com::IID& iid) {
  if (iid == modalhub::IMHubAuthenticationProvider::kIid) {
    return static_cast<modalhub::IMHubAuthenticationProvider*>(this);
  }
  // IMHubProvider and IDispatch can be reached through both bases, so one has to be picked; using
  // the same one each time gives clients a stable pointer. The casts matter because the result is
  // a void*, and the two bases lie at different addresses.
  if (iid == modalhub::IFileAuthenticationProvider::kIid || iid == modalhub::IMHubProvider::kIid ||
      iid == com::IDispatch::kIid) {
    return static_cast<modalhub::IFileAuthenticationProvider*>(this);
  }
  return nullptr;
}

// If the error object itself cannot be made, nothing is added and the caller still returns its own
// HRESULT.
void CFileAuthenticationProvider::ReportError(HRESULT hr) {
  com::ComPtr<modalhub::IMHubError> error;
  if (SUCCEEDED(MHub::Error::CreateFromNumber(modalhub::CLSID_FileAuthenticationProvider, hr, error.Receive()))) {
    errors_->AddItem(error.get());
  }
}

// Hands back the same code, so that a failing path can record and return in one statement.
HRESULT CFileAuthenticationProvider::Report(HRESULT hr) {
  ReportError(hr);
  return hr;
}

// Takes over the adapter's own, more detailed errors. Callers then return the adapter's HRESULT
// without Report, which would list the same failure twice.
void CFileAuthenticationProvider::AppendErrorsOf(IMHubDeviceAdapter* adapter) {
  com::ComPtr<IMHubDispatchCollection> theirs;
  if (SUCCEEDED(adapter->get_Errors(theirs.Receive())) && theirs.get() != nullptr) errors_->Append(theirs.get());
}

HRESULT CFileAuthenticationProvider::GetVersion(modalhub::IMHubVersion** ppVersion) {
  errors_->Clear();
  const HRESULT hr = MHub::Version::Create(modalhub::CLSID_FileAuthenticationProvider, 1, 0, ppVersion);
  return FAILED(hr) ? Report(hr) : hr;
}

// There is nothing to open, as each lookup makes its own TrvDbFile. S_FALSE is a success code, so
// SUCCEEDED holds for the caller.
HRESULT CFileAuthenticationProvider::Open() {
  errors_->Clear();
  return com::S_FALSE;
}

HRESULT CFileAuthenticationProvider::Close() {
  errors_->Clear();
  return com::S_FALSE;
}

// Hands out the live collection with a reference that the caller must release. It is no copy: the
// next call that clears errors_ empties it in the caller's hands too. For the same reason this
// getter must not clear.
HRESULT CFileAuthenticationProvider::get_Errors(IMHubDispatchCollection** pVal) {
  if (pVal == nullptr) return E_POINTER;
  errors_->AddRef();
  *pVal = errors_.get();
  return S_OK;
}

// `result` is written only on a match, so *matched has to be read first.
HRESULT CFileAuthenticationProvider::VerifyAccount(com::BSTR domain, com::BSTR account, IMHubCredential* credential,
                                                   IMHubDeviceAdapter* adapter, com::LONG /*operationType*/,
                                                   VARIANT_BOOL* matched, IMHubMatchResult** result) {
  errors_->Clear();
  if (domain == nullptr || account == nullptr || credential == nullptr || adapter == nullptr || matched == nullptr ||
      result == nullptr) {
    return Report(E_POINTER);
  }
  *matched = com::VARIANT_FALSE;
  Records records;
  const std::uint32_t code = LoadAccountRecords(records, com::BstrView(domain), com::BstrView(account));
  // An unknown account is an ordinary "no match", the same answer as for a finger that does not
  // fit.
  if (code == kErrorNoSuchUser) return S_OK;
  if (code != platform::kSuccess) return Report(HresultOf(code));
  return VerifyStoredTemplates(records, adapter, credential, matched, result);
}

std::uint32_t CFileAuthenticationProvider::LoadAccountRecords(Records& records, std::u16string_view domain,
                                                              std::u16string_view account) {
  TrvDbFile file;
  std::uint16_t count = 0;
  Win32Error error = file.CountRecords(&count);
  if (error != platform::kSuccess) return error;
  std::u16string computer_name;
  error = GetLocalComputerName(&computer_name);
  // Already an HRESULT, unlike the Win32 codes returned elsewhere here; VerifyAccount passes
  // either kind through HresultOf.
  if (error != platform::kSuccess) return static_cast<std::uint32_t>(com::HRESULT_FROM_WIN32(error));
  // Room for the whole database, the most one account could have. With 12 records in the file, 2
  // found and 1 of them disabled, the vector goes from 12 to 2 to 1. A count of 0 leaves an empty
  // span, for which FindAccountRecords turns "no such user" into an invalid-parameter error.
  records.resize(count);
  std::uint16_t found = 0;
  error = FindAccountRecords(file, account, StoredDomainName(domain, computer_name), records, &found);
  if (error != platform::kSuccess) return error;
  records.resize(found);
  // An account whose records are all disabled ends up empty but successful, and so verifies as no
  // match.
  std::erase_if(records, [](const TrvDbRecord& record) { return record.verifyEnabled == 0; });
  return platform::kSuccess;
}

HRESULT CFileAuthenticationProvider::VerifyStoredTemplates(const Records& records, IMHubDeviceAdapter* adapter,
                                                           IMHubCredential* captured, VARIANT_BOOL* matched,
                                                           IMHubMatchResult** result) {
  // One credential object serves the whole loop, each record being loaded over the previous one.
  com::ComPtr<IMHubCredential> stored;
  HRESULT hr = CreateByProgId(u"ModalHub.Credential", &stored);
  if (FAILED(hr)) return Report(hr);
  const TrvDbRecord* hit = nullptr;
  for (const TrvDbRecord& record : records) {
    hr = LoadCredentialFromRecord(stored.get(), record);
    if (FAILED(hr)) return Report(hr);
    // Each record brings its own match level, and the first match wins, so later records are not
    // compared.
    hr = adapter->VerifyMatch(captured, stored.get(), MatchLevelOf(record), matched);
    // A failed comparison ends the search instead of moving on to the next record.
    if (FAILED(hr)) {
      AppendErrorsOf(adapter);
      return hr;
    }
    if (*matched != com::VARIANT_FALSE) {
      hit = &record;
      break;
    }
  }
  // Also the way out when there are no records; *matched is then still the false set by
  // VerifyAccount.
  if (hit == nullptr) return S_OK;
  com::ComPtr<IMHubMatchResult> match;
  hr = CreateByProgId(u"ModalHub.MatchResult", &match);
  if (SUCCEEDED(hr)) hr = FillMatchResult(match.get(), *hit);
  if (FAILED(hr)) return Report(hr);
  *result = match.Detach();
  return S_OK;
}

HRESULT CFileAuthenticationProvider::IdentifyAccount(IMHubCredential* credential, IMHubDeviceAdapter* adapter,
                                                     com::LONG /*operationType*/, VARIANT_BOOL* matched,
                                                     IMHubDispatchCollection** matches) {
  errors_->Clear();
  if (credential == nullptr || adapter == nullptr || matched == nullptr || matches == nullptr) {
    return Report(E_POINTER);
  }
  *matched = com::VARIANT_FALSE;
  com::ComPtr<IMHubDispatchCollection> output;
  com::ComPtr<IMHubDispatchCollection> population;
  HRESULT hr = CreateByProgId(u"ModalHub.DispatchCollection", &output);
  if (SUCCEEDED(hr)) hr = CreateByProgId(u"ModalHub.DispatchCollection", &population);
  if (FAILED(hr)) return Report(hr);
  Records records;
  const Win32Error error = LoadAllRecords(records);
  if (error != platform::kSuccess) return Report(HresultOf(error));
  hr = BuildCredentialCollection(records, population.get());
  if (FAILED(hr)) return Report(hr);

  com::ComPtr<IMHubDispatchCollection> candidates;
  hr = adapter->IdentifyMatch(credential, population.get(), kIdentifyOneToMany, kOneCandidate, candidates.Receive());
  if (FAILED(hr)) {
    AppendErrorsOf(adapter);
    return hr;
  }
  com::LONG count = 0;
  // A null collection counts as no candidates.
  if (candidates.get() != nullptr) {
    hr = candidates->get_Count(&count);
    if (FAILED(hr)) return Report(hr);
  }
  if (count < 1) return S_OK;
  bool found = false;
  hr = BuildMatchResults(records, candidates.get(), output.get(), &found);
  if (FAILED(hr)) return Report(hr);
  // The candidate led to no stored record. *matched turns true only below, once the output is
  // complete, so a failure on the way leaves it false.
  if (!found) return S_OK;
  *matched = com::VARIANT_TRUE;
  *matches = output.Detach();
  return S_OK;
}

HRESULT CFileAuthenticationProvider::BuildMatchResults(const Records& records, IMHubDispatchCollection* candidates,
                                                       IMHubDispatchCollection* output, bool* found) {
  *found = false;
  HRESULT hr = S_OK;
  const com::ComPtr<IMHubCredential> candidate = FirstCandidate(candidates, &hr);
  if (FAILED(hr)) return hr;
  com::LONGLONG id = -1;
  // A candidate without a readable ID cannot be traced to a record, which is no match and not an
  // error.
  if (candidate.get() == nullptr || FAILED(candidate->get_ID(&id))) return S_OK;
  // Works only if the population's credentials carry their record's recordId as ID.
  const auto record = std::find_if(records.begin(), records.end(),
                                   [id](const TrvDbRecord& stored) { return stored.recordId == id; });
  if (record == records.end()) return S_OK;
  com::ComPtr<IMHubMatchResult> match;
  hr = CreateByProgId(u"ModalHub.MatchResult", &match);
  if (SUCCEEDED(hr)) hr = FillMatchResult(match.get(), *record);
  if (SUCCEEDED(hr)) hr = output->AddItem(match.get());
  *found = SUCCEEDED(hr);
  return hr;
}

// This call and the four after it answer E_NOTIMPL without touching their arguments or errors_, so
// outputs keep whatever the caller put there.
HRESULT CFileAuthenticationProvider::GroupIdentifyAccount(com::BSTR, IMHubCredential*, IMHubDeviceAdapter*, com::LONG,
                                                          VARIANT_BOOL*, IMHubDispatchCollection**) {
  return E_NOTIMPL;
}

HRESULT CFileAuthenticationProvider::GetVxMasterData(com::BSTR, com::BSTR, com::BSTR, com::LONG*,
                                                     IMHubDispatchCollection**) {
  return E_NOTIMPL;
}

HRESULT CFileAuthenticationProvider::GetVxInputData(com::LONGLONG, com::BSTR, com::BSTR, com::LONG, IMHubCredential*,
                                                    VARIANT_BOOL*, modalhub::IMHubVxInputData**) {
  return E_NOTIMPL;
}

HRESULT CFileAuthenticationProvider::GetVxAutoInputData(com::LONGLONG, com::BSTR, com::BSTR, com::LONG, VARIANT_BOOL*,
                                                        modalhub::IMHubVxInputData**) {
  return E_NOTIMPL;
}

HRESULT CFileAuthenticationProvider::SequentialIdentifyAccount(IMHubCredential*, IMHubDeviceAdapter*, com::LONG,
                                                               com::LONG, com::BSTR, com::LONG, com::BSTR,
                                                               com::LONGLONG*, com::LONGLONG*, com::LONGLONG*,
                                                               com::LONG*, IMHubDispatchCollection**) {
  return E_NOTIMPL;
}

HRESULT CFileAuthenticationProvider::put_ShowAuthStatus(com::LONG newVal) {
  show_auth_status_ = newVal;
  return S_OK;
}

}  // namespace torven::localauth
