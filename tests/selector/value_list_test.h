// Tests of dialogs with a value-list control: the control's library loaded
// as the selector's start loads it, and one message a control received, as
// the tests that watch a control's configuration record it.
#pragma once

#include <ostream>
#include <string>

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
