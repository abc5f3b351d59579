// The finger-vein device adapter's framework side: one framework
// initialisation, one loaded BSP and one attach session, the sensor's LEDs
// and buzzer, and the wait for a finger. The COM object Q410DeviceAdapter
// forwards to it and keeps the error list it records into.
//
// Life cycle: closed -> opened (BioAPI_Init) -> loaded (BioAPI_BSPLoad) ->
// attached (BioAPI_BSPAttach); a failed Open leaves the steps that worked,
// and Close (also run by Open and the destructor) undoes them in reverse.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bioapi/bioapi_types.h"
#include "modalhub/VeinModality/adapter/bioapi_binding.h"
#include "modalhub/VeinModality/dialogs/enrolment_call.h"
#include "platform/com/hresult.h"

namespace torven::vein {

// Where the adapter records its failures (the COM object's error list).
class AdapterErrors {
 public:
  virtual ~AdapterErrors() = default;
  // A COM failure: number `hr`, described by the system's messages.
  virtual void AddError(com::HRESULT hr) = 0;
  // A framework failure: the code as returned, `source` the BSP description.
  virtual void AddBioApiError(BioAPI_RETURN code, const std::u16string& source) = 0;
  virtual void ClearErrors() = 0;
};

enum class AdapterState { kClosed, kOpened, kLoaded, kAttached };

// The templates an enrolment made; the second only for a paired one.
struct EnrolledTemplates {
  BioAPI_BIR_HANDLE first = 0;
  BioAPI_BIR_HANDLE second = 0;
};

// Runs an enrolment's framework call (`request`, as RunEnrolment makes it)
// under the capture dialog, whose animation `capture_image` picks: S_OK
// with the call's code in `result`, S_FALSE when the person cancelled, or
// the HRESULT of a dialog that could not be set up.
using EnrollmentDialog = std::function<com::HRESULT(const BioApiFunctions& api, const EnrolmentRequest& request,
                                                    bool capture_image, BioAPI_RETURN& result)>;

class DeviceAdapterCore {
 public:
  DeviceAdapterCore(BioApiBinder binder, AdapterErrors& errors) : binder_(binder), errors_(errors) {}
  ~DeviceAdapterCore() { Close(); }
  DeviceAdapterCore(const DeviceAdapterCore&) = delete;
  DeviceAdapterCore& operator=(const DeviceAdapterCore&) = delete;

  // S_OK with a sensor unit present, S_FALSE none reported, E_FAIL.
  com::HRESULT Open();
  // S_OK, S_FALSE not open, E_FAIL when BioAPI_Terminate fails.
  com::HRESULT Close();
  // The BSP to load from the next Open on, as Windows GUID text of the UUID
  // bytes read little-endian. Text that does not parse gives the parser's
  // error and keeps what was set before.
  com::HRESULT Initialize(const char16_t* text);

  // S_OK finger, S_FALSE try again, E_ABORT cancelled, E_FAIL. A `timeout`
  // of 0 waits in 10 s captures until a finger or a cancel.
  com::HRESULT WaitForDetectFinger(int32_t timeout_ms);
  // From another thread: ends the running wait and returns once it ended;
  // E_FAIL when none runs.
  com::HRESULT CancelWaitForDetectFinger();

  // The outcome signal: both LEDs off, a buzzer pattern, then LED 1 after a
  // failure or LED 2 otherwise.
  com::HRESULT OnComplete(com::HRESULT result);

  // Control 0x201: the evaluation switch to the BSP.
  com::HRESULT SetEvaluationMode();
  // Control 0x202: the evaluation code and exclusion count of the last
  // operation; on failure the previous values stay.
  com::HRESULT ReadEvaluationResult();

  // A capture for verification (1) or identification (2), processed: S_OK
  // with the processed BIR handle (the caller frees it), S_FALSE cancelled,
  // E_FAIL. Drives the sensor's signal through OnComplete on failure.
  com::HRESULT CaptureAndProcess(BioAPI_BIR_PURPOSE purpose, BioAPI_BIR_HANDLE& processed);
  // A new sample against a stored template at a match level (the BSP's
  // threshold for it is asked for), with the evaluation read back.
  com::HRESULT VerifyMatch(const BioAPI_BIR& referenced, const BioAPI_BIR& stored, int32_t match_level,
                           bool& matched);
  // A new sample against a population at the middle threshold: the indexes
  // (0-based) of the members found, checked against what was asked for.
  com::HRESULT IdentifyMatch(const BioAPI_BIR& referenced, std::span<const BioAPI_BIR> population,
                             int32_t max_candidates, std::vector<uint32_t>& found);
  // An enrolment for `purpose` through `dialog` (its template in
  // `templates.first`), with the BSP's buzzer switched as BEEP says and
  // the evaluation read back: S_OK with the templates (the caller frees
  // them), S_FALSE cancelled, E_FAIL, or the dialog's set-up failure.
  com::HRESULT EnrollWithDialog(const EnrollmentDialog& dialog, BioAPI_BIR_PURPOSE purpose,
                                EnrolledTemplates& templates) {
    return Enroll(dialog, purpose, std::nullopt, templates);
  }
  // The same as a paired enrolment: the authentication template for
  // `auth_purpose` in `templates.second`.
  com::HRESULT EnrollPairWithDialog(const EnrollmentDialog& dialog, BioAPI_BIR_PURPOSE purpose,
                                    BioAPI_BIR_PURPOSE auth_purpose, EnrolledTemplates& templates) {
    return Enroll(dialog, purpose, auth_purpose, templates);
  }
  // Gives `use` the record behind `handle`, then gives the record's blocks
  // and the handle back (the handle becomes 0) whatever happened: E_FAIL
  // with an entry when the framework hands out no record, else `use`'s result.
  com::HRESULT UseBir(BioAPI_BIR_HANDLE& handle, const std::function<com::HRESULT(const BioAPI_BIR&)>& use);
  // Gives a BIR handle back (nothing for 0); it becomes 0.
  void FreeBir(BioAPI_BIR_HANDLE& handle);

  AdapterState state() const { return state_; }
  const BioAPI_UUID& bsp_uuid() const { return bsp_uuid_; }
  bool server_mode() const { return server_mode_; }
  void set_server_mode(bool on) { server_mode_ = on; }
  void set_evaluation_switch(int32_t value) { evaluation_switch_ = value; }
  int32_t evaluation_switch() const { return evaluation_switch_; }
  uint32_t evaluation_code() const { return evaluation_code_; }
  int32_t exclusions() const { return exclusions_; }

  // The framework's event handler: insert (1) marks the unit present, remove
  // (2) and fault (3) absent. E_POINTER-valued for a null context.
  static BioAPI_RETURN OnBspEvent(const BioAPI_UUID* bsp, BioAPI_UNIT_ID unit, void* context,
                                  const BioAPI_UNIT_SCHEMA* schema, BioAPI_EVENT event);
  // The wait's state callback: continue, or cancel once a finger is found
  // or a cancel is asked for.
  static BioAPI_RETURN DetectFingerStateCallback(void* context, BioAPI_GUI_STATE state,
                                                 BioAPI_GUI_RESPONSE* response, BioAPI_GUI_MESSAGE message,
                                                 BioAPI_GUI_PROGRESS progress, const BioAPI_GUI_BITMAP* bitmap);

 private:
  bool Bind();
  // The body of both enrolments: paired when `second_purpose` is given.
  com::HRESULT Enroll(const EnrollmentDialog& dialog, BioAPI_BIR_PURPOSE purpose,
                      std::optional<BioAPI_BIR_PURPOSE> second_purpose, EnrolledTemplates& templates);
  // Records a framework failure (0x704 also stops the LED and buzzer
  // controls until the next Open) and passes the code on.
  BioAPI_RETURN Record(BioAPI_RETURN code);
  // One unit control to the attached unit with its output freed.
  BioAPI_RETURN Control(BioAPI_UNIT_ID unit, uint32_t code, std::span<const uint8_t> input,
                        BioAPI_DATA* kept_output = nullptr);
  void NoteUnsupported(BioAPI_RETURN code);
  void SetIndicator(uint32_t mask, uint32_t mode);
  void SoundBuzzer(uint32_t pattern);
  void TakeSourceText(const BioAPI_BSP_SCHEMA* schemas, uint32_t count);
  com::HRESULT EnumerateBsps();
  com::HRESULT FindSensorUnit(bool& found);
  void FreeCandidates(BioAPI_CANDIDATE* candidates, uint32_t count);

  BioApiBinder binder_;
  AdapterErrors& errors_;
  const BioApiFunctions* api_ = nullptr;

  AdapterState state_ = AdapterState::kClosed;
  std::atomic<bool> unit_present_{false};
  bool beep_on_ = true;
  std::atomic<bool> cancel_request_{false};
  std::atomic<bool> waiting_{false};
  BioAPI_HANDLE bsp_handle_ = 0;
  int32_t capture_timeout_ = 10000;
  int32_t identify_timeout_ = 10000;
  std::u16string source_;
  BioAPI_UUID bsp_uuid_{};
  // The BSP loaded now: Initialize may name another for the next Open
  // before this one is unloaded.
  BioAPI_UUID loaded_uuid_{};
  bool uuid_set_ = false;
  bool controls_unsupported_ = false;
  BioAPI_UNIT_ID unit_id_ = kNoUnit;
  bool server_mode_ = false;
  int32_t evaluation_switch_ = -1;
  uint32_t evaluation_code_ = 0xFFFFFFFF;
  int32_t exclusions_ = -1;

  static constexpr BioAPI_UNIT_ID kNoUnit = 0xFFFFFFFF;
};

}  // namespace torven::vein
