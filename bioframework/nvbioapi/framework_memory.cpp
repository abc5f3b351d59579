/*
 * Allocates, copies and releases the blocks handed to applications, using the C heap. A test
 * countdown sits in front of each allocation and can make one fail.
 */
#include "bioframework/nvbioapi/framework_memory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/secure_bytes.h"

namespace torven::bioframework {
namespace {

std::atomic<long> g_failure_countdown{-1};

// With a countdown of 2, two allocations pass and the third sees 0 and fails, leaving -1, which is
// off. A lost exchange reloads "remaining", so threads never share a step.
bool InjectedFailure() {
  long remaining = g_failure_countdown.load(std::memory_order_relaxed);
  while (remaining >= 0) {
    if (g_failure_countdown.compare_exchange_weak(remaining, remaining - 1)) return remaining == 0;
  }
  return false;
}

}  // namespace

void* AllocateFrameworkBlock(std::size_t size) {
  if (InjectedFailure()) return nullptr;
  // malloc(0) may return null, which callers would take for exhausted memory.
  return std::malloc(size == 0 ? 1 : size);
}

void* CopyToFrameworkBlock(const void* data, std::size_t size) {
  void* block = AllocateFrameworkBlock(size);
  if (block != nullptr && size != 0) std::memcpy(block, data, size);
  return block;
}

BioAPI_RETURN FreeFrameworkBlock(void* block) {
  if (block == nullptr) return BioAPI_OK;
  // The framework keeps no record of its blocks' sizes; the heap knows them.
  platform::SecureWipe(block, malloc_usable_size(block));
  std::free(block);
  return BioAPI_OK;
}

namespace testing {
void FailAllocationAfter(long successes) { g_failure_countdown.store(successes); }
}  // namespace testing

}  // namespace torven::bioframework
