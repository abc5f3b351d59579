// Enrolment: capture (by the provider's generation), the filter's verdict,
// the duplicate check against every stored template, and the new record.
#include <algorithm>
#include <optional>
#include <vector>

#include "bioapi/bioapi_types.h"
#include "common/evaluation/evaluation_code.h"
#include "common/stream/memory_stream.h"
#include "common/userdb/trv_db_file.h"
#include "modalhub/LocalAuthStore/stored_credentials.h"
#include "platform/com/connection_point.h"
#include "platform/com/variant.h"
#include "platform/ui/controls.h"
#include "platform/ui/message_box.h"
#include "useradmin/manager/trv_db_mng.h"
#include "useradmin/utilities/messages.h"
#include "useradmin/utilities/provider_registry.h"

namespace torven::useradmin {

using com::ComPtr;
using com::FAILED;
using com::S_OK;
using localauth::HresultOf;
using modalhub::IMHubCredential;
using modalhub::IMHubDeviceAdapter;
using modalhub::IMHubDispatchCollection;

namespace {

// Capture purposes (BioAPI 2.0).
constexpr com::LONG kPurposeIdentify = 2;
constexpr com::LONG kPurposeEnrol = 3;
// Passed to IdentifyMatch by the duplicate check.
constexpr com::LONG kDuplicateIdentityType = 1;
// One match is enough to refuse a finger, so no further candidates are asked for.
constexpr com::LONG kOneCandidate = 1;

// The id fills the low 16 bits of a failure code: 61990 (0xF226) becomes 0x8007F226. Every outcome
// made here therefore counts as FAILED, even kEnrolWarningAccepted, which is returned after the
// record was added.
HRESULT FromMessage(std::uint32_t id) { return com::HRESULT_FROM_WIN32(id); }

// The x86 provider's generation captures once on the automatic adapter;
// every other provider (the x64 one when BSP_UUID cannot be read) takes
// separate enrolment and authentication captures on an adapter of its own.
bool ProviderIsFirstGeneration() {
  BioAPI_UUID provider{};
  ReadProviderUuid(provider);
  return GetProviderGeneration(provider) == kProviderGenerationFirst;
}

// The bytes of `credential` as serialised into a memory stream.
HRESULT SerializedBytes(IMHubCredential* credential, platform::SecureBytes& bytes) {
  ComPtr<com::IStream> stream;
  HRESULT hr = MHub::MemoryStream::Create(stream.Receive());
  if (!FAILED(hr)) hr = credential->Serialize(stream.get());
  com::ULARGE_INTEGER end = 0;
  // The position at the end is the length; the second Seek goes back, because Read starts at the
  // current position.
  if (!FAILED(hr)) hr = stream->Seek(0, com::STREAM_SEEK_END, &end);
  if (!FAILED(hr)) hr = stream->Seek(0, com::STREAM_SEEK_SET, nullptr);
  if (FAILED(hr)) return hr;
  bytes.assign(static_cast<std::size_t>(end), 0);
  com::ULONG read = 0;
  // An empty stream is a success with empty bytes. A short read is an error: 600 bytes out of 900
  // give E_FAIL, so a cut-off template is not stored.
  if (!bytes.empty()) hr = stream->Read(bytes.data(), static_cast<com::ULONG>(bytes.size()), &read);
  return FAILED(hr) || read == bytes.size() ? hr : com::E_FAIL;
}

// The credential ID of the first candidate, or nothing.
std::optional<com::LONGLONG> FirstCandidateId(IMHubDispatchCollection* candidates) {
  // Item 1 is the first. Unlike the error items, a candidate held by reference is not accepted.
  com::Variant item;
  if (FAILED(candidates->get_Item(1, item.Receive())) || item->vt != com::VT_DISPATCH || item->pdispVal == nullptr) {
    return std::nullopt;
  }
  ComPtr<IMHubCredential> credential;
  com::LONGLONG id = -1;
  if (FAILED(item->pdispVal->QueryInterface(IMHubCredential::kIid, credential.ReceiveVoid())) ||
      FAILED(credential->get_ID(&id))) {
    return std::nullopt;
  }
  return id;
}

}  // namespace

HRESULT CTRVDbMng::OpenHeldAdapter() {
  // Lets go of an adapter from an earlier operation before a new one is made. If Open fails, the
  // new adapter stays held and is left to CloseAll.
  held_adapter_.Reset();
  HRESULT hr = Make(u"ModalHub.AutoTorvenDeviceAdapter", &held_adapter_);
  if (FAILED(hr)) return hr;
  hr = held_adapter_->Open();
  if (FAILED(hr)) CollectAdapterErrors(held_adapter_.get());
  return hr;
}

HRESULT CTRVDbMng::EnrolFinger(TrvDbRecord* record, TrvDbRecord* duplicate,
                               platform::ui::WindowHandle progress_window) {
  if (record == nullptr) return com::E_POINTER;
  // The held adapter is opened for both provider generations, because the duplicate check matches
  // on it even when the capture uses another adapter.
  HRESULT hr = OpenHeldAdapter();
  if (FAILED(hr)) return hr;
  // Must be set before the capture, which reports progress to this window; AcceptVerdict also uses
  // it as the owner of its question.
  progress_window_ = progress_window;
  ComPtr<IMHubCredential> enrolment;
  ComPtr<IMHubCredential> authentication;
  hr = CaptureForEnrolment(&enrolment, &authentication);
  // Compared with S_OK and not tested with FAILED: another success code also ends the enrolment
  // and goes to the caller unchanged.
  if (hr != S_OK) return hr;
  hr = AcceptVerdict(*record);
  if (FAILED(hr)) return hr;
  ComPtr<modalhub::IMHubFingerTemplate> finger;
  // A check made early, so a credential that cannot serve as a finger template is turned away
  // before the database is read; AddEnrolledRecord asks for the interface again when it needs it.
  if (FAILED(enrolment->QueryInterface(modalhub::IMHubFingerTemplate::kIid, finger.ReceiveVoid()))) {
    return com::E_NOINTERFACE;
  }
  hr = CheckDuplicateFinger(authentication.get(), duplicate);
  if (FAILED(hr)) return hr;
  // Matching was the adapter's last task here. The result is ignored, so a failing Close does not
  // lose the new finger.
  held_adapter_->Close();
  hr = AddEnrolledRecord(enrolment.get(), record);
  if (FAILED(hr)) return hr;
  // By now the record is stored in both cases. A caller that tests the result with FAILED alone
  // would take an accepted warning for a failed enrolment.
  return filter_verdict_ == kVerdictWarning ? FromMessage(kEnrolWarningAccepted) : S_OK;
}

HRESULT CTRVDbMng::CaptureForEnrolment(ComPtr<IMHubCredential>* enrolment, ComPtr<IMHubCredential>* authentication) {
  return ProviderIsFirstGeneration() ? CaptureWithHeldAdapter(enrolment, authentication)
                                     : CaptureWithOwnAdapter(enrolment, authentication);
}

HRESULT CTRVDbMng::CaptureWithHeldAdapter(ComPtr<IMHubCredential>* enrolment,
                                          ComPtr<IMHubCredential>* authentication) {
  IMHubDeviceAdapter* adapter = held_adapter_.get();
  // Set before each capture, since the duplicate check turns evaluation off on this same adapter.
  adapter->put_EnableEvaluation(evaluation_enabled_ ? 1 : 0);
  HRESULT hr;
  {
    // Lives for this block only, so progress events reach the manager during the capture and not
    // during the judging that follows.
    const com::SinkAdvice advice(adapter, modalhub::IMHubDeviceAdapterEvent::kIid,
                                 static_cast<modalhub::IMHubDeviceAdapterEvent*>(this));
    hr = adapter->GetCredential(kPurposeEnrol, enrolment->Receive());
  }
  if (hr != S_OK) {
    CollectAdapterErrors(adapter);
    return hr;
  }
  // One capture serves both purposes: after this, both pointers name the same credential, so a
  // change made through one shows in the other. CheckDuplicateFinger has to allow for that.
  hr = JudgeEnrolmentCapture(adapter);
  if (FAILED(hr)) return hr;
  *authentication = *enrolment;
  return S_OK;
}

HRESULT CTRVDbMng::CaptureWithOwnAdapter(ComPtr<IMHubCredential>* enrolment,
                                         ComPtr<IMHubCredential>* authentication) {
  ComPtr<IMHubDeviceAdapter> adapter;
  HRESULT hr = Make(u"ModalHub.Q410DeviceAdapter", &adapter);
  if (FAILED(hr)) return hr;
  hr = adapter->Open();
  if (FAILED(hr)) {
    CollectAdapterErrors(adapter.get());
    return hr;
  }
  adapter->put_EnableEvaluation(evaluation_enabled_ ? 1 : 0);
  {
    const com::SinkAdvice advice(adapter.get(), modalhub::IMHubDeviceAdapterEvent::kIid,
                                 static_cast<modalhub::IMHubDeviceAdapterEvent*>(this));
    // One call yields two credentials, the first for storing (purpose 3) and the second for the
    // duplicate search (purpose 2).
    hr = adapter->GetCredentialEx(kPurposeEnrol, kPurposeIdentify, enrolment->Receive(), authentication->Receive());
  }
  // Judged while the adapter is still open, as the evaluation code is read from it. Capture and
  // judging share the error path below.
  if (hr == S_OK) hr = JudgeEnrolmentCapture(adapter.get());
  if (hr != S_OK) {
    CollectAdapterErrors(adapter.get());
    return hr;
  }
  // Here a failing Close does end the enrolment, although both captures succeeded, since its
  // result is what the caller gets.
  hr = adapter->Close();
  if (FAILED(hr)) CollectAdapterErrors(adapter.get());
  return hr;
}

HRESULT CTRVDbMng::JudgeEnrolmentCapture(IMHubDeviceAdapter* adapter) {
  com::ULONG code = 0;
  const HRESULT hr = adapter->get_EvaluationCode(&code);
  // Code and verdict change together; on failure both keep their earlier values.
  if (FAILED(hr)) return hr;
  evaluation_code_ = code;
  filter_verdict_ = static_cast<std::int32_t>(FilterVerdictOfLevels2And0(code));
  return S_OK;
}

// A warning is only the administrator's to accept when the finger can
// still serve 1:1 verification.
HRESULT CTRVDbMng::AcceptVerdict(const TrvDbRecord& record) {
  // With verdict 1, a record with the 1:1 flag at 0 is rejected without a question. With the flag
  // set, Yes lets the enrolment go on and any other answer gives kEnrolDeclined. Verdict 0 passes
  // unasked.
  if (filter_verdict_ == kVerdictRejected) return FromMessage(kEnrolRejectedByFilter);
  if (filter_verdict_ != kVerdictWarning) return S_OK;
  if (record.verifyEnabled == 0) return FromMessage(kEnrolRejectedByFilter);
  // The outcome's id is also the id of the question's text, so changing one changes the other.
  const platform::ui::LResult answer =
      ShowMessage(kEnrolWarningAccepted, std::nullopt, platform::ui::kMbYesNo | platform::ui::kMbIconExclamation,
                  progress_window_.load());
  return answer == platform::ui::kIdYes ? S_OK : FromMessage(kEnrolDeclined);
}

HRESULT CTRVDbMng::CheckDuplicateFinger(IMHubCredential* authentication, TrvDbRecord* duplicate) {
  std::vector<TrvDbRecord> records;
  const platform::Win32Error error = localauth::LoadAllRecords(records);
  // No stored records means nothing to compare with, so the first enrolment passes; other read
  // errors stop it.
  if (error == localauth::kErrorNoSuchUser) return S_OK;
  if (error != platform::kSuccess) return HresultOf(error);
  ComPtr<IMHubDispatchCollection> population;
  HRESULT hr = Make(u"ModalHub.DispatchCollection", &population);
  if (!FAILED(hr)) hr = localauth::BuildCredentialCollection(records, population.get());
  if (FAILED(hr)) return hr;

  // Matching needs the identify purpose. The old value is kept because, with a first-generation
  // provider, this is the very credential that will be stored: 3 becomes 2 for the search and 3
  // again afterwards.
  com::BYTE purpose = 0;
  hr = authentication->get_Purpose(&purpose);
  if (FAILED(hr)) return hr;
  authentication->put_Purpose(kPurposeIdentify);
  // The match compares an existing capture, so evaluation is switched off for it.
  held_adapter_->put_EnableEvaluation(0);
  ComPtr<IMHubDispatchCollection> candidates;
  hr = held_adapter_->IdentifyMatch(authentication, population.get(), kDuplicateIdentityType, kOneCandidate,
                                    candidates.Receive());
  // Stands before the failure test so that the purpose is restored on both paths.
  authentication->put_Purpose(purpose);
  if (FAILED(hr)) {
    CollectAdapterErrors(held_adapter_.get());
    return hr;
  }
  com::LONG count = 0;
  if (candidates.get() == nullptr || FAILED(candidates->get_Count(&count)) || count < 1) return S_OK;
  const std::optional<com::LONGLONG> id = FirstCandidateId(candidates.get());
  // Works because AddEnrolledRecord gives each template its record ID as credential ID. If the
  // candidate's ID could not be read, no record is found and *duplicate stays as it was, but the
  // finger is still refused.
  const auto stored = std::find_if(records.begin(), records.end(), [&](const TrvDbRecord& record) {
    return id.has_value() && *id == static_cast<com::LONGLONG>(record.recordId);
  });
  if (stored != records.end() && duplicate != nullptr) CopyRecord(*stored, *duplicate);
  return FromMessage(kEnrolDuplicateFinger);
}

// The WriteLock spans choosing the number, writing it into the template
// and adding the record, so no other writer takes the number in between
// and the template's credential ID is the record ID.
HRESULT CTRVDbMng::AddEnrolledRecord(IMHubCredential* enrolment, TrvDbRecord* record) {
  // Held until the function returns, so the early returns release it too.
  auto lock = TrvDbFile::WriteLock::Acquire();
  if (!lock) return HresultOf(lock.error());
  const TrvDbFile file;
  std::uint16_t id = 0;
  platform::Win32Error error = file.NextRecordId(&id);
  if (error != platform::kSuccess) return HresultOf(error);
  ComPtr<modalhub::IMHubFingerTemplate> finger;
  HRESULT hr = enrolment->QueryInterface(modalhub::IMHubFingerTemplate::kIid, finger.ReceiveVoid());
  // ID and finger position must be set before serialising, or the stored bytes would lack them.
  if (!FAILED(hr)) hr = enrolment->put_ID(id);
  if (!FAILED(hr)) hr = finger->put_fingerPosition(record->fingerPosition);
  if (!FAILED(hr)) hr = SerializedBytes(enrolment, record->templateBlob);
  if (FAILED(hr)) return hr;
  error = file.AddRecord(record);
  // Dropped whether or not the record was added, so the caller's record comes back without the
  // template.
  record->templateBlob = platform::SecureBytes();
  return error == platform::kSuccess ? S_OK : HresultOf(error);
}

}  // namespace torven::useradmin
