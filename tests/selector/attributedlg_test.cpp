// The ATTRIBUTE step dialog over the sample: the chosen attribute values,
// hierarchies and levels against the command the database ran and the
// values it left; the value list's rules (the choice never empties), its
// configuration, the description blocks (also after a failed attribute
// change) and the activation of a value.
//
// The value list is watched from the dialog's first message on: a small
// stand-in takes the list's messages as the control will once it shows an
// index list of its own dimension and starts with the marked values
// chosen, and a person's choice is a new chosen set with the list's change
// notice.
#include <gtest/gtest.h>

#include "attributedlg.h"
#include "driver.h"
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

struct StandIn {
  WNDPROC real = nullptr;
  std::vector<Sent> sent;
  SelListSettings applied{};
  std::vector<LONG> chosen;
  HWND notify = 0;
  bool refuseApply = false;
};
StandIn& List() {
  static StandIn list;
  return list;
}

std::vector<LONG> Positions(DMHANDLE list) {
  std::vector<LONG> out;
  for (LONG i = 0, n = DM_IndexListGetCount(list); i < n; ++i) out.push_back(DM_IndexListGetNth(list, i));
  return out;
}

LRESULT CALLBACK StandInProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  StandIn& s = List();
  bool inRange = msg >= WM_USER + 256 && msg <= WM_USER + 330;
  if (!inRange && msg != WM_SETREDRAW) return CallWindowProc(s.real, h, msg, wp, lp);
  bool text = msg == SLM_SETDIMENSIONNAME || msg == SLM_SETTITLE;
  s.sent.push_back({msg, wp, msg == SLM_APPLYSETTINGS ? "settings" : text ? reinterpret_cast<LPCSTR>(lp)
                                                                          : std::to_string(LONG(lp))});
  switch (msg) {
    case WM_SETREDRAW:
      return CallWindowProc(s.real, h, msg, wp, lp);
    case SLM_APPLYSETTINGS: {
      if (s.refuseApply) return 1;
      s.applied = *reinterpret_cast<const SelListSettings*>(lp);
      s.chosen = Positions(s.applied.markedList);
      if (s.notify) PostMessage(s.notify, SLN_FILLED, WPARAM(h), 0);
      return 0;
    }
    case SLM_GETSELECTED: {
      DMHANDLE marked = s.applied.markedList;
      DMHANDLE list = DM_IndexListCreate(DM_IndexListGetDim(marked), 0, DM_ObjGetOwner(marked));
      for (LONG p : s.chosen) DM_IndexListInsert(list, -1, p);
      *reinterpret_cast<DMHANDLE*>(lp) = list;
      return list ? 0 : 1;
    }
    case SLM_SETSELECTED:
      s.chosen = Positions(DMHANDLE(lp));
      return 0;
    case SLM_SETNOTIFYWINDOW:
      s.notify = HWND(wp);
      return 0;
    default:
      return 0;
  }
}

// The dialog with its value list watched from the start.
class WatchedAttribute : public CAttributeDlg {
 public:
  using CAttributeDlg::CAttributeDlg;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_INITDIALOG) {
      HWND list = ::GetDlgItem(m_hWnd, ATTRID_VALUES);
      List().real = reinterpret_cast<WNDPROC>(SetWindowLongPtr(list, GWLP_WNDPROC, LONG_PTR(&StandInProc)));
    }
    return CAttributeDlg::WindowProc(msg, wp, lp);
  }
};
std::unique_ptr<CQzStdDialog> MakeWatched(const StepDialogArgs& a) {
  return std::make_unique<WatchedAttribute>(a.model, a.newStep, a.node, a.edge, a.parent);
}

// A person's new choice in the value list (COLOR positions: 0 Black, 1 Red,
// 2 Silver, 3 Robin's Egg).
LRESULT Choose(QzDialogUser& u, std::vector<LONG> positions) {
  List().chosen = positions;
  return SendMessage(u.hwnd(), SLN_CURRENT, WPARAM(u.item(ATTRID_VALUES)), positions.empty() ? -1 : positions.back());
}

class AttributeTest : public DescribedDialogTest {
 protected:
  void SetUp() override {
    DescribedDialogTest::SetUp();
    List() = StandIn();
    valueLists_ = LoadLibraryA("QZSELSLB.DLL");
    ASSERT_NE(valueLists_, HINSTANCE(0));
    SetStepDialogMakerForTests(SELSTEP_ATTRIBUTE, &MakeWatched);
  }
  void TearDown() override {
    DescribedDialogTest::TearDown();
    if (valueLists_) FreeLibrary(valueLists_);
    List() = StandIn();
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
    u.selectRow(118, 0);
    EXPECT_EQ(Choose(u, {1}), TRUE);
    EXPECT_EQ(Choose(u, {1, 2}), TRUE);
    EXPECT_EQ(u.text(107), "Select Product values whose Colour is Red or Silver");
    List().sent.clear();
    // Taking the last value away brings back the last single choice.
    EXPECT_EQ(Choose(u, {}), TRUE);
    EXPECT_EQ(List().chosen, std::vector<LONG>{1});
    ASSERT_FALSE(List().sent.empty());
    EXPECT_EQ(List().sent.back().msg, UINT(SLM_SETSELECTED));
    EXPECT_EQ(u.text(107), "Select Product values whose Colour is Red");
    u.click(IDOK);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_ATTRIBUTE, TRUE, nullptr, nullptr));
  EXPECT_EQ(Applied(), (Applies{{"call QZ_SLLIMIT('PRODUCT', 'ATTRIBUTE', 'SELECT', 'NONE', 'ALL', 'COLOR', "
                                 "joinlines('Red' - \n))",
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
                        "hierarchyLabel=Standard; chosenValues=Black|Red|Robin's Egg; allLevels=1; "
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
    Choose(u, {2});
    SelListActivation a{1, {0, 0, 0}, 1, 2};
    EXPECT_EQ(SendMessage(u.hwnd(), SLN_ACTIVATE, WPARAM(u.item(ATTRID_VALUES)), LPARAM(&a)), TRUE);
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
    EXPECT_EQ(u.text(107), "Select Product values whose Colour is Black or Robin's egg blue");
    u.click(IDOK);
  });
  RunAndExpect(SELSTEP_ATTRIBUTE, node,
               "call QZ_SLLIMIT('PRODUCT', 'ATTRIBUTE', 'SELECT', 'NONE', 'ALL', 'COLOR', "
               "joinlines('Black' - \n'Robin\\'s Egg' - \n))",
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
