/*
 * Serves a capture from request to image: room for the frames, the packet that asks for them, then
 * decryption in place followed by cropping.
 */
#include "veinprovider/sensor_common/frame_capture.h"

#include <algorithm>
#include <array>
#include <new>

#include "veinprovider/sensor_common/frame_images.h"

namespace torven::veinprovider {

bool HoldFrames(platform::SecureBytes& buffer, std::size_t size) {
  if (buffer.size() >= size) return true;
  try {
    // Dropping the old block first means the resize has no old frames to carry over into the new
    // one.
    buffer = platform::SecureBytes();
    buffer.resize(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

std::optional<sensor::SensorCommandPacket> CapturePacket(std::size_t count, const std::uint8_t* parameters) {
  // Byte 0 is the frame count; the parameters follow from byte 1.
  std::array<std::uint8_t, sensor::kCapturePayloadSize> payload{static_cast<std::uint8_t>(count)};
  std::copy_n(parameters, sensor::kCaptureParameterSize, payload.begin() + 1);
  return sensor::EncodeSensorPacket(sensor::CAPTURE_IMAGE, payload);
}

int DecryptFrameImages(SensorSession& session, std::span<std::uint8_t> frames, std::uint8_t* image) {
  // A failed decryption returns before the copy, so `image` is then left untouched.
  if (const int decrypted = SensorDecryptFrames(session, frames); decrypted != kAesOk) return decrypted;
  CopyFrameImages(frames, image);
  return kSensorResultOk;
}

}  // namespace torven::veinprovider
