/*
 * Carries out one logon attempt and turns its outcome into an HRESULT, event log entries and the
 * text for the user. Authenticate hands the run to RunMode, which picks password, verification or
 * identification by the mode; the two modality paths pass their result through JudgedOutcome,
 * which applies the capture filter. S_OK means a match whose account can be read, kFailedMatch a
 * refused one, and a positive status goes back to the caller untouched. The AuthRun carries the
 * inputs, the result fields and the LockOut that Authenticate updates. Authenticate does not ask
 * IsLocked itself.
 */
#include "logon/common/auth_run/auth_run.h"

#include "common/evaluation/evaluation_code.h"
#include "common/settings/setting.h"
#include "logon/common/auth_run/provider_errors.h"
#include "logon/common/module_resources.h"
#include "logon/common/screen/error_text.h"
#include "logon/common/screen/scrn_cred.h"
#include "logon/common/settings/filter_judgement.h"
#include "logon/common/text/format_pattern.h"
#include "logon/common/winlogon/winlogon_values.h"
#include "platform/com/connection_point.h"
#include "platform/com/creation.h"
#include "platform/clock.h"
#include "platform/com/variant.h"

namespace torven::logon {

using com::ComPtr;
using com::HRESULT;
using modalhub::IMHubDispatchCollection;
using modalhub::IMHubMatchResult;
using modalhub::IMHubModalityProvider;

namespace {

constexpr char16_t kFactoryProgId[] = u"ModalHub.ModalityProviderFactory";

// The VARIANT as a bool, or its conversion error.
HRESULT ResultAsBool(const com::VARIANT& result, bool& value) {
  // Converts into a separate VARIANT, so the caller's result stays as it was; `value` is written
  // only on success.
  com::Variant converted;
  const HRESULT hr = com::VariantChangeType(converted.get(), &result, 0, com::VT_BOOL);
  if (com::FAILED(hr)) return hr;
  // A true VARIANT_BOOL is -1, not 1, hence the comparison with 0.
  value = converted->boolVal != 0;
  return com::S_OK;
}

std::u16string FilterMessage(const AuthRunIds& ids, const FilterJudgement& judgement) {
  // The judgement names its message by a common id, while the text comes from the string id that
  // this run supplies for it. An id outside the three gives an empty text.
  std::uint32_t id = 0;
  switch (judgement.message_id) {
    case kIdsFilterWarning: id = ids.filter_warning; break;
    case kIdsFilterRejected: id = ids.filter_rejected; break;
    case kIdsFilterExcluded: id = ids.filter_excluded; break;
    default: return {};
  }
  return FilterMessageText({judgement.match, id, judgement.argument});
}

void CollectProviderErrors(IMHubModalityProvider* provider, std::u16string& detail) {
  ComPtr<IMHubDispatchCollection> errors;
  // When no errors can be had, `detail` stays as it is, and Authenticate falls back to the text of
  // the HRESULT if it is empty.
  if (com::SUCCEEDED(provider->get_Errors(errors.Receive())) && errors) CollectErrorTexts(errors.get(), detail);
}

std::u16string ErrorDetail(HRESULT hr) { return GetErrorText(static_cast<std::uint32_t>(hr)); }

// A success entry: the logon target, user and registered name, then the
// run's own detail.
std::u16string FormatMatchDetail(const AuthOutput& output, std::u16string_view person, std::u16string_view detail) {
  // Reads the domain and user from `output`, so ReadAccount must have filled it first.
  return FormatLogonTarget(output.domain.view(), output.user.view(), person) + std::u16string(detail);
}

// The outcome of a verification or identification call: its failure with
// the provider's error texts, another status as it is, else the VARIANT's
// verdict after the filter judgement of the capture.
HRESULT JudgedOutcome(AuthRun& run, IMHubModalityProvider* provider, HRESULT call, const com::VARIANT& result,
                      bool identification, std::u16string& detail) {
  if (com::FAILED(call)) {
    CollectProviderErrors(provider, detail);
    return call;
  }
  // Returns before the results are recorded, so they keep the values Authenticate reset them to.
  if (call != com::S_OK) return call;
  com::ULONG code = 0;
  provider->get_EvaluationCode(&code);
  com::LONG excluded = 0;
  if (identification) provider->get_NumOfExclusion(&excluded);
  // Recorded before the VARIANT is converted and the match is decided, because Authenticate
  // consults these fields when it chooses the message for a failed run.
  run.results.evaluation_code = code;
  run.results.filter_verdict = static_cast<std::int32_t>(identification ? JudgeIdentifyEvaluationCode(code)
                                                                        : JudgeEvaluationCode(code));
  run.results.excluded_fingers = excluded;
  run.results.level0 = GetFilterLevel0(code);
  bool matched = false;
  const HRESULT hr = ResultAsBool(result, matched);
  if (com::FAILED(hr)) return hr;
  const FilterJudgement judgement =
      identification ? JudgeIdentificationFilter(code, excluded) : JudgeVerificationFilter(code);
  // The filter can only take a match away. A capture it accepts still fails when the provider's
  // own verdict is false.
  if (!judgement.match) matched = false;
  // This also happens for a match: a warning then travels in `detail` and ends up behind the
  // account in the success entry.
  if (judgement.message_id != 0) detail = FilterMessage(run.ids, judgement);
  return matched ? com::S_OK : kFailedMatch;
}

// The result of a run that ended in a call's S_OK: the match collection's
// first item for an identification.
HRESULT FirstMatch(IMHubDispatchCollection* matches, ComPtr<IMHubMatchResult>* match) {
  com::LONG count = 0;
  // A successful identification with no collection or an empty one counts as an error, since there
  // would be no account to log on with.
  if (matches == nullptr || com::FAILED(matches->get_Count(&count)) || count < 1) return com::E_FAIL;
  com::Variant item;
  // Items are numbered from 1, so this is the first one; the count check above guarantees that it
  // exists.
  const HRESULT hr = matches->get_Item(1, item.Receive());
  if (com::FAILED(hr)) return hr;
  return QueryItemObject(*item.get(), IMHubMatchResult::kIid, match->ReceiveVoid());
}

HRESULT RunMode(AuthRun& run, ComPtr<IMHubMatchResult>* match, std::u16string& detail) {
  // Taken before a modality provider is created, so a password logon does not depend on one being
  // installed or configured.
  if (run.inputs.mode == 2) return RunPassword(run, match, detail);
  ComPtr<IMHubModalityProvider> provider;
  const HRESULT hr = run.create_provider(&provider);
  if (com::FAILED(hr)) return hr;
  // Covers a creator that reports success but delivers no object.
  if (!provider) return com::E_POINTER;
  // Only done when the inputs name a BSP, and before the provider is used for anything else.
  if (!run.inputs.bsp_uuid.empty()) {
    const com::Bstr uuid(run.inputs.bsp_uuid);
    provider->Initialize(uuid.get());
  }
  if (run.show_auth_status) {
    std::uint32_t show = 0;
    // Only a setting that can be read and equals 1 turns the display on; a failed read or a value
    // of 2 turns it off. Without run.show_auth_status the provider's property is not touched at
    // all.
    const bool shown = MHubCredProvSetting().GetShowAuthStatus(show) == platform::kSuccess && show == 1;
    provider->put_ShowAuthStatus(shown ? 1 : 0);
  }
  // Authenticate has limited the mode to 0..2 and 2 has returned above, so whatever is not 0 here
  // is 1, identification.
  return run.inputs.mode == 0 ? RunVerify(run, provider.get(), match, detail)
                              : RunIdentify(run, provider.get(), match, detail);
}

}  // namespace

// Works in two steps: the factory is created by its fixed ProgID, then it is asked for the
// provider whose ProgID stands in the settings.
HRESULT CreateConfiguredModalityProvider(ComPtr<IMHubModalityProvider>* provider) {
  if (provider == nullptr) return com::E_POINTER;
  ComPtr<modalhub::IMHubModalityProviderFactory> factory;
  HRESULT hr = com::CreateInstanceByProgId(kFactoryProgId, com::CLSCTX_ALL, modalhub::IMHubModalityProviderFactory::kIid,
                                           factory.ReceiveVoid());
  if (com::FAILED(hr)) return hr;
  std::u16string prog_id;
  if (const auto error = MHubCredProvSetting().GetProvider(prog_id); error != platform::kSuccess) {
    // The settings report Win32 error codes, which must become a failing HRESULT for callers that
    // test with FAILED.
    return com::HRESULT_FROM_WIN32(error);
  }
  const com::Bstr name(prog_id);
  return factory->CreateModalityProvider(name.get(), provider->Receive());
}

HRESULT CreatePasswordProvider(ComPtr<IQuorvexPasswordProvider>* provider) {
  return com::CreateInstanceByProgId(kPasswordProviderProgId, com::CLSCTX_ALL, IQuorvexPasswordProvider::kIid,
                                     provider->ReceiveVoid());
}

bool LockOut::IsLocked() {
  const std::uint64_t until = end_.load();
  // An end time of 0 stands for "no lock".
  if (until == 0) return false;
  if (platform::clock::FileTimeNow() < until) return true;
  // An expired lock also clears the count. Otherwise the count would still be at the threshold,
  // and the next single failure would lock again.
  ResetFailures();
  return false;
}

void LockOut::ResetFailures() {
  failures_.store(0);
  end_.store(0);
}

// Counts one failed match and starts the lock when the threshold is reached. The settings are read
// anew for each failure, so a changed threshold applies at once. If the threshold cannot be read,
// the failure is not counted.
void LockOut::CountFailure(const MHubEventLog& log) {
  const MHubCredProvSetting setting;
  std::uint32_t threshold = 0;
  if (setting.GetLockThreshold(threshold) != platform::kSuccess) return;
  // fetch_add returns the old count, hence the + 1. With a threshold of 3, the third failure finds
  // 2, makes 3 and goes on to lock; the second makes 2 and returns here.
  if (failures_.fetch_add(1) + 1 < threshold) return;
  std::uint64_t period = 0;
  if (setting.GetLockPeriod(period) != platform::kSuccess) return;
  // The period is added to a FileTimeNow value, so it must be in the same unit. A further failure
  // counted while the number is at or over the threshold moves the end forward again.
  end_.store(platform::clock::FileTimeNow() + period);
  log.Report(9);
}

void ApplyFilterSetting(IMHubModalityProvider* provider) {
  std::uint32_t enable = 0;
  if (MHub::CFilterSetting().GetEnable(enable) != platform::kSuccess) enable = 0;
  // Sent in both cases, so that an unreadable setting or any value other than 1 switches the
  // evaluation off explicitly.
  provider->put_EnableEvaluation(enable == 1 ? 1 : 0);
}

HRESULT RunVerify(AuthRun& run, IMHubModalityProvider* provider, ComPtr<IMHubMatchResult>* match,
                  std::u16string& detail) {
  if (provider == nullptr || match == nullptr) return com::E_POINTER;
  com::Variant result;
  HRESULT hr;
  {
    // The block ends the event subscription before the outcome is judged. `advice` is declared
    // after `logger` and so is destroyed first; the other order would leave the provider connected
    // to a sink that no longer exists.
    CacheLogger logger(run.security_log);
    const com::SinkAdvice advice(provider, INetworkAuthenticationProviderEvent::kIid, &logger);
    // Must come before the verification call, as JudgedOutcome reads the evaluation code that
    // belongs to that capture.
    ApplyFilterSetting(provider);
    const com::Bstr domain(run.inputs.domain);
    const com::Bstr user(run.inputs.user);
    hr = provider->VerifyAccount(domain.get(), user.get(), run.inputs.operation_type, result.Receive(),
                                 match->Receive());
  }
  return JudgedOutcome(run, provider, hr, *result.get(), false, detail);
}

HRESULT RunIdentify(AuthRun& run, IMHubModalityProvider* provider, ComPtr<IMHubMatchResult>* match,
                    std::u16string& detail) {
  if (provider == nullptr || match == nullptr) return com::E_POINTER;
  ApplyFilterSetting(provider);
  const AuthRunInputs& in = run.inputs;
  const com::Bstr group(in.group_mode ? in.group : std::u16string());
  const com::Bstr empty(u"");
  com::Variant result;
  ComPtr<IMHubDispatchCollection> matches;
  HRESULT hr;
  // Sequential mode is tested first and covers group mode too, by passing 2 and the group instead
  // of 0 and an empty name. The other two calls apply only when it is off.
  if (in.sequential_mode) {
    hr = provider->SequentialIdentifyAccount(in.group_mode ? 2 : 0, group.get(), 0, empty.get(), 1,
                                             in.operation_type, result.Receive(), matches.Receive());
  } else if (in.group_mode) {
    hr = provider->GroupIdentifyAccount(group.get(), 1, in.operation_type, result.Receive(), matches.Receive());
  } else {
    hr = provider->IdentifyAccount(1, in.operation_type, result.Receive(), matches.Receive());
  }
  hr = JudgedOutcome(run, provider, hr, *result.get(), true, detail);
  // Besides failures, this stops kFailedMatch and other statuses, so `match` is set only for a run
  // that passed the filter.
  if (hr != com::S_OK) return hr;
  return FirstMatch(matches.get(), match);
}

// Follows the same pattern as JudgedOutcome, but without the filter: no capture is involved, so
// run.results keeps its reset values. `match` receives the account directly, as there is no
// collection to pick from.
HRESULT RunPassword(AuthRun& run, ComPtr<IMHubMatchResult>* match, std::u16string& detail) {
  if (match == nullptr) return com::E_POINTER;
  ComPtr<IQuorvexPasswordProvider> provider;
  HRESULT hr = run.create_password_provider(&provider);
  if (com::FAILED(hr)) return hr;
  if (!provider) return com::E_POINTER;
  const com::Bstr domain(run.inputs.domain);
  const com::Bstr user(run.inputs.user);
  const com::Bstr password(run.inputs.password.view());  // zeroed when freed
  com::Variant result;
  hr = provider->Verify(domain.get(), user.get(), password.get(), run.inputs.operation_type, result.Receive(),
                        match->Receive());
  if (com::FAILED(hr)) {
    ComPtr<IMHubDispatchCollection> errors;
    if (com::SUCCEEDED(provider->get_Errors(errors.Receive())) && errors) CollectErrorTexts(errors.get(), detail);
    return hr;
  }
  // As in JudgedOutcome, a success status other than S_OK goes back without a look at the VARIANT.
  if (hr != com::S_OK) return hr;
  bool matched = false;
  hr = ResultAsBool(*result.get(), matched);
  if (com::FAILED(hr)) return hr;
  return matched ? com::S_OK : kFailedMatch;
}

HRESULT ReadAccount(IMHubMatchResult* match, AuthOutput& output, std::u16string& person) {
  if (match == nullptr) return com::E_POINTER;
  ComPtr<modalhub::IMHubAccount> account;
  HRESULT hr = match->get_Account(account.Receive());
  if (com::FAILED(hr)) return hr;
  if (!account) return com::E_POINTER;
  // The three account fields are required, and the first failure ends the reading. Fields read
  // before it stay in `output`, so the caller has to clear them.
  if (com::FAILED(hr = account->get_DomainName(output.domain.Receive()))) return hr;
  if (com::FAILED(hr = account->get_AccountName(output.user.Receive()))) return hr;
  if (com::FAILED(hr = account->get_Password(output.password.Receive()))) return hr;
  // The person's name only serves the log entry, so a missing one leaves the text empty and does
  // not fail the logon.
  person.clear();
  ComPtr<modalhub::IMHubPerson> who;
  if (com::SUCCEEDED(match->get_Person(who.Receive())) && who) {
    com::Bstr name;
    if (com::SUCCEEDED(who->get_Name(name.Receive()))) person = name.view();
  }
  return com::S_OK;
}

void ReportAuthEvent(const MHubEventLog& log, com::LONG operation_type, bool matched, const std::u16string& detail) {
  // Entry 0 means nothing to report: only operation types 2 and 3 are logged, each with one entry
  // for a match and one for a failure. Type 3 with a failure gives entry 4.
  int entry = 0;
  if (operation_type == 2) entry = matched ? 1 : 2;
  if (operation_type == 3) entry = matched ? 3 : 4;
  if (entry != 0) log.Report(entry, &detail);
}

// Runs the attempt and fills `output` with either the account or the message for the user.
// run.event_log and run.lock_out must be set, as both are used without a check.
HRESULT Authenticate(AuthRun& run, AuthOutput& output) {
  GINACOMMON::ScrnMessage message;
  // Clears what an earlier attempt with the same AuthRun left, so that old filter values cannot
  // influence this one's message.
  run.results = AuthRunResults{};
  if (run.inputs.mode < 0 || run.inputs.mode > 2) return com::E_FAIL;
  ComPtr<IMHubMatchResult> match;
  std::u16string detail;
  HRESULT hr = RunMode(run, &match, detail);
  // A positive status is neither a match nor an error: it is not logged, not counted towards the
  // lock, and `output` gets no message.
  if (hr > 0) return hr;
  const MHubEventLog& log = *run.event_log;
  if (hr == com::S_OK) {
    // The match itself clears the count, even if the account then turns out to be unreadable.
    run.lock_out->ResetFailures();
    std::u16string person;
    hr = ReadAccount(match.get(), output, person);
    if (com::SUCCEEDED(hr)) {
      const std::u16string entry = FormatMatchDetail(output, person, detail);
      ReportAuthEvent(log, run.inputs.operation_type, true, entry);
      const MHubCredProvSetting setting;
      setting.SetLastLogonMode(run.inputs.mode);
      // The group is remembered only when it was really used, in an identification within a group;
      // other runs keep the stored name.
      if (run.inputs.mode == 1 && run.inputs.group_mode) setting.SetLastGroupName(run.inputs.group.c_str());
      return com::S_OK;
    }
    // ReadAccount may have stopped after the domain or user; a failed attempt must not hand out
    // part of an account.
    output = AuthOutput{};
    detail = ErrorDetail(hr);
    ReportAuthEvent(log, run.inputs.operation_type, false, detail);
    output.message = message.SetMessage(kIdsAuthenticationFailed, detail);
    output.detail = detail;
    return hr;
  }
  // Only a refused match counts towards the lock. Technical failures, such as a provider that
  // cannot be created, do not, and they get the HRESULT's text if the provider gave none.
  if (hr == kFailedMatch) {
    run.lock_out->CountFailure(log);
  } else if (detail.empty()) {
    detail = ErrorDetail(hr);
  }
  ReportAuthEvent(log, run.inputs.operation_type, false, detail);
  const AuthRunResults& r = run.results;
  // Comes after the report on purpose: the event log keeps the detailed cause, while the user sees
  // the general filter text when the capture was judged -1 or at least one finger was excluded.
  if (r.level0 != 0 && (r.filter_verdict == -1 || r.excluded_fingers >= 1)) {
    detail = LoadModuleString(run.ids.filter_matched);
  }
  output.message = message.SetMessage(kIdsAuthenticationFailed, detail);
  output.detail = detail;
  return hr;
}

HRESULT CacheLogger::QueryInterface(const com::IID& iid, void** object) {
  // Supports just the three interfaces an event source may ask for and sets the pointer to null
  // for others. No reference is counted here; in RunVerify the logger is a local variable whose
  // scope decides its lifetime.
  if (object == nullptr) return com::E_POINTER;
  const bool known = iid == com::IUnknown::kIid || iid == com::IDispatch::kIid ||
                     iid == INetworkAuthenticationProviderEvent::kIid;
  *object = known ? static_cast<INetworkAuthenticationProviderEvent*>(this) : nullptr;
  return known ? com::S_OK : com::E_NOINTERFACE;
}

HRESULT CacheLogger::Invoke(com::DISPID member, const com::IID&, com::LCID, com::WORD, com::DISPPARAMS* params,
                            com::VARIANT*, com::EXCEPINFO*, com::UINT*) {
  // The event has a single known member with exactly five arguments; anything else is refused
  // before the array is read.
  if (member != kDispidOnNetworkAuthentication) return com::DISP_E_MEMBERNOTFOUND;
  if (params == nullptr || params->cArgs != 5 || params->rgvarg == nullptr) return com::DISP_E_BADPARAMCOUNT;
  // Arguments arrive last first: the result is [4], the success flag [0].
  com::Variant result;
  com::Variant success;
  // Both values are brought to VT_I4, so a source may send other convertible types. A VT_BOOL true
  // becomes -1, which still counts as success because only 0 means failure.
  if (com::FAILED(com::VariantChangeType(result.get(), &params->rgvarg[4], 0, com::VT_I4)) ||
      com::FAILED(com::VariantChangeType(success.get(), &params->rgvarg[0], 0, com::VT_I4))) {
    return com::DISP_E_TYPEMISMATCH;
  }
  return OnNetworkAuthentication(result->lVal, success->lVal);
}

HRESULT CacheLogger::OnNetworkAuthentication(com::LONG result, com::LONG success) {
  // Either sign of failure is enough for entry 107: result 0 with success 0 gives 107, result 0
  // with success 1 gives 106. Without a security log the event is accepted and nothing is written.
  if (security_log_ != nullptr) security_log_->WriteSecurityLog(result < 0 || success == 0 ? 107 : 106);
  return com::S_OK;
}

}  // namespace torven::logon
