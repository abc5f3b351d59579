// Fuzz target of the version reader: a whole file's bytes go through the
// search for its resource section, the resource file's decoding and the
// block's tree check, and a block that reads answers the usual queries from
// inside itself. The bytes are also walked as a copied block, as
// VerQueryValueW meets one that its caller hands in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/ui/resource_file.h"
#include "platform/version_info.h"

namespace {

using namespace torven::platform;

struct Query {
  const char16_t* key;
  bool is_text;
};
constexpr Query kQueries[] = {
    {u"\\", false},
    {u"\\VarFileInfo\\Translation", false},
    {u"\\StringFileInfo\\0411fde9\\FileVersion", true},
    {u"\\StringFileInfo\\0411fde9\\ProductVersion", true},
    {u"\\StringFileInfo\\0411fde9\\LegalCopyright", true},
};

// Every answer lies inside the block; a text ends with its terminator.
void QueryAll(const std::vector<std::uint8_t>& block) {
  for (const auto& [key, is_text] : kQueries) {
    void* value = nullptr;
    std::uint32_t length = 0;
    if (!VerQueryValueW(block.data(), key, &value, &length)) continue;
    const auto* at = static_cast<const std::uint8_t*>(value);
    if (at < block.data() || at > block.data() + block.size()) std::abort();
    const std::size_t left = static_cast<std::size_t>(block.data() + block.size() - at);
    const std::size_t bytes = is_text ? std::size_t{length} * 2 : length;
    if (bytes > left) std::abort();
    if (is_text && (length == 0 || at[bytes - 2] != 0 || at[bytes - 1] != 0)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const auto block = ReadVersionBlock(file);
  if (block) {
    if (block->empty() || block->size() > ui::kMaxVersionBlockSize) std::abort();
    QueryAll(*block);
  } else if (block.error() != kErrorVersionBlockMissing && block.error() != kErrorVersionBlockDamaged) {
    std::abort();
  }
  // The input as a copied block: exactly as long as its root says, so any
  // read past it is a read past the copy.
  if (size >= 2) {
    const std::size_t claimed = data[0] | (data[1] << 8);
    if (claimed >= 2 && claimed <= size) QueryAll(std::vector<std::uint8_t>(data, data + claimed));
  }
  return 0;
}
