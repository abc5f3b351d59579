/*
 * Keeps the attach sessions in one list guarded by a readers-writer lock. Public operations mostly
 * pass a lambda to Locked, directly or through Read, Write, Get and Set, which find the session
 * and run the lambda while the lock is held. Such a lambda must not call another public method, as
 * that would ask for the same lock again. Values leave as copies, handles or shared objects, never
 * as a pointer to a session. A missing session is an error for some operations and a quiet success
 * for others, as the `missing` argument says.
 */
#include "veinprovider/provider/session_list.h"

#include <algorithm>

#include "veinprovider/provider/provider_codes.h"

namespace torven::veinprovider {
namespace {

// Holds an RWLock for reading or writing; Release() tells whether giving it
// back worked.
class ListLock {
 public:
  // Members are initialised in declaration order, so held_ takes the lock last and records whether
  // that worked.
  ListLock(sync::RWLock& lock, bool write)
      : lock_(lock), write_(write), held_(write ? sync::RWLockWriteLock(&lock) : sync::RWLockReadLock(&lock)) {}
  ~ListLock() { (void)Release(); }
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;

  bool held() const { return held_; }
  [[nodiscard]] bool Release() {
    if (!held_) return true;
    // Cleared before unlocking, so the destructor does not unlock a second time even when this
    // attempt fails.
    held_ = false;
    return write_ ? sync::RWLockWriteUnlock(&lock_) : sync::RWLockReadUnlock(&lock_);
  }

 private:
  sync::RWLock& lock_;
  bool write_;
  bool held_;
};

// Turns the yes/no result of the event call into a provider code, so that a lambda can return it
// directly.
BioAPI_RETURN SignalEvent(sync::SyncHandle event, bool set) {
  const bool done = set ? sync::SyncSetEvent(event) : sync::SyncResetEvent(event);
  return done ? BioAPI_OK : kBspInternalError;
}

}  // namespace

std::unique_ptr<SessionList> SessionList::Create() {
  std::unique_ptr<SessionList> list(new SessionList());
  // The result is stored in the list itself, because the destructor reads it: when initialisation
  // failed, the list is dropped without destroying a lock that was never made.
  list->lock_made_ = sync::RWLockInit(&list->lock_);
  return list->lock_made_ ? std::move(list) : nullptr;
}

// Clears without taking the lock, so no other thread may still be using the list.
SessionList::~SessionList() {
  sessions_.clear();
  if (lock_made_) (void)sync::RWLockDestroy(&lock_);
}

// Empties the list and destroys its lock, reporting whether each step worked, which the destructor
// cannot do. No operation that locks the list may follow.
bool SessionList::ClearSessions() {
  {
    ListLock lock(lock_, /*write=*/true);
    if (!lock.held()) return false;
    sessions_.clear();
    if (!lock.Release()) return false;
  }
  // Tells the destructor that the lock is already dealt with, so it is not destroyed twice.
  lock_made_ = false;
  return sync::RWLockDestroy(&lock_);
}

// Runs `work` with the lock held and returns its result. If giving the lock back fails, an
// internal error replaces that result, although whatever `work` changed stays changed.
template <class Work>
BioAPI_RETURN SessionList::Locked(bool write, Work&& work) {
  ListLock lock(lock_, write);
  if (!lock.held()) return kBspInternalError;
  const BioAPI_RETURN result = work();
  return lock.Release() ? result : kBspInternalError;
}

// Runs `work` on the session under the shared lock, where other readers may be at work on the same
// session. It receives a non-const session, so keeping to reads, or to objects that do their own
// locking such as the capture mutex, is up to the lambda.
template <class Work>
BioAPI_RETURN SessionList::Read(BioAPI_HANDLE attach_handle, BioAPI_RETURN missing, Work&& work) {
  return Locked(false, [&] {
    AttachSession* session = Find(attach_handle);
    return session == nullptr ? missing : work(*session);
  });
}

// Like Read but under the exclusive lock, as needed for changing session fields or the record
// list.
template <class Work>
BioAPI_RETURN SessionList::Write(BioAPI_HANDLE attach_handle, BioAPI_RETURN missing, Work&& work) {
  return Locked(true, [&] {
    AttachSession* session = Find(attach_handle);
    return session == nullptr ? missing : work(*session);
  });
}

// Copies one field, chosen by member pointer, out of the session. When the session is missing
// `value` is left untouched, so callers that pass BioAPI_OK as `missing` depend on what their
// caller put there.
template <class Field>
BioAPI_RETURN SessionList::Get(BioAPI_HANDLE attach_handle, Field AttachSession::*field, Field& value,
                               BioAPI_RETURN missing) {
  return Read(attach_handle, missing, [&](AttachSession& session) {
    value = session.*field;
    return BioAPI_OK;
  });
}

template <class Field>
BioAPI_RETURN SessionList::Set(BioAPI_HANDLE attach_handle, Field AttachSession::*field, const Field& value,
                               BioAPI_RETURN missing) {
  return Write(attach_handle, missing, [&](AttachSession& session) {
    session.*field = value;
    return BioAPI_OK;
  });
}

// The caller must hold the list lock, and the pointer is good only while it does, since
// RemoveSession may destroy the session afterwards.
AttachSession* SessionList::Find(BioAPI_HANDLE attach_handle) {
  const auto found = std::find_if(sessions_.begin(), sessions_.end(),
                                  [&](const auto& session) { return session->attach_handle == attach_handle; });
  return found == sessions_.end() ? nullptr : found->get();
}

// The lock rule of Find applies here too. The first session with this window wins.
AttachSession* SessionList::FindByWindow(platform::ui::WindowHandle window) {
  const auto found = std::find_if(sessions_.begin(), sessions_.end(),
                                  [&](const auto& session) { return session->dialog_window == window; });
  return found == sessions_.end() ? nullptr : found->get();
}

BioAPI_RETURN SessionList::CreateSession(BioAPI_HANDLE attach_handle, BioAPI_UNIT_ID unit_id) {
  return Locked(true, [&] {
    // Check and insertion happen under one write lock, so two threads cannot both add the same
    // handle.
    if (Find(attach_handle) != nullptr) return kBspInvalidBspHandle;
    auto session = AttachSession::Create(attach_handle, unit_id);
    if (!session) return kBspInternalError;
    sessions_.push_back(std::move(session));
    return BioAPI_OK;
  });
}

BioAPI_RETURN SessionList::RemoveSession(BioAPI_HANDLE attach_handle) {
  return Locked(true, [&] {
    // Searches directly instead of through Find, because erasing needs the iterator.
    const auto found = std::find_if(sessions_.begin(), sessions_.end(),
                                    [&](const auto& session) { return session->attach_handle == attach_handle; });
    if (found == sessions_.end()) return kBspInvalidBspHandle;
    // A canceller waiting for the session's operations has nothing left to wait for.
    (void)sync::SyncSetEvent((*found)->idle->get());
    sessions_.erase(found);
    return BioAPI_OK;
  });
}

// A missing session is an answer here, not an error; the return code tells only whether the
// locking worked.
BioAPI_RETURN SessionList::Exists(BioAPI_HANDLE attach_handle, bool& exists) {
  return Locked(false, [&] {
    exists = Find(attach_handle) != nullptr;
    return BioAPI_OK;
  });
}

BioAPI_RETURN SessionList::GetUnitId(BioAPI_HANDLE attach_handle, BioAPI_UNIT_ID& unit_id) {
  return Get(attach_handle, &AttachSession::unit_id, unit_id);
}

BioAPI_RETURN SessionList::GetCancel(BioAPI_HANDLE attach_handle, bool& cancel) {
  return Read(attach_handle, kBspInvalidBspHandle, [&](AttachSession& session) {
    cancel = session.cancel->cancel;
    return BioAPI_OK;
  });
}

BioAPI_RETURN SessionList::SetCancel(BioAPI_HANDLE attach_handle, bool cancel) {
  return Write(attach_handle, kBspInvalidBspHandle, [&](AttachSession& session) {
    session.cancel->cancel = cancel;
    return BioAPI_OK;
  });
}

// Shares ownership of the flag. Its holder sees what SetCancel writes without looking the session
// up again, and the flag outlives a removed session.
BioAPI_RETURN SessionList::GetCancelFlag(BioAPI_HANDLE attach_handle, std::shared_ptr<const CancelFlag>& flag) {
  return Read(attach_handle, kBspInvalidBspHandle, [&](AttachSession& session) {
    flag = session.cancel;
    return BioAPI_OK;
  });
}

BioAPI_RETURN SessionList::GetGuiCallbacks(BioAPI_HANDLE attach_handle, GuiCallbacks& callbacks) {
  return Get(attach_handle, &AttachSession::callbacks, callbacks);
}

BioAPI_RETURN SessionList::SetGuiCallbacks(BioAPI_HANDLE attach_handle, const GuiCallbacks& callbacks) {
  return Set(attach_handle, &AttachSession::callbacks, callbacks);
}

BioAPI_RETURN SessionList::GetOpenSensor(BioAPI_HANDLE attach_handle, SensorDevice*& device) {
  return Get(attach_handle, &AttachSession::open_sensor, device);
}

// Stores the pointer only. A device already held is not closed here, so the caller must close it
// before replacing or clearing it.
BioAPI_RETURN SessionList::SetOpenSensor(BioAPI_HANDLE attach_handle, SensorDevice* device) {
  return Set(attach_handle, &AttachSession::open_sensor, device);
}

BioAPI_RETURN SessionList::GetBuzzer(BioAPI_HANDLE attach_handle, bool& buzzer) {
  return Get(attach_handle, &AttachSession::buzzer, buzzer);
}

BioAPI_RETURN SessionList::SetBuzzer(BioAPI_HANDLE attach_handle, bool buzzer) {
  return Set(attach_handle, &AttachSession::buzzer, buzzer);
}

// The shared pointer keeps the event alive for a waiter even when RemoveSession erases the session
// during the wait. For a missing session the call succeeds and `event` stays as it was.
BioAPI_RETURN SessionList::GetIdleEvent(BioAPI_HANDLE attach_handle, std::shared_ptr<const SyncObject>& event) {
  return Read(attach_handle, BioAPI_OK, [&](AttachSession& session) {
    event = session.idle;
    return BioAPI_OK;
  });
}

// Hands out the bare handle, without the shared ownership that GetIdleEvent gives.
BioAPI_RETURN SessionList::GetDialogReadyEvent(BioAPI_HANDLE attach_handle, sync::SyncHandle& event) {
  return Read(attach_handle, BioAPI_OK, [&](AttachSession& session) {
    event = session.dialog_ready.get();
    return BioAPI_OK;
  });
}

BioAPI_RETURN SessionList::SetDialogReady(BioAPI_HANDLE attach_handle, bool ready) {
  return Write(attach_handle, BioAPI_OK,
               [&](AttachSession& session) { return SignalEvent(session.dialog_ready.get(), ready); });
}

// Claims the session for one capture. A session without a sensor is refused first; a mutex that
// cannot be taken is reported as the unit being in use. The shared list lock suffices because the
// mutex does its own locking.
BioAPI_RETURN SessionList::TryBusyLock(BioAPI_HANDLE attach_handle) {
  return Read(attach_handle, kBspInvalidBspHandle, [&](AttachSession& session) {
    if (!session.HasSensor()) return kBspInvalidUnitId;
    return sync::SyncLockMutex(session.capture_mutex.get(), 0) ? BioAPI_OK : kBspUnitInUse;
  });
}

// Must pair with a successful TryBusyLock; a failed unlock comes back as an internal error.
BioAPI_RETURN SessionList::ReleaseBusyLock(BioAPI_HANDLE attach_handle) {
  return Read(attach_handle, kBspInvalidBspHandle, [&](AttachSession& session) {
    return sync::SyncUnlockMutex(session.capture_mutex.get()) ? BioAPI_OK : kBspInternalError;
  });
}

BioAPI_RETURN SessionList::GetConnection(BioAPI_HANDLE attach_handle, ConnectionState& state) {
  return Get(attach_handle, &AttachSession::connection, state, BioAPI_OK);
}

// ChangeConnection decides whether the new state is worth an event. The event is only added to the
// caller's list, so nothing is delivered while the write lock is held.
BioAPI_RETURN SessionList::SetSensorConnection(BioAPI_HANDLE attach_handle, bool connected, PendingEvents& events) {
  return Write(attach_handle, BioAPI_OK, [&](AttachSession& session) {
    if (const auto event = ChangeConnection(session, connected)) events.push_back(*event);
    return BioAPI_OK;
  });
}

BioAPI_RETURN SessionList::GetDialogWindow(BioAPI_HANDLE attach_handle, platform::ui::WindowHandle& window) {
  return Get(attach_handle, &AttachSession::dialog_window, window, BioAPI_OK);
}

BioAPI_RETURN SessionList::SetDialogWindow(BioAPI_HANDLE attach_handle, platform::ui::WindowHandle window) {
  return Set(attach_handle, &AttachSession::dialog_window, window, BioAPI_OK);
}

// Looks the session up by its window instead of its attach handle. With no match `frame` is
// unchanged and the call still succeeds.
BioAPI_RETURN SessionList::GetDialogFrame(platform::ui::WindowHandle window, std::int32_t& frame) {
  return Locked(false, [&] {
    if (const AttachSession* session = FindByWindow(window)) frame = session->dialog_frame;
    return BioAPI_OK;
  });
}

BioAPI_RETURN SessionList::SetDialogFrame(platform::ui::WindowHandle window, std::int32_t frame) {
  return Locked(true, [&] {
    if (AttachSession* session = FindByWindow(window)) session->dialog_frame = frame;
    return BioAPI_OK;
  });
}

// Counts the operations running in a session; each successful call needs a matching LeaveBusy.
BioAPI_RETURN SessionList::EnterBusy(BioAPI_HANDLE attach_handle) {
  return Write(attach_handle, kBspInvalidBspHandle, [&](AttachSession& session) {
    // Only the step from 0 to 1 resets the idle event; going from 1 to 2 leaves it alone, since it
    // is already reset.
    return session.busy_count++ == 0 ? SignalEvent(session.idle->get(), false) : BioAPI_OK;
  });
}

BioAPI_RETURN SessionList::LeaveBusy(BioAPI_HANDLE attach_handle) {
  return Write(attach_handle, kBspInvalidBspHandle, [&](AttachSession& session) {
    // An unmatched leave is refused before the count could drop below zero.
    if (session.busy_count == 0) return kBspInternalError;
    // Going from 2 to 1 signals nothing. Going from 1 to 0 sets the idle event and wakes those
    // waiting for the session's operations to end.
    return --session.busy_count == 0 ? SignalEvent(session.idle->get(), true) : BioAPI_OK;
  });
}

BioAPI_RETURN SessionList::GetEvaluation(BioAPI_HANDLE attach_handle, EvaluationState& state) {
  return Get(attach_handle, &AttachSession::evaluation, state);
}

BioAPI_RETURN SessionList::SetEvaluation(BioAPI_HANDLE attach_handle, const EvaluationState& state) {
  return Set(attach_handle, &AttachSession::evaluation, state);
}

BioAPI_RETURN SessionList::GetEvaluationBytes(BioAPI_HANDLE attach_handle, EvaluationBytes& bytes) {
  return Get(attach_handle, &AttachSession::evaluation_bytes, bytes);
}

BioAPI_RETURN SessionList::SetEvaluationBytes(BioAPI_HANDLE attach_handle, const EvaluationBytes& bytes) {
  return Set(attach_handle, &AttachSession::evaluation_bytes, bytes);
}

// Stores a deep copy, so `bir` remains the caller's.
BioAPI_RETURN SessionList::StoreRecord(BioAPI_HANDLE attach_handle, const BioAPI_BIR& bir, BioAPI_BIR_HANDLE& handle) {
  return Write(attach_handle, kBspInvalidBspHandle, [&](AttachSession& session) {
    const HandleChoice choice = NextRecordHandle(session);
    if (choice.error != BioAPI_OK) return choice.error;
    // Built apart from the list: if the copy fails, this local is dropped and the session's
    // records are unchanged.
    StoredRecord record{choice.handle, OwnedBir()};
    if (!DeepCopyBir(record.bir.get(), bir)) return kBspInternalError;
    session.records.push_back(std::move(record));
    // Set last, so the caller's handle changes only once the record is in the list.
    handle = choice.handle;
    return BioAPI_OK;
  });
}

// Copies while the read lock is held, so the record cannot be freed halfway through. The stored
// record stays available.
BioAPI_RETURN SessionList::FetchRecord(BioAPI_HANDLE attach_handle, BioAPI_BIR_HANDLE handle, BioAPI_BIR& copy) {
  return Read(attach_handle, kBspInvalidBspHandle, [&](AttachSession& session) {
    const StoredRecord* record = FindRecord(session, handle);
    if (record == nullptr) return kBspInvalidBirHandle;
    return DeepCopyBir(copy, record->bir.get()) ? BioAPI_OK : kBspInternalError;
  });
}

BioAPI_RETURN SessionList::FetchHeader(BioAPI_HANDLE attach_handle, BioAPI_BIR_HANDLE handle,
                                       BioAPI_BIR_HEADER& header) {
  return Read(attach_handle, kBspInvalidBspHandle, [&](AttachSession& session) {
    const StoredRecord* record = FindRecord(session, handle);
    if (record == nullptr) return kBspInvalidBirHandle;
    header = record->bir.get().Header;
    return BioAPI_OK;
  });
}

// Fetch and free in one write lock, so no other thread can take or free the record in between.
BioAPI_RETURN SessionList::TakeRecord(BioAPI_HANDLE attach_handle, BioAPI_BIR_HANDLE handle, BioAPI_BIR& copy) {
  return Write(attach_handle, kBspInvalidBspHandle, [&](AttachSession& session) {
    const StoredRecord* record = FindRecord(session, handle);
    if (record == nullptr) return kBspInvalidBirHandle;
    // The copy comes before the erase: a failed copy leaves the record stored, and `record` points
    // at nothing valid once the entry is gone.
    if (!DeepCopyBir(copy, record->bir.get())) return kBspInternalError;
    std::erase_if(session.records, [&](const StoredRecord& entry) { return entry.handle == handle; });
    return BioAPI_OK;
  });
}

BioAPI_RETURN SessionList::FreeRecord(BioAPI_HANDLE attach_handle, BioAPI_BIR_HANDLE handle) {
  return Write(attach_handle, kBspInvalidBspHandle, [&](AttachSession& session) {
    const auto erased =
        std::erase_if(session.records, [&](const StoredRecord& entry) { return entry.handle == handle; });
    // Nothing erased means the handle was unknown or already freed, so freeing twice gives an
    // error and changes nothing.
    return erased == 0 ? kBspInvalidBirHandle : BioAPI_OK;
  });
}

}  // namespace torven::veinprovider
