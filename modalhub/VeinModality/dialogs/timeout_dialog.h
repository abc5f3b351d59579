// The timed message box: a message box of VeinModality (dialog 206) that
// takes the system message box's type bits (button set, icon, default
// button), lays its buttons and size out for the message at run time, and
// closes itself with IDCANCEL after its time-out. While it is open it
// vetoes the end of the session and every power event.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"

namespace torven::vein {

// The system message box's type bits the box reads.
using platform::ui::kMbDefButton2;
using platform::ui::kMbIconInformation;
using platform::ui::kMbOkCancel;

class TimeoutDialog {
 public:
  // What the box shows; the texts must outlive the box.
  struct Parameters {
    std::u16string_view text;
    std::u16string_view caption;
    std::uint32_t type = 0;
    std::int32_t timeout_ms = 0;  // 0: never closes by itself
  };

  // `parameters` may be null: the box then ends at once with 3.
  explicit TimeoutDialog(const Parameters* parameters) : parameters_(parameters) {}

  // Runs the box modally, owned by `owner` (0: none): the button pressed
  // (IDOK ... IDNO), IDCANCEL after the time-out, 3 without parameters, or
  // -1 when the box cannot be made.
  platform::ui::LResult DoModal(platform::ui::WindowHandle owner);

 private:
  platform::ui::LResult Procedure(platform::ui::WindowHandle dialog, std::uint32_t message, platform::ui::WParam wparam);
  void OnInitDialog(platform::ui::WindowHandle dialog);

  const Parameters* parameters_;
  std::uintptr_t timer_ = 0;
};

// Shows `text` under `caption` in the timed box owned by `owner`; see
// TimeoutDialog::DoModal for the result.
platform::ui::LResult ShowTimeoutMessageBox(platform::ui::WindowHandle owner, std::u16string_view text,
                                            std::u16string_view caption, std::uint32_t type, std::int32_t timeout_ms);

}  // namespace torven::vein
