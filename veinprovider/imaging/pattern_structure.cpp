#include "veinprovider/imaging/pattern_structure.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

#include "platform/secure_bytes.h"
#include "veinprovider/imaging/image_format.h"
#include "veinprovider/imaging/pattern_planes.h"
#include "veinprovider/imaging/wiped_array.h"

namespace torven::imaging {
namespace {

constexpr int kW = kCropWidth;
constexpr int kH = kPatternRows;
constexpr std::uint8_t kLine = 1;
constexpr std::uint8_t kPeeled = 128;  // marked in the current thinning pass
constexpr std::uint8_t kSkeleton = 255;
constexpr std::uint8_t kEndPoint = 255;
constexpr std::uint8_t kBranchPoint = 127;

// The eight neighbours in ring order: east, north-east, north, north-west,
// west, south-west, south, south-east.
constexpr std::array<int, 8> kRingDx = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr std::array<int, 8> kRingDy = {0, -1, -1, -1, 0, 1, 1, 1};

// Hilditch connectivity number of the ring x1..x8 (x9 = x1).
int Connectivity(const std::array<int, 9>& x) {
  int count = 0;
  for (int k = 0; k < 8; k += 2) {
    if (x[k] == 0 && (x[k + 1] != 0 || x[k + 2] != 0)) ++count;
  }
  return count;
}

bool Peelable(const std::array<int, 9>& x) {
  if (4 - std::abs(x[0]) - std::abs(x[2]) - std::abs(x[4]) - std::abs(x[6]) <= 0) return false;  // not on the border
  int present = 0;
  bool unmarked = false;
  for (int i = 0; i < 8; ++i) {
    present += std::abs(x[i]);
    unmarked = unmarked || x[i] == 1;
  }
  if (present <= 1 || !unmarked || Connectivity(x) != 1) return false;
  // Removing any neighbour peeled in this pass must keep the pixel a bridge
  // of one connection, or the line would break.
  for (int i = 0; i < 8; ++i) {
    if (x[i] != -1) continue;
    std::array<int, 9> without = x;
    without[i] = 0;
    without[8] = without[0];
    if (Connectivity(without) != 1) return false;
  }
  return true;
}

int ThinningPass(std::uint8_t* picture, int width, int height) {
  int peeled = 0;
  for (int y = 1; y < height - 1; ++y) {
    for (int x = 1; x < width - 1; ++x) {
      std::uint8_t& p = picture[y * width + x];
      if (p == 0) continue;
      std::array<int, 9> ring{};
      for (int i = 0; i < 8; ++i) {
        const std::uint8_t v = picture[(y + kRingDy[i]) * width + x + kRingDx[i]];
        ring[i] = v == kPeeled ? -1 : v;
      }
      ring[8] = ring[0];
      if (Peelable(ring)) {
        p = kPeeled;
        ++peeled;
      }
    }
  }
  for (int i = 0; i < width * height; ++i) {
    if (picture[i] == kPeeled) picture[i] = 0;
  }
  return peeled;
}

struct Point {
  int x;
  int y;
};

// A read-only kW x kH picture (skeleton or markers) for segment tracing;
// pixels outside it read as 0.
class Skeleton {
 public:
  explicit Skeleton(const std::uint8_t* pixels) : pixels_(pixels) {}
  std::uint8_t at(int x, int y) const {
    return x >= 0 && x < kW && y >= 0 && y < kH ? pixels_[y * kW + x] : std::uint8_t{0};
  }

  // The first neighbour of `p` in ring order, other than `except`, with a
  // nonzero value.
  std::optional<Point> FirstNeighbour(Point p, std::optional<Point> except = std::nullopt) const {
    return FirstNeighbourWhere(p, except, [](std::uint8_t v) { return v != 0; });
  }

  // The first neighbour of `p` in ring order, other than `except`, holding `value`.
  std::optional<Point> FirstNeighbourOf(Point p, std::uint8_t value, std::optional<Point> except = std::nullopt) const {
    return FirstNeighbourWhere(p, except, [value](std::uint8_t v) { return v == value; });
  }

 private:
  template <class Holds>
  std::optional<Point> FirstNeighbourWhere(Point p, std::optional<Point> except, Holds holds) const {
    for (int i = 0; i < 8; ++i) {
      const Point n{p.x + kRingDx[i], p.y + kRingDy[i]};
      if (except && except->x == n.x && except->y == n.y) continue;
      if (holds(at(n.x, n.y))) return n;
    }
    return std::nullopt;
  }

  const std::uint8_t* pixels_;
};

void MarkEndAndBranchPoints(const Skeleton& skeleton, std::uint8_t* markers) {
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      if (skeleton.at(x, y) != kSkeleton) continue;
      int crossings = 0;
      for (int i = 0; i < 8; ++i) {
        const int j = (i + 1) % 8;
        if (skeleton.at(x + kRingDx[i], y + kRingDy[i]) == 0 &&
            skeleton.at(x + kRingDx[j], y + kRingDy[j]) == kSkeleton) {
          ++crossings;
        }
      }
      if (crossings < 2) markers[y * kW + x] = kEndPoint;
      if (crossings > 2) markers[y * kW + x] = kBranchPoint;
    }
  }
}

// All segments' points one after another; `ends` holds where each ends.
struct SegmentList {
  std::vector<Point, platform::WipingAllocator<Point>> points;
  std::vector<int> ends;

  void Start(Point p) {
    ends.push_back(static_cast<int>(points.size()));
    Add(p);
  }
  void Add(Point p) {
    points.push_back(p);
    ends.back() = static_cast<int>(points.size());
  }
};

class SegmentTracer {
 public:
  // Consumes the pixels of `copy` (a copy of the skeleton) as it takes them.
  SegmentTracer(std::uint8_t* copy, const std::uint8_t* markers, SegmentList& out)
      : copy_pixels_(copy), copy_(copy), markers_(markers), out_(out) {}

  void Run() {
    ForEachPixel([&](Point p) {
      if (markers_.at(p.x, p.y) == kEndPoint && copy_.at(p.x, p.y) != 0) FromEndPoint(p);
    });
    ForEachPixel([&](Point p) {
      if (markers_.at(p.x, p.y) == kBranchPoint && copy_.FirstNeighbour(p)) FromBranchPoint(p);
    });
    ForEachPixel([&](Point p) {
      if (copy_.at(p.x, p.y) != 0) AroundLoop(p);
    });
  }

 private:
  template <class Visit>
  static void ForEachPixel(Visit visit) {
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) visit(Point{x, y});
    }
  }

  void Consume(Point p) { copy_pixels_[p.y * kW + p.x] = 0; }
  void Take(Point p) {
    out_.Add(p);
    Consume(p);
  }

  std::optional<Point> TouchedBranch(Point p, std::optional<Point> except = std::nullopt) const {
    return markers_.FirstNeighbourOf(p, kBranchPoint, except);
  }

  // From an end point along the line until it meets a branch point.
  void FromEndPoint(Point p) {
    out_.Start(p);
    Consume(p);
    Point current = p;
    if (!TouchedBranch(current)) {
      while (const auto next = copy_.FirstNeighbour(current)) {
        Take(*next);
        current = *next;
        if (TouchedBranch(current)) break;
      }
    }
    if (const auto branch = TouchedBranch(current)) Take(*branch);
  }

  // From a branch point along what is left until it meets another branch
  // point. The start itself does not end the walk: its first step always
  // touches it, and stopping there would cut every line between two branch
  // points into a three-point stub and leave the rest to the loop pass.
  void FromBranchPoint(Point p) {
    out_.Start(p);
    Consume(p);
    Point current = p;
    for (;;) {
      if (const auto branch = TouchedBranch(current, p)) {
        Take(*branch);
        return;
      }
      const auto next = copy_.FirstNeighbour(current);
      if (!next) return;
      Take(*next);
      current = *next;
    }
  }

  // Lines without ends (loops, leftovers): walk and close onto the start.
  void AroundLoop(Point p) {
    out_.Start(p);
    Point current = p;
    while (const auto next = copy_.FirstNeighbour(current, p)) {
      Take(*next);
      current = *next;
    }
    if (std::abs(current.x - p.x) <= 1 && std::abs(current.y - p.y) <= 1 &&
        (current.x != p.x || current.y != p.y)) {
      Take(p);
    }
  }

  std::uint8_t* copy_pixels_;
  Skeleton copy_;
  Skeleton markers_;
  SegmentList& out_;
};

// Traces the skeleton in `copy` into `out`, consuming its pixels.
void TraceSegments(std::uint8_t* copy, const std::uint8_t* markers, SegmentList& out) {
  SegmentTracer(copy, markers, out).Run();
}

int ClassOf(double mean_square) {
  if (mean_square < 26.5) return 0;
  if (mean_square < 34.2) return 1;
  if (mean_square < 60.0) return 2;
  return 3;
}

SegmentStats StatsOf(const SegmentList& list) {
  SegmentStats stats;
  stats.segments = static_cast<int>(list.ends.size());
  std::vector<int> lengths;
  lengths.reserve(list.ends.size());
  int begin = 0;
  for (const int end : list.ends) {
    lengths.push_back(end - begin);
    begin = end;
  }
  stats.longest = *std::max_element(lengths.begin(), lengths.end());
  stats.shortest = *std::min_element(lengths.begin(), lengths.end());
  stats.mean_length = static_cast<int>(list.points.size() / list.ends.size());
  // Sums over the lengths below the longest one.
  double s0 = 0, s1 = 0, s2 = 0;
  for (const int k : lengths) {
    if (k >= stats.longest) continue;
    s0 += 1;
    s1 += 1.0 / (double{1} * k * k);
    s2 += double{1} * k * k;
  }
  if (s0 > 0) {
    stats.mean_inverse_square = s1 / s0;
    stats.mean_square = s2 / s0;
  }
  return stats;
}

}  // namespace

int ThinPattern(std::span<std::uint8_t> picture, int width, int height) {
  if (width < 3 || height < 3 || width > 640 || height > 480 ||
      picture.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return kBadArguments;
  }
  std::uint8_t* pixels = picture.data();
  for (int i = 0; i < width * height; ++i) pixels[i] = pixels[i] > 195 ? kLine : 0;
  while (ThinningPass(pixels, width, height) > 0) {
  }
  for (int i = 0; i < width * height; ++i) pixels[i] = pixels[i] == kLine ? kSkeleton : 0;
  return 0;
}

int ClassifyPatternStructure(std::span<const std::uint32_t> vein, std::span<const std::uint32_t> background,
                             int width, int height, SegmentStats& stats) {
  if (width < kMinPatternWidth || width > kMaxPatternWidth || height != kPatternRows) return kStructureNoSegments;
  VeinPatternImage unpacked;
  if (UnpackPatternPlanes(vein, background, width, height, unpacked.pixels.bytes, unpacked.width, unpacked.height) !=
      0) {
    return kStructureNoSegments;
  }
  WipedArray<kCropBytes> skeleton;
  int crop_width = 0, crop_height = 0;
  if (CropCentre64(unpacked.pixels.bytes, unpacked.width, unpacked.height, skeleton.bytes, crop_width, crop_height) !=
      0) {
    return kStructureNoMemory;
  }
  if (ThinPattern(skeleton.bytes, kW, kH) != 0) return kStructureNoSegments;

  WipedArray<kCropBytes> markers;
  MarkEndAndBranchPoints(Skeleton(skeleton.bytes.data()), markers.bytes.data());
  WipedArray<kCropBytes> copy;
  copy.bytes = skeleton.bytes;
  try {
    SegmentList segments;
    segments.points.reserve(kCropBytes);
    TraceSegments(copy.bytes.data(), markers.bytes.data(), segments);
    if (segments.ends.empty()) return kStructureNoSegments;
    stats = StatsOf(segments);
  } catch (const std::bad_alloc&) {
    return kStructureNoMemory;
  }
  return ClassOf(stats.mean_square);
}

}  // namespace torven::imaging
