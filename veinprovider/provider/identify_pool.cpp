#include "veinprovider/provider/identify_pool.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <thread>

#include "veinprovider/provider/provider_settings.h"

namespace torven::veinprovider {
namespace {

struct PoolHolder {
  std::mutex lock;
  std::shared_ptr<sync::WorkerPool> pool;
};

PoolHolder& Holder() {
  static PoolHolder holder;
  return holder;
}

// Threads for the setting (0: one per processor).
unsigned PoolSize(unsigned setting) {
  const unsigned threads = setting != 0 ? setting : std::thread::hardware_concurrency();
  return std::clamp(threads, 1u, kMaxIdentifyThreads);
}

}  // namespace

std::shared_ptr<sync::WorkerPool> IdentifyPool() {
  const std::lock_guard held(Holder().lock);
  if (Holder().pool == nullptr) {
    try {
      Holder().pool = sync::WorkerPool::Create(PoolSize(IdentifyThreads()));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  return Holder().pool;
}

void StopIdentifyPool() {
  std::shared_ptr<sync::WorkerPool> stopping;
  {
    const std::lock_guard held(Holder().lock);
    stopping = std::move(Holder().pool);
  }
  // Joined here, outside the holder's lock, unless a job still holds it.
}

}  // namespace torven::veinprovider
