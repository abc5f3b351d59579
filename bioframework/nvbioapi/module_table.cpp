/*
 * Keeps the list of provider records and turns UUIDs and handles into references that hold the
 * lock of what was found. Handle lookups build on one another: FindAttachment calls
 * FindAttachGroup, which calls FindBspByHandle. Changes to the list go through a Writer or Close,
 * under the framework lock, and bump a counter that has its own mutex. A thread that must wait for
 * a record reads the counter while it still holds the Writer, releases the Writer, waits for the
 * count to move and then looks the record up again.
 */
#include "bioframework/nvbioapi/module_table.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "bioframework/nvbioapi/module_numbering.h"

namespace torven::bioframework {
namespace {

// A record in state unloading is refused for both purposes.
bool Accepts(LookupPurpose purpose, BspState state) {
  return state == BspState::kReady || (purpose == LookupPurpose::kEvents && state == BspState::kLoading);
}

// Takes the record's lock when asked for, then lets the framework lock go.
BioAPI_RETURN HoldRecord(std::shared_ptr<CLoadedBsp> record, std::optional<LockMode> mode, LockHold& framework,
                         BspRef& found) {
  // Taken in a local first, so a failed lock leaves `found` as it was.
  LockHold hold;
  if (mode) {
    if (const BioAPI_RETURN result = hold.Take(record->lock, *mode); result != BioAPI_OK) return result;
  }
  framework.Release();
  // An earlier hold points at the lock inside the earlier record, so it must go before that record
  // can be destroyed.
  found.hold.Release();
  found.record = std::move(record);
  found.hold = std::move(hold);
  return BioAPI_OK;
}

}  // namespace

// The caller holds the framework lock. The record comes back in whatever state it is, so callers
// check the state themselves.
std::shared_ptr<CLoadedBsp> ModuleTable::FindLocked(const bioapi::UuidBytes& uuid) const {
  for (const auto& record : records_) {
    if (record->uuid == uuid) return record;
  }
  return nullptr;
}

std::shared_ptr<CLoadedBsp> ModuleTable::FindByNumberLocked(BioAPI_HANDLE number) const {
  for (const auto& record : records_) {
    if (record->module_number == number) return record;
  }
  return nullptr;
}

void ModuleTable::NoteChange() {
  {
    // Counting under the mutex keeps a waiter from missing the change between its test of the
    // count and its sleep.
    std::lock_guard guard(change_mutex_);
    ++changes_;
  }
  changed_.notify_all();
}

std::shared_ptr<CLoadedBsp> ModuleTable::Writer::Find(const bioapi::UuidBytes& uuid) const {
  return table_->FindLocked(uuid);
}

BioAPI_RETURN ModuleTable::Writer::Create(const bioapi::UuidBytes& uuid, std::shared_ptr<CLoadedBsp>& record) {
  auto& records = table_->records_;
  std::vector<BioAPI_HANDLE> numbers;
  try {
    numbers.reserve(records.size());
    // Same order as the list, so the position NextModuleNumber returns is also an index into
    // `records`.
    for (const auto& existing : records) numbers.push_back(existing->module_number);
    const std::optional<ModuleSlot> slot = NextModuleNumber(numbers);
    if (!slot) return BioAPIERR_INVALID_UUID;
    // Made before the list is touched: if memory runs out here or in the insert, the list stays
    // unchanged.
    auto created = std::make_shared<CLoadedBsp>(slot->number, uuid);
    records.insert(records.begin() + static_cast<std::ptrdiff_t>(slot->position), created);
    record = std::move(created);
  } catch (const std::bad_alloc&) {
    return BioAPIERR_MEMORY_ERROR;
  }
  table_->NoteChange();
  return BioAPI_OK;
}

void ModuleTable::Writer::SetState(CLoadedBsp& record, BspState state) {
  record.state = state;
  table_->NoteChange();
}

void ModuleTable::Writer::Unlink(const CLoadedBsp& record) {
  auto& records = table_->records_;
  // Matches by address. This drops the list's reference, so a caller that goes on using the record
  // needs its own shared pointer.
  std::erase_if(records, [&](const auto& entry) { return entry.get() == &record; });
  table_->NoteChange();
}

std::uint64_t ModuleTable::Writer::changes() const {
  std::lock_guard guard(table_->change_mutex_);
  return table_->changes_;
}

ModuleTable::Writer::Writer(ModuleTable& table) : table_(&table) {
  [[maybe_unused]] const BioAPI_RETURN result = hold_.Take(table.lock_, LockMode::kWrite);
  assert(result == BioAPI_OK);
}

// Returns at once if the count has already moved, say from 7 to 8 between the Writer's release and
// this call. A change to another record also ends the wait, so callers loop.
void ModuleTable::WaitForChange(std::uint64_t seen) {
  std::unique_lock guard(change_mutex_);
  changed_.wait(guard, [&] { return changes_ != seen; });
}

void ModuleTable::Open() {
  const Writer writer = Write();
  open_ = true;
}

std::vector<std::shared_ptr<CLoadedBsp>> ModuleTable::Close() {
  for (;;) {
    Writer writer = Write();
    // Cleared before the wait, so LoadBsp adds no further providers while the unsettled ones
    // become ready or leave the list.
    open_ = false;
    const bool settled = std::all_of(records_.begin(), records_.end(),
                                     [](const auto& record) { return record->state == BspState::kReady; });
    if (settled) {
      for (const auto& record : records_) record->state = BspState::kUnloading;
      NoteChange();
      // Returns a copy, made while the Writer is still held; the teardowns can then unlink records
      // from the list while the caller walks its own.
      return records_;
    }
    const std::uint64_t seen = writer.changes();
    writer.Release();
    WaitForChange(seen);
  }
}

BioAPI_RETURN ModuleTable::FindBspByUuid(const BioAPI_UUID& uuid, LookupPurpose purpose,
                                         std::optional<LockMode> mode, BspRef& found) {
  LockHold framework;
  if (const BioAPI_RETURN result = framework.Take(lock_, LockMode::kRead); result != BioAPI_OK) return result;
  std::shared_ptr<CLoadedBsp> record = FindLocked(bioapi::ToUuidBytes(uuid));
  if (!record || !Accepts(purpose, record->state)) return BioAPIERR_INVALID_UUID;
  return HoldRecord(std::move(record), mode, framework, found);
}

BioAPI_RETURN ModuleTable::FindBspByHandle(BioAPI_HANDLE handle, std::optional<LockMode> mode, BspRef& found) {
  if (!bioapi::IsWellFormedHandle(handle)) return BioAPIERR_INVALID_BSP_HANDLE;
  LockHold framework;
  if (const BioAPI_RETURN result = framework.Take(lock_, LockMode::kRead); result != BioAPI_OK) return result;
  std::shared_ptr<CLoadedBsp> record = FindByNumberLocked(bioapi::ModuleNumberOf(handle));
  if (!record || record->state != BspState::kReady) return BioAPIERR_INVALID_BSP_HANDLE;
  return HoldRecord(std::move(record), mode, framework, found);
}

BioAPI_RETURN ModuleTable::FindAttachGroup(BioAPI_HANDLE handle, LockMode mode, GroupRef& found) {
  constexpr BioAPI_HANDLE kAttachmentBits = 0x1FFFF;
  BspRef provider;
  if (const BioAPI_RETURN result = FindBspByHandle(handle, LockMode::kRead, provider); result != BioAPI_OK) {
    return result;
  }
  CAttachGroup& group = provider.record->group;
  // The provider was found by bits 23-31 alone; this checks the bits between. Handle 0x1820003
  // belongs to provider 0x1800000, but its group must be numbered 0x1820000.
  if (group.module_number != (handle & ~kAttachmentBits)) return BioAPIERR_INVALID_BSP_HANDLE;
  LockHold group_hold;
  if (const BioAPI_RETURN result = group_hold.Take(group.lock, mode); result != BioAPI_OK) return result;
  // The old group lock goes first, because the old group lives inside the provider record that the
  // next line replaces.
  found.hold.Release();
  found.provider = std::move(provider);
  found.group = &group;
  found.hold = std::move(group_hold);
  return BioAPI_OK;
}

BioAPI_RETURN ModuleTable::FindAttachment(BioAPI_HANDLE handle, AttachmentRef& found) {
  GroupRef group_ref;
  if (const BioAPI_RETURN result = FindAttachGroup(handle, LockMode::kRead, group_ref); result != BioAPI_OK) {
    return result;
  }
  // The group lock is enough from here: teardown needs it for writing before it empties the
  // attachment list. The record pointer stays in `group_ref` and keeps the group alive.
  group_ref.provider.hold.Release();
  for (const auto& attachment : group_ref.group->attachments) {
    if (attachment->handle != handle) continue;
    if (!attachment->entry_table) return BioAPIERR_INVALID_BSP_HANDLE;
    // Taken while the group lock is still held, so the attachment can't be detached by a teardown
    // between being found and being locked.
    LockHold attachment_hold;
    if (const BioAPI_RETURN result = attachment_hold.Take(attachment->lock, LockMode::kRead); result != BioAPI_OK) {
      return result;
    }
    found.hold.Release();
    found.attachment = attachment;
    found.hold = std::move(attachment_hold);
    return BioAPI_OK;
  }
  return BioAPIERR_INVALID_BSP_HANDLE;
}

}  // namespace torven::bioframework
