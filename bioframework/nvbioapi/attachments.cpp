/*
 * Creates and ends attachments between a caller and a loaded provider. Attaching finds the
 * provider's record, takes its group for writing, picks a handle, lists the attachment and then
 * calls the provider; a failure takes it off the list again. Detaching goes the other way: it
 * unlists the attachment first, waits for its running calls, then tells the provider. Locks are
 * taken in the order record, group, attachment, and a hold is let go early once another one
 * protects what is still needed.
 */
#include "bioframework/nvbioapi/attachments.h"

#include <algorithm>
#include <new>

#include "bioapi/biospi.h"
#include "bioframework/framework_platform/framework_platform.h"
#include "bioframework/nvbioapi/framework_state.h"

namespace torven::bioframework {
namespace {

bool IsInserted(CAttachGroup& group, BioAPI_UNIT_ID unit_id) {
  std::lock_guard guard(group.units_mutex);
  return std::any_of(group.inserted_units.begin(), group.inserted_units.end(),
                     [&](const CInsertedUnit& unit) { return unit.unit_id == unit_id; });
}

// Unit ids 0 (any unit) and 0xFFFFFFFF (no unit) need no insertion.
bool UnitsAreInserted(CAttachGroup& group, const BioAPI_UNIT_LIST_ELEMENT* units, std::uint32_t unit_count) {
  // An empty list passes, since there is no unit to object to.
  for (std::uint32_t i = 0; i < unit_count; ++i) {
    const BioAPI_UNIT_ID unit_id = units[i].UnitId;
    if (unit_id == BioAPI_DONT_CARE || unit_id == BioAPI_DONT_INCLUDE) continue;
    if (!IsInserted(group, unit_id)) return false;
  }
  return true;
}

// The provider's side of a new attachment, then its entry table. Called with
// the group held for writing.
BioAPI_RETURN AttachAtProvider(const CLoadedBsp& record, CAttachment& attachment, const BioAPI_UUID* bsp_uuid,
                               const BioAPI_UNIT_LIST_ELEMENT* units, std::uint32_t unit_count) {
  // Looked up by name, because the attachment has no entry table until the provider has accepted
  // it.
  auto* attach = reinterpret_cast<BioSPI_BSPAttach_t>(ResolveEntry(*record.module, "BioSPI_BSPAttach"));
  if (attach == nullptr) return BioAPIERR_FUNCTION_NOT_SUPPORTED;
  // The framework picks the handle and the provider is told it, so both sides know the attachment
  // by the same value.
  if (const BioAPI_RETURN result = attach(bsp_uuid, attachment.version, units, unit_count, attachment.handle);
      result != BioAPI_OK) {
    return result;
  }
  // Set before the table is bound: DetachAtProvider calls the provider only when this is 1, so a
  // failed binding below still undoes the attach.
  attachment.attached = 1;
  attachment.entry_table = BindEntryTable(*record.module);
  if (!attachment.entry_table) {
    (void)DetachAtProvider(record, attachment);
    // The memory error is answered whatever the undoing detach returned.
    return BioAPIERR_MEMORY_ERROR;
  }
  return BioAPI_OK;
}

BioAPI_RETURN Attach(const BioAPI_UUID* bsp_uuid, BioAPI_VERSION version, const BioAPI_UNIT_LIST_ELEMENT* units,
                     std::uint32_t unit_count, BioAPI_HANDLE& new_handle) {
  FrameworkState& framework = Framework();
  BspRef provider;
  if (const BioAPI_RETURN result =
          framework.modules.FindBspByUuid(*bsp_uuid, LookupPurpose::kCalls, LockMode::kRead, provider);
      result != BioAPI_OK) {
    return result;
  }
  CLoadedBsp& record = *provider.record;
  CAttachGroup& group = record.group;
  LockHold group_hold;
  if (const BioAPI_RETURN result = group_hold.Take(group.lock, LockMode::kWrite); result != BioAPI_OK) return result;
  // Checked under the group's write hold and before a handle is made, so a refusal leaves nothing
  // to undo.
  if (!UnitsAreInserted(group, units, unit_count)) return BioAPIERR_INVALID_UNIT_ID;

  BioAPI_HANDLE handle = 0;
  // Compares with this group's attachments only; the write hold keeps the list steady while
  // candidates are tried.
  const auto in_use = [&](BioAPI_HANDLE candidate) {
    return std::any_of(group.attachments.begin(), group.attachments.end(),
                       [&](const auto& attachment) { return attachment->handle == candidate; });
  };
  if (const BioAPI_RETURN result = MakeAttachmentHandle(framework.handle_random, group.module_number, in_use, handle);
      result != BioAPI_OK) {
    return result;
  }
  std::shared_ptr<CAttachment> attachment;
  try {
    // Both the allocation of the attachment and that of its list node can throw. If the second
    // does, the shared pointer frees the attachment and the list is unchanged.
    attachment = std::make_shared<CAttachment>(handle, version);
    group.attachments.push_front(attachment);
  } catch (const std::bad_alloc&) {
    return BioAPIERR_MEMORY_ERROR;
  }
  // The group's write hold keeps the module loaded from here on.
  provider.hold.Release();

  // The attachment is already listed, but the group is still held for writing, so a thread that
  // needs the group's lock cannot meet it half made.
  const BioAPI_RETURN result = AttachAtProvider(record, *attachment, bsp_uuid, units, unit_count);
  if (result != BioAPI_OK) {
    // Shared pointers compare by address, so just this entry goes. The local pointer keeps the
    // object alive until the return.
    group.attachments.remove(attachment);
    return result;
  }
  // Written only on success; after a failure past the pointer check the caller sees the 0 that
  // AttachBsp stored.
  new_handle = handle;
  return BioAPI_OK;
}

}  // namespace

BioAPI_RETURN AttachBsp(const BioAPI_UUID* bsp_uuid, BioAPI_VERSION version, const BioAPI_UNIT_LIST_ELEMENT* units,
                        std::uint32_t unit_count, BioAPI_HANDLE* new_handle) {
  if (const BioAPI_RETURN result = Framework().life.CheckInitialized(); result != BioAPI_OK) return result;
  // sizeof does not evaluate its operand, so a null new_handle is not dereferenced here. The test
  // must precede the store of 0 below.
  if (IsWritable(new_handle, sizeof *new_handle) != BioAPI_OK) return BioAPIERR_INVALID_OUTPUT_POINTER;
  *new_handle = 0;
  // The count is widened before the multiplication so that the product is formed in size_t. A
  // count of 0 gives size 0, which lets a null unit list through.
  if (IsReadable(bsp_uuid, sizeof(BioAPI_UUID)) != BioAPI_OK ||
      IsReadable(units, static_cast<std::size_t>(unit_count) * sizeof(BioAPI_UNIT_LIST_ELEMENT)) != BioAPI_OK) {
    return BioAPIERR_INVALID_INPUT_POINTER;
  }
  if (version != BioAPI_VERSION_2_0) return BioAPIERR_INCOMPATIBLE_VERSION;
  return Attach(bsp_uuid, version, units, unit_count, *new_handle);
}

BioAPI_RETURN DetachBsp(BioAPI_HANDLE handle) {
  FrameworkState& framework = Framework();
  if (const BioAPI_RETURN result = framework.life.CheckInitialized(); result != BioAPI_OK) return result;
  // The record's read hold keeps the provider loaded until the detach is done.
  GroupRef found;
  if (const BioAPI_RETURN result = framework.modules.FindAttachGroup(handle, LockMode::kWrite, found);
      result != BioAPI_OK) {
    return result;
  }
  std::list<std::shared_ptr<CAttachment>>& attachments = found.group->attachments;
  const auto at = std::find_if(attachments.begin(), attachments.end(),
                               [&](const auto& each) { return each->handle == handle; });
  if (at == attachments.end()) return BioAPIERR_INVALID_BSP_HANDLE;
  // Copied before the erase, which destroys the list's own pointer and makes the iterator invalid.
  // It is also declared before the lock hold, so the lock inside the attachment outlives that
  // hold.
  const std::shared_ptr<CAttachment> attachment = *at;
  // Unlisting comes before the wait, so later searches of this list miss the handle and the
  // running calls can drain.
  attachments.erase(at);
  // Released before the wait, or one long call on this attachment would block the whole group.
  found.hold.Release();
  LockHold attachment_hold;  // waits for the calls still running on it
  if (const BioAPI_RETURN result = attachment_hold.Take(attachment->lock, LockMode::kWrite); result != BioAPI_OK) {
    return result;
  }
  return DetachAtProvider(*found.provider.record, *attachment);
}

BioAPI_RETURN DetachAtProvider(const CLoadedBsp& record, CAttachment& attachment) {
  BioAPI_RETURN result = BioAPI_OK;
  // The flag is cleared whatever the provider answers, so a second pass does not call its detach
  // again.
  if (attachment.attached == 1) {
    auto* detach = reinterpret_cast<BioSPI_BSPDetach_t>(ResolveEntry(*record.module, "BioSPI_BSPDetach"));
    result = detach != nullptr ? detach(attachment.handle) : BioAPIERR_FUNCTION_NOT_SUPPORTED;
    attachment.attached = 0;
  }
  // The table goes even when the provider's detach failed or is not exported; the result still
  // carries that code.
  attachment.entry_table.reset();
  return result;
}

}  // namespace torven::bioframework
