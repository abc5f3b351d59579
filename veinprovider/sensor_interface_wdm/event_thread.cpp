#include "veinprovider/sensor_interface_wdm/event_thread.h"

#include "platform/ui/window_messages.h"
#include "platform/wait.h"
#include "sensor/sensor_device_interface.h"

namespace torven::veinprovider {
namespace {

constexpr std::uint32_t kReadyWaitMs = 10'000;

// Tells the registered window and callback that the record's sensor went.
void Notify(SensorDevice& record) {
  if (const platform::ui::WindowHandle window = record.notification_window; window != 0) {
    const platform::Status posted = platform::ui::PostMessage(window, record.message_number, 0,
                                                              reinterpret_cast<platform::ui::LParam>(&record));
    if (!posted.ok()) SensorDebugPrint("NvVeinSP: removal message not posted (%u)\n", posted.error());
  }
  if (const std::uintptr_t callback = record.notification_callback; callback != 0) {
    reinterpret_cast<SensorEventCallback>(callback)(&record, record.callback_data);
  }
}

std::uint32_t SensorEventThread(SensorDevice& record) {
  platform::devices::DeviceHandle& device = *record.device;
  const platform::devices::IoResult issued =
      device.IoControl(sensor::IOCTL_SENSOR_WAIT_EVENT, {}, {}, record.event_wait);
  record.event_ready->Set();
  if (issued.status != platform::kStatusPending && !platform::NtSuccess(issued.status)) return 1;
  // The close sets `closing` before it sets the event, so either the thread
  // sees the flag here or the event's set comes after this wait began.
  if (!record.closing) static_cast<void>(record.event_wait.event->Wait(platform::kInfinite));
  if (!record.closing) {
    record.unusable = true;
    SensorDebugPrint("NvVeinSP: sensor record %p: the sensor went away\n", static_cast<void*>(&record));
    Notify(record);
  } else {
    static_cast<void>(device.CancelIo(&record.event_wait));
  }
  static_cast<void>(device.OverlappedResult(record.event_wait, true));
  return 0;
}

// Waits up to 10 s for the thread to have issued its request.
void WaitUntilReady(SensorDevice& record) {
  if (record.event_ready->Wait(kReadyWaitMs) != platform::WaitResult::kSignalled) {
    SensorDebugPrint("NvVeinSP: sensor record %p: the event thread was not ready after 10 s\n",
                     static_cast<void*>(&record));
  }
}

}  // namespace

int StartSensorEventThread(SensorDevice& record) {
  auto wait_event = platform::Event::Create(platform::EventReset::kAuto, true);
  auto ready = platform::Event::Create(platform::EventReset::kManual, false);
  if (!wait_event || !ready) return kSensorResultNoEvent;
  record.event_wait = {std::move(*wait_event), nullptr};
  record.event_ready = std::move(*ready);
  record.closing = false;
  auto thread = platform::Thread::Start([&record] { return SensorEventThread(record); });
  if (!thread) {
    record.event_wait = {};
    record.event_ready.reset();
    return kSensorResultNoThread;
  }
  record.event_thread = std::move(*thread);
  // The open goes on once the wait is issued: a removal after it is seen.
  WaitUntilReady(record);
  return kSensorResultOk;
}

void StopSensorEventThread(SensorDevice& record) {
  if (!record.event_thread) return;
  record.closing = true;
  WaitUntilReady(record);
  record.event_wait.event->Set();
  static_cast<void>(record.event_thread->Wait(platform::kInfinite));
  record.event_thread.reset();
  record.event_wait = {};
  record.event_ready.reset();
}

}  // namespace torven::veinprovider
