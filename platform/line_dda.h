// LineDDA: walks the pixels of a digital straight line, calling back for each
// point from the start point up to, but not including, the end point (so
// that joined segments draw their shared points once). The walk steps one
// pixel along the longer axis per point and rounds the other coordinate to
// the nearest pixel of the true line, halves away from the start.
#pragma once

#include "platform/export.h"

namespace torven::platform {

using LineDdaProc = void (*)(int x, int y, void* data);

// Calls `proc(x, y, data)` for max(|x_end - x_start|, |y_end - y_start|)
// points in order; nothing for a line of length 0. The callback owns nothing
// of ours; `data` is passed through untouched.
TORVEN_PLATFORM_API void LineDDA(int x_start, int y_start, int x_end, int y_end, LineDdaProc proc,
                                 void* data);

}  // namespace torven::platform
