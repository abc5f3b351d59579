/*
 * Answers what this machine is called and which domains it knows from values in the local-machine
 * registry hive, and writes the trust and primary-domain entries that those answers rest on.
 * Readers open their keys on each call and cache nothing here. GetComputerNameW and
 * DsEnumerateDomainTrustsW consult failures injected through file-level globals before they touch
 * the registry. The writers check permission and arguments first, then make their changes inside
 * one registry transaction. The account lookups merge the primary domain and the trusts into one
 * list and match names against it.
 */
#include "platform/accounts.h"
#include "platform/accounts/domains.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/registry.h"
#include "platform/text.h"

namespace torven::platform {
namespace {

using registry::Access;
using registry::Hive;
using registry::Key;

// A named object because the transactions take a span over its address.
constexpr Hive kMachineHive = Hive::kLocalMachine;

constexpr char16_t kComputerNameKey[] = u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
constexpr char16_t kTrustsKey[] = u"SYSTEM\\CurrentControlSet\\Services\\Netlogon\\DomainTrusts";
constexpr char16_t kPrimaryDomainKey[] = u"SYSTEM\\CurrentControlSet\\Services\\Netlogon\\PrimaryDomain";

// Counts the failures still to inject; calls use them up one by one without a lock.
std::atomic<int> g_computer_name_failures{0};
std::atomic<Win32Error> g_computer_name_error{kSuccess};
std::mutex g_trusts_failure_mutex;
// Empty when nothing is injected. A counted failure stays stored after its last use, and the count
// reaching 0 is what ends it.
std::optional<Win32Error> g_trusts_failure;
int g_trusts_failures_left = -1;  // -1: the failure holds until cleared

// Keeps only the first label: "build7.example.net" gives "build7". Without a dot, find returns
// npos and substr keeps the whole name.
std::u16string HostName() {
  char name[256] = {};
  // One byte less than the array is offered, so the zeroed last byte ends the string even if the
  // name was cut.
  if (gethostname(name, sizeof name - 1) != 0) return u"LOCALHOST";
  const std::string_view host(name);
  return text::Utf8ToUtf16Lossy(host.substr(0, host.find('.')));
}

// Falls back to the host name when the key or value cannot be read, and also when the stored name
// is empty.
std::u16string StoredComputerName() {
  auto key = Key::Open(Hive::kLocalMachine, std::u16string_view(kComputerNameKey), Access::kRead);
  if (key) {
    auto name = key->GetString(std::u16string_view(u"ComputerName"));
    if (name && !name->empty()) return *name;
  }
  return HostName();
}

std::u16string NetBiosForm(std::u16string name) {
  if (name.size() > kMaxComputerNameLength) name.resize(kMaxComputerNameLength);
  // Only ASCII a to z change, by subtracting 0x20 (0x61 becomes 0x41); other characters stay as
  // they are, whatever the locale.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c; });
  return name;
}

std::optional<Win32Error> InjectedComputerNameFailure() {
  int left = g_computer_name_failures.load();
  while (left > 0) {
    // A failed exchange reloads `left`, so the loop tests the fresh count. Racing callers
    // therefore cannot take the same failure or push the count below zero.
    if (g_computer_name_failures.compare_exchange_weak(left, left - 1)) return g_computer_name_error.load();
  }
  return std::nullopt;
}

// Any read error counts as absent, while a stored empty string comes back present but empty;
// callers that need a real name must test for both.
std::optional<std::u16string> OptionalString(const Key& key, std::u16string_view name) {
  auto value = key.GetString(name);
  if (!value) return std::nullopt;
  return *value;
}

DomainTrust ReadTrust(const Key& key) {
  DomainTrust trust;
  trust.netbios_name = OptionalString(key, u"NetbiosDomainName");
  trust.dns_name = OptionalString(key, u"DnsDomainName");
  std::uint32_t flags = 0;
  if (key.GetDword(std::u16string_view(u"Flags"), &flags).ok()) trust.flags = flags;
  return trust;
}

// A missing or unreadable value counts as reachable.
bool Unreachable(const Key& key) {
  std::uint32_t value = 0;
  return key.GetDword(std::u16string_view(u"Unreachable"), &value).ok() && value != 0;
}

// An empty stored name matches nothing, so an empty `wanted` cannot pick a domain that merely
// lacks a DNS name.
bool NameIs(const std::optional<std::u16string>& name, std::u16string_view wanted) {
  return name && !name->empty() && text::EqualsIgnoringAsciiCase(*name, wanted);
}

std::optional<Win32Error> InjectedTrustsFailure() {
  std::lock_guard lock(g_trusts_failure_mutex);
  if (!g_trusts_failure || g_trusts_failures_left == 0) return std::nullopt;
  // A negative count is left alone, which is what makes that failure permanent.
  if (g_trusts_failures_left > 0) --g_trusts_failures_left;
  return g_trusts_failure;
}

// Calls `visit` with each trust's key until it answers true.
template <class Visit>
void ForEachTrustKey(Visit visit) {
  auto root = Key::Open(Hive::kLocalMachine, std::u16string_view(kTrustsKey), Access::kRead);
  if (!root) return;
  char16_t name[registry::kMaxKeyNameLength + 1];
  for (std::uint32_t index = 0;; ++index) {
    // Reset on each round because EnumKey replaces the capacity with the length of the name it
    // returned.
    std::uint32_t length = registry::kMaxKeyNameLength + 1;
    if (!root->EnumKey(index, name, &length).ok()) return;
    auto key = Key::Open(*root, std::u16string_view(name, length), Access::kRead);
    // A trust whose key cannot be opened is skipped and the walk goes on.
    if (key && visit(*key)) return;
  }
}

// An absent value is stored by deleting it, so rewriting a trust drops a name it had before.
// Deleting what is not there counts as success.
Status SetOptionalString(Key& key, std::u16string_view name, const std::optional<std::u16string>& value) {
  if (!value) {
    const Status status = key.DeleteValue(name);
    return status.error() == kErrorFileNotFound ? Status{} : status;
  }
  return key.SetString(name, *value);
}

}  // namespace

Win32Error GetComputerNameW(char16_t* buffer, std::uint32_t* size) {
  if (buffer == nullptr || size == nullptr) return kErrorInvalidParameter;
  if (auto failure = InjectedComputerNameFailure()) return *failure;
  const std::u16string name = NetBiosForm(StoredComputerName());
  // `size` counts the terminator on the way in and on overflow, but not on success. For a
  // six-character name, a size of 6 fails and is set to 7; a size of 7 succeeds and is set to 6.
  if (*size < name.size() + 1) {
    *size = static_cast<std::uint32_t>(name.size() + 1);
    return kErrorBufferOverflow;
  }
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = u'\0';
  *size = static_cast<std::uint32_t>(name.size());
  return kSuccess;
}

Win32Error DsEnumerateDomainTrustsW(const char16_t* server, std::uint32_t flags, std::vector<DomainTrust>* trusts) {
  if (trusts == nullptr) return kErrorInvalidParameter;
  if (auto failure = InjectedTrustsFailure()) return *failure;
  if (server != nullptr && *server != u'\0') return kErrorRpcServerUnavailable;
  // Cleared only after the checks above, so those errors leave the caller's list untouched.
  trusts->clear();
  bool any = false;
  ForEachTrustKey([&](const Key& key) {
    // Set before the filter, so trusts that exist but do not match give success with an empty
    // list; only finding no trust at all gives kErrorNoSuchDomain.
    any = true;
    DomainTrust trust = ReadTrust(key);
    // One shared bit is enough: flags of 2 pass a mask of 3 but not a mask of 1, and a mask of 0
    // selects nothing.
    if ((trust.flags & flags) != 0) trusts->push_back(std::move(trust));
    return false;
  });
  return any ? kSuccess : kErrorNoSuchDomain;
}

void FailComputerNameForTesting(int count, Win32Error error) {
  // Stored before the count, so a call that takes one of the new failures already finds its error.
  g_computer_name_error = error;
  g_computer_name_failures = count;
}

void FailDomainTrustsForTesting(std::optional<Win32Error> error) {
  std::lock_guard lock(g_trusts_failure_mutex);
  g_trusts_failure = error;
  g_trusts_failures_left = -1;
}

// A count of 2 fails the next two enumerations, 0 fails none, and a negative count holds until it
// is replaced.
void FailDomainTrustsForTesting(int count, Win32Error error) {
  std::lock_guard lock(g_trusts_failure_mutex);
  g_trusts_failure = error;
  g_trusts_failures_left = count;
}

Status AddDomainTrust(const DomainTrust& trust, bool unreachable) {
  if (!registry::MayWriteMachineHive()) return kErrorAccessDenied;
  // The key is named after the NetBIOS name, or the DNS name when the former is absent. A NetBIOS
  // name that is present but empty does not fall through to the DNS name and is refused below.
  const std::u16string name = trust.netbios_name.value_or(trust.dns_name.value_or(u""));
  if (name.empty()) return kErrorInvalidParameter;
  return registry::RunTransaction(std::span<const Hive>(&kMachineHive, 1), [&]() -> Status {
    auto key = Key::Create(Hive::kLocalMachine, std::u16string(kTrustsKey) + u"\\" + name, Access::kAll);
    if (!key) return key.error();
    if (Status s = SetOptionalString(*key, u"NetbiosDomainName", trust.netbios_name); !s) return s;
    if (Status s = SetOptionalString(*key, u"DnsDomainName", trust.dns_name); !s) return s;
    if (Status s = key->SetDword(std::u16string_view(u"Flags"), trust.flags); !s) return s;
    return key->SetDword(std::u16string_view(u"Unreachable"), unreachable ? 1 : 0);
  });
}

std::optional<PrimaryDomain> QueryPrimaryDomain() {
  auto key = Key::Open(Hive::kLocalMachine, std::u16string_view(kPrimaryDomainKey), Access::kRead);
  if (!key) return std::nullopt;
  PrimaryDomain domain;
  domain.name = OptionalString(*key, u"Name").value_or(u"");
  // An empty name means that no domain is joined, which is the state SetPrimaryDomain leaves when
  // given nullopt.
  if (domain.name.empty()) return std::nullopt;
  domain.dns_name = OptionalString(*key, u"DnsDomainName").value_or(u"");
  domain.sid = OptionalString(*key, u"Sid").value_or(u"");
  return domain;
}

Status SetPrimaryDomain(const std::optional<PrimaryDomain>& domain, bool unreachable) {
  if (!registry::MayWriteMachineHive()) return kErrorAccessDenied;
  // An empty name would read back as no domain at all, so it cannot be stored as one.
  if (domain && domain->name.empty()) return kErrorInvalidParameter;
  return registry::RunTransaction(std::span<const Hive>(&kMachineHive, 1), [&]() -> Status {
    auto key = Key::Create(Hive::kLocalMachine, std::u16string_view(kPrimaryDomainKey), Access::kAll);
    if (!key) return key.error();
    if (Status s = key->SetString(std::u16string_view(u"Name"), domain ? domain->name : u""); !s) return s;
    if (Status s = key->SetString(std::u16string_view(u"DnsDomainName"), domain ? domain->dns_name : u""); !s) return s;
    if (Status s = key->SetString(std::u16string_view(u"Sid"), domain ? domain->sid : u""); !s) return s;
    return key->SetDword(std::u16string_view(u"Unreachable"), unreachable ? 1 : 0);
  });
}

namespace accounts {

// The machine's own names are tested first and so win over a domain of the same name.
// kLocalAccountDomain must match exactly, the computer name in any ASCII case.
std::optional<AccountDomain> ResolveDomain(std::u16string_view name, std::u16string_view computer_name) {
  if (name == kLocalAccountDomain || text::EqualsIgnoringAsciiCase(name, computer_name)) {
    return AccountDomain{std::u16string(kLocalAccountDomain), false, u"", u"", false};
  }
  // The loop keeps the returned temporary vector alive, so the matching element can be moved out
  // of it.
  for (AccountDomain& domain : KnownDomains()) {
    if (NameIs(domain.stored_name, name) || NameIs(domain.dns_name, name)) return std::move(domain);
  }
  return std::nullopt;
}

// The primary domain comes first, then the trusts in registry order, so ResolveDomain prefers the
// primary one. Duplicates are kept.
std::vector<AccountDomain> KnownDomains() {
  std::vector<AccountDomain> domains;
  if (auto key = Key::Open(Hive::kLocalMachine, std::u16string_view(kPrimaryDomainKey), Access::kRead)) {
    const auto netbios = OptionalString(*key, u"Name");
    if (netbios && !netbios->empty()) {
      domains.push_back(AccountDomain{*netbios, Unreachable(*key), OptionalString(*key, u"DnsDomainName").value_or(u""),
                                      OptionalString(*key, u"Sid").value_or(u""), true});
    }
  }
  ForEachTrustKey([&](const Key& key) {
    const DomainTrust trust = ReadTrust(key);
    // At least one name must be non-empty; this is what makes dereferencing the DNS name below
    // valid when the NetBIOS name is missing or empty.
    if (!trust.netbios_name.value_or(u"").empty() || !trust.dns_name.value_or(u"").empty()) {
      domains.push_back(AccountDomain{trust.netbios_name.value_or(u"").empty() ? *trust.dns_name : *trust.netbios_name,
                                      Unreachable(key), trust.dns_name.value_or(u""), u"", false});
    }
    return false;
  });
  return domains;
}

// Takes the same path as GetComputerNameW but bypasses injected failures.
std::u16string StoredComputerNetBiosName() { return NetBiosForm(StoredComputerName()); }

}  // namespace accounts

}  // namespace torven::platform
