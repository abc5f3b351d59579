#include "remotesensor/server/relay_memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/secure_bytes.h"

namespace torven::remotesensor {
namespace {

struct LiveBlocks {
  std::mutex mutex;
  std::unordered_map<void*, std::size_t> sizes;
};

// Lives as long as the module: an application unloads it through the
// framework, and each load must not leave the table behind. Only
// BioSPI_Free and the copying of outputs use it, never the module's
// detach, so it is not needed after it is gone.
LiveBlocks& Live() {
  static LiveBlocks live;
  return live;
}

}  // namespace

void* RelayAllocate(std::size_t size) {
  if (size == 0) size = 1;
  void* block = std::calloc(1, size);
  if (block == nullptr) return nullptr;
  try {
    std::lock_guard guard(Live().mutex);
    Live().sizes.emplace(block, size);
  } catch (const std::bad_alloc&) {
    std::free(block);
    return nullptr;
  }
  return block;
}

std::uint8_t* RelayCopyBytes(const void* bytes, std::size_t size, bool& failed) {
  if (size == 0 || bytes == nullptr) return nullptr;
  auto* copy = static_cast<std::uint8_t*>(RelayAllocate(size));
  if (copy == nullptr) {
    failed = true;
    return nullptr;
  }
  std::memcpy(copy, bytes, size);
  return copy;
}

bool RelayFree(void* block) {
  std::size_t size = 0;
  {
    std::lock_guard guard(Live().mutex);
    const auto found = Live().sizes.find(block);
    if (found == Live().sizes.end()) return false;
    size = found->second;
    Live().sizes.erase(found);
  }
  platform::SecureWipe(block, size);
  std::free(block);
  return true;
}

std::size_t RelayOutstandingBlocks() {
  std::lock_guard guard(Live().mutex);
  return Live().sizes.size();
}

}  // namespace torven::remotesensor
