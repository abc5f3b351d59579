/*
 * Follows pictures from bytes to pixels to the control that shows them. The tests build small BMP
 * and PNG files, write them under the fixture's root, load them and compare both formats with the
 * same four colours. The damaged BMPs start from the well-formed one and have a single field or
 * their length changed, so each refusal has one cause. The later tests put a picture into a static
 * control, following who frees it through replacing, releasing and the control's end, and load
 * tile bitmaps by resource id.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/last_error.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog_logo.h"
#include "platform/ui/picture.h"
#include "platform/ui/static_images.h"
#include "platform/ui/tile_pictures.h"
#include "tests/support/machine_root_fixture.h"

namespace torven::platform::ui {
namespace {

class PictureTest : public testing::MachineRootTest {
 protected:
  // The stream is a temporary that closes at the end of its statement, so the file is complete
  // before the path is returned. Writing a name again replaces the old content.
  std::filesystem::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const auto path = root() / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
};

// Stores the lowest byte first, as BMP fields need: 54 becomes 36 00 00 00 in hex. The four bytes
// must already exist, since the vector is not grown.
void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A 2 x 2 BMP: top row red, green; bottom row blue, white. `bits` 24 or 32;
// `top_down` stores the top row first (negative height).
std::vector<std::uint8_t> Bmp(int bits, bool top_down) {
  // Rows are padded to a multiple of four bytes. At 24 bits, (48 + 31) / 32 * 4 = 8 bytes hold 6
  // bytes of pixels; at 32 bits the 8 bytes are full. Either way the file has 54 + 16 = 70 bytes.
  const std::size_t stride = (2 * bits + 31) / 32 * 4;
  std::vector<std::uint8_t> bytes(54 + stride * 2, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  Put32(bytes, 2, static_cast<std::uint32_t>(bytes.size()));
  // The pixels follow the 14-byte file header and the 40-byte info header directly.
  Put32(bytes, 10, 54);
  Put32(bytes, 14, 40);
  Put32(bytes, 18, 2);
  Put32(bytes, 22, top_down ? static_cast<std::uint32_t>(-2) : 2);
  bytes[26] = 1;
  bytes[28] = static_cast<std::uint8_t>(bits);
  const std::uint32_t rows[2][2] = {{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFFFF}};
  for (int row = 0; row < 2; ++row) {
    // `row` counts in file order and `y` from the top of the picture: bottom-up, the first stored
    // row is y = 1, blue and white.
    const int y = top_down ? row : 1 - row;
    for (int x = 0; x < 2; ++x) {
      std::uint8_t* at = &bytes[54 + stride * row + x * (bits / 8)];
      // Each pixel is stored blue, green, red, so 0xFF0000 becomes 00 00 FF. At 32 bits the fourth
      // byte stays 0.
      at[0] = static_cast<std::uint8_t>(rows[y][x]);
      at[1] = static_cast<std::uint8_t>(rows[y][x] >> 8);
      at[2] = static_cast<std::uint8_t>(rows[y][x] >> 16);
    }
  }
  return bytes;
}

// The ASSERTs stop a failed load or a wrong size before any pixel is read. `what` names the
// variant, since several share this check.
void ExpectTwoByTwo(const Result<Picture>& picture, const std::string& what) {
  ASSERT_TRUE(picture.ok()) << what;
  ASSERT_EQ(picture->width, 2) << what;
  ASSERT_EQ(picture->height, 2) << what;
  EXPECT_EQ(picture->ColourAt(0, 0), 0xFF0000u) << what;
  EXPECT_EQ(picture->ColourAt(1, 0), 0x00FF00u) << what;
  EXPECT_EQ(picture->ColourAt(0, 1), 0x0000FFu) << what;
  EXPECT_EQ(picture->ColourAt(1, 1), 0xFFFFFFu) << what;
}

TEST_F(PictureTest, BmpFilesLoadInEitherRowOrderAndDepth) {
  for (int bits : {24, 32}) {
    for (bool top_down : {false, true}) {
      const std::string what = std::to_string(bits) + (top_down ? " top-down" : " bottom-up");
      ExpectTwoByTwo(LoadPictureFile(Write("p.bmp", Bmp(bits, top_down))), what);
    }
  }
}

TEST_F(PictureTest, PngFilesLoad) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2, 2);
  auto* data = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface));
  // cairo gives the stride in bytes; divided by 4 it counts pixels and can index `data`.
  const int stride = cairo_image_surface_get_stride(surface) / 4;
  data[0] = 0xFF0000;
  data[1] = 0x00FF00;
  data[stride] = 0x0000FF;
  data[stride + 1] = 0xFFFFFF;
  // The pixels were written behind cairo's back, so it must be told before it reads the surface
  // again.
  cairo_surface_mark_dirty(surface);
  const auto path = root() / "p.png";
  ASSERT_EQ(cairo_surface_write_to_png(surface, path.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(surface);
  ExpectTwoByTwo(LoadPictureFile(path), "png");
}

TEST_F(PictureTest, MissingOrMalformedFilesFail) {
  EXPECT_EQ(LoadPictureFile(root() / "none.png").error(), kErrorFileNotFound);
  std::vector<std::uint8_t> cut = Bmp(24, false);
  // The lost byte is only padding of the last stored row; no colour is missing, yet the file must
  // be refused.
  cut.resize(cut.size() - 1);
  std::vector<std::uint8_t> huge = Bmp(24, false);
  // At 24 bits a row of 2^30 pixels has more bits than a 32-bit number can count, so the size must
  // be refused and not wrap round to a small one.
  Put32(huge, 18, 1u << 30);
  std::vector<std::uint8_t> compressed = Bmp(24, false);
  // Offset 30 holds the compression, which Bmp leaves at 0 for plain pixels.
  Put32(compressed, 30, 1);
  std::vector<std::uint8_t> png_header(24, 0);
  const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::copy(std::begin(signature), std::end(signature), png_header.begin());
  // PNG stores width and height highest byte first at 16 and 20, so these two bytes make it 1 x 1.
  // The size is plausible and the refusal has to come from the rest.
  png_header[19] = 1;
  png_header[23] = 1;
  const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
      {"text", {'h', 'e', 'l', 'l', 'o'}},
      {"pixels cut short", cut},
      {"width out of reason", huge},
      {"compressed", compressed},
      {"PNG header alone", png_header},
  };
  for (const auto& [name, bytes] : cases) {
    EXPECT_EQ(LoadPictureFile(Write("bad", bytes)).error(), kErrorInvalidData) << name;
  }
}

// A logo takes the static's place only when its file reads; showing another
// or releasing frees the one before (the leak checker sees any it missed),
// also once the control has gone.
TEST_F(PictureTest, ADialogLogoShowsOnlyAPictureAndFreesWhatItShowed) {
  WindowSpec spec;
  spec.class_name = kStaticClass;
  spec.style = kSsBitmap;
  const Result<WindowHandle> made = CreateWindow(spec);
  ASSERT_TRUE(made.ok());
  OwnedWindow control(*made);
  std::vector<std::uint8_t> cut = Bmp(24, false);
  // Ends inside the 54 bytes of headers, before any pixel.
  cut.resize(40);
  std::vector<std::uint8_t> huge = Bmp(24, false);
  // Claims 2^20 rows where the file holds two.
  Put32(huge, 22, 1u << 20);
  DialogLogo logo;
  for (const auto& [name, bytes] : {std::pair{"text", std::vector<std::uint8_t>{'n', 'o'}}, std::pair{"cut", cut},
                                    std::pair{"huge", huge}}) {
    EXPECT_FALSE(logo.Show(*made, Write(name, bytes))) << name;
    EXPECT_EQ(StaticImagesOf(*made).bitmap, nullptr) << name;
  }
  EXPECT_FALSE(logo.Show(*made, root() / "none.bmp"));
  // The file is good here; only the window is missing.
  EXPECT_FALSE(logo.Show(0, Write("p.bmp", Bmp(24, false))));

  ASSERT_TRUE(logo.Show(*made, Write("p.bmp", Bmp(24, false))));
  const HBITMAP first = StaticImagesOf(*made).bitmap;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->ColourAt(1, 1), 0xFFFFFFu);
  // Replaces the first picture without a Release between, so `first` must not be read from here
  // on.
  ASSERT_TRUE(logo.Show(*made, Write("q.bmp", Bmp(32, true))));
  EXPECT_TRUE(logo.shown());
  logo.Release();
  EXPECT_EQ(StaticImagesOf(*made).bitmap, nullptr);
  EXPECT_FALSE(logo.shown());

  ASSERT_TRUE(logo.Show(*made, Write("p.bmp", Bmp(24, false))));
  control = OwnedWindow();  // the dialog went first; the logo is still freed
  logo.Release();
  EXPECT_FALSE(logo.shown());
}

TEST(TilePicturesTest, FiveTileResourcesLoadAs128Square24BitBitmaps) {
  const ResourceSet resources(ResourceSet::Contents{{}, {}, TilePictureDrawings()});
  std::vector<std::uint32_t> centres;
  for (std::uint32_t id = 10102; id <= 10106; ++id) {
    HBITMAP bitmap = LoadBitmapW(resources, id);
    ASSERT_NE(bitmap, nullptr) << id;
    EXPECT_EQ(bitmap->width, 128);
    EXPECT_EQ(bitmap->height, 128);
    EXPECT_EQ(bitmap->rgb.size(), 128u * 128 * 3);
    // Sampled ten pixels from the left edge at half height, and before DeleteObject, as the bitmap
    // cannot be read afterwards.
    centres.push_back(bitmap->ColourAt(10, 64));
    EXPECT_TRUE(DeleteObject(bitmap));
  }
  // std::unique only finds equal neighbours, so the colours are sorted first; it returns the end
  // when no two are alike.
  std::sort(centres.begin(), centres.end());
  EXPECT_EQ(std::unique(centres.begin(), centres.end()), centres.end()) << "each kind has its own colour";
  EXPECT_EQ(LoadBitmapW(resources, 10107), nullptr);
  // Read straight after the failed load, before another call can set a different error.
  EXPECT_EQ(LastWin32Error(), kErrorResourceNotFound);
}

}  // namespace
}  // namespace torven::platform::ui
