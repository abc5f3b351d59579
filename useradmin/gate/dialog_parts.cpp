/*
 * Shows the configured logo in a dialog and reads control text without leaving a copy in the
 * intermediate buffer.
 */
#include "useradmin/gate/dialog_parts.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/secure_bytes.h"
#include "platform/text.h"
#include "useradmin/resources/gate_templates.h"
#include "useradmin/utilities/registry_access.h"

namespace torven::useradmin {

namespace ui = platform::ui;

void ShowAdministrationLogo(ui::WindowHandle dialog, ui::DialogLogo& logo) {
  std::u16string path;
  if (ReadSubkeyString(u"TORVEN", u"LOGO", path) != platform::kSuccess || path.empty()) return;
  (void)logo.Show(ui::GetDlgItem(dialog, kLogoControl), platform::text::Utf16ToUtf8Lossy(path));
}

SecureString ReadSecureText(ui::WindowHandle dialog, std::uint32_t id) {
  const ui::WindowHandle control = ui::GetDlgItem(dialog, id);
  if (control == 0) return {};
  const auto length = ui::SendMessage(control, ui::kWmGetTextLength, 0, 0);
  if (length <= 0) return {};
  std::vector<char16_t> buffer(static_cast<std::size_t>(length) + 1, u'\0');
  // The size passed includes the terminating null. The text may change between the two messages,
  // so the count returned here, clamped to 0 up to length, decides how much is taken.
  const auto copied = ui::SendMessage(control, ui::kWmGetText, buffer.size(), reinterpret_cast<ui::LParam>(buffer.data()));
  SecureString text(std::u16string_view(buffer.data(), static_cast<std::size_t>(std::clamp<ui::LResult>(copied, 0, length))));
  // Done after the copy into SecureString and over the whole buffer, since a vector does not clear
  // its memory when freed.
  platform::SecureWipe(buffer.data(), buffer.size() * sizeof(char16_t));
  return text;
}

}  // namespace torven::useradmin
