// The file behind a named kernel object: a small file under the machine
// root's "kernel/<kind>" folder, mapped read-write by every process that
// opens the object, so all of them share its state.
//
// Lifetime follows the objects it stands in for: an object exists while any
// handle to it is open, in any process. Each open file holds a shared
// open-file-description lock on one byte while it lives (the kernel drops it
// when the process dies); whoever opens the file while nobody holds that
// byte creates the object afresh: empties the file, sizes it and sets it up.
// A second byte, held exclusively around that check-and-create, makes it
// race-free between processes.
//
// Within one process every open of a name shares one mapping, so a lock in it
// has one address (recursion and sanitizers depend on that).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "platform/result.h"

namespace torven::platform::kernel {

class NamedObjectFile;

struct OpenedObjectFile {
  std::shared_ptr<NamedObjectFile> file;
  bool existed = false;  // the object was open somewhere already
};

class NamedObjectFile {
 public:
  // Sets up a freshly created object in its zero-filled bytes.
  using Initialise = std::function<Status(std::span<std::byte>)>;

  // Opens the object `name` of `size` bytes under "kernel/<kind>", or
  // creates it, running `initialise` on it. Fails with 87 for an empty or
  // too long name, a size of 0, or a size other than that of the object
  // already open.
  static Result<OpenedObjectFile> Open(std::string_view kind, std::string_view name, std::size_t size,
                                       const Initialise& initialise);

  NamedObjectFile(int fd, void* mapping, std::size_t size);
  ~NamedObjectFile();  // unmaps, then closes (which lets go of the object)
  NamedObjectFile(const NamedObjectFile&) = delete;
  NamedObjectFile& operator=(const NamedObjectFile&) = delete;

  std::span<std::byte> Bytes() const { return {static_cast<std::byte*>(mapping_), size_}; }

 private:
  int fd_;
  void* mapping_;
  std::size_t size_;
};

}  // namespace torven::platform::kernel
