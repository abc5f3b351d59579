// The processes of the desktop, as a program of the session looks at the
// owner of a window it found: opened by id, asked for its program's path
// and whether it runs as 32-bit code on this 64-bit machine. They read the
// desktop's process table (WindowTable::ProcessOf); nothing here reaches
// into the other process.
#pragma once

#include <cstdint>
#include <string>

#include "platform/export.h"
#include "platform/result.h"

namespace torven::platform::ui {

// OpenProcess's access rights (the system's values); any is granted to the
// process of the same user.
inline constexpr std::uint32_t kProcessVmRead = 0x0010;
inline constexpr std::uint32_t kProcessQueryInformation = 0x0400;
inline constexpr std::uint32_t kProcessQueryLimitedInformation = 0x1000;

// MAX_PATH: the longest path, terminator included, GetModuleFileNameExW gives.
inline constexpr std::uint32_t kMaxPath = 260;

// An opened process: what the desktop knew of it when it was opened.
class TORVEN_PLATFORM_API OpenedProcess {
 public:
  std::uint32_t ProcessId() const { return process_id_; }

 private:
  friend TORVEN_PLATFORM_API Result<OpenedProcess> OpenProcess(std::uint32_t access, std::uint32_t process_id);
  friend TORVEN_PLATFORM_API std::uint32_t GetModuleFileNameExW(const OpenedProcess& process, char16_t* buffer,
                                                                std::uint32_t size);
  friend TORVEN_PLATFORM_API bool IsWow64Process(const OpenedProcess& process, bool* wow64);

  std::uint32_t process_id_ = 0;
  std::u16string executable_;
  bool wow64_ = false;
};

// Opens the process `process_id` of the desktop. 87 when there is no such
// process, 5 when it is another user's.
TORVEN_PLATFORM_API Result<OpenedProcess> OpenProcess(std::uint32_t access, std::uint32_t process_id);

// Copies the process's program path into `buffer` of `size` characters,
// terminated, cut at the buffer and at kMaxPath characters; the characters
// copied without the terminator. 0 (LastWin32Error() 87) for no buffer.
TORVEN_PLATFORM_API std::uint32_t GetModuleFileNameExW(const OpenedProcess& process, char16_t* buffer,
                                                       std::uint32_t size);

// Sets `*wow64` true for a 32-bit process; false for no `wow64`.
TORVEN_PLATFORM_API bool IsWow64Process(const OpenedProcess& process, bool* wow64);

}  // namespace torven::platform::ui
