// WorkerPool: a fixed set of threads that share out the parts of a job.
// Run(parts, work) calls work(0) .. work(parts - 1) once each, on the pool's
// threads and on the caller's own, and returns once every call has
// returned. Jobs of several callers at once share the threads; a caller
// always works on its own job too, so a job finishes even while the
// threads are busy with others. The threads end, joined, when the pool
// goes; jobs still queued then are finished first.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace torven::sync {

class WorkerPool {
 public:
  // The work of one part; it must not throw.
  using Work = std::function<void(std::size_t part)>;

  // A pool of `threads` counting the caller's (so 1 starts none, and 0
  // counts as 1); fewer when the system gives no more threads.
  static std::unique_ptr<WorkerPool> Create(unsigned threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Threads that work on a job, the caller's included.
  unsigned size() const { return static_cast<unsigned>(threads_.size()) + 1; }

  void Run(std::size_t parts, const Work& work);

 private:
  struct Job {
    const Work* work = nullptr;
    std::size_t parts = 0;
    std::size_t next = 0;      // the next part to hand out
    std::size_t finished = 0;  // parts whose work has returned
  };

  WorkerPool() = default;
  void Serve();
  // Hands out `job`'s next part (`held` locks lock_), dropping the job from
  // the queue once it has none left.
  std::size_t TakePart(Job& job);
  // Runs one part with the lock given back meanwhile.
  void RunPart(std::unique_lock<std::mutex>& held, Job& job, std::size_t part);

  std::mutex lock_;
  std::condition_variable wake_;  // a job queued, or the pool stopping
  std::condition_variable done_;  // a part finished
  std::deque<Job*> jobs_;         // jobs with parts not yet handed out
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace torven::sync
