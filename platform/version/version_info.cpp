#include "platform/version_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "platform/last_error.h"
#include "platform/module/module_file.h"
#include "platform/text.h"
#include "platform/ui/resource_file.h"
#include "platform/unique_fd.h"
#include "platform/version/elf_section.h"
#include "platform/version/version_block.h"

namespace torven::platform {
namespace {

using Block = Result<std::vector<std::uint8_t>>;

// An open regular file, read with pread.
class OpenFileBytes final : public FileBytes {
 public:
  OpenFileBytes(UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}
  std::uint64_t size() const override { return size_; }
  bool Read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    if (offset > size_ || out.size() > size_ - offset) return false;
    while (!out.empty()) {
      const ssize_t got = ::pread(fd_.get(), out.data(), out.size(), static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      out = out.subspan(static_cast<std::size_t>(got));
      offset += static_cast<std::uint64_t>(got);
    }
    return true;
  }

 private:
  UniqueFd fd_;
  std::uint64_t size_;
};

// The file a version call names: 2 when it names none, 5 when it may not be read.
Result<OpenFileBytes> OpenNamedFile(const char16_t* name) {
  using Opened = Result<OpenFileBytes>;
  if (name == nullptr) return Opened::Error(kErrorInvalidParameter);
  const auto utf8 = text::Utf16ToUtf8(name);
  if (!utf8) return Opened::Error(kErrorFileNotFound);
  const std::filesystem::path path = ModuleFile(*utf8);
  if (path.empty()) return Opened::Error(kErrorFileNotFound);
  // Not blocking: a FIFO of that name must not hang the caller.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return Opened::Error(errno == EACCES ? kErrorAccessDenied : kErrorFileNotFound);
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return Opened::Error(kErrorFileNotFound);
  return OpenFileBytes(std::move(fd), static_cast<std::uint64_t>(status.st_size));
}

// The resource file a file holds: its ELF section, or the whole file for a
// data module (a resource file itself).
Block ReadResourceFile(const FileBytes& file, bool from_elf) {
  if (from_elf) return ReadElfSection(file, ui::kResourceSectionName, ui::kMaxResourceFileSize);
  if (file.size() > ui::kMaxResourceFileSize) return Block::Error(kErrorVersionBlockMissing);
  try {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size()));
    if (!file.Read(0, bytes)) return Block::Error(kErrorVersionBlockDamaged);
    return bytes;
  } catch (const std::bad_alloc&) {
    return Block::Error(kErrorNotEnoughMemory);
  }
}

Block ReadVersionBlockOf(const FileBytes& file) {
  const bool from_elf = HasElfMagic(file);
  Block resources = ReadResourceFile(file, from_elf);
  if (!resources) return resources;
  auto contents = ui::DecodeResourceFileContents(*resources);
  // Bytes that are no resource file in a file without ELF headers: a file
  // of another kind, which has no version block.
  if (!contents) return Block::Error(from_elf ? kErrorVersionBlockDamaged : kErrorVersionBlockMissing);
  if (contents->version_block.empty()) return Block::Error(kErrorVersionBlockMissing);
  if (!IsWholeVersionBlock(contents->version_block)) return Block::Error(kErrorVersionBlockDamaged);
  return std::move(contents->version_block);
}

Block ReadFileVersionBlock(const char16_t* name) {
  Result<OpenFileBytes> file = OpenNamedFile(name);
  if (!file) return Block::Error(file.error());
  return ReadVersionBlockOf(*file);
}

// Whether `path` leads into "StringFileInfo" (its first key, in any case).
bool IsStringFileInfoPath(std::u16string_view path) {
  const std::size_t first = path.find_first_not_of(u'\\');
  if (first == std::u16string_view::npos) return false;
  const std::u16string_view rest = path.substr(first);
  return text::EqualsIgnoringAsciiCase(rest.substr(0, rest.find(u'\\')), u"StringFileInfo");
}

}  // namespace

Result<std::vector<std::uint8_t>> ReadVersionBlock(std::span<const std::uint8_t> file) {
  return ReadVersionBlockOf(MemoryBytes(file));
}

std::uint32_t GetFileVersionInfoSizeW(const char16_t* file, std::uint32_t* handle) {
  if (handle != nullptr) *handle = 0;
  const Block block = ReadFileVersionBlock(file);
  if (!block) {
    SetLastWin32Error(block.error());
    return 0;
  }
  SetLastWin32Error(kSuccess);
  return static_cast<std::uint32_t>(block->size());
}

bool GetFileVersionInfoW(const char16_t* file, std::uint32_t /*handle*/, std::uint32_t length, void* data) {
  if (data == nullptr) {
    SetLastWin32Error(kErrorInvalidParameter);
    return false;
  }
  const Block block = ReadFileVersionBlock(file);
  if (!block) {
    SetLastWin32Error(block.error());
    return false;
  }
  if (length < kVersionNodeHeaderBytes) {
    SetLastWin32Error(kErrorInsufficientBuffer);  // not even the root's header
    return false;
  }
  const std::size_t copied = std::min<std::size_t>(length, block->size());
  std::memcpy(data, block->data(), copied);
  if (copied < block->size()) {
    // The root's length is the copy's, so no walk reads past it.
    auto* bytes = static_cast<std::uint8_t*>(data);
    bytes[0] = static_cast<std::uint8_t>(copied);
    bytes[1] = static_cast<std::uint8_t>(copied >> 8);
  }
  SetLastWin32Error(kSuccess);
  return true;
}

bool VerQueryValueW(const void* block, const char16_t* sub_block, void** buffer, std::uint32_t* length) {
  if (block == nullptr || sub_block == nullptr || buffer == nullptr) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  // The root's length bounds every read of the block.
  const std::size_t size = bytes[0] | (bytes[1] << 8);
  const std::span<const std::uint8_t> whole(bytes, size);
  const std::u16string_view path(sub_block);
  const auto node = FindVersionNode(whole, path);
  if (!node) return false;
  const bool is_root = node->begin == 0;
  if (is_root && node->value_bytes != sizeof(VS_FIXEDFILEINFO)) return false;
  // Callers read a StringFileInfo value as a terminated string: binary data
  // or no value there would let them read past it.
  if (IsStringFileInfoPath(path) && (!node->is_text || node->value_length == 0)) return false;
  *buffer = const_cast<std::uint8_t*>(bytes + node->value);
  if (length != nullptr) *length = node->value_length;
  return true;
}

}  // namespace torven::platform
