// CFileAuthenticationProvider (ModalHub.FileAuthenticationProvider): verifies
// and identifies captured fingers against the local user database, asking
// the caller's device adapter for every comparison, and keeps the stored
// Windows passwords in step with password changes. Every call reads the
// database afresh; the object keeps only its error collection.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "common/userdb/trv_db_file.h"
#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/com_ptr.h"
#include "platform/com/object.h"

namespace torven::localauth {

using com::HRESULT;
using modalhub::IMHubCredential;
using modalhub::IMHubDeviceAdapter;
using modalhub::IMHubDispatchCollection;
using modalhub::IMHubMatchResult;

// One object with two COM faces, each bringing its own copy of the IMHubProvider and IDispatch
// methods. A single override here serves both, so a client gets the same behaviour whichever
// interface it holds. Creation takes two steps, the constructor and then Construct.
class CFileAuthenticationProvider : public com::Dual<modalhub::IFileAuthenticationProvider>,
                                    public modalhub::IMHubAuthenticationProvider {
 public:
  // Separate from the constructor because making the error collection can fail and a constructor
  // has no HRESULT to return.
  HRESULT Construct();

  // Gives null for an interface not handled here and adds no reference itself.
  void* FindInterface(const com::IID& iid);

  // IDispatch for both heads: IFileAuthenticationProvider's table.
  using DispatchBase = com::Dual<modalhub::IFileAuthenticationProvider>;
  // Dual implements the IDispatch methods only for its own branch of the inheritance. Without
  // these forwarding overrides the copies that come through IMHubAuthenticationProvider would stay
  // pure, and the class could not be instantiated.
  HRESULT GetTypeInfoCount(com::UINT* count) override { return DispatchBase::GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(com::UINT index, com::LCID locale, com::ITypeInfo** info) override {
    return DispatchBase::GetTypeInfo(index, locale, info);
  }
  HRESULT GetIDsOfNames(com::REFIID iid, com::LPOLESTR* names, com::UINT count, com::LCID locale,
                        com::DISPID* ids) override {
    return DispatchBase::GetIDsOfNames(iid, names, count, locale, ids);
  }
  HRESULT Invoke(com::DISPID member, com::REFIID iid, com::LCID locale, com::WORD flags, com::DISPPARAMS* params,
                 com::VARIANT* result, com::EXCEPINFO* exception, com::UINT* arg_error) override {
    return DispatchBase::Invoke(member, iid, locale, flags, params, result, exception, arg_error);
  }

  // IMHubProvider, reached through either base.
  HRESULT GetVersion(modalhub::IMHubVersion** ppVersion) override;
  HRESULT Open() override;
  HRESULT Close() override;
  // Unlike the calls around it, this one leaves the collection as it is, so it can be read
  // repeatedly after a failure.
  HRESULT get_Errors(IMHubDispatchCollection** pVal) override;

  // IMHubAuthenticationProvider.
  HRESULT VerifyAccount(com::BSTR domain, com::BSTR account, IMHubCredential* credential, IMHubDeviceAdapter* adapter,
                        com::LONG operationType, com::VARIANT_BOOL* matched, IMHubMatchResult** result) override;
  // `matches` is written only when *matched comes back true, and then holds a reference the caller
  // must release.
  HRESULT IdentifyAccount(IMHubCredential* credential, IMHubDeviceAdapter* adapter, com::LONG operationType,
                          com::VARIANT_BOOL* matched, IMHubDispatchCollection** matches) override;
  HRESULT OnChangePasswordNotify(com::BSTR domain, com::BSTR account, com::BSTR oldPassword, com::BSTR newPassword,
                                 com::LONG* result) override;
  HRESULT GroupIdentifyAccount(com::BSTR, IMHubCredential*, IMHubDeviceAdapter*, com::LONG, com::VARIANT_BOOL*,
                               IMHubDispatchCollection**) override;
  HRESULT GetVxMasterData(com::BSTR, com::BSTR, com::BSTR, com::LONG*, IMHubDispatchCollection**) override;
  HRESULT GetVxInputData(com::LONGLONG, com::BSTR, com::BSTR, com::LONG, IMHubCredential*, com::VARIANT_BOOL*,
                         modalhub::IMHubVxInputData**) override;
  HRESULT GetVxAutoInputData(com::LONGLONG, com::BSTR, com::BSTR, com::LONG, com::VARIANT_BOOL*,
                             modalhub::IMHubVxInputData**) override;
  HRESULT SequentialIdentifyAccount(IMHubCredential*, IMHubDeviceAdapter*, com::LONG, com::LONG, com::BSTR, com::LONG,
                                    com::BSTR, com::LONGLONG*, com::LONGLONG*, com::LONGLONG*, com::LONG*,
                                    IMHubDispatchCollection**) override;
  HRESULT put_ShowAuthStatus(com::LONG newVal) override;

  virtual ~CFileAuthenticationProvider() = default;

 private:
  using Records = std::vector<TrvDbRecord>;

  // The three helpers below only add to errors_. Clearing is left to the public methods, which do
  // it first, so the collection describes a single call.
  void ReportError(HRESULT hr);
  HRESULT Report(HRESULT hr);
  void AppendErrorsOf(IMHubDeviceAdapter* adapter);

  // Win32 codes, or an HRESULT the store passed on.
  std::uint32_t LoadAccountRecords(Records& records, std::u16string_view domain, std::u16string_view account);
  // Expects *matched to be false on entry: with no records there is no comparison to set it.
  // `records` must stay unchanged during the call, as the hit is kept as a pointer into it.
  HRESULT VerifyStoredTemplates(const Records& records, IMHubDeviceAdapter* adapter, IMHubCredential* captured,
                                com::VARIANT_BOOL* matched, IMHubMatchResult** result);
  // Success with *found false means the candidate has no usable ID or record; a failing HRESULT
  // means that fetching the candidate or building the result went wrong.
  HRESULT BuildMatchResults(const Records& records, IMHubDispatchCollection* candidates,
                            IMHubDispatchCollection* output, bool* found);
  HRESULT ChangeStoredPassword(const TrvDbFile& file, std::uint16_t count, std::u16string_view domain,
                               std::u16string_view account, std::u16string_view old_password,
                               std::u16string_view new_password, com::LONG* result);
  HRESULT ChangePasswords(std::u16string_view domain, std::u16string_view account, std::u16string_view old_password,
                          std::u16string_view new_password, com::LONG* result);

  // Made once by Construct and shared with clients through get_Errors, so it is emptied in place
  // and not replaced.
  com::ComPtr<IMHubDispatchCollection> errors_;
  com::LONG show_auth_status_ = 0;
};

}  // namespace torven::localauth
