/*
 * Chooses a free module number and its index in the ascending list; inserting it is left to the
 * caller.
 */
#include "bioframework/nvbioapi/module_numbering.h"

namespace torven::bioframework {

using bioapi::kModuleNumberMask;
using bioapi::kModuleNumberStep;

std::optional<ModuleSlot> NextModuleNumber(std::span<const BioAPI_HANDLE> in_use) {
  if (in_use.empty()) return ModuleSlot{0, 0};
  if (in_use.back() < kModuleNumberMask) return ModuleSlot{in_use.back() + kModuleNumberStep, in_use.size()};
  if (in_use.front() != 0) return ModuleSlot{0, 0};
  // With 0, 0x800000, 0x1800000 and the top number in use, the run ends at index 1, giving
  // 0x1000000 at position 2.
  std::size_t run_end = 0;
  while (run_end + 1 < in_use.size() && in_use[run_end + 1] == in_use[run_end] + kModuleNumberStep) ++run_end;
  if (run_end + 1 == in_use.size()) return std::nullopt;
  return ModuleSlot{in_use[run_end] + kModuleNumberStep, run_end + 1};
}

}  // namespace torven::bioframework
