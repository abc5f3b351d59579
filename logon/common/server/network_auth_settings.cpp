/*
 * Turns the server part of a settings answer into registry values under the network provider's
 * key. The old lists are deleted first, then the URLs are gathered into two lists and each is
 * written as a multi-string value. The returned code reports on the key, the deletions and the
 * list writes, but not on the VERIFY_CERT write.
 */
#include "logon/common/server/network_auth_settings.h"

#include <vector>

#include "common/settings/setting.h"
#include "platform/registry.h"

namespace torven {
namespace {

using com::HRESULT;
using com::HRESULT_FROM_WIN32;
namespace registry = platform::registry;

constexpr char16_t kNetworkProvider[] = u"ModalHub.NetworkAuthenticationProvider";

// A REG_MULTI_SZ of `strings`: each with its terminator, then a final one.
std::vector<std::uint8_t> MultiString(const std::vector<std::u16string>& strings) {
  // {"a", "b"} becomes a, 0, b, 0, 0.
  std::u16string units;
  for (const std::u16string& text : strings) units.append(text).push_back(u'\0');
  units.push_back(u'\0');
  return registry::ToStringData(units);
}

// Writes a list that has strings; an empty one is left out and is 13.
platform::Win32Error WriteList(registry::Key& key, std::u16string_view name, const std::vector<std::u16string>& list) {
  if (list.empty()) return platform::kErrorInvalidData;
  return key.SetValue(name, registry::kRegMultiSz, MultiString(list)).error();
}

}  // namespace

HRESULT StoreNetworkAuthSettings(const SystemInfo3& settings) {
  auto key = registry::Key::Create(registry::Hive::kLocalMachine, MHub::ProviderSetting(kNetworkProvider).GetKeyPath(),
                                   registry::Access::kAll);
  if (!key) return HRESULT_FROM_WIN32(key.error());
  (void)key->SetDword(u"VERIFY_CERT", static_cast<std::uint32_t>(static_cast<std::int32_t>(settings.pkMode)));
  // Both old values go first, because a list without strings is not written below and would
  // otherwise keep its former contents. A value that was not there is no error.
  for (std::u16string_view name : {u"CERT_URL_LIST", u"SERVER_LIST"}) {
    const platform::Status deleted = key->DeleteValue(name);
    if (!deleted && deleted.error() != platform::kErrorFileNotFound) return HRESULT_FROM_WIN32(deleted.error());
  }
  if (settings.servers.empty()) return com::S_FALSE;
  std::vector<std::u16string> cert_urls;
  std::vector<std::u16string> service_urls;
  for (const ServerInfo& server : settings.servers) {
    // The lists are filled independently, so positions need not match: if two servers have a
    // serviceUrl and only the second a pkUrl, SERVER_LIST gets two strings and CERT_URL_LIST one.
    if (server.pkUrl) cert_urls.push_back(*server.pkUrl);
    if (server.serviceUrl) service_urls.push_back(*server.serviceUrl);
  }
  // Each list is written when it has strings, whatever became of the other.
  const platform::Win32Error certs = WriteList(*key, u"CERT_URL_LIST", cert_urls);
  const platform::Win32Error servers = WriteList(*key, u"SERVER_LIST", service_urls);
  // When both writes fail, the caller gets the CERT_URL_LIST error.
  if (certs != platform::kSuccess) return HRESULT_FROM_WIN32(certs);
  return HRESULT_FROM_WIN32(servers);
}

}  // namespace torven
