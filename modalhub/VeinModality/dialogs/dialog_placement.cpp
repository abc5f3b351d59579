/*
 * Computes a dialog's position from its current size and moves it there, leaving size and stacking
 * order unchanged.
 */
#include "modalhub/VeinModality/dialogs/dialog_placement.h"

#include "platform/ui/desktop.h"

namespace torven::vein {

namespace ui = platform::ui;

void CentreOnOwner(ui::WindowHandle dialog) {
  const auto info = ui::GetWindowInfo(dialog);
  if (!info) return;
  const auto owner = ui::GetWindowInfo(info->owner);
  const ui::Rect around = owner && owner->Visible() ? owner->rect : ui::GetMonitorWorkArea(dialog);
  // An 800 wide area at left 100 puts a 400 wide dialog at 300.
  const int x = around.left + (around.Width() - info->rect.Width()) / 2;
  const int y = around.top + (around.Height() - info->rect.Height()) / 2;
  (void)ui::SetWindowPos(dialog, 0, x, y, 0, 0, ui::kSwpNoSize | ui::kSwpNoZOrder);
}

}  // namespace torven::vein
