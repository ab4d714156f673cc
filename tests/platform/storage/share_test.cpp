// Share modes between opens of one file, in this process and between
// processes.
#include <sys/wait.h>
#include <unistd.h>

#include "stg_helpers.h"

using namespace stgtest;

namespace {

constexpr DWORD kProjectOpen = 0x00010022;    // transacted, deny write, read-write
constexpr DWORD kReadRetry = 0x00010020;      // transacted, deny write, read
constexpr DWORD kReadCompat = 0x00010000;     // transacted, read, no deny bits

HRESULT TryOpen(const std::string& path, DWORD mode) {
  IStorage* s = nullptr;
  HRESULT hr = StgOpenStorage(path.c_str(), nullptr, mode, nullptr, 0, &s);
  if (s) s->Release();
  return hr;
}

// The status of an open made by another process.
HRESULT TryOpenInChild(const std::string& path, DWORD mode) {
  int fds[2];
  if (pipe(fds) != 0) return E_FAIL;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    HRESULT hr = TryOpen(path, mode);
    ssize_t w = write(fds[1], &hr, sizeof hr);
    (void)w;
    _exit(0);
  }
  close(fds[1]);
  HRESULT hr = E_FAIL;
  if (read(fds[0], &hr, sizeof hr) != ssize_t(sizeof hr)) hr = E_FAIL;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return hr;
}

class Sharing : public ::testing::Test {
 protected:
  void SetUp() override {
    path = TempPath(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".stg");
    IStorage* s = nullptr;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreateRW, 0, &s), S_OK);
    ASSERT_EQ(PutStream(s, "S", {1, 2, 3}), S_OK);
    s->Release();
  }
  std::string path;
};

TEST_F(Sharing, OpensInThisProcess) {
  struct Case {
    DWORD held, asked;
    HRESULT hr;
  } cases[] = {
      {kProjectOpen, kProjectOpen, STG_E_LOCKVIOLATION},  // write is denied
      {kProjectOpen, kReadRetry, STG_E_SHAREVIOLATION},   // would deny the holder's write
      {kProjectOpen, kReadCompat, S_OK},
      {STGM_READ | STGM_SHARE_EXCLUSIVE, kReadCompat, STG_E_LOCKVIOLATION},
      {STGM_READ | STGM_SHARE_DENY_READ, STGM_WRITE | STGM_TRANSACTED | STGM_SHARE_DENY_NONE, S_OK},
      {kReadCompat, kProjectOpen, S_OK},
      {kReadCompat, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, STG_E_SHAREVIOLATION},
      {STGM_READ | STGM_SHARE_DENY_NONE, kReadRetry, S_OK},
  };
  for (const auto& c : cases) {
    IStorage* held = nullptr;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, c.held, nullptr, 0, &held), S_OK) << std::hex << c.held;
    EXPECT_EQ(TryOpen(path, c.asked), c.hr) << std::hex << c.held << " then " << c.asked;
    held->Release();
    EXPECT_EQ(TryOpen(path, c.asked), S_OK) << "free again after the release";
  }
  // Creating over a file that is open is refused too.
  IStorage* held = nullptr;
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kProjectOpen, nullptr, 0, &held), S_OK);
  IStorage* other = nullptr;
  EXPECT_EQ(StgCreateDocfile(path.c_str(), kCreateRW, 0, &other), STG_E_LOCKVIOLATION);
  held->Release();
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenRead, nullptr, 0, &held), S_OK);
  EXPECT_EQ(GetStream(held, "S").size(), 3u) << "the refused create left the file alone";
  held->Release();
}

TEST_F(Sharing, OpensInAnotherProcess) {
  IStorage* held = nullptr;
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kProjectOpen, nullptr, 0, &held), S_OK);
  EXPECT_EQ(TryOpenInChild(path, kProjectOpen), STG_E_LOCKVIOLATION);
  EXPECT_EQ(TryOpenInChild(path, kReadRetry), STG_E_SHAREVIOLATION);
  EXPECT_EQ(TryOpenInChild(path, kReadCompat), S_OK);
  held->Release();
  EXPECT_EQ(TryOpenInChild(path, kProjectOpen), S_OK);
}

TEST_F(Sharing, ReaderKeepsItsViewWhileAWriterCommits) {
  IStorage* writer = nullptr;
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kProjectOpen, nullptr, 0, &writer), S_OK);
  IStorage* reader = nullptr;
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kReadCompat, nullptr, 0, &reader), S_OK);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(writer->DestroyElement("S"), i == 0 ? S_OK : STG_E_FILENOTFOUND);
    ASSERT_EQ(PutStream(writer, ("W" + std::to_string(i)).c_str(), Pattern(i % 2 ? 100 : 20000, uint8_t(i))), S_OK);
    ASSERT_EQ(writer->Commit(STGC_DEFAULT), S_OK);
  }
  EXPECT_EQ(GetStream(reader, "S"), (std::vector<uint8_t>{1, 2, 3}));
  reader->Release();
  writer->Release();
}

}  // namespace
