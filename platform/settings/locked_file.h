// An open security log file: a regular file (never followed through a
// link) held under an exclusive lock, so a second writer in any process
// fails with 32 (ERROR_SHARING_VIOLATION) instead of interleaving lines.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace torven::logon {

inline constexpr platform::Win32Error kErrorSharingViolation = 32;

class LogFileHandle {
 public:
  enum class Mode { kOpenExisting, kCreateNew, kReadOnly };

  LogFileHandle() = default;
  LogFileHandle(LogFileHandle&& other) noexcept;
  LogFileHandle& operator=(LogFileHandle&& other) noexcept;
  LogFileHandle(const LogFileHandle&) = delete;
  LogFileHandle& operator=(const LogFileHandle&) = delete;
  ~LogFileHandle();

  // 2 when missing (kOpenExisting, kReadOnly), 183 when present
  // (kCreateNew), 5 for a link or anything but a regular file, 32 when
  // another handle holds it (read-only handles take a shared lock).
  static platform::Result<LogFileHandle> Open(const std::filesystem::path& path, Mode mode);

  platform::Result<std::uint64_t> Size() const;
  // Line feeds in the whole file, read in large blocks.
  platform::Result<std::uint64_t> CountLineFeeds() const;
  // All of `bytes` at the end of the file.
  platform::Status Append(std::string_view bytes) const;
  // Reads the file from its start in blocks of kBlockSize bytes (the last
  // one may be shorter).
  platform::Status ForEachBlock(const std::function<void(std::string_view)>& visit) const;

  // A multiple of 3, so Base64 of each block joins up without padding.
  static constexpr std::size_t kBlockSize = 3u << 18;

 private:
  explicit LogFileHandle(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The Win32 number of an errno value from a file call.
platform::Win32Error Win32ErrorOfErrno(int error);

}  // namespace torven::logon
