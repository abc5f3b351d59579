// Plain placeholder pictures for the logon tiles: a coloured rounded square
// with a sign of what the tile does (a person, a finger, password dots, an
// exclamation mark, a padlock).
#include "platform/ui/tile_pictures.h"

namespace torven::platform::ui {
namespace {

// Each picture starts from Plate, which fills in the palette and paints the square, and then gets
// its shapes from a BitmapPainter over the same bitmap, later shapes covering earlier ones. The
// enum values are palette indices, so a shape's colour is whatever Plate stored at that index.
// TilePictureDrawings hands out the functions by resource id and draws nothing itself.
enum : std::uint8_t { kBackground, kPlate, kSign, kAccent };

Bitmap Plate(std::uint32_t plate_colour) {
  Bitmap bitmap(kTilePictureSide, kTilePictureSide, kBackground);
  bitmap.palette[kBackground] = 0xFFFFFF;
  bitmap.palette[kPlate] = plate_colour;
  bitmap.palette[kSign] = 0xFFFFFF;
  bitmap.palette[kAccent] = 0x2E7D32;
  BitmapPainter(bitmap).FillRoundRect(4, 4, 124, 124, 18, kPlate);
  return bitmap;
}

void Person(BitmapPainter& paint, int dx) {
  paint.FillEllipse(dx + 20, 22, dx + 52, 54, kSign);
  paint.FillRoundRect(dx + 10, 58, dx + 62, 100, 14, kSign);
}

void Finger(BitmapPainter& paint, int dx) {
  paint.FillRoundRect(dx + 40, 18, dx + 72, 110, 16, kSign);
  paint.DrawLine(dx + 48, 50, dx + 64, 62, 3, kAccent);
  paint.DrawLine(dx + 64, 62, dx + 50, 80, 3, kAccent);
  paint.DrawLine(dx + 50, 80, dx + 62, 96, 3, kAccent);
}

Bitmap IdAndFinger() {
  Bitmap bitmap = Plate(0x1565C0);
  BitmapPainter paint(bitmap);
  Person(paint, 0);
  // The offset 44 puts the bar at x 84 to 116, clear of the person, whose body ends at 62.
  Finger(paint, 44);
  return bitmap;
}

Bitmap FingerOnly() {
  Bitmap bitmap = Plate(0x00838F);
  BitmapPainter paint(bitmap);
  Finger(paint, 8);
  return bitmap;
}

Bitmap IdAndPassword() {
  Bitmap bitmap = Plate(0x455A64);
  BitmapPainter paint(bitmap);
  Person(paint, 0);
  // Dots 12 wide, 16 apart: x 70 to 82, 86 to 98 and 102 to 114.
  for (int i = 0; i < 3; ++i) paint.FillEllipse(70 + i * 16, 80, 82 + i * 16, 92, kSign);
  return bitmap;
}

Bitmap Emergency() {
  Bitmap bitmap = Plate(0xC62828);
  BitmapPainter paint(bitmap);
  paint.FillRoundRect(54, 22, 74, 84, 8, kSign);
  paint.FillEllipse(54, 92, 74, 112, kSign);
  return bitmap;
}

Bitmap Lock() {
  Bitmap bitmap = Plate(0x6D4C41);
  BitmapPainter paint(bitmap);
  paint.FillEllipse(38, 20, 90, 72, kSign);
  // The order matters: this oval hollows the first into a ring, the band below wipes the ring from
  // y 46 to 56, and the body covers the rest of it. The keyhole comes last, or the body would hide
  // it.
  paint.FillEllipse(50, 32, 78, 60, kPlate);
  paint.FillRect(38, 46, 90, 56, kPlate);
  paint.FillRoundRect(30, 56, 98, 108, 8, kSign);
  paint.FillEllipse(58, 70, 70, 82, kPlate);
  return bitmap;
}

}  // namespace

std::map<std::uint32_t, ResourceSet::Drawing> TilePictureDrawings() {
  return {{kTileBitmapIdAndFinger, IdAndFinger},
          {kTileBitmapFinger, FingerOnly},
          {kTileBitmapIdAndPassword, IdAndPassword},
          {kTileBitmapEmergency, Emergency},
          {kTileBitmapLock, Lock}};
}

}  // namespace torven::platform::ui
