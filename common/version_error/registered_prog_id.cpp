/*
 * Asks COM for the class's ProgID and copies it before freeing the task-allocated original; a
 * failed lookup gives an empty string.
 */
#include "common/version_error/registered_prog_id.h"

#include "platform/com/guid_text.h"
#include "platform/com/task_memory.h"

namespace torven::MHub {

std::u16string RegisteredProgId(const com::CLSID& clsid) {
  com::LPOLESTR prog_id = nullptr;
  if (com::FAILED(com::ProgIDFromCLSID(clsid, &prog_id))) return {};
  std::u16string text(prog_id);
  com::CoTaskMemFree(prog_id);
  return text;
}

}  // namespace torven::MHub
