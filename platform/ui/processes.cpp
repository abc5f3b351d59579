/*
 * Answers questions about another process from the desktop's window table instead of asking the
 * operating system. OpenProcess copies the table's entry into an OpenedProcess, and the two
 * queries read that copy, so later changes in the table don't show in it.
 */
#include "platform/ui/processes.h"

#include <unistd.h>

#include <algorithm>

#include "platform/last_error.h"
#include "platform/text.h"
#include "platform/ui/window_table.h"

namespace torven::platform::ui {

Result<OpenedProcess> OpenProcess(std::uint32_t, std::uint32_t process_id) {
  const std::optional<DesktopProcess> found = WindowTable::Get().ProcessOf(process_id);
  if (!found) return Result<OpenedProcess>::Error(kErrorInvalidParameter);
  // Only processes of the calling user can be opened; the requested access in the first parameter
  // has no effect.
  if (found->user_id != static_cast<std::uint32_t>(getuid())) return Result<OpenedProcess>::Error(kErrorAccessDenied);
  OpenedProcess process;
  process.process_id_ = found->process_id;
  process.executable_ = text::Utf8ToUtf16Lossy(found->executable);
  process.wow64_ = found->bitness == 32;
  return process;
}

std::uint32_t GetModuleFileNameExW(const OpenedProcess& process, char16_t* buffer, std::uint32_t size) {
  if (buffer == nullptr || size == 0) {
    SetLastWin32Error(kErrorInvalidParameter);
    return 0;
  }
  // One place is kept for the terminator: a size of 10 yields at most 9 characters, and a longer
  // path is cut without an error.
  const std::size_t copied = std::min<std::size_t>(process.executable_.size(), std::min(size, kMaxPath) - 1);
  std::copy_n(process.executable_.begin(), copied, buffer);
  buffer[copied] = u'\0';
  return static_cast<std::uint32_t>(copied);
}

bool IsWow64Process(const OpenedProcess& process, bool* wow64) {
  if (wow64 == nullptr) return false;
  *wow64 = process.wow64_;
  return true;
}

}  // namespace torven::platform::ui
