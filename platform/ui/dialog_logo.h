// A dialog's logo: the picture file a setting names (LOGO), shown in the
// dialog's bitmap static in place of the template's picture. The dialog
// owns the bitmap it handed over and frees it when it goes; a file that is
// missing or no picture we read leaves the template's picture, without a
// word, as the logon dialogs and the administration's gate both want.
#pragma once

#include <filesystem>

#include "platform/export.h"
#include "platform/ui/picture.h"
#include "platform/ui/window.h"

namespace torven::platform::ui {

class TORVEN_PLATFORM_API DialogLogo {
 public:
  DialogLogo() = default;
  ~DialogLogo() { Release(); }
  DialogLogo(const DialogLogo&) = delete;
  DialogLogo& operator=(const DialogLogo&) = delete;

  // Loads `path` and hands its bitmap to the static `control`
  // (kStmSetImage), freeing the bitmap the control gives back. False, and
  // nothing changed, for no control or a file that is no picture we read.
  bool Show(WindowHandle control, const std::filesystem::path& path);

  // Takes the bitmap back from the control (when it is still there) and
  // frees it; for the dialog's kWmDestroy. Nothing without a logo.
  void Release();

  bool shown() const { return bitmap_ != nullptr; }

 private:
  WindowHandle control_ = 0;
  HBITMAP bitmap_ = nullptr;
};

}  // namespace torven::platform::ui
