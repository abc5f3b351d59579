// A modality provider for tests of its callers (the logon modules' runs):
// each call records its name and arguments and answers from a script; a
// match carries a ModalHub.MatchResult (ModalHub.dll must be registered)
// of the scripted account. Errors holds the scripted errors. Its one
// connection point, for the network authentication provider's event,
// records advice so callers' sinks can be called back.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/com_ptr.h"
#include "platform/com/connection_point.h"
#include "platform/com/object.h"

namespace torven::testing {

using modalhub::IMHubDispatchCollection;
using modalhub::IMHubModalityProvider;

class ModalityProviderDouble : public com::Dual<IMHubModalityProvider>, public com::IConnectionPointContainer {
 public:
  struct ScriptedError {
    std::u16string description;
    com::LONG number;
  };
  struct Call {
    std::string member;
    com::LONG group_type = -1;  // SequentialIdentifyAccount's
    std::u16string group;       // the group or the domain
    std::u16string name;        // the account
    com::LONG identity_type = -1;
    com::LONG operation_type = -1;
  };

  // A new double; `self` gives the script and the record.
  static com::ComPtr<IMHubModalityProvider> Make(ModalityProviderDouble** self);

  void* FindInterface(const com::IID& iid) {
    return com::InterfaceFor<IMHubModalityProvider, com::IDispatch, com::IConnectionPointContainer>(this, iid);
  }

  // Script of the verify and identify calls: their HRESULT, the VARIANT
  // (VT_BOOL of `matched`, or `result_text` as VT_BSTR when set), and the
  // account a match names. `matches` items go into an identification's
  // collection (0: an empty one); `non_match_item` puts a non-match first.
  com::HRESULT call_result = com::S_OK;
  bool matched = true;
  std::u16string result_text;
  std::u16string domain = u"CORP";
  std::u16string account = u"alice";
  std::u16string password = u"secret";
  std::u16string person = u"Alice";
  std::u16string comment;
  com::LONG authority = 0;
  com::LONGLONG person_id = 0;
  com::LONG security_level = 0;
  int matches = 1;
  bool non_match_item = false;
  com::ULONG evaluation_code = 0xFFF;  // nothing evaluated
  com::LONG excluded = 0;
  std::vector<ScriptedError> errors;
  // Puts an item that is no IMHubError (a match result) after them.
  bool non_error_item = false;
  // OnChangePasswordNotify: its HRESULT and the result it reports.
  com::HRESULT change_result = com::S_OK;
  com::LONG change_status = 0;

  // Record.
  std::vector<Call> calls;
  std::u16string initialized_with;
  std::vector<com::LONG> show_status;
  std::vector<com::LONG> enable_evaluation;
  std::vector<std::u16string> change_notices;  // "domain|user|old|new"

  com::HRESULT GetVersion(modalhub::IMHubVersion**) override { return com::E_NOTIMPL; }
  com::HRESULT Close() override { return com::S_OK; }
  com::HRESULT VerifyAccount(com::BSTR domain, com::BSTR Account, com::LONG operationType, com::VARIANT* result,
                             modalhub::IMHubMatchResult** matched) override;
  com::HRESULT IdentifyAccount(com::LONG identityType, com::LONG operationType, com::VARIANT* result,
                               IMHubDispatchCollection** matchedAccount) override;
  com::HRESULT get_Errors(IMHubDispatchCollection** ppErrors) override;
  com::HRESULT OnChangePasswordNotify(com::BSTR domain, com::BSTR Account, com::BSTR oldPassword,
                                      com::BSTR newPassword, com::LONG* result) override;
  com::HRESULT GroupIdentifyAccount(com::BSTR group, com::LONG identityType, com::LONG operationType,
                                    com::VARIANT* result, IMHubDispatchCollection** matchedAccount) override;
  com::HRESULT GetVxMasterData(com::BSTR, com::BSTR, com::BSTR, com::LONG*, IMHubDispatchCollection**) override {
    return com::E_NOTIMPL;
  }
  com::HRESULT GetVxInputData(com::LONGLONG, com::BSTR, com::BSTR, com::LONG, com::VARIANT*,
                              modalhub::IMHubVxInputData**) override {
    return com::E_NOTIMPL;
  }
  com::HRESULT GetVxAutoInputData(com::LONGLONG, com::BSTR, com::BSTR, com::LONG, com::VARIANT*,
                                  modalhub::IMHubVxInputData**) override {
    return com::E_NOTIMPL;
  }
  com::HRESULT SequentialIdentifyAccount(com::LONG groupType, com::BSTR group, com::LONG nominationType,
                                         com::BSTR nominationName, com::LONG identityType, com::LONG operationType,
                                         com::VARIANT* result, IMHubDispatchCollection** matchedAccount) override;
  com::HRESULT Initialize(com::BSTR bstrUuid) override;
  com::HRESULT put_EnableEvaluation(com::LONG newVal) override;
  com::HRESULT get_EvaluationCode(com::ULONG* pVal) override;
  com::HRESULT get_NumOfExclusion(com::LONG* pVal) override;
  com::HRESULT put_ShowAuthStatus(com::LONG newVal) override;

  com::HRESULT EnumConnectionPoints(com::IEnumConnectionPoints** points) override;
  com::HRESULT FindConnectionPoint(const com::IID& iid, com::IConnectionPoint** point) override;
  // The connection point for the network authentication provider's event.
  com::ConnectionPoint& events() { return events_; }
  // When set, VerifyAccount reports (result, success flag) to the sinks
  // advised then, as the network authentication provider's event does.
  std::optional<std::pair<com::LONG, com::LONG>> network_event;

  virtual ~ModalityProviderDouble() = default;

 private:
  com::HRESULT Answer(com::VARIANT* result);
  com::HRESULT MakeMatch(modalhub::IMHubMatchResult** match);
  com::HRESULT MakeMatches(IMHubDispatchCollection** collection);

  com::ConnectionPoint events_{this, kNetworkEventIid};
  static constexpr com::IID kNetworkEventIid{
      0x41E8F232, 0x19CD, 0x483A, {0xB2, 0x66, 0x5D, 0xA4, 0x30, 0x23, 0xB6, 0xDE}};
};

}  // namespace torven::testing
