// CaptureWithGuide and what the capture flows build on it.
#include <thread>

#include "platform/secure_bytes.h"
#include "platform/ui/controls.h"
#include "veinprovider/provider/bir_records.h"
#include "veinprovider/provider/capture_loop.h"
#include "veinprovider/provider/guide_dialogs.h"
#include "veinprovider/provider/provider_codes.h"
#include "veinprovider/provider/provider_settings.h"
#include "veinprovider/provider/sensor_units.h"

namespace torven::veinprovider {
namespace {

constexpr BioAPI_RETURN kBspUserCancelled = BspError(BioAPIERR_USER_CANCELLED);
constexpr BioAPI_RETURN kBspPurposeNotSupported = BspError(BioAPIERR_PURPOSE_NOT_SUPPORTED);
constexpr BioAPI_BIR_DATA_TYPE kIntermediateData = 0x02;

// The loop on a worker thread while the calling thread shows the guide
// dialog; the worker ends the dialog when the loop has finished, and any
// dialog result but IDOK cancels the loop.
BioAPI_RETURN CaptureUnderDialog(const OperationContext& context, BioAPI_BIR_PURPOSE purpose, std::int32_t timeout,
                                 ImagePair& image_pair) {
  GuideLink link;
  std::atomic<bool> dialog_cancel{false};
  auto pair = std::make_unique<ImagePair>();
  CaptureStatus status = CaptureStatus::kSuccess;
  BioAPI_RETURN result = BioAPI_OK;
  std::thread worker;
  try {
    worker = std::thread([&] {
      result = CaptureLoop(context, purpose, timeout, *pair, status, &dialog_cancel);
      link.Done();
    });
  } catch (const std::system_error&) {
    return kBspInternalError;
  }
  const auto dialog =
      RunGuideDialog(context.sessions, context.attach_handle, GuideDialogFor(ReadCaptureImage(), purpose), link);
  if (dialog != platform::ui::kIdOk) dialog_cancel = true;
  worker.join();
  if (result == BioAPI_OK) image_pair = *pair;
  platform::SecureWipe(pair->data(), pair->size());
  return result;
}

}  // namespace

BioAPI_RETURN CaptureWithGuide(const OperationContext& context, BioAPI_BIR_PURPOSE purpose, std::int32_t timeout,
                               ImagePair& image_pair, BioAPI_BIR_HANDLE*) {
  GuiCallbacks callbacks;
  if (const BioAPI_RETURN read = context.sessions.GetGuiCallbacks(context.attach_handle, callbacks);
      read != BioAPI_OK) {
    return read;
  }
  if (callbacks.state == nullptr) return CaptureUnderDialog(context, purpose, timeout, image_pair);
  CaptureStatus status = CaptureStatus::kSuccess;
  const BioAPI_RETURN result = CaptureLoop(context, purpose, timeout, image_pair, status);
  return TellOutcome(context, status, result);
}

BioAPI_RETURN CaptureRecord(const OperationContext& context, BioAPI_BIR_PURPOSE purpose,
                            const BioAPI_BIR_BIOMETRIC_DATA_FORMAT* output_format, BioAPI_BIR_HANDLE* captured,
                            std::int32_t timeout) {
  const BioAPI_BIR_PURPOSE low = purpose & 0xFF;
  if (low < BioAPI_PURPOSE_VERIFY || low > BioAPI_PURPOSE_ENROLL) return kBspPurposeNotSupported;
  BioAPI_UNIT_ID unit_id = kNoSensor;
  if (const BioAPI_RETURN read = context.sessions.GetUnitId(context.attach_handle, unit_id); read != BioAPI_OK) {
    return read;
  }
  if (unit_id == kNoSensor) return kBspInvalidBspHandle;
  auto pair = std::make_unique<ImagePair>();
  const BioAPI_RETURN result = CaptureWithGuide(context, purpose, timeout, *pair, nullptr);
  OwnedBir record;
  BioAPI_RETURN stored = result;
  if (result == BioAPI_OK) {
    FillBirHeader(record.get().Header, kIntermediateData, purpose, output_format);
    stored = AttachBirData(record.get(), *pair)
                 ? context.sessions.StoreRecord(context.attach_handle, record.get(), *captured)
                 : kBspInternalError;
  }
  platform::SecureWipe(pair->data(), pair->size());
  return stored;
}

BioAPI_RETURN ShowEnrollPrompt(const OperationContext& context, int dialog) {
  GuiCallbacks callbacks;
  if (const BioAPI_RETURN read = context.sessions.GetGuiCallbacks(context.attach_handle, callbacks);
      read != BioAPI_OK) {
    return read;
  }
  if (callbacks.state != nullptr) return BioAPI_OK;
  const auto result = RunEnrollPrompt(context.sessions, context.attach_handle, static_cast<std::uint32_t>(dialog));
  return result == platform::ui::kIdOk ? BioAPI_OK : kBspUserCancelled;
}

void SignalBuzzer(const OperationContext& context, std::uint8_t value1, std::uint8_t value2) {
  constexpr std::uint8_t kBuzzerMode = 2;
  bool buzzer = false;
  if (context.sessions.GetBuzzer(context.attach_handle, buzzer) != BioAPI_OK || !buzzer) return;
  (void)SendSensorCommand(context.sessions, context.events, context.attach_handle, [&](SensorDevice* device) {
    return SensorControlBuzzer(device, kBuzzerMode, value1, value2);
  });
}

}  // namespace torven::veinprovider
