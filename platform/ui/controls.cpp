// The controls' classes and their state.
#include "platform/ui/controls.h"

#include <array>

#include "platform/text.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/edit_control.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/list_view.h"
#include "platform/ui/static_images.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/window_table.h"

namespace torven::platform::ui {
namespace {

// A push button tells its parent it was clicked, unless it is disabled.
LResult ButtonProcedure(WindowHandle button, std::uint32_t message, WParam, LParam) {
  if (message != kBmClick) return 0;
  const auto info = GetWindowInfo(button);
  // A button that is disabled, or whose window is gone, sends nothing.
  if (!info || !info->Enabled()) return 0;
  SendMessage(info->parent, kWmCommand, MakeCommandWParam(info->id, kBnClicked), static_cast<LParam>(button));
  return 0;
}

// A class name with a function that makes its procedure; ClassProcedure calls it when the name is
// looked up.
struct ControlClass {
  std::u16string_view name;
  WindowProcedure (*procedure)();
};

// The array size must equal the number of rows. A spare row would have an empty name and a null
// function, which a lookup of an empty class name would then call.
const std::array<ControlClass, 8> kClasses{{
    {kAnimateClass, [] { return WindowProcedure(AnimationProcedure); }},
    {kButtonClass, [] { return WindowProcedure(ButtonProcedure); }},
    {kComboBoxClass, [] { return WindowProcedure(ComboBoxProcedure); }},
    {kEditClass, [] { return WindowProcedure(EditProcedure); }},
    {kListViewClass, [] { return WindowProcedure(ListViewProcedure); }},
    {kTabControlClass, [] { return WindowProcedure(TabControlProcedure); }},
    {kStaticClass, [] { return WindowProcedure(StaticProcedure); }},
    {kToolbarClass, [] { return WindowProcedure(ToolbarProcedure); }},
}};

}  // namespace

// Registered on the first call and kept, so senders and the list controls' procedures compare
// against one number.
std::uint32_t PersonPicksMessage() {
  static const std::uint32_t message = RegisterWindowMessage("TorvenPersonPicksItem");
  return message;
}

WindowProcedure ClassProcedure(std::u16string_view class_name) {
  for (const ControlClass& control : kClasses) {
    if (text::EqualsIgnoringAsciiCase(control.name, class_name)) return control.procedure();
  }
  return {};
}

// A null image clears the picture. An animation control keeps its current frame in the same field,
// so its next frame replaces an image set here.
Status SetControlImage(WindowHandle control, std::shared_ptr<const Bitmap> image) {
  const bool found =
      WindowTable::Get().Change(control, [&](WindowRecord& record) { record.control.image = std::move(image); });
  return found ? kSuccess : kErrorInvalidWindowHandle;
}

// Null both for an unknown control and for one without an image. The caller shares ownership, so
// the bitmap outlives a later change of the control's image.
std::shared_ptr<const Bitmap> ControlImage(WindowHandle control) {
  std::shared_ptr<const Bitmap> image;
  WindowTable::Get().Read(control, [&](const WindowRecord& record) { image = record.control.image; });
  return image;
}

}  // namespace torven::platform::ui
