// The ATTRIBUTE step dialog over the sample: the chosen attribute values,
// hierarchies and levels against the command the database ran and the
// values it left; the value list's rules (the choice never empties), its
// configuration, the description blocks (also after a failed attribute
// change) and the activation of a value.
//
// The value list is the real control, watched from the dialog's first
// message on: the messages it receives are recorded, and a person chooses
// values in it at its keys (Ctrl+Space adds or takes out one).
#include <gtest/gtest.h>

#include <algorithm>

#include "attributedlg.h"
#include "driver.h"
#include "qzselslb.h"
#include "stepdesc_fixture.h"

namespace seldlg_test {
namespace {

using Applies = std::vector<std::pair<std::string, bool>>;

// One message the value list received.
struct Sent {
  UINT msg;
  WPARAM wp;
  std::string lp;
  bool operator==(const Sent& o) const { return msg == o.msg && wp == o.wp && lp == o.lp; }
};
std::ostream& operator<<(std::ostream& os, const Sent& s) {
  return os << "{+" << (s.msg >= WM_USER ? s.msg - WM_USER : s.msg) << " " << s.wp << " " << s.lp << "}";
}

struct Watch {
  WNDPROC real = nullptr;
  std::vector<Sent> sent;
  SelListSettings applied{};
  bool refuseApply = false;
  std::vector<LRESULT> answers;  // the dialog's answers to the list's +280
};
Watch& List() {
  static Watch list;
  return list;
}

std::vector<LONG> Positions(DMHANDLE list) {
  std::vector<LONG> out;
  for (LONG i = 0, n = DM_IndexListGetCount(list); i < n; ++i) out.push_back(DM_IndexListGetNth(list, i));
  return out;
}

LRESULT CALLBACK WatchProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Watch& s = List();
  bool inRange = msg >= WM_USER + 256 && msg <= WM_USER + 330;
  if (inRange || msg == WM_SETREDRAW) {
    bool text = msg == SLM_SETDIMENSIONNAME || msg == SLM_SETTITLE;
    s.sent.push_back({msg, wp, msg == SLM_APPLYSETTINGS ? "settings" : text ? reinterpret_cast<LPCSTR>(lp)
                                                                            : std::to_string(LONG(lp))});
  }
  if (msg == SLM_APPLYSETTINGS) {
    if (s.refuseApply) return 1;
    s.applied = *reinterpret_cast<const SelListSettings*>(lp);
  }
  return CallWindowProc(s.real, h, msg, wp, lp);
}

// The dialog with its value list watched from the start.
class WatchedAttribute : public CAttributeDlg {
 public:
  using CAttributeDlg::CAttributeDlg;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_INITDIALOG) {
      HWND list = ::GetDlgItem(m_hWnd, ATTRID_VALUES);
      List().real = reinterpret_cast<WNDPROC>(SetWindowLongPtr(list, GWLP_WNDPROC, LONG_PTR(&WatchProc)));
    }
    LRESULT answer = CAttributeDlg::WindowProc(msg, wp, lp);
    if (msg == SLN_CURRENT) List().answers.push_back(answer);
    return answer;
  }
};
std::unique_ptr<CQzStdDialog> MakeWatched(const StepDialogArgs& a) {
  return std::make_unique<WatchedAttribute>(a.model, a.newStep, a.node, a.edge, a.parent);
}

// The row of the list that shows a value position (the list shows the
// universe it was given); -1 for none.
LONG RowOf(LONG position) {
  std::vector<LONG> shown = Positions(List().applied.dimension);
  auto it = std::find(shown.begin(), shown.end(), position);
  return it == shown.end() ? -1 : LONG(it - shown.begin());
}

// The value positions the list hands out as chosen.
std::vector<LONG> Chosen(HWND list) {
  DMHANDLE chosen = 0;
  if (SendMessage(list, SLM_GETSELECTED, 0, LPARAM(&chosen)) != 0 || !chosen) return {};
  std::vector<LONG> out = Positions(chosen);
  DM_ObjDestroy(chosen);
  return out;
}

// A person at the focused list's keys: Home, then Down to the row, with
// Ctrl held when the choice is to stay.
void GoTo(HWND list, LONG row, bool ctrl) {
  SetFocus(list);
  QzDriverKey(list, VK_HOME, false, ctrl);
  for (LONG r = 0; r < row; ++r) QzDriverKey(list, VK_DOWN, false, ctrl);
}

// A person's new choice in the value list (COLOR positions: 0 Black, 1 Red,
// 2 Silver, 3 Robin's Egg): the first value alone, then Ctrl+Space on each
// further one; no value: Ctrl+Space on each chosen one. Answers what the
// dialog answered the list's last notice.
LRESULT Choose(QzDialogUser& u, std::vector<LONG> positions) {
  HWND list = u.item(ATTRID_VALUES);
  QzDriverPump();  // the list's fill notice
  List().answers.clear();
  std::vector<LONG> toggled = positions.empty() ? Chosen(list) : positions;
  for (size_t i = 0; i < toggled.size(); ++i) {
    bool alone = !positions.empty() && i == 0;
    GoTo(list, RowOf(toggled[i]), !alone);
    if (!alone) QzDriverKey(list, VK_SPACE, false, true);
  }
  return List().answers.empty() ? -1 : List().answers.back();
}

class AttributeTest : public DescribedDialogTest {
 protected:
  void SetUp() override {
    DescribedDialogTest::SetUp();
    List() = Watch();
    valueLists_ = LoadLibraryA("QZSELSLB.DLL");
    ASSERT_NE(valueLists_, HINSTANCE(0));
    SetStepDialogMakerForTests(SELSTEP_ATTRIBUTE, &MakeWatched);
  }
  void TearDown() override {
    DescribedDialogTest::TearDown();
    if (valueLists_) FreeLibrary(valueLists_);
    List() = Watch();
  }
  HINSTANCE valueLists_ = 0;
};

const Names kReds = {"ROAD_200", "MTB_150", "JERSEY", "SOCKS"};

TEST_F(AttributeTest, EachChoiceRunsItsCommandAndSelectsItsValues) {
  // Hierarchy rows: none, Standard, By brand. Each row starts from CHAIN,
  // SADDLE and ACME; an empty choice keeps the default value.
  struct Row {
    std::vector<LONG> values;
    int hierarchyRow;
    std::vector<int> levels;
    WORD radio;
    const char* command;
    const char* description;
    Names selected;
  } rows[] = {
      {{}, 0, {}, 103,
       "call QZ_SLLIMIT('PRODUCT', 'ATTRIBUTE', 'SELECT', 'NONE', 'ALL', 'COLOR', joinlines('Robin\\'s Egg' - \n))",
       "Select Product values whose Colour is Robin's Egg", {"MTB_100", "HELMET", "JACKET"}},
      {{0, 1, 2}, 0, {}, 103,
       "call QZ_SLLIMIT('PRODUCT', 'ATTRIBUTE', 'SELECT', 'NONE', 'ALL', 'COLOR', "
       "joinlines('Black' - \n'Red' - \n'Silver' - \n))",
       "Select Product values whose Colour is Black, Red or Silver",
       {"ROAD_200", "ROAD_300", "MTB_150", "CITY_50", "CHAIN", "PEDALS", "SADDLE", "TYRE", "BRAKE", "JERSEY",
        "RIDER'S GLOVES", "SOCKS"}},
      {{1}, 1, {0}, 103,
       "call QZ_SLLIMIT('PRODUCT', 'ATTRIBUTE', 'SELECT', 'STANDARD', 'ALL', 'COLOR', joinlines('Red' - \n))",
       "Select Product values whose Colour is Red on all levels in Standard", kReds},
      {{1}, 1, {3}, 104,
       "call QZ_SLLIMIT('PRODUCT', 'ATTRIBUTE', 'ADD', 'STANDARD', 'ITEM', 'COLOR', joinlines('Red' - \n))",
       "Add Product values whose Colour is Red on level Item in Standard",
       {"CHAIN", "SADDLE", "ACME", "ROAD_200", "MTB_150", "JERSEY", "SOCKS"}},
      {{0}, 2, {1, 2}, 105,
       "call QZ_SLLIMIT('PRODUCT', 'ATTRIBUTE', 'KEEP', 'BRAND', joinlines('BRAND' -\n'ITEM'), 'COLOR', "
       "joinlines('Black' - \n))",
       "Keep Product values whose Colour is Black on levels Brand, Item in By brand", {"SADDLE"}},
      {{2}, 0, {}, 106,
       "call QZ_SLLIMIT('PRODUCT', 'ATTRIBUTE', 'REMOVE', 'NONE', 'ALL', 'COLOR', joinlines('Silver' - \n))",
       "Remove Product values whose Colour is Silver", {"SADDLE", "ACME"}},
  };
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.command);
    Pick(node, "PRODUCT", "CHAIN\\nSADDLE\\nACME");
    QzDriverOnDialog(200, 0, [&](QzDialogUser& u) {
      EXPECT_EQ(u.items(201), Names{"Colour"});
      u.selectRow(118, r.hierarchyRow);
      if (!r.levels.empty()) u.selectRows(108, r.levels);
      if (!r.values.empty()) {
        EXPECT_EQ(Choose(u, r.values), TRUE);
      }
      u.click(r.radio);
      EXPECT_EQ(u.text(107), r.description);
      u.click(IDOK);
    });
    RunAndExpect(SELSTEP_ATTRIBUTE, node, r.command, r.selected);
  }
}

TEST_F(AttributeTest, TheListStartsWithTheDefaultValueAndIsConfiguredInOneSequence) {
  BindOpen("PRODUCT");
  HWND dialog = 0;
  RECT client{};
  LONG count = -5;
  QzDriverOnDialog(200, 0, [&](QzDialogUser& u) {
    dialog = u.hwnd();
    EXPECT_TRUE(model->GetValueCount(&count));
    // The list's posted fill notice switches redrawing on again.
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    GetClientRect(u.item(ATTRID_VALUES), &client);
    // The universe is an index list of the attribute's own dimension,
    // default value first.
    EXPECT_TRUE(DM_IsIndexList(List().applied.dimension));
    EXPECT_EQ(Positions(List().applied.dimension), (std::vector<LONG>{3, 0, 1, 2}));
    EXPECT_EQ(Positions(List().applied.markedList), std::vector<LONG>{3});
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_ATTRIBUTE, TRUE, nullptr, nullptr));
  const LONG width = client.right - client.left;
  const std::vector<Sent> expected = {
      {WM_SETREDRAW, 0, "0"},
      {SLM_SETCOLUMNWIDTH, 0, std::to_string(width)},
      {SLM_SETEXTENTWIDTH, 0, std::to_string(2 * width)},
      {SLM_SETBEHAVIOUR, 0, "0"},
      {SLM_SETSTYLEBIT, 0, std::to_string(SLS_TREE)},
      {SLM_SHOWHIERARCHY, 0, "0"},
      {SLM_SETDIMENSIONNAME, 0, "Colour"},
      {SLM_SETCHOICEMODE, 1, "0"},
      {SLM_SETNOTIFYWINDOW, WPARAM(dialog), "0"},
      {SLM_ENABLENOTIFY, 1, "0"},
      {SLM_SETCURRENT, 0, "-1"},
      {SLM_APPLYSETTINGS, 0, "settings"},
      {WM_SETREDRAW, 1, "0"},
  };
  EXPECT_EQ(List().sent, expected);
  const SelListSettings& s = List().applied;
  EXPECT_EQ(s.selectionStyle, 1u);
  EXPECT_EQ(s.displayFlags, 3u);
  EXPECT_EQ(s.hierarchyMode, 0u);
  // The attribute's relation variable maps products to colours; it does
  // not label the colours, so the list shows their names.
  EXPECT_EQ(s.labelVariable, 0u);
  EXPECT_EQ(s.valueCount, count);
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(AttributeTest, TheChoiceNeverEmpties) {
  BindOpen("PRODUCT");
  QzDriverOnDialog(200, 0, [&](QzDialogUser& u) {
    HWND list = u.item(ATTRID_VALUES);
    // Every chosen value taken away: the list is given back the last single
    // choice.
    auto emptied = [&](LONG back, const char* description) {
      List().sent.clear();
      EXPECT_EQ(Choose(u, {}), TRUE);
      ASSERT_FALSE(List().sent.empty());
      EXPECT_EQ(List().sent.back().msg, UINT(SLM_SETSELECTED));
      EXPECT_EQ(Chosen(list), std::vector<LONG>{back});
      EXPECT_EQ(u.text(107), description);
    };
    u.selectRow(118, 0);
    EXPECT_EQ(Choose(u, {1}), TRUE);
    emptied(1, "Select Product values whose Colour is Red");
    EXPECT_EQ(Choose(u, {1, 2}), TRUE);
    EXPECT_EQ(u.text(107), "Select Product values whose Colour is Red or Silver");
    // One by one: Red goes, Silver is the last single choice and comes back
    // when it goes too.
    emptied(2, "Select Product values whose Colour is Silver");
    u.click(IDOK);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_ATTRIBUTE, TRUE, nullptr, nullptr));
  EXPECT_EQ(Applied(), (Applies{{"call QZ_SLLIMIT('PRODUCT', 'ATTRIBUTE', 'SELECT', 'NONE', 'ALL', 'COLOR', "
                                 "joinlines('Silver' - \n))",
                                 true}}));
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(AttributeTest, TheDescriptionBlockAlsoAfterAFailedAttributeChange) {
  BindOpen("PRODUCT");
  std::vector<std::string> blocks;
  std::vector<std::string> sizes;
  CAttributeDlg* dlg = nullptr;
  QzDriverOnDialog(200, 0, [&](QzDialogUser& u) {
    u.selectRow(118, 0);
    blocks.push_back(LastDecoded());  // no hierarchy, the default value
    sizes.push_back(LastSize());
    u.selectRow(118, 1);
    Choose(u, {0, 1, 3});
    blocks.push_back(LastDecoded());
    sizes.push_back(LastSize());
    // The attribute is taken anew and the list refuses it: no values are
    // chosen until the next change, and the description takes none.
    dlg = static_cast<CAttributeDlg*>(CWnd::FromHandle(u.hwnd()));
    dlg->m_strAttributeName = "";
    List().refuseApply = true;
    u.notify(ATTRID_ATTRIBUTES, CBN_SELCHANGE);
    EXPECT_EQ(Errors(), (Chain{{4220, 7467}, {4378, 7343}}));
    EH_StackReset();
    u.click(104);
    blocks.push_back(LastDecoded());
    EXPECT_EQ(u.text(107), "Add Product values by Colour on all levels in Standard");
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_ATTRIBUTE, TRUE, nullptr, nullptr));
  EXPECT_EQ(blocks, (std::vector<std::string>{
                        "AttributeDescFillBuf; verb=0; longLabel=Product; attributeLabel=Colour; "
                        "hierarchyLabel=(none); chosenValues=Robin's Egg; allLevels=0; selectedLevels=(none)",
                        "AttributeDescFillBuf; verb=0; longLabel=Product; attributeLabel=Colour; "
                        "hierarchyLabel=Standard; chosenValues=Robin's Egg|Black|Red; allLevels=1; "
                        "selectedLevels=(none)",
                        "AttributeDescFillBuf; verb=1; longLabel=Product; attributeLabel=Colour; "
                        "hierarchyLabel=Standard; chosenValues=; allLevels=1; selectedLevels=(none)",
                    }));
  EXPECT_EQ(sizes, (std::vector<std::string>{"1020", "1060"}));
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(AttributeTest, AnActivatedValueCommits) {
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  QzDriverOnDialog(200, 0, [&](QzDialogUser& u) {
    u.selectRow(118, 0);
    QzDriverPump();
    HWND list = u.item(ATTRID_VALUES);
    GoTo(list, RowOf(2), false);
    QzDriverKey(list, VK_RETURN);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_ATTRIBUTE, TRUE, nullptr, nullptr));
  EXPECT_EQ(Applied(), (Applies{{"call QZ_SLLIMIT('PRODUCT', 'ATTRIBUTE', 'SELECT', 'NONE', 'ALL', 'COLOR', "
                                 "joinlines('Silver' - \n))",
                                 true}}));
  EXPECT_EQ(Sorted(Selected(node)), Sorted({"CITY_50", "CHAIN", "BRAKE"}));
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(AttributeTest, WithALabelVariableTheChosenValuesReadAsLabels) {
  // The attribute's variable is one that labels the colours.
  RenamingDbObjects labelled(SelComponentDbObjects(), {{"PRODUCT_COLOR", "COLOR_LONG"}});
  CSelDbObjects* previous = SelSetDbObjects(&labelled);
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  DMHANDLE labels = DM_VarRegister(database->database, "COLOR_LONG", 0);
  QzDriverOnDialog(200, 0, [&](QzDialogUser& u) {
    u.selectRow(118, 0);
    // The marked default value by its label, not value 1.
    EXPECT_EQ(u.text(107), "Select Product values whose Colour is Robin's egg blue");
    EXPECT_EQ(List().applied.labelVariable, labels);
    Choose(u, {0, 3});
    // In the list's order: the default value first.
    EXPECT_EQ(u.text(107), "Select Product values whose Colour is Robin's egg blue or Black");
    u.click(IDOK);
  });
  RunAndExpect(SELSTEP_ATTRIBUTE, node,
               "call QZ_SLLIMIT('PRODUCT', 'ATTRIBUTE', 'SELECT', 'NONE', 'ALL', 'COLOR', "
               "joinlines('Robin\\'s Egg' - \n'Black' - \n))",
               {"ROAD_300", "PEDALS", "SADDLE", "TYRE", "RIDER'S GLOVES", "MTB_100", "HELMET", "JACKET"});
  model.reset();
  SelSetDbObjects(previous);
}

TEST_F(AttributeTest, AVerbOutsideTheFourIsRefusedAndTheDialogStays) {
  BindOpen("PRODUCT");
  Pick(VisibleNode("PRODUCT"), "PRODUCT", "CHAIN");
  WatchedAttribute dlg(model.get(), TRUE, nullptr, nullptr);
  ExpectOutOfRangeVerbKeepsTheDialog(dlg, 200, 2407, {{4309, 7396}, {4375, 7310}});
}

TEST_F(AttributeTest, ADimensionWithoutAttributesNeverOpensTheDialog) {
  BindOpen("REGION");
  ExpectNeverOpens(SELSTEP_ATTRIBUTE, {4545, 7471});
}

}  // namespace
}  // namespace seldlg_test
