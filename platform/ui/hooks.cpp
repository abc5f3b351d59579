// The hook chains, one per thread, kept process-wide so a hook may be set
// for another thread. The chain is read under the lock and run without it:
// a hook may send messages, and so run hooks again, or unhook itself.
#include "platform/ui/hooks.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/thread.h"
#include "platform/ui/thread_queue.h"
#include "platform/ui/window_table.h"

namespace torven::platform::ui {
namespace {

struct Hook {
  HookHandle handle;
  std::uint32_t thread_id;
  HookProcedure procedure;
};

// Keeps one chain per thread, keyed by thread id. Procedures are never run from inside this class,
// because mutex_ is not recursive and a hook that called back into the table would deadlock.
class HookTable {
 public:
  static HookTable& Get() {
    static HookTable table;
    return table;
  }

  HookHandle Add(std::uint32_t thread_id, HookProcedure procedure) {
    std::lock_guard lock(mutex_);
    // Counts up from 0, so the first handle is 1 and 0 stays free to mean none.
    const HookHandle handle = ++last_handle_;
    // Newest first, as the system calls them.
    auto& chain = chains_[thread_id];
    chain.insert(chain.begin(), Hook{handle, thread_id, std::move(procedure)});
    return handle;
  }

  bool Remove(HookHandle handle) {
    std::lock_guard lock(mutex_);
    for (auto& [thread_id, chain] : chains_) {
      const auto found = std::find_if(chain.begin(), chain.end(), [&](const Hook& hook) { return hook.handle == handle; });
      if (found == chain.end()) continue;
      chain.erase(found);
      // An emptied chain is dropped from the map. The return right after matters: the loop must
      // not step on from an erased entry.
      if (chain.empty()) chains_.erase(thread_id);
      return true;
    }
    return false;
  }

  // The first hook of the thread's chain, or the one after `after`.
  std::optional<Hook> Next(std::uint32_t thread_id, HookHandle after) const {
    std::lock_guard lock(mutex_);
    const auto chain = chains_.find(thread_id);
    if (chain == chains_.end()) return std::nullopt;
    auto hook = chain->second.begin();
    if (after != 0) {
      // An `after` that is no longer in the chain leaves the iterator at the end, which gives
      // nothing rather than starting again at the newest hook.
      hook = std::find_if(hook, chain->second.end(), [&](const Hook& h) { return h.handle == after; });
      if (hook != chain->second.end()) ++hook;
    }
    if (hook == chain->second.end()) return std::nullopt;
    // Returns a copy, so the procedure stays alive for the caller even if the hook is removed
    // while it runs.
    return *hook;
  }

  std::optional<std::uint32_t> ThreadOf(HookHandle handle) const {
    std::lock_guard lock(mutex_);
    for (const auto& [thread_id, chain] : chains_) {
      for (const Hook& hook : chain) {
        if (hook.handle == handle) return thread_id;
      }
    }
    return std::nullopt;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::uint32_t, std::vector<Hook>> chains_;
  HookHandle last_handle_ = 0;
};

}  // namespace

Result<HookHandle> SetWindowsHookEx(int kind, HookProcedure procedure, std::uint32_t thread_id) {
  if (kind != kWhCallWndProc || !procedure) return Result<HookHandle>::Error(kErrorInvalidParameter);
  if (thread_id == 0) {
    // Resolved before Add, so a chain is stored under a real thread id and DeliverSentMessage
    // finds it by CurrentThreadId.
    thread_id = CurrentThreadId();
    (void)CurrentQueue();
  } else if (!QueueOfThread(thread_id)) {
    return Result<HookHandle>::Error(kErrorInvalidThreadId);
  }
  return HookTable::Get().Add(thread_id, std::move(procedure));
}

bool UnhookWindowsHookEx(HookHandle hook) { return HookTable::Get().Remove(hook); }

LResult CallNextHookEx(HookHandle hook, int code, WParam wparam, LParam lparam) {
  // The chain is found from the handle, not from the calling thread. A handle already removed has
  // no thread, so the answer is 0 and no further hook runs.
  const std::optional<std::uint32_t> thread_id = HookTable::Get().ThreadOf(hook);
  if (!thread_id) return 0;
  const std::optional<Hook> next = HookTable::Get().Next(*thread_id, hook);
  // With handles 1, 2 and 3 added in that order the chain is 3, 2, 1: a call with 3 runs 2, and a
  // call with 1 gives 0.
  return next ? next->procedure(code, wparam, lparam) : 0;
}

LResult DeliverSentMessage(const Message& message, bool sent_by_this_thread) {
  // Starts only the newest hook; older ones run if each hook calls CallNextHookEx.
  if (const std::optional<Hook> first = HookTable::Get().Next(CurrentThreadId(), 0)) {
    // The record lives on this stack frame, so its address is good only until the hook returns.
    CallWndProcRecord record{message.lparam, message.wparam, message.message, message.window};
    first->procedure(kHcAction, sent_by_this_thread ? 1 : 0, reinterpret_cast<LParam>(&record));
  }
  // Runs whatever the hook answered, since its result is dropped, and gets the original message
  // rather than the record.
  return WindowTable::Get().CallProcedure(message);
}

}  // namespace torven::platform::ui
