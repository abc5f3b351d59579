// A spy between the bus and a simulated sensor: it records every command
// packet the host sends, counts port resets and power-ups, can answer a
// chosen command with reply bytes of its own (malformed ones included), can
// hold a command until the test lets it through, and can make the device
// report itself remote-wake capable. Everything else reaches the sensor.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/usb.h"

namespace torven::testing {

using Bytes = std::vector<std::uint8_t>;

class RecordingFunction final : public platform::usb::UsbFunction {
 public:
  explicit RecordingFunction(std::shared_ptr<platform::usb::UsbFunction> inner) : inner_(std::move(inner)) {}

  // UsbFunction: forwarded to the sensor, recorded on the way.
  platform::usb::DeviceDescriptor Descriptor() const override { return inner_->Descriptor(); }
  platform::usb::ConfigurationDescriptor Configuration() const override;
  std::uint32_t SerialNumber() const override { return inner_->SerialNumber(); }
  std::u16string ProductText() const override { return inner_->ProductText(); }
  platform::usb::FunctionAnswer BulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                                        platform::usb::UsbPort& port) override;
  platform::usb::FunctionAnswer BulkIn(std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                                       platform::usb::UsbPort& port) override;
  void PortReset() override;
  void PoweredUp() override;

  // The whole packets sent so far, in order.
  std::vector<Bytes> Packets() const;
  // How many packets with this command code were sent.
  int CountOf(std::uint8_t code) const;
  void ForgetPackets();
  int PortResets() const;
  int PowerUps() const;

  // The next command `code` (after `skip` others with that code) is answered
  // with `reply`, raw wire bytes, instead of reaching the sensor.
  void OverrideReply(std::uint8_t code, Bytes reply, int skip = 0);
  // How many bytes of override replies the host has read.
  std::size_t OverrideBytesRead() const;

  // The next command `code` waits in the OUT transfer until Release().
  void Hold(std::uint8_t code);
  // True once a held command has arrived (and waits).
  bool Holding() const;
  void Release();

  // Makes the configuration report remote wake-up.
  void ReportRemoteWake() { remote_wake_ = true; }

 private:
  struct Override {
    std::uint8_t code;
    int skip;
    Bytes reply;
  };

  std::shared_ptr<platform::usb::UsbFunction> inner_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  Bytes pending_;                 // bytes of a packet still arriving
  std::vector<Bytes> packets_;
  std::deque<Override> overrides_;
  Bytes override_reply_;          // override bytes not yet read
  std::size_t override_bytes_read_ = 0;
  std::optional<std::uint8_t> hold_;
  bool holding_ = false;
  int port_resets_ = 0;
  int power_ups_ = 0;
  bool remote_wake_ = false;
};

}  // namespace torven::testing
