// Streams and byte arrays over global memory.
#include "stg_helpers.h"

using namespace stgtest;

namespace {

TEST(MemoryStream, WritesGrowTheBlockAndCloneSharesIt) {
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(0, TRUE, &s), S_OK);
  auto data = Pattern(10000, 3);
  ULONG n = 0;
  ASSERT_EQ(s->Write(data.data(), 4000, &n), S_OK);
  ASSERT_EQ(s->Write(data.data() + 4000, 6000, &n), S_OK);
  HGLOBAL h = 0;
  ASSERT_EQ(GetHGlobalFromStream(s, &h), S_OK);
  ASSERT_EQ(GlobalSize(h), 10000u);
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  EXPECT_EQ(0, std::memcmp(p, data.data(), data.size()));
  GlobalUnlock(h);

  IStream* c = nullptr;
  ASSERT_EQ(s->Clone(&c), S_OK);
  LARGE_INTEGER off;
  off.QuadPart = 0;
  ASSERT_EQ(c->Seek(off, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(c->Write("AB", 2, &n), S_OK);  // the clone writes the same block
  uint8_t two[2];
  ASSERT_EQ(s->Seek(off, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(s->Read(two, 2, &n), S_OK);
  EXPECT_EQ(two[0], 'A');
  // Past the end: a gap of zeros.
  off.QuadPart = 20;
  ASSERT_EQ(s->Seek(off, STREAM_SEEK_END, nullptr), S_OK);
  ASSERT_EQ(s->Write("Z", 1, &n), S_OK);
  ASSERT_EQ(GetHGlobalFromStream(s, &h), S_OK);
  ASSERT_EQ(GlobalSize(h), 10021u);
  p = static_cast<uint8_t*>(GlobalLock(h));
  EXPECT_EQ(p[10005], 0);
  EXPECT_EQ(p[10020], 'Z');
  GlobalUnlock(h);
  ULARGE_INTEGER sz;
  sz.QuadPart = 5;
  ASSERT_EQ(s->SetSize(sz), S_OK);
  STATSTG st;
  ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.cbSize.QuadPart, 5u);
  // Growing again brings back zeros, not the old bytes.
  sz.QuadPart = 10;
  ASSERT_EQ(s->SetSize(sz), S_OK);
  ASSERT_EQ(GetHGlobalFromStream(s, &h), S_OK);
  p = static_cast<uint8_t*>(GlobalLock(h));
  EXPECT_EQ(p[4], data[4]);
  EXPECT_EQ(p[5], 0);
  EXPECT_EQ(p[9], 0);
  GlobalUnlock(h);
  c->Release();
  size_t before = QzGlobalCountForTests();
  s->Release();
  EXPECT_EQ(QzGlobalCountForTests(), before - 1) << "deleteOnRelease frees the block";
}

// A block of the caller's holding the text (no terminator), and a stream
// over it that leaves the block to the caller.
HGLOBAL BlockWith(const char* text, IStream** s) {
  size_t n = std::strlen(text);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, DWORD(n));
  std::memcpy(GlobalLock(h), text, n);
  GlobalUnlock(h);
  EXPECT_EQ(CreateStreamOnHGlobal(h, FALSE, s), S_OK);
  return h;
}

TEST(MemoryStream, ExistingBlockIsKeptWhenAsked) {
  IStream* s = nullptr;
  HGLOBAL h = BlockWith("abcdef", &s);
  ASSERT_NE(s, nullptr);
  char buf[10] = {};
  ULONG n = 0;
  ASSERT_EQ(s->Read(buf, sizeof buf, &n), S_OK);
  EXPECT_EQ(n, 6u);
  EXPECT_STREQ(buf, "abcdef");
  s->Release();
  EXPECT_EQ(GlobalSize(h), 6u);
  EXPECT_EQ(GlobalFree(h), HGLOBAL(0));
}

// A stream reads its block without looking it up each time: when the
// owner moves, resizes or frees the block, the next read still sees the
// block as it is then.
TEST(MemoryStream, ReadsFollowTheBlockWhenItsOwnerChangesIt) {
  IStream* s = nullptr;
  HGLOBAL h = BlockWith("abcd", &s);
  ASSERT_NE(s, nullptr);
  char buf[8] = {};
  ULONG n = 0;
  ASSERT_EQ(s->Read(buf, 2, &n), S_OK);
  EXPECT_EQ(std::string(buf, n), "ab");
  // Grown far enough to move, and written through the new address.
  ASSERT_EQ(GlobalReAlloc(h, 100000, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  std::memcpy(static_cast<char*>(GlobalLock(h)) + 2, "XY", 2);
  GlobalUnlock(h);
  ASSERT_EQ(s->Read(buf, 3, &n), S_OK);
  EXPECT_EQ(std::string(buf, n), std::string("XY\0", 3));
  // Shrunk below the stream's place: nothing more to read.
  ASSERT_EQ(GlobalReAlloc(h, 3, GMEM_MOVEABLE), h);
  ASSERT_EQ(s->Read(buf, 3, &n), S_OK);
  EXPECT_EQ(n, 0u);
  // Freed: the read fails.
  EXPECT_EQ(GlobalFree(h), HGLOBAL(0));
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  s->Seek(zero, STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(s->Read(buf, 2, &n), STG_E_READFAULT);
  EXPECT_EQ(n, 0u);
  s->Release();
}

TEST(MemoryStream, ForeignObjectsHaveNoBlock) {
  ILockBytes* lb = nullptr;
  ASSERT_EQ(CreateILockBytesOnHGlobal(0, TRUE, &lb), S_OK);
  HGLOBAL h = 1;
  EXPECT_EQ(GetHGlobalFromStream(reinterpret_cast<IStream*>(0), &h), E_INVALIDARG);
  IStorage* stg = nullptr;
  ASSERT_EQ(StgCreateDocfileOnILockBytes(lb, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, &stg), S_OK);
  IStream* fileStream = nullptr;
  ASSERT_EQ(stg->CreateStream("S", kCreateRW, 0, 0, &fileStream), S_OK);
  EXPECT_EQ(GetHGlobalFromStream(fileStream, &h), E_INVALIDARG);
  EXPECT_EQ(h, HGLOBAL(0));
  fileStream->Release();
  stg->Release();
  lb->Release();
}

TEST(MemoryLockBytes, ReadWriteAtOffsetsAndSetSize) {
  ILockBytes* lb = nullptr;
  ASSERT_EQ(CreateILockBytesOnHGlobal(0, TRUE, &lb), S_OK);
  ULARGE_INTEGER at;
  at.QuadPart = 100;
  ULONG n = 0;
  ASSERT_EQ(lb->WriteAt(at, "hello", 5, &n), S_OK);
  STATSTG st;
  ASSERT_EQ(lb->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.cbSize.QuadPart, 105u);
  char buf[8] = {};
  at.QuadPart = 98;
  ASSERT_EQ(lb->ReadAt(at, buf, 8, &n), S_OK);
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(std::string(buf + 2, 5), "hello");
  at.QuadPart = 200;
  ASSERT_EQ(lb->ReadAt(at, buf, 8, &n), S_OK);
  EXPECT_EQ(n, 0u);
  at.QuadPart = 10;
  ASSERT_EQ(lb->SetSize(at), S_OK);
  ASSERT_EQ(lb->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.cbSize.QuadPart, 10u);
  // Growth reads as zeros, also where data stood before.
  at.QuadPart = 120;
  ASSERT_EQ(lb->SetSize(at), S_OK);
  char grown[20];
  at.QuadPart = 100;
  ASSERT_EQ(lb->ReadAt(at, grown, sizeof grown, &n), S_OK);
  EXPECT_EQ(n, 20u);
  EXPECT_EQ(std::string(grown, sizeof grown), std::string(20, '\0'));
  lb->Release();
}

}  // namespace
