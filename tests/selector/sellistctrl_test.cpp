// The value-list wrapper against a recording window: what lands in the
// settings record, and each message's wParam and lParam.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dm_test_util.h"
#include "driver_fixture.h"
#include "sellistctrl.h"

namespace {

struct Sent {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::string text;  // what a text lParam pointed to during the call
};

// What the recording control saw and how it answers.
struct Recorder {
  std::vector<Sent> sent;
  LRESULT answer = 0;
  SelListSettings settings = {};
  std::string text1, dimensionName, objectName, hierarchyName;
  bool textsReadable = false;
  std::function<void(LPARAM)> onGetSelected;
  LONG countAtSetSelected = -2;
} g_rec;

bool IsTextMessage(UINT m) {
  return m == SLM_SETLEVELINDENT || m == SLM_SETTITLE || m == SLM_SETLEVELNAME || m == SLM_SETDIMENSIONNAME;
}

LRESULT CALLBACK RecordingProc(HWND window, UINT m, WPARAM wp, LPARAM lp) {
  if (m < WM_USER + 256 || m > WM_USER + 330) return DefWindowProc(window, m, wp, lp);
  Sent s{m, wp, lp, ""};
  if (IsTextMessage(m) && lp) s.text = reinterpret_cast<const char*>(lp);
  g_rec.sent.push_back(s);
  if (m == SLM_APPLYSETTINGS && lp) {
    const auto* r = reinterpret_cast<const SelListSettings*>(lp);
    g_rec.settings = *r;
    g_rec.textsReadable = r->text1 && r->dimensionName && r->objectName && r->hierarchyName;
    if (g_rec.textsReadable) {
      g_rec.text1 = r->text1;
      g_rec.dimensionName = r->dimensionName;
      g_rec.objectName = r->objectName;
      g_rec.hierarchyName = r->hierarchyName;
    }
  }
  if (m == SLM_GETSELECTED && g_rec.onGetSelected) g_rec.onGetSelected(lp);
  if (m == SLM_SETSELECTED) g_rec.countAtSetSelected = DM_IndexListGetCount(DMHANDLE(lp));
  return g_rec.answer;
}

class SelListCtrlTest : public dmt::DmTest {
 protected:
  void SetUp() override {
    dmt::DmTest::SetUp();
    QzResetHeadlessUser();
    g_rec = Recorder();
    WNDCLASS wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "RecordingList";
    ASSERT_NE(RegisterClass(&wc), 0);
    window = CreateWindowEx(0, "RecordingList", "", 0, 0, 0, 100, 100, 0, 0, 0, nullptr);
    ASSERT_NE(window, 0u);
    ctrl.Attach(window);
  }
  void TearDown() override {
    DestroyWindow(window);
    QzResetHeadlessUser();
    dmt::DmTest::TearDown();
  }
  HWND window = 0;
  CSelListCtrl ctrl;
};

TEST_F(SelListCtrlTest, EverySetterLandsInTheRecordSentWithTheTexts) {
  EXPECT_TRUE(ctrl.SetDimension(0x11000001));
  EXPECT_TRUE(ctrl.SetLabelVariable(0x12000002));
  EXPECT_TRUE(ctrl.SetHierarchyMode(2));
  EXPECT_TRUE(ctrl.SetHierarchyVariable(0x12000003));
  EXPECT_TRUE(ctrl.SetHierarchyVariable2(0x12000004));
  EXPECT_TRUE(ctrl.SetReserved2(7));
  EXPECT_TRUE(ctrl.SetHierarchyNumber(WORD(0xFFFE)));
  EXPECT_TRUE(ctrl.SetSelectionStyle(1));
  EXPECT_TRUE(ctrl.SetValueList(0x13000005));
  EXPECT_TRUE(ctrl.SetDisplayFlags(3));
  EXPECT_TRUE(ctrl.SetMarkedList(0x13000006));
  EXPECT_TRUE(ctrl.SetValueCount(42));
  EXPECT_TRUE(ctrl.SetText1("first"));
  EXPECT_TRUE(ctrl.SetObjectName("Node"));
  EXPECT_TRUE(ctrl.SetHierarchyName("STANDARD"));
  EXPECT_TRUE(ctrl.SetDimensionName("Product"));
  EXPECT_TRUE(g_rec.sent.size() == 1 && g_rec.sent[0].message == SLM_SETDIMENSIONNAME) << "setters send nothing";

  EXPECT_TRUE(ctrl.ApplySettings());
  ASSERT_EQ(g_rec.sent.size(), 2u);
  EXPECT_EQ(g_rec.sent[1].message, SLM_APPLYSETTINGS);
  EXPECT_EQ(g_rec.sent[1].wParam, 0u);
  const SelListSettings& r = g_rec.settings;
  EXPECT_EQ(r.dimension, 0x11000001u);
  EXPECT_EQ(r.labelVariable, 0x12000002u);
  EXPECT_EQ(r.hierarchyMode, 2u);
  EXPECT_EQ(r.hierarchyVariable, 0x12000003u);
  EXPECT_EQ(r.hierarchyVariable2, 0x12000004u);
  EXPECT_EQ(r.reserved2, 7u);
  EXPECT_EQ(r.hierarchyNumber, 0xFFFEu);
  EXPECT_EQ(r.selectionStyle, 1u);
  EXPECT_EQ(r.valueList, 0x13000005u);
  EXPECT_EQ(r.displayFlags, 3u);
  EXPECT_EQ(r.markedList, 0x13000006u);
  EXPECT_EQ(r.valueCount, 42);
  EXPECT_EQ(r.reserved1 | r.reserved3 | r.reserved4 | r.reserved5, 0u);
  ASSERT_TRUE(g_rec.textsReadable);
  EXPECT_EQ(g_rec.text1, "first");
  EXPECT_EQ(g_rec.objectName, "Node");
  EXPECT_EQ(g_rec.hierarchyName, "STANDARD");
  EXPECT_EQ(g_rec.dimensionName, "Product");

  // The record keeps what was set last: a second send with one change.
  EXPECT_TRUE(ctrl.SetText1("second"));
  EXPECT_TRUE(ctrl.ApplySettings());
  EXPECT_EQ(g_rec.text1, "second");
  EXPECT_EQ(g_rec.objectName, "Node");
  EXPECT_EQ(g_rec.settings.valueList, 0x13000005u);
}

TEST_F(SelListCtrlTest, AFreshWrapperSendsACountOfMinusOneAndEmptyTexts) {
  EXPECT_TRUE(ctrl.ApplySettings());
  EXPECT_EQ(g_rec.settings.valueCount, -1);
  EXPECT_EQ(g_rec.settings.dimension, 0u);
  ASSERT_TRUE(g_rec.textsReadable) << "empty texts still have addresses";
  EXPECT_EQ(g_rec.text1 + g_rec.objectName + g_rec.hierarchyName + g_rec.dimensionName, "");

  g_rec.answer = 1;
  EXPECT_FALSE(ctrl.ApplySettings()) << "a refusing control";
}

TEST_F(SelListCtrlTest, MessagesCarryTheirArgumentsAsTheControlReadsThem) {
  DMHANDLE handle = 0;
  LONG value = 0;
  struct Row {
    const char* name;
    std::function<BOOL()> call;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;  // for texts and out addresses: checked separately
    const char* text;
  };
  const LPARAM kAddress = -7;  // placeholder: lParam is an address
  std::vector<Row> rows = {
      {"ShowHierarchy", [&] { return ctrl.ShowHierarchy(TRUE); }, WM_USER + 256, 1, 0, nullptr},
      {"ShowHierarchy off", [&] { return ctrl.ShowHierarchy(FALSE); }, WM_USER + 256, 0, 0, nullptr},
      {"SetStyleBit", [&] { return ctrl.SetStyleBit(0x40, TRUE); }, WM_USER + 265, 1, 0x40, nullptr},
      {"SetTreeStyle", [&] { return ctrl.SetTreeStyle(TRUE); }, WM_USER + 265, 1, 0x20, nullptr},
      {"SetTreeStyle off", [&] { return ctrl.SetTreeStyle(FALSE); }, WM_USER + 265, 0, 0x20, nullptr},
      {"SetLevelCount", [&] { return ctrl.SetLevelCount(3); }, WM_USER + 266, 3, 0, nullptr},
      {"SetLevelIndent", [&] { return ctrl.SetLevelIndent(2, "    "); }, WM_USER + 267, 2, kAddress, "    "},
      {"SetColumnWidth", [&] { return ctrl.SetColumnWidth(180); }, WM_USER + 268, 0, 180, nullptr},
      {"SetExtentWidth", [&] { return ctrl.SetExtentWidth(360); }, WM_USER + 269, 0, 360, nullptr},
      {"SetTitle", [&] { return ctrl.SetTitle("Values"); }, WM_USER + 271, 0, kAddress, "Values"},
      {"SetColumnSettingA", [&] { return ctrl.SetColumnSettingA(3); }, WM_USER + 272, 3, 0, nullptr},
      {"SetColumnSettingC", [&] { return ctrl.SetColumnSettingC(1); }, WM_USER + 273, 1, 0, nullptr},
      {"SetColumnSettingB", [&] { return ctrl.SetColumnSettingB(2); }, WM_USER + 274, 2, 0, nullptr},
      {"GetSelectedList", [&] { return ctrl.GetSelectedList(&handle); }, WM_USER + 276, 0, LPARAM(&handle), nullptr},
      {"SetSelectedList", [&] { return ctrl.SetSelectedList(0x13000009); }, WM_USER + 277, 0, 0x13000009, nullptr},
      {"GetOrderedList", [&] { return ctrl.GetOrderedList(&handle); }, WM_USER + 278, 0, LPARAM(&handle), nullptr},
      {"SetContents", [&] { return ctrl.SetContents(0x1300000A); }, WM_USER + 279, 0, 0x1300000A, nullptr},
      {"SetLevelNameCount", [&] { return ctrl.SetLevelNameCount(4); }, WM_USER + 288, 4, 0, nullptr},
      {"SetLevelName", [&] { return ctrl.SetLevelName(1, "Region"); }, WM_USER + 289, 1, kAddress, "Region"},
      {"SetBehaviourFlag", [&] { return ctrl.SetBehaviourFlag(TRUE); }, WM_USER + 297, 1, 0, nullptr},
      {"SetDimensionName", [&] { return ctrl.SetDimensionName("Product"); }, WM_USER + 298, 0, kAddress, "Product"},
      {"SetCurrentIndex none", [&] { return ctrl.SetCurrentIndex(-1); }, WM_USER + 302, 0, -1, nullptr},
      {"SetCurrentIndex", [&] { return ctrl.SetCurrentIndex(12); }, WM_USER + 302, 0, 12, nullptr},
      {"GetOrderState", [&] { return ctrl.GetOrderState(&value); }, WM_USER + 311, 0, LPARAM(&value), nullptr},
      {"SetChoiceMode", [&] { return ctrl.SetChoiceMode(1); }, WM_USER + 319, 1, 0, nullptr},
      {"EnableNotify", [&] { return ctrl.EnableNotify(TRUE); }, WM_USER + 326, 1, 0, nullptr},
      {"SetNotifyWindow", [&] { return ctrl.SetNotifyWindow(HWND(0x77)); }, WM_USER + 327, 0x77, 0, nullptr},
      // Passed on as they are.
      {"257", [&] { return ctrl.Message257(5); }, WM_USER + 257, 5, 0, nullptr},
      {"288 uncut", [&] { return ctrl.Message288(0x12345); }, WM_USER + 288, 0x12345, 0, nullptr},
      {"289 uncut", [&] { return ctrl.Message289(0x10001, "x"); }, WM_USER + 289, 0x10001, kAddress, "x"},
      {"297", [&] { return ctrl.Message297(1); }, WM_USER + 297, 1, 0, nullptr},
      {"319", [&] { return ctrl.Message319(1); }, WM_USER + 319, 1, 0, nullptr},
      {"259", [&] { return ctrl.Message259(9); }, WM_USER + 259, 0, 9, nullptr},
      {"280", [&] { return ctrl.Message280(-1); }, WM_USER + 280, 0, -1, nullptr},
      {"323", [&] { return ctrl.Message323(4); }, WM_USER + 323, 0, 4, nullptr},
      {"303 through a pointer", [&] { static const LONG v = 33; return ctrl.Message303(&v); }, WM_USER + 303, 0, 33,
       nullptr},
      {"318", [&] { return ctrl.Message318(2, 3); }, WM_USER + 318, 2, 3, nullptr},
      {"265 bit 0x8000", [&] { return ctrl.Message265(TRUE); }, WM_USER + 265, 1, 0x8000, nullptr},
      {"275", [&] { return ctrl.Message275(); }, WM_USER + 275, 0, 0, nullptr},
      {"307", [&] { return ctrl.Message307(); }, WM_USER + 307, 0, 0, nullptr},
  };
  for (const Row& row : rows) {
    g_rec.sent.clear();
    g_rec.answer = 0;
    EXPECT_TRUE(row.call()) << row.name;
    ASSERT_EQ(g_rec.sent.size(), 1u) << row.name;
    const Sent& s = g_rec.sent[0];
    EXPECT_EQ(s.message, row.message) << row.name;
    EXPECT_EQ(s.wParam, row.wParam) << row.name;
    if (row.lParam != kAddress) {
      EXPECT_EQ(s.lParam, row.lParam) << row.name;
    }
    if (row.text) {
      EXPECT_EQ(s.text, row.text) << row.name;
    }
    g_rec.answer = 1;
    EXPECT_FALSE(row.call()) << row.name << ": refused";
  }
}

TEST_F(SelListCtrlTest, AnswersHandedBackKeepTheirOwnRules) {
  LONG answer = 0;
  g_rec.answer = 5;
  EXPECT_TRUE(ctrl.Message291(1));
  EXPECT_TRUE(ctrl.Message299(&answer));
  EXPECT_EQ(answer, 5);
  EXPECT_EQ(ctrl.Message314(&answer), 5);
  g_rec.answer = -3;
  EXPECT_FALSE(ctrl.Message300(&answer));
  EXPECT_EQ(answer, -3);
  EXPECT_TRUE(ctrl.Message313(&answer)) << "always TRUE";
  EXPECT_TRUE(ctrl.Message317(8, &answer));
  EXPECT_EQ(g_rec.sent.back().lParam, 8);
  g_rec.answer = 0;
  EXPECT_FALSE(ctrl.Message292(1)) << "TRUE only for a nonzero answer";
  // The 32-bit argument goes by address.
  g_rec.sent.clear();
  EXPECT_TRUE(ctrl.Message312(77));
  ASSERT_EQ(g_rec.sent.size(), 1u);
  EXPECT_NE(g_rec.sent[0].lParam, 77);
}

TEST_F(SelListCtrlTest, ClearSelectionSendsTheEmptiedListBackOnlyWhenItHeldValues) {
  struct Row {
    dmt::Names selected;
    size_t sent;
  } rows[] = {{{}, 1}, {{"NORTH", "WEST"}, 2}};
  for (const Row& row : rows) {
    g_rec.sent.clear();
    g_rec.countAtSetSelected = -2;
    g_rec.onGetSelected = [&](LPARAM lp) { *reinterpret_cast<DMHANDLE*>(lp) = this->list("REGION", row.selected); };
    EXPECT_TRUE(ctrl.ClearSelection());
    ASSERT_EQ(g_rec.sent.size(), row.sent);
    EXPECT_EQ(g_rec.sent[0].message, SLM_GETSELECTED);
    if (row.sent == 2) {
      EXPECT_EQ(g_rec.sent[1].message, SLM_SETSELECTED);
      EXPECT_EQ(g_rec.countAtSetSelected, 0) << "the list goes back emptied";
    }
  }
  // A control that hands out nothing.
  g_rec.onGetSelected = nullptr;
  g_rec.answer = 1;
  EXPECT_FALSE(ctrl.ClearSelection());
  g_rec.answer = 0;
  EXPECT_FALSE(ctrl.ClearSelection()) << "no list to count";
  // The lists handed out were destroyed: the teardown finds none left.
}

TEST_F(SelListCtrlTest, IsFromTellsTheAttachedWindow) {
  EXPECT_TRUE(ctrl.IsFrom(window));
  EXPECT_FALSE(ctrl.IsFrom(window + 1));
  CSelListCtrl unattached;
  EXPECT_FALSE(unattached.IsFrom(window));
}

// The wrapper and the real control agree: the preview's configuration is
// taken whole, the control fills itself, and the selection goes both ways.
class SelListCtrlOnControlTest : public SelListCtrlTest {
 protected:
  void SetUp() override {
    SelListCtrlTest::SetUp();
    library = LoadLibrary("QZSELSLB.DLL");
    ASSERT_NE(library, 0u);
    control = CreateWindowEx(0, QZSELSLB_CLASS, "", WS_VISIBLE, 0, 0, 200, 160, 0, 0, 0, nullptr);
    ASSERT_NE(control, 0u);
    ctrl.Attach(control);
  }
  void TearDown() override {
    DestroyWindow(control);
    SelListCtrlTest::TearDown();
    FreeLibrary(library);
  }
  HINSTANCE library = 0;
  HWND control = 0;
};

TEST_F(SelListCtrlOnControlTest, ThePreviewConfigurationFillsTheControl) {
  DMHANDLE shown = list("REGION", {"WEST", "NORTH", "EAST"});
  std::vector<std::pair<const char*, std::function<BOOL()>>> steps = {
      {"column width", [&] { return ctrl.SetColumnWidth(200); }},
      {"extent width", [&] { return ctrl.SetExtentWidth(400); }},
      {"dimension", [&] { return ctrl.SetDimension(dimHandle("REGION")); }},
      {"selection style", [&] { return ctrl.SetSelectionStyle(3); }},
      {"value list", [&] { return ctrl.SetValueList(shown); }},
      {"display flags", [&] { return ctrl.SetDisplayFlags(0); }},
      {"behaviour", [&] { return ctrl.SetBehaviourFlag(FALSE); }},
      {"hierarchy mode", [&] { return ctrl.SetHierarchyMode(0); }},
      {"tree style", [&] { return ctrl.SetTreeStyle(FALSE); }},
      {"show hierarchy", [&] { return ctrl.ShowHierarchy(FALSE); }},
      {"hierarchy name", [&] { return ctrl.SetHierarchyName("NONE"); }},
      {"title", [&] { return ctrl.SetTitle("Values"); }},
      {"column A", [&] { return ctrl.SetColumnSettingA(0); }},
      {"column B", [&] { return ctrl.SetColumnSettingB(1); }},
      {"column C", [&] { return ctrl.SetColumnSettingC(0); }},
      {"dimension name", [&] { return ctrl.SetDimensionName("Region"); }},
      {"label variable", [&] { return ctrl.SetLabelVariable(DM_VarRegister(dbh_, "REGION_LONG", 0)); }},
      {"value count", [&] { return ctrl.SetValueCount(4); }},
      {"choice mode", [&] { return ctrl.SetChoiceMode(0); }},
      {"notify window", [&] { return ctrl.SetNotifyWindow(window); }},
      {"enable notify", [&] { return ctrl.EnableNotify(TRUE); }},
      {"object name", [&] { return ctrl.SetObjectName(""); }},
      {"current index", [&] { return ctrl.SetCurrentIndex(-1); }},
      {"apply", [&] { return ctrl.ApplySettings(); }},
  };
  for (const auto& [what, step] : steps) EXPECT_TRUE(step()) << what;
  g_rec.sent.clear();
  QzDriverPump();
  ASSERT_EQ(g_rec.sent.size(), 1u);
  EXPECT_EQ(g_rec.sent[0].message, SLN_FILLED);
  EXPECT_EQ(g_rec.sent[0].wParam, control);

  DMHANDLE wanted = list("REGION", {"EAST", "WEST"});
  EXPECT_TRUE(ctrl.SetSelectedList(wanted));
  DMHANDLE selected = 0, ordered = 0;
  ASSERT_TRUE(ctrl.GetSelectedList(&selected));
  EXPECT_EQ(names(selected), (dmt::Names{"WEST", "EAST"}));
  ASSERT_TRUE(ctrl.GetOrderedList(&ordered));
  EXPECT_EQ(names(ordered), (dmt::Names{"WEST", "NORTH", "EAST"}));
  LONG order = -1;
  EXPECT_TRUE(ctrl.GetOrderState(&order));
  EXPECT_EQ(order, 0);
  EXPECT_TRUE(ctrl.ClearSelection());
  DMHANDLE after = 0;
  ASSERT_TRUE(ctrl.GetSelectedList(&after));
  EXPECT_EQ(DM_IndexListGetCount(after), 0);
  EXPECT_TRUE(ctrl.SetContents(wanted));
  for (DMHANDLE l : {selected, ordered, after, wanted, shown}) EXPECT_EQ(DM_ObjDestroy(l), 0);
}

}  // namespace
