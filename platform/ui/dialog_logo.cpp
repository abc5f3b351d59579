/*
 * Puts a picture file's bitmap into a static control and later takes it back and frees it, with a
 * non-null bitmap_ marking that a logo is held.
 */
#include "platform/ui/dialog_logo.h"

#include <utility>

#include "platform/ui/static_images.h"

namespace torven::platform::ui {

bool DialogLogo::Show(WindowHandle control, const std::filesystem::path& path) {
  if (control == 0 || !IsWindow(control)) return false;
  // Loading comes before Release, so an unreadable file leaves the logo already shown in place.
  auto picture = LoadPictureFile(path);
  if (!picture) return false;
  Release();
  HBITMAP bitmap = NewBitmapHandle(std::move(*picture));
  if (bitmap == nullptr) return false;
  const LResult before = SendMessage(control, kStmSetImage, kImageBitmap, reinterpret_cast<LParam>(bitmap));
  (void)DeleteObject(reinterpret_cast<HBITMAP>(before));
  control_ = control;
  bitmap_ = bitmap;
  return true;
}

void DialogLogo::Release() {
  // This test lets the destructor follow an explicit Release without freeing twice.
  if (bitmap_ == nullptr) return;
  // The control may be gone already; then nobody shows the bitmap any more.
  if (IsWindow(control_)) (void)SendMessage(control_, kStmSetImage, kImageBitmap, 0);
  (void)DeleteObject(std::exchange(bitmap_, nullptr));
  control_ = 0;
}

}  // namespace torven::platform::ui
