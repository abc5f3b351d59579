#include "useradmin/resources/useradmin_resources.h"

namespace torven::useradmin {

const platform::ui::ResourceSet& UserAdminResources() {
  static const platform::ui::ResourceSet resources([] {
    platform::ui::ResourceSet::Contents contents;
    contents.texts[platform::ui::kLanguageJapanese].strings = UserAdminStrings();
    return contents;
  }());
  return resources;
}

}  // namespace torven::useradmin
