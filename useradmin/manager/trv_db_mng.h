// CTRVDbMng: the administration program's one road to the finger-vein
// machinery. A dialog makes one manager for one task (Create), sets the
// evaluation switch from the filter option, runs operations, reads the last
// verdict, code, exclusion count or error text, calls CloseAll when an
// adapter or provider was left open, and lets the manager go.
//
// Every object (adapters, the modality-provider factory, collections,
// templates) is created by ProgID. The manager is the sink of the device
// adapter's progress events, advised only around a capture; Progress is
// sent on to the progress window with the registered message
// "WM_CAPTURE_PROGRESS_CODE", from the adapter's worker thread while the
// calling thread runs the capture dialog.
//
// Results are HRESULTs: the framework's pass through unchanged, the user
// database's Win32 codes come as HRESULT_FROM_WIN32, and the manager's own
// outcomes are HRESULT_FROM_WIN32 of message ids (kEnrolWarningAccepted,
// kEnrolRejectedByFilter, kEnrolDeclined, kEnrolDuplicateFinger). After a
// framework failure GetErrorText explains it: the lines of every error
// collected by this manager so far.
//
// The manager lives on its dialog's thread; only Progress comes from
// another one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "common/userdb/trv_db_record.h"
#include "common/wiping/secure_string.h"
#include "include/modalhub/modalhub_interfaces.h"
#include "platform/com/com_ptr.h"
#include "platform/com/object.h"
#include "platform/result.h"
#include "platform/ui/window.h"
#include "useradmin/resources/useradmin_string_ids.h"

namespace torven::useradmin {

using com::HRESULT;

// The manager's own outcomes, as message ids (HRESULT_FROM_WIN32 of them).
inline constexpr std::uint32_t kEnrolWarningAccepted = kIdsKeepFilteredFinger;  // also the question asked
inline constexpr std::uint32_t kEnrolRejectedByFilter = 61987;
inline constexpr std::uint32_t kEnrolDeclined = 61990;
inline constexpr std::uint32_t kEnrolDuplicateFinger = 63492;

// Verdicts of the filter judges (GetFilterVerdict) and of template
// evaluation (EvaluateStoredTemplate).
inline constexpr std::int32_t kVerdictRejected = -1;
inline constexpr std::int32_t kVerdictPassed = 0;
inline constexpr std::int32_t kVerdictWarning = 1;

class CTRVDbMng : public com::Dual<modalhub::IMHubDeviceAdapterEvent> {
 public:
  // A new manager with one reference in *manager; fails when its error
  // collection (ModalHub.DispatchCollection) cannot be made.
  static HRESULT Create(com::ComPtr<CTRVDbMng>* manager);

  HRESULT Construct();
  void* FindInterface(const com::IID& iid) {
    return com::InterfaceFor<modalhub::IMHubDeviceAdapterEvent, com::IDispatch>(this, iid);
  }

  // IMHubDeviceAdapterEvent: sends "WM_CAPTURE_PROGRESS_CODE" (wParam
  // nComplete) to the progress window; always S_OK.
  HRESULT Progress(com::LONG nComplete) override;

  // Captures a finger for `record` (its 1:1 flag and finger position
  // count), judges the capture's filter condition, refuses a finger already
  // enrolled (kEnrolDuplicateFinger, the matching stored record copied into
  // *duplicate) and adds the record with the template under the smallest
  // free record ID (set in *record). The user database's WriteLock is held
  // from choosing that ID to adding the record, so the template's
  // credential ID is the record ID. S_OK, or HRESULT_FROM_WIN32(
  // kEnrolWarningAccepted) when the administrator kept a finger the filter
  // warned about.
  HRESULT EnrolFinger(TrvDbRecord* record, TrvDbRecord* duplicate, platform::ui::WindowHandle progress_window);

  // Captures a finger and matches it against the stored record `record_id`
  // (the practice verification); the held adapter stays open.
  HRESULT VerifyRecord(std::uint16_t record_id, bool* matched);

  // Verifies `account` of `domain` (or identifies whoever's finger lies on
  // the sensor) through ModalHub.TorvenModalityProvider. On a match
  // *record is filled from the match (texts, authority, record ID from the
  // person ID, 1:1 flag and level from the security level; not its length
  // fields, nor its template).
  HRESULT VerifyAccount(std::u16string_view account, std::u16string_view domain, bool* matched, TrvDbRecord* record);
  HRESULT IdentifyAccount(bool* matched, TrvDbRecord* record);

  // Template evaluation: open the evaluation adapter once, then judge
  // stored templates; *verdict 0 usable for identification, 1 or -1 not.
  // E_FAIL without an open evaluation adapter. The record form judges a
  // record the caller has already read, so a list of records costs one
  // read of the database, not one per record.
  HRESULT OpenEvaluationAdapter();
  HRESULT EvaluateStoredTemplate(std::uint16_t record_id, com::LONG* verdict);
  HRESULT EvaluateStoredTemplate(const TrvDbRecord& record, com::LONG* verdict);

  // Closes and releases the held adapter, the evaluation adapter and the
  // modality provider, in that order; the first failing Close ends it.
  HRESULT CloseAll();
  // OnComplete(purpose, result_code) on the held adapter.
  HRESULT CompleteVerification(com::LONG purpose, HRESULT result_code);
  // The store's record update; its Win32 code.
  platform::Win32Error UpdateRecords(std::span<const TrvDbRecord> records);
  // Every field of `source` into `target` (the template into a new buffer).
  static void CopyRecord(const TrvDbRecord& source, TrvDbRecord& target);

  // Evaluation switch := (value == 1); passed as EnableEvaluation before
  // each capture.
  void SetEvaluationEnabled(com::LONG value) { evaluation_enabled_ = value == 1; }
  // The last evaluation code (0xFFFFFFFF before any), exclusion count and
  // filter verdict (kVerdict*), and level 0 of that code (-1, 0..3).
  std::uint32_t GetEvaluationCode() const { return evaluation_code_; }
  std::int32_t GetNumOfExclusion() const { return exclusions_; }
  std::int32_t GetFilterVerdict() const { return filter_verdict_; }
  std::int32_t GetEvaluationLevel0() const;
  // A copy of the error text ("%s(%08x)" per error, joined by "\n").
  SecureString GetErrorText() const { return error_text_; }

  virtual ~CTRVDbMng();

 protected:
  CTRVDbMng() = default;
  // Creates the object of `prog_id` (CLSCTX_ALL) as interface `iid`; tests
  // put their doubles here.
  virtual HRESULT CreateObject(const char16_t* prog_id, const com::IID& iid, void** object);

 private:
  template <class Interface>
  HRESULT Make(const char16_t* prog_id, com::ComPtr<Interface>* object) {
    return CreateObject(prog_id, Interface::kIid, object->ReceiveVoid());
  }

  HRESULT CaptureForEnrolment(com::ComPtr<modalhub::IMHubCredential>* enrolment,
                              com::ComPtr<modalhub::IMHubCredential>* authentication);
  HRESULT CaptureWithHeldAdapter(com::ComPtr<modalhub::IMHubCredential>* enrolment,
                                 com::ComPtr<modalhub::IMHubCredential>* authentication);
  HRESULT CaptureWithOwnAdapter(com::ComPtr<modalhub::IMHubCredential>* enrolment,
                                com::ComPtr<modalhub::IMHubCredential>* authentication);
  HRESULT JudgeEnrolmentCapture(modalhub::IMHubDeviceAdapter* adapter);
  HRESULT AcceptVerdict(const TrvDbRecord& record);
  HRESULT CheckDuplicateFinger(modalhub::IMHubCredential* authentication, TrvDbRecord* duplicate);
  HRESULT AddEnrolledRecord(modalhub::IMHubCredential* enrolment, TrvDbRecord* record);
  HRESULT OpenHeldAdapter();
  HRESULT CreateModalityProvider();
  HRESULT FillFromMatch(modalhub::IMHubMatchResult* match, TrvDbRecord* record);
  HRESULT FinishAccountRun(HRESULT hr, const com::VARIANT& result, bool identify, bool* true_result);
  HRESULT MakeStoredTemplate(const TrvDbRecord& record, com::ComPtr<modalhub::IMHubCredential>* stored);

  void CollectAdapterErrors(modalhub::IMHubDeviceAdapter* adapter);
  void CollectProviderErrors(modalhub::IMHubModalityProvider* provider);
  void CollectErrors(modalhub::IMHubDispatchCollection* errors);
  HRESULT RebuildErrorText();

  com::ComPtr<modalhub::IMHubDeviceAdapter> held_adapter_;
  com::ComPtr<modalhub::IMHubDeviceAdapter> evaluation_adapter_;
  com::ComPtr<modalhub::IMHubModalityProvider> modality_provider_;
  com::ComPtr<modalhub::IMHubDispatchCollection> errors_;
  SecureString error_text_;
  std::atomic<platform::ui::WindowHandle> progress_window_{0};  // read by Progress on the adapter's thread
  bool evaluation_enabled_ = false;
  std::uint32_t evaluation_code_ = 0xFFFFFFFF;
  std::int32_t exclusions_ = 0;
  std::int32_t filter_verdict_ = kVerdictPassed;
};

// Makes a manager for one task, as CTRVDbMng::Create does; the program's
// dialogs take one, so tests can hand in managers over doubles.
using ManagerMaker = std::function<HRESULT(com::ComPtr<CTRVDbMng>*)>;

// Wipes each record's template and zeroes the whole record.
void FreePersonRecords(std::span<TrvDbRecord> records);

}  // namespace torven::useradmin
