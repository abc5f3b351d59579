/*
 * Builds a message text, shows it in a modal box and returns the pressed button. The Show methods
 * end in Run, which stores text, number and style in the object before the modal loop starts. The
 * dialog callbacks then read those fields: OnInitDialog for text, icon and buttons, ApplyTexts for
 * the caption, OnClose for whether closing is possible. A result is 143 plus the command, so OK
 * gives 144 and Cancel 145.
 */
#include "logon/gina/gina_message_box.h"

#include "logon/common/module_resources.h"
#include "logon/common/screen/error_text.h"
#include "logon/common/text/format_pattern.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/controls.h"
#include "platform/ui/message_box_layout.h"
#include "platform/ui/system_menu.h"

namespace torven::GINACOMMON {
namespace {

constexpr std::uint32_t kIconControl = 1000;
constexpr std::uint32_t kIdsProductName = 101;
constexpr std::uint32_t kIdsMessageWithDetail = 8010;

}  // namespace

GinaMessageBox::GinaMessageBox(GinaContext* context, wlx::HINSTANCE instance, ui::WindowHandle owner)
    : GinaDialog(context, instance, kMessageTemplate, u"MESSAGE", owner) {}

ui::LResult GinaMessageBox::Run(std::u16string text, std::uint32_t number, std::uint32_t style) {
  text_ = std::move(text);
  number_ = number;
  style_ = style;
  return DoModal();
}

ui::LResult GinaMessageBox::ShowMessage(std::uint32_t number, std::uint32_t style) {
  return Run(logon::LoadModuleString(number), number, style);
}

ui::LResult GinaMessageBox::ShowMessageWithDetail(std::uint32_t number, std::u16string_view detail,
                                                  std::uint32_t style) {
  const std::u16string message = logon::GetErrorText(number);
  if (detail.empty()) return Run(message, number, style);
  const logon::PatternArgument parts[] = {std::u16string_view(message), detail};
  return Run(logon::FormatPattern(logon::LoadModuleString(kIdsMessageWithDetail), parts), number, style);
}

ui::LResult GinaMessageBox::ShowErrorMessage(std::uint32_t number, std::uint32_t code, std::uint32_t style) {
  // The added newline means the detail is never empty, so an error message always goes through the
  // joining string 8010.
  const std::u16string detail = logon::FormatCodeText(logon::GetErrorText(code), code) + u"\n";
  return ShowMessageWithDetail(number, detail, style);
}

ui::LResult GinaMessageBox::OnInitDialog() {
  const ui::WindowHandle box = window();
  (void)ui::EnableCloseItem(box, ui::MessageBoxHasCancel(style_) ? ui::kMfEnabled : ui::kMfDisabled);
  (void)ui::SetControlImage(ui::GetDlgItem(box, kIconControl), ui::LoadSystemIcon(ui::MessageBoxIcon(style_)));
  SetControlText(kTextControl, text_);
  // The box is fitted to the text first, so that the buttons are arranged in its final size.
  ui::FitMessageText(box, kTextControl, text_);
  ui::ArrangeMessageBoxButtons(box, style_);
  return GinaDialog::OnInitDialog();
}

void GinaMessageBox::OnClose() {
  // Closing counts as Cancel (145); with a style that has no Cancel button the request is ignored.
  if (ui::MessageBoxHasCancel(style_)) EndDialog(143 + ui::kIdCancel);
}

ui::LResult GinaMessageBox::OnCommand(ui::WParam wparam, ui::LParam) {
  const std::uint32_t id = ui::CommandId(wparam);
  if (id < ui::kIdOk || id > ui::kIdNo) return 0;
  EndDialog(143 + id);
  return 1;
}

// The caption names the product (or TITLE) and the message number.
void GinaMessageBox::ApplyTexts() {
  std::u16string title;
  if (setting().GetStringValue(u"TITLE", title) != platform::kSuccess) {
    title = logon::LoadModuleString(kIdsProductName);
  }
  // Number 65282 with the title "Logon" gives "Logon [0000ff02]".
  const logon::PatternArgument parts[] = {std::u16string_view(title), static_cast<std::int64_t>(number_)};
  (void)ui::SetWindowText(window(), logon::FormatPattern(u"%s [%08x]", parts));
}

}  // namespace torven::GINACOMMON
