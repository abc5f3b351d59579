/*
 * Assembles the module's texts, dialogs, bitmaps, menus and accelerators into one set, built once
 * and then shared by reference.
 */
#include "useradmin/resources/useradmin_resources.h"

#include "useradmin/resources/gate_templates.h"
#include "useradmin/resources/main_window_menus.h"
#include "useradmin/resources/main_window_template.h"

namespace torven::useradmin {

const platform::ui::ResourceSet& UserAdminResources() {
  static const platform::ui::ResourceSet resources([] {
    platform::ui::ResourceSet::Contents contents;
    contents.texts[platform::ui::kLanguageJapanese].strings = UserAdminStrings();
    contents.dialogs = GateDialogTemplates();
    contents.dialogs.push_back(MainWindowTemplate());
    // The drawing functions themselves are stored, uncalled, whereas the accelerator table below
    // is built at once.
    contents.bitmaps.emplace(kLogoBitmap, DrawLogo);
    contents.bitmaps.emplace(kToolbarBitmap, DrawToolbarStrip);
    contents.menus = MainWindowMenus();
    contents.accelerators.emplace(kGateAccelerators, GateAccelerators());
    return contents;
  }());
  return resources;
}

}  // namespace torven::useradmin
