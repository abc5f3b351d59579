// Frame capture: CAPTURE_IMAGE of 1 to 4 frames into the record's frame
// buffer (kept between captures, only grown), one re-authentication when
// the sensor asks for it, then the frames are decrypted under the session
// key and their 244 x 142 images copied out. The frame buffer is zeroed
// after every capture, whatever its outcome.
#include "sensor/sensor_codec.h"
#include "veinprovider/sensor_common/frame_capture.h"
#include "veinprovider/sensor_interface/sensor_transaction.h"

namespace torven::veinprovider {

int SensorCaptureFrames(SensorDevice* device, int frame_count, const std::uint8_t* parameters, std::uint8_t* image) {
  SensorDevice* record = SensorRecordOf(device);
  if (!SensorRecordUsable(record)) return kSensorResultBadDevice;
  record->last_system_error = 0;
  if (frame_count < 1 || frame_count > static_cast<int>(sensor::kMaxCaptureFrames)) return kSensorResultBadArgument;
  if (parameters == nullptr || image == nullptr) return kSensorResultBadArgument;
  const auto count = static_cast<std::size_t>(frame_count);
  const std::size_t frames_size = count * sensor::kFrameSize;
  if (!HoldFrames(record->frame_buffer, frames_size + sensor::kSensorCommandOutputHeader + 1)) return kAesNoMemory;
  const FrameBufferWipe wipe(record->frame_buffer);

  const auto packet = CapturePacket(count, parameters);
  std::optional<sensor::SensorCommandOutputView> reply;
  for (bool first_try = true;; first_try = false) {
    std::size_t information = 0;
    if (!SensorCommand(*record, packet->Bytes(), record->frame_buffer, &information)) return kSensorResultRequestFailed;
    reply = sensor::ParseCommandOutput(std::span(record->frame_buffer).first(information));
    if (!reply) return kSensorResultRequestFailed;
    const bool wants_authentication = reply->status == sensor::kSensorStatusAuthenticate;
    if (!wants_authentication || !first_try || SensorAuthenticateAnyKey(record->session, RecordSender(*record)) != 0) {
      break;
    }
  }
  if (reply->status == sensor::kSensorStatusRetry) return kSensorResultCaptureRetry;
  // Only whole frames, all that were asked for, are handed out.
  if (reply->status != sensor::kSensorStatusSuccess || reply->data.size() != frames_size) {
    return kSensorResultRequestFailed;
  }
  const std::span<std::uint8_t> frames =
      std::span(record->frame_buffer).subspan(sensor::kSensorCommandOutputHeader, frames_size);
  return DecryptFrameImages(record->session, frames, image);
}

}  // namespace torven::veinprovider
