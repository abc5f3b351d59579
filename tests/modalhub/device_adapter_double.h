// A device adapter for tests of the providers above it: VerifyMatch and
// IdentifyMatch answer from a script and record what they were asked;
// nothing is captured. Its Errors collection holds one error (number
// kAdapterErrorNumber) so callers' appending can be seen.
#pragma once

#include <set>
#include <vector>

#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/com_ptr.h"
#include "platform/com/object.h"

namespace torven::testing {

using modalhub::IMHubCredential;
using modalhub::IMHubDeviceAdapter;
using modalhub::IMHubDispatchCollection;

inline constexpr com::LONG kAdapterErrorNumber = 0x0BAD;

class DeviceAdapterDouble : public com::Dual<IMHubDeviceAdapter> {
 public:
  struct VerifyCall {
    com::LONGLONG stored_id;
    com::LONG match_level;
  };

  // A new double; `self` gives the script and the record.
  static com::ComPtr<IMHubDeviceAdapter> Make(DeviceAdapterDouble** self);

  com::HRESULT Construct();
  void* FindInterface(const com::IID& iid) {
    return com::InterfaceFor<IMHubDeviceAdapter, modalhub::IMHubProvider, com::IDispatch>(this, iid);
  }

  // Script: VerifyMatch matches stored credentials with these IDs;
  // IdentifyMatch names the population's credential with `identify_id`
  // (none when it is not there). A failure makes the call fail.
  std::set<com::LONGLONG> matching_ids;
  com::LONGLONG identify_id = -1;
  com::HRESULT failure = com::S_OK;

  // Record.
  std::vector<VerifyCall> verify_calls;
  std::vector<com::LONGLONG> population_ids;
  com::LONG identity_type = 0;
  com::LONG max_candidates = 0;

  com::HRESULT GetVersion(modalhub::IMHubVersion**) override { return com::E_NOTIMPL; }
  com::HRESULT Open() override { return com::S_OK; }
  com::HRESULT Close() override { return com::S_OK; }
  com::HRESULT get_Errors(IMHubDispatchCollection** pVal) override;
  com::HRESULT GetCredential(com::LONG, IMHubCredential**) override { return com::E_NOTIMPL; }
  com::HRESULT GetCredentialEx(com::LONG, com::LONG, IMHubCredential**, IMHubCredential**) override {
    return com::E_NOTIMPL;
  }
  com::HRESULT VerifyMatch(IMHubCredential* referencedCredential, IMHubCredential* storedCredential,
                           com::LONG matchLevel, com::VARIANT_BOOL* matched) override;
  com::HRESULT IdentifyMatch(IMHubCredential* referencedCredential, IMHubDispatchCollection* population,
                             com::LONG identityType, com::LONG maxCandidates,
                             IMHubDispatchCollection** candidates) override;
  com::HRESULT OnComplete(com::LONG, com::HRESULT) override { return com::S_OK; }
  com::HRESULT Initialize(com::BSTR) override { return com::S_OK; }
  com::HRESULT WaitForDetectFinger(com::LONG) override { return com::E_NOTIMPL; }
  com::HRESULT CancelWaitForDetectFinger() override { return com::E_NOTIMPL; }
  com::HRESULT EvaluateTemplate(IMHubCredential*, com::LONG*) override { return com::E_NOTIMPL; }
  com::HRESULT put_EnableEvaluation(com::LONG) override { return com::S_OK; }
  com::HRESULT get_EvaluationCode(com::ULONG*) override { return com::E_NOTIMPL; }
  com::HRESULT get_NumOfExclusion(com::LONG*) override { return com::E_NOTIMPL; }

  virtual ~DeviceAdapterDouble() = default;

 private:
  com::ComPtr<IMHubDispatchCollection> errors_;
};

// The ID of a credential, or -1.
com::LONGLONG CredentialId(IMHubCredential* credential);

}  // namespace torven::testing
