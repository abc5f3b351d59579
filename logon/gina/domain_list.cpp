#include "logon/gina/domain_list.h"

#include "common/settings/reg_key_ex.h"
#include "logon/common/module_resources.h"
#include "logon/common/settings/gina_setting.h"
#include "platform/accounts.h"

namespace torven::gina {
namespace {

using platform::Win32Error;

constexpr std::u16string_view kDomainCacheKey =
    u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\DomainCache";

std::optional<std::u16string> ComputerEntryText() {
  char16_t name[platform::kMaxComputerNameLength + 1] = {};
  std::uint32_t size = platform::kMaxComputerNameLength + 1;
  if (platform::GetComputerNameW(name, &size) != platform::kSuccess) return std::nullopt;
  return std::u16string(name, size) + logon::LoadModuleString(kIdsThisComputer);
}

using NameReader = Win32Error (DomainNameLists::*)(std::vector<std::u16string>&);

bool FillDomainList(DomainListBox& box, DomainNameLists& lists, NameReader read) {
  const auto computer = ComputerEntryText();
  if (!computer) return false;
  bool member = false;
  if (IsDomainMember(member) != platform::kSuccess) return false;
  std::vector<std::u16string> names;
  if (member && (lists.*read)(names) != platform::kSuccess) return false;
  box.Reset();
  if (!box.Add(*computer, 0)) return false;
  std::uintptr_t position = 1;
  for (const auto& name : names) {
    if (box.Add(name, position)) ++position;
  }
  return true;
}

// Reads `list` once: a list that holds names is kept for the process.
Win32Error ReadOnce(std::vector<std::u16string>& list, std::vector<std::u16string>& names,
                    const std::function<Win32Error(std::vector<std::u16string>&)>& read) {
  if (list.empty()) {
    if (const Win32Error error = read(list)) return error;
  }
  names = list;
  return platform::kSuccess;
}

}  // namespace

Win32Error IsDomainMember(bool& member) {
  const auto primary = platform::QueryPrimaryDomain();
  member = primary.has_value() && !primary->sid.empty();
  return platform::kSuccess;
}

Win32Error ReadDomainTrusts(std::vector<std::u16string>& names) {
  names.clear();
  std::uint32_t flags = 0;
  (void)GINACOMMON::GinaSetting().GetDomainListFlag(flags);
  std::vector<platform::DomainTrust> trusts;
  if (const Win32Error error = platform::DsEnumerateDomainTrustsW(nullptr, flags, &trusts)) return error;
  for (const auto& trust : trusts) {
    if (trust.netbios_name && !trust.netbios_name->empty()) names.push_back(*trust.netbios_name);
  }
  return platform::kSuccess;
}

Win32Error ReadDomainCache(std::vector<std::u16string>& names, DomainCacheKind kind) {
  names.clear();
  CRegKeyEx key;
  if (const Win32Error opened = key.Open(platform::registry::Hive::kLocalMachine, kDomainCacheKey)) return opened;
  for (std::uint32_t index = 0;; ++index) {
    std::u16string name, data;
    const Win32Error error = key.EnumValue(index, name, data);
    if (error == platform::kErrorNoMoreItems) return platform::kSuccess;
    if (error != platform::kSuccess) {
      names.clear();
      return error;
    }
    if (kind == DomainCacheKind::kValueNames) {
      names.push_back(std::move(name));
    } else if (!data.empty()) {
      names.push_back(std::move(data));
    }
  }
}

DomainNameLists& DomainNameLists::Process() {
  static DomainNameLists lists;
  return lists;
}

Win32Error DomainNameLists::Trusts(std::vector<std::u16string>& names) {
  const std::lock_guard lock(mutex_);
  return ReadOnce(trusts_, names, ReadDomainTrusts);
}

Win32Error DomainNameLists::Cache(std::vector<std::u16string>& names) {
  const std::lock_guard lock(mutex_);
  return ReadOnce(cache_, names, [](std::vector<std::u16string>& list) {
    return ReadDomainCache(list, DomainCacheKind::kValueNames);
  });
}

bool FillDomainListFromTrusts(DomainListBox& box, DomainNameLists& lists) {
  return FillDomainList(box, lists, &DomainNameLists::Trusts);
}

bool FillDomainListFromCache(DomainListBox& box, DomainNameLists& lists) {
  return FillDomainList(box, lists, &DomainNameLists::Cache);
}

std::u16string GetSelectedDomain(const DomainListBox& box) {
  auto entry = box.Selected();
  if (!entry) return {};
  const std::u16string suffix = logon::LoadModuleString(kIdsThisComputer);
  if (entry->data == 0 && !suffix.empty() && entry->text.size() >= suffix.size() &&
      entry->text.ends_with(suffix)) {
    entry->text.resize(entry->text.size() - suffix.size());
  }
  return entry->text;
}

bool DomainListThread::Start(DomainListBox& box, std::uint32_t interval_ms, DomainNameLists& lists) {
  StopDomainListThread();
  auto stop = platform::Event::Create(platform::EventReset::kManual, false);
  if (!stop) return false;
  stop_ = std::move(*stop);
  auto thread = platform::Thread::Start([this, &box, interval_ms, &lists] { return DomainListThreadProc(box, interval_ms, lists); });
  if (!thread) {
    stop_.reset();
    return false;
  }
  thread_ = std::move(*thread);
  return true;
}

void DomainListThread::StopDomainListThread() {
  if (!thread_) return;
  stop_->Set();
  (void)thread_->Wait(platform::kInfinite);
  thread_.reset();
  stop_.reset();
}

std::uint32_t DomainListThread::DomainListThreadProc(DomainListBox& box, std::uint32_t interval_ms, DomainNameLists& lists) {
  // The stop event stands in for the sleep, so a closing dialog never waits
  // out an interval, and the thread is always joined rather than killed.
  while (stop_->Wait(interval_ms) == platform::WaitResult::kTimeout) {
    const auto selected = box.Selected();
    if (!FillDomainListFromTrusts(box, lists)) continue;
    if (!selected || !box.SelectExact(selected->text)) box.SelectFirst();
    return 0;
  }
  return 0;
}

}  // namespace torven::gina
