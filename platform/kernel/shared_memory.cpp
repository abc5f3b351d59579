/*
 * Offers a named block of memory shared between processes, as a thin handle over a NamedObjectFile
 * that holds the mapping and decides whether the block existed.
 */
#include "platform/shared_memory.h"

#include <new>

#include "platform/kernel/named_object_file.h"

namespace torven::platform {

// Has no unnamed form: an empty name or a size of 0 comes back as an error from
// NamedObjectFile::Open.
Result<std::unique_ptr<SharedMemory>> SharedMemory::Open(std::string_view name, std::size_t size) {
  try {
    // A new file is zero-filled already: nothing more to set up.
    Result<kernel::OpenedObjectFile> opened =
        kernel::NamedObjectFile::Open("shm", name, size, [](std::span<std::byte>) { return Status(); });
    if (!opened) return Result<std::unique_ptr<SharedMemory>>::Error(opened.error());
    return std::unique_ptr<SharedMemory>(new SharedMemory(std::move(opened->file), opened->existed));
  } catch (const std::bad_alloc&) {
    return Result<std::unique_ptr<SharedMemory>>::Error(kErrorNotEnoughMemory);
  }
}

SharedMemory::SharedMemory(std::shared_ptr<kernel::NamedObjectFile> file, bool opened_existing)
    : file_(std::move(file)), opened_existing_(opened_existing) {}

SharedMemory::~SharedMemory() = default;

// The span does not keep the mapping alive, so it must not outlive the handles that share the
// file.
std::span<std::byte> SharedMemory::Bytes() const { return file_->Bytes(); }

}  // namespace torven::platform
