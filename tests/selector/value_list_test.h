// Tests of dialogs with a value-list control: the control's library loaded
// as the selector's start loads it, and one message a control received, as
// the tests that watch a control's configuration record it.
#pragma once

#include <dlfcn.h>

#include <ostream>
#include <string>
#include <vector>

#include "seldlg_fixture.h"
#include "win32.h"

namespace seldlg_test {

struct Sent {
  UINT msg;
  WPARAM wp;
  std::string lp;  // a number, or the text it points to
  bool operator==(const Sent& o) const { return msg == o.msg && wp == o.wp && lp == o.lp; }
};
inline std::ostream& operator<<(std::ostream& os, const Sent& s) {
  return os << "{+" << (s.msg >= WM_USER ? s.msg - WM_USER : s.msg) << " " << s.wp << " " << s.lp << "}";
}

// The value-list library's inspection, reached in the loaded library.
template <class F>
F ListFunction(const char* mangled) {
  void* library = dlopen("libqzselslb.so", RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(library, nullptr);
  F f = library ? reinterpret_cast<F>(dlsym(library, mangled)) : nullptr;
  if (library) dlclose(library);
  EXPECT_NE(f, nullptr) << mangled;
  return f;
}
// The value positions of the control's rows.
inline std::vector<LONG> ShownPositions(HWND control) {
  auto count = ListFunction<LONG (*)(HWND)>("_ZN8qzselslb8RowCountEj");
  auto position = ListFunction<LONG (*)(HWND, LONG)>("_ZN8qzselslb11RowPositionEji");
  std::vector<LONG> out;
  if (!count || !position) return out;
  for (LONG r = 0; r < count(control); ++r) out.push_back(position(control, r));
  return out;
}

class ValueListTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    valueLists_ = LoadLibraryA("QZSELSLB.DLL");
    ASSERT_NE(valueLists_, HINSTANCE(0));
  }
  void TearDown() override {
    DialogTest::TearDown();
    if (valueLists_) FreeLibrary(valueLists_);
  }
  HINSTANCE valueLists_ = 0;
};

}  // namespace seldlg_test
