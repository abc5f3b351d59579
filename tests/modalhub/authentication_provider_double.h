// An authentication provider for tests of the modality providers: every
// call records its name and the LONG it got in the operation type's place,
// and answers from a script; a match hands back a new match result or
// collection. Its Errors collection holds one error (number
// kAuthProviderErrorNumber). It has no connection points. Registered as
// ModalHub.NetworkAuthenticationProvider it stands for the outside network
// authentication provider.
#pragma once

#include <string>
#include <vector>

#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/com_ptr.h"
#include "platform/com/creation.h"
#include "platform/com/object.h"

namespace torven::testing {

using modalhub::IMHubAuthenticationProvider;

inline constexpr com::LONG kAuthProviderErrorNumber = 0x0A17;

class AuthenticationProviderDouble : public IMHubAuthenticationProvider {
 public:
  struct Call {
    std::string member;
    com::LONG operation_type;
    bool operator==(const Call&) const = default;
  };

  // A new double; `self` gives the script and the record.
  static com::ComPtr<IMHubAuthenticationProvider> Make(AuthenticationProviderDouble** self);
  // The newest double still alive (one made by a server module included).
  static AuthenticationProviderDouble* Newest();

  com::HRESULT Construct();
  void* FindInterface(const com::IID& iid) {
    return com::InterfaceFor<IMHubAuthenticationProvider, modalhub::IMHubProvider, com::IDispatch>(this, iid);
  }

  // Script: what Open and the working calls answer, the flag they set, and
  // the statuses SequentialIdentifyAccount sets in turn (then 0).
  com::HRESULT open_result = com::S_OK;
  com::HRESULT call_result = com::S_OK;
  com::VARIANT_BOOL flag = com::VARIANT_FALSE;
  std::vector<com::LONG> statuses;

  // Record.
  int opens = 0;
  int closes = 0;
  std::vector<Call> calls;
  std::vector<modalhub::IMHubCredential*> credentials;
  com::LONG shown_auth_status = -1;

  // IDispatch: not used by the modality providers.
  com::HRESULT GetTypeInfoCount(com::UINT*) override { return com::E_NOTIMPL; }
  com::HRESULT GetTypeInfo(com::UINT, com::LCID, com::ITypeInfo**) override { return com::E_NOTIMPL; }
  com::HRESULT GetIDsOfNames(com::REFIID, com::LPOLESTR*, com::UINT, com::LCID, com::DISPID*) override {
    return com::E_NOTIMPL;
  }
  com::HRESULT Invoke(com::DISPID, com::REFIID, com::LCID, com::WORD, com::DISPPARAMS*, com::VARIANT*,
                      com::EXCEPINFO*, com::UINT*) override {
    return com::E_NOTIMPL;
  }

  com::HRESULT GetVersion(modalhub::IMHubVersion**) override { return com::E_NOTIMPL; }
  com::HRESULT Open() override {
    ++opens;
    return open_result;
  }
  com::HRESULT Close() override {
    ++closes;
    return com::S_OK;
  }
  com::HRESULT get_Errors(modalhub::IMHubDispatchCollection** pVal) override;

  com::HRESULT VerifyAccount(com::BSTR, com::BSTR, modalhub::IMHubCredential* credential,
                             modalhub::IMHubDeviceAdapter*, com::LONG operationType, com::VARIANT_BOOL* matched,
                             modalhub::IMHubMatchResult** result) override {
    return AnswerWith(u"ModalHub.MatchResult", result, Answer("VerifyAccount", operationType, credential, matched));
  }
  com::HRESULT IdentifyAccount(modalhub::IMHubCredential* credential, modalhub::IMHubDeviceAdapter*,
                               com::LONG operationType, com::VARIANT_BOOL* matched,
                               modalhub::IMHubDispatchCollection** accounts) override {
    return AnswerWith(u"ModalHub.DispatchCollection", accounts,
                      Answer("IdentifyAccount", operationType, credential, matched));
  }
  com::HRESULT OnChangePasswordNotify(com::BSTR, com::BSTR, com::BSTR, com::BSTR, com::LONG* result) override {
    *result = 0;
    return Answer("OnChangePasswordNotify", 0, nullptr, nullptr);
  }
  com::HRESULT GroupIdentifyAccount(com::BSTR, modalhub::IMHubCredential* credential, modalhub::IMHubDeviceAdapter*,
                                    com::LONG operationType, com::VARIANT_BOOL* matched,
                                    modalhub::IMHubDispatchCollection** accounts) override {
    return AnswerWith(u"ModalHub.DispatchCollection", accounts,
                      Answer("GroupIdentifyAccount", operationType, credential, matched));
  }
  com::HRESULT GetVxMasterData(com::BSTR, com::BSTR, com::BSTR, com::LONG*,
                               modalhub::IMHubDispatchCollection**) override {
    return Answer("GetVxMasterData", 0, nullptr, nullptr);
  }
  com::HRESULT GetVxInputData(com::LONGLONG, com::BSTR, com::BSTR, com::LONG operationType,
                              modalhub::IMHubCredential* credential, com::VARIANT_BOOL* matched,
                              modalhub::IMHubVxInputData**) override {
    return Answer("GetVxInputData", operationType, credential, matched);
  }
  com::HRESULT GetVxAutoInputData(com::LONGLONG, com::BSTR, com::BSTR, com::LONG operationType,
                                  com::VARIANT_BOOL* matched, modalhub::IMHubVxInputData**) override {
    return Answer("GetVxAutoInputData", operationType, nullptr, matched);
  }
  com::HRESULT SequentialIdentifyAccount(modalhub::IMHubCredential* credential, modalhub::IMHubDeviceAdapter*,
                                         com::LONG operationType, com::LONG, com::BSTR, com::LONG, com::BSTR,
                                         com::LONGLONG*, com::LONGLONG*, com::LONGLONG*, com::LONG* status,
                                         modalhub::IMHubDispatchCollection**) override;
  com::HRESULT put_ShowAuthStatus(com::LONG newVal) override {
    shown_auth_status = newVal;
    return com::S_OK;
  }

  virtual ~AuthenticationProviderDouble();

 private:
  com::HRESULT Answer(const char* member, com::LONG operation_type, modalhub::IMHubCredential* credential,
                      com::VARIANT_BOOL* matched);
  // On a scripted match, a new object of `prog_id` in `*out`.
  template <class Out>
  com::HRESULT AnswerWith(const char16_t* prog_id, Out** out, com::HRESULT hr) {
    if (flag == com::VARIANT_FALSE || com::FAILED(hr) || out == nullptr) return hr;
    const com::HRESULT made = com::CreateInstanceByProgId(prog_id, com::CLSCTX_ALL, Out::kIid,
                                                          reinterpret_cast<void**>(out));
    return com::FAILED(made) ? made : hr;
  }

  com::ComPtr<modalhub::IMHubDispatchCollection> errors_;
};

}  // namespace torven::testing
