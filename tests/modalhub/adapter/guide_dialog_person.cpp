/*
 * Plays a person at the guide dialogs: it waits for each new window showing the guide's first
 * picture, lifts and lays the finger on the simulated sensor, and stops at the requested number or
 * when a wait finds no window.
 */
#include "tests/modalhub/adapter/guide_dialog_person.h"

#include "platform/ui/render/window_renderer.h"
#include "platform/ui/ui_driver.h"
#include "sim/finger/finger_placement.h"
#include "veinprovider/guide_ui/guide_ids.h"

namespace torven::vein::testing {
namespace {

namespace ui = platform::ui;

// A guide dialog, known by its first animation picture (in both layouts).
bool IsGuideDialog(ui::WindowHandle window) {
  return ui::FindControl(window, veinprovider::guide_ui::kSevenFramePictures[0]) != 0;
}

}  // namespace

int AnswerGuideDialogs(const GuideDialogPerson& person) {
  ui::WindowHandle answered = 0;
  int dialogs = 0;
  for (; dialogs < person.dialogs; ++dialogs) {
    const ui::WindowHandle dialog = ui::WaitForTopLevelWindow(
        [&](const ui::WindowInfo& info) { return info.handle != answered && IsGuideDialog(info.handle); });
    if (dialog == 0) break;
    // A dialog just answered may still be open on the next pass, so its handle is excluded and the
    // same window is not counted twice.
    answered = dialog;
    if (dialogs == 0 && !person.snapshot.empty()) {
      const bool saved = ui::SaveWindowPng(dialog, person.snapshot).ok();
      if (person.out != nullptr) *person.out << "  " << (saved ? "saved " : "could not save ") << person.snapshot << '\n';
    }
    (void)sim::LiftFinger(person.sensor);
    (void)sim::PlaceFinger(person.sensor, person.finger);
  }
  return dialogs;
}

}  // namespace torven::vein::testing
