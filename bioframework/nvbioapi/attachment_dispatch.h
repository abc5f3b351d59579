// Dispatch of a per-attachment call: find the attachment (held for reading
// until the provider has returned and its output is copied), take the entry
// point from its table and hand it the call's arguments unchanged.
#pragma once

#include <cstddef>

#include "bioframework/nvbioapi/entry_table.h"
#include "bioframework/nvbioapi/framework_state.h"
#include "bioframework/nvbioapi/result_copy.h"

namespace torven::bioframework {

// Runs call(entry, provider_free) for the attachment `handle` with the entry
// point of `slot`: 0x11B before BioAPI_Init, 0x11A for a handle that matches
// no live attachment, 0x106 when the provider does not export the entry.
template <class Entry, class Call>
BioAPI_RETURN CallAttachment(BioAPI_HANDLE handle, std::size_t slot, Call&& call) {
  FrameworkState& framework = Framework();
  if (const BioAPI_RETURN result = framework.life.CheckInitialized(); result != BioAPI_OK) return result;
  AttachmentRef found;
  if (const BioAPI_RETURN result = framework.modules.FindAttachment(handle, found); result != BioAPI_OK) {
    return result;
  }
  const BioSPIEntryTable& table = *found.attachment->entry_table;
  auto entry = reinterpret_cast<Entry>(table.entries[slot]);
  if (entry == nullptr) return BioAPIERR_FUNCTION_NOT_SUPPORTED;
  return call(entry, reinterpret_cast<ProviderFree>(table.entries[kFreeSlot]));
}

}  // namespace torven::bioframework
