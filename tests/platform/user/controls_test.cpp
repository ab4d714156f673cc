// Standard controls: their messages and their notifications to the parent.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "driver_fixture.h"

namespace {

std::vector<std::pair<WORD, WORD>> g_notes;  // (id, code) of WM_COMMAND

LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COMMAND) g_notes.emplace_back(LOWORD(wp), HIWORD(wp));
  return DefWindowProc(h, m, wp, lp);
}

class ControlTest : public QzDriverTest {
 protected:
  void SetUp() override {
    QzDriverTest::SetUp();
    g_notes.clear();
    WNDCLASS wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = "QzParent";
    RegisterClass(&wc);
    parent = CreateWindowEx(0, "QzParent", "p", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300, 0, 0, 0, nullptr);
  }
  HWND Make(const char* cls, DWORD style, int id, const char* text = "") {
    return CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 100, 100, parent, HMENU(id), 0,
                          nullptr);
  }
  std::string Text(HWND h) {
    char b[256] = {};
    GetWindowText(h, b, sizeof b);
    return b;
  }
  HWND parent = 0;
};

// One row: a message, its arguments and the answer expected, in order, on
// one control filled with "beta", "Alpha", "gamma", "alphabet".
struct Step {
  UINT msg;
  WPARAM wp;
  const char* text;  // lParam text, or null for lp
  LPARAM lp;
  LRESULT want;
};

void RunSteps(HWND c, const std::vector<Step>& steps, const char* what) {
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    LPARAM lp = s.text ? LPARAM(s.text) : s.lp;
    EXPECT_EQ(SendMessage(c, s.msg, s.wp, lp), s.want) << what << " step " << i;
  }
}

TEST_F(ControlTest, ListBoxMessagesTable) {
  HWND lb = Make("LISTBOX", LBS_NOTIFY, 10);
  for (const char* t : {"beta", "Alpha", "gamma", "alphabet"}) SendMessage(lb, LB_ADDSTRING, 0, LPARAM(t));
  RunSteps(lb,
           {
               {LB_GETCOUNT, 0, nullptr, 0, 4},
               {LB_GETCURSEL, 0, nullptr, 0, LB_ERR},
               {LB_FINDSTRING, WPARAM(-1), "ALPHA", 0, 1},         // prefix, ignoring case
               {LB_FINDSTRING, 1, "alpha", 0, 3},                  // starts after the given row
               {LB_FINDSTRING, 3, "alpha", 0, 1},                  // and wraps around
               {LB_FINDSTRINGEXACT, WPARAM(-1), "ALPHABET", 0, 3},
               {LB_FINDSTRINGEXACT, WPARAM(-1), "alph", 0, LB_ERR},
               {LB_SETCURSEL, 2, nullptr, 0, 2},
               {LB_GETCURSEL, 0, nullptr, 0, 2},
               {LB_GETSEL, 2, nullptr, 0, 1},
               {LB_SETCURSEL, 9, nullptr, 0, LB_ERR},
               {LB_GETCURSEL, 0, nullptr, 0, LB_ERR},
               {LB_SETITEMDATA, 0, nullptr, 1234, 0},
               {LB_GETITEMDATA, 0, nullptr, 0, 1234},
               {LB_GETITEMDATA, 7, nullptr, 0, LB_ERR},
               {LB_GETTEXTLEN, 1, nullptr, 0, 5},
               {LB_INSERTSTRING, 1, "inserted", 0, 1},
               {LB_GETITEMDATA, 0, nullptr, 0, 1234},
               {LB_SELECTSTRING, WPARAM(-1), "gam", 0, 3},
               {LB_DELETESTRING, 0, nullptr, 0, 4},
               {LB_GETCURSEL, 0, nullptr, 0, 2},  // the selection moves with its row
               {LB_DELETESTRING, 8, nullptr, 0, LB_ERR},
               {LB_GETSELCOUNT, 0, nullptr, 0, LB_ERR},  // single selection
               {LB_RESETCONTENT, 0, nullptr, 0, 0},
               {LB_GETCOUNT, 0, nullptr, 0, 0},
           },
           "listbox");
  EXPECT_TRUE(g_notes.empty());  // messages from the program do not notify
}

TEST_F(ControlTest, SortedAndMultipleSelectionLists) {
  HWND lb = Make("LISTBOX", LBS_SORT | LBS_EXTENDEDSEL, 11);
  for (const char* t : {"pear", "Apple", "fig"}) SendMessage(lb, LB_ADDSTRING, 0, LPARAM(t));
  char b[16];
  SendMessage(lb, LB_GETTEXT, 0, LPARAM(b));
  EXPECT_STREQ(b, "Apple");
  SendMessage(lb, LB_GETTEXT, 2, LPARAM(b));
  EXPECT_STREQ(b, "pear");
  RunSteps(lb,
           {
               {LB_SETSEL, TRUE, nullptr, 0, 0},
               {LB_SETSEL, TRUE, nullptr, 2, 0},
               {LB_GETSELCOUNT, 0, nullptr, 0, 2},
               {LB_GETSEL, 1, nullptr, 0, 0},
               {LB_SETCURSEL, 1, nullptr, 0, LB_ERR},  // not for multiple selection
               {LB_SETSEL, FALSE, nullptr, -1, 0},
               {LB_GETSELCOUNT, 0, nullptr, 0, 0},
               {LB_SELITEMRANGEEX, 0, nullptr, 1, 0},
               {LB_GETSELCOUNT, 0, nullptr, 0, 2},
           },
           "multi");
  int rows[4] = {};
  EXPECT_EQ(SendMessage(lb, LB_GETSELITEMS, 4, LPARAM(rows)), 2);
  EXPECT_EQ(rows[1], 1);
  int tabs[2] = {10, 20};
  EXPECT_FALSE(SendMessage(lb, LB_SETTABSTOPS, 2, LPARAM(tabs)));  // made without LBS_USETABSTOPS
  HWND tabbed = Make("LISTBOX", LBS_USETABSTOPS, 12);
  EXPECT_TRUE(SendMessage(tabbed, LB_SETTABSTOPS, 2, LPARAM(tabs)));
}

TEST_F(ControlTest, ComboBoxMessagesTable) {
  for (DWORD kind : {DWORD(CBS_SIMPLE), DWORD(CBS_DROPDOWN), DWORD(CBS_DROPDOWNLIST)}) {
    HWND cb = Make("COMBOBOX", kind, 20 + int(kind));
    for (const char* t : {"beta", "Alpha", "gamma", "alphabet"}) SendMessage(cb, CB_ADDSTRING, 0, LPARAM(t));
    RunSteps(cb,
             {
                 {CB_GETCOUNT, 0, nullptr, 0, 4},
                 {CB_GETCURSEL, 0, nullptr, 0, CB_ERR},
                 {CB_FINDSTRING, WPARAM(-1), "alp", 0, 1},
                 {CB_FINDSTRINGEXACT, WPARAM(-1), "GAMMA", 0, 2},
                 {CB_SETCURSEL, 3, nullptr, 0, 3},
                 {CB_GETCURSEL, 0, nullptr, 0, 3},
                 {CB_SETITEMDATA, 3, nullptr, 55, 0},
                 {CB_GETITEMDATA, 3, nullptr, 0, 55},
                 {CB_GETLBTEXTLEN, 3, nullptr, 0, 8},
                 {CB_SELECTSTRING, WPARAM(-1), "BE", 0, 0},
                 {CB_SETCURSEL, 10, nullptr, 0, CB_ERR},
             },
             "combo");
    EXPECT_EQ(Text(cb), "") << kind;  // no selection, no text
    SendMessage(cb, CB_SETCURSEL, 2, 0);
    EXPECT_EQ(Text(cb), "gamma") << kind;
    // only a drop-down list refuses text that is not one of its rows
    SetWindowText(cb, "free text");
    EXPECT_EQ(Text(cb), kind == CBS_DROPDOWNLIST ? "gamma" : "free text") << kind;
    if (kind != CBS_SIMPLE) {
      SendMessage(cb, CB_SHOWDROPDOWN, TRUE, 0);
      EXPECT_TRUE(SendMessage(cb, CB_GETDROPPEDSTATE, 0, 0));
    }
  }
  EXPECT_EQ(g_notes, (std::vector<std::pair<WORD, WORD>>{{20 + CBS_DROPDOWN, CBN_DROPDOWN},
                                                         {20 + CBS_DROPDOWNLIST, CBN_DROPDOWN}}));
}

TEST_F(ControlTest, ButtonsCheckAndNotify) {
  HWND box = Make("BUTTON", BS_AUTOCHECKBOX, 1);
  HWND three = Make("BUTTON", BS_AUTO3STATE, 2);
  HWND r1 = Make("BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 3);
  HWND r2 = Make("BUTTON", BS_AUTORADIOBUTTON, 4);
  HWND r3 = Make("BUTTON", BS_AUTORADIOBUTTON, 5);
  HWND other = Make("BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 6);
  HWND push = Make("BUTTON", BS_PUSHBUTTON, 7);
  SendMessage(box, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), BST_CHECKED);
  SendMessage(box, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  SendMessage(three, BM_CLICK, 0, 0);
  SendMessage(three, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessage(three, BM_GETCHECK, 0, 0), BST_INDETERMINATE);
  SendMessage(other, BM_SETCHECK, BST_CHECKED, 0);
  SendMessage(r1, BM_CLICK, 0, 0);
  SendMessage(r3, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessage(r1, BM_GETCHECK, 0, 0), 0);
  EXPECT_EQ(SendMessage(r2, BM_GETCHECK, 0, 0), 0);
  EXPECT_EQ(SendMessage(r3, BM_GETCHECK, 0, 0), 1);
  EXPECT_EQ(SendMessage(other, BM_GETCHECK, 0, 0), 1);  // another group is left alone
  EXPECT_EQ(SendMessage(push, BM_GETCHECK, 0, 0), 0);
  EnableWindow(push, FALSE);
  SendMessage(push, BM_CLICK, 0, 0);  // a disabled button does nothing
  std::vector<std::pair<WORD, WORD>> want = {{1, BN_CLICKED}, {1, BN_CLICKED}, {2, BN_CLICKED},
                                             {2, BN_CLICKED}, {3, BN_CLICKED}, {5, BN_CLICKED}};
  EXPECT_EQ(g_notes, want);
}

TEST_F(ControlTest, EditSelectionLimitAndNotifications) {
  HWND e = Make("EDIT", ES_AUTOHSCROLL, 30);
  SetWindowText(e, "hello");
  EXPECT_EQ(g_notes, (std::vector<std::pair<WORD, WORD>>{{30, EN_UPDATE}, {30, EN_CHANGE}}));
  g_notes.clear();
  SendMessage(e, EM_SETSEL, 1, 3);
  DWORD a = 0, b = 0;
  SendMessage(e, EM_GETSEL, WPARAM(&a), LPARAM(&b));
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 3u);
  SendMessage(e, EM_REPLACESEL, TRUE, LPARAM("EY"));
  EXPECT_EQ(Text(e), "hEYlo");
  EXPECT_TRUE(SendMessage(e, EM_GETMODIFY, 0, 0));
  SendMessage(e, EM_LIMITTEXT, 6, 0);
  SendMessage(e, EM_SETSEL, 5, 5);
  SendMessage(e, EM_REPLACESEL, TRUE, LPARAM("XYZ"));
  EXPECT_EQ(Text(e), "hEYloX");  // cut at the limit
  EXPECT_EQ(g_notes.back(), (std::pair<WORD, WORD>{30, EN_MAXTEXT}));
  EXPECT_TRUE(SendMessage(e, EM_UNDO, 0, 0));
  EXPECT_EQ(Text(e), "hEYlo");

  HWND m = Make("EDIT", ES_MULTILINE | ES_WANTRETURN, 31);
  g_notes.clear();
  SetWindowText(m, "one\r\ntwo\r\nthree");
  EXPECT_TRUE(g_notes.empty());  // a multi-line edit is not notified of a program's change
  EXPECT_EQ(SendMessage(m, EM_GETLINECOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessage(m, EM_LINEINDEX, 1, 0), 5);
  char line[16] = {};
  *(WORD*)line = sizeof line - 1;
  EXPECT_EQ(SendMessage(m, EM_GETLINE, 2, LPARAM(line)), 5);
  EXPECT_EQ(std::string(line, 5), "three");

  HWND ro = Make("EDIT", ES_READONLY | ES_UPPERCASE, 32, "abc");
  EXPECT_EQ(Text(ro), "ABC");
  SendMessage(ro, WM_CHAR, 'x', 0);
  EXPECT_EQ(Text(ro), "ABC");
  HWND num = Make("EDIT", ES_NUMBER, 33);
  SendMessage(num, WM_CHAR, '4', 0);
  SendMessage(num, WM_CHAR, 'q', 0);
  EXPECT_EQ(Text(num), "4");
  EXPECT_FALSE(QzGetBeepLog().empty());
}

TEST_F(ControlTest, StaticAndScrollBar) {
  HWND s = Make("STATIC", SS_LEFT, 40, "Label");
  EXPECT_EQ(Text(s), "Label");
  EXPECT_EQ(SendMessage(s, STM_SETICON, 0xB123, 0), 0);
  EXPECT_EQ(SendMessage(s, STM_GETICON, 0, 0), 0xB123);
  HWND sb = Make("SCROLLBAR", SBS_VERT, 41);
  SetScrollRange(sb, SB_CTL, 0, 10, FALSE);
  EXPECT_EQ(SetScrollPos(sb, SB_CTL, 20, FALSE), 0);
  EXPECT_EQ(GetScrollPos(sb, SB_CTL), 10);  // kept inside the range
}

TEST_F(ControlTest, ClipboardThroughEditControls) {
  HWND e = Make("EDIT", 0, 50, "copy me");
  SendMessage(e, EM_SETSEL, 0, 4);
  SendMessage(e, WM_COPY, 0, 0);
  ASSERT_TRUE(OpenClipboard(parent));
  HANDLE g = GetClipboardData(CF_TEXT);
  ASSERT_NE(g, 0u);
  EXPECT_STREQ((const char*)GlobalLock(g), "copy");
  GlobalUnlock(g);
  EXPECT_EQ(EnumClipboardFormats(0), UINT(CF_TEXT));
  EXPECT_EQ(EnumClipboardFormats(CF_TEXT), 0u);
  CloseClipboard();
  HWND f = Make("EDIT", 0, 51);
  SendMessage(f, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(f), "copy");
}

TEST_F(ControlTest, ClipboardFormats) {
  UINT zt = RegisterClipboardFormat("ZT Object");
  EXPECT_EQ(RegisterClipboardFormat("zt object"), zt);
  char name[32];
  EXPECT_GT(GetClipboardFormatName(zt, name, sizeof name), 0);
  EXPECT_STREQ(name, "ZT Object");
  EXPECT_FALSE(SetClipboardData(CF_TEXT, 0));  // not open
  ASSERT_TRUE(OpenClipboard(0));
  EXPECT_FALSE(OpenClipboard(0));  // one opener at a time
  EmptyClipboard();
  HGLOBAL a = GlobalAlloc(GMEM_MOVEABLE, 4), b = GlobalAlloc(GMEM_MOVEABLE, 4);
  SetClipboardData(zt, a);
  SetClipboardData(CF_DSPTEXT, b);
  EXPECT_EQ(CountClipboardFormats(), 2);
  EXPECT_EQ(EnumClipboardFormats(0), zt);
  EXPECT_EQ(EnumClipboardFormats(zt), UINT(CF_DSPTEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_DSPTEXT));
  EXPECT_TRUE(EmptyClipboard());  // frees what the clipboard owned
  EXPECT_EQ(GlobalSize(a), 0u);
  CloseClipboard();
}

TEST_F(ControlTest, MenusAndPopupChoice) {
  HMENU m = CreatePopupMenu();
  AppendMenu(m, MF_STRING, 100, "&Open");
  AppendMenu(m, MF_SEPARATOR, 0, nullptr);
  AppendMenu(m, MF_STRING | MF_GRAYED, 101, "Close");
  HMENU sub = CreatePopupMenu();
  AppendMenu(sub, MF_STRING, 200, "Deep");
  AppendMenu(m, MF_POPUP, UINT_PTR(sub), "More");
  EXPECT_EQ(GetMenuItemCount(m), 4);
  EXPECT_EQ(GetMenuItemID(m, 1), 0u);
  EXPECT_EQ(GetSubMenu(m, 3), sub);
  EXPECT_EQ(CheckMenuItem(m, 200, MF_CHECKED), 0u);
  EXPECT_EQ(GetMenuState(m, 200, MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED));
  EXPECT_EQ(EnableMenuItem(m, 101, MF_ENABLED), UINT(MF_GRAYED));
  EnableMenuItem(m, 101, MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(m, 999, MF_GRAYED), 0xFFFFFFFFu);
  char t[16];
  GetMenuString(m, 0, t, sizeof t, MF_BYPOSITION);
  EXPECT_STREQ(t, "&Open");

  QzDriverChooseMenuItem(200);
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD | TPM_RIGHTBUTTON, 5, 6, 0, parent, nullptr), 200);
  QzDriverChooseMenuItem(101);  // grayed: nothing is chosen
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 5, 6, 0, parent, nullptr), 0);
  QzDriverChooseMenuItem(100);
  EXPECT_TRUE(TrackPopupMenu(m, 0, 5, 6, 0, parent, nullptr));
  QzDriverPump();
  EXPECT_EQ(g_notes.back(), (std::pair<WORD, WORD>{100, 0}));
  ASSERT_EQ(QzDriverMenus().size(), 3u);
  EXPECT_EQ(QzDriverMenus()[0].items.size(), 4u);
  EXPECT_EQ(QzDriverMenus()[0].flags & TPM_RIGHTBUTTON, UINT(TPM_RIGHTBUTTON));
  EXPECT_TRUE(DestroyMenu(m));
  EXPECT_FALSE(IsMenu(sub));  // destroyed with its parent menu
}

TEST_F(ControlTest, HelpAndDroppedFilesAreRecorded) {
  WinHelp(parent, "QZHELPER.HLP", HELP_PARTIALKEY, ULONG_PTR("SELECTOR"));
  WinHelp(parent, "QZLANG.HLP", HELP_CONTEXT, 3001);
  ASSERT_EQ(QzGetHelpLog().size(), 2u);
  EXPECT_EQ(QzGetHelpLog()[0].text, "SELECTOR");
  EXPECT_EQ(QzGetHelpLog()[1].data, 3001u);

  static std::vector<std::string> dropped;
  dropped.clear();
  WNDCLASS wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_DROPFILES) {
      HDROP d = HDROP(wp);
      UINT n = DragQueryFile(d, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < n; ++i) {
        char b[8];
        DragQueryFile(d, i, b, sizeof b);  // cut to the buffer
        dropped.push_back(b);
      }
      DragFinish(d);
      return 0;
    }
    return DefWindowProc(h, m, wp, lp);
  };
  wc.lpszClassName = "QzDrop";
  RegisterClass(&wc);
  HWND target = CreateWindowEx(0, "QzDrop", "", WS_CHILD | WS_VISIBLE, 0, 0, 9, 9, parent, HMENU(1), 0, nullptr);
  EXPECT_FALSE(QzDropFiles(target, {"a.bmp"}, POINT{1, 1}));
  DragAcceptFiles(target, TRUE);
  EXPECT_TRUE(QzDropFiles(target, {"a.bmp", "C:\\PICS\\LONGNAME.BMP"}, POINT{1, 1}));
  EXPECT_EQ(dropped, (std::vector<std::string>{"a.bmp", "C:\\PICS"}));
  EXPECT_EQ(QzLiveDropCount(), 0u);
}

TEST_F(ControlTest, UndoKeepsTheSelectionInsideTheText) {
  HWND e = Make("EDIT", 0, 20);
  SetWindowText(e, "abcdef");
  SendMessage(e, EM_SETSEL, 0, 0);
  SendMessage(e, EM_REPLACESEL, TRUE, LPARAM("XYZ"));
  SendMessage(e, EM_SETSEL, 7, 9);  // past the end of the text the undo brings back
  ASSERT_TRUE(SendMessage(e, EM_UNDO, 0, 0));
  EXPECT_EQ(Text(e), "abcdef");
  DWORD a = 0, b = 0;
  SendMessage(e, EM_GETSEL, WPARAM(&a), LPARAM(&b));
  EXPECT_LE(a, b);
  EXPECT_LE(b, 6u);
  SendMessage(e, WM_COPY, 0, 0);
  SendMessage(e, WM_CUT, 0, 0);
  EXPECT_EQ(SendMessage(e, EM_LINEFROMCHAR, WPARAM(-1), 0), 0);
  EXPECT_EQ(Text(e), "abcdef");
}

TEST_F(ControlTest, RowIndexesAreTheLow32BitsThatWereChecked) {
  HWND lb = Make("LISTBOX", 0, 21);
  HWND cb = Make("COMBOBOX", CBS_DROPDOWN, 22);
  const WPARAM row0 = WPARAM(1) << 32;  // row 0 once cut to an index
  for (auto [c, setData, getData, getLen] : {std::tuple{lb, LB_SETITEMDATA, LB_GETITEMDATA, LB_GETTEXTLEN},
                                             std::tuple{cb, CB_SETITEMDATA, CB_GETITEMDATA, CB_GETLBTEXTLEN}}) {
    SendMessage(c, c == lb ? LB_ADDSTRING : CB_ADDSTRING, 0, LPARAM("only"));
    EXPECT_EQ(SendMessage(c, UINT(setData), row0, 77), 0);
    EXPECT_EQ(SendMessage(c, UINT(getData), 0, 0), 77);
    EXPECT_EQ(SendMessage(c, UINT(getLen), row0, 0), 4);
  }
}

TEST_F(ControlTest, MenusRefuseToHoldThemselves) {
  HMENU a = CreatePopupMenu(), b = CreatePopupMenu(), c = CreatePopupMenu();
  ASSERT_TRUE(AppendMenu(a, MF_POPUP, UINT_PTR(b), "B"));
  ASSERT_TRUE(AppendMenu(b, MF_POPUP, UINT_PTR(c), "C"));
  ASSERT_TRUE(AppendMenu(c, MF_STRING, 300, "Cmd"));
  // ASSERT: an accepted cycle would make the searches below run forever
  ASSERT_FALSE(AppendMenu(a, MF_POPUP, UINT_PTR(a), "self"));
  ASSERT_FALSE(AppendMenu(c, MF_POPUP, UINT_PTR(a), "A"));
  ASSERT_FALSE(InsertMenu(c, 0, MF_BYPOSITION | MF_POPUP, UINT_PTR(b), "B"));
  ASSERT_FALSE(InsertMenu(a, 300, MF_BYCOMMAND | MF_POPUP, UINT_PTR(b), "B"));  // lands in c
  ASSERT_FALSE(ModifyMenu(a, 300, MF_BYCOMMAND | MF_POPUP, UINT_PTR(a), "A"));
  EXPECT_EQ(GetMenuItemCount(c), 1);
  EXPECT_EQ(GetMenuState(a, 999, MF_BYCOMMAND), 0xFFFFFFFFu);
  EXPECT_EQ(GetMenuItemID(c, 0), 300u) << "a refused change leaves the item";
  // the same popup in two places is no cycle
  EXPECT_TRUE(AppendMenu(a, MF_POPUP, UINT_PTR(c), "C again"));
  EXPECT_NE(GetMenuState(a, 300, MF_BYCOMMAND), 0xFFFFFFFFu);
  DestroyMenu(a);
}

TEST_F(ControlTest, ReplacingAPopupItemDestroysTheOldPopup) {
  HMENU m = CreateMenu(), p = CreatePopupMenu(), q = CreatePopupMenu();
  AppendMenu(q, MF_STRING, 10, "Ten");
  AppendMenu(p, MF_POPUP, UINT_PTR(q), "Q");
  AppendMenu(m, MF_POPUP, UINT_PTR(p), "P");
  // the same popup again keeps it
  ASSERT_TRUE(ModifyMenu(m, 0, MF_BYPOSITION | MF_POPUP, UINT_PTR(p), "P2"));
  EXPECT_TRUE(IsMenu(p));
  // a popup from inside the old one moves up and survives it
  ASSERT_TRUE(ModifyMenu(m, 0, MF_BYPOSITION | MF_POPUP, UINT_PTR(q), "Q"));
  EXPECT_FALSE(IsMenu(p));
  EXPECT_TRUE(IsMenu(q));
  EXPECT_EQ(GetSubMenu(m, 0), q);
  EXPECT_NE(GetMenuState(m, 10, MF_BYCOMMAND), 0xFFFFFFFFu);
  // a plain command in its place takes the popup and what hangs below it
  HMENU r = CreatePopupMenu();
  AppendMenu(q, MF_POPUP, UINT_PTR(r), "R");
  ASSERT_TRUE(ModifyMenu(m, 0, MF_BYPOSITION | MF_STRING, 500, "Cmd"));
  EXPECT_FALSE(IsMenu(q));
  EXPECT_FALSE(IsMenu(r));
  EXPECT_EQ(GetMenuItemID(m, 0), 500u);
  DestroyMenu(m);
}

}  // namespace
