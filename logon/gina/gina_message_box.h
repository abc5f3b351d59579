// The classic module's own message box (template 1000, settings "MESSAGE"):
// a text from the module's strings, optionally with a detail, the icon and
// buttons of a Windows message-box style, grown to fit the text, and the
// message number in its caption. It runs through Winlogon like every
// dialog of the module, over the dialog that shows it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "logon/gina/gina_dialog.h"

namespace torven::GINACOMMON {

// The module's message numbers.
inline constexpr std::uint32_t kMsgEmergencyKeyFailed = 61441;
inline constexpr std::uint32_t kMsgEnterUserId = 65281;
inline constexpr std::uint32_t kMsgAuthenticationFailed = 65282;
inline constexpr std::uint32_t kMsgLockedOut = 65284;
inline constexpr std::uint32_t kMsgEnterGroupId = 65285;
inline constexpr std::uint32_t kMsgStyleWarning = 0x30;

class GinaMessageBox : public GinaDialog {
 public:
  GinaMessageBox(GinaContext* context, wlx::HINSTANCE instance, ui::WindowHandle owner);

  // Each runs the box and returns 143 plus the pressed button's command.
  ui::LResult ShowMessage(std::uint32_t number, std::uint32_t style);
  // The number's text, or string 8010 joining it with a non-empty detail.
  ui::LResult ShowMessageWithDetail(std::uint32_t number, std::u16string_view detail, std::uint32_t style);
  // The detail is the code's text and the code: "%s(%08x)\n".
  ui::LResult ShowErrorMessage(std::uint32_t number, std::uint32_t code, std::uint32_t style);

  ui::LResult OnInitDialog() override;
  void OnClose() override;
  ui::LResult OnCommand(ui::WParam wparam, ui::LParam lparam) override;
  void ApplyTexts() override;

  const std::u16string& text() const { return text_; }

 private:
  ui::LResult Run(std::u16string text, std::uint32_t number, std::uint32_t style);

  std::u16string text_;
  std::uint32_t style_ = 0;
  std::uint32_t number_ = 0;
};

}  // namespace torven::GINACOMMON
