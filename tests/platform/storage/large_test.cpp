// Large files: opening one and reading a small stream reads about as much as
// in a small file; damage in parts not read yet shows, cleanly, when a read
// or a write reaches them.
#include <functional>

#include "stg_helpers.h"

using namespace stgtest;

namespace {

// 16 MiB of stream data takes 256 FAT sectors: the header names 109 of
// them, two DIFAT sectors the rest.
constexpr size_t kBig = 16u << 20;

// Forwards to another byte array and counts the reads.
class CountingBytes final : public ForwardingBytes {
 public:
  using ForwardingBytes::ForwardingBytes;
  HRESULT ReadAt(ULARGE_INTEGER o, void* pv, ULONG cb, ULONG* got) override {
    ++reads;
    bytes += cb;
    return inner_->ReadAt(o, pv, cb, got);
  }
  ULONG reads = 0;
  uint64_t bytes = 0;
};

std::vector<uint8_t> MakeFile(size_t bigBytes) {
  std::string path = TempPath("large-src.stg");
  IStorage* root = nullptr;
  EXPECT_EQ(StgCreateDocfile(path.c_str(), kCreateRW, 0, &root), S_OK);
  EXPECT_EQ(PutStream(root, "Big", Pattern(bigBytes, 1)), S_OK);
  EXPECT_EQ(PutStream(root, "Small", Pattern(100, 2)), S_OK);
  root->Release();
  std::vector<uint8_t> bytes = FileBytes(path);
  std::remove(path.c_str());
  return bytes;
}

class LargeFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { large_ = new std::vector<uint8_t>(MakeFile(kBig)); }
  static void TearDownTestSuite() {
    delete large_;
    large_ = nullptr;
  }
  static const std::vector<uint8_t>& Large() { return *large_; }
  // Where the FAT sector of FAT page `p` is named in the file.
  static size_t FatSectorEntry(const std::vector<uint8_t>& b, uint32_t p) {
    if (p < 109) return 0x4C + 4 * p;
    uint32_t dif = Get32(b, 0x44);
    for (p -= 109; p >= 127; p -= 127) dif = Get32(b, SectorAt(dif) + 4 * 127);
    return SectorAt(dif) + 4 * p;
  }
  // A temporary file path, removed when the test ends (the files are large).
  std::string Temp(const std::string& name) {
    made_.push_back(TempPath(name));
    return made_.back();
  }
  void TearDown() override {
    for (const std::string& p : made_) std::remove(p.c_str());
  }
  static inline std::vector<uint8_t>* large_ = nullptr;
  std::vector<std::string> made_;
};

struct Reads {
  ULONG calls;
  uint64_t bytes;
};

// What opening the bytes and reading "Small" reads.
Reads OpenAndReadSmall(const std::vector<uint8_t>& bytes, DWORD mode) {
  ILockBytes* mem = nullptr;
  EXPECT_EQ(CreateILockBytesOnHGlobal(0, TRUE, &mem), S_OK);
  ULARGE_INTEGER zero;
  zero.QuadPart = 0;
  ULONG put = 0;
  EXPECT_EQ(mem->WriteAt(zero, bytes.data(), ULONG(bytes.size()), &put), S_OK);
  auto* counting = new CountingBytes(mem);
  IStorage* root = nullptr;
  EXPECT_EQ(StgOpenStorageOnILockBytes(counting, nullptr, mode, nullptr, 0, &root), S_OK);
  if (root) {
    EXPECT_EQ(GetStream(root, "Small"), Pattern(100, 2));
    root->Release();
  }
  Reads r{counting->reads, counting->bytes};
  counting->Release();
  mem->Release();
  return r;
}

TEST_F(LargeFile, OpeningReadsAboutAsMuchAsInASmallFile) {
  std::vector<uint8_t> small = MakeFile(64 * 1024);
  for (DWORD mode : {DWORD(STGM_READ | STGM_SHARE_DENY_WRITE), DWORD(STGM_READ | STGM_TRANSACTED)}) {
    Reads s = OpenAndReadSmall(small, mode);
    Reads l = OpenAndReadSmall(Large(), mode);
    // The large file's FAT alone is 128 KiB; past what the small file
    // needs, only its two DIFAT sectors are read, in one call.
    EXPECT_LE(l.calls, s.calls + 1) << std::hex << mode;
    EXPECT_LE(l.bytes, s.bytes + 2 * 512) << std::hex << mode;
  }
}

TEST_F(LargeFile, DamageInPartsReadLaterFailsCleanly) {
  // FAT page 150 holds entries of the big stream only (the metadata and
  // the small stream come last in the file).
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> apply;
    HRESULT small, big;  // reading each after the open (or the open's status)
  };
  const Case cases[] = {
      {"a FAT sector named in the DIFAT lies past the end",
       [](std::vector<uint8_t>& b) { Put32(b, FatSectorEntry(b, 150), 0x00FFFFF0); }, S_OK, STG_E_DOCFILECORRUPT},
      {"a FAT page read late loops the big stream",
       [](std::vector<uint8_t>& b) {
         uint32_t fat = Get32(b, FatSectorEntry(b, 150));
         Put32(b, SectorAt(fat) + 4 * 5, 150 * 128);
       },
       S_OK, STG_E_DOCFILECORRUPT},
      {"the DIFAT chain loops",
       [](std::vector<uint8_t>& b) {
         uint32_t dif = Get32(b, 0x44);
         Put32(b, SectorAt(dif) + 4 * 127, dif);
       },
       STG_E_DOCFILECORRUPT, STG_E_DOCFILECORRUPT},
      {"the DIFAT chain ends early",
       [](std::vector<uint8_t>& b) { Put32(b, SectorAt(Get32(b, 0x44)) + 4 * 127, 0xFFFFFFFE); },
       STG_E_DOCFILECORRUPT, STG_E_DOCFILECORRUPT},
      {"the file ends inside the DIFAT",
       [](std::vector<uint8_t>& b) { b.resize(SectorAt(Get32(b, 0x44)) + 100); }, STG_E_DOCFILECORRUPT,
       STG_E_DOCFILECORRUPT},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = Large();
    c.apply(bytes);
    std::string path = Temp("large-case.stg");
    WriteFileBytes(path, bytes);
    IStorage* root = nullptr;
    HRESULT hr = StgOpenStorage(path.c_str(), nullptr, kOpenRead, nullptr, 0, &root);
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(GetStream(root, "Small", &hr), Pattern(100, 2)) << c.what;
      EXPECT_EQ(hr, c.small) << c.what;
      GetStream(root, "Big", &hr);
      EXPECT_EQ(hr, c.big) << c.what;
      root->Release();
    } else {
      EXPECT_EQ(hr, c.small) << c.what;
    }
    EXPECT_EQ(FileBytes(path), bytes) << c.what << ": a read-only open wrote to the file";
  }
}

TEST_F(LargeFile, ChangeNeedingADamagedPartFailsAndKeepsTheFile) {
  std::vector<uint8_t> bytes = Large();
  Put32(bytes, FatSectorEntry(bytes, 150), 0x00FFFFF0);
  std::string path = Temp("large-damaged-rw.stg");
  WriteFileBytes(path, bytes);
  IStorage* root = nullptr;
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_TRANSACTED | kOpenRW, nullptr, 0, &root), S_OK);
  // Placing new data means finding free sectors, which passes the damage;
  // if the write gets through, the commit (which writes the whole FAT) cannot.
  HRESULT put = PutStream(root, "New", Pattern(10000, 3));
  HRESULT commit = SUCCEEDED(put) ? root->Commit(STGC_DEFAULT) : put;
  EXPECT_EQ(commit, STG_E_DOCFILECORRUPT);
  root->Release();
  // New data may have gone to free sectors; the committed state is untouched.
  std::vector<uint8_t> after = FileBytes(path);
  ASSERT_GE(after.size(), bytes.size());
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 512, after.begin())) << "the header changed";
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenRead, nullptr, 0, &root), S_OK);
  EXPECT_EQ(GetStream(root, "Small"), Pattern(100, 2));
  EXPECT_EQ(ElementNames(root), (std::vector<std::string>{"Big", "Small"}));
  root->Release();
}

class LargeFileModes : public LargeFile, public ::testing::WithParamInterface<DWORD> {};

TEST_P(LargeFileModes, ChangesToAReopenedFileReadBack) {
  std::string path = Temp(std::string("large-rw-") + (GetParam() ? "T" : "D") + ".stg");
  WriteFileBytes(path, Large());
  IStorage* root = nullptr;
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, GetParam() | kOpenRW, nullptr, 0, &root), S_OK);
  if (GetParam() == STGM_TRANSACTED) {
    // Reverting drops the loaded state; what is read after comes from the file.
    ASSERT_EQ(PutStream(root, "Small", Pattern(5000, 8)), S_OK);
    ASSERT_EQ(root->Revert(), S_OK);
    EXPECT_EQ(GetStream(root, "Small"), Pattern(100, 2));
  }
  IStream* s = nullptr;
  ASSERT_EQ(root->OpenStream("Big", nullptr, kOpenRW, 0, &s), S_OK);
  LARGE_INTEGER at;
  at.QuadPart = 4000000;
  ASSERT_EQ(s->Seek(at, STREAM_SEEK_SET, nullptr), S_OK);
  std::vector<uint8_t> patch = Pattern(3000, 9);
  ULONG n = 0;
  ASSERT_EQ(s->Write(patch.data(), ULONG(patch.size()), &n), S_OK);
  at.QuadPart = 0;
  ASSERT_EQ(s->Seek(at, STREAM_SEEK_END, nullptr), S_OK);
  ASSERT_EQ(s->Write(patch.data(), ULONG(patch.size()), &n), S_OK);
  s->Release();
  ASSERT_EQ(PutStream(root, "Small", Pattern(5000, 4)), S_OK);
  ASSERT_EQ(PutStream(root, "New", Pattern(300, 5)), S_OK);
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  root->Release();

  std::vector<uint8_t> big = Pattern(kBig, 1);
  std::copy(patch.begin(), patch.end(), big.begin() + 4000000);
  big.insert(big.end(), patch.begin(), patch.end());
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenRead, nullptr, 0, &root), S_OK);
  EXPECT_EQ(GetStream(root, "Small"), Pattern(5000, 4));
  EXPECT_EQ(GetStream(root, "New"), Pattern(300, 5));
  EXPECT_TRUE(GetStream(root, "Big") == big);
  root->Release();
}

INSTANTIATE_TEST_SUITE_P(Modes, LargeFileModes, ::testing::Values(STGM_DIRECT, STGM_TRANSACTED),
                         [](const auto& info) { return info.param ? "Transacted" : "Direct"; });

TEST_P(LargeFileModes, CommitWithFreeSpaceEarlyKeepsEveryChain) {
  // Free sectors at the start: a commit finds room there without passing
  // the big stream's FAT sectors, yet writes and frees the whole FAT.
  std::string path = Temp(std::string("large-gap-") + (GetParam() ? "T" : "D") + ".stg");
  IStorage* root = nullptr;
  ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreateRW, 0, &root), S_OK);
  ASSERT_EQ(PutStream(root, "Gap", Pattern(400 * 1024, 3)), S_OK);
  ASSERT_EQ(PutStream(root, "Big", Pattern(kBig, 1)), S_OK);
  ASSERT_EQ(PutStream(root, "Small", Pattern(100, 2)), S_OK);
  ASSERT_EQ(root->DestroyElement("Gap"), S_OK);
  root->Release();
  uint64_t before = FileBytes(path).size();
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, GetParam() | kOpenRW, nullptr, 0, &root), S_OK);
    const char* from = round % 2 ? "Tiny" : "Small";
    ASSERT_EQ(root->RenameElement(from, round % 2 ? "Small" : "Tiny"), S_OK);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    root->Release();
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenRead, nullptr, 0, &root), S_OK);
    EXPECT_EQ(GetStream(root, round % 2 ? "Small" : "Tiny"), Pattern(100, 2)) << round;
    EXPECT_TRUE(GetStream(root, "Big") == Pattern(kBig, 1)) << round;
    root->Release();
  }
  // The old FAT's sectors were given back each time.
  EXPECT_LE(FileBytes(path).size(), before + 128 * 1024);
}

TEST_F(LargeFile, ReaderKeepsTheOldDataOfPartsItHasNotReadYet) {
  std::string path = Temp("large-shared.stg");
  WriteFileBytes(path, Large());
  IStorage* reader = nullptr;
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_TRANSACTED | STGM_READ, nullptr, 0, &reader), S_OK);
  EXPECT_EQ(GetStream(reader, "Small"), Pattern(100, 2));
  IStorage* writer = nullptr;
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_DENY_WRITE, nullptr,
                           0, &writer),
            S_OK);
  ASSERT_EQ(writer->DestroyElement("Big"), S_OK);
  ASSERT_EQ(PutStream(writer, "Big", Pattern(kBig / 2, 7)), S_OK);
  ASSERT_EQ(writer->Commit(STGC_DEFAULT), S_OK);
  ASSERT_EQ(PutStream(writer, "Other", Pattern(kBig / 4, 6)), S_OK);
  ASSERT_EQ(writer->Commit(STGC_DEFAULT), S_OK);
  // The reader reaches the big stream's FAT sectors only now.
  EXPECT_TRUE(GetStream(reader, "Big") == Pattern(kBig, 1));
  reader->Release();
  writer->Release();
}

}  // namespace
