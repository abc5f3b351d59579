// The WDM stand-in's pool: zeroed blocks that are wiped when freed, and the
// test switch that makes the next allocations fail.
#include <mutex>

#include "platform/driver_wdm.h"
#include "platform/secure_bytes.h"

namespace torven::platform::wdm {
namespace {

std::mutex budget_mutex;
int allowed_first = 0;  // allocations that go ahead before the failures
int failures_left = 0;

}  // namespace

void FailPoolAllocationsForTesting(int count, int skip) {
  std::lock_guard lock(budget_mutex);
  failures_left = count > 0 ? count : 0;
  allowed_first = failures_left > 0 && skip > 0 ? skip : 0;
}

bool PoolAllocationAllowed() {
  std::lock_guard lock(budget_mutex);
  if (failures_left == 0) return true;
  if (allowed_first > 0) {
    --allowed_first;
    return true;
  }
  --failures_left;
  return false;
}

PoolBuffer PoolBuffer::Allocate(std::size_t size, std::uint32_t tag) {
  PoolBuffer buffer;
  if (!PoolAllocationAllowed()) return buffer;
  buffer.data_.reset(new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]());
  if (!buffer.data_) return buffer;
  buffer.size_ = size;
  buffer.tag_ = tag;
  return buffer;
}

PoolBuffer::~PoolBuffer() {
  if (data_) SecureWipe(data_.get(), size_);
}

PoolBuffer::PoolBuffer(PoolBuffer&& other) noexcept
    : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)), tag_(other.tag_) {}

PoolBuffer& PoolBuffer::operator=(PoolBuffer&& other) noexcept {
  if (this != &other) {
    if (data_) SecureWipe(data_.get(), size_);
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    tag_ = other.tag_;
  }
  return *this;
}

}  // namespace torven::platform::wdm
