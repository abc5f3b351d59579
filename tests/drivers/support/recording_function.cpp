/*
 * Sits in the bulk transfer paths of the sensor it wraps. OUT bytes gather in pending_ until they
 * decode as whole packets; each is recorded, held if a hold is set for its code, and then either
 * swallowed in favour of an armed reply or forwarded. IN reads drain that reply before they reach
 * the sensor. One mutex guards the buffers and counters, and calls into the sensor are made with
 * it released.
 */
#include "tests/drivers/support/recording_function.h"

#include <algorithm>

#include "sensor/sensor_codec.h"

namespace torven::testing {

using platform::usb::FunctionAnswer;

platform::usb::ConfigurationDescriptor RecordingFunction::Configuration() const {
  platform::usb::ConfigurationDescriptor configuration = inner_->Configuration();
  std::lock_guard lock(mutex_);
  // Bit 5 of a USB configuration's attributes means remote wake-up; OR-ing it in keeps the
  // sensor's other bits.
  if (remote_wake_) configuration.attributes |= 0x20;
  return configuration;
}

FunctionAnswer RecordingFunction::BulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                                          platform::usb::UsbPort& port) {
  std::unique_lock lock(mutex_);
  pending_.insert(pending_.end(), data.begin(), data.end());
  std::size_t used = 0;
  // The whole transfer counts as taken even if it ends in mid-packet: the tail stays in pending_
  // for the next call.
  FunctionAnswer answer = FunctionAnswer::Done(data.size());
  while (const auto packet = sensor::DecodeSensorPacket(std::span(pending_).subspan(used))) {
    const Bytes bytes(pending_.begin() + static_cast<std::ptrdiff_t>(used),
                      pending_.begin() + static_cast<std::ptrdiff_t>(used + packet->size));
    used += packet->size;
    // Recorded before the hold and the override, so Packets() and CountOf() include commands that
    // never reach the sensor.
    packets_.push_back(bytes);
    if (hold_ == bytes[0]) {
      // A hold works once: it is cleared before the wait, so a later packet with the same code
      // passes. The wait gives up the mutex, which lets Holding() and Release() run on the test's
      // thread.
      hold_.reset();
      holding_ = true;
      released_.wait(lock, [this] { return !holding_; });
    }
    const auto armed = std::ranges::find_if(overrides_, [&](const Override& o) { return o.code == bytes[0]; });
    // With skip 2, two packets see 2 and 1 and are forwarded, and the third sees 0 and gets the
    // reply. Overrides for the same code act in the order they were armed, as only the first match
    // counts down.
    if (armed != overrides_.end() && armed->skip-- == 0) {
      override_reply_ = std::move(armed->reply);
      overrides_.erase(armed);
      continue;
    }
    // A forwarded command discards unread override bytes, or the next BulkIn would return them in
    // place of the sensor's answer.
    override_reply_.clear();
    lock.unlock();
    const FunctionAnswer forwarded = inner_->BulkOut(endpoint, bytes, port);
    lock.lock();
    if (forwarded.kind != FunctionAnswer::Kind::kDone) answer = forwarded;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
  return answer;
}

FunctionAnswer RecordingFunction::BulkIn(std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                                         platform::usb::UsbPort& port) {
  {
    std::lock_guard lock(mutex_);
    if (!override_reply_.empty()) {
      // A reply longer than the buffer is read in pieces: 100 bytes into a 64-byte buffer give 64,
      // then 36.
      const std::size_t count = std::min(buffer.size(), override_reply_.size());
      std::copy_n(override_reply_.begin(), count, buffer.begin());
      override_reply_.erase(override_reply_.begin(), override_reply_.begin() + static_cast<std::ptrdiff_t>(count));
      override_bytes_read_ += count;
      return FunctionAnswer::Done(count);
    }
  }
  return inner_->BulkIn(endpoint, buffer, port);
}

void RecordingFunction::PortReset() {
  {
    std::lock_guard lock(mutex_);
    ++port_resets_;
    // Only bytes in transit are lost on a reset; recorded packets and armed overrides stay.
    pending_.clear();
    override_reply_.clear();
  }
  inner_->PortReset();
}

void RecordingFunction::PoweredUp() {
  {
    std::lock_guard lock(mutex_);
    ++power_ups_;
  }
  inner_->PoweredUp();
}

std::vector<Bytes> RecordingFunction::Packets() const {
  std::lock_guard lock(mutex_);
  return packets_;
}

int RecordingFunction::CountOf(std::uint8_t code) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::ranges::count_if(packets_, [&](const Bytes& p) { return p[0] == code; }));
}

void RecordingFunction::ForgetPackets() {
  std::lock_guard lock(mutex_);
  packets_.clear();
}

int RecordingFunction::PortResets() const {
  std::lock_guard lock(mutex_);
  return port_resets_;
}

int RecordingFunction::PowerUps() const {
  std::lock_guard lock(mutex_);
  return power_ups_;
}

void RecordingFunction::OverrideReply(std::uint8_t code, Bytes reply, int skip) {
  std::lock_guard lock(mutex_);
  overrides_.push_back({code, skip, std::move(reply)});
}

std::size_t RecordingFunction::OverrideBytesRead() const {
  std::lock_guard lock(mutex_);
  return override_bytes_read_;
}

void RecordingFunction::Hold(std::uint8_t code) {
  std::lock_guard lock(mutex_);
  hold_ = code;
}

bool RecordingFunction::Holding() const {
  std::lock_guard lock(mutex_);
  return holding_;
}

void RecordingFunction::Release() {
  {
    std::lock_guard lock(mutex_);
    holding_ = false;
  }
  released_.notify_all();
}

}  // namespace torven::testing
