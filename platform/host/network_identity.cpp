/*
 * Answers two questions from the registry: the computer's name, with the host name as fallback,
 * and the trusted domains, one per subkey. Both first look for a failure planted by tests: the one
 * for the name is counted and uses itself up, the one for the trusts stays until it is replaced or
 * cleared. Planted failures are shared by all threads.
 */
#include "platform/network_identity.h"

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

constexpr char16_t kComputerNameKey[] = u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
constexpr char16_t kTrustsKey[] = u"SYSTEM\\CurrentControlSet\\Services\\Netlogon\\DomainTrusts";
constexpr Win32Error kErrorRpcServerUnavailable = 1722;

std::atomic<int> g_computer_name_failures{0};
std::atomic<Win32Error> g_computer_name_error{kSuccess};
std::mutex g_trusts_failure_mutex;
std::optional<Win32Error> g_trusts_failure;

std::u16string HostName() {
  char name[256] = {};
  // One byte is held back, so the zeroed array stays terminated even when the name is cut.
  if (gethostname(name, sizeof name - 1) != 0) return u"LOCALHOST";
  const std::string_view host(name);
  // Keeps the first label: "web1.corp.example" gives "web1". Without a dot, find returns npos and
  // substr keeps the whole name.
  return text::Utf8ToUtf16Lossy(host.substr(0, host.find('.')));
}

std::u16string StoredComputerName() {
  auto key = Key::Open(Hive::kLocalMachine, std::u16string_view(kComputerNameKey), Access::kRead);
  if (key) {
    auto name = key->GetString(std::u16string_view(u"ComputerName"));
    if (name && !name->empty()) return *name;
  }
  return HostName();
}

// Cuts first, counting UTF-16 units, then raises ASCII letters only (u'a', 0x61, becomes 0x41);
// other letters stay as they are.
std::u16string NetBiosForm(std::u16string name) {
  if (name.size() > kMaxComputerNameLength) name.resize(kMaxComputerNameLength);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c; });
  return name;
}

std::optional<Win32Error> InjectedComputerNameFailure() {
  int left = g_computer_name_failures.load();
  while (left > 0) {
    // A failed exchange reloads `left`, so threads racing for the last planted failure take it
    // once between them.
    if (g_computer_name_failures.compare_exchange_weak(left, left - 1)) return g_computer_name_error.load();
  }
  return std::nullopt;
}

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

}  // namespace

Win32Error GetComputerNameW(char16_t* buffer, std::uint32_t* size) {
  if (buffer == nullptr || size == nullptr) return kErrorInvalidParameter;
  if (auto failure = InjectedComputerNameFailure()) return *failure;
  const std::u16string name = NetBiosForm(StoredComputerName());
  // `*size` counts the terminator on the way in and when the buffer is too small, but not on
  // success: a six-character name needs 7 and reports 6.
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
  {
    std::lock_guard lock(g_trusts_failure_mutex);
    if (g_trusts_failure) return *g_trusts_failure;
  }
  if (server != nullptr && *server != u'\0') return kErrorRpcServerUnavailable;
  trusts->clear();
  auto root = Key::Open(Hive::kLocalMachine, std::u16string_view(kTrustsKey), Access::kRead);
  if (!root) return kErrorNoSuchDomain;
  bool any = false;
  char16_t name[registry::kMaxKeyNameLength + 1];
  for (std::uint32_t index = 0;; ++index) {
    std::uint32_t length = registry::kMaxKeyNameLength + 1;
    if (!root->EnumKey(index, name, &length).ok()) break;
    auto key = Key::Open(*root, std::u16string_view(name, length), Access::kRead);
    if (!key) continue;
    // Set before the flags are compared, so trusts that all miss the filter give success with an
    // empty list, not kErrorNoSuchDomain.
    any = true;
    DomainTrust trust = ReadTrust(*key);
    if ((trust.flags & flags) != 0) trusts->push_back(std::move(trust));
  }
  return any ? kSuccess : kErrorNoSuchDomain;
}

void FailComputerNameForTesting(int count, Win32Error error) {
  // The error goes in before the count, so a thread that sees the new count finds its error.
  g_computer_name_error = error;
  g_computer_name_failures = count;
}

void FailDomainTrustsForTesting(std::optional<Win32Error> error) {
  std::lock_guard lock(g_trusts_failure_mutex);
  g_trusts_failure = error;
}

}  // namespace torven::platform
