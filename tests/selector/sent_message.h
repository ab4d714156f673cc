// One message a value-list control received, as the tests that watch a
// control's configuration record it.
#pragma once

#include <ostream>
#include <string>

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

}  // namespace seldlg_test
