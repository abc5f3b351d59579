/*
 * Answers the enrolment dialogs on one thread while another makes the call that shows them.
 * EnrolUnderDialog clears the sensor, starts PlayEnrolment and then runs GetCredential on a dialog
 * thread, because that call cannot finish until somebody presses the buttons. PlayEnrolment finds
 * each window by its caption or a known control and moves the simulated finger around each press.
 * The two sides share only the windows on screen and the sensor.
 */
#include "tests/modalhub/adapter/enrolment_person.h"

#include <filesystem>
#include <future>

#include "modalhub/VeinModality/dialogs/dialog_ids.h"
#include "modalhub/VeinModality/dialogs/dialog_resources.h"
#include "platform/ui/controls.h"
#include "platform/ui/render/window_renderer.h"
#include "platform/ui/ui_driver.h"
#include "sim/finger/finger_placement.h"

namespace torven::vein::testing {
namespace {

namespace ui = platform::ui;

constexpr int kPrompts = 3;

std::u16string ResourceText(std::uint32_t id) {
  return std::u16string(VeinModalityResources().LoadString(id).value_or(u""));
}

// Without a folder or a window this does nothing. A failed save is only named on person.out and
// never stops the enrolment.
void Picture(const EnrolmentPerson& person, ui::WindowHandle window, const char* name) {
  if (person.snapshots.empty() || window == 0) return;
  const auto path = std::filesystem::path(person.snapshots) / name;
  const bool saved = ui::SaveWindowPng(window, path).ok();
  if (person.out != nullptr) *person.out << "  " << (saved ? "saved " : "could not save ") << path.string() << '\n';
}

// The capture dialog, known by its animation control.
ui::WindowHandle CaptureDialog() {
  return ui::WaitForTopLevelWindow(
      [](const ui::WindowInfo& info) { return ui::FindControl(info.handle, kCaptureAnimation) != 0; });
}

}  // namespace

std::vector<std::u16string> PlayEnrolment(const EnrolmentPerson& person) {
  const std::u16string caption = ResourceText(kPromptCaption);
  std::vector<std::u16string> prompts;
  ui::WindowHandle answered = 0;
  for (int index = 0; index < kPrompts; ++index) {
    // An answered prompt can still be on screen with the same caption for a moment; leaving out
    // its handle keeps it from being taken for the next one.
    const ui::WindowHandle prompt = ui::WaitForTopLevelWindow(
        [&](const ui::WindowInfo& info) { return info.text == caption && info.handle != answered; });
    if (prompt == 0) break;
    answered = prompt;
    prompts.push_back(ui::TextOf(ui::FindControl(prompt, kTimeoutMessageText)));
    if (index < 2) Picture(person, prompt, index == 0 ? "prompt-102.png" : "prompt-105.png");
    // The text is already recorded here, so a declined prompt counts: decline_prompt 1 gives two
    // texts. The default of -1 matches no index, so every prompt gets OK.
    if (index == person.decline_prompt) {
      (void)ui::Press(ui::FindControl(prompt, ui::kIdCancel));
      break;
    }
    // The finger is off before OK and laid again after it, so the sensor sees a new placement for
    // each prompt.
    if (person.sensor) (void)sim::LiftFinger(*person.sensor);
    (void)ui::Press(ui::FindControl(prompt, ui::kIdOk));
    if (index == 0 && !person.snapshots.empty()) Picture(person, CaptureDialog(), "dialog-203.png");
    if (person.sensor) (void)sim::PlaceFinger(*person.sensor, person.finger);
  }
  return prompts;
}

com::ComPtr<modalhub::IMHubCredential> EnrolUnderDialog(modalhub::IMHubDeviceAdapter& adapter,
                                                        const EnrolmentPerson& person) {
  if (person.sensor) (void)sim::LiftFinger(*person.sensor);
  auto answered = std::async(std::launch::async, [&person] { return PlayEnrolment(person); });
  com::ComPtr<modalhub::IMHubCredential> enrolled;
  ui::DialogThread caller([&] { return static_cast<ui::LResult>(adapter.GetCredential(3, enrolled.Receive())); });
  const auto hr = static_cast<com::HRESULT>(caller.Result());
  // Waits for the answering thread, which reads `person` by reference, before the function
  // returns; the prompt texts are dropped.
  answered.get();
  // Anything but S_OK counts as a failure, even another success code, so a credential handed out
  // with it is released.
  if (hr != com::S_OK) enrolled.Reset();
  return enrolled;
}

}  // namespace torven::vein::testing
