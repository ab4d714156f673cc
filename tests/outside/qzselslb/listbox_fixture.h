// The value-list control's tests: a small database (BIG, SMALL and the
// tree TREE), a notify window that records what it hears, and a control
// to configure.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dm_test_util.h"
#include "driver_fixture.h"
#include "qzselslb.h"

namespace slbtest {

using dmt::Names;

// BIG: 1000 values V0..V999 labelled "Value n"; SMALL: A to D, D without a
// label.
inline const char* const kScript =
    "INSERT INTO dims VALUES ('BIG', 1, 'PLAIN', 0, 'Big', 'Big', '', 3, NULL),"
    " ('SMALL', 2, 'PLAIN', 0, 'Small', 'Small', '', 3, NULL);"
    "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 999)"
    " INSERT INTO dim_values SELECT 'BIG', i, 'V' || i FROM c;"
    "INSERT INTO label_vars VALUES ('BIG_LONG', 'BIG', 'LONG'), ('SMALL_LONG', 'SMALL', 'LONG');"
    "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 999)"
    " INSERT INTO labels SELECT 'BIG_LONG', i, 'Value ' || i FROM c;"
    "INSERT INTO dim_values VALUES ('SMALL', 0, 'A'), ('SMALL', 1, 'B'), ('SMALL', 2, 'C'), ('SMALL', 3, 'D');"
    "INSERT INTO labels VALUES ('SMALL_LONG', 0, 'Alpha'), ('SMALL_LONG', 1, 'Beta'), ('SMALL_LONG', 2, 'Gamma');"
    // TREE: WORLD over EUROPE (over PARIS) and ASIA (over TOKYO); LONE has no
    // parent; LOOPA and LOOPB are each other's parent.
    "INSERT INTO dims VALUES ('TREE', 3, 'PLAIN', 0, 'Tree', 'Tree', '', 3, NULL);"
    "INSERT INTO dim_values VALUES ('TREE', 0, 'WORLD'), ('TREE', 1, 'EUROPE'), ('TREE', 2, 'PARIS'),"
    " ('TREE', 3, 'ASIA'), ('TREE', 4, 'TOKYO'), ('TREE', 5, 'LONE'), ('TREE', 6, 'LOOPA'), ('TREE', 7, 'LOOPB');"
    "INSERT INTO relations VALUES ('TREE_PARENT', 'LINK', 'TREE', 'TREE');"
    "INSERT INTO relation_values VALUES ('TREE_PARENT', 1, 0), ('TREE_PARENT', 2, 1), ('TREE_PARENT', 3, 0),"
    " ('TREE_PARENT', 4, 3), ('TREE_PARENT', 6, 7), ('TREE_PARENT', 7, 6);";

constexpr int kRowHeight = 16;
constexpr int kPage = 10;

struct Heard {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  SelListActivation activation;
};
inline std::vector<Heard> g_heard;

inline LRESULT CALLBACK NotifyProc(HWND window, UINT m, WPARAM wp, LPARAM lp) {
  if (m >= WM_USER + 256 && m <= WM_USER + 330) {
    Heard h{m, wp, lp, {}};
    if (m == SLN_ACTIVATE && lp) h.activation = *reinterpret_cast<const SelListActivation*>(lp);
    g_heard.push_back(h);
    return 1;
  }
  return DefWindowProc(window, m, wp, lp);
}

class ListBoxTest : public dmt::DmTest {
 protected:
  std::string Script() const override { return kScript; }
  void SetUp() override {
    dmt::DmTest::SetUp();
    QzResetHeadlessUser();
    QzDriverFailuresFailTests();
    g_heard.clear();
    WNDCLASS wc{};
    wc.lpfnWndProc = NotifyProc;
    wc.lpszClassName = "ListNotifyTarget";
    ASSERT_NE(RegisterClass(&wc), 0);
    dialog = CreateWindowEx(0, "ListNotifyTarget", "", WS_VISIBLE, 0, 0, 300, 300, 0, 0, 0, nullptr);
    control = MakeControl();
    ASSERT_NE(control, 0u);
    big = dimHandle("BIG");
    small = dimHandle("SMALL");
  }
  void TearDown() override {
    QzResetHeadlessUser();
    EXPECT_EQ(EH_GetNumErrors(), 0);
    dmt::DmTest::TearDown();
  }
  HWND MakeControl() {
    return CreateWindowEx(0, QZSELSLB_CLASS, "", WS_VISIBLE, 0, 0, 200, kPage * kRowHeight, 0, 0, 0, nullptr);
  }
  LRESULT Send(UINT m, WPARAM wp, LPARAM lp) { return SendMessage(control, m, wp, lp); }
  void Listen() {
    Send(SLM_SETNOTIFYWINDOW, dialog, 0);
    Send(SLM_ENABLENOTIFY, 1, 0);
  }
  // Configures and fills the control, then delivers what it posted.
  LRESULT Fill(DMHANDLE dimension, DMHANDLE list, DMHANDLE labels = 0, DWORD style = 3) {
    SelListSettings s{};
    s.dimension = dimension;
    s.labelVariable = labels;
    s.valueList = list;
    s.selectionStyle = style;
    s.valueCount = -1;
    LRESULT r = Send(SLM_APPLYSETTINGS, 0, LPARAM(&s));
    QzDriverPump();
    return r;
  }
  std::vector<UINT> HeardMessages() const {
    std::vector<UINT> r;
    for (const Heard& h : g_heard) r.push_back(h.message);
    return r;
  }
  std::vector<LPARAM> CurrentPositions() const {
    std::vector<LPARAM> r;
    for (const Heard& h : g_heard)
      if (h.message == SLN_CURRENT) r.push_back(h.lParam);
    return r;
  }
  Names VisibleFrom(LONG first, LONG count) const {
    Names r;
    for (LONG i = first; i < first + count; ++i) r.push_back("V" + std::to_string(i));
    return r;
  }

  HWND dialog = 0, control = 0;
  DMHANDLE big = 0, small = 0;
};

}  // namespace slbtest
