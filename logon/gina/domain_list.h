// The logon destinations of the classic module's logon and unlock dialogs:
// the computer itself, then the domains it can log on to. The list is
// filled at once from the domain names Winlogon caches, and again from the
// trusted domains as soon as those can be read (right after start-up a
// domain controller may not answer yet), by a thread of the dialog's that
// retries until it can.
//
// The dialog's drop-down list is reached through DomainListBox, so the
// rules here do not depend on the control: the thread only ever changes it
// by the control's messages, which run on the dialog's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event.h"
#include "platform/result.h"
#include "platform/thread.h"

namespace torven::gina {

// String 1851: the words after the computer's name in entry 0.
inline constexpr std::uint32_t kIdsThisComputer = 1851;

// The drop-down list (control 1002) as the fill needs it.
class DomainListBox {
 public:
  struct Entry {
    std::u16string text;
    std::uintptr_t data = 0;
  };

  virtual ~DomainListBox() = default;
  virtual void Reset() = 0;
  // Appends an entry; false when the list cannot take it.
  virtual bool Add(std::u16string_view text, std::uintptr_t data) = 0;
  // The selected entry; nothing when none is selected or it cannot be read.
  virtual std::optional<Entry> Selected() const = 0;
  // Selects the entry whose text equals `text` (case aside, as the list
  // compares); false when there is none.
  virtual bool SelectExact(std::u16string_view text) = 0;
  virtual void SelectFirst() = 0;
};

enum class DomainCacheKind { kValueNames = 1, kValueData = 2 };

// 1 when LSA's primary domain carries a domain SID.
platform::Win32Error IsDomainMember(bool& member);
// The NetBIOS names of the trusted domains (DOMAIN_LIST_FLAG); an entry
// without one is skipped.
platform::Win32Error ReadDomainTrusts(std::vector<std::u16string>& names);
// Winlogon's DomainCache: its value names (kind 1) or its non-empty texts.
platform::Win32Error ReadDomainCache(std::vector<std::u16string>& names, DomainCacheKind kind);

// The two name lists, each read once per process (until it holds a name)
// and kept after that.
class DomainNameLists {
 public:
  static DomainNameLists& Process();

  platform::Win32Error Trusts(std::vector<std::u16string>& names);
  platform::Win32Error Cache(std::vector<std::u16string>& names);

 private:
  std::mutex mutex_;
  std::vector<std::u16string> trusts_;
  std::vector<std::u16string> cache_;
};

// Rebuilds the list: the computer (item data 0), then each domain name from
// the trusts (or the cache) with its position as item data. A workgroup
// computer gets its own entry alone. False, leaving the list untouched,
// when the computer's name, the membership or the names cannot be read.
bool FillDomainListFromTrusts(DomainListBox& box, DomainNameLists& lists = DomainNameLists::Process());
bool FillDomainListFromCache(DomainListBox& box, DomainNameLists& lists = DomainNameLists::Process());

// The selected domain; the computer's entry gives the bare computer name.
std::u16string GetSelectedDomain(const DomainListBox& box);

// The dialog's retrying refill: every `interval_ms` (injectable clock) it
// tries the trusts again, keeping the selected text selected, until it
// succeeds or is stopped. Stop wakes it at once and joins it.
class DomainListThread {
 public:
  DomainListThread() = default;
  ~DomainListThread() { StopDomainListThread(); }
  DomainListThread(const DomainListThread&) = delete;
  DomainListThread& operator=(const DomainListThread&) = delete;

  // Starts the thread on `box`, which must outlive it; false when it
  // cannot (the dialog then runs without).
  bool Start(DomainListBox& box, std::uint32_t interval_ms, DomainNameLists& lists = DomainNameLists::Process());
  void StopDomainListThread();
  bool Running() const { return thread_ != nullptr; }
  // The thread has given up or finished its refill (it is not yet joined).
  bool Ended() const { return thread_ && thread_->HasEnded(); }

 private:
  std::uint32_t DomainListThreadProc(DomainListBox& box, std::uint32_t interval_ms, DomainNameLists& lists);

  std::unique_ptr<platform::Event> stop_;
  std::unique_ptr<platform::Thread> thread_;
};

}  // namespace torven::gina
