/*
 * Callers queue jobs and workers take parts from the front job, with lock_ guarding the queue and
 * all job counters. The lock is released only while a part's work runs or a thread waits.
 */
#include "common/sync/worker_pool.h"

#include <algorithm>
#include <system_error>

namespace torven::sync {

std::unique_ptr<WorkerPool> WorkerPool::Create(unsigned threads) {
  std::unique_ptr<WorkerPool> pool(new WorkerPool());
  // Counting from 1 leaves room for the caller: 4 starts three threads.
  for (unsigned i = 1; i < threads; ++i) {
    try {
      pool->threads_.emplace_back([raw = pool.get()] { raw->Serve(); });
    } catch (const std::system_error&) {
      break;  // a smaller pool still works
    }
  }
  return pool;
}

WorkerPool::~WorkerPool() {
  {
    const std::lock_guard held(lock_);
    // Set under the lock, so a worker between its check and its sleep can't miss the wake-up.
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::size_t WorkerPool::TakePart(Job& job) {
  const std::size_t part = job.next++;
  // With 3 parts, the call that hands out part 2 raises next to 3 and unqueues the job.
  if (job.next == job.parts) jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
  return part;
}

void WorkerPool::RunPart(std::unique_lock<std::mutex>& held, Job& job, std::size_t part) {
  held.unlock();
  (*job.work)(part);
  held.lock();
  // The job's owner may return (and the job go) as soon as it sees this.
  if (++job.finished == job.parts) done_.notify_all();
}

void WorkerPool::Serve() {
  std::unique_lock held(lock_);
  for (;;) {
    wake_.wait(held, [this] { return stopping_ || !jobs_.empty(); });
    // Woken with an empty queue means the pool is stopping.
    if (jobs_.empty()) return;
    Job& job = *jobs_.front();
    RunPart(held, job, TakePart(job));
  }
}

void WorkerPool::Run(std::size_t parts, const Work& work) {
  if (threads_.empty() || parts < 2) {
    for (std::size_t part = 0; part < parts; ++part) work(part);
    return;
  }
  // The job lives on this stack frame, so Run must not return before the last part is counted.
  Job job{&work, parts};
  std::unique_lock held(lock_);
  jobs_.push_back(&job);
  wake_.notify_all();
  while (job.next < job.parts) RunPart(held, job, TakePart(job));
  done_.wait(held, [&job] { return job.finished == job.parts; });
}

}  // namespace torven::sync
