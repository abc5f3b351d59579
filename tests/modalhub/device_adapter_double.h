// A device adapter for tests of the providers above it: Open, GetCredential,
// GetCredentialEx, VerifyMatch, IdentifyMatch, EvaluateTemplate and
// EvaluationCode answer from a script and record what they were asked, as
// do OnComplete and EnableEvaluation; a capture gives an empty credential
// of the scripted class and tells the advised sinks the scripted progress. Its Errors collection
// holds one error (number kAdapterErrorNumber) so callers' appending can be
// seen, and it offers one connection point, for IMHubDeviceAdapterEvent.
// WaitForDetectFinger blocks until the test gives it an outcome (a finger,
// S_FALSE, a failure) or CancelWaitForDetectFinger ends it with E_ABORT.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/com_ptr.h"
#include "platform/com/connection_point.h"
#include "platform/com/object.h"

namespace torven::testing {

using modalhub::IMHubCredential;
using modalhub::IMHubDeviceAdapter;
using modalhub::IMHubDispatchCollection;

inline constexpr com::LONG kAdapterErrorNumber = 0x0BAD;

class DeviceAdapterDouble : public com::Dual<IMHubDeviceAdapter>, public com::IConnectionPointContainer {
 public:
  struct VerifyCall {
    com::LONGLONG stored_id;
    com::LONG match_level;
  };
  struct Completion {
    com::LONG purpose;
    com::HRESULT result;
    bool operator==(const Completion&) const = default;
  };

  // A new double; `self` gives the script and the record.
  static com::ComPtr<IMHubDeviceAdapter> Make(DeviceAdapterDouble** self);
  // The newest double still alive (one made by a server module included).
  static DeviceAdapterDouble* Newest();

  com::HRESULT Construct();
  void* FindInterface(const com::IID& iid) {
    return com::InterfaceFor<IMHubDeviceAdapter, modalhub::IMHubProvider, com::IDispatch,
                             com::IConnectionPointContainer>(this, iid);
  }

  // Script: VerifyMatch matches stored credentials with these IDs;
  // IdentifyMatch names the population's credential with `identify_id`
  // (none when it is not there). A failure makes the call fail.
  std::set<com::LONGLONG> matching_ids;
  com::LONGLONG identify_id = -1;
  com::HRESULT failure = com::S_OK;
  // Open answers `open_result` (at first what new_open_result was when the
  // double was made); captures answer these in turn, then S_OK.
  static inline com::HRESULT new_open_result = com::S_OK;
  com::HRESULT open_result = new_open_result;
  std::vector<com::HRESULT> capture_results;
  // Captures make objects of this class and send these progress values to
  // the sinks advised then (IMHubDeviceAdapterEvent::Progress by Invoke).
  std::u16string capture_prog_id = u"ModalHub.Credential";
  // When not empty, what captured credentials are deserialised from; when
  // set, the credential every capture hands out instead.
  std::vector<std::uint8_t> captured_bytes;
  com::ComPtr<IMHubCredential> captured_credential;
  std::vector<com::LONG> progress;
  // EvaluateTemplate's clearness; Close's result.
  com::LONG clearness = 2;
  com::HRESULT close_result = com::S_OK;
  // EvaluationCode answers these in turn, then 0xFFF (not evaluated).
  std::vector<com::ULONG> evaluation_codes;

  // Record.
  int opens = 0;
  int closes = 0;
  std::vector<com::LONG> capture_purposes;
  std::vector<std::size_t> sinks_at_capture;
  std::vector<com::LONG> enable_evaluation;
  int evaluations = 0;
  std::vector<Completion> completions;
  std::size_t evaluation_reads = 0;
  std::u16string initialized_with;
  std::vector<VerifyCall> verify_calls;
  std::vector<com::LONGLONG> population_ids;
  com::LONG identity_type = 0;
  com::LONG max_candidates = 0;

  com::HRESULT GetVersion(modalhub::IMHubVersion**) override { return com::E_NOTIMPL; }
  com::HRESULT Open() override {
    ++opens;
    return open_result;
  }
  com::HRESULT Close() override {
    ++closes;
    return close_result;
  }
  com::HRESULT get_Errors(IMHubDispatchCollection** pVal) override;
  com::HRESULT GetCredential(com::LONG Purpose, IMHubCredential** ppCredential) override;
  // Both purposes are recorded, in order; one capture result answers.
  com::HRESULT GetCredentialEx(com::LONG lPurposeEnroll, com::LONG lPurposeAuth, IMHubCredential** ppCredentialEnroll,
                               IMHubCredential** ppCredentialAuth) override;
  com::HRESULT VerifyMatch(IMHubCredential* referencedCredential, IMHubCredential* storedCredential,
                           com::LONG matchLevel, com::VARIANT_BOOL* matched) override;
  com::HRESULT IdentifyMatch(IMHubCredential* referencedCredential, IMHubDispatchCollection* population,
                             com::LONG identityType, com::LONG maxCandidates,
                             IMHubDispatchCollection** candidates) override;
  com::HRESULT OnComplete(com::LONG purpose, com::HRESULT result) override {
    completions.push_back({purpose, result});
    return com::S_OK;
  }
  com::HRESULT Initialize(com::BSTR bstrUuid) override;
  com::HRESULT WaitForDetectFinger(com::LONG timeout) override;
  com::HRESULT CancelWaitForDetectFinger() override;

  // The outcome of the next finger wait (given before a wait starts, it
  // ends that wait at once: a finger already there).
  void GiveWaitOutcome(com::HRESULT outcome);
  // Blocks until finger wait number `count` (from 1) runs.
  void AwaitWait(int count);
  int waits();
  com::HRESULT EvaluateTemplate(IMHubCredential* credential, com::LONG* clearness) override;
  com::HRESULT put_EnableEvaluation(com::LONG newVal) override {
    enable_evaluation.push_back(newVal);
    return com::S_OK;
  }
  com::HRESULT get_EvaluationCode(com::ULONG* pVal) override;
  com::HRESULT get_NumOfExclusion(com::LONG*) override { return com::E_NOTIMPL; }

  com::HRESULT EnumConnectionPoints(com::IEnumConnectionPoints** points) override;
  com::HRESULT FindConnectionPoint(const com::IID& iid, com::IConnectionPoint** point) override;
  com::IConnectionPoint* events() { return &events_; }

  virtual ~DeviceAdapterDouble();

 private:
  // Records a capture; its scripted result.
  com::HRESULT Capture(com::LONG purpose);
  com::HRESULT MakeCaptured(IMHubCredential** credential);

  com::ComPtr<IMHubDispatchCollection> errors_;
  std::mutex wait_mutex_;
  std::condition_variable wait_changed_;
  std::deque<com::HRESULT> wait_outcomes_;
  bool waiting_ = false;
  int waits_ = 0;
  com::ConnectionPoint events_{this, modalhub::IMHubDeviceAdapterEvent::kIid};
};

// The ID of a credential, or -1.
com::LONGLONG CredentialId(IMHubCredential* credential);

// The numbers of the errors in a provider's error collection, in order.
std::vector<com::LONG> ErrorNumbers(IMHubDispatchCollection* errors);

}  // namespace torven::testing
