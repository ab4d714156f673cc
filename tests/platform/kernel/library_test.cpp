#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "kernel_test_util.h"
#include "win32.h"

namespace fs = std::filesystem;

namespace {

class Loader : public ::testing::Test {
 protected:
  void SetUp() override { QzKernelResetForTests(); }
  void TearDown() override { QzKernelResetForTests(); }
};

typedef int (*ValueFn)();
typedef HINSTANCE (*HandleFn)();

TEST_F(Loader, NameFormsMapToTheSameLibraryAndCount) {
  const std::string file = QZ_TEST_LIBRARY_FILE;
  const char* names[] = {"qzktest", "QZKTEST", "qzktest.dll", "QzKTest.DLL", "libqzktest.so", file.c_str()};
  HINSTANCE first = LoadLibrary(names[0]);
  ASSERT_NE(first, 0u);
  EXPECT_GE(first, 32u);  // callers treat values below 32 as load errors
  UINT expected = 1;
  for (const char* n : names) {
    SCOPED_TRACE(n);
    if (n != names[0]) {
      EXPECT_EQ(LoadLibraryA(n), first);
      ++expected;
    }
    EXPECT_EQ(QzGetLibraryLoadCount(first), expected);
    EXPECT_EQ(GetModuleHandle(n), first);
  }
  for (UINT i = expected; i > 1; --i) ASSERT_TRUE(FreeLibrary(first));
  EXPECT_EQ(QzGetLibraryLoadCount(first), 1u);
  EXPECT_NE(GetProcAddress(first, "QzKTestValue"), nullptr);
  ASSERT_TRUE(FreeLibrary(first));
  EXPECT_EQ(QzGetLibraryLoadCount(first), 0u);
  EXPECT_FALSE(FreeLibrary(first));
  EXPECT_EQ(GetModuleHandle("qzktest"), 0u);
}

TEST_F(Loader, DecoratedNamesFindThePlainExport) {
  HINSTANCE lib = LoadLibrary("QZKTEST.DLL");
  ASSERT_NE(lib, 0u);
  struct Case {
    const char* name;
    bool found;
  } cases[] = {
      {"QzKTestValue", true}, {"_QzKTestValue@0", true}, {"QzKTestValue@4", true},
      {"_QzKTestValue", false}, {"_QzKTestValue@x", false}, {"NoSuchExport", false}, {"_NoSuchExport@8", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FARPROC p = GetProcAddress(lib, c.name);
    EXPECT_EQ(p != nullptr, c.found);
    if (p) {
      EXPECT_EQ(reinterpret_cast<ValueFn>(p)(), 42);
    }
  }
  EXPECT_EQ(GetProcAddress(lib, MAKEINTRESOURCE(1)), nullptr);
  EXPECT_EQ(GetProcAddress(0xDEAD, "QzKTestValue"), nullptr);
  FreeLibrary(lib);
}

TEST_F(Loader, HandleFromAnAddressMatchesTheLoadedHandle) {
  HINSTANCE lib = LoadLibrary("qzktest");
  ASSERT_NE(lib, 0u);
  FARPROC value = GetProcAddress(lib, "QzKTestValue");
  EXPECT_EQ(QzModuleFromAddress(reinterpret_cast<const void*>(value)), lib);
  // The library asked for its handle from its constructor, inside the load.
  auto atLoad = reinterpret_cast<HandleFn>(GetProcAddress(lib, "QzKTestHandleAtLoad"));
  ASSERT_NE(atLoad, nullptr);
  EXPECT_EQ(atLoad(), lib);
  EXPECT_EQ(QzGetLibraryLoadCount(lib), 1u);
  // The platform library itself is known without being loaded.
  HMODULE platform = QzModuleFromAddress(reinterpret_cast<const void*>(&LoadLibrary));
  EXPECT_NE(platform, 0u);
  EXPECT_EQ(GetModuleHandle("qzplatform"), platform);
  EXPECT_EQ(QzModuleFromAddress(nullptr), 0u);
  FreeLibrary(lib);
}

TEST_F(Loader, ModuleFileNameIsTheFileAndTruncates) {
  HINSTANCE lib = LoadLibrary("qzktest");
  ASSERT_NE(lib, 0u);
  char buf[MAX_PATH];
  DWORD n = GetModuleFileName(lib, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n), fs::canonical(QZ_TEST_LIBRARY_FILE).string());
  char small[6];
  EXPECT_EQ(GetModuleFileName(lib, small, sizeof small), 5u);
  EXPECT_EQ(std::string(small), std::string(buf, 5));
  EXPECT_EQ(GetModuleFileName(0xDEAD, buf, sizeof buf), 0u);
  EXPECT_GT(GetModuleFileName(0, buf, sizeof buf), 0u);  // the program
  FreeLibrary(lib);
}

TEST_F(Loader, MissingAndCurrentDirectoryLibrariesAreNotLoaded) {
  EXPECT_EQ(LoadLibrary(nullptr), 0u);
  EXPECT_EQ(LoadLibrary(""), 0u);
  EXPECT_EQ(LoadLibrary("NOSUCHLIB.DLL"), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // A file that is not a library fails to load and leaves nothing behind.
  std::string junk = kt::scratchDir("junk") + "/libqzjunk.so";
  std::ofstream(junk) << "not a library";
  EXPECT_EQ(LoadLibrary(junk.c_str()), 0u);
  EXPECT_EQ(GetModuleHandle(junk.c_str()), 0u);
  // A library that lies only in the current directory is not found by name.
  std::string dir = kt::scratchDir("cwd");
  fs::copy_file(QZ_TEST_LIBRARY_FILE, dir + "/libqzcwdonly.so");
  std::string old = fs::current_path().string();
  fs::current_path(dir);
  EXPECT_EQ(LoadLibrary("QZCWDONLY"), 0u);
  fs::current_path(old);
}

TEST_F(Loader, LibraryDirectoryOverrideAndMixedCaseFiles) {
  std::string dir = kt::scratchDir("libdir");
  fs::copy_file(QZ_TEST_LIBRARY_FILE, dir + "/libQzMixed.so");
  EXPECT_EQ(LoadLibrary("qzmixed"), 0u);
  QzSetLibraryDirectory(dir.c_str());
  EXPECT_EQ(std::string(QzGetLibraryDirectory()), dir);
  HINSTANCE lib = LoadLibrary("QZMIXED.DLL");
  ASSERT_NE(lib, 0u);
  auto value = reinterpret_cast<ValueFn>(GetProcAddress(lib, "_QzKTestValue@0"));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value(), 42);
  // A relative path is taken from the library directory too.
  EXPECT_EQ(LoadLibrary("./QZMIXED.DLL"), lib);
  // An explicit path whose file is named the DOS way.
  EXPECT_EQ(LoadLibrary((dir + "/QzMixed.dll").c_str()), lib);
  // A DOS path through a drive root.
  QzSetDosDriveRoot('L', dir.c_str());
  EXPECT_EQ(LoadLibrary("L:\\QZMIXED.DLL"), lib);
  EXPECT_EQ(QzGetLibraryLoadCount(lib), 4u);
  while (QzGetLibraryLoadCount(lib) > 0) FreeLibrary(lib);
  QzSetLibraryDirectory(nullptr);
  EXPECT_EQ(LoadLibrary("qzmixed"), 0u);
}

void* resolveTestSymbol(const char* name, void* context) {
  static int marker;
  *static_cast<int*>(context) += 1;
  return std::strcmp(name, "QzEntry") == 0 ? &marker : nullptr;
}

TEST_F(Loader, InProcessLibrariesServeRegisteredSymbols) {
  int lookups = 0;
  HINSTANCE reg = QzRegisterInProcessLibrary("FAKESVC", resolveTestSymbol, &lookups);
  ASSERT_NE(reg, 0u);
  EXPECT_EQ(GetModuleHandle("fakesvc.dll"), reg);
  EXPECT_EQ(LoadLibrary("FakeSvc"), reg);
  EXPECT_EQ(LoadLibrary("FAKESVC.DLL"), reg);
  EXPECT_EQ(QzGetLibraryLoadCount(reg), 2u);
  EXPECT_NE(GetProcAddress(reg, "_QzEntry@8"), nullptr);
  EXPECT_EQ(GetProcAddress(reg, "Other"), nullptr);
  EXPECT_EQ(lookups, 2);
  EXPECT_TRUE(FreeLibrary(reg));
  EXPECT_TRUE(FreeLibrary(reg));
  EXPECT_FALSE(FreeLibrary(reg));
  QzUnregisterInProcessLibrary("fakesvc");
  EXPECT_EQ(GetModuleHandle("FAKESVC"), 0u);
  EXPECT_EQ(LoadLibrary("FAKESVC"), 0u);
}

}  // namespace
