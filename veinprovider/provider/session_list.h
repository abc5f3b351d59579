// SessionList: the process's attach sessions under one many-readers lock.
//
// Each accessor takes the lock for reading (get) or writing (set), finds
// the session by attach handle and reads or writes its fields; the lock is
// held only for that, never across a sensor operation. Unless stated, an
// unknown attach handle gives 0x0100011A and a lock failure 0x01000101.
// Unit events an accessor causes are appended to the caller's list, to be
// raised once every lock is given back (a handler may call the provider
// again).
#pragma once

#include <memory>
#include <vector>

#include "common/sync/rw_lock.h"
#include "veinprovider/provider/attach_session.h"

namespace torven::veinprovider {

using PendingEvents = std::vector<UnitEvent>;

class SessionList {
 public:
  // Null when the lock cannot be made.
  static std::unique_ptr<SessionList> Create();
  ~SessionList();
  SessionList(const SessionList&) = delete;
  SessionList& operator=(const SessionList&) = delete;

  // Removes every session (records wiped, kernel objects and kept sensors
  // closed); false when the lock fails.
  [[nodiscard]] bool ClearSessions();

  // 0x0100011A when the handle has a session already, 0x01000101 when its
  // kernel objects cannot be made.
  BioAPI_RETURN CreateSession(BioAPI_HANDLE attach_handle, BioAPI_UNIT_ID unit_id);
  BioAPI_RETURN RemoveSession(BioAPI_HANDLE attach_handle);
  BioAPI_RETURN Exists(BioAPI_HANDLE attach_handle, bool& exists);

  BioAPI_RETURN GetUnitId(BioAPI_HANDLE attach_handle, BioAPI_UNIT_ID& unit_id);
  BioAPI_RETURN GetCancel(BioAPI_HANDLE attach_handle, bool& cancel);
  BioAPI_RETURN SetCancel(BioAPI_HANDLE attach_handle, bool cancel);
  // The flag itself, to be read without the lock while the session lives.
  BioAPI_RETURN GetCancelFlag(BioAPI_HANDLE attach_handle, std::shared_ptr<const CancelFlag>& flag);
  BioAPI_RETURN GetGuiCallbacks(BioAPI_HANDLE attach_handle, GuiCallbacks& callbacks);
  BioAPI_RETURN SetGuiCallbacks(BioAPI_HANDLE attach_handle, const GuiCallbacks& callbacks);
  BioAPI_RETURN GetOpenSensor(BioAPI_HANDLE attach_handle, SensorDevice*& device);
  BioAPI_RETURN SetOpenSensor(BioAPI_HANDLE attach_handle, SensorDevice* device);
  BioAPI_RETURN GetBuzzer(BioAPI_HANDLE attach_handle, bool& buzzer);
  BioAPI_RETURN SetBuzzer(BioAPI_HANDLE attach_handle, bool buzzer);

  // Unknown handle: 0, output unchanged. The event outlives the session
  // for whoever holds it, and is set when the session is removed.
  BioAPI_RETURN GetIdleEvent(BioAPI_HANDLE attach_handle, std::shared_ptr<const SyncObject>& event);
  BioAPI_RETURN GetDialogReadyEvent(BioAPI_HANDLE attach_handle, sync::SyncHandle& event);
  // Unknown handle: 0; 0x01000101 also when the event cannot be changed.
  BioAPI_RETURN SetDialogReady(BioAPI_HANDLE attach_handle, bool ready);

  // Tries the sensor's capture mutex without waiting: 0 when taken (an
  // abandoned one counts as taken), 0x01000119 when held elsewhere,
  // 0x01000205 for a session without sensor.
  BioAPI_RETURN TryBusyLock(BioAPI_HANDLE attach_handle);
  BioAPI_RETURN ReleaseBusyLock(BioAPI_HANDLE attach_handle);

  // Unknown handle: 0, output unchanged / nothing changed.
  BioAPI_RETURN GetConnection(BioAPI_HANDLE attach_handle, ConnectionState& state);
  BioAPI_RETURN SetSensorConnection(BioAPI_HANDLE attach_handle, bool connected, PendingEvents& events);
  BioAPI_RETURN GetDialogWindow(BioAPI_HANDLE attach_handle, platform::ui::WindowHandle& window);
  BioAPI_RETURN SetDialogWindow(BioAPI_HANDLE attach_handle, platform::ui::WindowHandle window);
  // Found by dialog window; not found: 0, nothing changed.
  BioAPI_RETURN GetDialogFrame(platform::ui::WindowHandle window, std::int32_t& frame);
  BioAPI_RETURN SetDialogFrame(platform::ui::WindowHandle window, std::int32_t frame);

  // The busy count: the idle event is reset while operations run on the
  // session. Leaving at a count of 0 gives 0x01000101.
  BioAPI_RETURN EnterBusy(BioAPI_HANDLE attach_handle);
  BioAPI_RETURN LeaveBusy(BioAPI_HANDLE attach_handle);

  BioAPI_RETURN GetEvaluation(BioAPI_HANDLE attach_handle, EvaluationState& state);
  BioAPI_RETURN SetEvaluation(BioAPI_HANDLE attach_handle, const EvaluationState& state);
  BioAPI_RETURN GetEvaluationBytes(BioAPI_HANDLE attach_handle, EvaluationBytes& bytes);
  BioAPI_RETURN SetEvaluationBytes(BioAPI_HANDLE attach_handle, const EvaluationBytes& bytes);

  // A private deep copy of `bir` under a new record handle.
  BioAPI_RETURN StoreRecord(BioAPI_HANDLE attach_handle, const BioAPI_BIR& bir, BioAPI_BIR_HANDLE& handle);
  // Record accessors: 0x0100011C for an unknown record handle.
  BioAPI_RETURN FetchRecord(BioAPI_HANDLE attach_handle, BioAPI_BIR_HANDLE handle, BioAPI_BIR& copy);
  BioAPI_RETURN FetchHeader(BioAPI_HANDLE attach_handle, BioAPI_BIR_HANDLE handle, BioAPI_BIR_HEADER& header);
  BioAPI_RETURN TakeRecord(BioAPI_HANDLE attach_handle, BioAPI_BIR_HANDLE handle, BioAPI_BIR& copy);
  BioAPI_RETURN FreeRecord(BioAPI_HANDLE attach_handle, BioAPI_BIR_HANDLE handle);

 private:
  SessionList() = default;

  // Runs `work(session)` under the lock on the session of `attach_handle`;
  // `missing` when there is none.
  template <class Work>
  BioAPI_RETURN Read(BioAPI_HANDLE attach_handle, BioAPI_RETURN missing, Work&& work);
  template <class Work>
  BioAPI_RETURN Write(BioAPI_HANDLE attach_handle, BioAPI_RETURN missing, Work&& work);
  template <class Work>
  BioAPI_RETURN Locked(bool write, Work&& work);
  // One field of the session of `attach_handle`.
  template <class Field>
  BioAPI_RETURN Get(BioAPI_HANDLE attach_handle, Field AttachSession::*field, Field& value,
                    BioAPI_RETURN missing = BioAPI_BSP_ERROR_BASE | BioAPIERR_INVALID_BSP_HANDLE);
  template <class Field>
  BioAPI_RETURN Set(BioAPI_HANDLE attach_handle, Field AttachSession::*field, const Field& value,
                    BioAPI_RETURN missing = BioAPI_BSP_ERROR_BASE | BioAPIERR_INVALID_BSP_HANDLE);

  AttachSession* Find(BioAPI_HANDLE attach_handle);
  AttachSession* FindByWindow(platform::ui::WindowHandle window);

  sync::RWLock lock_;
  bool lock_made_ = false;
  std::vector<std::unique_ptr<AttachSession>> sessions_;
};

}  // namespace torven::veinprovider
