// The value-list control: what it shows from the settings record, the page
// it reads, the person's keys and clicks, the lists it takes and hands out,
// and what it tells its notify window.
#include "listbox_fixture.h"

namespace {

using dmt::Names;
using namespace slbtest;

TEST_F(ListBoxTest, FillsFromTheRecordAndTellsTheNotifyWindowOnce) {
  Listen();
  DMHANDLE labels = DM_VarRegister(dbh_, "SMALL_LONG", 0);
  DMHANDLE ca = list("SMALL", {"C", "A"});
  DMHANDLE none = list("SMALL", {});
  struct Row {
    const char* what;
    DMHANDLE list, labels;
    Names rows;
  } rows[] = {
      {"a list, names", ca, 0, {"C", "A"}},
      {"a list, labels", ca, labels, {"Gamma", "Alpha"}},
      {"every value", 0, 0, {"A", "B", "C", "D"}},
      {"every value, a name where no label", 0, labels, {"Alpha", "Beta", "Gamma", "D"}},
      {"an empty list", none, labels, {}},
  };
  for (const Row& row : rows) {
    g_heard.clear();
    SelListSettings s{};
    s.dimension = small;
    s.labelVariable = row.labels;
    s.valueList = row.list;
    s.selectionStyle = 3;
    EXPECT_EQ(Send(SLM_APPLYSETTINGS, 0, LPARAM(&s)), 0) << row.what;
    EXPECT_TRUE(g_heard.empty()) << row.what << ": posted, not sent";
    QzDriverPump();
    ASSERT_EQ(HeardMessages(), std::vector<UINT>{SLN_FILLED}) << row.what;
    EXPECT_EQ(g_heard[0].wParam, control);
    EXPECT_EQ(qzselslb::VisibleRows(control), row.rows) << row.what;
    EXPECT_EQ(qzselslb::RowCount(control), LONG(row.rows.size()));
    EXPECT_EQ(qzselslb::CurrentRow(control), -1);
  }
  // The shown lists stayed the caller's.
  EXPECT_EQ(DM_ObjDestroy(ca), 0);
  EXPECT_EQ(DM_ObjDestroy(none), 0);
}

TEST_F(ListBoxTest, ReadsTheVisiblePageOnlyAndMovesByPages) {
  Listen();
  ASSERT_EQ(Fill(big, 0), 0);
  EXPECT_EQ(qzselslb::RowCount(control), 1000);
  EXPECT_EQ(qzselslb::PageSize(control), kPage);
  EXPECT_EQ(qzselslb::VisibleRows(control), VisibleFrom(0, kPage));
  EXPECT_EQ(qzselslb::TextReads(control), kPage);

  struct Step {
    UINT key;
    LONG current, top;
  } steps[] = {
      {VK_HOME, 0, 0},  {VK_NEXT, 9, 0},   {VK_NEXT, 18, 9},   {VK_DOWN, 19, 10}, {VK_PRIOR, 10, 10},
      {VK_UP, 9, 9},    {VK_END, 999, 990}, {VK_DOWN, 999, 990}, {VK_NEXT, 999, 990}, {VK_HOME, 0, 0},
      {VK_UP, 0, 0},
  };
  std::vector<LPARAM> positions;
  for (const Step& s : steps) {
    QzDriverKey(control, s.key);
    EXPECT_EQ(qzselslb::CurrentRow(control), s.current) << s.key;
    EXPECT_EQ(qzselslb::TopRow(control), s.top) << s.key;
    EXPECT_EQ(qzselslb::VisibleRows(control), VisibleFrom(s.top, kPage)) << s.key;
    EXPECT_TRUE(qzselslb::IsRowSelected(control, s.current));
    EXPECT_EQ(qzselslb::SelectedCount(control), 1);
    positions.push_back(s.current);
  }
  EXPECT_EQ(CurrentPositions(), positions) << "each move tells the current value";
  // Pages read: the first, then one for each move that scrolled (5 of them).
  EXPECT_EQ(qzselslb::TextReads(control), 6 * kPage);
}

TEST_F(ListBoxTest, RowsOfAListShowItsValuesAndTellTheirPositions) {
  Listen();
  DMHANDLE odd = DM_IndexListCreate(big, DM_IL_DISTINCT, taskh_);
  for (LONG p = 999; p > 0; p -= 2) ASSERT_EQ(DM_IndexListInsert(odd, -1, p), 0);
  ASSERT_EQ(Fill(big, odd, DM_VarRegister(dbh_, "BIG_LONG", 0)), 0);
  EXPECT_EQ(qzselslb::RowCount(control), 500);
  Names first = qzselslb::VisibleRows(control);
  ASSERT_EQ(first.size(), size_t(kPage));
  EXPECT_EQ(first[0], "Value 999");
  EXPECT_EQ(first[9], "Value 981");
  QzDriverKey(control, VK_END);
  EXPECT_EQ(qzselslb::VisibleRows(control).back(), "Value 1");
  EXPECT_EQ(CurrentPositions(), std::vector<LPARAM>{1});
  EXPECT_EQ(qzselslb::RowPosition(control, 0), 999);
  EXPECT_EQ(DM_ObjDestroy(odd), 0);
}

TEST_F(ListBoxTest, ClicksSelectAsTheSelectionStyleSays) {
  Listen();
  ASSERT_EQ(Fill(big, 0), 0);
  ASSERT_TRUE(qzselslb::ScrollTo(control, 500));
  EXPECT_EQ(qzselslb::TopRow(control), 500);
  EXPECT_EQ(qzselslb::CurrentRow(control), -1) << "scrolling moves nothing else";
  EXPECT_TRUE(CurrentPositions().empty());

  ASSERT_TRUE(qzselslb::ClickRow(control, 505));
  EXPECT_EQ(qzselslb::TopRow(control), 500);
  EXPECT_EQ(qzselslb::CurrentRow(control), 505);
  ASSERT_TRUE(qzselslb::ClickRow(control, 507, MK_SHIFT));
  EXPECT_EQ(qzselslb::SelectedCount(control), 3);
  ASSERT_TRUE(qzselslb::ClickRow(control, 506, MK_CONTROL));
  EXPECT_EQ(qzselslb::SelectedCount(control), 2);
  EXPECT_FALSE(qzselslb::IsRowSelected(control, 506));
  // A row far off is scrolled into view first.
  ASSERT_TRUE(qzselslb::ClickRow(control, 20, MK_CONTROL));
  EXPECT_EQ(qzselslb::TopRow(control), 20);
  EXPECT_EQ(qzselslb::SelectedCount(control), 3);
  QzDriverKey(control, VK_DOWN, true);
  EXPECT_EQ(qzselslb::SelectedCount(control), 2) << "shift extends from the last clicked row";
  EXPECT_EQ(CurrentPositions(), (std::vector<LPARAM>{505, 507, 506, 20, 21}));
  EXPECT_FALSE(qzselslb::ClickRow(control, 1000));

  // Single choice: one row, whatever the keys.
  ASSERT_EQ(Fill(big, 0, 0, 1), 0);
  ASSERT_TRUE(qzselslb::ClickRow(control, 3));
  ASSERT_TRUE(qzselslb::ClickRow(control, 6, MK_SHIFT));
  ASSERT_TRUE(qzselslb::ClickRow(control, 7, MK_CONTROL));
  QzDriverKey(control, VK_DOWN, true);
  EXPECT_EQ(qzselslb::SelectedCount(control), 1);
  EXPECT_TRUE(qzselslb::IsRowSelected(control, 8));
}

TEST_F(ListBoxTest, DoubleClickActivatesTheValue) {
  Listen();
  DMHANDLE db = list("SMALL", {"D", "B"});
  ASSERT_EQ(Fill(small, db), 0);
  g_heard.clear();
  ASSERT_TRUE(qzselslb::ActivateRow(control, 1));
  ASSERT_FALSE(g_heard.empty());
  const Heard& last = g_heard.back();
  EXPECT_EQ(last.message, SLN_ACTIVATE);
  EXPECT_EQ(last.wParam, control);
  EXPECT_EQ(last.activation.kind, 1);
  EXPECT_EQ(last.activation.chosen, 1);
  EXPECT_EQ(last.activation.position, 1) << "B's position in the dimension, not its row";
  EXPECT_EQ(CurrentPositions().back(), 1);
  // A double-click below the last row activates nothing.
  g_heard.clear();
  QzDriverDoubleClick(control, 4, 5 * kRowHeight);
  EXPECT_TRUE(g_heard.empty());
  EXPECT_EQ(DM_ObjDestroy(db), 0);
}

TEST_F(ListBoxTest, NotifiesOnlyOnceToldWhereAndEnabled) {
  ASSERT_EQ(Fill(small, 0), 0);
  qzselslb::ClickRow(control, 0);
  Send(SLM_SETNOTIFYWINDOW, dialog, 0);
  ASSERT_EQ(Fill(small, 0), 0);
  qzselslb::ClickRow(control, 0);
  EXPECT_TRUE(g_heard.empty());
  Send(SLM_ENABLENOTIFY, 1, 0);
  ASSERT_EQ(Fill(small, 0), 0);
  qzselslb::ClickRow(control, 1);
  EXPECT_EQ(HeardMessages(), (std::vector<UINT>{SLN_FILLED, SLN_CURRENT}));
  Send(SLM_ENABLENOTIFY, 0, 0);
  ASSERT_EQ(Fill(small, 0), 0);
  qzselslb::ClickRow(control, 2);
  EXPECT_EQ(g_heard.size(), 2u);
}

TEST_F(ListBoxTest, ListsSentStayTheCallersAndListsHandedOutAreNew) {
  DMHANDLE shown = list("SMALL", {"D", "C", "B", "A"});
  ASSERT_EQ(Fill(small, shown), 0);
  DMHANDLE wanted = list("SMALL", {"A", "C"});
  EXPECT_EQ(Send(SLM_SETSELECTED, 0, LPARAM(wanted)), 0);
  EXPECT_EQ(qzselslb::SelectedCount(control), 2);

  DMHANDLE selected = 0, ordered = 0;
  ASSERT_EQ(Send(SLM_GETSELECTED, 0, LPARAM(&selected)), 0);
  ASSERT_EQ(Send(SLM_GETORDERED, 0, LPARAM(&ordered)), 0);
  EXPECT_TRUE(selected != shown && selected != wanted && ordered != shown);
  EXPECT_EQ(names(selected), (Names{"C", "A"})) << "in the order shown";
  EXPECT_EQ(names(ordered), (Names{"D", "C", "B", "A"}));
  EXPECT_EQ(DM_ObjGetOwner(selected), taskh_);
  LONG order = -1;
  EXPECT_EQ(Send(SLM_GETORDERSTATE, 0, LPARAM(&order)), 0);
  EXPECT_EQ(order, 0);

  // Refused: no out address, a list of another dimension, not a list.
  DMHANDLE other = list("BIG", {"V1"});
  EXPECT_NE(Send(SLM_GETSELECTED, 0, 0), 0);
  EXPECT_NE(Send(SLM_GETORDERSTATE, 0, 0), 0);
  EXPECT_NE(Send(SLM_SETSELECTED, 0, LPARAM(other)), 0);
  EXPECT_NE(Send(SLM_SETSELECTED, 0, LPARAM(small)), 0);
  EXPECT_EQ(qzselslb::SelectedCount(control), 2);

  // Every list sent is still the caller's to destroy, and so is every list
  // handed out.
  for (DMHANDLE l : {selected, ordered, wanted, other}) EXPECT_EQ(DM_ObjDestroy(l), 0);
  EXPECT_EQ(qzselslb::VisibleRows(control), (Names{"D", "C", "B", "A"}));
  EXPECT_EQ(DM_ObjDestroy(shown), 0);
}

TEST_F(ListBoxTest, EveryValueShownHandsOutWhatItCanOwn) {
  ASSERT_EQ(Fill(big, 0), 0);
  qzselslb::ClickRow(control, 2);
  DMHANDLE out = 0;
  EXPECT_NE(Send(SLM_GETSELECTED, 0, LPARAM(&out)), 0) << "no list that tells an owner";
  // The marked list's owner does.
  DMHANDLE marked = list("BIG", {"V7"});
  SelListSettings s{};
  s.dimension = big;
  s.selectionStyle = 3;
  s.markedList = marked;
  ASSERT_EQ(Send(SLM_APPLYSETTINGS, 0, LPARAM(&s)), 0);
  QzDriverPump();
  QzDriverKey(control, VK_END);
  QzDriverKey(control, VK_HOME, true);
  EXPECT_EQ(qzselslb::SelectedCount(control), 1000);
  ASSERT_EQ(Send(SLM_GETSELECTED, 0, LPARAM(&out)), 0);
  EXPECT_EQ(DM_IndexListGetCount(out), 1000);
  EXPECT_EQ(DM_IndexListGetNth(out, 999), 999);
  DMHANDLE ordered = 0;
  ASSERT_EQ(Send(SLM_GETORDERED, 0, LPARAM(&ordered)), 0);
  EXPECT_EQ(DM_IndexListGetCount(ordered), 1000);
  for (DMHANDLE l : {out, ordered, marked}) EXPECT_EQ(DM_ObjDestroy(l), 0);
}

TEST_F(ListBoxTest, TheCurrentItemIsARowOfTheShownList) {
  Listen();
  DMHANDLE shown = list("SMALL", {"D", "C", "B", "A"});
  EXPECT_EQ(Send(SLM_SETCURRENT, 0, 2), 0);  // B, before the fill
  ASSERT_EQ(Fill(small, shown), 0);
  EXPECT_EQ(qzselslb::CurrentRow(control), 2);
  EXPECT_EQ(qzselslb::RowPosition(control, 2), 1);
  EXPECT_EQ(Send(SLM_SETCURRENT, 0, 3), 0);
  EXPECT_EQ(qzselslb::CurrentRow(control), 3) << "the last row, whatever value it shows";
  EXPECT_EQ(Send(SLM_SETCURRENT, 0, 4), 0);
  EXPECT_EQ(qzselslb::CurrentRow(control), -1) << "no such row";
  EXPECT_EQ(Send(SLM_SETCURRENT, 0, -1), 0);
  EXPECT_EQ(qzselslb::CurrentRow(control), -1);
  ASSERT_EQ(Fill(small, shown), 0);
  EXPECT_EQ(qzselslb::CurrentRow(control), -1) << "a fill without a new request has none";
  EXPECT_TRUE(CurrentPositions().empty()) << "the caller's own changes are not notified";
  // Far down a long list it is scrolled into view.
  ASSERT_EQ(Fill(big, 0), 0);
  EXPECT_EQ(Send(SLM_SETCURRENT, 0, 700), 0);
  EXPECT_EQ(qzselslb::TopRow(control), 691);
  EXPECT_EQ(DM_ObjDestroy(shown), 0);
}

TEST_F(ListBoxTest, SetContentsReplacesTheShownValues) {
  Listen();
  DMHANDLE first = list("SMALL", {"A"});
  DMHANDLE second = list("SMALL", {"B", "C"});
  EXPECT_NE(Send(SLM_SETCONTENTS, 0, LPARAM(first)), 0) << "never configured";
  ASSERT_EQ(Fill(small, first), 0);
  g_heard.clear();
  EXPECT_EQ(Send(SLM_SETCONTENTS, 0, LPARAM(second)), 0);
  QzDriverPump();
  EXPECT_EQ(HeardMessages(), std::vector<UINT>{SLN_FILLED});
  EXPECT_EQ(qzselslb::VisibleRows(control), (Names{"B", "C"}));
  qzselslb::ControlState state;
  ASSERT_TRUE(qzselslb::GetState(control, &state));
  EXPECT_EQ(state.settings.valueList, second);
  for (DMHANDLE l : {first, second}) EXPECT_EQ(DM_ObjDestroy(l), 0);
}

TEST_F(ListBoxTest, AFailedFillPostsFailedWithAnErrorPushed) {
  Listen();
  DMHANDLE other = list("BIG", {"V1"});
  DMHANDLE bigLabels = DM_VarRegister(dbh_, "BIG_LONG", 0);
  struct Row {
    const char* what;
    DMHANDLE dimension, list, labels;
  } rows[] = {
      {"no dimension", 0, 0, 0},
      {"a label variable for a dimension", bigLabels, 0, 0},
      {"a list of another dimension", small, other, 0},
      {"a dimension for a list", small, big, 0},
      {"a dimension for a label variable", small, 0, big},
      {"labels of another dimension", small, 0, bigLabels},
  };
  for (const Row& row : rows) {
    EH_StackReset();
    g_heard.clear();
    EXPECT_EQ(Fill(row.dimension, row.list, row.labels), 0) << row.what;
    EXPECT_EQ(HeardMessages(), std::vector<UINT>{SLN_FAILED}) << row.what;
    EXPECT_EQ(g_heard.empty() ? 0u : g_heard[0].wParam, control);
    ASSERT_EQ(EH_GetNumErrors(), 1) << row.what;
    EH_RECORD rec;
    ASSERT_TRUE(QzEhGetRecord(0, &rec));
    EXPECT_STREQ(rec.module, "QZSELSLB.DLL");
    EXPECT_NE(rec.message[0], '\0');
    EXPECT_EQ(qzselslb::RowCount(control), 0) << row.what;
    EXPECT_TRUE(qzselslb::VisibleRows(control).empty());
  }
  EH_StackReset();
  // No record at all is refused at once.
  g_heard.clear();
  EXPECT_NE(Send(SLM_APPLYSETTINGS, 0, 0), 0);
  QzDriverPump();
  EXPECT_TRUE(g_heard.empty());
  EXPECT_EQ(EH_GetNumErrors(), 0);
  EXPECT_EQ(DM_ObjDestroy(other), 0);
}

TEST_F(ListBoxTest, KeepsWhatItIsToldAndRefusesWhatItDoesNotKnow) {
  struct Row {
    UINT message;
    WPARAM wParam;
    const char* text;
  } rows[] = {
      {SLM_SHOWHIERARCHY, 1, nullptr},    {SLM_SETSTYLEBIT, 1, nullptr},    {SLM_SETLEVELCOUNT, 3, nullptr},
      {SLM_SETLEVELINDENT, 2, "    "},     {SLM_SETCOLUMNWIDTH, 0, nullptr}, {SLM_SETEXTENTWIDTH, 0, nullptr},
      {SLM_SETTITLE, 0, "Values"},        {SLM_SETCOLUMNA, 3, nullptr},     {SLM_SETCOLUMNB, 2, nullptr},
      {SLM_SETCOLUMNC, 1, nullptr},       {SLM_SETLEVELNAMECOUNT, 2, nullptr}, {SLM_SETLEVELNAME, 1, "Item"},
      {SLM_SETBEHAVIOUR, 1, nullptr},     {SLM_SETDIMENSIONNAME, 0, "Small"}, {SLM_SETCHOICEMODE, 1, nullptr},
      {SLM_SETDIALOGFONT, 0x55, nullptr},
  };
  for (const Row& r : rows) {
    LPARAM lp = r.text ? LPARAM(r.text) : 0;
    if (r.message == SLM_SETSTYLEBIT) lp = SLS_TREE;
    if (r.message == SLM_SETCOLUMNWIDTH || r.message == SLM_SETEXTENTWIDTH) lp = 180;
    EXPECT_EQ(Send(r.message, r.wParam, lp), 0) << r.message - WM_USER;
  }
  qzselslb::ControlState s;
  ASSERT_TRUE(qzselslb::GetState(control, &s));
  EXPECT_TRUE(s.showHierarchy);
  EXPECT_EQ(s.styleBits, DWORD(SLS_TREE));
  EXPECT_EQ(s.levelCount, 3);
  ASSERT_EQ(s.levelIndents.size(), 3u);
  EXPECT_EQ(s.levelIndents[2], "    ");
  EXPECT_EQ(s.columnWidth, 180);
  EXPECT_EQ(s.extentWidth, 180);
  EXPECT_EQ(s.title, "Values");
  EXPECT_EQ(s.columnA * 100 + s.columnB * 10 + s.columnC, 321u);
  EXPECT_EQ(s.levelNameCount, 2);
  EXPECT_EQ(s.levelNames.at(1), "Item");
  EXPECT_EQ(s.behaviour, 1u);
  EXPECT_EQ(s.dimensionName, "Small");
  EXPECT_EQ(s.choiceMode, 1u);
  EXPECT_EQ(s.dialogFont, HFONT(0x55));
  EXPECT_EQ(Send(SLM_SETSTYLEBIT, 0, SLS_TREE), 0);
  ASSERT_TRUE(qzselslb::GetState(control, &s));
  EXPECT_EQ(s.styleBits, 0u);

  // The record's texts are copied: the sender's buffers may go.
  std::string text1 = "first", object = "Node";
  SelListSettings record{};
  record.dimension = small;
  record.text1 = text1.c_str();
  record.objectName = object.c_str();
  record.valueCount = 4;
  ASSERT_EQ(Send(SLM_APPLYSETTINGS, 0, LPARAM(&record)), 0);
  text1 = "changed";
  ASSERT_TRUE(qzselslb::GetState(control, &s));
  EXPECT_EQ(s.text1, "first");
  EXPECT_EQ(s.objectName, "Node");
  EXPECT_EQ(s.dimensionName, "") << "the record's name replaces the one sent before";
  EXPECT_EQ(s.settings.valueCount, 4);
  EXPECT_EQ(s.settings.text1, nullptr);
  // With a title the page is one row shorter.
  EXPECT_EQ(qzselslb::PageSize(control), kPage - 1);

  for (UINT m : {WM_USER + 257u, WM_USER + 280u, WM_USER + 325u, WM_USER + 330u - 1})
    EXPECT_NE(Send(m, 0, 0), 0) << m - WM_USER;
  EXPECT_EQ(qzselslb::RowCount(HWND(0x1234)), -1);
  EXPECT_FALSE(qzselslb::GetState(dialog, &s));
}

TEST_F(ListBoxTest, TheClassOutlivesAResetOfTheWindowingLayer) {
  Listen();
  ASSERT_EQ(Fill(small, 0), 0);
  for (int i = 0; i < 2; ++i) {
    QzResetHeadlessUser();
    WNDCLASS wc{};
    EXPECT_TRUE(GetClassInfo(0, QZSELSLB_CLASS, &wc));
    EXPECT_FALSE(IsWindow(control));
    control = MakeControl();
    ASSERT_NE(control, 0u);
    EXPECT_EQ(qzselslb::RowCount(control), 0) << "a new window starts empty";
    ASSERT_EQ(Fill(small, 0), 0);
    EXPECT_EQ(qzselslb::RowCount(control), 4);
  }
  // Other classes do not outlive it.
  WNDCLASS wc{};
  EXPECT_FALSE(GetClassInfo(0, "ListNotifyTarget", &wc));
}

}  // namespace
