// Area resampling: scales a window of an image to the pattern size by
// averaging, for each output pixel, exactly the part of the source it
// covers (integer weights, no rounding until the final division).
#pragma once

#include <cstdint>

namespace torven::imaging {

struct ResampleWindow {
  int first_column = 0;
  int first_row = 0;
  int columns = 0;  // span d, at least 1
  int rows = 0;     // e, at least 1
};

// Scales `window` of `source` (`stride` columns, `source_height` rows; parts
// of the window outside the image add nothing) into `output` of
// out_columns x out_rows. Returns 0, or -1 when a size is not positive or
// the window is more than six times the output in either direction.
int ResampleArea(const std::uint8_t* source, int stride, int source_height, const ResampleWindow& window,
                 std::uint8_t* output, int out_columns, int out_rows);

}  // namespace torven::imaging
