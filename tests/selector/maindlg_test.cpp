// The main selector window over the sample: the dimension chooser in radio
// and list form, the layout of the value list and the description, the
// step toolbar's events (no control, a pressed step button that refreshes
// the window, a text request), the enabled mask left alone when no step
// applies, choosing a dimension, and the custom list's command as it is
// sent, with its length limit. The step toolbar is a recording stand-in
// put in place of the built-in class.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "maindlg.h"
#include "qzextifaces.h"
#include "qzmemberdata.h"
#include "qztsbar.h"
#include "selwindows_fixture.h"

namespace selwin_test {
namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Gives the toolbar operations stub bodies, so that RecordingBar overrides just the two calls
// whose arguments the tests read.
struct StubToolbar : IQzToolbar {
  QZ_OWN_OPS(QZ_OP_STUB, IQzToolbar)
};
#pragma GCC diagnostic pop

// The toolbar interface of the stand-in.
struct RecordingBar : fakes::Uncounted<StubToolbar> {
  // One entry per call, as {index, a, b, c, d} in call order, so front() is the first size the
  // window asked for.
  std::vector<std::vector<LONG>> sizes;
  std::vector<LONG> tips;
  LONG SETBTNSIZE(LONG index, LONG a, LONG b, LONG c, LONG d) override {
    sizes.push_back({index, a, b, c, d});
    return 1;
  }
  LONG ENABLETOOLTIPS(LONG delay) override {
    tips.push_back(delay);
    return 1;
  }
};

// The built-in class and its one derived object at once: it counts its
// references and keeps the writes of its three members.
struct RecordingToolBarObject : fakes::StubQzObject {
  // Starts at zero because the object is a fixture member that nobody has to release. Each DERIVE
  // or ADDREF has to be paired with a RELEASE, and TearDown checks that the sum is zero again.
  LONG refs = 0;
  RecordingBar bar;
  int barRefs = 0;
  // One list for the three members, in the order written. The tests use its length to tell whether
  // the window touched the toolbar at all.
  std::vector<std::pair<LONG, LONG>> writes;  // member, value
  tagQZINITCONTEXT init{};
  int inits = 0;
  // The position in this array is the index that ITEMINDEX hands out and ITEMSET takes back, so
  // both bounds of 3 must change together with it.
  static constexpr LONG kMembers[] = {SELTB_SHOWN_STEPS, SELTB_ENABLED_STEPS, SELTB_EMBEDDED};

  // Leaves refs alone when it hands out the bar: the caller releases that pointer through the bar,
  // so a count taken here would never come back down.
  HRESULT QUERYINTERFACE(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IQzToolbar)) {
      *out = static_cast<IQzToolbar*>(&bar);
      ++barRefs;  // released through the bar, which does not count
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // RELEASE never deletes. One release too many leaves refs at -1, which TearDown reports just
  // like a leaked reference.
  ULONG ADDREF() override { return ULONG(++refs); }
  ULONG RELEASE() override { return ULONG(--refs); }
  // Returns this same object as the derived one, with one reference that the caller owns. The
  // context is not read, so RecordedMainDlg can pass a null pointer.
  BOOL16 DERIVE(tagQZCREATECONTEXT*, IQzObject** out) override {
    ++refs;
    *out = this;
    return TRUE;
  }
  // Keeps a copy of the context, because the tests look at its fields only after the dialog has
  // closed.
  BOOL16 INIT(tagQZINITCONTEXT* context) override {
    ++inits;
    init = *context;
    return TRUE;
  }
  using fakes::StubQzObject::ITEMINDEX;
  using fakes::StubQzObject::ITEMSET;
  // A member outside kMembers gives FALSE and leaves the caller's index as it was.
  BOOL16 ITEMINDEX(WORD, QzMemberId id, WORD* index) override {
    for (WORD i = 0; i < 3; ++i)
      if (kMembers[i] == id.value) {
        *index = i;
        return TRUE;
      }
    return FALSE;
  }
  // Turns the member into its index and hands over to the overload below; an unknown member is
  // refused there and then, and nothing is recorded.
  BOOL16 ITEMSET(WORD kind, QzMemberId id, tagQZMEMBER* member) override {
    WORD index = 0;
    return ITEMINDEX(kind, id, &index) && ITEMSET(kind, index, member);
  }
  BOOL16 ITEMSET(WORD, WORD index, tagQZMEMBER* member) override {
    if (index >= 3 || !member) return FALSE;
    const VARIANT& v = member->prop.var;
    // VARIANT_TRUE is -1, so a boolean member set to true is recorded as -1 and not 1; the
    // embedded flag is checked against that value. Other types are read as a 32-bit integer.
    writes.push_back({kMembers[index], v.vt == VT_BOOL ? LONG(v.boolVal) : v.lVal});
    return TRUE;
  }
  // Picks one member's values out of the common list, oldest first. An empty result means the
  // member was never written, which differs from a written zero.
  std::vector<LONG> Written(LONG member) const {
    std::vector<LONG> out;
    for (const auto& w : writes)
      if (w.first == member) out.push_back(w.second);
    return out;
  }
};

// A global, because the dialog is made by a maker function that has no argument for the recorder.
// It is set only between SetUp and TearDown.
RecordingToolBarObject* g_toolbar = nullptr;

// The main window with the recording toolbar in place of the built-in one.
class RecordedMainDlg : public CMainDlg {
 public:
  using CMainDlg::CMainDlg;
  BOOL DeriveStepToolBar(IQzObject** toolbar) override {
    IQzObject* proto = g_toolbar;
    return proto->DERIVE(nullptr, toolbar);
  }
};

class MainTest : public WindowTest {
 protected:
  // Googletest builds a new fixture for each test, so the recorder starts with no writes, sizes or
  // tips. The maker makes RunStep open RecordedMainDlg for the main step.
  void SetUp() override {
    WindowTest::SetUp();
    g_toolbar = &toolbar_;
    SetStepDialogMakerForTests(SELSTEP_MAIN, &MakeStepDialog<RecordedMainDlg>);
  }
  void TearDown() override {
    g_toolbar = nullptr;
    EXPECT_EQ(toolbar_.refs, 0) << "toolbar references";
    WindowTest::TearDown();
  }
  // Converts from screen to client coordinates of the dialog, so that rectangles from separately
  // opened dialogs can be compared. MapWindowPoints gets a count of 2 because it treats the RECT
  // as two points.
  static RECT ClientRect(QzDialogUser& u, int id) {
    RECT r{};
    GetWindowRect(u.item(id), &r);
    MapWindowPoints(0, u.hwnd(), reinterpret_cast<LPPOINT>(&r), 2);
    return r;
  }
  // SendMessage returns only after the dialog has handled the event, so the block can live on the
  // stack. The result is the handler's answer, which is a pointer for a text request.
  static LRESULT Event(QzDialogUser& u, DWORD control, LONG code) {
    TBEVBLOCK block{};
    block.ctlId = control;
    block.code = code;
    return SendMessage(u.hwnd(), WM_USER + 500, 0, LPARAM(&block));
  }
  // The dialog is modal: its script has to be registered before this call and must close the
  // window, or the call would not return.
  void Run() {
    EXPECT_TRUE(model->RunStep(SELSTEP_MAIN, TRUE, nullptr, nullptr));
  }
  RecordingToolBarObject toolbar_;
};

// The Windows RECT is a plain struct without a comparison of its own.
bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(MainTest, TheChooserHasOneRadioPerDimensionOrTheListWhenTheOptionAsks) {
  for (bool asList : {false, true}) {
    SCOPED_TRACE(asList);
    BindOpen("REGION");
    model->SetDimensionsAsList(asList);
    Names visible = Visible();
    // The loop below pairs each visible dimension with one of nine radios, so a larger sample
    // would break its assumption.
    ASSERT_LE(visible.size(), 9u);
    WORD current = Current();
    QzDriverOnDialog(130, 0, [&](QzDialogUser& u) {
      EXPECT_EQ(u.visible(MAINID_DIMENSION_LIST), asList);
      for (WORD i = 0; i < 9; ++i) {
        WORD id = MAINID_FIRST_RADIO + i;
        // With three visible dimensions in radio form, radios 0 to 2 are shown and 3 to 8 are
        // hidden with an empty text. In list form all nine are hidden.
        bool used = !asList && i < visible.size();
        EXPECT_EQ(u.visible(id), used) << id;
        if (!asList && i >= visible.size()) {
          EXPECT_EQ(u.text(id), "") << id;
        }
        if (used) {
          EXPECT_EQ(u.checked(id), i == current ? 1 : 0) << id;
        }
      }
      if (asList) {
        EXPECT_EQ(u.items(MAINID_DIMENSION_LIST).size(), visible.size());
        EXPECT_EQ(u.curSel(MAINID_DIMENSION_LIST), current);
      }
      EXPECT_EQ(u.text(MAINID_VALUES_CAPTION), "Values of Region:");
      EXPECT_EQ(u.text(MAINID_DESCRIPTION_CAPTION), "Description of Region:");
      u.click(IDCANCEL);
    });
    HoldInput();
    Run();
    CheckInputHeld();
    EXPECT_EQ(Errors(), Chain{});
  }
  // The toolbar was made embedded, as a child shown without activation.
  EXPECT_EQ(toolbar_.Written(SELTB_EMBEDDED).front(), -1);
  EXPECT_EQ(toolbar_.init.flags, 0x100u);
  EXPECT_NE(toolbar_.init.parent, HWND(0));
  EXPECT_EQ(toolbar_.init.createValue, 1);
  EXPECT_EQ(toolbar_.bar.sizes.front(), (std::vector<LONG>{-3, 0, 0, 0, 0}));
  EXPECT_EQ(toolbar_.bar.tips.front(), 1500);
}

TEST_F(MainTest, TheValueListAndTheDescriptionShareTheirRoomAsTheOptionsSay) {
  std::map<int, RECT> tpl;  // both shown: the template's rectangles
  struct Row {
    bool values, description;
  } rows[] = {{true, true}, {false, true}, {true, false}, {false, false}};
  // The row with both parts shown has to stay first: it fills tpl, from which the expected
  // rectangles of the other rows are worked out.
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.values) + std::to_string(r.description));
    BindOpen("REGION");
    model->SetShowValueList(r.values);
    model->SetShowDescription(r.description);
    QzDriverOnDialog(130, 0, [&](QzDialogUser& u) {
      EXPECT_EQ(u.visible(MAINID_VALUES), r.values);
      EXPECT_EQ(u.visible(MAINID_VALUES_CAPTION), r.values);
      EXPECT_EQ(u.visible(SELID_DESCRIPTION), r.description);
      EXPECT_EQ(u.visible(MAINID_DESCRIPTION_CAPTION), r.description);
      std::map<int, RECT> now;
      for (int id : {107, 132, 120, 133}) now[id] = ClientRect(u, id);
      if (tpl.empty()) {
        tpl = now;
        ASSERT_LT(tpl[133].bottom, tpl[132].top) << "the value list stands above the description";
      }
      // Starts from the template, so whatever is not changed below must stay put. With neither
      // part shown, even the hidden controls keep their places.
      std::map<int, RECT> want = tpl;
      // The description takes over the whole column. If the list spans 30 to 100 and the
      // description 120 to 180, the description becomes 30 to 180 and its caption moves to where
      // the list's caption was.
      if (r.description && !r.values) {
        want[107].top = tpl[120].top;
        want[132] = tpl[133];
      } else if (r.values && !r.description) {
        // Here only the list's lower edge moves, down to that of the description; its caption and
        // its top already stand right.
        want[120].bottom = tpl[107].bottom;
      }
      for (int id : {107, 132, 120, 133}) {
        EXPECT_TRUE(now[id] == want[id]) << id;
      }
      if (r.values) {
        EXPECT_EQ(ShownPositions(u.item(MAINID_VALUES)), (std::vector<LONG>{0, 1, 2, 3}));
      }
      u.click(IDCANCEL);
    });
    Run();
    EXPECT_EQ(Errors(), Chain{});
  }
}

TEST_F(MainTest, ToolbarEventsAreAnsweredAndAPressedStepRefreshesTheWindow) {
  BindOpen("REGION");
  model->SetShowValueList(TRUE);
  model->SetShowDescription(TRUE);
  IQzObject* node = VisibleNode("REGION");
  Scripted(SELSTEP_LIST);
  // Runs in place of the list dialog. It limits the node to EAST and WEST, rows 2 and 3, and
  // answers OK, so the window has a changed selection to show.
  step_test::Script().act = [&](const StepDialogArgs& a) {
    EXPECT_NE(a.node, nullptr);
    EXPECT_FALSE(a.newStep);
    LONG over = 0, second = 0;
    a.edge->APPLYLIMIT("LIMIT REGION TO 'EAST' 'WEST'", "East and West", TRUE, TRUE, 1, 0, &over, &second);
    return IDOK;
  };
  for (bool inside : {false, true}) {
    SCOPED_TRACE(inside);
    ReportFillingInside(inside);
    // The scripted step of the pass before left two values selected, so all four are picked again.
    Pick(node, "REGION", "NORTH\\nSOUTH\\nEAST\\nWEST");
    QzDriverOnDialog(130, 0, [&](QzDialogUser& u) {
      EXPECT_EQ(Event(u, TB_NOCTL, 3), 1);
      char* text = reinterpret_cast<char*>(Event(u, SELSTEP_ALL, 18));
      ASSERT_NE(text, nullptr);
      EXPECT_STREQ(text, "All values");
      // Code 7 on a step button must not run the step: the list still has four rows. Code 3 on the
      // same button does run it.
      EXPECT_EQ(Event(u, SELSTEP_LIST, 7), 0);
      EXPECT_EQ(ShownPositions(u.item(MAINID_VALUES)).size(), 4u);
      EXPECT_EQ(Event(u, SELSTEP_LIST, 3), 0);
      // When the lists report later, the report is still in the queue. It has to be dispatched
      // before the refreshed rows are compared and the dialog is closed.
      MSG m;
      while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
      EXPECT_EQ(ShownPositions(u.item(MAINID_VALUES)), (std::vector<LONG>{2, 3}));
      EXPECT_EQ(u.text(SELID_DESCRIPTION), "East and West");
      u.click(IDCANCEL);
    });
    HoldInput();
    Run();
    CheckInputHeld();
    EXPECT_EQ(Errors(), Chain{});
  }
  // One scripted dialog for each pass, so the event without a control, the text request and code 7
  // opened none.
  EXPECT_EQ(step_test::Script().made.size(), 2u);
}

TEST_F(MainTest, WhenNoStepAppliesTheToolbarKeepsItsEnabledButtons) {
  BindOpen("REGION");
  // Only the measure step is enabled, and it applies to the measure dimension only.
  ASSERT_TRUE(model->SetEnabledSteps(SELSTEP_MEASURES));
  QzDriverOnDialog(130, 0, [&](QzDialogUser& u) { u.click(IDCANCEL); });
  Run();
  EXPECT_EQ(toolbar_.Written(SELTB_SHOWN_STEPS), std::vector<LONG>{LONG(SELSTEP_MEASURES)});
  // The enabled mask must not be written at all; writing a zero would also fail here.
  EXPECT_EQ(toolbar_.Written(SELTB_ENABLED_STEPS), std::vector<LONG>{});
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(MainTest, ChoosingADimensionBindsItsNodeAndTheCurrentOneChangesNothing) {
  BindOpen("REGION");
  model->SetShowValueList(TRUE);
  model->SetDimensionsAsList(FALSE);
  WORD region = Current();
  Names visible = Visible();
  // Takes position 1 if REGION is at 0 and position 0 otherwise, so it needs two visible
  // dimensions at least.
  WORD other = region == 0 ? 1 : 0;
  QzDriverOnDialog(130, 0, [&](QzDialogUser& u) {
    // The number of toolbar writes serves as the sign that a dimension was processed: it must
    // stand still for the current one and grow for another.
    size_t writes = toolbar_.writes.size();
    u.click(MAINID_FIRST_RADIO + region);
    EXPECT_EQ(toolbar_.writes.size(), writes) << "the current dimension was processed again";
    u.click(MAINID_FIRST_RADIO + other);
    EXPECT_EQ(Current(), other);
    EXPECT_GT(toolbar_.writes.size(), writes);
    EXPECT_NE(u.text(MAINID_VALUES_CAPTION), "Values of Region:");
    u.click(IDCANCEL);
  });
  HoldInput();
  Run();
  CheckInputHeld();
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(MainTest, ADimensionChangeThatFailsLateSwitchesInputOnOnlyOnce) {
  BindOpen("REGION");
  model->SetDimensionsAsList(FALSE);
  WORD other = Current() == 0 ? 1 : 0;
  QzDriverOnDialog(130, 0, [&](QzDialogUser& u) {
    // Without the description the change fails after input is on again.
    DestroyWindow(u.item(SELID_DESCRIPTION));
    int before = services->app.inputOff;
    // The lowest value is compared as well as the final one: an extra switching on that is later
    // made up for would leave the final count right but lower this one.
    int lowest = services->app.inputOffLowest;
    u.click(MAINID_FIRST_RADIO + other);
    EXPECT_EQ(Current(), other);
    EXPECT_EQ(services->app.inputOff, before);
    EXPECT_EQ(services->app.inputOffLowest, lowest);
    u.click(IDCANCEL);
  });
  HoldInput();
  Run();
  CheckInputHeld();
  Chain shown = Shown();
  // The pair may stand anywhere in the chain. The dimension stays changed although the call
  // reported an error.
  EXPECT_NE(std::find(shown.begin(), shown.end(), Pair{4584, 21054}), shown.end()) << ::testing::PrintToString(shown);
  // This test provokes its error, so it empties the stack itself where the others expect an empty
  // chain.
  EH_StackReset();
}

TEST(MainCustomList, TheCommandIsMeasuredAsItIsSent) {
  struct Row {
    std::string output;
    bool fits;
    std::string command;
  } rows[] = {
      {"NORTH\r\nSOUTH\r\n", true, "limit REGION to 'NORTH\\nSOUTH'"},
      {"\r\nA'B\n\nC\\D\r", true, "limit REGION to 'A\\'B\\nC\\\\D'"},
      {"", true, "limit REGION to ''"},
  };
  // In the second row the empty lines drop out, the apostrophe and the backslash each gain a
  // backslash, and the two remaining lines are joined by a backslash and an n, not by a line
  // break.
  for (const Row& r : rows) {
    CString command;
    EXPECT_EQ(CMainDlg::BuildCustomListCommand("REGION", r.output.c_str(), command), r.fits) << r.output;
    EXPECT_EQ(std::string(command), r.command);
  }
  // "limit REGION to '" is 17 characters and the quote closes it: lines
  // that end exactly at the limit fit, one more character does not, and
  // escaping counts.
  const size_t room = MAIN_MAX_CUSTOM_COMMAND - 18;
  // Two characters are kept for the escaped line break and one for the first y. With extra 0 that
  // makes room - 3 + 2 + 1 = room, exactly full; with extra 1 it is one over.
  std::string line(room - 2 - 1, 'x');
  for (int extra : {0, 1}) {
    std::string output = line + "\n" + std::string(1 + extra, 'y');
    CString command;
    EXPECT_EQ(CMainDlg::BuildCustomListCommand("REGION", output.c_str(), command), extra == 0) << extra;
    if (extra == 0) {
      EXPECT_EQ(size_t(command.GetLength()), MAIN_MAX_CUSTOM_COMMAND);
    }
  }
  // Each apostrophe takes two characters once escaped, so room / 2 + 1 of them need more than
  // room, although unescaped they would fit.
  std::string quotes(room / 2 + 1, '\'');
  CString command;
  EXPECT_FALSE(CMainDlg::BuildCustomListCommand("REGION", quotes.c_str(), command));
}

}  // namespace
}  // namespace selwin_test
