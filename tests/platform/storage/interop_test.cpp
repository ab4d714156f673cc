// Files written by the engine are read back by an independent reader
// (olefile), and files written by another writer (libgsf) are read by the
// engine.
#include <cstdio>
#include <map>

#include "stg_helpers.h"

using namespace stgtest;

namespace {

// Computes the reflected CRC-32 (polynomial 0xEDB88320), the checksum zlib.crc32 gives, so that
// sums made here can be compared with those the Python script prints. The table is built on the
// first call and kept for later ones. Empty input gives 0, because the initial and final
// inversions cancel out.
uint32_t Crc32(const std::vector<uint8_t>& data) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    ready = true;
  }
  uint32_t c = 0xFFFFFFFFu;
  for (uint8_t b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// A python interpreter that has olefile, or "".
std::string FindOlefilePython() {
  for (const char* py : {"/usr/bin/python3", "python3"}) {
    std::string cmd = std::string(py) + " -c 'import olefile' >/dev/null 2>&1";
    // The command exits with 0 only if the interpreter runs and the import succeeds, so a missing
    // python and a missing module both move on to the next candidate.
    if (std::system(cmd.c_str()) == 0) return py;
  }
  return {};
}

// "path<TAB>size<TAB>crc32" for every stream olefile finds; olefile is told
// to reject any defect it can see in the file.
std::map<std::string, std::string> OlefileListing(const std::string& py, const std::string& file, int* status) {
  std::string script = TempPath("olelist.py");
  {
    std::FILE* f = std::fopen(script.c_str(), "w");
    // Tabs are written as \\t so that Python, not C++, turns them into tab characters. Storages
    // get the word "storage" in place of a size and an empty last field. The root's class id comes
    // last under the key "clsid", a name the tests must therefore not give to a root element.
    std::fputs(
        "import sys, zlib, olefile\n"
        "ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)\n"
        "for e in ole.listdir(streams=True, storages=True):\n"
        "    p = '/'.join(e)\n"
        "    if ole.get_type(e) == olefile.STGTY_STREAM:\n"
        "        d = ole.openstream(e).read()\n"
        "        print('%s\\t%d\\t%08x' % (p, len(d), zlib.crc32(d) & 0xffffffff))\n"
        "    else:\n"
        "        print('%s\\tstorage\\t' % p)\n"
        "print('clsid\\t' + ole.root.clsid + '\\t')\n",
        f);
    // Closing flushes the script to disk, which has to happen before the interpreter is started on
    // it.
    std::fclose(f);
  }
  std::map<std::string, std::string> out;
  // Error output joins the pipe, so a Python traceback ends up in the failure message below.
  std::string cmd = py + " '" + script + "' '" + file + "' 2>&1";
  std::FILE* p = popen(cmd.c_str(), "r");
  char line[4096];
  std::string all;
  while (std::fgets(line, sizeof line, p)) {
    std::string l(line);
    all += l;
    if (!l.empty() && l.back() == '\n') l.pop_back();
    size_t tab = l.find('\t');
    // The split is at the first tab only: "cut\t4096\t<crc>" becomes the key "cut" with the value
    // "4096\t<crc>". Lines without a tab, such as most traceback text, stay out of the map but are
    // kept in the collected output.
    if (tab != std::string::npos) out[l.substr(0, tab)] = l.substr(tab + 1);
  }
  *status = pclose(p);
  if (*status != 0) ADD_FAILURE() << all;
  return out;
}

// Must match the script's "%d\t%08x" exactly, since the values are compared as text. An empty
// stream gives "0\t00000000".
std::string Expect(const std::vector<uint8_t>& d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%zu\t%08x", d.size(), Crc32(d));
  return buf;
}

class OlefileReads : public ::testing::TestWithParam<DWORD> {};

// Builds a file that uses both kinds of stream storage, nested storages and a large directory,
// then compares the whole listing. The "huge" stream fills 16385 sectors of 512 bytes; at 128
// entries per FAT sector that takes 129 FAT sectors, more than the 109 the header can name.
TEST_P(OlefileReads, EveryStreamOfAFileWeWrote) {
  std::string py = FindOlefilePython();
  if (py.empty()) GTEST_SKIP() << "python3 with olefile (Debian python3-olefile) is not installed";
  std::string path = TempPath(std::string("olefile-") + (GetParam() ? "T" : "D") + ".stg");
  std::map<std::string, std::string> want;
  IStorage* root = nullptr;
  ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreateRW | GetParam(), 0, &root), S_OK);
  CLSID cls = {0x00025C10, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  ASSERT_EQ(root->SetClass(cls), S_OK);
  // An ASSERT inside the lambda leaves only the lambda: after a failed write the test goes on,
  // with that stream missing from the expected map.
  auto put = [&](IStorage* stg, const std::string& prefix, const char* name, std::vector<uint8_t> data) {
    ASSERT_EQ(PutStream(stg, name, data), S_OK) << name;
    want[prefix + name] = Expect(data);
  };
  put(root, "", "empty", {});
  // Streams shorter than 4096 bytes live in the mini stream and longer ones in regular sectors;
  // 4095, 4096 and 4097 test both sides of that cutoff.
  put(root, "", "cut-1", Pattern(4095, 1));
  put(root, "", "cut", Pattern(4096, 2));
  put(root, "", "cut+1", Pattern(4097, 3));
  // The hex escape ends at Q because Q is not a hex digit; a letter from A to F there would become
  // part of the escape.
  put(root, "", "\x03QZPROJ_SplashScreen", Pattern(777, 4));
  // Enough FAT sectors that the DIFAT goes past the header's 109 entries.
  put(root, "", "huge", Pattern(8 * 1024 * 1024 + 123, 5));
  IStorage* a = SubStorage(root, "A", true);
  want["A"] = "storage\t";
  put(a, "A/", "inner", Pattern(100, 6));
  IStorage* b = SubStorage(a, "B", true);
  want["A/B"] = "storage\t";
  put(b, "A/B/", "leaf", Pattern(5000, 7));
  put(b, "A/B/", "nothing", {});
  b->Release();
  a->Release();
  IStorage* many = SubStorage(root, "Many", true);
  want["Many"] = "storage\t";
  for (int i = 0; i < 300; ++i) {
    std::string n = "e" + std::to_string(i);
    // Sizes run from 0 (e0) to at most 699 bytes, so all of these streams belong in the mini
    // stream.
    put(many, "Many/", n.c_str(), Pattern(size_t(i * 13 % 700), uint8_t(i)));
  }
  // Some churn so that freed sectors and mini sectors get reused.
  for (int i = 0; i < 300; i += 3) ASSERT_EQ(many->DestroyElement(("e" + std::to_string(i)).c_str()), S_OK);
  for (int i = 0; i < 300; i += 3) want.erase("Many/e" + std::to_string(i));
  // With 100 of the 300 entries gone, this stream, still below the cutoff, can take up freed mini
  // sectors.
  put(many, "Many/", "after", Pattern(3000, 8));
  many->Release();
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  root->Release();

  int status = 0;
  auto got = OlefileListing(py, path, &status);
  ASSERT_EQ(status, 0);
  // The value keeps its trailing tab because only the first tab splits the line.
  EXPECT_EQ(got["clsid"], "00025C10-0000-0000-C000-000000000046\t");
  got.erase("clsid");
  // Comparing whole maps also catches destroyed streams that are still listed and entries nobody
  // wrote.
  EXPECT_EQ(got, want);
}

// The file is created the same way in both runs; the mode parameter applies only to the reopening,
// where the changes are made.
TEST_P(OlefileReads, ALargeFileChangedAfterReopening) {
  std::string py = FindOlefilePython();
  if (py.empty()) GTEST_SKIP() << "python3 with olefile (Debian python3-olefile) is not installed";
  std::string path = TempPath(std::string("olefile-reopen-") + (GetParam() ? "T" : "D") + ".stg");
  IStorage* root = nullptr;
  ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreateRW, 0, &root), S_OK);
  ASSERT_EQ(PutStream(root, "gap", Pattern(100000, 1)), S_OK);
  ASSERT_EQ(PutStream(root, "huge", Pattern(16 * 1024 * 1024, 2)), S_OK);
  ASSERT_EQ(PutStream(root, "small", Pattern(200, 3)), S_OK);
  root->Release();
  // Reopened, the file's FAT is read only where the changes take it.
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenRW | GetParam(), nullptr, 0, &root), S_OK);
  ASSERT_EQ(root->DestroyElement("gap"), S_OK);
  // Growing from 200 to 6000 bytes crosses the 4096-byte cutoff, so the data has to move from the
  // mini stream to regular sectors.
  ASSERT_EQ(PutStream(root, "small", Pattern(6000, 4)), S_OK);
  ASSERT_EQ(PutStream(root, "added", Pattern(50, 5)), S_OK);
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  root->Release();
  std::map<std::string, std::string> want = {{"huge", Expect(Pattern(16 * 1024 * 1024, 2))},
                                             {"small", Expect(Pattern(6000, 4))},
                                             {"added", Expect(Pattern(50, 5))}};
  int status = 0;
  auto got = OlefileListing(py, path, &status);
  ASSERT_EQ(status, 0);
  got.erase("clsid");
  EXPECT_EQ(got, want);
  std::remove(path.c_str());
}

// The suffixes rely on STGM_DIRECT being zero, as do the "D" and "T" in the file names that keep
// the two runs apart.
INSTANTIATE_TEST_SUITE_P(Modes, OlefileReads, ::testing::Values(STGM_DIRECT, STGM_TRANSACTED),
                         [](const auto& info) { return info.param ? "Transacted" : "Direct"; });

TEST(OlefileReadsMemory, AFileBuiltOnLockBytes) {
  std::string py = FindOlefilePython();
  if (py.empty()) GTEST_SKIP() << "python3 with olefile (Debian python3-olefile) is not installed";
  ILockBytes* lb = nullptr;
  ASSERT_EQ(CreateILockBytesOnHGlobal(0, TRUE, &lb), S_OK);
  IStorage* root = nullptr;
  ASSERT_EQ(StgCreateDocfileOnILockBytes(lb, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, &root), S_OK);
  ASSERT_EQ(PutStream(root, "m", Pattern(1000, 1)), S_OK);
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  root->Release();
  HGLOBAL h = 0;
  ASSERT_EQ(GetHGlobalFromILockBytes(lb, &h), S_OK);
  // The bytes are copied out before the byte array is released, since it was created with
  // deleteOnRelease set and takes the block with it.
  std::vector<uint8_t> bytes(GlobalSize(h));
  std::memcpy(bytes.data(), GlobalLock(h), bytes.size());
  GlobalUnlock(h);
  lb->Release();
  std::string path = TempPath("olefile-mem.stg");
  WriteFileBytes(path, bytes);
  int status = 0;
  auto got = OlefileListing(py, path, &status);
  // The status needs no check of its own here: the listing helper already records a failure when
  // Python exits with an error.
  EXPECT_EQ(got["m"], Expect(Pattern(1000, 1)));
}

TEST(OtherWriter, GsfTreeReadsBack) {
  IStorage* root = nullptr;
  ASSERT_EQ(StgOpenStorage(QZ_STORAGE_FIXTURES "/gsf-tree.ole", nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                           &root),
            S_OK);
  IStorage* one = nullptr;
  ASSERT_EQ(root->OpenStorage("one", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &one), S_OK);
  std::string hello = "hello, compound world\n";
  EXPECT_EQ(GetStream(one, "hello.txt"), std::vector<uint8_t>(hello.begin(), hello.end()));
  EXPECT_EQ(GetStream(one, "mini4095.bin"), Pattern(4095, 1));
  EXPECT_EQ(GetStream(one, "big5000.bin"), Pattern(5000, 2));
  HRESULT hr;
  // An empty result alone could also come from a failed read, so the status is checked as well.
  EXPECT_TRUE(GetStream(one, "empty.bin", &hr).empty());
  EXPECT_EQ(hr, S_OK);
  IStorage* docs = nullptr;
  ASSERT_EQ(one->OpenStorage("Docs", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &docs), S_OK);
  std::string note = "a note in a storage\n";
  EXPECT_EQ(GetStream(docs, "note.txt"), std::vector<uint8_t>(note.begin(), note.end()));
  IStorage* deeper = nullptr;
  ASSERT_EQ(docs->OpenStorage("Deeper", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &deeper), S_OK);
  EXPECT_EQ(GetStream(deeper, "large.bin"), Pattern(70000, 3));
  deeper->Release();
  docs->Release();
  one->Release();
  root->Release();
}

TEST(OtherWriter, GsfManyEntriesAndRewrite) {
  // Open a copy read-write, check every entry, change it, and read again.
  std::string path = TempPath("gsf-many-copy.ole");
  // The test changes the file, so it works on a copy and leaves the fixture as it is.
  WriteFileBytes(path, FileBytes(QZ_STORAGE_FIXTURES "/gsf-many.ole"));
  IStorage* root = nullptr;
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_DENY_WRITE, nullptr, 0,
                           &root),
            S_OK);
  IStorage* many = SubStorage(root, "many", false);
  ASSERT_NE(many, nullptr);
  EXPECT_EQ(ElementNames(many).size(), 40u);
  for (int i = 0; i < 40; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "entry%02d.dat", i);
    // Sizes go from 100 bytes for entry00 to 100 + 37 * 39 = 1543 for entry39, all below the mini
    // stream cutoff.
    EXPECT_EQ(GetStream(many, name), Pattern(size_t(100 + 37 * i), uint8_t(i))) << name;
  }
  ASSERT_EQ(many->DestroyElement("entry00.dat"), S_OK);
  // The replacement grows entry01 from 137 to 9000 bytes, which takes it out of the mini stream.
  ASSERT_EQ(PutStream(many, "entry01.dat", Pattern(9000, 99)), S_OK);
  many->Release();
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  root->Release();
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenRead, nullptr, 0, &root), S_OK);
  many = nullptr;
  ASSERT_EQ(root->OpenStorage("many", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &many), S_OK);
  EXPECT_EQ(ElementNames(many).size(), 39u);
  EXPECT_EQ(GetStream(many, "entry01.dat"), Pattern(9000, 99));
  // The last entry was not touched, so it shows that the rewrite kept its neighbours' data.
  EXPECT_EQ(GetStream(many, "entry39.dat"), Pattern(100 + 37 * 39, 39));
  many->Release();
  root->Release();
}

}  // namespace
