/*
 * Tracks how many requests are outstanding and ends or forwards IRPs for the dispatch routines.
 * Those routines bracket their work with the count, whose two events let query remove wait for one
 * and remove wait for zero.
 */
#include "drivers/ntvcap/irp_handling.h"

#include "platform/event.h"

namespace torven::drivers::ntvcap {

using platform::NtStatus;

void IoIncrement(DEVICE_EXTENSION& ext) {
  std::lock_guard lock(ext.io_count_lock);
  if (++ext.outstanding == 2) ext.stop_event->Reset();
}

void IoDecrement(DEVICE_EXTENSION& ext) {
  std::lock_guard lock(ext.io_count_lock);
  const int left = --ext.outstanding;
  if (left == 1) ext.stop_event->Set();
  if (left == 0) ext.remove_event->Set();
}

NtStatus CompleteRequest(wdm::Irp& irp, NtStatus status, std::size_t information) {
  irp.SetStatus(status, information);
  wdm::IoCompleteRequest(irp);
  return status;
}

NtStatus PassDown(DEVICE_EXTENSION& ext, wdm::Irp& irp) { return wdm::IoCallDriver(*ext.lower, irp); }

NtStatus PassDownAndWait(DEVICE_EXTENSION& ext, wdm::Irp& irp) {
  auto made = platform::Event::Create(platform::EventReset::kManual, false);
  if (!made) return platform::kStatusInsufficientResources;
  platform::Event* done = made->get();
  // More-processing-required halts completion at this driver, so the IRP can still be read and
  // completed by the caller.
  wdm::IoSetCompletionRoutine(irp, [done](wdm::DeviceObject&, wdm::Irp&) {
    done->Set();
    return wdm::kStatusMoreProcessingRequired;
  });
  // The call may only report pending, so the final status comes from the IRP after the wait.
  static_cast<void>(wdm::IoCallDriver(*ext.lower, irp));
  static_cast<void>(done->Wait(platform::kInfinite));
  return irp.Status();
}

}  // namespace torven::drivers::ntvcap
