// The value-list control's later abilities: an index list in place of the
// dimension, marked values, single choice, the tree display from the parent
// relation, the user's reordering, and the person's actions as lines of the
// driver's scripts.
#include <functional>

#include "listbox_fixture.h"
#include "rsrc.h"
#include "userdialog.h"

namespace {

using dmt::Names;
using namespace slbtest;

// The tests share one route: Record builds a settings record, Apply sends it and lets the notices
// arrive, and the qzselslb functions then look at the rows, choice and marks inside the control.
// Ordered and OrderState ask through messages instead, as a dialog would. List handles the control
// gives out belong to the caller, so each test destroys those as well as its own.
class GrowthTest : public ListBoxTest {
 protected:
  // Sends the record and delivers what the control posted.
  LRESULT Apply(const SelListSettings& s) {
    // The record is read during the send, so it may be a temporary of the caller. The pump must
    // follow: without it the posted SLN_ notices would still be waiting when a test compares what
    // it heard.
    LRESULT r = Send(SLM_APPLYSETTINGS, 0, LPARAM(&s));
    QzDriverPump();
    return r;
  }
  static SelListSettings Record(DMHANDLE dimension, DMHANDLE list, DWORD style = 3) {
    // Starts from zeroes, so labels, marks and hierarchy are off unless a test sets them. The
    // count of -1 stands for no count given, and style 3 is the one that allows runs of rows.
    SelListSettings s{};
    s.dimension = dimension;
    s.valueList = list;
    s.selectionStyle = style;
    s.valueCount = -1;
    return s;
  }
  Names Ordered() {
    DMHANDLE out = 0;
    // EXPECT is used because an ASSERT cannot leave a function that returns a value. If no list
    // came back, out is still 0 and the result is empty.
    EXPECT_EQ(Send(SLM_GETORDERED, 0, LPARAM(&out)), 0);
    Names r = out ? names(out) : Names{};
    if (out) DM_ObjDestroy(out);
    return r;
  }
  LONG OrderState() {
    // Starts at -1, a value the tests do not expect, so a message that answers without writing is
    // noticed.
    LONG v = -1;
    EXPECT_EQ(Send(SLM_GETORDERSTATE, 0, LPARAM(&v)), 0);
    return v;
  }
  // The tree display's messages, as the dialogs send them.
  void Tree(bool styleBit, bool show) {
    Send(SLM_SETSTYLEBIT, styleBit, SLS_TREE);
    Send(SLM_SHOWHIERARCHY, show, 0);
    Send(SLM_SETLEVELCOUNT, 3, 0);
    // Levels 0, 1 and 2 get indents of 0, 2 and 4 spaces. The temporary string lives just until
    // its Send returns.
    for (WORD level = 0; level < 3; ++level)
      Send(SLM_SETLEVELINDENT, level, LPARAM(std::string(2 * level, ' ').c_str()));
  }
};

TEST_F(GrowthTest, AnIndexListInPlaceOfTheDimensionShowsExactlyItsValues) {
  Listen();
  // C stands before A on purpose: the rows must follow the list's order, not the dimension's.
  DMHANDLE ca = list("SMALL", {"C", "A"});
  DMHANDLE b = list("SMALL", {"B"});
  DMHANDLE labels = DM_VarRegister(dbh_, "SMALL_LONG", 0);
  struct Row {
    const char* what;
    DMHANDLE valueList, labels;
    // With an index list as the dimension the count does not limit or fail the fill: -1, 4 and
    // 1000 all show the same two rows.
    LONG valueCount;
    Names rows;
  } rows[] = {
      {"alone", 0, 0, -1, {"C", "A"}},
      {"beside a value list", b, 0, 4, {"C", "A"}},
      {"with labels and another count", 0, labels, 1000, {"Gamma", "Alpha"}},
  };
  for (const Row& row : rows) {
    // Clears what earlier rows caused, so the check below proves that this fill sent one
    // SLN_FILLED and nothing else.
    g_heard.clear();
    SelListSettings s = Record(ca, row.valueList);
    s.labelVariable = row.labels;
    s.valueCount = row.valueCount;
    ASSERT_EQ(Apply(s), 0) << row.what;
    EXPECT_EQ(HeardMessages(), std::vector<UINT>{SLN_FILLED}) << row.what;
    EXPECT_EQ(qzselslb::VisibleRows(control), row.rows) << row.what;
    EXPECT_EQ(qzselslb::RowCount(control), 2) << row.what;
  }
  // Its lists are of the list's own dimension, both ways.
  ASSERT_TRUE(qzselslb::ClickRow(control, 1));
  DMHANDLE selected = 0;
  ASSERT_EQ(Send(SLM_GETSELECTED, 0, LPARAM(&selected)), 0);
  // The list handed out names the real dimension, not the index list that stood in for it, so it
  // can be used with other lists of SMALL.
  EXPECT_EQ(DM_IndexListGetDim(selected), small);
  EXPECT_EQ(names(selected), Names{"A"});
  EXPECT_EQ(Ordered(), (Names{"C", "A"}));
  // The same list serves as a selection too: both of its values are on show, so two rows become
  // chosen.
  EXPECT_EQ(Send(SLM_SETSELECTED, 0, LPARAM(ca)), 0);
  EXPECT_EQ(qzselslb::SelectedCount(control), 2);
  // A dimension's count beside every value only informs too.
  SelListSettings every = Record(small, 0);
  // 99 disagrees with the four values of SMALL, and the fill still succeeds with four rows.
  every.valueCount = 99;
  ASSERT_EQ(Apply(every), 0);
  EXPECT_EQ(qzselslb::RowCount(control), 4);
  for (DMHANDLE l : {selected, ca, b}) EXPECT_EQ(DM_ObjDestroy(l), 0);
}

TEST_F(GrowthTest, MarkedValuesAreThoseOfTheMarkedListWithDisplayFlagsThree) {
  Listen();
  DMHANDLE shown = list("SMALL", {"D", "C", "B", "A"});
  DMHANDLE marked = list("SMALL", {"B", "D", "A"});
  // The same marked list is sent both times. With flags 0 it is ignored, with 3 it shows.
  for (DWORD flags : {0u, 3u}) {
    SelListSettings s = Record(small, shown);
    s.displayFlags = flags;
    s.markedList = marked;
    ASSERT_EQ(Apply(s), 0);
    std::vector<bool> rows;
    for (LONG r = 0; r < 4; ++r) rows.push_back(qzselslb::IsRowMarked(control, r));
    // The rows are D, C, B, A and the marks B, D, A, so every row but the second is marked. The
    // order of the marked list plays no part.
    EXPECT_EQ(rows, (flags ? std::vector<bool>{true, false, true, true} : std::vector<bool>(4, false))) << flags;
    EXPECT_EQ(qzselslb::SelectedCount(control), 0) << "marked is not selected";
  }
  // Over every value of a long list only the page is read.
  DMHANDLE far = list("BIG", {"V500"});
  // No value list means every value of BIG, so row and position agree and V500 is row 500.
  SelListSettings s = Record(big, 0);
  s.displayFlags = 3;
  s.markedList = far;
  ASSERT_EQ(Apply(s), 0);
  // Marks are looked up by position. Asking for the texts of all rows to find them would make this
  // count far larger than one page.
  EXPECT_EQ(qzselslb::TextReads(control), kPage);
  EXPECT_TRUE(qzselslb::IsRowMarked(control, 500));
  EXPECT_FALSE(qzselslb::IsRowMarked(control, 499));
  // A marked list of another dimension fails the fill.
  g_heard.clear();
  s = Record(small, shown);
  s.displayFlags = 3;
  s.markedList = far;
  // The message still answers 0. The failure arrives as a notice, with one entry on the error
  // stack and an emptied control.
  ASSERT_EQ(Apply(s), 0);
  EXPECT_EQ(HeardMessages(), std::vector<UINT>{SLN_FAILED});
  EXPECT_EQ(EH_GetNumErrors(), 1);
  EXPECT_EQ(qzselslb::RowCount(control), 0);
  // The error was expected. It is cleared so that it does not count against anything that follows.
  EH_StackReset();
  for (DMHANDLE l : {shown, marked, far}) EXPECT_EQ(DM_ObjDestroy(l), 0);
}

TEST_F(GrowthTest, TheChoiceFollowsTheChoiceModeTheBehaviourAndTheStyle) {
  Listen();
  DMHANDLE two = list("BIG", {"V1", "V2"});
  struct Row {
    const char* what;
    DWORD mode, behaviour, style;
    // Chosen after a click on 3, a Shift click on 6, a Ctrl click on 8;
    // Shift+Down; Ctrl+Space; the caller's list of two.
    LONG clicks, shiftDown, ctrlSpace, two;
  } rows[] = {
      {"runs and single values", 0, 0, 3, 5, 2, 1, 2},
      {"runs, whatever the behaviour", 0, 1, 3, 5, 2, 1, 2},
      {"one value in another style", 0, 0, 1, 1, 1, 1, 1},
      {"mode 1, one value at a time", 1, 1, 3, 1, 1, 1, 1},
      {"mode 1, value after value", 1, 0, 1, 2, 1, 0, 2},
  };
  for (const Row& row : rows) {
    Send(SLM_SETCHOICEMODE, row.mode, 0);
    Send(SLM_SETBEHAVIOUR, row.behaviour, 0);
    ASSERT_EQ(Apply(Record(big, 0, row.style)), 0);
    ASSERT_TRUE(qzselslb::ClickRow(control, 3));
    ASSERT_TRUE(qzselslb::ClickRow(control, 6, MK_SHIFT));
    ASSERT_TRUE(qzselslb::ClickRow(control, 8, MK_CONTROL));
    EXPECT_EQ(qzselslb::SelectedCount(control), row.clicks) << row.what;
    // The current row follows the last click in every mode, even where the choice itself is
    // treated differently. The key presses below start from it.
    EXPECT_EQ(qzselslb::CurrentRow(control), 8) << row.what;
    // The third argument holds Shift down, the fourth Ctrl.
    QzDriverKey(control, VK_DOWN, true);
    EXPECT_EQ(qzselslb::SelectedCount(control), row.shiftDown) << row.what;
    QzDriverKey(control, VK_SPACE, false, true);
    EXPECT_EQ(qzselslb::SelectedCount(control), row.ctrlSpace) << row.what;
    // A list from the caller obeys the same limit as the person: where one value is allowed, just
    // one of the two is chosen.
    EXPECT_EQ(Send(SLM_SETSELECTED, 0, LPARAM(two)), 0);
    EXPECT_EQ(qzselslb::SelectedCount(control), row.two) << row.what;
  }
  // Choice mode and behaviour are set by messages of their own, so they are put back the same way.
  Send(SLM_SETCHOICEMODE, 0, 0);
  Send(SLM_SETBEHAVIOUR, 0, 0);
  EXPECT_EQ(DM_ObjDestroy(two), 0);
}

TEST_F(GrowthTest, InChoiceModeOneTheMarkedValuesAreChosenAtEveryFill) {
  Listen();
  DMHANDLE shown = list("SMALL", {"D", "C", "B", "A"});
  DMHANDLE marked = list("SMALL", {"B", "D", "A"});
  struct Row {
    const char* what;
    DWORD mode, behaviour, flags;
    // The rows are D, C, B, A, so the marked values sit at 0, 2 and 3. With one value at a time
    // the first in row order wins, D at row 0, although the marked list begins with B.
    std::vector<LONG> chosenRows;
  } rows[] = {
      {"value after value", 1, 0, 3, {0, 2, 3}},
      {"one at a time: the first row of them", 1, 1, 3, {0}},
      {"no ticks shown", 1, 0, 0, {}},
      {"choice mode 0", 0, 0, 3, {}},
  };
  for (const Row& row : rows) {
    // Mode and behaviour go first, because the fill itself makes the choice from the marks.
    Send(SLM_SETCHOICEMODE, row.mode, 0);
    Send(SLM_SETBEHAVIOUR, row.behaviour, 0);
    SelListSettings s = Record(small, shown, 1);
    s.displayFlags = row.flags;
    s.markedList = marked;
    ASSERT_EQ(Apply(s), 0) << row.what;
    std::vector<LONG> chosen;
    for (LONG r = 0; r < 4; ++r)
      if (qzselslb::IsRowSelected(control, r)) chosen.push_back(r);
    EXPECT_EQ(chosen, row.chosenRows) << row.what;
    // Choosing by fill does not move the current row: there is none until the person acts.
    EXPECT_EQ(qzselslb::CurrentRow(control), -1) << row.what;
    DMHANDLE out = 0;
    ASSERT_EQ(Send(SLM_GETSELECTED, 0, LPARAM(&out)), 0);
    // With nothing chosen the control still hands out a real, empty list, which has to be
    // destroyed like any other.
    EXPECT_EQ(DM_IndexListGetCount(out), LONG(row.chosenRows.size())) << row.what;
    EXPECT_EQ(DM_ObjDestroy(out), 0);
  }
  // A person's choice replaces them until the next fill.
  Send(SLM_SETCHOICEMODE, 1, 0);
  Send(SLM_SETBEHAVIOUR, 1, 0);
  SelListSettings s = Record(small, shown, 1);
  s.displayFlags = 3;
  s.markedList = marked;
  ASSERT_EQ(Apply(s), 0);
  // Row 1 is C, the one value without a mark, so the choice and the marks can be told apart from
  // here on.
  ASSERT_TRUE(qzselslb::ClickRow(control, 1));
  DMHANDLE out = 0;
  ASSERT_EQ(Send(SLM_GETSELECTED, 0, LPARAM(&out)), 0);
  EXPECT_EQ(names(out), Names{"C"});
  EXPECT_TRUE(qzselslb::IsRowMarked(control, 0)) << "the ticks stay";
  // Sending the same record again discards the click and chooses D, the first marked row, once
  // more.
  ASSERT_EQ(Apply(s), 0);
  EXPECT_TRUE(qzselslb::IsRowSelected(control, 0));
  EXPECT_EQ(qzselslb::SelectedCount(control), 1);
  Send(SLM_SETCHOICEMODE, 0, 0);
  Send(SLM_SETBEHAVIOUR, 0, 0);
  for (DMHANDLE l : {out, shown, marked}) EXPECT_EQ(DM_ObjDestroy(l), 0);
}

TEST_F(GrowthTest, TheTreeIndentsEachValueByItsLevelInTheNodesOrder) {
  Listen();
  DMHANDLE tree = dimHandle("TREE");
  DMHANDLE parents = DM_VarRegister(dbh_, "TREE_PARENT", 0);
  ASSERT_NE(parents, 0u);
  // PARIS comes before WORLD and EUROPE, so its level cannot be derived from the rows above it and
  // has to come from the parent variable.
  DMHANDLE shown = list("TREE", {"PARIS", "WORLD", "TOKYO", "LONE", "EUROPE", "LOOPA"});
  const Names flat = {"PARIS", "WORLD", "TOKYO", "LONE", "EUROPE", "LOOPA"};
  struct Row {
    const char* what;
    bool styleBit, show;
    DWORD mode;
    DMHANDLE variable;
    Names rows;
    // The level of each row, or -1 for all six when the tree is not shown. LOOPA gets 64, beyond
    // the three levels that were given an indent, and its text has none.
    std::vector<LONG> levels;
  } rows[] = {
      {"a chosen hierarchy", true, true, 1, parents,
       {"    PARIS", "WORLD", "    TOKYO", "LONE", "  EUROPE", "LOOPA"}, {2, 0, 2, 0, 1, 64}},
      {"hierarchical otherwise", true, true, 2, parents,
       {"    PARIS", "WORLD", "    TOKYO", "LONE", "  EUROPE", "LOOPA"}, {2, 0, 2, 0, 1, 64}},
      {"no tree style", false, true, 1, parents, flat, std::vector<LONG>(6, -1)},
      {"the hierarchy not shown", true, false, 1, parents, flat, std::vector<LONG>(6, -1)},
      {"a flat mode", true, true, 0, parents, flat, std::vector<LONG>(6, -1)},
      {"no hierarchy variable", true, true, 1, 0, flat, std::vector<LONG>(6, -1)},
  };
  for (const Row& row : rows) {
    // The tree needs four things at once: the style bit, the hierarchy shown, a mode of 1 or 2,
    // and a hierarchy variable. The last four rows of the table each take one away and get the
    // flat display.
    Tree(row.styleBit, row.show);
    SelListSettings s = Record(tree, shown);
    s.hierarchyMode = row.mode;
    s.hierarchyVariable = row.variable;
    ASSERT_EQ(Apply(s), 0) << row.what;
    EXPECT_EQ(qzselslb::VisibleRows(control), row.rows) << row.what;
    std::vector<LONG> levels;
    for (LONG r = 0; r < 6; ++r) levels.push_back(qzselslb::RowLevel(control, r));
    EXPECT_EQ(levels, row.levels) << row.what;
    // The indent changes the display alone. Parents are not moved ahead of their children in the
    // list handed out.
    EXPECT_EQ(Ordered(), flat) << row.what << ": the rows keep the node's order";
  }
  EXPECT_EQ(DM_ObjDestroy(shown), 0);
}

TEST_F(GrowthTest, TheUserMovesRowsAndTheOrderedListFollows) {
  Listen();
  DMHANDLE shown = list("SMALL", {"A", "B", "C", "D"});
  ASSERT_EQ(Apply(Record(small, shown)), 0);
  ASSERT_TRUE(qzselslb::ClickRow(control, 1));
  EXPECT_EQ(OrderState(), 0) << "a click moves nothing";
  struct Step {
    // The target is the row's index after the move. Taking A from 0 to 2 in A, B, C, D gives B, C,
    // A, D, and each step starts from the order the last one left.
    LONG from, to;
    Names order;
  } steps[] = {
      {0, 2, {"B", "C", "A", "D"}},
      {3, 0, {"D", "B", "C", "A"}},
      {1, 3, {"D", "C", "A", "B"}},
  };
  for (const Step& s : steps) {
    g_heard.clear();
    ASSERT_TRUE(qzselslb::MoveRow(control, s.from, s.to));
    EXPECT_EQ(qzselslb::VisibleRows(control), s.order);
    EXPECT_EQ(Ordered(), s.order);
    EXPECT_EQ(OrderState(), 1);
    // The moved row becomes the current one and the sole choice, replacing B, which was clicked
    // before the first move.
    EXPECT_EQ(qzselslb::CurrentRow(control), s.to);
    EXPECT_EQ(qzselslb::SelectedCount(control), 1);
    EXPECT_TRUE(qzselslb::IsRowSelected(control, s.to));
    // The notice carries the value's position in the dimension, which stays with the value
    // wherever its row goes.
    EXPECT_EQ(CurrentPositions().back(), qzselslb::RowPosition(control, s.to));
  }
  // Four rows allow indexes 0 to 3. A move outside them answers false and leaves the order alone.
  EXPECT_FALSE(qzselslb::MoveRow(control, 0, 4));
  EXPECT_FALSE(qzselslb::MoveRow(control, -1, 0));
  EXPECT_EQ(Ordered(), (Names{"D", "C", "A", "B"}));
  // The caller's list is untouched, and a new fill starts from it again.
  EXPECT_EQ(names(shown), (Names{"A", "B", "C", "D"}));
  ASSERT_EQ(Apply(Record(small, shown)), 0);
  EXPECT_EQ(OrderState(), 0);
  EXPECT_EQ(Ordered(), (Names{"A", "B", "C", "D"}));

  // Far down a long list: the list scrolls while the row is held.
  DMHANDLE marked = list("BIG", {"V7"});  // tells the owner of lists handed out
  SelListSettings s = Record(big, 0);
  s.markedList = marked;
  ASSERT_EQ(Apply(s), 0);
  // Row 5 goes to 995, so rows 6 to 995 each slide up by one: row 5 now holds position 6, and row
  // 996 is not touched.
  ASSERT_TRUE(qzselslb::MoveRow(control, 5, 995));
  EXPECT_EQ(qzselslb::RowPosition(control, 995), 5);
  EXPECT_EQ(qzselslb::RowPosition(control, 5), 6);
  EXPECT_EQ(qzselslb::RowPosition(control, 996), 996);
  EXPECT_EQ(qzselslb::VisibleRows(control).back(), "V5") << "the moved row in view";
  DMHANDLE out = 0;
  ASSERT_EQ(Send(SLM_GETORDERED, 0, LPARAM(&out)), 0);
  // A move rearranges and must not lose or repeat a value, so the count is still 1000.
  EXPECT_EQ(DM_IndexListGetCount(out), 1000);
  EXPECT_EQ(DM_IndexListGetNth(out, 995), 5);
  for (DMHANDLE l : {out, marked, shown}) EXPECT_EQ(DM_ObjDestroy(l), 0);
}

// The scripts' actions on a value list inside a modal dialog.
struct ScriptedDialog {
  // Rows and order state are copied here while the dialog is still open, since the control is gone
  // by the time the test can look.
  SelListSettings settings{};
  Names rowsAtEnd;
  LONG orderAtEnd = -1;
  std::vector<LONG> activated;
};
// The dialog procedure reaches the test's data through this pointer. It must be set before the
// dialog runs, and the object must outlive the run.
ScriptedDialog* g_dialog = nullptr;
// The scripts below write this id as plain 101, so the two have to change together.
constexpr WORD kListId = 101;

INT_PTR CALLBACK ListDialogProc(HWND dlg, UINT m, WPARAM wp, LPARAM lp) {
  HWND control = GetDlgItem(dlg, kListId);
  switch (m) {
    case WM_INITDIALOG:
      // The control is told whom to notify, and notices are switched on, before the fill.
      SendMessage(control, SLM_SETNOTIFYWINDOW, WPARAM(dlg), 0);
      SendMessage(control, SLM_ENABLENOTIFY, 1, 0);
      SendMessage(control, SLM_APPLYSETTINGS, 0, LPARAM(&g_dialog->settings));
      return TRUE;
    case SLN_ACTIVATE:
      // Copies the position out at once and keeps no pointer to the record behind lp.
      g_dialog->activated.push_back(reinterpret_cast<const SelListActivation*>(lp)->position);
      return TRUE;
    case WM_COMMAND:
      // The script's escape arrives here as IDCANCEL. The rows are read before EndDialog closes
      // the dialog and its control.
      if (LOWORD(wp) == IDCANCEL) {
        g_dialog->rowsAtEnd = qzselslb::VisibleRows(control);
        SendMessage(control, SLM_GETORDERSTATE, 0, LPARAM(&g_dialog->orderAtEnd));
        EndDialog(dlg, IDCANCEL);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

// Where CollectFailure puts its texts. The handler must not be called while this is null.
std::vector<std::string>* g_failures = nullptr;
void CollectFailure(const std::string& what, void*) { g_failures->push_back(what); }

TEST_F(GrowthTest, TheScriptsChooseActivateAndMoveRows) {
  QzDialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION;
  t.cx = 200;
  t.cy = 200;
  QzDialogItem item;
  item.className = QZSELSLB_CLASS;
  item.id = kListId;
  item.style = WS_CHILD | WS_VISIBLE;
  item.cx = 100;
  item.cy = 100;
  t.items.push_back(item);
  DMHANDLE shown = list("SMALL", {"A", "B", "C", "D"});
  ScriptedDialog seen;
  seen.settings = Record(small, shown);
  g_dialog = &seen;
  // The 900 must match the number after "dialog" in the scripts, which is how a script finds its
  // dialog.
  auto run = [&] { return QzDialogBoxFromTemplate(t, 0, 900, 0, ListDialogProc, 0); };

  std::string error;
  // The move takes A from row 0 to 3 and gives B, C, D, A. Activating row 0 then reports B, whose
  // position in SMALL is still 1. The escape must come last, because run returns when the dialog
  // closes.
  ASSERT_TRUE(QzDriverLoadScript("dialog 900\n"
                                 "  chooserow 101 1\n"
                                 "  addrow 101 3\n"
                                 "  extendrow 101 2\n"
                                 "  moverow 101 0 3\n"
                                 "  activaterow 101 0\n"
                                 "  escape\n",
                                 &error))
      << error;
  EXPECT_EQ(run(), IDCANCEL);
  EXPECT_EQ(seen.rowsAtEnd, (Names{"B", "C", "D", "A"}));
  EXPECT_EQ(seen.orderAtEnd, 1);
  EXPECT_EQ(seen.activated, std::vector<LONG>{1}) << "B's position";

  // Lines the driver cannot use are refused when the script is read.
  struct Bad {
    const char* line;
    // Part of the expected message. It shows that the line was refused for the right reason and
    // not for some other mistake.
    const char* why;
  } bad[] = {
      {"  moverow 101 1\n", "2 number(s)"},
      {"  chooserow 101 1 2\n", "1 number(s)"},
      {"  chooserow x 1\n", "control id"},
      {"  activaterow 101 one\n", "a number is expected"},
  };
  for (const Bad& b : bad) {
    error.clear();
    EXPECT_FALSE(QzDriverLoadScript(std::string("dialog 900\n") + b.line, &error)) << b.line;
    EXPECT_NE(error.find(b.why), std::string::npos) << error;
  }
  // Refused scripts leave nothing waiting, so no half-read line can act on the next dialog.
  EXPECT_TRUE(QzDriverPending().empty());
  // The built-in actions stay the driver's.
  EXPECT_FALSE(QzDriverRegisterAction("click", 1, [](QzDialogUser&, int, const std::vector<long>&) { return true; }));

  // A row that is not there, or a control that is no value list, is
  // reported and the script goes on.
  std::vector<std::string> failures;
  g_failures = &failures;
  // Driver failures go to the collector for this run, since the two below are expected.
  QzDriverSetFailureHandler(&CollectFailure, nullptr);
  // SMALL has four rows, so row 9 does not exist, and the dialog has no control 102. The escape
  // still has to run after both failures, or the modal dialog would not close.
  ASSERT_TRUE(QzDriverLoadScript("dialog 900\n  chooserow 101 9\n  chooserow 102 0\n  escape\n", &error));
  EXPECT_EQ(run(), IDCANCEL);
  // Puts back the handler that turns driver failures into test failures. This comes before
  // g_failures is cleared, so the collector is not called with a null pointer.
  QzDriverFailuresFailTests();
  g_failures = nullptr;
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_NE(failures[0].find("no such row"), std::string::npos) << failures[0];
  EXPECT_NE(failures[1].find("no value list"), std::string::npos) << failures[1];
  g_dialog = nullptr;
  EXPECT_EQ(DM_ObjDestroy(shown), 0);
}

}  // namespace
