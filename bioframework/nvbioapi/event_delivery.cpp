/*
 * Carries events from providers to application handlers. FrameworkEventHandler sorts them by type:
 * inserts are listed in the provider's attach group and passed on at once, while removals and
 * faults are copied into a task for a thread of DeliveryThreads. Both routes end in
 * NotifyAppEventHandlers, which marks its thread in the record's `delivering` list while handlers
 * run; EndEventDelivery and WaitForDeliveries wait for that list to empty. handlers_mutex guards
 * the handlers and `delivering`, units_mutex guards the inserted units, and the two are not held
 * together here.
 */
#include "bioframework/nvbioapi/event_delivery.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "bioframework/framework_platform/framework_platform.h"
#include "bioframework/nvbioapi/framework_state.h"

namespace torven::bioframework {

// One removal or fault event on its way to the handlers. It carries its own
// copies of the UUID and the unit schema, so the provider need not keep
// either alive until the thread runs.
struct EventDeliveryTask {
  // Given by DeliveryThreads::Start, counting from 1, so 0 can stand for a thread that is not a
  // delivery thread.
  std::uint64_t id = 0;
  BioAPI_UUID uuid{};
  BioAPI_UNIT_ID unit_id = 0;
  BioAPI_EVENT event_type = 0;
  // Keeps an event without a schema apart from one whose schema is all zeros; handlers get a null
  // pointer for the former.
  bool has_schema = false;
  BioAPI_UNIT_SCHEMA schema{};
  std::vector<std::uint8_t> unit_property;  // schema.UnitProperty.Data points here
};

namespace {

// Nonzero while this thread calls application handlers.
thread_local int t_delivering = 0;
// The id of the delivery thread this is, 0 on other threads.
thread_local std::uint64_t t_delivery_thread = 0;

struct Handler {
  BioAPI_EventHandler callback;
  void* context;
};

// The caller must hold handlers_mutex, and may use the returned pointer only while it does.
CAppEventHandler* FindPair(CLoadedBsp& record, BioAPI_EventHandler callback, void* context) {
  for (auto& entry : record.handlers) {
    if (entry.callback == callback && entry.context == context) return &entry;
  }
  return nullptr;
}

// The caller must hold units_mutex.
bool IsListed(const CAttachGroup& group, BioAPI_UNIT_ID unit_id) {
  return std::any_of(group.inserted_units.begin(), group.inserted_units.end(),
                     [&](const CInsertedUnit& unit) { return unit.unit_id == unit_id; });
}

// The provider's attach group when its unit list holds `unit_id`, the list
// held in `units`; null (nothing held) when the provider is not loaded or
// the unit is not listed.
CAttachGroup* FindAttachGroupByUnit(const BioAPI_UUID& uuid, BioAPI_UNIT_ID unit_id, BspRef& provider,
                                    std::unique_lock<std::mutex>& units) {
  if (Framework().modules.FindBspByUuid(uuid, LookupPurpose::kEvents, std::nullopt, provider) != BioAPI_OK) {
    return nullptr;
  }
  CAttachGroup& group = provider.record->group;
  std::unique_lock hold(group.units_mutex);
  // The local lock is released on this return, so `units` stays empty when the result is null.
  if (!IsListed(group, unit_id)) return nullptr;
  units = std::move(hold);
  return &group;
}

// Lists the unit with the provider unless it was listed meanwhile; 0x109
// when the provider is not loaded.
BioAPI_RETURN RecordInsertedUnit(const BioAPI_UUID& uuid, BioAPI_UNIT_ID unit_id, const BioAPI_UNIT_SCHEMA* schema) {
  BspRef found;
  if (const BioAPI_RETURN result =
          Framework().modules.FindBspByUuid(uuid, LookupPurpose::kEvents, std::nullopt, found);
      result != BioAPI_OK) {
    return result;
  }
  CAttachGroup& group = found.record->group;
  std::lock_guard guard(group.units_mutex);
  // Checked again because the lock was free since the caller's first look; without this, two
  // inserts at once could list the unit twice.
  if (IsListed(group, unit_id)) return BioAPI_OK;
  try {
    // An insert without a schema has no category; it is recorded with 0.
    group.inserted_units.push_front({unit_id, schema != nullptr ? schema->UnitCategory : 0});
  } catch (const std::bad_alloc&) {
    return BioAPIERR_MEMORY_ERROR;
  }
  return BioAPI_OK;
}

BioAPI_RETURN HandleInsert(const BioAPI_UUID* bsp_uuid, BioAPI_UNIT_ID unit_id, const BioAPI_UNIT_SCHEMA* schema) {
  {
    BspRef provider;
    std::unique_lock<std::mutex> units;
    // RecordInsertedUnit locks units_mutex itself, which works only because a null result leaves
    // `units` without the lock; std::mutex cannot be locked twice by one thread.
    if (FindAttachGroupByUnit(*bsp_uuid, unit_id, provider, units) == nullptr) {
      if (const BioAPI_RETURN result = RecordInsertedUnit(*bsp_uuid, unit_id, schema); result != BioAPI_OK) {
        return result;
      }
    }
  }
  // Reached with the unit lock released, so a handler may cause further events. An insert for a
  // unit already listed is still passed on.
  return NotifyAppEventHandlers(bsp_uuid, unit_id, schema, BioAPI_NOTIFY_INSERT);
}

void DeliverRemoval(const EventDeliveryTask& task, const BioAPI_UNIT_SCHEMA* schema) {
  {
    // Declared before the lock, so the lock is released before the provider reference is dropped.
    BspRef provider;
    std::unique_lock<std::mutex> units;
    CAttachGroup* group = FindAttachGroupByUnit(task.uuid, task.unit_id, provider, units);
    if (group == nullptr) return;  // never reported inserted: nobody hears of it
    // Finding and erasing happen under one hold of the lock, so of two removals for the same unit
    // only the first reaches the handlers; the second finds nothing listed.
    std::erase_if(group->inserted_units, [&](const CInsertedUnit& unit) { return unit.unit_id == task.unit_id; });
  }
  (void)NotifyAppEventHandlers(&task.uuid, task.unit_id, schema, BioAPI_NOTIFY_REMOVE);
}

void RunDeliveryTask(void* argument) {
  // Takes over the task that Start released. It is freed when this function ends, so the schema
  // passed to handlers is valid only during their calls.
  const std::unique_ptr<EventDeliveryTask> task(static_cast<EventDeliveryTask*>(argument));
  // Set before any handler runs, so that a WaitAll called from inside one skips this very thread.
  t_delivery_thread = task->id;
  const BioAPI_UNIT_SCHEMA* schema = task->has_schema ? &task->schema : nullptr;
  if (task->event_type == BioAPI_NOTIFY_REMOVE) {
    DeliverRemoval(*task, schema);
  } else {
    (void)NotifyAppEventHandlers(&task->uuid, task->unit_id, schema, task->event_type);
  }
}

BioAPI_RETURN MakeDeliveryTask(const BioAPI_UUID* bsp_uuid, BioAPI_UNIT_ID unit_id, const BioAPI_UNIT_SCHEMA* schema,
                               BioAPI_EVENT event_type, std::unique_ptr<EventDeliveryTask>& task) {
  task.reset(new (std::nothrow) EventDeliveryTask);
  if (!task) return BioAPIERR_MEMORY_ERROR;
  std::memcpy(task->uuid, *bsp_uuid, sizeof task->uuid);
  task->unit_id = unit_id;
  task->event_type = event_type;
  if (schema == nullptr) return BioAPI_OK;
  task->has_schema = true;
  // A shallow copy: UnitProperty.Data still points at the provider's memory until it is redirected
  // below.
  task->schema = *schema;
  const BioAPI_DATA& property = schema->UnitProperty;
  // Null data counts as empty whatever its stated length.
  const std::uint32_t length = property.Data != nullptr ? property.Length : 0;
  try {
    const auto* bytes = static_cast<const std::uint8_t*>(property.Data);
    task->unit_property.assign(bytes, bytes + length);
  } catch (const std::bad_alloc&) {
    return BioAPIERR_MEMORY_ERROR;
  }
  task->schema.UnitProperty.Length = length;
  // Points into the task's own vector, which must not be changed from here on or the pointer would
  // dangle.
  task->schema.UnitProperty.Data = length != 0 ? task->unit_property.data() : nullptr;
  return BioAPI_OK;
}

BioAPI_RETURN StartDelivery(const BioAPI_UUID* bsp_uuid, BioAPI_UNIT_ID unit_id, const BioAPI_UNIT_SCHEMA* schema,
                            BioAPI_EVENT event_type) {
  std::unique_ptr<EventDeliveryTask> task;
  if (const BioAPI_RETURN result = MakeDeliveryTask(bsp_uuid, unit_id, schema, event_type, task);
      result != BioAPI_OK) {
    return result;
  }
  // Success means only that the thread has started. The provider is looked up on that thread, so
  // one that is not loaded goes unreported here.
  return Framework().delivery_threads.Start(std::move(task));
}

}  // namespace

BioAPI_RETURN AddAppEventHandler(CLoadedBsp& record, BioAPI_EventHandler callback, void* context) {
  std::lock_guard guard(record.handlers_mutex);
  if (CAppEventHandler* entry = FindPair(record, callback, context)) {
    // A pair registered twice stays one entry with 2 references: it is called once per event,
    // keeps its place in the order, and needs two removals.
    ++entry->references;
    return BioAPI_OK;
  }
  try {
    record.handlers.push_front({1, callback, context});
  } catch (const std::bad_alloc&) {
    return BioAPIERR_MEMORY_ERROR;
  }
  return BioAPI_OK;
}

BioAPI_RETURN RemoveAppEventHandler(CLoadedBsp& record, BioAPI_EventHandler callback, void* context,
                                    bool& now_empty) {
  std::lock_guard guard(record.handlers_mutex);
  CAppEventHandler* entry = FindPair(record, callback, context);
  // `now_empty` is left untouched when the pair is not found.
  if (entry == nullptr) return BioAPIERR_BSP_NOT_LOADED;
  if (--entry->references == 0) {
    // Compares addresses so that exactly this entry goes; `entry` is dangling afterwards.
    record.handlers.remove_if([&](const CAppEventHandler& each) { return &each == entry; });
  }
  now_empty = record.handlers.empty();
  return BioAPI_OK;
}

bool HasAppEventHandlers(CLoadedBsp& record) {
  std::lock_guard guard(record.handlers_mutex);
  return !record.handlers.empty();
}

void WaitForDeliveries(CLoadedBsp& record) {
  // The counter belongs to the thread, not to a provider: a thread delivering for one provider
  // does not wait for another's deliveries either.
  if (t_delivering > 0) return;
  std::unique_lock guard(record.handlers_mutex);
  record.deliveries_done.wait(guard, [&] { return record.delivering.empty(); });
}

void EndEventDelivery(CLoadedBsp& record) {
  {
    std::unique_lock guard(record.handlers_mutex);
    // Cleared before waiting, under the same lock: a delivery that starts during the wait takes an
    // empty snapshot and calls nobody.
    record.handlers.clear();
    if (t_delivering == 0) record.deliveries_done.wait(guard, [&] { return record.delivering.empty(); });
  }
  // Taken only after the wait, since a handler still running may cause an insert that needs
  // units_mutex.
  std::lock_guard guard(record.group.units_mutex);
  record.group.inserted_units.clear();
}

BioAPI_RETURN NotifyAppEventHandlers(const BioAPI_UUID* bsp_uuid, BioAPI_UNIT_ID unit_id,
                                     const BioAPI_UNIT_SCHEMA* unit_schema, BioAPI_EVENT event_type) {
  BspRef found;
  if (const BioAPI_RETURN result =
          Framework().modules.FindBspByUuid(*bsp_uuid, LookupPurpose::kEvents, std::nullopt, found);
      result != BioAPI_OK) {
    return result;
  }
  CLoadedBsp& record = *found.record;
  std::vector<Handler> snapshot;
  try {
    std::lock_guard guard(record.handlers_mutex);
    for (const auto& entry : record.handlers) {
      // A pair with a null callback counts as registered but is never called.
      if (entry.callback != nullptr) snapshot.push_back({entry.callback, entry.context});
    }
    // Recorded under the same lock as the snapshot. EndEventDelivery therefore either clears the
    // list first, leaving the snapshot empty, or sees this thread and waits for it.
    record.delivering.push_back(std::this_thread::get_id());
  } catch (const std::bad_alloc&) {
    return BioAPIERR_MEMORY_ERROR;
  }
  // A count rather than a flag, because a handler may raise another event on this thread: the
  // nested call goes from 1 to 2 and back, and the outer one is still marked as delivering.
  ++t_delivering;
  for (const Handler& handler : snapshot) {
    (void)handler.callback(bsp_uuid, unit_id, handler.context, unit_schema, event_type);
  }
  --t_delivering;
  {
    std::lock_guard guard(record.handlers_mutex);
    // Nested deliveries list the same thread id more than once; each removes a single occurrence,
    // so the id stays until the outermost is done.
    const auto self = std::find(record.delivering.begin(), record.delivering.end(), std::this_thread::get_id());
    record.delivering.erase(self);
  }
  record.deliveries_done.notify_all();
  return BioAPI_OK;
}

BioAPI_RETURN FrameworkEventHandler(const BioAPI_UUID* bsp_uuid, BioAPI_UNIT_ID unit_id,
                                    const BioAPI_UNIT_SCHEMA* unit_schema, BioAPI_EVENT event_type) {
  // Checked first because every branch below goes on to dereference the UUID.
  if (IsReadable(bsp_uuid, sizeof(BioAPI_UUID)) != BioAPI_OK) return BioAPIERR_INVALID_INPUT_POINTER;
  switch (event_type) {
    case BioAPI_NOTIFY_INSERT:
      return HandleInsert(bsp_uuid, unit_id, unit_schema);
    case BioAPI_NOTIFY_REMOVE:
    // A fault is delivered even for a unit that is not listed; only removals are held against the
    // list.
    case BioAPI_NOTIFY_FAULT:
      return StartDelivery(bsp_uuid, unit_id, unit_schema, event_type);
    default:
      return NotifyAppEventHandlers(bsp_uuid, unit_id, unit_schema, event_type);
  }
}

DeliveryThreads::~DeliveryThreads() { WaitAll(); }

// Holds mutex_ until the thread is listed, so WaitAll cannot look at the list between the start
// and the entry.
BioAPI_RETURN DeliveryThreads::Start(std::unique_ptr<EventDeliveryTask> task) {
  std::lock_guard guard(mutex_);
  // Drops entries of finished threads, so the list does not grow with every event.
  std::erase_if(threads_, [](const Entry& entry) { return entry.thread->HasEnded(); });
  try {
    // Room is made before the thread starts, so the push_back below cannot fail and lose track of
    // a running thread.
    threads_.reserve(threads_.size() + 1);
  } catch (const std::bad_alloc&) {
    return BioAPIERR_MEMORY_ERROR;
  }
  task->id = next_id_++;
  // Copied now, because the new thread may already have freed the task when the entry is added.
  const std::uint64_t id = task->id;
  EventDeliveryTask* handed_over = task.release();
  std::unique_ptr<platform::Thread> thread;
  if (StartThread(RunDeliveryTask, handed_over, &thread) != BioAPI_OK) {
    // No thread took the task over, so it is freed here.
    delete handed_over;
    return BioAPIERR_INTERNAL_ERROR;
  }
  threads_.push_back({id, std::move(thread)});
  return BioAPI_OK;
}

// Takes one thread out at a time and waits without mutex_, so a running handler can still start
// deliveries; the loop picks those up too. Outside a delivery thread the id is 0, which matches no
// entry, and every listed thread is waited for.
void DeliveryThreads::WaitAll() {
  for (;;) {
    std::unique_ptr<platform::Thread> other;
    {
      std::lock_guard guard(mutex_);
      const auto found = std::find_if(threads_.begin(), threads_.end(),
                                      [](const Entry& entry) { return entry.id != t_delivery_thread; });
      if (found == threads_.end()) return;
      other = std::move(found->thread);
      threads_.erase(found);
    }
    (void)other->Wait(platform::kInfinite);
  }
}

}  // namespace torven::bioframework
