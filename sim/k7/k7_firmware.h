// The simulated K-7 sensor module: the firmware behind a USB device with a
// bulk OUT pipe (0x01) taking command packets and a bulk IN pipe (0x82)
// giving replies. It answers every command of the sensor protocol with its
// reply form (length field, data, status byte), authenticates with its key
// (it holds the key table the fixture or the demo gives it, and proves key
// number `key_number` only), encrypts image frames with AES-128 ECB under the
// session key, keeps the register files of its camera chip, 64 KB of memory
// (written only with a valid WRITE_MEMORY check value) and its LED and buzzer
// state, and renders frames with the finger model from the machine state of
// the finger on it.
//
// Faults can be armed for tests: the next matching command gets status 1
// (the session is dropped) or 2, its reply is dropped or cut short, its
// packet times out on the OUT pipe, or the device unplugs or re-enumerates
// when it arrives.
//
// Our firmware's status bytes beyond 0, 1 and 2: 0x10 a payload of the wrong
// length, 0x11 a bad argument (address, frame count, key number, read-only
// register), 0x12 an unknown command, 0x13 a check value or host proof that
// does not verify.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/secure_bytes.h"
#include "platform/usb.h"
#include "sensor/sensor_codec.h"
#include "sensor/sensor_identity.h"
#include "sim/finger/finger_model.h"

namespace torven::sim {

using SensorKey = std::array<std::uint8_t, 16>;
using SensorKeys = std::array<SensorKey, 16>;

inline constexpr std::uint8_t kK7StatusBadLength = 0x10;
inline constexpr std::uint8_t kK7StatusBadArgument = 0x11;
inline constexpr std::uint8_t kK7StatusUnknownCommand = 0x12;
inline constexpr std::uint8_t kK7StatusCheckFailed = 0x13;

struct K7Config {
  std::uint32_t serial_number = 0x4B370001;  // the device instance id
  std::uint16_t vendor_id = sensor::SensorVendorId;
  std::uint16_t product_id = sensor::SensorProductId;
  std::uint16_t bcd_device = 0x0003;
  SensorKeys keys{};
  int key_number = 9;  // the key this sensor proves
  std::uint8_t sensor_type = 0x07;
  std::array<std::uint8_t, 4> info{1, 0, 0x10, 0x00};  // GET_INFO reply
  std::uint16_t chip_id = 0x7660;                       // 0x7660 or 0x7742
};

struct K7Fault {
  enum class Kind {
    kStatus1,          // reply: no data, status 1; the session is dropped
    kStatus2,          // the command runs; its reply carries status 2
    kDropReply,        // the command runs; no reply comes
    kShortReply,       // the command runs; half of its reply comes, no status
    kTransferTimeout,  // the packet is not taken: the OUT transfer times out
    kUnplug,           // the device leaves the bus when the packet arrives
    kReenumerate,      // the device drops off the bus and returns after absent_ms
  };
  Kind kind = Kind::kDropReply;
  std::optional<std::uint8_t> command;  // only this command; any when empty
  int times = 1;
  std::uint32_t absent_ms = 0;
};

struct K7LedState {
  std::uint8_t mode = 0;
  std::uint8_t parameter1 = 0;
  std::uint8_t parameter2 = 0;
};

struct K7BuzzerState {
  std::uint8_t mode = 0;
  std::uint8_t parameter1 = 0;
  std::uint8_t parameter2 = 0;
};

class K7Firmware final : public platform::usb::UsbFunction {
 public:
  explicit K7Firmware(const K7Config& config);
  ~K7Firmware() override;

  // UsbFunction
  platform::usb::DeviceDescriptor Descriptor() const override;
  platform::usb::ConfigurationDescriptor Configuration() const override;
  std::uint32_t SerialNumber() const override { return config_.serial_number; }
  std::u16string ProductText() const override { return u"Nortavi K-7 finger-vein sensor module"; }
  platform::usb::FunctionAnswer BulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                                        platform::usb::UsbPort& port) override;
  platform::usb::FunctionAnswer BulkIn(std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                                       platform::usb::UsbPort& port) override;
  void PortReset() override;
  void PoweredUp() override;

  // Test controls and what the firmware shows of itself.
  void InjectFault(const K7Fault& fault);
  bool Authenticated() const;
  bool HostConfirmed() const;
  K7LedState Led(int index) const;  // 0: LED 1 (mask bit 0), 1: LED 2 (mask bit 1)
  K7BuzzerState Buzzer() const;
  // The last pattern the buzzer was told to play (mode not 0): a signal
  // stays known after the buzzer has been stilled again.
  K7BuzzerState LastBuzzerPattern() const;
  std::uint8_t Register(std::uint8_t address) const;
  std::array<std::uint8_t, 8> MemoryBlock(std::uint32_t address) const;
  // The plain images (244 x 142 each) of the frames of the last capture.
  std::vector<platform::SecureBytes> LastSourceImages() const;

 private:
  struct Reply {
    std::uint8_t status = sensor::kSensorStatusSuccess;
    std::vector<std::uint8_t> data;
  };
  struct Session {
    std::array<std::uint8_t, 16> challenge{};
    std::array<std::uint8_t, 16> nonce{};
    std::array<std::uint8_t, 16> key{};
    bool confirmed = false;
  };

  std::deque<K7Fault>::iterator FindFault(std::uint8_t command);
  K7Fault Consume(std::deque<K7Fault>::iterator fault);
  void RunPacket(const sensor::SensorPacketView& packet, platform::usb::UsbPort& port);
  Reply Execute(const sensor::SensorPacketView& packet);

  // Command handlers (k7_commands.cpp).
  Reply Reset();
  Reply AuthChallenge(std::span<const std::uint8_t> payload);
  Reply AuthResponse(std::span<const std::uint8_t> payload);
  Reply ReadMemory(std::span<const std::uint8_t> payload);
  Reply WriteMemory(std::span<const std::uint8_t> payload);
  Reply CaptureImage(std::span<const std::uint8_t> payload);
  Reply PilotLed(std::span<const std::uint8_t> payload);
  Reply WriteRegister(std::span<const std::uint8_t> payload);
  Reply ReadRegister32(std::span<const std::uint8_t> payload);
  Reply WriteRegister32(std::span<const std::uint8_t> payload);
  void RenderFrame(const LedPowers& leds, std::span<std::uint8_t> image);

  const K7Config config_;
  mutable std::mutex mutex_;
  std::vector<std::uint8_t> pending_out_;  // bytes of a packet still arriving
  std::vector<std::uint8_t> reply_;        // reply bytes not yet read
  std::size_t reply_read_ = 0;
  std::deque<K7Fault> faults_;
  std::optional<Session> session_;
  std::array<K7LedState, 2> leds_{};
  K7BuzzerState buzzer_{};
  K7BuzzerState last_pattern_{};
  std::array<std::uint8_t, 256> registers_{};
  std::map<std::uint32_t, std::uint32_t> registers32_;
  std::vector<std::uint8_t> memory_;
  std::uint64_t frames_taken_ = 0;
  std::vector<platform::SecureBytes> last_sources_;
  std::unique_ptr<FingerModel> finger_;  // the model of the finger last seen
};

}  // namespace torven::sim
