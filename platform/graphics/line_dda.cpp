#include "platform/line_dda.h"

#include <cstdint>
#include <cstdlib>

namespace torven::platform {

void LineDDA(int x_start, int y_start, int x_end, int y_end, LineDdaProc proc, void* data) {
  if (proc == nullptr) return;
  // 64-bit deltas: the coordinates may span the whole int range.
  const std::int64_t dx = std::int64_t{x_end} - x_start;
  const std::int64_t dy = std::int64_t{y_end} - y_start;
  const std::int64_t adx = std::llabs(dx);
  const std::int64_t ady = std::llabs(dy);
  const bool x_major = adx >= ady;
  const std::int64_t steps = x_major ? adx : ady;
  const std::int64_t minor = x_major ? ady : adx;
  const int major_step = (x_major ? dx : dy) < 0 ? -1 : 1;
  const int minor_step = (x_major ? dy : dx) < 0 ? -1 : 1;

  // Point i lies `(2 i minor + steps) / (2 steps)` minor pixels from the
  // start; the error term carries the remainder of that division.
  std::int64_t error = steps;  // numerator of the rounding, minus 2*steps per minor step
  int x = x_start;
  int y = y_start;
  for (std::int64_t i = 0; i < steps; ++i) {
    proc(x, y, data);
    error += 2 * minor;
    const bool minor_moves = error >= 2 * steps;
    if (minor_moves) error -= 2 * steps;
    if (x_major) {
      x += major_step;
      if (minor_moves) y += minor_step;
    } else {
      y += major_step;
      if (minor_moves) x += minor_step;
    }
  }
}

}  // namespace torven::platform
