// CaptureWithGuide and what the capture flows build on it.
#include <thread>

#include "platform/ui/controls.h"
#include "veinprovider/provider/capture_loop.h"
#include "veinprovider/provider/guide_dialogs.h"
#include "veinprovider/provider/provider_codes.h"
#include "veinprovider/provider/provider_settings.h"
#include "veinprovider/provider/sensor_port.h"
#include "veinprovider/provider/sensor_units.h"

namespace torven::veinprovider {
namespace {

// The loop on a worker thread while the calling thread shows the guide
// dialog; the worker ends the dialog when the loop has finished, and any
// dialog result but IDOK cancels the loop.
BioAPI_RETURN CaptureUnderDialog(const OperationContext& context, BioAPI_BIR_PURPOSE purpose, std::int32_t timeout,
                                 ImagePairOut image_pair) {
  // These locals are shared with the worker by reference, so the function must not return before
  // the join once the thread has started.
  GuideLink link;
  std::atomic<bool> dialog_cancel{false};
  CaptureStatus status = CaptureStatus::kSuccess;
  BioAPI_RETURN result = BioAPI_OK;
  std::thread worker;
  try {
    worker = std::thread([&] {
      result = CaptureLoop(context, purpose, timeout, image_pair, status, &dialog_cancel);
      // Called after the loop has stored its result, whatever that is, so the dialog does not stay
      // open after a failure or time-out.
      link.Done();
    });
  } catch (const std::system_error&) {
    // No thread exists at this point, so there is nothing to join and no dialog has been shown.
    return kBspInternalError;
  }
  const auto dialog =
      RunGuideDialog(context.sessions, context.attach_handle, GuideDialogFor(ReadCaptureImage(), purpose), link);
  // Must be set before the join. The loop sees it ahead of its next frame; otherwise the join
  // would last until a finger was captured or the time ran out. If the loop has already finished,
  // the flag changes nothing.
  if (dialog != platform::ui::kIdOk) dialog_cancel = true;
  worker.join();
  // The loop's result counts, not the dialog's: a dialog cancel comes back as the loop's own
  // cancel code. Reading it is sound only after the join.
  return result;
}

}  // namespace

BioAPI_RETURN CaptureWithGuide(const OperationContext& context, BioAPI_BIR_PURPOSE purpose, std::int32_t timeout,
                               ImagePairOut image_pair, BioAPI_BIR_HANDLE*) {
  GuiCallbacks callbacks;
  if (const BioAPI_RETURN read = context.sessions.GetGuiCallbacks(context.attach_handle, callbacks);
      read != BioAPI_OK) {
    return read;
  }
  // Without a state callback the provider shows its own dialog. With one, the loop runs on the
  // calling thread and the callback also hears the outcome, which may change the result.
  if (callbacks.state == nullptr) return CaptureUnderDialog(context, purpose, timeout, image_pair);
  CaptureStatus status = CaptureStatus::kSuccess;
  const BioAPI_RETURN result = CaptureLoop(context, purpose, timeout, image_pair, status);
  return TellOutcome(context, status, result);
}

BioAPI_RETURN ShowEnrollPrompt(const OperationContext& context, EnrollPrompt prompt) {
  GuiCallbacks callbacks;
  if (const BioAPI_RETURN read = context.sessions.GetGuiCallbacks(context.attach_handle, callbacks);
      read != BioAPI_OK) {
    return read;
  }
  // An application with a state callback shows its own screens, so the prompt counts as accepted
  // at once.
  if (callbacks.state != nullptr) return BioAPI_OK;
  const auto result = RunEnrollPrompt(context.sessions, context.attach_handle, static_cast<std::uint32_t>(prompt));
  return result == platform::ui::kIdOk ? BioAPI_OK : kBspUserCancelled;
}

void SignalBuzzer(const OperationContext& context, std::uint8_t value1, std::uint8_t value2) {
  constexpr std::uint8_t kBuzzerMode = 2;
  bool buzzer = false;
  // A failed read of the setting is treated like a buzzer that is off. The signal is a courtesy,
  // and callers get no error from it.
  if (context.sessions.GetBuzzer(context.attach_handle, buzzer) != BioAPI_OK || !buzzer) return;
  (void)SendSensorCommand(context.sessions, context.events, context.attach_handle, [&](SensorDevice* device) {
    return Sensor().ControlBuzzer(device, kBuzzerMode, value1, value2);
  });
}

}  // namespace torven::veinprovider
