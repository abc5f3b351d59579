/*
 * Draws the guidance animation at run time, one palette bitmap per frame. DrawPlacementClip calls
 * DrawFrame for each index and collects the results; every measure is a fraction of the width and
 * height, so one routine serves any clip size.
 */
#include "modalhub/VeinModality/dialogs/placement_clip.h"

#include <memory>

namespace torven::vein {
namespace {

using platform::ui::Bitmap;
using platform::ui::BitmapPainter;

// The values index the palette filled in DrawFrame, so a new colour needs an entry there too.
enum : std::uint8_t { kBackground, kSensor, kWindow, kFinger, kNail, kLight };

// Frame `frame` of `frames`: the finger lowered step by step until it lies
// on the sensor's window, which lights up in the last frame.
Bitmap DrawFrame(int frame, int frames, int width, int height) {
  Bitmap picture(width, height, kBackground);
  picture.palette[kBackground] = 0xFFFFFF;
  picture.palette[kSensor] = 0x4A4A4A;
  picture.palette[kWindow] = 0x202020;
  picture.palette[kFinger] = 0xF2C6A0;
  picture.palette[kNail] = 0xF8E0D0;
  picture.palette[kLight] = 0xC0304A;
  BitmapPainter painter(picture);
  const int sensor_top = height * 3 / 4;
  painter.FillRoundRect(width / 8, sensor_top, width * 7 / 8, height - height / 20, height / 20, kSensor);
  const bool laid = frame == frames - 1;
  painter.FillRect(width / 4, sensor_top + height / 40, width * 3 / 4, sensor_top + height / 12,
                   laid ? kLight : kWindow);
  const int finger_height = height / 7;
  const int lowest = sensor_top - finger_height;
  // Multiplying before dividing lands the last frame exactly on the sensor. With height 200 and 7
  // frames, top runs from 20 through 71 in frame 3 to 122, where the 28-pixel finger meets the
  // sensor at 150. A single frame skips the division by zero.
  const int top = frames > 1 ? height / 10 + (lowest - height / 10) * frame / (frames - 1) : lowest;
  painter.FillRoundRect(width / 6, top, width * 5 / 6, top + finger_height, finger_height / 2, kFinger);
  painter.FillRoundRect(width * 5 / 6 - width / 10, top + finger_height / 5, width * 5 / 6 - width / 40,
                        top + finger_height * 4 / 5, finger_height / 5, kNail);
  return picture;
}

}  // namespace

platform::ui::Animation DrawPlacementClip(int frames, int width, int height) {
  platform::ui::Animation clip;
  clip.frame_ms = kPlacementFrameMs;
  for (int frame = 0; frame < frames; ++frame) {
    clip.frames.push_back(std::make_shared<const Bitmap>(DrawFrame(frame, frames, width, height)));
  }
  return clip;
}

}  // namespace torven::vein
