#include "veinprovider/imaging/outline_analysis.h"

#include <algorithm>
#include <array>

#include "veinprovider/imaging/image_format.h"

namespace torven::imaging {
namespace {

constexpr int kW = kImageWidth;
constexpr int kH = kImageHeight;
constexpr int kFirstColumn = 37;
constexpr int kLastColumn = 206;
constexpr int kFirstRow = 31;
constexpr int kLastRow = 110;
constexpr int kBright = 240;
constexpr int kBandRow = 71;
constexpr int kDark = 29;

struct Run {
  int length = 0;
  int line = 0;   // column of a vertical run, row of a horizontal one
  int start = 0;  // first row of a vertical run, first column of a horizontal one
};

// The three longest runs seen: the first three fill the slots, then a run
// replaces the first of the shortest kept when it is strictly longer.
class LongestRuns {
 public:
  void Offer(const Run& run) {
    if (count_ < 3) {
      runs_[count_++] = run;
      return;
    }
    Run* shortest = &runs_[0];
    for (Run& kept : runs_) {
      if (kept.length < shortest->length) shortest = &kept;
    }
    if (run.length > shortest->length) *shortest = run;
  }
  int count() const { return count_; }
  const Run& operator[](int i) const { return runs_[i]; }

 private:
  std::array<Run, 3> runs_{};
  int count_ = 0;
};

// Runs of bright pixels along `line` from `first` to `last`; `at(i)` reads
// position i. A run still open at `last` ends at last + 1.
template <class Reader>
void CollectRuns(int line, int first, int last, Reader at, LongestRuns& runs) {
  int start = -1;
  for (int i = first; i <= last; ++i) {
    const bool bright = at(i) > kBright;
    if (bright && start < 0) start = i;
    if (!bright && start >= 0) {
      runs.Offer({i - start, line, start});
      start = -1;
    }
  }
  if (start >= 0) runs.Offer({last + 1 - start, line, start});
}

std::uint8_t Pixel(std::span<const std::uint8_t> image, int x, int y) { return image[static_cast<std::size_t>(y) * kW + x]; }

// Rows a (up) and b (down) where the finger band at column cx ends: walking
// from row 71 while the pixel is brighter than 29, within rows 31..111.
void BandAt(std::span<const std::uint8_t> image, int cx, int& a, int& b) {
  a = kBandRow;
  while (a > kFirstRow && Pixel(image, cx, a) > kDark) --a;
  b = kBandRow;
  while (b < kLastRow + 1 && Pixel(image, cx, b) > kDark) ++b;
}

int Judge(std::span<const std::uint8_t> image, OutlineResult& r) {
  if (!FindBrightSpot(image, r.blob)) return kOutlineNoSpot;
  const int width = r.blob.right - r.blob.left;
  const int height = r.blob.bottom - r.blob.top;
  r.blob_area = width * height;
  if (r.blob_area < 24 || r.blob_area > 180) return kOutlineArea;

  const int cx = r.blob.left + width / 2;
  const int cy = r.blob.top + height / 2;
  r.centre_value = Pixel(image, cx, cy);
  if (r.centre_value <= 249) return kOutlineCentre;

  int a = 0, b = 0;
  BandAt(image, cx, a, b);
  // A dark pixel at row 71 leaves no band at all: too close to a border.
  if (b == a) return kOutlinePosition;
  r.position_ratio = static_cast<double>(std::min(cy - a, b - cy)) / (b - a);
  if (r.position_ratio < 0.1) return kOutlinePosition;

  r.aspect_ratio = static_cast<double>(width) / height;
  if (r.aspect_ratio < 0.4 || r.aspect_ratio > 2.5) return kOutlineAspect;

  const int shift = 3 * width / 2;
  r.comparison = r.blob;
  if ((r.blob.left + r.blob.right) / 2 > 121) {
    r.comparison.left = std::max(r.blob.left - shift, 0);
    r.comparison.right = std::max(r.blob.right - shift, 0);
  } else {
    r.comparison.left = std::min(r.blob.left + shift, kW);
    r.comparison.right = std::min(r.blob.right + shift, kW);
  }
  const double beside = WindowMean(image, r.comparison, 0);
  r.contrast_ratio = beside == 0 ? 0.0 : WindowMean(image, r.blob, kBright) / beside;
  if (r.contrast_ratio < 1.6) return kOutlineContrast;
  return kOutlineSpotFound;
}

}  // namespace

bool FindBrightSpot(std::span<const std::uint8_t> image, PixelRect& spot) {
  if (image.size() < kImageBytes) return false;
  LongestRuns vertical;
  for (int x = kFirstColumn; x <= kLastColumn; ++x) {
    CollectRuns(x, kFirstRow, kLastRow, [&](int y) { return Pixel(image, x, y); }, vertical);
  }
  LongestRuns horizontal;
  for (int y = kFirstRow; y <= kLastRow; ++y) {
    CollectRuns(y, kFirstColumn, kLastColumn, [&](int x) { return Pixel(image, x, y); }, horizontal);
  }
  int best_sum = -1;
  for (int h = 0; h < horizontal.count(); ++h) {
    const Run& hr = horizontal[h];
    for (int v = 0; v < vertical.count(); ++v) {
      const Run& vr = vertical[v];
      const bool cross = vr.start < hr.line && hr.line < vr.start + vr.length && hr.start < vr.line &&
                         vr.line < hr.start + hr.length;
      if (cross && hr.length + vr.length > best_sum) {
        best_sum = hr.length + vr.length;
        spot = {hr.start, vr.start, hr.start + hr.length, vr.start + vr.length};
      }
    }
  }
  return best_sum >= 0;
}

double WindowMean(std::span<const std::uint8_t> image, const PixelRect& rect, int threshold) {
  if (image.size() < kImageBytes) return 0.0;
  const int left = std::max(rect.left, 0);
  const int right = std::min(rect.right, kW);
  const int top = std::max(rect.top, 0);
  const int bottom = std::min(rect.bottom, kH);
  long long sum = 0;
  int count = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const int p = Pixel(image, x, y);
      if (p >= threshold) sum += p, ++count;
    }
  }
  return count == 0 ? 0.0 : static_cast<double>(sum) / count;
}

int AnalyseOutline(std::span<const std::uint8_t> image, OutlineResult& result) {
  result = OutlineResult{};
  if (image.size() < kImageBytes) return kBadArguments;
  result.code = Judge(image, result);
  return result.code == kOutlineSpotFound ? 0 : 1;
}

}  // namespace torven::imaging
