// Matching: the practice verification against one stored record, account
// verification and identification through the modality provider, and the
// evaluation of stored templates.
#include "common/evaluation/evaluation_code.h"
#include "common/userdb/trv_db_file.h"
#include "common/wiping/secure_bstr.h"
#include "modalhub/LocalAuthStore/stored_credentials.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "useradmin/manager/trv_db_mng.h"

namespace torven::useradmin {

using com::ComPtr;
using com::FAILED;
using com::S_OK;
using localauth::HresultOf;
using modalhub::IMHubCredential;
using modalhub::IMHubDispatchCollection;
using modalhub::IMHubMatchResult;

namespace {

constexpr com::LONG kPurposeVerify = 1;
constexpr com::LONG kAccountIdentityType = 2;
constexpr com::LONG kOperationLogon = 0;

// `text` into a record field, cut to the field's capacity.
template <std::size_t N>
void AssignCut(TrvDbText<N>& field, std::u16string_view text) {
  // The field is taken to hold N / 2 UTF-16 units, one of them kept free: N = 64 keeps at most 31
  // units. The cut comes first, so Assign's result is dropped.
  static_cast<void>(field.Assign(text.substr(0, N / 2 - 1)));
}

// An out BSTR of `get` into `field`; the copy received is wiped when freed.
template <std::size_t N, class Getter>
HRESULT ReadText(TrvDbText<N>& field, Getter get) {
  SecureBSTR text;
  const HRESULT hr = get(text.Receive());
  if (!FAILED(hr)) AssignCut(field, text.view());
  return hr;
}

// A collection item as a match result: a dispatch pointer, directly or by
// reference, that offers IMHubMatchResult.
ComPtr<IMHubMatchResult> MatchOfItem(const com::VARIANT& item) {
  // Borrowed from the item and not released here; the match returned holds its own reference from
  // QueryInterface. Another variant type, a null pointer or a refused interface gives an empty
  // ComPtr, which callers must test for.
  com::IDispatch* dispatch = nullptr;
  if (item.vt == com::VT_DISPATCH) dispatch = item.pdispVal;
  if (item.vt == (com::VT_DISPATCH | com::VT_BYREF) && item.ppdispVal != nullptr) dispatch = *item.ppdispVal;
  ComPtr<IMHubMatchResult> match;
  if (dispatch != nullptr) dispatch->QueryInterface(IMHubMatchResult::kIid, match.ReceiveVoid());
  return match;
}

HRESULT ResultAsBool(const com::VARIANT& result, bool* value) {
  com::Variant converted;
  // The result may arrive in another variant type: a VT_I4 of 1 becomes VARIANT_TRUE, which is -1,
  // hence the test against 0. A failed conversion leaves the caller's bool alone.
  const HRESULT hr = com::VariantChangeType(converted.get(), &result, 0, com::VT_BOOL);
  if (FAILED(hr)) return hr;
  *value = converted->boolVal != 0;
  return S_OK;
}

}  // namespace

// Makes an empty template object and loads the record into it. When the load fails, `stored` still
// holds the object, so callers go by the HRESULT and not by the pointer.
HRESULT CTRVDbMng::MakeStoredTemplate(const TrvDbRecord& record, ComPtr<IMHubCredential>* stored) {
  const HRESULT hr = Make(u"ModalHub.MHubFingerTemplate", stored);
  return FAILED(hr) ? hr : localauth::LoadCredentialFromRecord(stored->get(), record);
}

// Captures a finger on the held adapter first, then reads the record and has the same adapter
// compare the two. A finger that does not match need not be an error: the call can succeed with
// *matched false.
HRESULT CTRVDbMng::VerifyRecord(std::uint16_t record_id, bool* matched) {
  if (matched == nullptr) return com::E_POINTER;
  *matched = false;
  HRESULT hr = OpenHeldAdapter();
  if (FAILED(hr)) return hr;
  ComPtr<IMHubCredential> captured;
  hr = held_adapter_->GetCredential(kPurposeVerify, captured.Receive());
  // A success code other than S_OK also ends the run here, so no match is tried without a plain
  // S_OK from the capture.
  if (hr != S_OK) {
    CollectAdapterErrors(held_adapter_.get());
    return hr;
  }
  TrvDbRecord record;
  const platform::Win32Error error = TrvDbFile().ReadRecordById(record_id, &record);
  if (error != platform::kSuccess) return HresultOf(error);
  ComPtr<IMHubCredential> stored;
  hr = MakeStoredTemplate(record, &stored);
  if (FAILED(hr)) return hr;
  held_adapter_->put_EnableEvaluation(evaluation_enabled_ ? 1 : 0);
  com::VARIANT_BOOL result = com::VARIANT_FALSE;
  hr = held_adapter_->VerifyMatch(captured.get(), stored.get(), localauth::MatchLevelOf(record), &result);
  if (FAILED(hr)) {
    CollectAdapterErrors(held_adapter_.get());
    return hr;
  }
  com::ULONG code = 0;
  if (!FAILED(held_adapter_->get_EvaluationCode(&code))) evaluation_code_ = code;
  // The verdict is kept beside the match result and does not alter it: *matched follows
  // VerifyMatch alone, so a caller who cares about the filter has to read both.
  filter_verdict_ = static_cast<std::int32_t>(JudgeEvaluationCode(evaluation_code_));
  *matched = result != com::VARIANT_FALSE;
  return hr;
}

// Both account runs start here, so each works on a fresh provider carrying the present evaluation
// setting. The earlier provider is released only once there is a factory to replace it.
HRESULT CTRVDbMng::CreateModalityProvider() {
  ComPtr<modalhub::IMHubModalityProviderFactory> factory;
  HRESULT hr = Make(u"ModalHub.ModalityProviderFactory", &factory);
  if (FAILED(hr)) return hr;
  modality_provider_.Reset();
  const com::Bstr prog_id(u"ModalHub.TorvenModalityProvider");
  hr = factory->CreateModalityProvider(prog_id.get(), modality_provider_.Receive());
  if (!FAILED(hr)) modality_provider_->put_EnableEvaluation(evaluation_enabled_ ? 1 : 0);
  return hr;
}

// After a run: its errors on failure; else the code, the verdict of the
// run's judge, the exclusions and whether the run says it matched.
HRESULT CTRVDbMng::FinishAccountRun(HRESULT hr, const com::VARIANT& result, bool identify, bool* true_result) {
  // A success code other than S_OK is returned as it is; *true_result then keeps the false its
  // callers set, and their `!true_result` test stops them where FAILED would not.
  if (hr != S_OK) {
    CollectProviderErrors(modality_provider_.get());
    return hr;
  }
  com::ULONG code = 0;
  if (!FAILED(modality_provider_->get_EvaluationCode(&code))) evaluation_code_ = code;
  filter_verdict_ = static_cast<std::int32_t>(identify ? JudgeIdentifyEvaluationCode(evaluation_code_)
                                                       : JudgeEvaluationCode(evaluation_code_));
  com::LONG excluded = 0;
  if (!FAILED(modality_provider_->get_NumOfExclusion(&excluded))) exclusions_ = excluded;
  return ResultAsBool(result, true_result);
}

// Success alone does not mean a match: *matched turns true only after the record is filled. On
// failure `record` is not to be used, since FillFromMatch can stop with part of it written.
HRESULT CTRVDbMng::VerifyAccount(std::u16string_view account, std::u16string_view domain, bool* matched,
                                 TrvDbRecord* record) {
  if (matched == nullptr || record == nullptr) return com::E_POINTER;
  *matched = false;
  HRESULT hr = CreateModalityProvider();
  if (FAILED(hr)) return hr;
  const com::Bstr account_text(account);
  const com::Bstr domain_text(domain);
  com::Variant result;
  ComPtr<IMHubMatchResult> match;
  hr = modality_provider_->VerifyAccount(domain_text.get(), account_text.get(), kOperationLogon, result.Receive(),
                                         match.Receive());
  bool true_result = false;
  hr = FinishAccountRun(hr, *result.get(), false, &true_result);
  if (FAILED(hr) || !true_result) return hr;
  if (match.get() == nullptr) return com::E_NOINTERFACE;
  hr = FillFromMatch(match.get(), record);
  *matched = !FAILED(hr);
  return hr;
}

HRESULT CTRVDbMng::IdentifyAccount(bool* matched, TrvDbRecord* record) {
  if (matched == nullptr || record == nullptr) return com::E_POINTER;
  *matched = false;
  HRESULT hr = CreateModalityProvider();
  if (FAILED(hr)) return hr;
  com::Variant result;
  ComPtr<IMHubDispatchCollection> matches;
  hr = modality_provider_->IdentifyAccount(kAccountIdentityType, kOperationLogon, result.Receive(), matches.Receive());
  bool true_result = false;
  hr = FinishAccountRun(hr, *result.get(), true, &true_result);
  if (FAILED(hr) || !true_result) return hr;
  com::LONG count = 0;
  // A positive run without a countable match is reported as no match with S_OK, whereas
  // VerifyAccount returns E_NOINTERFACE when its match is absent.
  if (matches.get() == nullptr || FAILED(matches->get_Count(&count)) || count < 1) return S_OK;
  com::Variant item;
  // Items count from 1, so this is the first match; further ones are not looked at.
  hr = matches->get_Item(1, item.Receive());
  if (FAILED(hr)) return hr;
  const ComPtr<IMHubMatchResult> match = MatchOfItem(*item.get());
  if (match.get() == nullptr) return com::E_NOINTERFACE;
  hr = FillFromMatch(match.get(), record);
  *matched = !FAILED(hr);
  return hr;
}

HRESULT CTRVDbMng::FillFromMatch(IMHubMatchResult* match, TrvDbRecord* record) {
  ComPtr<modalhub::IMHubPerson> person;
  ComPtr<modalhub::IMHubAccount> account;
  match->get_Person(person.Receive());
  match->get_Account(account.Receive());
  // The two pointers are tested instead of the getters' return codes. Both objects are needed: the
  // account gives the logon data, the person the id, name, comment and level.
  if (person.get() == nullptr || account.get() == nullptr) return com::E_NOINTERFACE;
  com::LONG authority = 0;
  com::LONGLONG person_id = 0;
  com::LONG security_level = 0;
  // Each step runs only if the one before succeeded, so hr ends as the first failure. Text goes
  // straight into the record while numbers wait in locals: if get_Password fails, the account and
  // domain names are already written but authority and recordId are not.
  HRESULT hr = ReadText(record->accountName, [&](com::BSTR* text) { return account->get_AccountName(text); });
  if (!FAILED(hr)) hr = account->get_Authority(&authority);
  if (!FAILED(hr)) hr = ReadText(record->domainName, [&](com::BSTR* text) { return account->get_DomainName(text); });
  if (!FAILED(hr)) hr = ReadText(record->password, [&](com::BSTR* text) { return account->get_Password(text); });
  if (!FAILED(hr)) hr = person->get_PersonID(&person_id);
  if (!FAILED(hr)) hr = ReadText(record->personName, [&](com::BSTR* text) { return person->get_Name(text); });
  if (!FAILED(hr)) hr = ReadText(record->comment, [&](com::BSTR* text) { return person->get_Comment(text); });
  if (!FAILED(hr)) hr = person->get_SecurityLevel(&security_level);
  if (FAILED(hr)) return hr;
  record->authority = static_cast<std::uint16_t>(authority);
  // Only the low 16 bits of the person id are kept: 0x10005 gives record 5.
  record->recordId = static_cast<std::uint16_t>(person_id & 0xFFFF);
  record->verifyEnabled = security_level != 0 ? 1 : 0;
  record->securityLevel = static_cast<std::uint16_t>(security_level);
  return S_OK;
}

HRESULT CTRVDbMng::OpenEvaluationAdapter() {
  evaluation_adapter_.Reset();
  HRESULT hr = Make(u"ModalHub.Q410DeviceAdapter", &evaluation_adapter_);
  if (FAILED(hr)) return hr;
  hr = evaluation_adapter_->Open();
  if (FAILED(hr)) {
    // The errors are read from the adapter, so this comes before the Reset. Dropping the adapter
    // lets a null pointer mean "not open", which both EvaluateStoredTemplate overloads answer with
    // E_FAIL.
    CollectAdapterErrors(evaluation_adapter_.get());
    evaluation_adapter_.Reset();
  }
  return hr;
}

HRESULT CTRVDbMng::EvaluateStoredTemplate(std::uint16_t record_id, com::LONG* verdict) {
  if (evaluation_adapter_.get() == nullptr) return com::E_FAIL;
  TrvDbRecord record;
  const platform::Win32Error error = TrvDbFile().ReadRecordById(record_id, &record);
  if (error != platform::kSuccess) return HresultOf(error);
  return EvaluateStoredTemplate(record, verdict);
}

HRESULT CTRVDbMng::EvaluateStoredTemplate(const TrvDbRecord& record, com::LONG* verdict) {
  if (verdict == nullptr) return com::E_POINTER;
  if (evaluation_adapter_.get() == nullptr) return com::E_FAIL;
  ComPtr<IMHubCredential> stored;
  HRESULT hr = MakeStoredTemplate(record, &stored);
  if (FAILED(hr)) return hr;
  // Stays -1 if the call succeeds without writing it, and that counts as rejected below: 1 gives a
  // warning, 2 and 3 pass, and any other value, such as 0 or 4, is rejected.
  com::LONG clearness = -1;
  hr = evaluation_adapter_->EvaluateTemplate(stored.get(), &clearness);
  if (FAILED(hr)) {
    CollectAdapterErrors(evaluation_adapter_.get());
    return hr;
  }
  *verdict = clearness == 1 ? kVerdictWarning : (clearness == 2 || clearness == 3) ? kVerdictPassed : kVerdictRejected;
  return hr;
}

}  // namespace torven::useradmin
