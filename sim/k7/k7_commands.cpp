// The K-7 firmware's commands. Payload lengths are checked by the caller;
// multi-byte numbers in payloads are big-endian.
#include <algorithm>

#include "platform/clock.h"
#include "platform/crypto.h"
#include "sim/finger/finger_placement.h"
#include "sim/k7/firmware_cipher.h"
#include "sim/k7/k7_firmware.h"

namespace torven::sim {
namespace {

std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

bool ValidMemoryAddress(std::uint32_t address) {
  return address % sensor::kMemoryBlockSize == 0 && address <= sensor::kMemoryLastAddress;
}

CipherBlock RandomBlock() {
  CipherBlock block{};
  if (!platform::crypto::GenRandom(block)) block.fill(0xA5);  // the simulator's nonce need not be secret
  return block;
}

template <std::size_t N>
std::span<const std::uint8_t, N> Fixed(std::span<const std::uint8_t> bytes) {
  return bytes.first<N>();
}

}  // namespace

K7Firmware::Reply K7Firmware::Reset() {
  // The firmware restarts its work: a new authentication is needed.
  if (session_) platform::SecureWipe(&*session_, sizeof *session_);
  session_.reset();
  buzzer_ = {};
  return {0, {config_.sensor_type}};
}

K7Firmware::Reply K7Firmware::AuthChallenge(std::span<const std::uint8_t> payload) {
  const int key_number = payload[0] << 8 | payload[1];
  if (key_number >= static_cast<int>(config_.keys.size())) return {kK7StatusBadArgument, {}};
  const auto challenge = Fixed<16>(payload.subspan(2));
  const CipherBlock nonce = RandomBlock();
  CipherBlock proof;
  if (key_number == config_.key_number) {
    const auto& key = config_.keys[static_cast<std::size_t>(key_number)];
    Session session;
    std::copy(challenge.begin(), challenge.end(), session.challenge.begin());
    session.nonce = nonce;
    session.key = ChainEncrypt(key, challenge, nonce);
    proof = ChainEncrypt(session.key, nonce, challenge);
    session_ = session;
    platform::SecureWipe(&session, sizeof session);
  } else {
    // A key this sensor does not hold: it cannot prove it, and its session
    // stays as it was.
    proof = RandomBlock();
  }
  // Two bytes of the firmware's own (not read by the host), nonce, proof.
  Reply reply{0, std::vector<std::uint8_t>(sensor::kAuthChallengeReplySize)};
  reply.data[0] = 0x01;
  std::ranges::copy(nonce, reply.data.begin() + 2);
  std::ranges::copy(proof, reply.data.begin() + 2 + nonce.size());
  return reply;
}

K7Firmware::Reply K7Firmware::AuthResponse(std::span<const std::uint8_t> payload) {
  if (!session_) return {sensor::kSensorStatusAuthenticate, {}};
  const CipherBlock expected = ChainEncrypt(session_->key, session_->challenge, session_->nonce);
  if (!std::equal(expected.begin(), expected.end(), payload.begin())) return {kK7StatusCheckFailed, {}};
  session_->confirmed = true;
  return {};
}

K7Firmware::Reply K7Firmware::ReadMemory(std::span<const std::uint8_t> payload) {
  const std::uint32_t address = BigEndian32(payload);
  if (!ValidMemoryAddress(address)) return {kK7StatusBadArgument, {}};
  const auto from = memory_.begin() + address;
  return {0, {from, from + sensor::kMemoryBlockSize}};
}

K7Firmware::Reply K7Firmware::WriteMemory(std::span<const std::uint8_t> payload) {
  if (payload[0] != 0 || payload[1] != 0) return {kK7StatusBadArgument, {}};
  const std::uint32_t address = BigEndian32(payload.subspan(2));
  if (!ValidMemoryAddress(address)) return {kK7StatusBadArgument, {}};
  if (!session_) return {sensor::kSensorStatusAuthenticate, {}};
  // The check value: bytes 8..15 of the packet's first 16 bytes encrypted
  // under the session key.
  CipherBlock head{sensor::WRITE_MEMORY, static_cast<std::uint8_t>(sensor::kWriteMemoryPayloadSize)};
  std::copy_n(payload.begin(), 14, head.begin() + 2);
  const CipherBlock sealed = EncryptBlock(session_->key, head);
  if (!std::equal(sealed.begin() + 8, sealed.end(), payload.begin() + 14)) return {kK7StatusCheckFailed, {}};
  std::copy_n(payload.begin() + 6, sensor::kMemoryBlockSize, memory_.begin() + address);
  return {};
}

namespace {

// The camera's frame time: a capture loop that asks for frame after frame
// is paced by the sensor, as with the device, instead of spinning a core.
// Under a fake clock the exposure takes no time, so tests that measure the
// library's own waits in fake milliseconds see only those.
constexpr std::uint32_t kFrameTimeMs = 33;

void Expose() {
  if (!platform::clock::IsFake()) platform::clock::Sleep(kFrameTimeMs);
}

}  // namespace

K7Firmware::Reply K7Firmware::CaptureImage(std::span<const std::uint8_t> payload) {
  const std::size_t count = payload[0];
  if (count < 1 || count > sensor::kMaxCaptureFrames) return {kK7StatusBadArgument, {}};
  if (!session_) return {sensor::kSensorStatusAuthenticate, {}};
  const LedPowers leds{payload[1], payload[2], payload[3], payload[4]};
  Reply reply{0, std::vector<std::uint8_t>(count * sensor::kFrameSize, 0x10)};  // dark frame margins
  last_sources_.clear();
  for (std::size_t i = 0; i < count; ++i) {
    Expose();
    platform::SecureBytes image(sensor::kImageSize);
    RenderFrame(leds, image);
    const std::span<std::uint8_t> frame = std::span(reply.data).subspan(i * sensor::kFrameSize, sensor::kFrameSize);
    for (std::size_t row = 0; row < sensor::kFrameRows; ++row) {
      std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(row * sensor::kImageWidth), sensor::kImageWidth,
                  frame.begin() + static_cast<std::ptrdiff_t>(row * sensor::kFrameRowBytes +
                                                               sensor::kFrameImageFirstColumn));
    }
    EncryptEcb(session_->key, frame);
    last_sources_.push_back(std::move(image));
  }
  return reply;
}

void K7Firmware::RenderFrame(const LedPowers& leds, std::span<std::uint8_t> image) {
  const std::uint64_t frame = frames_taken_++;
  const auto on_sensor = FingerOn(config_.serial_number);
  if (!on_sensor || !*on_sensor) {
    RenderEmptyWindow(frame, leds, image);
    return;
  }
  const FingerOnSensor& finger = **on_sensor;
  if (!finger_ || finger_->Seed() != finger.finger_seed) finger_ = std::make_unique<FingerModel>(finger.finger_seed);
  finger_->Render(finger.placement, frame, leds, image);
}

K7Firmware::Reply K7Firmware::PilotLed(std::span<const std::uint8_t> payload) {
  for (std::size_t led = 0; led < leds_.size(); ++led) {
    if ((payload[0] >> led & 1) != 0) leds_[led] = {payload[1], payload[2], payload[3]};
  }
  return {};
}

K7Firmware::Reply K7Firmware::WriteRegister(std::span<const std::uint8_t> payload) {
  if (payload[0] == 10 || payload[0] == 11) return {kK7StatusBadArgument, {}};  // the chip id
  registers_[payload[0]] = payload[1];
  return {};
}

K7Firmware::Reply K7Firmware::ReadRegister32(std::span<const std::uint8_t> payload) {
  const auto found = registers32_.find(BigEndian32(payload));
  const std::uint32_t value = found == registers32_.end() ? 0 : found->second;
  return {0,
          {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
           static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)}};
}

K7Firmware::Reply K7Firmware::WriteRegister32(std::span<const std::uint8_t> payload) {
  registers32_[BigEndian32(payload)] = BigEndian32(payload.subspan(4));
  return {};
}

}  // namespace torven::sim
