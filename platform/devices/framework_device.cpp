// Device objects of the framework stand-in: their power stages, the
// sequential default queue and its requests.
#include <cstdio>
#include <map>

#include "platform/driver_framework.h"
#include "platform/driver_usb_target.h"

namespace torven::platform::wdf {
namespace {

// The power policy recorder: per instance id, the policy of the latest
// device object that assigned one (an object of an earlier arrival may
// outlive its device for a while).
struct RecordedPolicy {
  const Device* owner = nullptr;
  PowerPolicy policy;
};

struct PolicyRecorder {
  std::mutex mutex;
  std::map<std::uint32_t, RecordedPolicy> policies;
};

PolicyRecorder& Recorder() {
  static PolicyRecorder recorder;
  return recorder;
}

template <class Change>
NtStatus Record(const Device& owner, std::uint32_t instance_id, Change change) {
  PolicyRecorder& recorder = Recorder();
  std::lock_guard lock(recorder.mutex);
  try {
    RecordedPolicy& recorded = recorder.policies[instance_id];
    // A new entry has no owner, and an entry of another device object has a different one; both
    // start from an empty policy. The same owner keeps its entry, so its idle and wake settings
    // add up over separate calls.
    if (recorded.owner != &owner) recorded = {&owner, {}};
    change(recorded.policy);
  } catch (const std::bad_alloc&) {
    return kStatusInsufficientResources;
  }
  return kStatusSuccess;
}

void Forget(const Device& owner, std::uint32_t instance_id) {
  PolicyRecorder& recorder = Recorder();
  std::lock_guard lock(recorder.mutex);
  const auto found = recorder.policies.find(instance_id);
  // An older object destroyed after its successor recorded a policy finds another owner here and
  // leaves the entry alone.
  if (found != recorder.policies.end() && found->second.owner == &owner) recorder.policies.erase(found);
}

}  // namespace

std::optional<PowerPolicy> RecordedPowerPolicy(std::uint32_t instance_id) {
  PolicyRecorder& recorder = Recorder();
  std::lock_guard lock(recorder.mutex);
  const auto found = recorder.policies.find(instance_id);
  if (found == recorder.policies.end()) return std::nullopt;
  return found->second.policy;
}

// ---------------------------------------------------------------------------
// Request

NtStatus Request::RetrieveInputBuffer(std::size_t minimum, std::span<const std::uint8_t>* buffer) const {
  // An empty buffer fails even with a minimum of 0, so success hands out at least one byte. On
  // failure *buffer keeps its old value.
  if (input_.empty() || input_.size() < minimum) return kStatusBufferTooSmall;
  *buffer = input_;
  return kStatusSuccess;
}

NtStatus Request::RetrieveOutputBuffer(std::size_t minimum, std::span<std::uint8_t>* buffer) const {
  if (output_.empty() || output_.size() < minimum) return kStatusBufferTooSmall;
  *buffer = output_;
  return kStatusSuccess;
}

void Request::CompleteWithInformation(NtStatus status, std::size_t information) {
  {
    std::lock_guard lock(mutex_);
    if (result_) return;  // completed already: a driver fault, the first completion holds
    // Buffered requests never hand back more than the output buffer holds.
    result_ = devices::IoResult{status, std::min(information, output_.size())};
  }
  completed_.notify_all();
}

devices::IoResult Request::WaitForCompletion() {
  std::unique_lock lock(mutex_);
  completed_.wait(lock, [this] { return result_.has_value(); });
  return *result_;
}

// ---------------------------------------------------------------------------
// Device

Device::Device(std::shared_ptr<usb::UsbDevice> usb, PnpPowerCallbacks callbacks, devices::InterfaceRegistrar* registrar)
    : usb_(std::move(usb)), callbacks_(std::move(callbacks)), registrar_(registrar) {}

// The callbacks run by Removed receive this object, so it goes first, while the members still
// exist. A device already at kGone gets no callbacks a second time.
Device::~Device() {
  Removed();
  Forget(*this, usb_->SerialNumber());
}

NtStatus Device::QueryProperty(DeviceProperty property, std::u16string* text) const {
  switch (property) {
    case DeviceProperty::kFriendlyName:
      return kStatusObjectNameNotFound;
    case DeviceProperty::kDeviceDescription: {
      std::u16string description = usb_->ProductText();
      if (description.empty()) return kStatusObjectNameNotFound;
      *text = std::move(description);
      return kStatusSuccess;
    }
    case DeviceProperty::kLocationInformation: {
      char location[40];
      // Port 3 gives "Port_#0003.Hub_#0001". Even a ten-digit port number needs only 26
      // characters, so the text fits.
      std::snprintf(location, sizeof location, "Port_#%04u.Hub_#0001", usb_->PortNumber());
      // The text is plain ASCII, so widening it character by character gives valid UTF-16.
      text->assign(location, location + std::char_traits<char>::length(location));
      return kStatusSuccess;
    }
  }
  return kStatusInvalidParameter;
}

void Device::SetSurpriseRemovalOk(bool ok) { surprise_removal_ok_ = ok; }

bool Device::SurpriseRemovalOk() const { return surprise_removal_ok_; }

NtStatus Device::CreateDeviceInterface(const Guid& interface_class) {
  // AddDevice clears registrar_ before it calls Start, so a call from a power callback or later
  // ends here.
  if (registrar_ == nullptr) return kStatusInvalidDeviceState;
  try {
    registrar_->Register(interface_class);
  } catch (const std::bad_alloc&) {
    return kStatusInsufficientResources;
  }
  return kStatusSuccess;
}

NtStatus Device::CreateDefaultQueue(IoDeviceControlCallback handler) {
  // IoControl reads queue_ without a lock. BeginRequest holds requests back until the device is
  // working, so a queue made during device add or the start callbacks is in place before the first
  // request looks for it.
  if (queue_) return kStatusInvalidDeviceState;
  if (!handler) return kStatusInvalidParameter;
  try {
    queue_.reset(new Queue(*this, std::move(handler)));
  } catch (const std::bad_alloc&) {
    return kStatusInsufficientResources;
  }
  return kStatusSuccess;
}

NtStatus Device::AssignS0IdleSettings(const IdleSettings& settings) {
  // Only the idle half changes; wake settings this object recorded earlier stay.
  return Record(*this, usb_->SerialNumber(), [&](PowerPolicy& policy) { policy.idle = settings; });
}

NtStatus Device::AssignSxWakeSettings(const WakeSettings& settings) {
  return Record(*this, usb_->SerialNumber(), [&](PowerPolicy& policy) { policy.wake = settings; });
}

// Claims the single request slot, which makes the queue sequential. Callers wait while another
// request runs or the device is not working, for example asleep; kGone ends the wait with false,
// and then there is no EndRequest to make.
bool Device::BeginRequest() {
  std::unique_lock lock(state_mutex_);
  state_changed_.wait(lock, [this] {
    return stage_ == PowerStage::kGone || (stage_ == PowerStage::kWorking && !request_under_way_);
  });
  if (stage_ == PowerStage::kGone) return false;
  request_under_way_ = true;
  return true;
}

void Device::EndRequest() {
  {
    std::lock_guard lock(state_mutex_);
    request_under_way_ = false;
  }
  // Both request callers and a stage change may be waiting on this condition, each for something
  // different, so waking just one could wake the wrong one.
  state_changed_.notify_all();
}

// Waiting for the slot and changing the stage happen under one lock, so no request can slip in
// between. A request handler must not cause a stage change and wait for it: its own request would
// keep the wait from ending.
void Device::SetStageWhenIdle(PowerStage stage) {
  {
    std::unique_lock lock(state_mutex_);
    state_changed_.wait(lock, [this] { return !request_under_way_; });
    stage_ = stage;
  }
  state_changed_.notify_all();
}

Device::PowerStage Device::Stage() {
  std::lock_guard lock(state_mutex_);
  return stage_;
}

devices::IoResult Device::IoControl(std::uint32_t code, std::span<const std::uint8_t> input,
                                    std::span<std::uint8_t> output) {
  if (!BeginRequest()) return {kStatusDeletePending, 0};
  // This result stands when the driver created no default queue.
  devices::IoResult result{kStatusInvalidDeviceRequest, 0};
  if (queue_) {
    Request request(input, output);
    queue_->handler_(*queue_, request, output.size(), input.size(), code);
    // The handler may return with the request still pending. The call blocks here, without a
    // time-out, until a completion is stored.
    result = request.WaitForCompletion();
  }
  EndRequest();
  return result;
}

// Runs prepare_hardware, then d0_entry; a callback that is not set counts as success. Requests are
// let in only after both. If either fails, release_hardware runs, even after a failed
// prepare_hardware, so that callback must cope with hardware that is only partly set up.
bool Device::Start() {
  std::lock_guard power(power_mutex_);
  const bool prepared = !callbacks_.prepare_hardware || NtSuccess(callbacks_.prepare_hardware(*this));
  if (prepared && (!callbacks_.d0_entry || NtSuccess(callbacks_.d0_entry(*this, DevicePowerState::kD3Final)))) {
    SetStageWhenIdle(PowerStage::kWorking);
    return true;
  }
  ReleaseHardware();
  SetStageWhenIdle(PowerStage::kGone);
  return false;
}

void Device::Removed() {
  std::lock_guard power(power_mutex_);
  // The old stage is read before it is overwritten because Shutdown needs it to know what to undo.
  // Holding power_mutex_ keeps sleep and wake changes from altering it in between.
  const PowerStage was = Stage();
  SetStageWhenIdle(PowerStage::kGone);  // the request under way ends first; later ones fail
  Shutdown(was);
}

// Undoes just what the old stage had set up: a working device leaves D0 and then releases its
// hardware, a sleeping one only releases, since EnterSleep already ran d0_exit. Other stages need
// neither.
void Device::Shutdown(PowerStage was) {
  if (was == PowerStage::kWorking && callbacks_.d0_exit) {
    static_cast<void>(callbacks_.d0_exit(*this, DevicePowerState::kD3Final));
  }
  if (was == PowerStage::kWorking || was == PowerStage::kAsleep) ReleaseHardware();
}

void Device::ReleaseHardware() {
  if (callbacks_.release_hardware) static_cast<void>(callbacks_.release_hardware(*this));
}

void Device::EnterSleep() {
  std::lock_guard power(power_mutex_);
  if (Stage() != PowerStage::kWorking) return;
  // The stage changes before d0_exit, so the callback runs with no request under way. New requests
  // wait in BeginRequest until LeaveSleep or a removal.
  SetStageWhenIdle(PowerStage::kAsleep);
  if (callbacks_.d0_exit) static_cast<void>(callbacks_.d0_exit(*this, DevicePowerState::kD3));
}

void Device::LeaveSleep() {
  std::lock_guard power(power_mutex_);
  if (Stage() != PowerStage::kAsleep) return;
  // The reverse order of EnterSleep: the hardware is back in D0 before waiting requests are let
  // through.
  if (!callbacks_.d0_entry || NtSuccess(callbacks_.d0_entry(*this, DevicePowerState::kD3))) {
    SetStageWhenIdle(PowerStage::kWorking);
    return;
  }
  // A device that cannot return to D0 is torn down.
  SetStageWhenIdle(PowerStage::kGone);
  ReleaseHardware();
}

}  // namespace torven::platform::wdf
