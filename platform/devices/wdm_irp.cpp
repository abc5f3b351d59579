// IRPs of the WDM stand-in: sending one down a device stack, completing it
// through the completion routines set on the way, cancelling it under the
// cancel spin lock, and the wait with a time-out for a driver's own IRP.
#include <cassert>
#include <mutex>

#include "platform/clock.h"
#include "platform/driver_wdm.h"
#include "platform/event.h"

namespace torven::platform::wdm {
namespace {

std::mutex cancel_spin_lock;

}  // namespace

void IoAcquireCancelSpinLock() { cancel_spin_lock.lock(); }
void IoReleaseCancelSpinLock() { cancel_spin_lock.unlock(); }

std::shared_ptr<Irp> Irp::Allocate(MajorFunction major) {
  if (!PoolAllocationAllowed()) return nullptr;
  try {
    return ForManager(major);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::shared_ptr<Irp> Irp::ForManager(MajorFunction major) {
  std::shared_ptr<Irp> irp(new Irp(major));
  irp->self_ = irp;
  return irp;
}

std::shared_ptr<Irp> Irp::BuildUsbRequest(Urb& urb) {
  std::shared_ptr<Irp> irp = Allocate(MajorFunction::kInternalDeviceControl);
  if (irp) irp->urb_ = &urb;
  return irp;
}

std::shared_ptr<Irp> Irp::ForIoRequest(std::shared_ptr<devices::IoRequest> request) {
  std::shared_ptr<Irp> irp = ForManager(MajorFunction::kDeviceControl);
  irp->request_ = std::move(request);
  // A cancel from the program cancels the IRP (whatever routine the driver
  // has set on it by then).
  const std::weak_ptr<Irp> weak = irp;
  const bool settable = irp->request_->SetCancelRoutine([weak](devices::IoRequest&) {
    if (const std::shared_ptr<Irp> target = weak.lock()) static_cast<void>(IoCancelIrp(*target));
  });
  if (!settable) irp->cancelled_ = true;
  return irp;
}

Irp::~Irp() = default;

std::uint32_t Irp::IoControlCode() const { return request_ ? request_->Code() : 0; }
std::size_t Irp::InputBufferLength() const { return request_ ? request_->InputLength() : 0; }
std::size_t Irp::OutputBufferLength() const { return request_ ? request_->OutputLength() : 0; }
std::span<const std::uint8_t> Irp::InputBuffer() const {
  return request_ ? request_->Input() : std::span<const std::uint8_t>{};
}
std::span<std::uint8_t> Irp::OutputBuffer() const {
  return request_ ? request_->Output() : std::span<std::uint8_t>{};
}

bool Irp::SetCancelRoutine(CancelRoutine routine) {
  std::lock_guard lock(cancel_mutex_);
  if (cancelled_) return false;
  cancel_routine_ = std::move(routine);
  cancel_device_ = device_;
  return true;
}

bool Irp::ClearCancelRoutine() {
  std::lock_guard lock(cancel_mutex_);
  if (routine_taken_) return false;
  cancel_routine_ = nullptr;
  cancel_device_ = nullptr;
  return true;
}

bool Irp::Cancelled() const {
  std::lock_guard lock(cancel_mutex_);
  return cancelled_;
}

NtStatus IoCallDriver(DeviceObject& device, Irp& irp) {
  if (irp.pending_routine_) {
    assert(irp.device_ != nullptr && "a completion routine needs the caller's stack location");
    irp.completions_.push_back({irp.device_, std::move(irp.pending_routine_)});
    irp.pending_routine_ = nullptr;
  }
  irp.device_ = &device;
  if (!irp.keep_alive_ && !irp.IsFinished()) irp.keep_alive_ = irp.Shared();
  const DispatchRoutine& routine = device.Driver().major_function[static_cast<std::size_t>(irp.Major())];
  if (!routine) {
    irp.SetStatus(kStatusInvalidDeviceRequest);
    IoCompleteRequest(irp);
    return kStatusInvalidDeviceRequest;
  }
  return routine(device, irp);
}

void IoSetCompletionRoutine(Irp& irp, CompletionRoutine routine) { irp.pending_routine_ = std::move(routine); }

void IoCompleteRequest(Irp& irp) {
  const std::shared_ptr<Irp> keep = irp.Shared();  // whoever drops it in a routine, it lives to the end
  while (!irp.completions_.empty()) {
    Irp::Completion next = std::move(irp.completions_.back());
    irp.completions_.pop_back();
    irp.device_ = next.device;
    if (next.routine(*next.device, irp) == kStatusMoreProcessingRequired) return;
  }
  if (irp.request_) {
    static_cast<void>(irp.request_->ClearCancelRoutine());
    irp.request_->Complete(irp.status_, irp.information_);
  }
  irp.keep_alive_ = nullptr;  // `keep` holds it to the end of this call
  Irp::Finished finished = std::move(irp.finished_);
  irp.finished_ = nullptr;
  irp.finished_for_good_.store(true);
  if (finished) finished(irp);
}

bool IoCancelIrp(Irp& irp) {
  CancelRoutine routine;
  DeviceObject* device = nullptr;
  {
    std::lock_guard lock(irp.cancel_mutex_);
    irp.cancelled_ = true;
    routine = std::move(irp.cancel_routine_);
    irp.cancel_routine_ = nullptr;
    device = irp.cancel_device_;
    irp.routine_taken_ = routine != nullptr;
  }
  if (!routine) return false;
  const std::shared_ptr<Irp> keep = irp.Shared();
  IoAcquireCancelSpinLock();
  routine(*device, irp);  // releases the cancel spin lock
  return true;
}

NtStatus CallDriverAndWait(DeviceObject& device, Irp& irp, std::uint32_t timeout_ms) {
  auto finished = Event::Create(EventReset::kManual, false);
  if (!finished) return kStatusInsufficientResources;
  Event* event = finished->get();
  irp.SetFinished([event](Irp&) { event->Set(); });
  static_cast<void>(IoCallDriver(device, irp));
  if (irp.IsFinished()) return irp.Status();
  bool timed_out = false;
  if (timeout_ms != kInfinite && clock::IsFake() && irp.held_by_bus_.load()) {
    // Only a cancel can end a transfer the device does not answer: its
    // time-out passes at once, as in the USB stand-in.
    clock::Sleep(timeout_ms);
    timed_out = !irp.IsFinished();
  } else {
    timed_out = event->Wait(timeout_ms) == WaitResult::kTimeout;
  }
  if (timed_out) {
    static_cast<void>(IoCancelIrp(irp));
    static_cast<void>(event->Wait(kInfinite));
  }
  return irp.Status();
}

}  // namespace torven::platform::wdm
