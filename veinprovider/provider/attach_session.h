// AttachSession: what the provider keeps for one attachment the framework
// made (BioSPI_BSPAttach): its sensor, the records it handed out by handle,
// the application's GUI callbacks, the kernel objects that serialise sensor
// work and let a running operation be cancelled, the sensor's connection
// state and the evaluation state read back by unit control 0x202.
//
// A session is only touched under its SessionList's lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bioapi/bioapi_types.h"
#include "common/sync/sync_functions.h"
#include "platform/ui/window_messages.h"
#include "veinprovider/provider/bir_records.h"
#include "veinprovider/sensor_common/sensor_interface_api.h"

namespace torven::veinprovider {

inline constexpr BioAPI_UNIT_ID kNoSensor = BioAPI_DONT_INCLUDE;
inline constexpr BioAPI_BIR_HANDLE kLastRecordHandle = 0x7FFFFFFF;
inline constexpr std::uint8_t kNotEvaluated = 0xFF;

enum class ConnectionState : std::int32_t { kUnknown = -1, kDisconnected = 0, kConnected = 1 };

// A unit event noted under a lock and raised after it is given back.
struct UnitEvent {
  BioAPI_UNIT_ID unit_id;
  BioAPI_EVENT event;
};

// A kernel object made through the synchronisation wrappers, closed when it goes.
class SyncObject {
 public:
  SyncObject() = default;
  explicit SyncObject(sync::SyncHandle handle) : handle_(handle) {}
  ~SyncObject() { (void)sync::SyncCloseHandle(handle_); }
  SyncObject(SyncObject&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  SyncObject& operator=(SyncObject&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  SyncObject(const SyncObject&) = delete;
  SyncObject& operator=(const SyncObject&) = delete;

  sync::SyncHandle get() const { return handle_; }

 private:
  sync::SyncHandle handle_ = nullptr;
};

// "FINGER_VEIN_CAPTURE_MUTEX_%08x": every session of every process that uses
// the sensor shares it. The platform keeps named objects in the machine
// root's private folder, so no other user can make or hold it.
std::string CaptureMutexName(BioAPI_UNIT_ID unit_id);

struct StoredRecord {
  BioAPI_BIR_HANDLE handle;
  OwnedBir bir;
};

struct GuiCallbacks {
  BioAPI_GUI_STREAMING_CALLBACK streaming = nullptr;
  void* streaming_context = nullptr;
  BioAPI_GUI_STATE_CALLBACK state = nullptr;
  void* state_context = nullptr;
};

struct EvaluationState {
  std::uint8_t enabled = 0;              // verification, identification and enrolment compute classes
  std::uint8_t exclusion_threshold = 3;  // identification skips enrolled templates below it
};

// Enrolled-template class, captured-template class, score-margin class,
// number of excluded templates; kNotEvaluated each until an evaluation.
using EvaluationBytes = std::array<std::uint8_t, 4>;

// A session's cancel flag. An identification reads it before every member
// without the session list's lock (taking that lock costs as much as a
// comparison), holding it shared so that it outlives the session; `ended`
// is set when the session goes.
struct CancelFlag {
  std::atomic<bool> cancel{false};
  std::atomic<bool> ended{false};
};

struct AttachSession {
  // Makes the session's kernel objects: the idle event (set) and the
  // dialog-ready event (not set) always, the capture mutex when it has a
  // sensor. Null when one cannot be made.
  static std::unique_ptr<AttachSession> Create(BioAPI_HANDLE attach_handle, BioAPI_UNIT_ID unit_id);
  // Wipes every record and closes the sensor that unit control 1 kept open.
  ~AttachSession();

  bool HasSensor() const { return unit_id != kNoSensor; }

  BioAPI_HANDLE attach_handle = 0;
  std::vector<StoredRecord> records;  // appended at the end, scanned from the front
  BioAPI_UNIT_ID unit_id = kNoSensor;
  GuiCallbacks callbacks;
  std::shared_ptr<CancelFlag> cancel;
  SensorDevice* open_sensor = nullptr;
  BioAPI_BIR_HANDLE next_record_handle = 1;
  bool buzzer = true;
  SyncObject capture_mutex;
  SyncObject dialog_ready;
  // Shared so that a canceller waiting on it keeps it while the session goes.
  std::shared_ptr<SyncObject> idle;
  ConnectionState connection = ConnectionState::kUnknown;
  platform::ui::WindowHandle dialog_window = 0;
  std::int32_t dialog_frame = 0;
  std::int32_t busy_count = 0;
  EvaluationState evaluation;
  EvaluationBytes evaluation_bytes{kNotEvaluated, kNotEvaluated, kNotEvaluated, kNotEvaluated};
};

// The handle the next record of `session` takes (advancing its next
// handle), or the error: 0x0100010D when the handle space is used up or
// the next handle is taken, 0x01000101 for a next handle of 0 or below.
struct HandleChoice {
  BioAPI_RETURN error = BioAPI_OK;
  BioAPI_BIR_HANDLE handle = 0;
};
HandleChoice NextRecordHandle(AttachSession& session);

// The entry holding `handle`, or null.
StoredRecord* FindRecord(AttachSession& session, BioAPI_BIR_HANDLE handle);

// The change of the connection state to `connected`, and the unit event it
// raises: fault when it goes down from unknown, remove when it goes down
// from connected, insert when it comes up from disconnected, none else.
std::optional<UnitEvent> ChangeConnection(AttachSession& session, bool connected);

// What unit control 0x202 may read: while the application's achieved FMRs
// are concealed, the classes (which tell how close a match came) are not
// recorded.
EvaluationBytes RecordableEvaluation(const EvaluationBytes& bytes, bool fmr_disclosed);

}  // namespace torven::veinprovider
