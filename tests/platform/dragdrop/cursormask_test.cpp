// A cursor's masks come back from GetIconInfo as they were given.
#include <gtest/gtest.h>

#include <vector>

#include "driver_fixture.h"
#include "win32.h"

namespace {

class CursorMaskTest : public QzDriverTest {};

TEST_F(CursorMaskTest, MasksOfAMadeCursorRoundTrip) {
  // 32x32: rows of 4 bytes; each of the four AND/XOR combinations appears.
  std::vector<BYTE> andBits(128), xorBits(128);
  for (int i = 0; i < 128; ++i) {
    andBits[size_t(i)] = BYTE(0xF0 ^ i);
    xorBits[size_t(i)] = BYTE(0xCC + i * 7);
  }
  HCURSOR c = CreateCursor(0, 5, 7, 32, 32, andBits.data(), xorBits.data());
  ASSERT_NE(c, HCURSOR(0));
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(c, &info));
  EXPECT_FALSE(info.fIcon);
  EXPECT_EQ(info.xHotspot, 5u);
  EXPECT_EQ(info.yHotspot, 7u);
  EXPECT_EQ(info.hbmColor, HBITMAP(0));
  std::vector<BYTE> bits(256);
  ASSERT_EQ(GetBitmapBits(info.hbmMask, 256, bits.data()), 256);
  EXPECT_EQ(std::vector<BYTE>(bits.begin(), bits.begin() + 128), andBits);
  EXPECT_EQ(std::vector<BYTE>(bits.begin() + 128, bits.end()), xorBits);
  DeleteObject(info.hbmMask);
  DestroyCursor(c);
  EXPECT_FALSE(GetIconInfo(HICON(0x1234), &info));
  EXPECT_FALSE(GetIconInfo(c, &info));
}

}  // namespace
