#include "remotesensor/protocol/vc_storage.h"

#include <cstring>

#include "platform/secure_bytes.h"

namespace torven::remotesensor {

VCStorage::~VCStorage() {
  for (Block& block : blocks_) platform::SecureWipe(block.bytes.get(), block.size);
}

std::uint8_t* VCStorage::AllocateBytes(std::size_t size) {
  // An array of bytes starts the lifetime of the plain records placed in it.
  blocks_.push_back(Block{std::make_unique<std::uint8_t[]>(size), size});
  bytes_held_ += size;
  return blocks_.back().bytes.get();
}

std::uint8_t* VCStorage::Copy(const void* bytes, std::size_t size) {
  if (size == 0) return nullptr;
  std::uint8_t* copy = AllocateBytes(size);
  if (bytes != nullptr) std::memcpy(copy, bytes, size);
  return copy;
}

}  // namespace torven::remotesensor
