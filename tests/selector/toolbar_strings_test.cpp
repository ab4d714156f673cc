// The selector toolbar's resources: both button strips hold twelve images
// side by side, and every step button has its label and its status text
// (its tip stands with the main selector window's strings).
#include <gtest/gtest.h>

#include "savedlg_fixture.h"
#include "selectorapp.h"

namespace seldlg_test {
namespace {

using ToolbarResources = SavedDialogTest;

TEST_F(ToolbarResources, TwelveImagesPerStripAndThreeTextsPerStep) {
  HINSTANCE resources = SelResources().GetHandle();
  ASSERT_NE(resources, HINSTANCE(0));
  struct Strip {
    WORD id;
    LONG width, height;
  } strips[] = {{500, 16, 15}, {510, 20, 18}};
  for (const Strip& s : strips) {
    HBITMAP bitmap = LoadBitmap(resources, MAKEINTRESOURCE(s.id));
    ASSERT_NE(bitmap, HBITMAP(0)) << s.id;
    BITMAP info{};
    ASSERT_NE(GetObject(bitmap, sizeof info, &info), 0);
    EXPECT_EQ(info.bmWidth, 12 * s.width) << s.id;
    EXPECT_EQ(info.bmHeight, s.height) << s.id;
    DeleteObject(bitmap);
  }
  // The ALL button's label is the level list's "(All levels)" row (540).
  for (WORD base : {520, 530, 540, 550, 560, 570, 580, 590, 600, 610, 620, 630})
    for (WORD offset : {0, 2}) {
      char text[256] = {};
      EXPECT_GT(LoadString(resources, base + offset, text, sizeof text), 0) << base + offset;
    }
}

}  // namespace
}  // namespace seldlg_test
