// Compound files through IStorage and IStream: create, write, reopen, read,
// element operations and names, in direct and transacted mode.
#include "stg_helpers.h"

using namespace stgtest;

namespace {

class BothModes : public ::testing::TestWithParam<DWORD> {
 protected:
  DWORD mode() const { return GetParam(); }
};

TEST_P(BothModes, ContentSurvivesReopen) {
  std::string path = TempPath(std::string("roundtrip") + (mode() ? "T" : "D") + ".stg");
  IStorage* root = nullptr;
  ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreateRW | mode(), 0, &root), S_OK);
  // Sizes around the mini-stream cutoff and sector boundaries.
  const size_t sizes[] = {0, 1, 63, 64, 65, 4095, 4096, 4097, 512 * 9 + 7, 100000};
  for (size_t i = 0; i < std::size(sizes); ++i) {
    std::string name = "s" + std::to_string(sizes[i]);
    ASSERT_EQ(PutStream(root, name.c_str(), Pattern(sizes[i], uint8_t(i))), S_OK);
  }
  IStorage* sub = SubStorage(root, "Sub", true);
  ASSERT_EQ(PutStream(sub, "Inner", Pattern(3000, 9)), S_OK);
  IStorage* deeper = SubStorage(sub, "Deeper", true);
  ASSERT_EQ(PutStream(deeper, "Leaf", Pattern(9000, 10)), S_OK);
  deeper->Release();
  sub->Release();
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  root->Release();

  ASSERT_EQ(StgIsStorageFile(path.c_str()), S_OK);
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenRead | mode(), nullptr, 0, &root), S_OK);
  for (size_t i = 0; i < std::size(sizes); ++i) {
    std::string name = "s" + std::to_string(sizes[i]);
    HRESULT hr;
    EXPECT_EQ(GetStream(root, name.c_str(), &hr), Pattern(sizes[i], uint8_t(i))) << name;
    EXPECT_EQ(hr, S_OK);
  }
  sub = nullptr;
  EXPECT_EQ(root->OpenStorage("Sub", nullptr, kOpenRW, nullptr, 0, &sub), STG_E_ACCESSDENIED) << "read-only root";
  IStorage* ro = nullptr;
  ASSERT_EQ(root->OpenStorage("sub", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &ro), S_OK);
  EXPECT_EQ(GetStream(ro, "INNER"), Pattern(3000, 9));
  ASSERT_EQ(ro->OpenStorage("Deeper", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &deeper), S_OK);
  EXPECT_EQ(GetStream(deeper, "Leaf"), Pattern(9000, 10));
  deeper->Release();
  ro->Release();
  root->Release();
}

TEST_P(BothModes, StreamsGrowShrinkAndCrossTheCutoff) {
  std::string path = TempPath(std::string("resize") + (mode() ? "T" : "D") + ".stg");
  IStorage* root = nullptr;
  ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreateRW | mode(), 0, &root), S_OK);
  IStream* s = nullptr;
  ASSERT_EQ(root->CreateStream("Data", kCreateRW, 0, 0, &s), S_OK);
  auto data = Pattern(10000, 4);
  ULONG put = 0;
  ASSERT_EQ(s->Write(data.data(), 3000, &put), S_OK);  // mini
  ASSERT_EQ(s->Write(data.data() + 3000, 7000, &put), S_OK);  // moves to ordinary sectors
  ULARGE_INTEGER sz;
  sz.QuadPart = 100;  // back into the mini stream
  ASSERT_EQ(s->SetSize(sz), S_OK);
  sz.QuadPart = 5000;  // grows again: the new part reads as zeros
  ASSERT_EQ(s->SetSize(sz), S_OK);
  LARGE_INTEGER off;
  off.QuadPart = 6000;  // writing past the end leaves a zero gap
  ASSERT_EQ(s->Seek(off, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(s->Write("xyz", 3, &put), S_OK);
  s->Release();
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  root->Release();

  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenRead | mode(), nullptr, 0, &root), S_OK);
  auto got = GetStream(root, "Data");
  ASSERT_EQ(got.size(), 6003u);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 100, got.begin()));
  EXPECT_TRUE(std::all_of(got.begin() + 100, got.begin() + 6000, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(std::string(got.begin() + 6000, got.end()), "xyz");
  root->Release();
}

INSTANTIATE_TEST_SUITE_P(Modes, BothModes, ::testing::Values(STGM_DIRECT, STGM_TRANSACTED),
                         [](const auto& info) { return info.param ? "Transacted" : "Direct"; });

class Storage : public ::testing::Test {
 protected:
  void SetUp() override {
    path = TempPath(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".stg");
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreateRW, 0, &root), S_OK);
  }
  void TearDown() override {
    if (root) root->Release();
  }
  void reopen(DWORD mode = kOpenRW) {
    root->Release();
    root = nullptr;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, mode, nullptr, 0, &root), S_OK);
  }
  std::string path;
  IStorage* root = nullptr;
};

TEST_F(Storage, NamesFollowTheFormatRules) {
  struct Case {
    const char* name;
    HRESULT hr;
  } cases[] = {
      {"\x03QZPROJ_SplashScreen", S_OK},
      {"1234567890123456789012345678901", S_OK},    // 31 characters
      {"12345678901234567890123456789012", STG_E_INVALIDNAME},  // 32
      {"", STG_E_INVALIDNAME},
      {"a/b", STG_E_INVALIDNAME},
      {"a\\b", STG_E_INVALIDNAME},
      {"a:b", STG_E_INVALIDNAME},
      {"a!b", STG_E_INVALIDNAME},
      {"\xC3\xA4pfel", S_OK},  // UTF-8 at the interface
      {"bad\xC3", STG_E_INVALIDNAME},
  };
  for (const auto& c : cases) EXPECT_EQ(PutStream(root, c.name, {1, 2, 3}), c.hr) << c.name;
  reopen();
  HRESULT hr;
  EXPECT_EQ(GetStream(root, "\x03qzproj_splashscreen", &hr).size(), 3u);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(GetStream(root, "\xC3\xA4PFEL", &hr).size(), 3u) << "Latin-1 letters fold too";
  // Names are kept as given.
  auto names = ElementNames(root);
  EXPECT_NE(std::find(names.begin(), names.end(), "\x03QZPROJ_SplashScreen"), names.end());
}

TEST_F(Storage, EnumerationListsShorterNamesFirst) {
  for (const char* n : {"bbb", "a", "CC", "Zz", "dddd"}) ASSERT_EQ(PutStream(root, n, {}), S_OK);
  IStorage* sub = SubStorage(root, "b", true);
  sub->Release();
  reopen();
  std::vector<std::string> want = {"a", "b", "CC", "Zz", "bbb", "dddd"};
  EXPECT_EQ(ElementNames(root), want);
  IEnumSTATSTG* e = nullptr;
  ASSERT_EQ(root->EnumElements(0, nullptr, 0, &e), S_OK);
  STATSTG st[10];
  ULONG got = 0;
  ASSERT_EQ(e->Skip(1), S_OK);
  ASSERT_EQ(e->Next(10, st, &got), S_FALSE);
  ASSERT_EQ(got, 5u);
  EXPECT_EQ(st[0].type, DWORD(STGTY_STORAGE));
  EXPECT_EQ(st[1].type, DWORD(STGTY_STREAM));
  for (ULONG i = 0; i < got; ++i) CoTaskMemFree(st[i].pwcsName);
  e->Release();
}

TEST_F(Storage, CreateFailsOrReplacesByFlag) {
  ASSERT_EQ(PutStream(root, "S", {1}), S_OK);
  IStream* s = nullptr;
  EXPECT_EQ(root->CreateStream("s", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s), STG_E_FILEALREADYEXISTS);
  IStorage* sub = nullptr;
  EXPECT_EQ(root->CreateStorage("S", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &sub), STG_E_FILEALREADYEXISTS);
  // CREATE replaces a stream by a storage.
  ASSERT_EQ(root->CreateStorage("S", kCreateRW, 0, 0, &sub), S_OK);
  sub->Release();
  EXPECT_EQ(root->OpenStream("S", nullptr, kOpenRW, 0, &s), STG_E_FILENOTFOUND);
  EXPECT_EQ(root->OpenStream("missing", nullptr, kOpenRW, 0, &s), STG_E_FILENOTFOUND);
  // And a new docfile over an existing file needs CREATE.
  IStorage* again = nullptr;
  EXPECT_EQ(StgCreateDocfile(path.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &again), STG_E_FILEALREADYEXISTS);
}

TEST_F(Storage, OpenElementsAreLocked) {
  IStream* s = nullptr;
  ASSERT_EQ(root->CreateStream("Busy", kCreateRW, 0, 0, &s), S_OK);
  IStream* s2 = nullptr;
  EXPECT_EQ(root->OpenStream("Busy", nullptr, kOpenRW, 0, &s2), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->RenameElement("Busy", "Other"), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->DestroyElement("Busy"), STG_E_ACCESSDENIED);
  IStorage* dst = SubStorage(root, "Dst", true);
  EXPECT_EQ(root->MoveElementTo("Busy", dst, "Busy", STGMOVE_MOVE), STG_E_ACCESSDENIED);
  // A clone keeps the element open after the first stream goes.
  IStream* clone = nullptr;
  ASSERT_EQ(s->Clone(&clone), S_OK);
  s->Release();
  EXPECT_EQ(root->DestroyElement("Busy"), STG_E_ACCESSDENIED);
  clone->Release();
  EXPECT_EQ(root->DestroyElement("Busy"), S_OK);
  EXPECT_EQ(root->DestroyElement("Busy"), STG_E_FILENOTFOUND);
  dst->Release();
}

TEST_F(Storage, ReleasedParentRevertsItsElements) {
  IStorage* sub = SubStorage(root, "Sub", true);
  IStream* s = nullptr;
  ASSERT_EQ(sub->CreateStream("x", kCreateRW, 0, 0, &s), S_OK);
  sub->Release();
  ULONG n = 0;
  EXPECT_EQ(s->Write("a", 1, &n), STG_E_REVERTED);
  STATSTG st;
  EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), STG_E_REVERTED);
  s->Release();
  // The element is free again.
  sub = SubStorage(root, "Sub", false);
  ASSERT_NE(sub, nullptr);
  sub->Release();
}

TEST_F(Storage, RenameDestroyAndTimes) {
  ASSERT_EQ(PutStream(root, "Old", {7, 7}), S_OK);
  IStorage* sub = SubStorage(root, "Dir", true);
  ASSERT_EQ(PutStream(sub, "in", Pattern(5000, 1)), S_OK);
  sub->Release();
  EXPECT_EQ(root->RenameElement("Old", "Dir"), STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(root->RenameElement("Old", "old"), S_OK) << "a change of letter case only";
  EXPECT_EQ(root->RenameElement("old", "New"), S_OK);
  EXPECT_EQ(root->RenameElement("Nope", "X"), STG_E_FILENOTFOUND);
  FILETIME ct{0x11111111, 0x01D00000}, mt{0x22222222, 0x01D00001};
  EXPECT_EQ(root->SetElementTimes("Dir", &ct, nullptr, &mt), S_OK);
  CLSID cls = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
  ASSERT_EQ(WriteClassStg(root, cls), S_OK);
  ASSERT_EQ(root->SetStateBits(0xF0, 0xFF), S_OK);
  reopen();
  EXPECT_EQ(GetStream(root, "New"), (std::vector<uint8_t>{7, 7}));
  CLSID back{};
  ASSERT_EQ(ReadClassStg(root, &back), S_OK);
  EXPECT_TRUE(IsEqualCLSID(back, cls));
  IEnumSTATSTG* e = nullptr;
  ASSERT_EQ(root->EnumElements(0, nullptr, 0, &e), S_OK);
  STATSTG st;
  ULONG got;
  bool sawDir = false;
  while (e->Next(1, &st, &got) == S_OK) {
    if (std::string(st.pwcsName) == "Dir") {
      sawDir = true;
      EXPECT_EQ(st.ctime.dwLowDateTime, ct.dwLowDateTime);
      EXPECT_EQ(st.mtime.dwHighDateTime, mt.dwHighDateTime);
    }
    CoTaskMemFree(st.pwcsName);
  }
  e->Release();
  EXPECT_TRUE(sawDir);
  ASSERT_EQ(root->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(st.grfStateBits, 0xF0u);
  EXPECT_EQ(std::string(st.pwcsName), path);
  CoTaskMemFree(st.pwcsName);
  EXPECT_EQ(root->DestroyElement("Dir"), S_OK);
  reopen();
  EXPECT_EQ(ElementNames(root), std::vector<std::string>{"New"});
}

TEST_F(Storage, StreamSeekStatCloneAndCopyTo) {
  IStream* s = nullptr;
  ASSERT_EQ(root->CreateStream("S", kCreateRW, 0, 0, &s), S_OK);
  auto data = Pattern(20000, 5);
  ULONG n = 0;
  ASSERT_EQ(s->Write(data.data(), ULONG(data.size()), &n), S_OK);
  LARGE_INTEGER off;
  ULARGE_INTEGER pos;
  off.QuadPart = -100;
  ASSERT_EQ(s->Seek(off, STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 19900u);
  off.QuadPart = -30000;
  EXPECT_EQ(s->Seek(off, STREAM_SEEK_CUR, &pos), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(s->Seek(off, 7, &pos), STG_E_INVALIDFUNCTION);
  IStream* c = nullptr;
  ASSERT_EQ(s->Clone(&c), S_OK);
  uint8_t buf[200];
  ASSERT_EQ(c->Read(buf, sizeof buf, &n), S_OK);
  EXPECT_EQ(n, 100u);
  EXPECT_EQ(0, std::memcmp(buf, data.data() + 19900, 100));
  STATSTG st;
  ASSERT_EQ(c->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(st.cbSize.QuadPart, 20000u);
  EXPECT_EQ(std::string(st.pwcsName), "S");
  CoTaskMemFree(st.pwcsName);
  ULARGE_INTEGER a, b;
  EXPECT_EQ(s->LockRegion(a, b, LOCK_WRITE), STG_E_INVALIDFUNCTION);
  // CopyTo into a memory stream from position 0.
  IStream* mem = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(0, TRUE, &mem), S_OK);
  off.QuadPart = 0;
  ASSERT_EQ(s->Seek(off, STREAM_SEEK_SET, nullptr), S_OK);
  ULARGE_INTEGER all, rd, wr;
  all.QuadPart = ~0ull;
  ASSERT_EQ(s->CopyTo(mem, all, &rd, &wr), S_OK);
  EXPECT_EQ(rd.QuadPart, 20000u);
  EXPECT_EQ(wr.QuadPart, 20000u);
  HGLOBAL h = 0;
  ASSERT_EQ(GetHGlobalFromStream(mem, &h), S_OK);
  EXPECT_EQ(GlobalSize(h), 20000u);
  mem->Release();
  c->Release();
  s->Release();
}

TEST_F(Storage, ReadOnlyOpensRefuseWritesAndLeaveTheFileAlone) {
  ASSERT_EQ(PutStream(root, "S", Pattern(100, 1)), S_OK);
  root->Release();
  root = nullptr;
  auto before = FileBytes(path);
  for (DWORD t : {STGM_DIRECT, STGM_TRANSACTED}) {
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE | t, nullptr, 0, &root), S_OK);
    IStream* s = nullptr;
    EXPECT_EQ(root->CreateStream("T", kCreateRW, 0, 0, &s), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->OpenStream("S", nullptr, kOpenRW, 0, &s), STG_E_ACCESSDENIED);
    ASSERT_EQ(root->OpenStream("S", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s), S_OK);
    ULONG n;
    EXPECT_EQ(s->Write("x", 1, &n), STG_E_ACCESSDENIED);
    ULARGE_INTEGER sz;
    sz.QuadPart = 1;
    EXPECT_EQ(s->SetSize(sz), STG_E_ACCESSDENIED);
    s->Release();
    EXPECT_EQ(root->DestroyElement("S"), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->RenameElement("S", "U"), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->SetClass(GUID_NULL), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    root->Release();
    root = nullptr;
    EXPECT_EQ(FileBytes(path), before);
  }
}

TEST_F(Storage, RefusedModesFailCleanly) {
  IStorage* s = nullptr;
  std::string other = TempPath("refused.stg");
  for (DWORD m : {DWORD(STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CONVERT | STGM_CREATE),
                  DWORD(STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_PRIORITY), DWORD(STGM_READ | STGM_CREATE),
                  DWORD(3 | STGM_SHARE_EXCLUSIVE | STGM_CREATE),
                  DWORD(STGM_READWRITE | STGM_SHARE_DENY_NONE | STGM_CREATE) /* direct writer sharing writes */})
    EXPECT_EQ(StgCreateDocfile(other.c_str(), m, 0, &s), STG_E_INVALIDFLAG) << std::hex << m;
  EXPECT_FALSE(Exists(other));
  EXPECT_EQ(StgOpenStorage(TempPath("none.stg").c_str(), nullptr, kOpenRead, nullptr, 0, &s), STG_E_FILENOTFOUND);
  EXPECT_EQ(StgOpenStorage((TempPath("nodir") + "/x.stg").c_str(), nullptr, kOpenRead, nullptr, 0, &s),
            STG_E_PATHNOTFOUND);
  EXPECT_EQ(StgIsStorageFile(TempPath("none.stg").c_str()), STG_E_FILENOTFOUND);
  IStream* st = nullptr;
  EXPECT_EQ(root->CreateStream("T", kCreateRW | STGM_TRANSACTED, 0, 0, &st), STG_E_INVALIDFLAG);
}

TEST_F(Storage, TemporaryFilesGoAwayOnRelease) {
  IStorage* tmp = nullptr;
  ASSERT_EQ(StgCreateDocfile(nullptr, STGM_DELETEONRELEASE | STGM_TRANSACTED | STGM_CREATE | STGM_SHARE_DENY_WRITE |
                                          STGM_READWRITE,
                             0, &tmp),
            S_OK);
  STATSTG st;
  ASSERT_EQ(tmp->Stat(&st, STATFLAG_DEFAULT), S_OK);
  std::string tmpPath = st.pwcsName;
  CoTaskMemFree(st.pwcsName);
  EXPECT_TRUE(Exists(tmpPath));
  ASSERT_EQ(PutStream(tmp, "x", Pattern(10000, 1)), S_OK);
  ASSERT_EQ(tmp->Commit(STGC_DEFAULT), S_OK);
  tmp->Release();
  EXPECT_FALSE(Exists(tmpPath));

  std::string named = TempPath("named-delete.stg");
  ASSERT_EQ(StgCreateDocfile(named.c_str(), kCreateRW | STGM_DELETEONRELEASE, 0, &tmp), S_OK);
  EXPECT_TRUE(Exists(named));
  tmp->Release();
  EXPECT_FALSE(Exists(named));
}

TEST_F(Storage, CopyToMergesAndHonoursExclusions) {
  ASSERT_EQ(PutStream(root, "A", Pattern(10, 1)), S_OK);
  ASSERT_EQ(PutStream(root, "Skip", Pattern(10, 2)), S_OK);
  IStorage* sub = SubStorage(root, "Sub", true);
  ASSERT_EQ(PutStream(sub, "B", Pattern(6000, 3)), S_OK);
  sub->Release();
  CLSID cls = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  ASSERT_EQ(root->SetClass(cls), S_OK);

  // Into another file that already has Sub/Keep.
  std::string otherPath = TempPath("copy-dst.stg");
  IStorage* other = nullptr;
  ASSERT_EQ(StgCreateDocfile(otherPath.c_str(), kCreateRW | STGM_TRANSACTED, 0, &other), S_OK);
  IStorage* osub = SubStorage(other, "Sub", true);
  ASSERT_EQ(PutStream(osub, "Keep", {1}), S_OK);
  osub->Release();
  char skip[] = "skip";
  char* snb[] = {skip, nullptr};
  ASSERT_EQ(root->CopyTo(0, nullptr, snb, other), S_OK);
  ASSERT_EQ(other->Commit(STGC_DEFAULT), S_OK);
  other->Release();
  ASSERT_EQ(StgOpenStorage(otherPath.c_str(), nullptr, kOpenRead, nullptr, 0, &other), S_OK);
  EXPECT_EQ(ElementNames(other), (std::vector<std::string>{"A", "Sub"}));
  osub = nullptr;
  ASSERT_EQ(other->OpenStorage("Sub", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &osub), S_OK);
  EXPECT_EQ(ElementNames(osub), (std::vector<std::string>{"B", "Keep"}));
  EXPECT_EQ(GetStream(osub, "B"), Pattern(6000, 3));
  osub->Release();
  CLSID back{};
  ReadClassStg(other, &back);
  EXPECT_TRUE(IsEqualCLSID(back, cls));
  other->Release();

  // Not into one of its own elements.
  sub = SubStorage(root, "Sub", false);
  EXPECT_EQ(root->CopyTo(0, nullptr, nullptr, sub), STG_E_ACCESSDENIED);
  sub->Release();
}

TEST_F(Storage, MoveElementWithinAndBetweenFiles) {
  IStorage* a = SubStorage(root, "A", true);
  ASSERT_EQ(PutStream(a, "Doc", Pattern(7000, 1)), S_OK);
  IStorage* inner = SubStorage(a, "Inner", true);
  ASSERT_EQ(PutStream(inner, "X", Pattern(50, 2)), S_OK);
  inner->Release();
  IStorage* b = SubStorage(root, "B", true);
  // A storage moves with everything in it.
  ASSERT_EQ(a->MoveElementTo("Inner", b, "Moved", STGMOVE_MOVE), S_OK);
  EXPECT_EQ(ElementNames(a), std::vector<std::string>{"Doc"});
  ASSERT_EQ(a->MoveElementTo("Doc", b, nullptr, STGMOVE_COPY), S_OK);
  EXPECT_EQ(a->MoveElementTo("Doc", b, nullptr, STGMOVE_COPY), STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(root->MoveElementTo("B", b, "Loop", STGMOVE_MOVE), STG_E_ACCESSDENIED);
  // To another file.
  std::string otherPath = TempPath("move-dst.stg");
  IStorage* other = nullptr;
  ASSERT_EQ(StgCreateDocfile(otherPath.c_str(), kCreateRW, 0, &other), S_OK);
  ASSERT_EQ(a->MoveElementTo("Doc", other, "FromA", STGMOVE_MOVE), S_OK);
  other->Release();
  a->Release();
  b->Release();
  reopen();
  a = SubStorage(root, "A", false);
  EXPECT_TRUE(ElementNames(a).empty());
  a->Release();
  b = SubStorage(root, "B", false);
  EXPECT_EQ(ElementNames(b), (std::vector<std::string>{"Doc", "Moved"}));
  inner = SubStorage(b, "Moved", false);
  EXPECT_EQ(GetStream(inner, "X"), Pattern(50, 2));
  inner->Release();
  b->Release();
  ASSERT_EQ(StgOpenStorage(otherPath.c_str(), nullptr, kOpenRead, nullptr, 0, &other), S_OK);
  EXPECT_EQ(GetStream(other, "FromA"), Pattern(7000, 1));
  other->Release();
}

TEST_F(Storage, FreedSectorsAreReused) {
  for (int round = 0; round < 5; ++round) {
    ASSERT_EQ(PutStream(root, "Big", Pattern(200000, uint8_t(round))), S_OK);
    ASSERT_EQ(PutStream(root, "Small", Pattern(2000, uint8_t(round))), S_OK);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  }
  // Five rewrites of the same data leave about one copy in the file.
  EXPECT_LT(FileBytes(path).size(), 260000u);
  reopen();
  EXPECT_EQ(GetStream(root, "Big"), Pattern(200000, 4));
}

TEST(StorageOnLockBytes, MemoryFileRoundTrip) {
  ILockBytes* lb = nullptr;
  ASSERT_EQ(CreateILockBytesOnHGlobal(0, TRUE, &lb), S_OK);
  EXPECT_EQ(StgIsStorageILockBytes(lb), S_FALSE);
  IStorage* stg = nullptr;
  ASSERT_EQ(StgCreateDocfileOnILockBytes(lb, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, &stg), S_OK);
  ASSERT_EQ(PutStream(stg, "_QZObject", Pattern(5000, 1)), S_OK);
  IStorage* sub = SubStorage(stg, "Child", true);
  ASSERT_EQ(PutStream(sub, "_QZContents", Pattern(24, 2)), S_OK);
  sub->Release();
  ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
  stg->Release();
  EXPECT_EQ(StgIsStorageILockBytes(lb), S_OK);
  IStorage* again = nullptr;
  EXPECT_EQ(StgCreateDocfileOnILockBytes(lb, STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, &again),
            STG_E_FILEALREADYEXISTS);
  ASSERT_EQ(StgOpenStorageOnILockBytes(lb, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &stg), S_OK);
  EXPECT_EQ(GetStream(stg, "_QZObject"), Pattern(5000, 1));
  sub = nullptr;
  ASSERT_EQ(stg->OpenStorage("Child", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub), S_OK);
  EXPECT_EQ(GetStream(sub, "_QZContents"), Pattern(24, 2));
  sub->Release();
  stg->Release();
  HGLOBAL h = 0;
  ASSERT_EQ(GetHGlobalFromILockBytes(lb, &h), S_OK);
  EXPECT_EQ(GlobalSize(h) % 512, 0u);
  lb->Release();
}

}  // namespace
