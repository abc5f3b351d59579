// Test equipment for everything that talks to the K-7: a fresh machine root
// with the installer's protected settings, a FakeClock, a simulated sensor
// whose firmware holds the installed keys, and a host that runs command
// transactions straight over the device's pipes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/clock.h"
#include "platform/secure_bytes.h"
#include "platform/usb.h"
#include "sim/k7/k7_firmware.h"
#include "tests/support/machine_root_fixture.h"
#include "veinprovider/sensor_auth/sensor_auth.h"

namespace torven::testing {

// The keys of the installer's key table, in plain form, as the sensors'
// firmware holds them (made outside the code under test).
const sim::SensorKeys& InstalledSensorKeys();

// A sensor configured with the installed keys, proving key number 9.
sim::K7Config InstalledSensorConfig();

// The host side of command transactions over a device's pipes: the packet
// in one bulk OUT transfer, the reply read as every reader reads it.
class PipeHost {
 public:
  explicit PipeHost(std::shared_ptr<platform::usb::UsbDevice> device) : device_(std::move(device)) {}

  std::optional<std::uint8_t> Transact(std::span<const std::uint8_t> packet, platform::SecureBytes& reply) const;
  std::optional<std::uint8_t> Command(std::uint8_t code, std::span<const std::uint8_t> payload,
                                      platform::SecureBytes& reply) const;
  veinprovider::SensorSendCommand Sender() const;

 private:
  std::shared_ptr<platform::usb::UsbDevice> device_;
};

class SimulatedSensorTest : public MachineRootTest {
 protected:
  SimulatedSensorTest();
  ~SimulatedSensorTest() override;

  platform::FakeClock clock_;
  std::shared_ptr<sim::K7Firmware> firmware_;
  std::shared_ptr<platform::usb::UsbDevice> usb_;
  PipeHost host_;
};

}  // namespace torven::testing
