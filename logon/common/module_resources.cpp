/*
 * Holds one atomic pointer that SetModuleResources stores and LoadModuleString reads once per
 * call, copying the text it finds into its own string; with no set stored or no such string, the
 * result is empty.
 */
#include "logon/common/module_resources.h"

#include <atomic>

namespace torven::logon {
namespace {

std::atomic<const platform::ui::ResourceSet*> g_resources{nullptr};

}  // namespace

void SetModuleResources(const platform::ui::ResourceSet* resources) { g_resources.store(resources); }

const platform::ui::ResourceSet* ModuleResources() { return g_resources.load(); }

std::u16string LoadModuleString(std::uint32_t id) {
  const platform::ui::ResourceSet* resources = g_resources.load();
  if (resources == nullptr) return {};
  const std::optional<std::u16string_view> text = resources->LoadString(id);
  return text ? std::u16string(*text) : std::u16string();
}

}  // namespace torven::logon
