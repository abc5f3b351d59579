/*
 * Loads a set of texts from a file: ModuleFile resolves the name, ReadSmallFile reads the bytes
 * within a size limit, and the decoded texts go into a new ResourceSet. Failures go through
 * LoadFailed, which both returns the code and leaves it as the last error.
 */
#include "platform/data_module.h"

#include <fstream>
#include <optional>
#include <new>
#include <vector>

#include "platform/last_error.h"
#include "platform/module/module_file.h"
#include "platform/ui/resource_file.h"

namespace torven::platform {
namespace {

namespace fs = std::filesystem;
using Loaded = Result<std::unique_ptr<const ui::ResourceSet>>;

Loaded LoadFailed(Win32Error code) {
  SetLastWin32Error(code);
  return Loaded::Error(code);
}

// The file's bytes, or nothing when it cannot be read or is larger than any
// data module may be.
std::optional<std::vector<std::uint8_t>> ReadSmallFile(const fs::path& file) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (error || size > ui::kMaxResourceFileSize) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::ifstream stream(file, std::ios::binary);
  stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Fewer bytes than the size promised mean the read failed or the file shrank in between.
  if (static_cast<std::size_t>(stream.gcount()) != bytes.size()) return std::nullopt;
  return bytes;
}

}  // namespace

Loaded LoadDataModule(const fs::path& path) {
  try {
    const fs::path file = ModuleFile(path);
    std::error_code error;
    // The error_code form does not throw, so a missing file and a folder both end as module not
    // found.
    if (file.empty() || !fs::is_regular_file(file, error)) return LoadFailed(kErrorModNotFound);
    const auto bytes = ReadSmallFile(file);
    if (!bytes) return LoadFailed(kErrorBadFormat);
    Result<ui::TextsByLanguage> texts = ui::DecodeResourceFile(*bytes);
    if (!texts) return LoadFailed(texts.error());
    return std::make_unique<const ui::ResourceSet>(ui::ResourceSet::Contents{{}, std::move(texts).value(), {}});
  } catch (const std::bad_alloc&) {
    return LoadFailed(kErrorNotEnoughMemory);
  }
}

}  // namespace torven::platform
