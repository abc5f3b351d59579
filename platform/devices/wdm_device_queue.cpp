// The device queue of the WDM stand-in: StartIo runs one IRP at a time; the
// others wait in order, cancelable while they wait. The queue hands out its
// next IRP under the cancel spin lock, so a waiting IRP is either started or
// cancelled, never both. When StartIo itself starts the next IRP, it runs
// after StartIo returns (on the same thread), so a long queue never nests
// StartIo calls.
#include "platform/driver_wdm.h"

namespace torven::platform::wdm {
namespace {

thread_local DeviceObject* running_start_io = nullptr;

}  // namespace

void DeviceObject::RunStartIo(Irp& first) {
  DeviceObject* const outer = std::exchange(running_start_io, this);
  std::shared_ptr<Irp> next = first.Shared();
  while (next) {
    driver_->start_io(*this, *next);
    std::lock_guard lock(queue_mutex_);
    next = std::move(deferred_start_);
    deferred_start_ = nullptr;
  }
  running_start_io = outer;
}

void IoStartPacket(DeviceObject& device, Irp& irp, CancelRoutine cancel) {
  IoAcquireCancelSpinLock();
  std::unique_lock lock(device.queue_mutex_);
  if (device.current_) {
    if (cancel && !irp.SetCancelRoutine(cancel)) {
      // Cancelled already: its routine ends it now, as a cancel would.
      lock.unlock();
      cancel(device, irp);  // releases the cancel spin lock
      return;
    }
    device.queue_.push_back(irp.Shared());
    lock.unlock();
    IoReleaseCancelSpinLock();
    return;
  }
  device.current_ = irp.Shared();
  lock.unlock();
  IoReleaseCancelSpinLock();
  device.RunStartIo(irp);
}

void IoStartNextPacket(DeviceObject& device) {
  IoAcquireCancelSpinLock();
  std::unique_lock lock(device.queue_mutex_);
  std::shared_ptr<Irp> next;
  while (!device.queue_.empty() && !next) {
    std::shared_ptr<Irp> candidate = std::move(device.queue_.front());
    device.queue_.erase(device.queue_.begin());
    if (candidate->ClearCancelRoutine()) next = std::move(candidate);  // else its cancel routine ends it
  }
  device.current_ = next;
  const bool nested = running_start_io == &device;
  if (next && nested) device.deferred_start_ = next;
  lock.unlock();
  IoReleaseCancelSpinLock();
  if (next && !nested) device.RunStartIo(*next);
}

bool KeRemoveEntryDeviceQueue(DeviceObject& device, Irp& irp) {
  std::lock_guard lock(device.queue_mutex_);
  for (auto it = device.queue_.begin(); it != device.queue_.end(); ++it) {
    if (it->get() != &irp) continue;
    device.queue_.erase(it);
    return true;
  }
  return false;
}

}  // namespace torven::platform::wdm
