// The steps of a frame capture both libraries take alike: the record's
// frame buffer (kept between captures, only grown, zeroed when a capture
// ends), the CAPTURE_IMAGE packet, and the decryption and cropping of the
// frames the reply carried.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/secure_bytes.h"
#include "sensor/sensor_codec.h"
#include "veinprovider/sensor_auth/sensor_auth.h"

namespace torven::veinprovider {

// Zeroes a record's frame buffer when the capture ends. It holds the buffer
// member itself, so when a recovery has put a new block there meanwhile,
// that block is the one zeroed.
class FrameBufferWipe {
 public:
  explicit FrameBufferWipe(platform::SecureBytes& buffer) : buffer_(buffer) {}
  ~FrameBufferWipe() { platform::SecureWipe(buffer_.data(), buffer_.size()); }
  FrameBufferWipe(const FrameBufferWipe&) = delete;
  FrameBufferWipe& operator=(const FrameBufferWipe&) = delete;

 private:
  platform::SecureBytes& buffer_;
};

// Grows the frame buffer to `size` bytes (a new block: the old one is
// wiped as it goes); false when memory is short.
bool HoldFrames(platform::SecureBytes& buffer, std::size_t size);

// CAPTURE_IMAGE of `count` frames (1 to 4) with the 16 capture parameters.
std::optional<sensor::SensorCommandPacket> CapturePacket(std::size_t count, const std::uint8_t* parameters);

// Decrypts whole frames in place under the session key and copies their
// 244 x 142 images to `image`: 1, or the decryption's failure.
int DecryptFrameImages(SensorSession& session, std::span<std::uint8_t> frames, std::uint8_t* image);

}  // namespace torven::veinprovider
