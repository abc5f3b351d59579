/*
 * Builds a finger from a seed and renders it as a grey image, pixel by pixel. The constructor
 * draws the outline first and then the veins, which are placed relative to that outline and stored
 * as a grid in the finger's own coordinates. Rendering works backwards: each image pixel is
 * shifted and turned into those coordinates, where outline and grid tell how much light gets
 * through. MixSeed splits the finger's seed into separate streams: 0 for shape, 1 for veins, 2 for
 * poses and 3 for frame noise.
 */
#include "sim/finger/finger_model.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include "sim/sim_random.h"

namespace torven::sim {
namespace {

constexpr double kCentreColumn = (kImageWidth - 1) / 2.0;  // 121.5
constexpr double kCentreRow = 71;
// Shift and tilt let image corners look up points about 9 pixels outside the image, so the grid
// must reach further than that.
constexpr int kGridMargin = 24;  // the vein grid reaches this far past the image
constexpr int kGridWidth = static_cast<int>(kImageWidth) + 2 * kGridMargin;
constexpr int kGridHeight = static_cast<int>(kImageHeight) + 2 * kGridMargin;

// Light: three LEDs along the finger (parameter bytes 0, 1, 2 at the right,
// middle and left) and the reference light over the whole window (byte 3).
constexpr double kLedColumns[3] = {179, 121.5, 79};
// Gaussian deviation in columns: 70 columns from an LED, 0.35 + 0.65 * 0.607 = 0.74 of its light
// is left.
constexpr double kLedSpread = 70;
constexpr double kLedDiffuse = 0.35;  // share of an LED's light spread over the whole window
constexpr double kLedGain = 1.0;
constexpr double kReferenceGain = 4.4;
constexpr double kBackground = 0.04;  // light scattered round the finger
constexpr double kNoise = 1.2;

// Sums the four sources in pixel units. With only byte 1 at 100, column 121.5 gets 100 and column
// 51.5 about 74.
double LightAt(const LedPowers& leds, double column) {
  double light = 0;
  for (int i = 0; i < 3; ++i) {
    const double d = (column - kLedColumns[i]) / kLedSpread;
    light += kLedGain * leds[i] * (kLedDiffuse + (1 - kLedDiffuse) * std::exp(-0.5 * d * d));
  }
  // Runs from -1 to 1 over the image, so the reference light loses 15% at the first and last
  // column.
  const double edge = (column - kCentreColumn) / kCentreColumn;
  return light + kReferenceGain * leds[3] * (1 - 0.15 * edge * edge);
}

// Clamps before the cast, because noise can push a value below 0 or above 255 and the cast would
// wrap it.
std::uint8_t ToPixel(double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

// A vein's path, one point per column step. The position across is a share of the half thickness,
// so veins follow the finger's bow and taper.
struct VeinTrace {
  std::vector<std::pair<double, double>> points;  // (column u, across s in -1..1)
  double width = 2;                               // Gaussian deviation in pixels
  double depth = 0.2;                             // absorbed share at the vein's middle
};

// Walks one point per grid column, 292 in all, by adding small random changes to the slope and the
// slope to the position.
VeinTrace MainVein(SimRandom& random) {
  VeinTrace trace{{}, random.Range(1.8, 3.2), random.Range(0.18, 0.32)};
  double s = random.Range(-0.6, 0.6);
  double slope = random.Range(-0.02, 0.02);
  for (int u = -kGridMargin; u < static_cast<int>(kImageWidth) + kGridMargin; ++u) {
    // Veins wander, and bend back before they reach the finger's border.
    const double pull = std::abs(s) > 0.6 ? -0.0015 * std::copysign(1.0, s) : 0.0;
    // The slope limit comes to about 1.6 rows per column at a half thickness of 45. The pull
    // starts beyond 0.6; the clamp at 0.85 is the hard stop.
    slope = std::clamp(slope + 0.0024 * random.Normal() + pull, -0.036, 0.036);
    s = std::clamp(s + slope, -0.85, 0.85);
    trace.points.emplace_back(u, s);
  }
  return trace;
}

// Walks left or right from a point of another vein. That vein needs at least 60 points, or the
// range for the start is inverted; a main vein's 292 points give starts from 30 to 262, which are
// columns 6 to 238.
VeinTrace Branch(SimRandom& random, const VeinTrace& from, double width, double depth, int min_length,
                 int max_length) {
  VeinTrace trace{{}, width, depth};
  const std::size_t start = static_cast<std::size_t>(random.Int(30, static_cast<int>(from.points.size()) - 30));
  // A copy of the point, so the walk below leaves the parent vein as it is.
  auto [u, s] = from.points[start];
  const double along = random.Uniform() < 0.5 ? -1 : 1;
  double slope = random.Range(0.01, 0.04) * (random.Uniform() < 0.5 ? -1 : 1);
  const int length = random.Int(min_length, max_length);
  // A branch ends early at the border. If it starts at the clamp value 0.85 it has no points, and
  // DrawVeins then draws nothing for it.
  for (int step = 0; step < length && std::abs(s) < 0.85; ++step) {
    u += along;
    slope += 0.002 * random.Normal();
    s += slope;
    trace.points.emplace_back(u, s);
  }
  return trace;
}

}  // namespace

// The draws share one stream, so adding or moving one changes the finger that a seed gives. The
// shape must be complete before DrawVeins, which calls CentreAt and HalfThicknessAt.
FingerModel::FingerModel(std::uint64_t finger_seed) : seed_(finger_seed) {
  SimRandom random(MixSeed(finger_seed, 0));
  shape_.centre = kCentreRow + random.Range(-3, 3);
  shape_.thickness = random.Range(80, 100);
  shape_.taper = random.Range(18, 24);
  shape_.bow = random.Range(0.5, 1.5) * (random.Uniform() < 0.5 ? -1 : 1);
  shape_.wave = random.Range(0.6, 1.1);
  shape_.wave_period = random.Range(60, 110);
  shape_.wave_phase = random.Range(0, 2 * std::numbers::pi);
  DrawVeins(MixSeed(finger_seed, 1));
}

// The bow adds nothing at the middle column and its full amount at both ends; a positive bow moves
// the ends down the image.
double FingerModel::CentreAt(double u) const {
  const double x = (u - kCentreColumn) / kCentreColumn;
  return shape_.centre + shape_.bow * x * x +
         0.5 * shape_.wave * std::sin(2 * std::numbers::pi * u / shape_.wave_period + shape_.wave_phase);
}

// Thickness 90 and taper 20 give about 50 at the left edge and 40 at the right. The ripple has
// another period and phase than the centre line's wave, so the two borders don't run parallel.
// With the drawn ranges the result stays well above zero, which Render needs to divide by it.
double FingerModel::HalfThicknessAt(double u) const {
  const double x = (u - kCentreColumn) / kCentreColumn;
  const double ripple = shape_.wave * std::sin(2 * std::numbers::pi * u / (1.3 * shape_.wave_period) + 2 * shape_.wave_phase);
  return (shape_.thickness - 0.5 * shape_.taper * x + ripple) / 2;
}

void FingerModel::DrawVeins(std::uint64_t seed) {
  SimRandom random(seed);
  std::vector<VeinTrace> traces;
  // A few long veins and many branches leaving them at their own angles and
  // bending as they go: fingers differ in where the veins fork and cross,
  // not only in the rows their long veins follow.
  const int mains = random.Int(5, 6);
  for (int i = 0; i < mains; ++i) traces.push_back(MainVein(random));
  const int branches = random.Int(12, 15);
  for (int i = 0; i < branches; ++i) {
    // Branches leave main veins only, which have the length Branch needs. The reference is taken
    // anew each round because push_back may move the elements.
    const VeinTrace& from = traces[static_cast<std::size_t>(random.Int(0, mains - 1))];
    traces.push_back(Branch(random, from, random.Range(1.3, 2.2), random.Range(0.12, 0.22), 30, 90));
  }
  const int capillaries = random.Int(4, 8);
  for (int i = 0; i < capillaries; ++i) {
    const VeinTrace& from = traces[static_cast<std::size_t>(random.Int(0, mains - 1))];
    traces.push_back(Branch(random, from, random.Range(1.0, 1.5), random.Range(0.06, 0.12), 15, 40));
  }

  veins_.assign(static_cast<std::size_t>(kGridWidth) * kGridHeight, 0.0f);
  for (const VeinTrace& trace : traces) {
    // Beyond three deviations less than about 1.2% of the depth is left. A width of 3.2 reaches 10
    // cells.
    const int reach = static_cast<int>(std::ceil(3 * trace.width));
    for (const auto& [u, s] : trace.points) {
      // Position across to row: centre 71, half thickness 45 and s 0.5 give row 93.5.
      const double v = CentreAt(u) + s * HalfThicknessAt(u);
      const int gu = static_cast<int>(std::lround(u)) + kGridMargin;
      const int gv = static_cast<int>(std::lround(v)) + kGridMargin;
      for (int y = std::max(0, gv - reach); y <= std::min(kGridHeight - 1, gv + reach); ++y) {
        for (int x = std::max(0, gu - reach); x <= std::min(kGridWidth - 1, gu + reach); ++x) {
          // Distances are taken from the exact point, not the rounded cell, so the vein keeps its
          // position between pixels.
          const double du = x - kGridMargin - u;
          const double dv = y - kGridMargin - v;
          const double shade = trace.depth * std::exp(-(du * du + dv * dv) / (2 * trace.width * trace.width));
          float& cell = veins_[static_cast<std::size_t>(y) * kGridWidth + x];
          // The maximum, not the sum: neighbouring points of one vein overlap heavily and would
          // otherwise add up far past the vein's depth.
          cell = std::max(cell, static_cast<float>(shade));
        }
      }
    }
  }
}

// Blends the four cells round the point by distance. Fractions 0.25 across and 0.5 down weigh the
// left cells 0.375 each and the right ones 0.125 each.
double FingerModel::VeinShadeAt(double u, double v) const {
  const double gx = u + kGridMargin;
  const double gy = v + kGridMargin;
  // The last column and row are excluded because the blend also reads the cells at x + 1 and y +
  // 1.
  if (gx < 0 || gy < 0 || gx >= kGridWidth - 1 || gy >= kGridHeight - 1) return 0;
  const int x = static_cast<int>(gx);
  const int y = static_cast<int>(gy);
  const double fx = gx - x;
  const double fy = gy - y;
  auto at = [&](int cx, int cy) { return static_cast<double>(veins_[static_cast<std::size_t>(cy) * kGridWidth + cx]); };
  return (1 - fy) * ((1 - fx) * at(x, y) + fx * at(x + 1, y)) + fy * ((1 - fx) * at(x, y + 1) + fx * at(x + 1, y + 1));
}

// Depends only on seed and placement, so poses can be asked for in any order. Render adds its
// tremor to a copy of this pose.
FingerPose FingerModel::PoseOf(std::uint32_t placement) const {
  SimRandom random(MixSeed(MixSeed(seed_, 2), placement));
  FingerPose pose;
  pose.shift_x = random.Range(-6, 6);
  pose.shift_y = random.Range(-4, 4);
  pose.tilt = random.Range(-2, 2) * std::numbers::pi / 180;
  pose.brightness = random.Range(0.93, 1.07);
  return pose;
}

// Applies the pose forwards, turn first and then shift, the reverse of the mapping in Render; a
// change to one needs the same change in the other.
FingerModel::Borders FingerModel::BordersAt(const FingerPose& pose, double column) const {
  // Border points of the finger's own column u land on the image column
  // where the turned finger puts them; a few fixed-point steps find the u.
  const double c = std::cos(pose.tilt);
  const double s = std::sin(pose.tilt);
  auto border = [&](double side) {
    double u = column - pose.shift_x;
    double row = 0;
    for (int i = 0; i < 4; ++i) {
      const double v = CentreAt(u) + side * HalfThicknessAt(u);
      const double du = u - kCentreColumn;
      const double dv = v - kCentreRow;
      const double x = c * du - s * dv + kCentreColumn + pose.shift_x;
      row = s * du + c * dv + kCentreRow + pose.shift_y;
      // Moves u by the column error. At tilt 0 the first step already hits the column; at small
      // tilts the error shrinks quickly.
      u -= x - column;
    }
    return row;
  };
  return {border(-1), border(+1)};
}

void FingerModel::Render(std::uint32_t placement, std::uint64_t frame, const LedPowers& leds,
                         std::span<std::uint8_t> image) const {
  // The loops below write exactly this many bytes, so the caller must pass a buffer of this size.
  assert(image.size() == kImageWidth * kImageHeight);
  FingerPose pose = PoseOf(placement);
  SimRandom random(MixSeed(MixSeed(MixSeed(seed_, 3), placement), frame));
  pose.shift_x += 0.25 * random.Normal();  // the tremor of a finger held still
  pose.shift_y += 0.25 * random.Normal();
  // Drawn once per frame, so the whole image flickers together, unlike the noise drawn for each
  // pixel.
  const double gain = pose.brightness * (1 + 0.006 * random.Normal());
  const double c = std::cos(pose.tilt);
  const double s = std::sin(pose.tilt);
  for (std::size_t y = 0; y < kImageHeight; ++y) {
    for (std::size_t x = 0; x < kImageWidth; ++x) {
      // Undoes the shift first, then the turn about the image centre.
      const double dx = static_cast<double>(x) - kCentreColumn - pose.shift_x;
      const double dy = static_cast<double>(y) - kCentreRow - pose.shift_y;
      const double u = c * dx + s * dy + kCentreColumn;
      const double v = -s * dx + c * dy + kCentreRow;
      const double half = HalfThicknessAt(u);
      const double across = v - CentreAt(u);
      const double depth_in = half - std::abs(across);  // pixels inside the border
      // Softens the border over one pixel: 0.2 pixels inside gives 0.7, half a pixel outside gives
      // 0.
      const double cover = std::clamp(0.5 + depth_in, 0.0, 1.0);
      // The clamp keeps the square root below real for pixels outside the finger.
      const double r = std::clamp(across / half, -1.0, 1.0);
      // Tissue passes all the light at the centre line and 0.62 at the borders; a vein shade of
      // 0.3 leaves 0.7 of that.
      const double tissue = (0.62 + 0.38 * std::sqrt(1 - r * r)) * (1 - VeinShadeAt(u, v));
      const double transmission = cover * tissue + (1 - cover) * kBackground;
      const double value = transmission * LightAt(leds, static_cast<double>(x)) * gain + kNoise * random.Normal();
      image[y * kImageWidth + x] = ToPixel(value);
    }
  }
}

// No finger seed takes part, so the frame number alone picks the noise. With the LEDs at 0 the
// centre is about 224 and the top left corner 224 - 16 = 208.
void RenderEmptyWindow(std::uint64_t frame, const LedPowers& leds, std::span<std::uint8_t> image) {
  assert(image.size() == kImageWidth * kImageHeight);
  SimRandom random(MixSeed(0x454D505459ULL, frame));
  for (std::size_t y = 0; y < kImageHeight; ++y) {
    for (std::size_t x = 0; x < kImageWidth; ++x) {
      const double ex = (static_cast<double>(x) - kCentreColumn) / kCentreColumn;
      const double ey = (static_cast<double>(y) - kCentreRow) / kCentreRow;
      // The window passes the light straight to the camera: bright even when
      // the LEDs are nearly off, a little darker towards the corners.
      const double value = 224 + 0.06 * LightAt(leds, static_cast<double>(x)) - 8 * (ex * ex + ey * ey) +
                           kNoise * random.Normal();
      image[y * kImageWidth + x] = ToPixel(value);
    }
  }
}

}  // namespace torven::sim
