/*
 * Builds an entry table by resolving the names of kEntryNames in a module, each into the slot with
 * the same index.
 */
#include "bioframework/nvbioapi/entry_table.h"

#include <new>

#include "bioframework/framework_platform/framework_platform.h"

namespace torven::bioframework {

std::unique_ptr<BioSPIEntryTable> BindEntryTable(const platform::Module& module) {
  // The nothrow form turns exhausted memory into the null result.
  std::unique_ptr<BioSPIEntryTable> table(new (std::nothrow) BioSPIEntryTable);
  if (!table) return nullptr;
  for (std::size_t slot = 0; slot < kEntrySlotCount; ++slot) {
    table->entries[slot] = ResolveEntry(module, kEntryNames[slot]);
  }
  return table;
}

}  // namespace torven::bioframework
