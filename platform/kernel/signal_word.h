// A signal word: 32 bits that are clear (0) or set (anything else), waited on
// with futexes. It holds the state of an event and the end of a thread.
//
// The word may live in a file that several processes map, so it keeps no
// pointers and no count of waiters: a waiter that dies leaves nothing behind.
// Raising it wakes every waiter, and each looks again; for an auto-reset
// event exactly one of them takes the signal.
#pragma once

#include <cstdint>

#include "platform/kernel/sharing.h"
#include "platform/wait.h"

namespace torven::platform::kernel {

// What a successful wait does to the word.
enum class Take { kLeaveSet, kClear };

WaitResult WaitForSignal(std::uint32_t& word, Take take, Sharing sharing, std::uint32_t timeout_ms);
void RaiseSignal(std::uint32_t& word, Sharing sharing);
void ClearSignal(std::uint32_t& word);
bool IsSignalRaised(std::uint32_t& word);

}  // namespace torven::platform::kernel
