// Frame capture: CAPTURE_IMAGE of 1 to 4 frames, the reply read piecewise
// into the record's frame buffer (kept between captures, only grown), the
// frames decrypted under the session key and their 244 x 142 images copied
// out. The frame buffer is zeroed after every capture, whatever its
// outcome. A status other than 0 is answered as s * 65536 + 1 (status 1 as
// 0x10001: this library does not re-authenticate) with no image.
#include <array>
#include <new>

#include "sensor/sensor_codec.h"
#include "veinprovider/sensor_common/frame_images.h"
#include "veinprovider/sensor_interface_wdm/pipe_transport.h"
#include "veinprovider/sensor_interface_wdm/sensor_transaction.h"

namespace torven::veinprovider {
namespace {

// Zeroes the record's frame buffer when the capture ends (a recovery may
// have replaced it meanwhile: the one the record then holds is zeroed).
class FrameBufferWipe {
 public:
  explicit FrameBufferWipe(SensorDevice& record) : record_(record) {}
  ~FrameBufferWipe() { platform::SecureWipe(record_.frame_buffer.data(), record_.frame_buffer.size()); }
  FrameBufferWipe(const FrameBufferWipe&) = delete;
  FrameBufferWipe& operator=(const FrameBufferWipe&) = delete;

 private:
  SensorDevice& record_;
};

// Grows the frame buffer to `size` bytes (a new block: the old one is
// wiped as it goes); false when memory is short.
bool HoldFrames(platform::SecureBytes& buffer, std::size_t size) {
  if (buffer.size() >= size) return true;
  try {
    buffer = platform::SecureBytes();
    buffer.resize(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

int SensorCaptureFrames(SensorDevice* device, int frame_count, const std::uint8_t* parameters, std::uint8_t* image) {
  SensorDevice* record = SensorRecordOf(device);
  if (!SensorRecordUsable(record)) return kSensorResultBadDevice;
  record->last_system_error = 0;
  if (frame_count < 1 || frame_count > static_cast<int>(sensor::kMaxCaptureFrames)) return kSensorResultBadFrameCount;
  if (parameters == nullptr || image == nullptr) return kSensorResultBadArgument;
  const auto count = static_cast<std::size_t>(frame_count);
  const std::size_t frames_size = count * sensor::kFrameSize;
  if (!HoldFrames(record->frame_buffer, frames_size)) return kSensorResultNoMemory;
  const FrameBufferWipe wipe(*record);

  std::array<std::uint8_t, sensor::kCapturePayloadSize> payload{static_cast<std::uint8_t>(count)};
  std::copy_n(parameters, sensor::kCaptureParameterSize, payload.begin() + 1);
  const auto packet = sensor::EncodeSensorPacket(sensor::CAPTURE_IMAGE, payload);
  const std::span<std::uint8_t> frames = std::span(record->frame_buffer).first(frames_size);
  std::size_t length = 0;
  const int result = SensorTransact(*record, packet->Bytes(), frames, &length);
  if (result != kSensorResultOk) return result;
  // Only whole frames, all that were asked for, are handed out.
  if (length != frames_size) return kSensorResultRequestFailed;
  if (const int decrypted = SensorDecryptFrames(record->session, frames); decrypted != kAesOk) return decrypted;
  CopyFrameImages(frames, image);
  return kSensorResultOk;
}

}  // namespace torven::veinprovider
