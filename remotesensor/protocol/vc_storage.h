// VCStorage: the memory a message object owns. Every record, block and
// array that a message reads or copies lives here, zero-filled when it is
// handed out and zeroed again before it is freed with the storage, so the
// message can hold its fields as plain BioAPI records pointing into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace torven::remotesensor {

class VCStorage {
 public:
  VCStorage() = default;
  VCStorage(const VCStorage&) = delete;
  VCStorage& operator=(const VCStorage&) = delete;
  ~VCStorage();

  // `count` zero-filled records of a plain BioAPI type, owned by the
  // storage; null for a count of 0. Raises std::bad_alloc.
  template <class T>
  T* Allocate(std::size_t count) {
    if (count == 0) return nullptr;
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return reinterpret_cast<T*>(AllocateBytes(count * sizeof(T)));
  }

  // A zero-filled copy of `size` bytes from `bytes`; null for a size of 0.
  std::uint8_t* Copy(const void* bytes, std::size_t size);

  // Bytes held, for tests and benchmarks.
  std::size_t bytes_held() const { return bytes_held_; }

 private:
  struct Block {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size;
  };

  std::uint8_t* AllocateBytes(std::size_t size);

  std::vector<Block> blocks_;
  std::size_t bytes_held_ = 0;
};

}  // namespace torven::remotesensor
