/*
 * Implements a scriptable COM modality provider whose verify and identify calls first log their
 * arguments, then turn the public script fields into a result VARIANT, an HRESULT and, on a match,
 * real ModalHub objects. Answer settles the VARIANT and HRESULT; MakeMatch builds one match
 * result, and MakeMatches and get_Errors put items into a dispatch collection. The script is read
 * at call time, so a test can change it between calls through the raw pointer from Make. Because
 * matches and collections are created by ProgID, a failed creation comes back as the HRESULT of
 * the call that needed one.
 */
#include "tests/modalhub/modality_provider_double.h"

#include "common/version_error/mhub_error.h"
#include "modalhub/ModalHub/providers/modality_provider_core.h"
#include "platform/com/bstr.h"
#include "platform/com/creation.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace torven::testing {
namespace {

com::HRESULT NewCollection(com::ComPtr<IMHubDispatchCollection>* collection) {
  return com::CreateInstanceByProgId(u"ModalHub.DispatchCollection", com::CLSCTX_ALL, IMHubDispatchCollection::kIid,
                                     collection->ReceiveVoid());
}

}  // namespace

// The returned ComPtr owns the object. `*self` is a plain pointer without a reference of its own,
// so it is valid only while some reference is held, and it is left unwritten when creation fails.
com::ComPtr<IMHubModalityProvider> ModalityProviderDouble::Make(ModalityProviderDouble** self) {
  com::ComPtr<IMHubModalityProvider> made;
  if (com::FAILED(com::ComObject<ModalityProviderDouble>::Create(&made))) return made;
  *self = static_cast<ModalityProviderDouble*>(made.get());
  return made;
}

// The VARIANT and the HRESULT are scripted independently: the VARIANT is filled in even when
// `call_result` is a failure. With the defaults the caller gets VT_BOOL with VARIANT_TRUE and
// S_OK.
com::HRESULT ModalityProviderDouble::Answer(com::VARIANT* result) {
  if (result == nullptr) return com::E_POINTER;
  // VariantInit frees nothing, so `result` is treated as pure output and whatever it held before
  // is overwritten.
  com::VariantInit(result);
  // Text takes precedence over the boolean here, but `matched` still decides in the callers
  // whether match objects are built.
  if (!result_text.empty()) {
    result->vt = com::VT_BSTR;
    // The new BSTR passes to the caller, who frees it by clearing the VARIANT.
    result->bstrVal = com::AllocBstr(result_text);
  } else {
    result->vt = com::VT_BOOL;
    // VARIANT_TRUE is -1, not 1, so the bool is mapped rather than assigned.
    result->boolVal = matched ? com::VARIANT_TRUE : com::VARIANT_FALSE;
  }
  return call_result;
}

// Fills the account and person reached through the new result's getters. Nothing is put back on
// `made`, so this relies on the getters handing out the result's own objects. `*match` is written
// only at the end and then carries the caller's reference.
com::HRESULT ModalityProviderDouble::MakeMatch(modalhub::IMHubMatchResult** match) {
  com::ComPtr<modalhub::IMHubMatchResult> made;
  com::HRESULT hr = com::CreateInstanceByProgId(u"ModalHub.MatchResult", com::CLSCTX_ALL,
                                                modalhub::IMHubMatchResult::kIid, made.ReceiveVoid());
  if (com::FAILED(hr)) return hr;
  com::ComPtr<modalhub::IMHubAccount> held;
  com::ComPtr<modalhub::IMHubPerson> who;
  made->get_Account(held.Receive());
  made->get_Person(who.Receive());
  // These locals own the strings while the setters below borrow them, so they must live until the
  // last put call.
  const com::Bstr d(domain), a(account), p(password), n(person), c(comment);
  held->put_DomainName(d.get());
  held->put_AccountName(a.get());
  held->put_Password(p.get());
  held->put_Authority(authority);
  who->put_Name(n.get());
  who->put_Comment(c.get());
  who->put_PersonID(person_id);
  who->put_SecurityLevel(security_level);
  *match = made.Detach();
  return com::S_OK;
}

// Builds separate match objects that all carry the same scripted account. With `matches` = 2 and
// `non_match_item` set, the collection holds an error, a match and a match, in that order.
com::HRESULT ModalityProviderDouble::MakeMatches(IMHubDispatchCollection** collection) {
  com::ComPtr<IMHubDispatchCollection> made;
  com::HRESULT hr = NewCollection(&made);
  if (com::FAILED(hr)) return hr;
  if (non_match_item) {
    com::ComPtr<modalhub::IMHubError> error;
    MHub::Error::Create(1, u"double", u"not a match", error.Receive());
    made->AddItem(error.get());
  }
  for (int i = 0; i < matches; ++i) {
    com::ComPtr<modalhub::IMHubMatchResult> match;
    // An early return releases the half-filled collection through `made` and leaves `*collection`
    // unwritten.
    if (com::FAILED(hr = MakeMatch(match.Receive()))) return hr;
    made->AddItem(match.get());
  }
  *collection = made.Detach();
  return com::S_OK;
}

com::HRESULT ModalityProviderDouble::VerifyAccount(com::BSTR domain_name, com::BSTR account_name,
                                                   com::LONG operationType, com::VARIANT* result,
                                                   modalhub::IMHubMatchResult** match) {
  // Logged before anything can fail, so a call that ends in E_POINTER still shows up. The -1
  // entries mark arguments this method does not have, and the strings are copied because the BSTRs
  // belong to the caller.
  calls.push_back({"VerifyAccount", -1, std::u16string(com::BstrView(domain_name)),
                   std::u16string(com::BstrView(account_name)), -1, operationType});
  if (network_event) {
    // Sinks are called synchronously before the result is filled in, so they hear of the event
    // before VerifyAccount returns.
    for (const auto& sink : events_.Sinks()) {
      // DISPPARAMS stores positional arguments in reverse, so index 4 is the handler's first
      // parameter. A `network_event` of {7, 1} reaches the handler as (7, 0, 0, 0, 1).
      com::VARIANT arguments[5];
      for (auto& argument : arguments) {
        com::VariantInit(&argument);
        argument.vt = com::VT_I4;
        argument.lVal = 0;
      }
      arguments[4].lVal = network_event->first;   // the result comes first
      arguments[0].lVal = network_event->second;  // the success flag last
      com::DISPPARAMS params{arguments, nullptr, 5, 0};
      // The cast does no QueryInterface, so it relies on each held sink pointer already being an
      // IDispatch one. Invoke's HRESULT is dropped; a failing sink does not change the answer.
      static_cast<com::IDispatch*>(static_cast<void*>(sink.get()))
          ->Invoke(1, com::IID{}, 0, com::DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    }
  }
  const com::HRESULT hr = Answer(result);
  // Only exactly S_OK yields a match object; another success code such as S_FALSE is returned
  // without one. A caller may pass a null `match` and still get the result.
  if (hr == com::S_OK && matched && match != nullptr) return MakeMatch(match);
  return hr;
}

// `matched` with `matches` = 0 returns S_OK and an empty collection, whereas `matched` = false
// builds no collection at all.
com::HRESULT ModalityProviderDouble::IdentifyAccount(com::LONG identityType, com::LONG operationType,
                                                     com::VARIANT* result, IMHubDispatchCollection** matchedAccount) {
  calls.push_back({"IdentifyAccount", -1, {}, {}, identityType, operationType});
  const com::HRESULT hr = Answer(result);
  return hr == com::S_OK && matched ? MakeMatches(matchedAccount) : hr;
}

com::HRESULT ModalityProviderDouble::GroupIdentifyAccount(com::BSTR group, com::LONG identityType,
                                                          com::LONG operationType, com::VARIANT* result,
                                                          IMHubDispatchCollection** matchedAccount) {
  calls.push_back({"GroupIdentifyAccount", -1, std::u16string(com::BstrView(group)), {}, identityType, operationType});
  const com::HRESULT hr = Answer(result);
  return hr == com::S_OK && matched ? MakeMatches(matchedAccount) : hr;
}

// The unnamed parameter is the nomination type; it is not logged, so a test cannot check it from
// `calls`. The nomination name goes into the record's `name`.
com::HRESULT ModalityProviderDouble::SequentialIdentifyAccount(com::LONG groupType, com::BSTR group, com::LONG,
                                                               com::BSTR nominationName, com::LONG identityType,
                                                               com::LONG operationType, com::VARIANT* result,
                                                               IMHubDispatchCollection** matchedAccount) {
  calls.push_back({"SequentialIdentifyAccount", groupType, std::u16string(com::BstrView(group)),
                   std::u16string(com::BstrView(nominationName)), identityType, operationType});
  const com::HRESULT hr = Answer(result);
  return hr == com::S_OK && matched ? MakeMatches(matchedAccount) : hr;
}

// Builds a new collection on each call and leaves the script as it is, so reading the errors does
// not clear them. Two scripted errors plus `non_error_item` give three items, the match result
// last.
com::HRESULT ModalityProviderDouble::get_Errors(IMHubDispatchCollection** ppErrors) {
  com::ComPtr<IMHubDispatchCollection> made;
  com::HRESULT hr = NewCollection(&made);
  if (com::FAILED(hr)) return hr;
  for (const ScriptedError& scripted : errors) {
    com::ComPtr<modalhub::IMHubError> error;
    MHub::Error::Create(scripted.number, u"double", scripted.description.c_str(), error.Receive());
    made->AddItem(error.get());
  }
  if (non_error_item) {
    com::ComPtr<modalhub::IMHubMatchResult> match;
    if (com::FAILED(hr = MakeMatch(match.Receive()))) return hr;
    made->AddItem(match.get());
  }
  *ppErrors = made.Detach();
  return com::S_OK;
}

// The reported status and the HRESULT are separate, so a test can script a call that succeeds
// while its status says otherwise.
com::HRESULT ModalityProviderDouble::OnChangePasswordNotify(com::BSTR domain_name, com::BSTR account_name,
                                                            com::BSTR oldPassword, com::BSTR newPassword,
                                                            com::LONG* result) {
  change_notices.push_back(std::u16string(com::BstrView(domain_name)) + u"|" +
                           std::u16string(com::BstrView(account_name)) + u"|" +
                           std::u16string(com::BstrView(oldPassword)) + u"|" +
                           std::u16string(com::BstrView(newPassword)));
  *result = change_status;
  return change_result;
}

// Keeps only the latest value, unlike the setters below, which append so that a test can check the
// sequence: putting 1 and then 0 leaves {1, 0}.
com::HRESULT ModalityProviderDouble::Initialize(com::BSTR bstrUuid) {
  initialized_with = com::BstrView(bstrUuid);
  return com::S_OK;
}

com::HRESULT ModalityProviderDouble::put_EnableEvaluation(com::LONG newVal) {
  enable_evaluation.push_back(newVal);
  return com::S_OK;
}

com::HRESULT ModalityProviderDouble::get_EvaluationCode(com::ULONG* pVal) {
  *pVal = evaluation_code;
  return com::S_OK;
}

com::HRESULT ModalityProviderDouble::get_NumOfExclusion(com::LONG* pVal) {
  *pVal = excluded;
  return com::S_OK;
}

com::HRESULT ModalityProviderDouble::put_ShowAuthStatus(com::LONG newVal) {
  show_status.push_back(newVal);
  return com::S_OK;
}

// Lists the same `events_` object that FindConnectionPoint returns, so a sink advised by either
// route is one VerifyAccount calls.
com::HRESULT ModalityProviderDouble::EnumConnectionPoints(com::IEnumConnectionPoints** points) {
  return MHub::MakeConnectionPointEnumerator(static_cast<com::IConnectionPointContainer*>(this),
                                             {com::ComPtr<com::IConnectionPoint>(&events_)}, points);
}

com::HRESULT ModalityProviderDouble::FindConnectionPoint(const com::IID& iid, com::IConnectionPoint** point) {
  if (point == nullptr) return com::E_POINTER;
  *point = nullptr;
  if (iid != kNetworkEventIid) return com::CONNECT_E_NOCONNECTION;
  // The caller will release the pointer it receives, so a reference is added before the member's
  // address is handed out.
  events_.AddRef();
  *point = &events_;
  return com::S_OK;
}

}  // namespace torven::testing
