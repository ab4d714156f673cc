// Drawing pictures into memory bitmaps, checked by their pixels: centred,
// stretched, tiled, icons overhanging a small rectangle, metafiles in their
// reference, the modes that draw nothing, and 8-bit bitmaps drawn through
// palette indexes without leaving objects behind.
#include <gtest/gtest.h>

#include <cstdlib>

#include "classlib.h"
#include "picture_bytes.h"
#include "qzpicturedata.h"

namespace {

using namespace pictest;

// Picture files, built in memory except in the last test, which reads them from disk, are turned
// into images, drawn by QzDrawPicture into an 80 × 80 bitmap and compared pixel by pixel with the
// colours they hold. The bitmap starts out grey, so a grey pixel is one that no draw has touched,
// and checks just outside a picture prove where it ends. The fixture compares the counts of live
// GDI objects and cursors before and after each test, so a test must drop its image references
// before its body ends.
constexpr COLORREF kGrey = RGB(128, 128, 128);

class PictureDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counts are taken before the device context and bitmap are made, so TearDown has to
    // delete both before it compares.
    objects_ = QzLiveGdiObjectCount();
    cursors_ = QzLiveCursorCount();
    dc = CreateCompatibleDC(0);
    bitmap = CreateBitmap(80, 80, 1, 32, nullptr);
    old = SelectObject(dc, bitmap);
    RECT all{0, 0, 80, 80};
    HBRUSH grey = CreateSolidBrush(kGrey);
    FillRect(dc, &all, grey);
    DeleteObject(grey);
  }
  void TearDown() override {
    // The bitmap must leave the device context first: GDI does not delete a bitmap that is still
    // selected.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    EXPECT_EQ(QzLiveGdiObjectCount(), objects_);
    EXPECT_EQ(QzLiveCursorCount(), cursors_);
  }
  // Write leaves the position at the end of the file and nothing here rewinds it, so
  // QzReadPictureFile has to seek for itself. The check is an EXPECT because ASSERT cannot be used
  // in a function that returns a value.
  QzPictureRef Read(const Bytes& bytes) {
    CMemFile file(1024);
    file.Write(bytes.data(), UINT(bytes.size()));
    QzPictureRead read;
    EXPECT_TRUE(QzReadPictureFile(file, "", read));
    return read.image;
  }
  COLORREF At(int x, int y) { return GetPixel(dc, x, y); }

  HDC dc = 0;
  HBITMAP bitmap = 0;
  HGDIOBJ old = 0;
  size_t objects_ = 0, cursors_ = 0;
};

TEST_F(PictureDrawTest, NaturalSizeIsCentred) {
  QzPictureRef image = Read(BitmapFile(4, 2, 24));
  RECT box{10, 10, 20, 20};
  ASSERT_TRUE(QzDrawPicture(dc, &box, nullptr, *image, QZDRAW_CENTRED));
  // The margins are (10 - 4) / 2 = 3 across and (10 - 2) / 2 = 4 down, so the picture covers x 13
  // to 16 and y 14 to 15. These two checks are its opposite corners.
  EXPECT_EQ(At(13, 14), DibPixel(0, 0, 24, 0));
  EXPECT_EQ(At(16, 15), DibPixel(3, 1, 24, 0));
  EXPECT_EQ(At(12, 14), kGrey);
  EXPECT_EQ(At(17, 14), kGrey);
}

TEST_F(PictureDrawTest, StretchedOverTwiceTheSize) {
  QzPictureRef image = Read(BitmapFile(4, 2, 24));
  RECT reference{0, 0, 4, 2}, target{0, 0, 8, 4};
  ASSERT_TRUE(QzDrawPicture(dc, &reference, &target, *image, QZDRAW_STRETCHED));
  // Each source pixel becomes a 2 × 2 block: (5, 3) shows source pixel (2, 1), which is RGB(20,
  // 10, 99).
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(At(x, y), DibPixel(x / 2, y / 2, 24, 0)) << x << "," << y;
  EXPECT_EQ(At(8, 0), kGrey);
  EXPECT_EQ(At(0, 4), kGrey);
}

TEST_F(PictureDrawTest, CentredWithAScaledTargetDrawsAtTheScaledSize) {
  QzPictureRef image = Read(BitmapFile(4, 2, 24));
  RECT reference{0, 0, 4, 2}, target{0, 0, 12, 12};
  ASSERT_TRUE(QzDrawPicture(dc, &reference, &target, *image, QZDRAW_CENTRED));
  // 12 × 12 of a 4 × 2 reference: 12 × 12 scaled size, offsets 0.
  EXPECT_EQ(At(0, 0), DibPixel(0, 0, 24, 0));
  // The scale is 12 / 4 = 3 across and 12 / 2 = 6 down, so the last pixel comes from 11 / 3 = 3
  // and 11 / 6 = 1.
  EXPECT_EQ(At(11, 11), DibPixel(3, 1, 24, 0));
}

TEST_F(PictureDrawTest, TiledFourTimes) {
  QzPictureRef image = Read(BitmapFile(4, 2, 24));
  RECT box{0, 0, 8, 4};
  ASSERT_TRUE(QzDrawPicture(dc, &box, nullptr, *image, QZDRAW_TILED));
  // The pattern repeats every 4 columns and 2 rows: (5, 3) shows source pixel (1, 1).
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(At(x, y), DibPixel(x % 4, y % 2, 24, 0)) << x << "," << y;
  EXPECT_EQ(At(8, 0), kGrey);
  size_t blits = 0;
  // The device context's record has a line for each call, and rfind from position 0 matches only
  // at the start of a line. Two tiles across and two down make the four blits.
  for (const std::string& line : QzGetDCRecord(dc)) blits += line.rfind("BitBlt(", 0) == 0;
  EXPECT_EQ(blits, 4u);
}

TEST_F(PictureDrawTest, AnIconOverhangsASmallRectangleEqually) {
  QzPictureRef image = Read(IconFile({IconImage(32)}));
  RECT box{20, 20, 40, 40};
  ASSERT_TRUE(QzDrawPicture(dc, &box, nullptr, *image, QZDRAW_CENTRED));
  // Drawn at (14, 14): 6 pixels over on each side; its left column is
  // transparent.
  EXPECT_EQ(At(14, 14), kGrey);
  // Image pixel (1, 0), the first opaque one of the top row, has colour index 1.
  EXPECT_EQ(At(15, 14), TableColour(1));
  // The last pixel of the 32 × 32 image is (31, 31), with index 62 % 16 = 14. The next column and
  // row must still be grey.
  EXPECT_EQ(At(45, 45), TableColour((31 + 31) % 16));
  EXPECT_EQ(At(46, 45), kGrey);
  EXPECT_EQ(At(45, 46), kGrey);
}

TEST_F(PictureDrawTest, AMetafileFillsItsReferenceWhateverTheTargetAndMode) {
  QzPictureRef image = Read(PlaceableMetafile());
  RECT reference{10, 10, 60, 60}, target{0, 0, 5, 5};
  for (SHORT mode : {SHORT(QZDRAW_CENTRED), SHORT(QZDRAW_TILED), SHORT(7)}) {
    ASSERT_TRUE(QzDrawPicture(dc, &reference, &target, *image, mode)) << mode;
    EXPECT_EQ(At(35, 35), RGB(255, 255, 255)) << mode;  // inside the rectangle
    EXPECT_EQ(At(5, 35), kGrey) << mode;
    // This point lies inside the target but outside the reference, so grey here shows that the
    // target was ignored.
    EXPECT_EQ(At(2, 2), kGrey) << mode;
  }
}

TEST_F(PictureDrawTest, ModeThreeDrawsNothing) {
  RECT box{0, 0, 40, 40};
  QzPictureRef bmp = Read(BitmapFile(4, 2, 24));
  // The answers differ by type: in this mode a bitmap reports success without drawing, while an
  // icon reports failure.
  EXPECT_TRUE(QzDrawPicture(dc, &box, nullptr, *bmp, 3));
  QzPictureRef icon = Read(IconFile({IconImage(32)}));
  EXPECT_FALSE(QzDrawPicture(dc, &box, nullptr, *icon, 3));
  for (int y = 0; y < 40; y += 3)
    for (int x = 0; x < 40; x += 3) ASSERT_EQ(At(x, y), kGrey);
}

TEST_F(PictureDrawTest, NothingToDrawAnswersFalse) {
  QzPictureRef image = Read(BitmapFile(4, 2, 24));
  // The left and right edges are both 5, so the width to divide by is zero although the height is
  // 4.
  RECT empty{5, 5, 5, 9}, target{0, 0, 8, 8};
  // An empty reference gives no scale.
  EXPECT_FALSE(QzDrawPicture(dc, &empty, &target, *image, QZDRAW_STRETCHED));
  EXPECT_FALSE(QzDrawPicture(dc, nullptr, nullptr, *image, QZDRAW_CENTRED));
  EXPECT_FALSE(QzDrawPicture(0, &target, nullptr, *image, QZDRAW_CENTRED));
  EXPECT_EQ(At(0, 0), kGrey);
  // A default-constructed image has had no picture read into it.
  QzPictureImage none;
  EXPECT_FALSE(QzDrawPicture(dc, &target, nullptr, none, QZDRAW_CENTRED));
}

TEST_F(PictureDrawTest, EightBitBitmapsDrawThroughTheirPaletteAndLeaveNothing) {
  QzPictureRef image = Read(BitmapFile(6, 3, 8, 5));
  ASSERT_NE(image->palette, HPALETTE(0));
  HBITMAP handle = image->bitmap;
  // Counted after the read, so the image's own bitmap and palette are included and only what
  // drawing leaves behind would change the number.
  size_t before = QzLiveGdiObjectCount();
  RECT box{0, 0, 6, 3}, wide{0, 10, 12, 16};
  // The second round shows that the first left the image fit to be drawn again.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(QzDrawPicture(dc, &box, nullptr, *image, QZDRAW_CENTRED));
    ASSERT_TRUE(QzDrawPicture(dc, &box, &wide, *image, QZDRAW_STRETCHED));
    EXPECT_EQ(QzLiveGdiObjectCount(), before);
  }
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(At(x, y), DibPixel(x, y, 8, 5)) << x << "," << y;
      // The 6 × 3 picture is drawn at 12 × 6 from row 10, so the top left pixel of each 2 × 2
      // block is sampled. Pixel (5, 2) has index 7 % 5 = 2 and is found at (10, 14).
      EXPECT_EQ(At(2 * x, 10 + 2 * y), DibPixel(x, y, 8, 5)) << x << "," << y;
    }
  EXPECT_EQ(image->bitmap, handle);
  // The device context has its own palette back.
  EXPECT_NE(GetCurrentObject(dc, OBJ_PAL), HGDIOBJ(image->palette));
}

TEST_F(PictureDrawTest, CopiesHaveObjectsOfTheirOwn) {
  for (const Bytes& file : {BitmapFile(4, 2, 8), IconFile({IconImage(16)}), IconFile({IconImage(16)}, 2, 2, 2),
                            PlaceableMetafile()}) {
    QzPictureRef image = Read(file);
    QzPictureRef copy = QzCopyPictureImage(*image);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->type, image->type);
    // A shared handle would be destroyed with the source image, and the draw below would then use
    // a dead object.
    EXPECT_NE(copy->Handle(), image->Handle());
    EXPECT_NE(copy->Handle(), 0u);
    EXPECT_EQ(copy->image, image->image);
    image.reset();  // the copy outlives its source
    RECT box{0, 0, 40, 40};
    EXPECT_TRUE(QzDrawPicture(dc, &box, nullptr, *copy, QZDRAW_CENTRED));
  }
}

TEST_F(PictureDrawTest, FilesOfACommonImageToolAreReadAndDrawn) {
  const char* source = std::getenv("QZ_SOURCE_DIR");
  // The test fails, rather than being skipped, when the variable is not set.
  ASSERT_NE(source, nullptr);
  const std::string dir = std::string(source) + "/tests/application/data/pictures/";
  struct Point {
    int x, y;
    COLORREF colour;
  };
  struct Case {
    const char* file;
    SHORT type;
    std::vector<Point> points;  // as the tool reads them
  };
  const std::vector<Case> cases = {
      {"tool1.bmp", 1, {{0, 0, RGB(255, 255, 255)}, {4, 0, RGB(0, 0, 0)}}},
      {"tool4.bmp", 1, {{0, 0, RGB(255, 0, 0)}, {15, 3, RGB(0, 0, 255)}}},
      {"tool8.bmp", 1, {{0, 0, RGB(247, 9, 8)}, {15, 15, RGB(9, 247, 8)}, {5, 9, RGB(90, 90, 107)}}},
      {"tool24.bmp", 1, {{0, 0, RGB(255, 0, 0)}, {7, 5, RGB(0, 0, 255)}, {3, 2, RGB(153, 0, 102)}}},
      {"tool.ico", 3, {{0, 0, kGrey}, {15, 8, kGrey}, {8, 8, RGB(32, 96, 192)}, {16, 8, kGrey}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CFile file;
    ASSERT_TRUE(file.Open((dir + c.file).c_str(), CFile::modeRead));
    QzPictureRead read;
    ASSERT_TRUE(QzReadPictureFile(file, (dir + c.file).c_str(), read));
    EXPECT_EQ(read.image->type, c.type);
    RECT all{0, 0, 80, 80};
    HBRUSH grey = CreateSolidBrush(kGrey);
    // The cases share one bitmap, so it is painted grey again each time. Otherwise the red that
    // tool24.bmp leaves at (0, 0) would show through the transparent corner of the icon.
    FillRect(dc, &all, grey);
    DeleteObject(grey);
    // An icon is placed for the system's icon size (32) and drawn at its own.
    RECT box{0, 0, c.type == 1 ? LONG(read.image->Width()) : 32, c.type == 1 ? LONG(read.image->Height()) : 32};
    ASSERT_TRUE(QzDrawPicture(dc, &box, nullptr, *read.image, QZDRAW_CENTRED));
    for (const Point& p : c.points) EXPECT_EQ(At(p.x, p.y), p.colour) << p.x << "," << p.y;
  }
}

}  // namespace
