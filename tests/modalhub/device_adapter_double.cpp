/*
 * Answers a provider's calls from public script fields and appends what was asked to public record
 * fields, so a test sets the former before driving the provider and reads the latter afterwards.
 * Both credential calls go through Capture, which logs the purpose, sends progress to the sinks
 * and picks the scripted result; a credential is built only when that result is S_OK. The finger
 * wait is a handshake between threads over one mutex, one condition variable and a queue of
 * outcomes. Only that wait state is locked, so the other fields should not be touched while
 * another thread is inside a call.
 */
#include "tests/modalhub/device_adapter_double.h"

#include "common/stream/memory_stream.h"
#include "common/version_error/mhub_error.h"
#include "modalhub/ModalHub/providers/modality_provider_core.h"
#include "platform/com/bstr.h"
#include "platform/com/creation.h"
#include "platform/com/variant.h"

namespace torven::testing {
namespace {

// The creation result is dropped, so a failure shows only as an empty pointer, which Construct
// turns into E_FAIL.
com::ComPtr<IMHubDispatchCollection> NewCollection() {
  com::ComPtr<IMHubDispatchCollection> collection;
  com::CreateInstanceByProgId(u"ModalHub.DispatchCollection", com::CLSCTX_ALL, IMHubDispatchCollection::kIid,
                              collection.ReceiveVoid());
  return collection;
}

// Holds no reference. Construct sets it and the destructor clears it, so it must not be used once
// the double is released.
DeviceAdapterDouble* newest_adapter = nullptr;

// Gives an empty pointer when the item cannot be read, is not a dispatch object or lacks the
// credential interface; CredentialId then turns that into -1.
com::ComPtr<IMHubCredential> ItemOf(IMHubDispatchCollection* collection, com::LONG index) {
  com::ComPtr<IMHubCredential> credential;
  com::Variant item;
  if (com::FAILED(collection->get_Item(index, item.Receive())) || item->vt != com::VT_DISPATCH ||
      item->pdispVal == nullptr) {
    return credential;
  }
  item->pdispVal->QueryInterface(IMHubCredential::kIid, credential.ReceiveVoid());
  return credential;
}

}  // namespace

com::LONGLONG CredentialId(IMHubCredential* credential) {
  com::LONGLONG id = -1;
  if (credential == nullptr || com::FAILED(credential->get_ID(&id))) return -1;
  return id;
}

std::vector<com::LONG> ErrorNumbers(IMHubDispatchCollection* errors) {
  com::LONG count = 0;
  errors->get_Count(&count);
  std::vector<com::LONG> numbers;
  // Collection indices run from 1 to count inclusive. Each item must be an error object, as this
  // loop uses it without checking.
  for (com::LONG index = 1; index <= count; ++index) {
    com::Variant item;
    errors->get_Item(index, item.Receive());
    com::ComPtr<modalhub::IMHubError> error;
    item->pdispVal->QueryInterface(modalhub::IMHubError::kIid, error.ReceiveVoid());
    com::LONG number = 0;
    error->get_Number(&number);
    numbers.push_back(number);
  }
  return numbers;
}

// The returned pointer owns the double. What goes into `self` is a plain pointer to the same
// object, usable only while some reference remains.
com::ComPtr<IMHubDeviceAdapter> DeviceAdapterDouble::Make(DeviceAdapterDouble** self) {
  com::ComPtr<IMHubDeviceAdapter> adapter;
  com::ComObject<DeviceAdapterDouble>::Create(&adapter);
  *self = static_cast<DeviceAdapterDouble*>(adapter.get());
  return adapter;
}

DeviceAdapterDouble* DeviceAdapterDouble::Newest() { return newest_adapter; }

DeviceAdapterDouble::~DeviceAdapterDouble() {
  // With A made before B, destroying A leaves B registered, while destroying B leaves null even if
  // A lives on.
  if (newest_adapter == this) newest_adapter = nullptr;
}

com::HRESULT DeviceAdapterDouble::get_EvaluationCode(com::ULONG* pVal) {
  // Reads are counted past the end of the script too: with one code, the first read gives it, the
  // second gives 0xFFF, and evaluation_reads is 2.
  const std::size_t read = evaluation_reads++;
  *pVal = read < evaluation_codes.size() ? evaluation_codes[read] : 0xFFF;
  return com::S_OK;
}

com::HRESULT DeviceAdapterDouble::Construct() {
  newest_adapter = this;
  errors_ = NewCollection();
  if (errors_.get() == nullptr) return com::E_FAIL;
  com::ComPtr<modalhub::IMHubError> error;
  const com::HRESULT hr = MHub::Error::Create(kAdapterErrorNumber, u"adapter double", u"scripted", error.Receive());
  return com::FAILED(hr) ? hr : errors_->AddItem(error.get());
}

com::HRESULT DeviceAdapterDouble::get_Errors(IMHubDispatchCollection** pVal) {
  if (pVal == nullptr) return com::E_POINTER;
  // The caller gets its own reference to the live collection, not a copy, so errors it adds stay
  // visible in later calls.
  errors_->AddRef();
  *pVal = errors_.get();
  return com::S_OK;
}

com::HRESULT DeviceAdapterDouble::Capture(com::LONG purpose) {
  // The index comes from sinks_at_capture because that grows by one per capture, whereas
  // capture_purposes grows by two for GetCredentialEx.
  const std::size_t index = sinks_at_capture.size();
  capture_purposes.push_back(purpose);
  // A copy of the list taken once, so a sink that advises or leaves during a progress call does
  // not disturb the loops below.
  const auto sinks = events_.Sinks();
  sinks_at_capture.push_back(sinks.size());
  // Progress goes out before the result is chosen, so a capture scripted to fail reports it as
  // well. Steps {1, 2} with sinks A and B arrive as A1, B1, A2, B2.
  for (const com::LONG step : progress) {
    for (const auto& sink : sinks) {
      com::VARIANT argument;
      com::VariantInit(&argument);
      argument.vt = com::VT_I4;
      argument.lVal = step;
      com::DISPPARAMS params{&argument, nullptr, 1, 0};
      // Dispatch id 1 with one positional argument. The returned status is ignored, so a failing
      // sink does not stop the others.
      static_cast<com::IDispatch*>(static_cast<void*>(sink.get()))
          ->Invoke(1, com::IID{}, 0, com::DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    }
  }
  return index < capture_results.size() ? capture_results[index] : com::S_OK;
}

com::HRESULT DeviceAdapterDouble::MakeCaptured(IMHubCredential** credential) {
  // Detaching a copy of the pointer hands out a fresh reference while the script keeps its own, so
  // repeated captures yield the same object.
  if (captured_credential.get() != nullptr) {
    *credential = com::ComPtr<IMHubCredential>(captured_credential).Detach();
    return com::S_OK;
  }
  com::ComPtr<IMHubCredential> made;
  com::HRESULT hr = com::CreateInstanceByProgId(capture_prog_id.c_str(), com::CLSCTX_ALL, IMHubCredential::kIid,
                                                made.ReceiveVoid());
  if (hr == com::S_OK && !captured_bytes.empty()) {
    com::ComPtr<com::IStream> stream;
    hr = MHub::MemoryStream::Create(stream.Receive());
    const auto size = static_cast<com::ULONG>(captured_bytes.size());
    if (hr == com::S_OK) hr = stream->Write(captured_bytes.data(), size, nullptr);
    // Writing leaves the position at the end, so without this rewind Deserialize would start after
    // the data.
    if (hr == com::S_OK) hr = stream->Seek(0, com::STREAM_SEEK_SET, nullptr);
    if (hr == com::S_OK) hr = made->Deserialize(stream.get());
  }
  if (hr == com::S_OK) *credential = made.Detach();
  return hr;
}

com::HRESULT DeviceAdapterDouble::GetCredential(com::LONG Purpose, IMHubCredential** ppCredential) {
  const com::HRESULT hr = Capture(Purpose);
  // Any result but S_OK, S_FALSE included, is returned without making a credential, and the out
  // parameter is left untouched.
  return hr != com::S_OK ? hr : MakeCaptured(ppCredential);
}

com::HRESULT DeviceAdapterDouble::GetCredentialEx(com::LONG lPurposeEnroll, com::LONG lPurposeAuth,
                                                  IMHubCredential** ppCredentialEnroll,
                                                  IMHubCredential** ppCredentialAuth) {
  // Capture records only the second purpose, so the first is logged here. The call still uses up a
  // single entry of capture_results.
  capture_purposes.push_back(lPurposeEnroll);
  com::HRESULT hr = Capture(lPurposeAuth);
  if (hr == com::S_OK) hr = MakeCaptured(ppCredentialEnroll);
  if (hr == com::S_OK) hr = MakeCaptured(ppCredentialAuth);
  return hr;
}

com::HRESULT DeviceAdapterDouble::EvaluateTemplate(IMHubCredential* credential, com::LONG* clearness_out) {
  ++evaluations;
  // The evaluation is already counted at this point, and S_FALSE also ends the call here, unlike
  // in VerifyMatch and IdentifyMatch, which stop only on failure codes.
  if (failure != com::S_OK) return failure;
  if (credential == nullptr || clearness_out == nullptr) return com::E_POINTER;
  *clearness_out = clearness;
  return com::S_OK;
}

com::HRESULT DeviceAdapterDouble::Initialize(com::BSTR bstrUuid) {
  initialized_with = com::BstrView(bstrUuid);
  return com::S_OK;
}

// Ignores the timeout: only a queued outcome ends the wait. The first notification wakes
// AwaitWait, the second wakes a canceller waiting for the wait to be over.
com::HRESULT DeviceAdapterDouble::WaitForDetectFinger(com::LONG) {
  std::unique_lock lock(wait_mutex_);
  waiting_ = true;
  ++waits_;
  wait_changed_.notify_all();
  wait_changed_.wait(lock, [this] { return !wait_outcomes_.empty(); });
  const com::HRESULT outcome = wait_outcomes_.front();
  wait_outcomes_.pop_front();
  waiting_ = false;
  wait_changed_.notify_all();
  return outcome;
}

com::HRESULT DeviceAdapterDouble::CancelWaitForDetectFinger() {
  std::unique_lock lock(wait_mutex_);
  // With no wait running nothing is queued, so a stray cancel cannot abort the next wait.
  if (!waiting_) return com::E_FAIL;
  // Goes to the front so that the abort is taken before any outcome already queued. The call then
  // returns only after the wait has consumed it.
  wait_outcomes_.push_front(com::E_ABORT);
  wait_changed_.notify_all();
  wait_changed_.wait(lock, [this] { return !waiting_; });
  return com::S_OK;
}

void DeviceAdapterDouble::GiveWaitOutcome(com::HRESULT outcome) {
  const std::lock_guard lock(wait_mutex_);
  wait_outcomes_.push_back(outcome);
  wait_changed_.notify_all();
}

void DeviceAdapterDouble::AwaitWait(int count) {
  std::unique_lock lock(wait_mutex_);
  // The count alone would also hold for a wait that has ended. A wait whose outcome was queued
  // beforehand keeps the lock from start to end, so it is never seen here.
  wait_changed_.wait(lock, [&] { return waits_ >= count && waiting_; });
}

int DeviceAdapterDouble::waits() {
  const std::lock_guard lock(wait_mutex_);
  return waits_;
}

com::HRESULT DeviceAdapterDouble::EnumConnectionPoints(com::IEnumConnectionPoints** points) {
  return MHub::MakeConnectionPointEnumerator(static_cast<com::IConnectionPointContainer*>(this),
                                             {com::ComPtr<com::IConnectionPoint>(&events_)}, points);
}

com::HRESULT DeviceAdapterDouble::FindConnectionPoint(const com::IID& iid, com::IConnectionPoint** point) {
  if (point == nullptr) return com::E_POINTER;
  *point = nullptr;
  if (iid != modalhub::IMHubDeviceAdapterEvent::kIid) return com::CONNECT_E_NOCONNECTION;
  // The connection point is a member of the double, and the caller receives a counted reference to
  // it.
  events_.AddRef();
  *point = &events_;
  return com::S_OK;
}

com::HRESULT DeviceAdapterDouble::VerifyMatch(IMHubCredential*, IMHubCredential* storedCredential,
                                              com::LONG matchLevel, com::VARIANT_BOOL* matched) {
  const com::LONGLONG id = CredentialId(storedCredential);
  // Recorded before the scripted failure is applied, so failing calls appear in the record too.
  verify_calls.push_back({id, matchLevel});
  if (com::FAILED(failure)) return failure;
  *matched = matching_ids.contains(id) ? com::VARIANT_TRUE : com::VARIANT_FALSE;
  return com::S_OK;
}

com::HRESULT DeviceAdapterDouble::IdentifyMatch(IMHubCredential*, IMHubDispatchCollection* population,
                                                com::LONG identityType, com::LONG maxCandidates,
                                                IMHubDispatchCollection** candidates) {
  identity_type = identityType;
  max_candidates = maxCandidates;
  if (com::FAILED(failure)) return failure;
  com::ComPtr<IMHubDispatchCollection> found = NewCollection();
  com::LONG count = 0;
  population->get_Count(&count);
  // Walks the whole population without stopping at a match, and maxCandidates is only recorded.
  // With IDs 4, 9, 9 and identify_id 9, population_ids gains all three and both 9s become
  // candidates.
  for (com::LONG index = 1; index <= count; ++index) {
    com::ComPtr<IMHubCredential> credential = ItemOf(population, index);
    population_ids.push_back(CredentialId(credential.get()));
    if (population_ids.back() == identify_id) found->AddItem(credential.get());
  }
  *candidates = found.Detach();
  return com::S_OK;
}

}  // namespace torven::testing
