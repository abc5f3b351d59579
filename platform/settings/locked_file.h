// A file opened without sharing: a regular file (never followed through a
// link) held under an exclusive lock, so a second opener in any process
// fails with 32 (ERROR_SHARING_VIOLATION), as a Windows file opened with no
// share mode refuses one (the security log's writers, the sign-on data
// files).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/export.h"
#include "platform/result.h"
#include "platform/settings/private_file.h"

namespace torven::platform::files {

class TORVEN_PLATFORM_API LockedFile {
 public:
  enum class Mode { kOpenExisting, kCreateNew, kReadOnly };

  LockedFile() = default;
  LockedFile(LockedFile&& other) noexcept;
  LockedFile& operator=(LockedFile&& other) noexcept;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  ~LockedFile();

  // 2 when missing (kOpenExisting, kReadOnly), 183 when present
  // (kCreateNew), 5 for a link or anything but a regular file, 32 when
  // another handle holds it (read-only handles take a shared lock).
  static Result<LockedFile> Open(const std::filesystem::path& path, Mode mode);

  Result<std::uint64_t> Size() const;
  // Line feeds in the whole file, read in large blocks.
  Result<std::uint64_t> CountLineFeeds() const;
  // All of `bytes` at the end of the file.
  Status Append(std::string_view bytes) const;
  // Reads the file from its start in blocks of kBlockSize bytes (the last
  // one may be shorter).
  Status ForEachBlock(const std::function<void(std::string_view)>& visit) const;

  // A multiple of 3, so Base64 of each block joins up without padding.
  static constexpr std::size_t kBlockSize = 3u << 18;

 private:
  explicit LockedFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace torven::platform::files
