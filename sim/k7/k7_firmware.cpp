// The K-7 firmware's transport: packets gathered from the OUT pipe, replies
// queued for the IN pipe, armed faults, and the state tests look at.
#include "sim/k7/k7_firmware.h"

#include <algorithm>

#include "platform/secure_bytes.h"
#include "sensor/sensor_usb_configuration.h"

namespace torven::sim {
namespace {

using platform::usb::FunctionAnswer;

// MemoryBlock masks addresses to 16 bits, which relies on this size.
constexpr std::size_t kMemorySize = 64 * 1024;

}  // namespace

// Memory is zeroed only here. PoweredUp leaves it alone, so written blocks outlast a power cycle.
K7Firmware::K7Firmware(const K7Config& config) : config_(config), memory_(kMemorySize, 0) { PoweredUp(); }

// Overwrites the session key before its storage is released.
K7Firmware::~K7Firmware() {
  if (session_) platform::SecureWipe(&*session_, sizeof *session_);
}

platform::usb::DeviceDescriptor K7Firmware::Descriptor() const {
  platform::usb::DeviceDescriptor descriptor;
  descriptor.id_vendor = config_.vendor_id;
  descriptor.id_product = config_.product_id;
  descriptor.bcd_device = config_.bcd_device;
  descriptor.serial_number_index = 3;
  return descriptor;
}

platform::usb::ConfigurationDescriptor K7Firmware::Configuration() const { return sensor::SensorUsbConfiguration(); }

// Collects bytes until they form whole packets and runs each one at once. A transfer with one and
// a half packets runs the first and keeps the half for the next transfer.
FunctionAnswer K7Firmware::BulkOut(std::uint8_t /*endpoint*/, std::span<const std::uint8_t> data,
                                   platform::usb::UsbPort& port) {
  std::lock_guard lock(mutex_);
  // A packet that starts with this transfer may be refused as a whole.
  if (pending_out_.empty() && !data.empty()) {
    // Only looks at the fault here. Any kind other than a timeout stays armed for RunPacket, which
    // would otherwise find it already used up.
    const auto fault = FindFault(data[0]);
    if (fault != faults_.end() && fault->kind == K7Fault::Kind::kTransferTimeout) {
      Consume(fault);
      return FunctionAnswer::NoResponse();
    }
  }
  pending_out_.insert(pending_out_.end(), data.begin(), data.end());
  std::size_t used = 0;
  while (const auto packet = sensor::DecodeSensorPacket(std::span(pending_out_).subspan(used))) {
    RunPacket(*packet, port);
    used += packet->size;
  }
  // Erased once after the loop, because the packets are decoded from a span over this buffer.
  pending_out_.erase(pending_out_.begin(), pending_out_.begin() + static_cast<std::ptrdiff_t>(used));
  return FunctionAnswer::Done(data.size());
}

// Hands out the reply in pieces: 100 bytes read with a 64-byte buffer come as 64, then 36, then no
// response.
FunctionAnswer K7Firmware::BulkIn(std::uint8_t /*endpoint*/, std::span<std::uint8_t> buffer,
                                  platform::usb::UsbPort& /*port*/) {
  std::lock_guard lock(mutex_);
  const std::size_t ready = reply_.size() - reply_read_;
  if (ready == 0) return FunctionAnswer::NoResponse();
  const std::size_t count = std::min(ready, buffer.size());
  std::copy_n(reply_.begin() + static_cast<std::ptrdiff_t>(reply_read_), count, buffer.begin());
  reply_read_ += count;
  return FunctionAnswer::Done(count);
}

// Drops only the bytes in transit. Session, LEDs, registers and armed faults stay, unlike the
// session, LEDs and registers in PoweredUp.
void K7Firmware::PortReset() {
  std::lock_guard lock(mutex_);
  pending_out_.clear();
  reply_.clear();
  reply_read_ = 0;
}

// Puts the volatile state back to its start values. Memory, armed faults and the frame counter are
// not touched, so frames after a power cycle go on with new noise.
void K7Firmware::PoweredUp() {
  std::lock_guard lock(mutex_);
  pending_out_.clear();
  reply_.clear();
  reply_read_ = 0;
  if (session_) platform::SecureWipe(&*session_, sizeof *session_);
  session_.reset();
  leds_ = {};
  buzzer_ = {};
  registers_ = {};
  // High byte first: chip id 0x1234 puts 0x12 in register 10 and 0x34 in 11. WriteRegister refuses
  // both.
  registers_[10] = static_cast<std::uint8_t>(config_.chip_id >> 8);
  registers_[11] = static_cast<std::uint8_t>(config_.chip_id & 0xFF);
  registers_[19] = 0x05;  // automatic exposure and gain
}

// Gives the earliest armed fault that fits; one without a command fits every code. The caller
// holds mutex_ and keeps it while using the iterator.
std::deque<K7Fault>::iterator K7Firmware::FindFault(std::uint8_t command) {
  return std::ranges::find_if(faults_,
                              [&](const K7Fault& fault) { return !fault.command || *fault.command == command; });
}

// Copies the fault first, since erasing ends the iterator's life. A count of 3 fires three times;
// 0 and 1 both fire once.
K7Fault K7Firmware::Consume(std::deque<K7Fault>::iterator fault) {
  K7Fault taken = *fault;
  if (--fault->times <= 0) faults_.erase(fault);
  return taken;
}

// Faults fall in two groups. Unplug, re-enumeration and status 1 act before Execute, so the
// command has no effect; the others change only the reply to a command that has run.
void K7Firmware::RunPacket(const sensor::SensorPacketView& packet, platform::usb::UsbPort& port) {
  // A new command ends whatever the host left unread of the last reply.
  reply_.clear();
  reply_read_ = 0;
  std::optional<K7Fault> fault;
  if (const auto armed = FindFault(packet.code); armed != faults_.end()) fault = Consume(armed);
  if (fault && fault->kind == K7Fault::Kind::kUnplug) return port.Unplug();
  if (fault && fault->kind == K7Fault::Kind::kReenumerate) return port.Reenumerate(fault->absent_ms);
  // The session goes too, so later commands that need one are refused until a new AuthChallenge
  // succeeds.
  if (fault && fault->kind == K7Fault::Kind::kStatus1) {
    if (session_) platform::SecureWipe(&*session_, sizeof *session_);
    session_.reset();
    reply_ = sensor::EncodeSensorReply(sensor::kSensorStatusAuthenticate, {});
    return;
  }
  Reply reply = Execute(packet);
  if (!fault) {
    reply_ = sensor::EncodeSensorReply(reply.status, reply.data);
    return;
  }
  switch (fault->kind) {
    case K7Fault::Kind::kStatus2:
      // The command has already taken effect, so a host that repeats it makes it run twice.
      reply_ = sensor::EncodeSensorReply(sensor::kSensorStatusRetry, reply.data);
      break;
    case K7Fault::Kind::kShortReply:
      reply_ = sensor::EncodeSensorReply(reply.status, reply.data);
      // Cuts 11 bytes to 5. At least one byte is kept, because BulkIn answers an empty reply with
      // no response.
      reply_.resize(std::max<std::size_t>(1, (reply_.size() - 1) / 2));
      break;
    // reply_ is still empty from the clear at the top, so the host's next read gets no response.
    default:  // kDropReply
      break;
  }
}

// Checks the exact payload length before each handler, which lets the handlers index the payload
// without checks of their own.
K7Firmware::Reply K7Firmware::Execute(const sensor::SensorPacketView& packet) {
  const std::span<const std::uint8_t> payload = packet.payload;
  auto sized = [&](std::size_t size) { return payload.size() == size; };
  const Reply bad_length{kK7StatusBadLength, {}};
  switch (packet.code) {
    case sensor::RESET:
      return sized(0) ? Reset() : bad_length;
    case sensor::GET_INFO:
      return sized(0) ? Reply{0, {config_.info.begin(), config_.info.end()}} : bad_length;
    case sensor::CONTROL_BUZZER:
      if (!sized(sensor::kBuzzerPayloadSize)) return bad_length;
      buzzer_ = {payload[0], payload[1], payload[2]};
      // Mode 0 overwrites buzzer_ but not this copy, so LastBuzzerPattern still gives the pattern
      // before it.
      if (buzzer_.mode != 0) last_pattern_ = buzzer_;
      return {};
    case sensor::CONTROL_PILOT_LED:
      return sized(sensor::kPilotLedPayloadSize) ? PilotLed(payload) : bad_length;
    case sensor::READ_MEMORY:
      return sized(sensor::kMemoryAddressSize) ? ReadMemory(payload) : bad_length;
    case sensor::WRITE_MEMORY:
      return sized(sensor::kWriteMemoryPayloadSize) ? WriteMemory(payload) : bad_length;
    case sensor::CAPTURE_IMAGE:
      return sized(sensor::kCapturePayloadSize) ? CaptureImage(payload) : bad_length;
    case sensor::QUERY_WORD:
      // The firmware echoes the 32-bit value.
      return sized(sensor::kQueryWordPayloadSize) ? Reply{0, {payload.begin() + 4, payload.end()}} : bad_length;
    case sensor::AUTH_CHALLENGE:
      return sized(sensor::kAuthChallengePayloadSize) ? AuthChallenge(payload) : bad_length;
    case sensor::AUTH_RESPONSE:
      return sized(sensor::kAuthResponsePayloadSize) ? AuthResponse(payload) : bad_length;
    case sensor::READ_REGISTER:
      return sized(1) ? Reply{0, {registers_[payload[0]]}} : bad_length;
    case sensor::WRITE_REGISTER:
      return sized(2) ? WriteRegister(payload) : bad_length;
    case sensor::READ_REGISTER32:
      return sized(4) ? ReadRegister32(payload) : bad_length;
    case sensor::WRITE_REGISTER32:
      return sized(8) ? WriteRegister32(payload) : bad_length;
    default:
      return {kK7StatusUnknownCommand, {}};
  }
}

// Queued behind earlier faults; where several fit a command, the oldest is used up first.
void K7Firmware::InjectFault(const K7Fault& fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(fault);
}

// True once a challenge for the sensor's own key was answered, even if the host has not yet sent
// its response.
bool K7Firmware::Authenticated() const {
  std::lock_guard lock(mutex_);
  return session_.has_value();
}

// Needs a matching AuthResponse in the present session; a new challenge for the sensor's key
// starts unconfirmed again.
bool K7Firmware::HostConfirmed() const {
  std::lock_guard lock(mutex_);
  return session_ && session_->confirmed;
}

// An index out of range throws; a negative one becomes a huge number in the cast and throws too.
K7LedState K7Firmware::Led(int index) const {
  std::lock_guard lock(mutex_);
  return leds_.at(static_cast<std::size_t>(index));
}

K7BuzzerState K7Firmware::Buzzer() const {
  std::lock_guard lock(mutex_);
  return buzzer_;
}

K7BuzzerState K7Firmware::LastBuzzerPattern() const {
  std::lock_guard lock(mutex_);
  return last_pattern_;
}

std::uint8_t K7Firmware::Register(std::uint8_t address) const {
  std::lock_guard lock(mutex_);
  return registers_[address];
}

// The mask rounds down to a block of 8 and drops the higher bits, so 0x1234D reads the block at
// 0x2348 and no address leaves the memory.
std::array<std::uint8_t, 8> K7Firmware::MemoryBlock(std::uint32_t address) const {
  std::lock_guard lock(mutex_);
  std::array<std::uint8_t, 8> block{};
  std::copy_n(memory_.begin() + (address & 0xFFF8), block.size(), block.begin());
  return block;
}

// Returns copies of the images as they were before encryption. The next capture that passes its
// checks replaces the stored ones.
std::vector<platform::SecureBytes> K7Firmware::LastSourceImages() const {
  std::lock_guard lock(mutex_);
  return last_sources_;
}

}  // namespace torven::sim
