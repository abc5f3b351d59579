// The WDM stand-in's pool: zeroed blocks that are wiped when freed, and the
// test switch that makes the next allocations fail.
#include <atomic>
#include <cstring>

#include "platform/driver_wdm.h"
#include "platform/secure_bytes.h"

namespace torven::platform::wdm {
namespace {

std::atomic<int> failures_left{0};

}  // namespace

void FailPoolAllocationsForTesting(int count) { failures_left.store(count > 0 ? count : 0); }

bool PoolAllocationAllowed() {
  int left = failures_left.load();
  while (left > 0) {
    if (failures_left.compare_exchange_weak(left, left - 1)) return false;
  }
  return true;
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
