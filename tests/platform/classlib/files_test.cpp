// CFile and CMemFile, with the exception causes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "driver_fixture.h"

namespace {

// Returns the test directory, creating it if needed. QZ_TEST_TMP takes precedence over the
// built-in path.
std::string TempDir() {
  const char* t = std::getenv("QZ_TEST_TMP");
  std::string d = t ? t : "/tmp/qz_test_platform_classlib";
  // Creates each parent in turn: for "/tmp/a" it tries "/" and "/tmp", and the line after the loop
  // makes the full path. The results are ignored because a directory that already exists is fine.
  for (size_t p = 1; p != std::string::npos; p = d.find('/', p + 1)) mkdir(d.substr(0, p).c_str(), 0777);
  mkdir(d.c_str(), 0777);
  return d;
}

TEST(CFileTest, WriteReadSeekAndLength) {
  std::string path = TempDir() + "/cfile.bin";
  {
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    f.Write("hello world", 11);
    EXPECT_EQ(f.GetLength(), 11u);
    // Cuts the eleven bytes down to "hello", which the second half of the test reads back.
    f.SetLength(5);
    f.Close();
  }
  CFile f;
  CFileException e;
  ASSERT_TRUE(f.Open(path.c_str(), CFile::modeRead, &e));
  // Zero-filled, so the five bytes read form a terminated string.
  char buf[16] = {};
  EXPECT_EQ(f.Read(buf, sizeof buf), 5u);
  EXPECT_STREQ(buf, "hello");
  // Two back from the end of a five-byte file is position 3, where "lo" begins.
  EXPECT_EQ(f.Seek(-2, CFile::end), 3);
  EXPECT_EQ(f.Read(buf, 2), 2u);
  EXPECT_EQ(std::string(buf, 2), "lo");
  EXPECT_EQ(f.Read(buf, 2), 0u);  // at the end
  EXPECT_EQ(f.GetFileName(), "cfile.bin");
  f.Close();
  CFile::Remove(path.c_str());
}

// Open reports a failure by returning FALSE and filling in e, while the constructor and Remove
// throw. Both ways must give the same cause.
TEST(CFileTest, FailuresCarryTheirCause) {
  std::string dir = TempDir();
  struct Case {
    std::string path;
    UINT flags;
    int cause;
  } cases[] = {
      {dir + "/missing.bin", CFile::modeRead, CFileException::fileNotFound},
      {dir + "/no/such/dir/x.bin", CFile::modeCreate | CFile::modeWrite, CFileException::fileNotFound},
      {dir, CFile::modeRead, CFileException::accessDenied},  // a directory is no file
      {"", CFile::modeRead, CFileException::generic},
  };
  for (auto& c : cases) {
    CFile f;
    CFileException e;
    EXPECT_FALSE(f.Open(c.path.c_str(), c.flags, &e)) << c.path;
    EXPECT_EQ(e.m_cause, c.cause) << c.path;
  }
  try {
    CFile f((dir + "/missing.bin").c_str(), CFile::modeRead);
    ADD_FAILURE() << "no exception";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    EXPECT_NE(e.m_strFileName.Find("missing.bin"), -1);
  }
  try {
    CFile::Remove((dir + "/missing.bin").c_str());
    ADD_FAILURE() << "no exception";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
  }
  CFile closed;
  // A file that was never opened must throw before it touches the null buffer.
  EXPECT_THROW(closed.Read(nullptr, 1), CFileException);
}

TEST(CMemFileTest, GrowsInSteps) {
  CMemFile m(64);
  // Nothing is allocated until the first write.
  EXPECT_EQ(m.QzCapacity(), 0u);
  m.Write("abc", 3);
  EXPECT_EQ(m.QzCapacity(), 64u);
  std::string big(100, 'x');
  // 3 + 100 = 103 bytes no longer fit into 64.
  m.Write(big.data(), UINT(big.size()));
  EXPECT_EQ(m.GetLength(), 103u);
  EXPECT_EQ(m.QzCapacity(), 128u);  // the next multiple of the step
  m.SeekToBegin();
  char b[4] = {};
  EXPECT_EQ(m.Read(b, 3), 3u);
  EXPECT_STREQ(b, "abc");
  m.Seek(200, CFile::begin);  // past the end: writing fills the gap with zeros
  m.Write("z", 1);
  EXPECT_EQ(m.GetLength(), 201u);
  // Byte 150 lies in the gap between the old end at 103 and the write at 200.
  m.Seek(150, CFile::begin);
  m.Read(b, 1);
  EXPECT_EQ(b[0], 0);
  EXPECT_THROW(m.Seek(-1, CFile::begin), CFileException);
  // Hands the memory to the caller, who releases it with free; the file is empty afterwards.
  BYTE* raw = m.Detach();
  EXPECT_EQ(raw[0], 'a');
  std::free(raw);
  EXPECT_EQ(m.GetLength(), 0u);
}

TEST(CMemFileTest, AttachedBuffersWithoutAStepCannotGrow) {
  BYTE buf[4] = {'w', 'x', 'y', 'z'};
  CMemFile m(buf, sizeof buf);
  EXPECT_EQ(m.GetLength(), 4u);
  char r[5] = {};
  m.Read(r, 4);
  EXPECT_STREQ(r, "wxyz");
  m.SeekToBegin();
  m.Write("AB", 2);
  EXPECT_EQ(buf[1], 'B');
  m.Seek(0, CFile::end);
  // The buffer is full and there is no growth step, so one more byte cannot be stored.
  EXPECT_THROW(m.Write("C", 1), CMemoryException);
  EXPECT_EQ(m.Detach(), buf);  // the caller's buffer comes back

  BYTE small[2] = {};
  CMemFile g(small, sizeof small, 16);  // with a step the buffer is empty to start and may grow
  g.Write("12345", 5);
  EXPECT_EQ(g.GetLength(), 5u);
  // Five bytes rounded up to one step of 16.
  EXPECT_EQ(g.QzCapacity(), 16u);
  EXPECT_EQ(small[0], 0);  // growing copied into memory of its own
}

class DcTest : public QzDriverTest {};

TEST_F(DcTest, MemoryDcDrawsIntoItsBitmap) {
  CDC mem;
  ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
  CBitmap bmp;
  // A new memory DC holds only a one-pixel monochrome bitmap, so a real one has to be selected
  // before drawing.
  bmp.CreateBitmap(4, 4, 1, 32, nullptr);
  mem.SelectObject(&bmp);
  CBrush red(RGB(255, 0, 0));
  CRect rc(0, 0, 2, 2);
  // The right and bottom edges are excluded: this fills pixels 0 and 1 each way, so (1,1) is red.
  mem.FillRect(&rc, &red);
  mem.FillSolidRect(CRect(2, 2, 4, 4), RGB(0, 0, 255));
  EXPECT_EQ(QzGetBitmapPixel(bmp, 1, 1), RGB(255, 0, 0));
  EXPECT_EQ(QzGetBitmapPixel(bmp, 3, 3), RGB(0, 0, 255));
  EXPECT_EQ(mem.GetTextExtent("ab", 2), CSize(16, 16));
  EXPECT_EQ(mem.GetDeviceCaps(LOGPIXELSX), 96);
  mem.SelectStockObject(BLACK_BRUSH);
  mem.DeleteDC();
  EXPECT_EQ(QzLiveDCCount(), 0u);
  CDC printer;
  ASSERT_TRUE(printer.CreateDC(nullptr, "Headless Printer", nullptr, nullptr));
  EXPECT_TRUE(printer.IsPrinting());
  EXPECT_GT(printer.StartDoc("Doc"), 0);
  printer.StartPage();
  printer.TextOut(0, 0, CString("text"));
  printer.EndPage();
  printer.EndDoc();
  // The first entry on the first page of the latest job.
  EXPECT_EQ(QzGetPrintJobs().back().pages[0][0], "TextOut(0,0,\"text\")");
}

TEST(CWinAppTest, KeepsItsName) {
  CWinApp app("Objects");
  EXPECT_STREQ(app.m_pszAppName, "Objects");
  EXPECT_TRUE(app.InitInstance());
  EXPECT_EQ(app.ExitInstance(), 0);
}

}  // namespace

namespace {

TEST(CollectionsTest, PointerArrayListAndMap) {
  int a = 1, b = 2, c = 3;
  CPtrArray arr;
  arr.Add(&a);
  arr.Add(&c);
  arr.InsertAt(1, &b);
  EXPECT_EQ(arr.GetSize(), 3);
  EXPECT_EQ(arr[1], &b);
  EXPECT_EQ(arr.GetAt(7), nullptr);  // outside: nothing, no growth
  arr.SetAt(7, &a);
  EXPECT_EQ(arr.GetSize(), 3);
  // Removes two entries from index 0, a and b, so c moves to the front.
  arr.RemoveAt(0, 2);
  EXPECT_EQ(arr[0], &c);
  // Grows the array from 1 to 4 entries and fills the skipped places with null.
  arr.SetAtGrow(3, &a);
  EXPECT_EQ(arr.GetSize(), 4);
  EXPECT_EQ(arr[2], nullptr);

  CObject x, y, z;
  CObList list;
  list.AddTail(&x);
  POSITION py = list.AddTail(&y);
  list.AddHead(&z);
  std::vector<CObject*> seen;
  // GetNext returns the current entry and moves p on; p becomes null after the last one, which
  // ends the loop.
  for (POSITION p = list.GetHeadPosition(); p;) seen.push_back(list.GetNext(p));
  EXPECT_EQ(seen, (std::vector<CObject*>{&z, &x, &y}));
  list.RemoveAt(py);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.Find(&y), nullptr);
  EXPECT_EQ(list.GetAt(list.Find(&x)), &x);

  CMapWordToPtr map;
  map.SetAt(0x0201, &a);
  map[0x0100] = &b;
  void* v = nullptr;
  EXPECT_TRUE(map.Lookup(0x0201, v));
  EXPECT_EQ(v, &a);
  EXPECT_FALSE(map.Lookup(5, v));
  std::vector<WORD> keys;
  for (POSITION p = map.GetStartPosition(); p;) {
    WORD k = 0;
    map.GetNextAssoc(p, k, v);
    keys.push_back(k);
  }
  // The walk gives keys in ascending order, although 0x0201 was added first.
  EXPECT_EQ(keys, (std::vector<WORD>{0x0100, 0x0201}));
  EXPECT_TRUE(map.RemoveKey(0x0100));
  EXPECT_EQ(map.GetCount(), 1);
}

TEST(CMemFileTest, LengthNearTheLimitIsRefusedWhole) {
  CMemFile m(1024);
  m.Write("abc", 3);
  // Rounding either length up to a multiple of 1024 passes the 32-bit range: 0xFFFFFC01 would
  // become 0x100000000, which wraps to 0. The request must fail before anything changes, so length
  // and content stay as they were.
  for (DWORD length : {0xFFFFFFFFu, 0xFFFFFC01u}) {
    EXPECT_THROW(m.SetLength(length), CMemoryException) << length;
    EXPECT_EQ(m.GetLength(), 3u);
  }
  char b[4] = {};
  m.SeekToBegin();
  EXPECT_EQ(m.Read(b, 3), 3u);
  EXPECT_STREQ(b, "abc");
}

}  // namespace
