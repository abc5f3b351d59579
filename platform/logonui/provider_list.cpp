// The providers LogonUI shows: every class registered under the provider
// list, less those a registered filter disallows, each created and set to
// the scenario; one that cannot be made or refuses the scenario is left out.
#include <algorithm>
#include <vector>

#include "platform/com/creation.h"
#include "platform/guid.h"
#include "platform/logonui/event_sinks.h"
#include "platform/logonui/logon_ui.h"
#include "platform/registry.h"

namespace torven::platform::logonui {
namespace {

using namespace com;

// The class ids named by the subkeys of `path` (names that are no GUID are
// skipped), in the registry's order.
std::vector<CLSID> RegisteredClasses(std::u16string_view path) {
  std::vector<CLSID> classes;
  auto key = registry::Key::Open(registry::Hive::kLocalMachine, path, registry::Access::kRead);
  if (!key) return classes;
  for (std::uint32_t index = 0;; ++index) {
    char name[64] = {};
    std::uint32_t length = sizeof(name);
    const Status status = key->EnumKey(index, name, &length);
    if (status.error() == kErrorNoMoreItems) break;
    if (!status) continue;
    if (auto clsid = GuidFromText(std::string_view(name, length))) classes.push_back(*clsid);
  }
  return classes;
}

}  // namespace

void LogonUi::LoadProviders() {
  std::vector<CLSID> classes = RegisteredClasses(kProvidersKey);
  std::vector<BOOL> allow(classes.size(), 1);
  for (const CLSID& filter_class : RegisteredClasses(kFiltersKey)) {
    ComPtr<ICredentialProviderFilter> filter;
    if (FAILED(CoCreateInstance(filter_class, nullptr, CLSCTX_ALL, ICredentialProviderFilter::kIid,
                                filter.ReceiveVoid()))) {
      continue;
    }
    filter->Filter(scenario_, 0, classes.data(), allow.data(), static_cast<DWORD>(classes.size()));
  }
  for (std::size_t i = 0; i < classes.size(); ++i) {
    if (allow[i] == 0) continue;
    ComPtr<ICredentialProvider> provider;
    if (FAILED(CoCreateInstance(classes[i], nullptr, CLSCTX_ALL, ICredentialProvider::kIid, provider.ReceiveVoid())) ||
        FAILED(provider->SetUsageScenario(scenario_, 0))) {
      continue;
    }
    providers_.push_back(Provider{classes[i], std::move(provider)});
    providers_.back().object->Advise(provider_events_.get(), providers_.size() - 1);
  }
}

std::vector<CLSID> LogonUi::ProviderClasses() const {
  std::vector<CLSID> classes;
  for (const Provider& provider : providers_) classes.push_back(provider.clsid);
  return classes;
}

}  // namespace torven::platform::logonui
