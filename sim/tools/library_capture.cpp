/*
 * Runs one capture from end to end: lists the sensors, opens the first, prints what it tells about
 * itself, captures the frames and compares them byte for byte with the images the firmware kept.
 * Only when they are equal does it go on to the statistics of each frame and the differences
 * between neighbours. Library calls count as successful when they return 1; a failure in listing,
 * opening or capturing ends the run through Fail, while the descriptive queries do not stop it.
 */
#include "sim/tools/library_capture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <numeric>
#include <string>
#include <vector>

#include "platform/secure_bytes.h"
#include "sensor/sensor_device_interface.h"
#include "sim/finger/finger_band.h"
#include "veinprovider/sensor_common/sensor_interface_api.h"

namespace torven::sim::tools {
namespace {

using veinprovider::SensorDevice;

constexpr std::uint32_t kIdListSize = 1024;  // as the provider lists its units

// Returns the exit status itself, so a caller can report and leave in one statement.
int Fail(std::ostream& err, const std::string& step, int result) {
  char code[16];
  std::snprintf(code, sizeof code, "%d", result);
  err << "trvsim: " << step << " failed with " << code << '\n';
  return 1;
}

// Closes the sensor when the capture ends, as the provider does after a run.
struct OpenSensor {
  // Stays null until the open call fills it in, and the destructor then has nothing to close;
  // after that, every return from the capture closes the sensor.
  SensorDevice* device = nullptr;
  ~OpenSensor() {
    if (device != nullptr) static_cast<void>(veinprovider::SensorClose(device));
  }
};

void PrintFrame(std::ostream& out, std::size_t index, std::span<const std::uint8_t> image) {
  // The image must not be empty: minmax needs an element and the mean divides by the size. The
  // unary plus below prints the grey levels as numbers, where a bare uint8_t would come out as a
  // character.
  const auto [low, high] = std::ranges::minmax(image);
  const double mean = std::accumulate(image.begin(), image.end(), 0.0) / static_cast<double>(image.size());
  const FingerBand band = MeasureFingerBand(image);
  out << "  frame " << index + 1 << ": grey " << +low << " to " << +high << ", mean " << mean;
  if (!ShowsAFinger(band)) {
    out << "; no finger on the sensor\n";
    return;
  }
  out << "; finger band in " << band.columns << " of " << sensor::kImageWidth << " columns, " << band.mean_thickness
      << " rows thick, rows " << band.top_row << " to " << band.bottom_row << ", mean grey " << band.mean_inside
      << " inside and " << band.mean_outside << " outside\n";
}

// Both images must have the same, non-zero length. For example, {10, 20} against {13, 18} gives (3
// + 2) / 2 = 2.5.
double MeanDifference(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
  return sum / static_cast<double>(a.size());
}

}  // namespace

int CaptureThroughLibrary(K7Firmware& firmware, const SessionOptions& options, std::ostream& out, std::ostream& err) {
  std::vector<char> list(kIdListSize);
  std::uint32_t count = 0;
  if (const int listed = veinprovider::SensorEnumDevices(list.data(), kIdListSize, &count); listed != 1) {
    return Fail(err, "SensorEnumDevices", listed);
  }
  out << "SensorEnumDevices: " << count << " sensor(s):";
  std::vector<std::string> ids;
  for (std::uint32_t i = 0; i < count; ++i) {
    const char* id = nullptr;
    // The list starts with an array of pointers held in a char buffer, so each is copied out by
    // memcpy instead of being read through a cast. With 8-byte pointers, entry 2 is at byte 16.
    // The text is then copied into `ids`, which no longer needs the list.
    std::memcpy(&id, list.data() + i * sizeof id, sizeof id);
    ids.emplace_back(id);
    out << ' ' << id;
  }
  out << '\n';
  // A listing can succeed with a count of zero, which is reported here as the library's own
  // no-sensor result.
  if (ids.empty()) return Fail(err, "finding the sensor", veinprovider::kSensorResultNoSensor);

  OpenSensor sensor;
  if (const int opened = veinprovider::SensorOpenById(&sensor.device, ids.front().c_str()); opened != 1) {
    return Fail(err, "SensorOpenById", opened);
  }
  std::array<std::uint16_t, 2> numbers{};  // key number, sensor type
  // The request takes its output address as an integer. Its result is dropped because the numbers
  // are only printed, and they start at zero in case nothing is written.
  static_cast<void>(veinprovider::SensorControl(sensor.device, 6, reinterpret_cast<std::uintptr_t>(numbers.data()), 0));
  std::array<std::uint8_t, 4> info{};
  static_cast<void>(veinprovider::SensorQueryInfo(sensor.device, info.data()));
  char details[160];
  std::snprintf(details, sizeof details, "proved key number %u; sensor type 0x%02x, info bytes %02x %02x",
                numbers[0], numbers[1], info[0], info[1]);
  out << "SensorOpenById(\"" << ids.front() << "\"): open, authenticated: the sensor " << details;
  // Request 24 (the camera chip) is the x64 library's only.
  if (const int chip = veinprovider::SensorControl(sensor.device, 24, 0, 0); chip != veinprovider::kSensorResultUnknownRequest) {
    std::snprintf(details, sizeof details, ", camera chip 0x%04x", static_cast<unsigned>(chip));
    out << details;
  }
  out << '\n';
  out << "pilot LEDs after the driver's power-up: LED 1 mode " << +firmware.Led(0).mode << ", LED 2 mode "
      << +firmware.Led(1).mode << '\n';

  // The LED powers fill the first bytes of the parameter block and the rest stays zero.
  std::array<std::uint8_t, sensor::kCaptureParameterSize> parameters{};
  std::ranges::copy(options.leds, parameters.begin());
  const auto frames = static_cast<std::size_t>(options.frames);
  platform::SecureBytes images(frames * sensor::kImageSize);
  const int captured = veinprovider::SensorCaptureFrames(sensor.device, options.frames, parameters.data(), images.data());
  if (captured != 1) return Fail(err, "SensorCaptureFrames", captured);

  std::vector<std::uint8_t> own;
  // Joined in frame order to match the layout of `images`. The comparison also fails when the
  // lengths differ, so a missing or extra frame counts as a difference.
  for (const auto& image : firmware.LastSourceImages()) own.insert(own.end(), image.begin(), image.end());
  const bool same = std::ranges::equal(own, images);
  out << "SensorCaptureFrames(" << frames << ") with LED powers " << +options.leds[0] << ',' << +options.leds[1] << ','
      << +options.leds[2] << ',' << +options.leds[3] << ": " << frames << " image(s) of " << sensor::kImageWidth
      << " x " << sensor::kImageHeight << ", decrypted and cropped; equal to the sensor's own: "
      << (same ? "yes" : "NO") << '\n';
  // Comes after the line above is printed, so the output shows the NO as well; the 0 is there
  // because no library call gave a result.
  if (!same) return Fail(err, "comparing the images with the sensor's", 0);
  out << std::fixed << std::setprecision(1);
  const std::span<const std::uint8_t> all(images);
  for (std::size_t i = 0; i < frames; ++i) PrintFrame(out, i, all.subspan(i * sensor::kImageSize, sensor::kImageSize));
  // Starts at the second frame and looks back one: three frames give two lines, a single frame
  // gives none.
  for (std::size_t i = 1; i < frames; ++i) {
    out << "  frames " << i << " and " << i + 1 << " differ by "
        << MeanDifference(all.subspan((i - 1) * sensor::kImageSize, sensor::kImageSize),
                          all.subspan(i * sensor::kImageSize, sensor::kImageSize))
        << " grey levels on average (sensor noise and finger tremor)\n";
  }
  return 0;
}

}  // namespace torven::sim::tools
