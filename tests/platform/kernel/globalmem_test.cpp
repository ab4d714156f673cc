#include <gtest/gtest.h>

#include <cstring>

#include "win32.h"

namespace {

class GlobalMemory : public ::testing::Test {
 protected:
  void SetUp() override { QzKernelResetForTests(); }
  void TearDown() override { EXPECT_EQ(QzGlobalCountForTests(), 0u); }
};

TEST_F(GlobalMemory, MoveableBlockLocksAndGrowsKeepingContents) {
  HGLOBAL h = GlobalAlloc(GHND, 8);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(GlobalSize(h), 8u);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p[i], 0) << i;
  std::memcpy(p, "abcdefgh", 8);
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
  EXPECT_EQ(GlobalHandle(p), h);
  // Locked: growing needs the caller's permission to move.
  EXPECT_EQ(GlobalReAlloc(h, 4096, GMEM_ZEROINIT), 0u);
  EXPECT_EQ(GlobalSize(h), 8u);
  EXPECT_TRUE(GlobalUnlock(h));
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
  ASSERT_EQ(GlobalReAlloc(h, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  EXPECT_EQ(GlobalSize(h), 4096u);
  p = static_cast<unsigned char*>(GlobalLock(h));
  EXPECT_EQ(std::memcmp(p, "abcdefgh", 8), 0);
  for (int i = 8; i < 4096; ++i) ASSERT_EQ(p[i], 0) << i;
  EXPECT_EQ(GlobalHandle(p), h);
  // Shrinking keeps the address even while locked.
  EXPECT_EQ(GlobalReAlloc(h, 4, 0), h);
  EXPECT_EQ(GlobalLock(h), p);
  GlobalUnlock(h);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), 0u);
  EXPECT_EQ(GlobalHandle(p), 0u);
}

TEST_F(GlobalMemory, FixedBlocksAreNotCountedOrMovedUnlessAllowed) {
  HGLOBAL h = GlobalAlloc(GPTR, 16);
  ASSERT_NE(h, 0u);
  void* p = GlobalLock(h);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GlobalReAlloc(h, 1 << 20, 0), 0u);
  EXPECT_EQ(GlobalReAlloc(h, 1 << 20, GMEM_MOVEABLE), h);
  EXPECT_EQ(GlobalSize(h), 1u << 20);
  EXPECT_EQ(GlobalFree(h), 0u);
}

TEST_F(GlobalMemory, EmptyMoveableBlockIsDiscardedUntilGivenASize) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_TRUE(GlobalFlags(h) & GMEM_DISCARDED);
  EXPECT_EQ(GlobalSize(h), 0u);
  ASSERT_EQ(GlobalReAlloc(h, 10, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  EXPECT_FALSE(GlobalFlags(h) & GMEM_DISCARDED);
  auto* p = static_cast<char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[9], 0);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalReAlloc(h, 0, GMEM_MOVEABLE), h);
  EXPECT_TRUE(GlobalFlags(h) & GMEM_DISCARDED);
  GlobalFree(h);
}

TEST_F(GlobalMemory, BadHandlesFailCleanly) {
  const HGLOBAL bad = 12345;
  EXPECT_EQ(GlobalLock(bad), nullptr);
  EXPECT_FALSE(GlobalUnlock(bad));
  EXPECT_EQ(GlobalSize(bad), 0u);
  EXPECT_EQ(GlobalReAlloc(bad, 4, 0), 0u);
  EXPECT_EQ(GlobalFlags(bad), static_cast<UINT>(GMEM_INVALID_HANDLE));
  EXPECT_EQ(GlobalFree(bad), bad);
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, 1);
  EXPECT_EQ(GlobalFree(h), 0u);
  EXPECT_EQ(GlobalFree(h), h);  // a second free is refused
  int local = 0;
  EXPECT_EQ(GlobalHandle(&local), 0u);
}

TEST_F(GlobalMemory, ResetFreesEveryBlock) {
  GlobalAlloc(GHND, 100);
  GlobalAlloc(GMEM_FIXED, 100);
  EXPECT_EQ(QzGlobalCountForTests(), 2u);
  QzKernelResetForTests();
}

}  // namespace
