// Frame capture: CAPTURE_IMAGE of 1 to 4 frames, the reply read piecewise
// into the record's frame buffer (kept between captures, only grown), the
// frames decrypted under the session key and their 244 x 142 images copied
// out. The frame buffer is zeroed after every capture, whatever its
// outcome. A status other than 0 is answered as s * 65536 + 1 (status 1 as
// 0x10001: this library does not re-authenticate) with no image.
#include "sensor/sensor_codec.h"
#include "veinprovider/sensor_common/frame_capture.h"
#include "veinprovider/sensor_interface_wdm/pipe_transport.h"
#include "veinprovider/sensor_interface_wdm/sensor_transaction.h"

namespace torven::veinprovider {

int SensorCaptureFrames(SensorDevice* device, int frame_count, const std::uint8_t* parameters, std::uint8_t* image) {
  SensorDevice* record = SensorRecordOf(device);
  if (!SensorRecordUsable(record)) return kSensorResultBadDevice;
  record->last_system_error = 0;
  if (frame_count < 1 || frame_count > static_cast<int>(sensor::kMaxCaptureFrames)) return kSensorResultBadFrameCount;
  if (parameters == nullptr || image == nullptr) return kSensorResultBadArgument;
  const auto count = static_cast<std::size_t>(frame_count);
  const std::size_t frames_size = count * sensor::kFrameSize;
  if (!HoldFrames(record->frame_buffer, frames_size)) return kSensorResultNoMemory;
  // A recovery may put a new block in the record meanwhile: that one is zeroed.
  const FrameBufferWipe wipe(record->frame_buffer);

  const auto packet = CapturePacket(count, parameters);
  const std::span<std::uint8_t> frames = std::span(record->frame_buffer).first(frames_size);
  std::size_t length = 0;
  const int result = SensorTransact(*record, packet->Bytes(), frames, &length);
  if (result != kSensorResultOk) return result;
  // Only whole frames, all that were asked for, are handed out.
  if (length != frames_size) return kSensorResultRequestFailed;
  return DecryptFrameImages(record->session, frames, image);
}

}  // namespace torven::veinprovider
