// Tests of the selector windows: the value-list library's inspection and a
// person's actions on a list, reached in the loaded library, and the
// switch that makes the lists report a filling inside the filling call.
#pragma once

#include <dlfcn.h>

#include <string>
#include <vector>

#include "driver.h"
#include "qzselslb.h"
#include "seldlg_fixture.h"
#include "value_list_test.h"

namespace selwin_test {

using seldlg_test::Chain;
using seldlg_test::Errors;
using seldlg_test::Names;
using seldlg_test::NodeState;
using seldlg_test::Pair;

using seldlg_test::ListFunction;
using seldlg_test::ShownPositions;

inline qzselslb::ControlState ListState(HWND control) {
  qzselslb::ControlState state;
  auto get = ListFunction<bool (*)(HWND, qzselslb::ControlState*)>("_ZN8qzselslb8GetStateEjPNS_12ControlStateE");
  EXPECT_TRUE(get && get(control, &state));
  return state;
}
// Clicks rows as a person does: the first plainly, the others with Ctrl.
inline void ClickRows(HWND control, const std::vector<LONG>& rows) {
  auto click = ListFunction<bool (*)(HWND, LONG, WPARAM)>("_ZN8qzselslb8ClickRowEjim");
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_TRUE(click && click(control, rows[i], i ? MK_CONTROL : 0));
}
inline void ActivateRow(HWND control, LONG row) {
  auto activate = ListFunction<bool (*)(HWND, LONG)>("_ZN8qzselslb11ActivateRowEji");
  EXPECT_TRUE(activate && activate(control, row));
}
inline void ReportFillingInside(bool inside) {
  auto set = ListFunction<void (*)(bool)>("_ZN8qzselslb19ReportFillingInsideEb");
  if (set) set(inside);
}
// The positions an index list holds, in order.
inline std::vector<LONG> Positions(DMHANDLE list) {
  std::vector<LONG> out;
  LONG n = list ? DM_IndexListGetCount(list) : -1;
  for (LONG i = 0; i < n; ++i) out.push_back(DM_IndexListGetNth(list, i));
  return out;
}

class WindowTest : public seldlg_test::ValueListTest {
 protected:
  void TearDown() override {
    ReportFillingInside(false);
    seldlg_test::ValueListTest::TearDown();
  }
  // Host input switched off from outside before the run: the run must
  // leave it off, with the same count.
  void HoldInput() {
    services->app.inputOff = services->app.inputOffLowest = 1;
    held_ = true;
  }
  void CheckInputHeld() {
    if (!held_) return;
    EXPECT_EQ(services->app.inputOff, 1) << "a lock held before the run was released or added to";
    EXPECT_EQ(services->app.inputOffLowest, 1);
    services->app.inputOff = services->app.inputOffLowest = 0;
    held_ = false;
  }
  // Whether the last run ended with OK.
  bool Result() const {
    BOOL ok = FALSE;
    model->GetResult(&ok);
    return ok != FALSE;
  }
  bool held_ = false;
};

}  // namespace selwin_test
