/*
 * Builds and ends attachment sessions and keeps their handles and connection state. Create makes
 * the kernel objects and gives up the whole session if one is missing; the destructor marks the
 * shared cancel flag as ended and closes a sensor left open. NextRecordHandle chooses a handle but
 * stores nothing, so the caller must add the record under it before asking again. Nothing here
 * takes a lock: callers hold the session list's lock.
 */
#include "veinprovider/provider/attach_session.h"

#include <algorithm>
#include <cstdio>

#include "veinprovider/provider/provider_codes.h"
#include "veinprovider/provider/sensor_port.h"

namespace torven::veinprovider {
namespace {

// Failure shows as an object holding null, which Create tests through get().
SyncObject MakeEvent(bool initially_set) {
  sync::SyncHandle handle = nullptr;
  return SyncObject(sync::SyncCreateEvent(&handle, nullptr, initially_set) ? handle : nullptr);
}

SyncObject MakeCaptureMutex(BioAPI_UNIT_ID unit_id) {
  sync::SyncHandle handle = nullptr;
  return SyncObject(sync::SyncCreateMutex(&handle, CaptureMutexName(unit_id).c_str()) ? handle : nullptr);
}

// The smallest handle from 1 upward that no record uses; 0 when none is free.
BioAPI_BIR_HANDLE SmallestFreeHandle(const AttachSession& session) {
  // Walks the sorted handles and stops at the first gap: 1, 2, 4 gives 3, and no records give 1. A
  // repeated handle lies below the candidate by then and is passed over.
  std::vector<BioAPI_BIR_HANDLE> used;
  used.reserve(session.records.size());
  for (const StoredRecord& record : session.records) used.push_back(record.handle);
  std::sort(used.begin(), used.end());
  BioAPI_BIR_HANDLE candidate = 1;
  for (const BioAPI_BIR_HANDLE handle : used) {
    if (handle > candidate) break;
    if (handle == candidate) {
      // Tested before the increment, which would overflow the signed handle.
      if (candidate == kLastRecordHandle) return 0;
      ++candidate;
    }
  }
  return candidate;
}

}  // namespace

std::string CaptureMutexName(BioAPI_UNIT_ID unit_id) {
  char name[48];
  // The text takes 34 characters, 25 for the prefix, one underscore and eight digits, so it fits
  // the buffer with its terminator.
  std::snprintf(name, sizeof name, "%s_%08x", "FINGER_VEIN_CAPTURE_MUTEX", unit_id);
  return name;
}

std::unique_ptr<AttachSession> AttachSession::Create(BioAPI_HANDLE attach_handle, BioAPI_UNIT_ID unit_id) {
  auto session = std::make_unique<AttachSession>();
  session->attach_handle = attach_handle;
  session->unit_id = unit_id;
  // Every session has its events, so one without a sensor can still count
  // itself busy (identify-match) and be cancelled.
  session->idle = std::make_shared<SyncObject>(MakeEvent(true));
  session->dialog_ready = MakeEvent(false);
  session->cancel = std::make_shared<CancelFlag>();
  // An early return destroys the half-built session, whose destructor copes with a sensor that was
  // not opened.
  if (session->idle->get() == nullptr || session->dialog_ready.get() == nullptr) return nullptr;
  if (session->HasSensor()) {
    session->capture_mutex = MakeCaptureMutex(unit_id);
    if (session->capture_mutex.get() == nullptr) return nullptr;
  }
  return session;
}

AttachSession::~AttachSession() {
  // Whoever still shares the flag can see the end here after the session's memory is gone.
  if (cancel != nullptr) cancel->ended = true;
  if (open_sensor != nullptr) (void)Sensor().Close(open_sensor);
}

HandleChoice NextRecordHandle(AttachSession& session) {
  const BioAPI_BIR_HANDLE next = session.next_record_handle;
  if (next <= 0) return {kBspInternalError};
  // Once the counter reaches the last handle it stays there, and each later call searches for the
  // smallest free one instead.
  if (next == kLastRecordHandle) {
    const BioAPI_BIR_HANDLE free_handle = SmallestFreeHandle(session);
    if (free_handle == 0) return {kBspTooManyHandles};
    return {BioAPI_OK, free_handle};
  }
  // Advanced before the clash test, so a taken handle fails this call alone and the next call
  // tries the one after it.
  session.next_record_handle = next + 1;
  if (FindRecord(session, next) != nullptr) return {kBspTooManyHandles};
  return {BioAPI_OK, next};
}

// The pointer leads into the records vector, so adding or removing records can invalidate it.
StoredRecord* FindRecord(AttachSession& session, BioAPI_BIR_HANDLE handle) {
  const auto found = std::find_if(session.records.begin(), session.records.end(),
                                  [&](const StoredRecord& record) { return record.handle == handle; });
  return found == session.records.end() ? nullptr : &*found;
}

std::optional<UnitEvent> ChangeConnection(AttachSession& session, bool connected) {
  const ConnectionState before = session.connection;
  const ConnectionState after = connected ? ConnectionState::kConnected : ConnectionState::kDisconnected;
  // A repeated report raises nothing. As `after` is not kUnknown, the first call always passes
  // this test and leaves the unknown state for good.
  if (before == after) return std::nullopt;
  session.connection = after;
  if (!connected) {
    return UnitEvent{session.unit_id,
                     before == ConnectionState::kUnknown ? BioAPI_NOTIFY_FAULT : BioAPI_NOTIFY_REMOVE};
  }
  if (before == ConnectionState::kDisconnected) return UnitEvent{session.unit_id, BioAPI_NOTIFY_INSERT};
  return std::nullopt;
}

EvaluationBytes RecordableEvaluation(const EvaluationBytes& bytes, bool fmr_disclosed) {
  if (fmr_disclosed) return bytes;
  // Keeps the count of excluded templates and hides the three classes: {5, 4, 2, 7} becomes {255,
  // 255, 255, 7}.
  return {kNotEvaluated, kNotEvaluated, kNotEvaluated, bytes[3]};
}

}  // namespace torven::veinprovider
