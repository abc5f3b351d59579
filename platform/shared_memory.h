// Named shared memory: a block of fixed size, mapped read-write, that every
// process using the same machine root sees under the same name. The block
// lives while any handle to it is open; the first Open after the last handle
// closed makes a fresh, zero-filled one.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "platform/export.h"
#include "platform/result.h"

namespace torven::platform {

namespace kernel {
class NamedObjectFile;
}

class TORVEN_PLATFORM_API SharedMemory final {
 public:
  // Creates the block `name` of `size` bytes (zero-filled), or opens it if
  // any process has it open (see OpenedExisting). Fails with 87 for an empty
  // or too long name, a size of 0, or a size other than that of the block
  // already open. The caller owns the handle; the memory stays mapped while
  // it lives.
  static Result<std::unique_ptr<SharedMemory>> Open(std::string_view name, std::size_t size);

  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // True when Open found the block already open somewhere.
  bool OpenedExisting() const { return opened_existing_; }

  // The mapped block; valid while this handle lives.
  std::span<std::byte> Bytes() const;

 private:
  SharedMemory(std::shared_ptr<kernel::NamedObjectFile> file, bool opened_existing);

  std::shared_ptr<kernel::NamedObjectFile> file_;
  bool opened_existing_;
};

}  // namespace torven::platform
