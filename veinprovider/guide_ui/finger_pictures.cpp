#include "veinprovider/guide_ui/finger_pictures.h"

#include <algorithm>

namespace torven::veinprovider::guide_ui {
namespace {

using platform::ui::Bitmap;
using platform::ui::BitmapPainter;

enum Colour : std::uint8_t {
  kBackground,
  kSensorBody,
  kSensorTop,
  kGroove,
  kSkin,
  kSkinShadow,
  kNail,
  kLight,
  kPaleLight,
  kMark,
  kArrow,
  kWhite,
};

void SetPalette(Bitmap& bitmap, GuidePurpose purpose) {
  bitmap.palette[kBackground] = 0xF4F7FB;
  bitmap.palette[kSensorBody] = 0x3C4046;
  bitmap.palette[kSensorTop] = 0x5E646C;
  bitmap.palette[kGroove] = 0x25282C;
  bitmap.palette[kSkin] = 0xF2C6A0;
  bitmap.palette[kSkinShadow] = 0xD49A76;
  bitmap.palette[kNail] = 0xFBE6D8;
  bitmap.palette[kLight] = 0xD8436A;
  bitmap.palette[kPaleLight] = 0xF5C9D5;
  bitmap.palette[kMark] = purpose == GuidePurpose::kEnrol ? 0x2B6CD8 : 0x2E9E4F;
  bitmap.palette[kArrow] = 0x8E98A4;
  bitmap.palette[kWhite] = 0xFFFFFF;
}

// Proportions of the picture, so both picture sizes look alike.
struct Scale {
  int width;
  int height;
  int X(int permille) const { return width * permille / 1000; }
  int Y(int permille) const { return height * permille / 1000; }
};

void DrawSensor(BitmapPainter& painter, const Scale& s) {
  painter.FillRoundRect(s.X(120), s.Y(640), s.X(880), s.Y(880), s.Y(40), kSensorBody);
  painter.FillRect(s.X(140), s.Y(620), s.X(760), s.Y(660), kSensorTop);
  painter.FillRect(s.X(300), s.Y(630), s.X(640), s.Y(650), kGroove);  // the light window
  painter.FillRoundRect(s.X(760), s.Y(500), s.X(860), s.Y(660), s.Y(30), kSensorBody);  // fingertip stop
}

// The finger lies along the sensor with its tip at the stop; `lift` raises it.
void DrawFinger(BitmapPainter& painter, const Scale& s, int lift) {
  const int thickness = s.Y(150);
  const int bottom = s.Y(620) - lift;
  const int top = bottom - thickness;
  painter.FillRoundRect(s.X(60), top + thickness / 6, s.X(770), bottom + thickness / 6, thickness / 2, kSkinShadow);
  painter.FillRoundRect(s.X(60), top, s.X(760), bottom, thickness / 2, kSkin);
  painter.FillEllipse(s.X(640), top + thickness / 8, s.X(740), top + thickness / 2, kNail);
}

// An arrow in the gap between the finger and the sensor, pointing down.
void DrawDownArrow(BitmapPainter& painter, const Scale& s, int from_y, int tip_y) {
  const int x = s.X(420);
  const int thickness = std::max(2, s.X(12));
  painter.DrawLine(x, from_y, x, tip_y, thickness, kArrow);
  painter.DrawLine(x - s.X(40), tip_y - s.Y(50), x, tip_y, thickness, kArrow);
  painter.DrawLine(x + s.X(40), tip_y - s.Y(50), x, tip_y, thickness, kArrow);
}

// The sensor's light shining up through the resting finger.
void DrawLight(BitmapPainter& painter, const Scale& s) {
  painter.FillEllipse(s.X(260), s.Y(300), s.X(680), s.Y(660), kPaleLight);
  for (int ray = 0; ray < 5; ++ray) {
    const int x = s.X(320 + ray * 75);
    painter.DrawLine(x, s.Y(620), x + s.X((ray - 2) * 30), s.Y(330), std::max(2, s.X(8)), kLight);
  }
}

// A round mark in the purpose's colour, top right, clear of the finger; with
// a tick once the finger rests.
void DrawMark(BitmapPainter& painter, const Scale& s, bool resting) {
  const int size = std::min(s.X(140), s.Y(170));
  const int left = s.X(960) - size;
  const int top = s.Y(40);
  painter.FillEllipse(left, top, left + size, top + size, kMark);
  if (!resting) return;
  const int thickness = std::max(2, size / 10);
  painter.DrawLine(left + size / 4, top + size / 2, left + size * 2 / 5, top + size * 7 / 10, thickness, kWhite);
  painter.DrawLine(left + size * 2 / 5, top + size * 7 / 10, left + size * 3 / 4, top + size * 3 / 10, thickness, kWhite);
}

}  // namespace

Bitmap DrawFingerPlacement(int width, int height, int frame, int frames, GuidePurpose purpose) {
  Bitmap bitmap(width, height, kBackground);
  SetPalette(bitmap, purpose);
  BitmapPainter painter(bitmap);
  const Scale s{width, height};
  // The last frame holds the finger in the light; the one before rests it;
  // the others bring it down step by step.
  const int rest_frame = frames - 2;
  const int steps_left = std::max(0, rest_frame - frame);
  const bool lit = frame == frames - 1;
  if (lit) DrawLight(painter, s);
  DrawSensor(painter, s);
  const int lift = steps_left * s.Y(90);
  DrawFinger(painter, s, lift);
  if (steps_left > 0) DrawDownArrow(painter, s, s.Y(620) - lift + s.Y(60), s.Y(600));
  DrawMark(painter, s, steps_left == 0);
  return bitmap;
}

}  // namespace torven::veinprovider::guide_ui
