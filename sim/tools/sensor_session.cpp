/*
 * Runs one complete exchange with a freshly plugged simulated sensor and stops at the first
 * failing step. Commands are encoded into packets, written through the driver handle and answered
 * through exact-size reads. Authentication fills a session that the frame decryption then depends
 * on, so that order is fixed. The decrypted image is compared with the one the simulated firmware
 * kept, which checks the whole path before the finger is measured.
 */
#include "sim/tools/sensor_session.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>

#include "platform/device_manager.h"
#include "sensor/sensor_codec.h"
#include "sim/finger/finger_band.h"
#include "sim/tools/sensor_machine.h"
#include "veinprovider/sensor_auth/sensor_auth.h"
#include "veinprovider/sensor_common/frame_images.h"

namespace torven::sim::tools {
namespace {

using platform::SecureBytes;

// One command transaction over the driver's raw pipe requests: the packet
// in one write, the reply read piece by piece.
veinprovider::SensorSendCommand PipeTransactions(platform::devices::DeviceHandle& handle) {
  // The returned function keeps a reference to the handle, so the handle must outlive it.
  return [&handle](std::span<const std::uint8_t> packet, SecureBytes& reply) -> std::optional<std::uint8_t> {
    const auto written = handle.IoControl(sensor::IOCTL_SENSOR_WRITE_PIPE, packet, {});
    if (!platform::NtSuccess(written.status)) return std::nullopt;
    auto read_exact = [&handle](std::span<std::uint8_t> into) {
      const auto read = handle.IoControl(sensor::IOCTL_SENSOR_READ_PIPE, {}, into);
      // The driver reports a short read as success, so the count is compared as well; a piece that
      // comes back incomplete fails the reply.
      return platform::NtSuccess(read.status) && read.information == into.size();
    };
    return sensor::ReadSensorReply(read_exact, reply);
  };
}

std::optional<std::uint8_t> Command(const veinprovider::SensorSendCommand& send, std::uint8_t code,
                                    std::span<const std::uint8_t> payload, SecureBytes& reply) {
  // Nothing is returned both when the packet cannot be encoded and when the transfer fails.
  // Callers compare with 0, and an empty optional is unequal to 0, so one test covers these cases
  // and a nonzero result.
  const auto packet = sensor::EncodeSensorPacket(code, payload);
  return packet ? send(packet->Bytes(), reply) : std::nullopt;
}

// Each byte adds two digits and a space, and the last space is removed: 01 and ab give "01 ab".
// Empty input stays empty, hence the test before pop_back.
std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  char digits[4];
  for (const std::uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02x ", byte);
    text += digits;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

int Fail(std::ostream& err, const std::string& step) {
  err << "trvsim: " << step << '\n';
  return 1;
}

}  // namespace

int RunSensorSession(const SessionOptions& options, std::ostream& out, std::ostream& err) {
  auto machine = SensorMachine::Start(options.sensor, options.driver, out, err);
  if (!machine) return 1;
  platform::devices::DeviceManager& manager = machine->Manager();

  const auto paths = manager.ListInterfaces(sensor::GUID_DEVINTERFACE_SENSOR_KMDF);
  out << "device interfaces of class " << platform::GuidText(sensor::GUID_DEVINTERFACE_SENSOR_KMDF) << ":\n";
  for (const std::string& path : paths) out << "  " << path << '\n';
  if (paths.empty()) return Fail(err, "no device interface listed");
  // Declared after the machine, so the handle is destroyed before the machine that provides its
  // device manager.
  auto handle = manager.Open(paths.front());
  if (!handle) return Fail(err, "cannot open " + paths.front());
  const auto send = PipeTransactions(**handle);

  SecureBytes reply;
  if (Command(send, sensor::RESET, {}, reply) != 0 || reply.size() != 1) return Fail(err, "RESET failed");
  out << "RESET: sensor type " << Hex(reply) << '\n';
  if (Command(send, sensor::GET_INFO, {}, reply) != 0) return Fail(err, "GET_INFO failed");
  out << "GET_INFO: " << Hex(reply) << '\n';

  veinprovider::SensorSession session;
  if (veinprovider::SensorAuthenticateAnyKey(session, send) != 0) {
    return Fail(err, "the sensor proved no key of the installed key table");
  }
  out << "authenticated: the sensor proved key number " << session.key_number << '\n';

  // The first byte is 1 and the LED powers follow from index 1; the default options give 1, 64,
  // 64, 64, 0. Bytes after these, if there are any, stay zero.
  std::array<std::uint8_t, sensor::kCapturePayloadSize> capture{1};
  std::ranges::copy(options.leds, capture.begin() + 1);
  if (Command(send, sensor::CAPTURE_IMAGE, capture, reply) != 0 || reply.size() != sensor::kFrameSize) {
    return Fail(err, "CAPTURE_IMAGE failed");
  }
  // Decrypts in place: from here on reply holds the plain frame.
  if (veinprovider::SensorDecryptFrames(session, reply) != 0) return Fail(err, "cannot decrypt the frame");
  SecureBytes image(sensor::kImageSize);
  veinprovider::CopyFrameImages(reply, image.data());
  const auto sources = machine->Firmware().LastSourceImages();
  // The firmware must have kept exactly one source image, and it must match byte for byte; the
  // count is tested first because front() needs an element.
  const bool same = sources.size() == 1 && sources.front() == image;
  // The unary plus promotes a one-byte power to int, which the stream prints as a number instead
  // of a character.
  out << "CAPTURE_IMAGE with LED powers " << +options.leds[0] << ',' << +options.leds[1] << ',' << +options.leds[2]
      << ',' << +options.leds[3] << ": one frame of " << sensor::kFrameSize
      << " bytes, decrypted; equal to the sensor's own image: " << (same ? "yes" : "NO") << '\n';
  if (!same) return Fail(err, "the decrypted frame differs from the sensor's image");

  const FingerBand band = MeasureFingerBand(image);
  out << std::fixed << std::setprecision(1);
  if (!ShowsAFinger(band)) {
    out << "finger band: none (no finger on the sensor; mean grey " << band.mean_inside << ")\n";
    // An empty sensor is a valid result, so the session still succeeds.
    return 0;
  }
  out << "finger band: " << band.columns << " of " << sensor::kImageWidth << " columns lit at row 71\n"
      << "  thickness " << band.mean_thickness << " rows (min " << band.min_thickness << ", max "
      << band.max_thickness << ")\n"
      << "  borders between rows " << band.top_row << " and " << band.bottom_row
      << (band.touches_edge ? ", touching an image edge" : ", clear of the image edges") << '\n'
      << "  mean grey " << band.mean_inside << " inside, " << band.mean_outside << " outside\n";
  return 0;
}

}  // namespace torven::sim::tools
