/*
 * Paints the 128-pixel tile pictures from flat shapes. DrawTilePicture makes a bitmap, sets its
 * four colours, adds a band at top and bottom and picks the symbol routines by id. The routines
 * share one painter and use fixed pixel positions, so a later shape covers an earlier one.
 */
#include "logon/resources/tile_pictures.h"

namespace torven::logon {
namespace {

using platform::ui::Bitmap;
using platform::ui::BitmapPainter;

// Palette slots, not colours: DrawTilePicture gives each slot its colour, so a new entry needs a
// palette line there too.
enum : std::uint8_t { kBackground, kFrame, kSymbol, kAccent };

// A finger seen from above with two veins.
void DrawFinger(BitmapPainter& paint) {
  paint.FillRoundRect(46, 18, 82, 112, 18, kSymbol);
  paint.DrawLine(56, 40, 64, 96, 3, kAccent);
  paint.DrawLine(72, 36, 62, 70, 3, kAccent);
}

// A person's head and shoulders, for the kinds that take a name.
void DrawPerson(BitmapPainter& paint) {
  paint.FillEllipse(14, 20, 42, 48, kSymbol);
  paint.FillRoundRect(8, 52, 48, 84, 12, kSymbol);
}

void DrawKey(BitmapPainter& paint) {
  paint.FillEllipse(22, 40, 62, 80, kSymbol);
  // The smaller background disc turns the first one into a ring. The shaft starts at x 60, inside
  // the ring's edge at 62, so no gap shows.
  paint.FillEllipse(34, 52, 50, 68, kBackground);
  paint.FillRect(60, 56, 108, 64, kSymbol);
  paint.FillRect(92, 64, 100, 78, kSymbol);
}

void DrawPadlock(BitmapPainter& paint) {
  paint.FillEllipse(38, 18, 90, 70, kSymbol);
  paint.FillEllipse(48, 28, 80, 60, kBackground);
  // Painted after the ring and from y 50, above the ring's lower edge at 70, so that the upper arc
  // is left as the shackle.
  paint.FillRoundRect(30, 50, 98, 108, 8, kSymbol);
  paint.FillEllipse(58, 68, 70, 80, kAccent);
}

}  // namespace

Bitmap DrawTilePicture(std::uint32_t id) {
  Bitmap bitmap(kTilePictureSize, kTilePictureSize, kBackground);
  bitmap.palette[kBackground] = 0xE8EEF5;
  bitmap.palette[kFrame] = 0x1F4E79;
  bitmap.palette[kSymbol] = 0x2E75B6;
  bitmap.palette[kAccent] = 0xC0392B;
  BitmapPainter paint(bitmap);
  paint.FillRect(0, 0, kTilePictureSize, 4, kFrame);
  paint.FillRect(0, kTilePictureSize - 4, kTilePictureSize, kTilePictureSize, kFrame);
  switch (id) {
    case kBitmapTileKind0:  // name and finger
      DrawPerson(paint);
      DrawFinger(paint);
      break;
    case kBitmapTileKind0 + 1:  // finger alone
      DrawFinger(paint);
      break;
    case kBitmapTileKind0 + 2:  // name and password
      DrawPerson(paint);
      DrawKey(paint);
      break;
    case kBitmapEmergencyTile:
      DrawKey(paint);
      paint.FillRect(100, 20, 108, 40, kAccent);
      paint.FillRect(100, 44, 108, 50, kAccent);
      break;
    // kBitmapLockTile lands here, and so does an id outside the table, which still gets a picture.
    default:
      DrawPadlock(paint);
      break;
  }
  return bitmap;
}

}  // namespace torven::logon
