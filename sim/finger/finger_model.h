// The finger model: renders the near-infrared transmission images that the
// simulated K-7 hands out (244 x 142, 8-bit).
//
// Without a finger the light of the sensor window reaches the camera
// directly: the image is bright whatever the LED power. With a finger the
// image shows a band of lit tissue between two dark margins; its borders are
// slightly bowed and wavy, and the finger narrows towards its tip, so they
// are never straight and parallel, and they stay clear of the image edges.
// Veins absorb the light: a network of dark curves, its own for each finger
// (made from the finger's seed). Brightness follows the capture's four LED
// power bytes: byte 2 lights the left of the image, byte 1 its middle, byte
// 0 its right, byte 3 (the reference light) all of it.
//
// Each placement of a finger puts it a few pixels off and slightly turned,
// a little brighter or darker; each frame adds noise and a tremor. Both are
// seeded, so the same finger, placement and frame give the same image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sensor/sensor_device_interface.h"

namespace torven::sim {

inline constexpr std::size_t kImageWidth = sensor::kImageWidth;
inline constexpr std::size_t kImageHeight = sensor::kImageHeight;
using LedPowers = std::array<std::uint8_t, 4>;  // capture parameter bytes 0..3

// Where a finger lies for one placement.
struct FingerPose {
  double shift_x = 0;      // pixels
  double shift_y = 0;      // pixels
  double tilt = 0;         // radians, about the image centre
  double brightness = 1;   // factor
};

class FingerModel {
 public:
  // The finger made from `finger_seed`.
  explicit FingerModel(std::uint64_t finger_seed);

  std::uint64_t Seed() const { return seed_; }

  // The pose of placement number `placement` (seeded by finger and number).
  FingerPose PoseOf(std::uint32_t placement) const;

  // Renders frame `frame` of a placement into `image` (kImageWidth x
  // kImageHeight bytes, rows in order).
  void Render(std::uint32_t placement, std::uint64_t frame, const LedPowers& leds, std::span<std::uint8_t> image) const;

  // The finger's borders (rows, fractional) at an image column for a pose,
  // without noise: for tests and for measuring the model.
  struct Borders {
    double upper = 0;
    double lower = 0;
  };
  Borders BordersAt(const FingerPose& pose, double column) const;

 private:
  struct Shape {
    double centre = 71;       // row of the centre line at the image centre
    double thickness = 90;    // at the image centre
    double taper = 10;        // thickness lost from the left edge to the right edge
    double bow = 2;           // sag of the centre line at the ends
    double wave = 0.8;        // amplitude of the border waviness
    double wave_period = 80;  // pixels
    double wave_phase = 0;
  };

  double CentreAt(double u) const;
  double HalfThicknessAt(double u) const;
  void DrawVeins(std::uint64_t seed);
  double VeinShadeAt(double u, double v) const;

  std::uint64_t seed_;
  Shape shape_;
  // Absorption by veins on a grid in the finger's own coordinates.
  std::vector<float> veins_;
};

// Renders frame `frame` of the empty sensor window.
void RenderEmptyWindow(std::uint64_t frame, const LedPowers& leds, std::span<std::uint8_t> image);

}  // namespace torven::sim
