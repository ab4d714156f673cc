// CWnd and CDialog: window objects, modal dialogs with data exchange in both
// directions, validation messages, common dialog classes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "rsrc.h"

namespace {

// Every control becomes a visible child of the same size. The position is left at the item's
// default, because the tests reach controls by id and not by place.
QzDialogItem Item(const char* cls, WORD id, DWORD style, const char* text = "") {
  QzDialogItem it;
  it.className = cls;
  it.id = id;
  it.style = WS_CHILD | WS_VISIBLE | style;
  it.text = text;
  it.cx = 40, it.cy = 12;
  return it;
}

enum : WORD {
  kName = 100, kCount = 101, kRatio = 102, kCheck = 103, kRadio1 = 104, kRadio2 = 105, kRadio3 = 106,
  kList = 107, kCombo = 108, kListText = 109, kComboList = 110
};

// One control for each kind of exchange that ExchangeDialog performs. The nested dialog test
// reuses the same layout under another title.
QzDialogTemplate AllControls() {
  QzDialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION;
  t.cx = 200, t.cy = 150;
  t.title = "Exchange";
  // The order matters for the radio buttons: WS_GROUP on kRadio1 opens their group and WS_GROUP on
  // kList closes it, so the group is exactly the three buttons in between. kCombo accepts free
  // text, while kComboList can only hold one of its rows. None of the lists sorts, so rows keep
  // the order in which they are added.
  t.items = {Item("EDIT", kName, WS_TABSTOP),
             Item("EDIT", kCount, WS_TABSTOP),
             Item("EDIT", kRatio, WS_TABSTOP),
             Item("BUTTON", kCheck, WS_TABSTOP | BS_AUTOCHECKBOX, "Check"),
             Item("BUTTON", kRadio1, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, "One"),
             Item("BUTTON", kRadio2, BS_AUTORADIOBUTTON, "Two"),
             Item("BUTTON", kRadio3, BS_AUTORADIOBUTTON, "Three"),
             Item("LISTBOX", kList, WS_TABSTOP | WS_GROUP | LBS_NOTIFY),
             Item("COMBOBOX", kCombo, WS_TABSTOP | CBS_DROPDOWN),
             Item("LISTBOX", kListText, WS_TABSTOP),
             Item("COMBOBOX", kComboList, WS_TABSTOP | CBS_DROPDOWNLIST),
             Item("BUTTON", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, "OK"),
             Item("BUTTON", IDCANCEL, WS_TABSTOP, "Cancel")};
  return t;
}

// Holds one member per control. The starting values differ from what an untouched control would
// show, so a load that did nothing is noticed. Members go to the controls when the dialog opens
// and come back when OK is accepted.
class ExchangeDialog : public CDialog {
 public:
  // The template is attached in memory, so no resource is needed. The tests register their scripts
  // under the same id, 700.
  ExchangeDialog() : CDialog(700u) { SetTemplate(AllControls()); }
  CString name = "first";
  int count = 3;
  double ratio = 0.5;
  int check = 1;
  // Zero-based position inside the radio group, so 2 means kRadio3; -1 stands for no button
  // checked.
  int radio = 2;
  int listIndex = 1;
  // Deliberately only the start of a row, in another case, to exercise the prefix search of
  // DDX_CBString.
  CString combo = "Be";
  CString listText = "gamma";
  CString comboList = "beta";
  int initCalls = 0;

  // Fills the lists before calling the base class, because the base call runs DoDataExchange to
  // load the members. In the other order the row selections would search empty lists and select
  // nothing.
  BOOL OnInitDialog() override {
    ++initCalls;
    // Rows are numbered in the order added: alpha 0, beta 1, gamma 2. The tests' row numbers rely
    // on this.
    for (int id : {kList, kListText}) {
      for (const char* t : {"alpha", "beta", "gamma"}) ::SendDlgItemMessage(m_hWnd, id, LB_ADDSTRING, 0, LPARAM(t));
    }
    for (int id : {kCombo, kComboList})
      for (const char* t : {"alpha", "beta", "gamma"}) ::SendDlgItemMessage(m_hWnd, id, CB_ADDSTRING, 0, LPARAM(t));
    return CDialog::OnInitDialog();
  }
  // Runs in both directions; dx says whether members are being loaded into the controls or saved
  // from them. Each DDV check directly follows the DDX call for its field, since a failed check
  // returns the focus to the control exchanged last. A failure ends the exchange there, so fields
  // further down are not stored.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, kName, name);
    // While loading, this also sets the edit's typing limit to 8; while saving, it refuses longer
    // text.
    DDV_MaxChars(dx, name, 8);
    DDX_Text(dx, kCount, count);
    DDV_MinMaxInt(dx, count, 1, 10);
    DDX_Text(dx, kRatio, ratio);
    DDX_Check(dx, kCheck, check);
    // Only the first button is named; the rest of the group is found from the WS_GROUP styles in
    // the template.
    DDX_Radio(dx, kRadio1, radio);
    DDX_LBIndex(dx, kList, listIndex);
    DDX_CBString(dx, kCombo, combo);
    DDX_LBString(dx, kListText, listText);
    DDX_CBStringExact(dx, kComboList, comboList);
  }
};

class ClassLibTest : public QzDriverTest {};

// The script is registered first because it runs inside DoModal, once the dialog is up. It sees
// only the controls, so the load is checked there, and the saved members are checked after DoModal
// has returned.
TEST_F(ClassLibTest, DataExchangeGoesBothWays) {
  ExchangeDialog d;
  QzDriverOnDialog(700, 0, [](QzDialogUser& u) {
    // loaded from the members
    EXPECT_EQ(u.text(kName), "first");
    EXPECT_EQ(u.text(kCount), "3");
    EXPECT_EQ(u.text(kRatio), "0.5");
    EXPECT_EQ(u.checked(kCheck), 1);
    // The member radio is 2, the third button of the group.
    EXPECT_EQ(u.checked(kRadio3), 1);
    EXPECT_EQ(u.checked(kRadio1), 0);
    EXPECT_EQ(u.curSel(kList), 1);
    EXPECT_EQ(u.text(kCombo), "beta");  // prefix match selects the row
    EXPECT_EQ(u.curSel(kListText), 2);
    EXPECT_EQ(u.curSel(kComboList), 1);
    // changed by the user
    u.setText(kName, "second");
    // Blanks around a number are accepted; this is read back as 7.
    u.setText(kCount, " 7 ");
    u.setText(kRatio, "-1.25");
    // The box starts checked, so one click on the automatic checkbox clears it and the member
    // becomes 0.
    u.click(kCheck);
    // Checking one automatic radio button clears the others in its group, so kRadio3 goes off and
    // the member becomes 0.
    u.click(kRadio1);
    u.selectRow(kList, 2);
    // Matches none of the rows, which shows that the member is taken from the edit part of the
    // combo box and not from a selected row.
    u.setText(kCombo, "free");
    u.selectRow(kListText, 0);
    u.selectRow(kComboList, 2);
    u.click(IDOK);
  });
  EXPECT_EQ(d.DoModal(), IDOK);
  EXPECT_EQ(d.initCalls, 1);
  EXPECT_EQ(d.name, "second");
  EXPECT_EQ(d.count, 7);
  EXPECT_DOUBLE_EQ(d.ratio, -1.25);
  EXPECT_EQ(d.check, 0);
  EXPECT_EQ(d.radio, 0);
  EXPECT_EQ(d.listIndex, 2);
  EXPECT_EQ(d.combo, "free");
  EXPECT_EQ(d.listText, "alpha");
  EXPECT_EQ(d.comboList, "gamma");
  // DoModal destroys the window and detaches the object before it returns, so neither a handle nor
  // a live window may be left over.
  EXPECT_EQ(d.m_hWnd, 0u);
  EXPECT_EQ(QzLiveWindowCount(), 0u);
}

// Escape ends the dialog as IDCANCEL without the saving pass of DoDataExchange, so the changed
// text never reaches the member.
TEST_F(ClassLibTest, CancelKeepsTheMembers) {
  ExchangeDialog d;
  QzDriverOnDialog(700, 0, [](QzDialogUser& u) {
    u.setText(kName, "changed");
    u.pressEscape();
  });
  EXPECT_EQ(d.DoModal(), IDCANCEL);
  EXPECT_EQ(d.name, "first");
}

TEST_F(ClassLibTest, RadioValueOutsideTheGroupChecksNoButton) {
  ExchangeDialog d;
  // The valid positions are 0 to 2, so 7 matches no button and the load leaves all three clear.
  d.radio = 7;
  QzDriverOnDialog(700, 0, [](QzDialogUser& u) {
    EXPECT_EQ(u.checked(kRadio1) + u.checked(kRadio2) + u.checked(kRadio3), 0);
    EXPECT_EQ(u.checked(kCheck), 1);  // the control after the group is not touched
    u.click(IDOK);
  });
  EXPECT_EQ(d.DoModal(), IDOK);
  EXPECT_EQ(d.radio, -1);  // nothing checked reads back as -1
}

TEST_F(ClassLibTest, ValidationShowsTheMessageAndKeepsTheDialogOpen) {
  // "12" is a proper integer but above the maximum of 10, so the range message appears. "3x" and
  // the empty text fail earlier, while being read as a number, and get the shorter message.
  struct Case {
    WORD id;
    const char* bad;
    const char* message;
  } cases[] = {
      {kCount, "12", "Please enter an integer between 1 and 10."},
      {kCount, "3x", "Please enter an integer."},
      {kCount, "", "Please enter an integer."},
      {kRatio, "half", "Please enter a number."},
  };
  for (auto& c : cases) {
    ExchangeDialog d;
    WORD id = c.id;
    std::string bad = c.bad;
    QzDriverOnDialog(700, 0, [id, bad](QzDialogUser& u) {
      u.setText(id, bad);
      // This OK fails inside the exchange. The message box opens and is answered before click
      // returns, so the next lines already see the dialog after the refusal.
      u.click(IDOK);
      EXPECT_FALSE(u.ended());
      EXPECT_EQ(GetFocus(), u.item(id));  // the focus goes back to the bad field
      // Both numeric fields are set to good values, because either may be the one this case
      // spoiled. The 4 is what the member must hold at the end.
      u.setText(kCount, "4");
      u.setText(kRatio, "2");
      u.setText(kName, "ok");
      u.click(IDOK);
    });
    // Queued before DoModal, since the box appears while the script is still running inside it.
    QzDriverAnswerMessageBox(IDOK, c.message);
    EXPECT_EQ(d.DoModal(), IDOK) << c.bad;
    ASSERT_FALSE(QzDriverMessageBoxes().empty());
    EXPECT_EQ(QzDriverMessageBoxes().back().text, c.message);
    // The mask drops the button bits, so only the icon is compared.
    EXPECT_EQ(QzDriverMessageBoxes().back().style & MB_ICONMASK, UINT(MB_ICONEXCLAMATION));
    EXPECT_EQ(d.count, 4);
  }
}

// Tests the two guards of DDV_MaxChars apart: first the limit placed on the edit, then the check
// made on OK once that limit has been lifted.
TEST_F(ClassLibTest, MaxCharsLimitsTypingAndRefusesLongerText) {
  ExchangeDialog d;
  QzDriverOnDialog(700, 0, [](QzDialogUser& u) {
    // Thirteen characters; the first eight, "much too", get in and the rest are dropped.
    u.setText(kName, "much too long");
    EXPECT_EQ(u.text(kName), "much too");  // the exchange set the edit's limit
    SetDlgItemText(u.hwnd(), kName, "");
    // A limit of 0 sets the edit back to its default maximum, so all 13 characters get in the
    // second time and the check on OK has something to refuse.
    SendDlgItemMessage(u.hwnd(), kName, EM_LIMITTEXT, 0, 0);
    u.setText(kName, "much too long");
    u.click(IDOK);
    EXPECT_FALSE(u.ended());
    u.setText(kName, "short");
    u.click(IDOK);
  });
  QzDriverAnswerMessageBox(IDOK, "no more than 8");
  EXPECT_EQ(d.DoModal(), IDOK);
  EXPECT_EQ(QzDriverMessageBoxes().back().text, "Please enter no more than 8 characters.");
  EXPECT_EQ(d.name, "short");
}

// A modal dialog and then a message box are opened from inside the command handler of another
// modal dialog. This checks that both levels end with their own result and that the outer one
// carries on afterwards.
TEST_F(ClassLibTest, NestedClassLibraryDialogs) {
  // Uses the same controls but no DoDataExchange, so the controls start empty and nothing is
  // copied back.
  struct Inner : CDialog {
    Inner(CWnd* parent) : CDialog(701u, parent) {
      QzDialogTemplate t = AllControls();
      t.title = "Inner";
      SetTemplate(t);
    }
  };
  struct Outer : ExchangeDialog {
    INT_PTR inner = 0;
    // Takes the click on kCheck for itself and returns TRUE, so the base class never sees it.
    // Other commands must be passed on, or IDOK would not close the dialog.
    BOOL OnCommand(WPARAM wp, LPARAM lp) override {
      if (LOWORD(wp) == kCheck) {
        Inner i(this);
        inner = i.DoModal();
        if (AfxMessageBox("Keep it?", MB_YESNO) == IDNO) return TRUE;
        return TRUE;
      }
      return ExchangeDialog::OnCommand(wp, lp);
    }
  };
  Outer o;
  QzDriverOnDialog(700, 0, [](QzDialogUser& u) {
    // Returns only when the inner dialog and the message box are finished, because both run inside
    // the handler. The OK on the next line therefore reaches the outer dialog alone.
    u.click(kCheck);
    u.click(IDOK);
  });
  // Registered up front under the inner id, since the inner dialog opens while the outer DoModal
  // is still running.
  QzDriverOnDialog(701, 0, [](QzDialogUser& u) {
    EXPECT_NE(GetParent(u.hwnd()), 0u);  // owned by the outer dialog
    u.click(IDCANCEL);
  });
  QzDriverAnswerMessageBox(IDNO, "Keep");
  EXPECT_EQ(o.DoModal(), IDOK);
  EXPECT_EQ(o.inner, IDCANCEL);
  ASSERT_EQ(QzDriverDialogs().size(), 2u);
  EXPECT_EQ(QzDriverDialogs()[1].title, "Inner");
  // Dialogs are recorded in the order they open, so index 1 is the inner one; depth 2 means it ran
  // inside another.
  EXPECT_EQ(QzDriverDialogs()[1].depth, 2);
  EXPECT_EQ(QzHookCount(WH_CBT), 0u);  // the creation hook is gone again
}

TEST_F(ClassLibTest, MissingTemplateAnswersMinusOne) {
  // No SetTemplate call and no resource for this id: creation fails, and -1 keeps that apart from
  // any button id.
  CDialog d(4321u);
  EXPECT_EQ(d.DoModal(), -1);
}

// Writes down the messages its window receives, in order, so a test can compare the whole sequence
// at once.
class Logged : public CWnd {
 public:
  std::vector<std::string> log;
  bool deleted = false;
  int OnCreate(LPCREATESTRUCT cs) override {
    log.push_back(std::string("create ") + cs->lpszName);
    // The base result has to be returned, because -1 from OnCreate would cancel the creation of
    // the window.
    return CWnd::OnCreate(cs);
  }
  void OnSize(UINT, int cx, int cy) override { log.push_back("size " + std::to_string(cx) + "x" + std::to_string(cy)); }
  void OnPaint() override {
    // CPaintDC begins and ends the paint, which marks the window as painted. Without it the area
    // would stay invalid and WM_PAINT would keep coming.
    CPaintDC dc(this);
    dc.Rectangle(0, 0, 5, 5);
    log.push_back("paint");
  }
  void OnDestroy() override { log.push_back("destroy"); }
  // The last call an object gets for its window. It only sets a flag, because this object lives on
  // the test's stack and must not be deleted here.
  void PostNcDestroy() override { deleted = true; }
};

// Follows one window from creation to destruction and checks that the handle map and the object
// agree at both ends.
TEST_F(ClassLibTest, WindowObjectsSeeTheirWindowsMessages) {
  Logged w;
  // Position 170,140 and size 300 by 200, which is where "size 300x200" in the log comes from. No
  // class name is given, so the library's own class "AfxWnd" is used.
  ASSERT_TRUE(w.CreateEx(0, nullptr, "splash", WS_POPUP | WS_VISIBLE, 170, 140, 300, 200, 0, 0));
  EXPECT_EQ(CWnd::FromHandlePermanent(w.m_hWnd), &w);
  char cls[16];
  GetClassName(w.m_hWnd, cls, sizeof cls);
  EXPECT_STREQ(cls, "AfxWnd");
  // Sends the paint message at once; the test runs no message loop that would deliver it.
  w.UpdateWindow();
  // Kept because DestroyWindow resets m_hWnd, and the old handle is needed afterwards to look into
  // the handle map.
  HWND h = w.m_hWnd;
  // The four zeros are ignored because of SWP_NOSIZE and SWP_NOMOVE; only the stacking order
  // changes, so no second size entry is logged.
  w.SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
  EXPECT_TRUE(w.GetExStyle() & WS_EX_TOPMOST);
  EXPECT_EQ(QzGetWindowRecord(h), (std::vector<std::string>{"Rectangle(0,0,5,5)"}));
  w.DestroyWindow();
  EXPECT_EQ(w.log, (std::vector<std::string>{"create splash", "size 300x200", "paint", "destroy"}));
  EXPECT_TRUE(w.deleted);
  EXPECT_EQ(w.m_hWnd, 0u);
  EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
}

// The first argument lists bits to remove and the second bits to add. The result is TRUE only if
// the style really changed.
TEST_F(ClassLibTest, ModifyStyleChangesOnlyItsOwnBits) {
  CWnd w;
  ASSERT_TRUE(w.CreateEx(WS_EX_TOOLWINDOW, nullptr, "styled", WS_POPUP | WS_BORDER, 0, 0, 20, 20, 0, 0));
  EXPECT_TRUE(w.ModifyStyle(WS_BORDER, WS_DISABLED));
  EXPECT_EQ(w.GetStyle() & (WS_BORDER | WS_DISABLED | WS_POPUP), DWORD(WS_DISABLED | WS_POPUP));
  EXPECT_FALSE(w.ModifyStyle(WS_BORDER, WS_DISABLED));  // nothing left to change
  // The extra flag passes through to SetWindowPos so that the frame is worked out again; style
  // bits alone do not redraw it.
  EXPECT_TRUE(w.ModifyStyleEx(WS_EX_TOOLWINDOW, WS_EX_TOPMOST, SWP_FRAMECHANGED));
  EXPECT_EQ(w.GetExStyle() & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST), DWORD(WS_EX_TOPMOST));
  EXPECT_EQ(w.GetStyle() & (WS_BORDER | WS_DISABLED | WS_POPUP), DWORD(WS_DISABLED | WS_POPUP));
  EXPECT_FALSE(w.ModifyStyleEx(0, WS_EX_TOPMOST));
  w.DestroyWindow();
}

// Puts an object over an existing edit control and takes it off again, checking that the control
// works in both states.
TEST_F(ClassLibTest, SubclassingAStandardControl) {
  struct Edit : CWnd {
    int chars = 0;
    LRESULT WindowProc(UINT m, WPARAM wp, LPARAM lp) override {
      if (m == WM_CHAR) ++chars;
      // Passes the message on to the edit's former procedure. Without this call the character
      // would be counted but never inserted.
      return CWnd::WindowProc(m, wp, lp);
    }
  };
  HWND e = CreateWindowEx(0, "EDIT", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  Edit ed;
  ASSERT_TRUE(ed.SubclassWindow(e));
  SendMessage(e, WM_CHAR, 'a', 0);
  EXPECT_EQ(ed.chars, 1);
  CString t;
  ed.GetWindowText(t);
  EXPECT_EQ(t, "a");  // the edit's own procedure still ran
  // Gives the edit its own procedure back and frees the object from the handle. The next character
  // reaches the window without passing through ed, so the count stays at 1.
  EXPECT_EQ(ed.UnsubclassWindow(), e);
  SendMessage(e, WM_CHAR, 'b', 0);
  EXPECT_EQ(ed.chars, 1);
  // FromHandle makes a temporary wrapper when no object is attached, while FromHandlePermanent
  // reports attached objects only and so answers null below.
  CWnd* temp = CWnd::FromHandle(e);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(temp->m_hWnd, e);
  EXPECT_EQ(CWnd::FromHandlePermanent(e), nullptr);
  DestroyWindow(e);
}

class ProjectFileDialog : public CFileDialog {
 public:
  using CFileDialog::CFileDialog;
  int checks = 0;
  // The answer is inverted: TRUE refuses the name and keeps the dialog open, FALSE accepts it.
  // Find gives a position from 0, or -1 when the character is absent.
  BOOL OnFileNameOK() override {
    ++checks;
    if (GetPathName().Find('!') >= 0) {
      AfxMessageBox("Names may not contain '!'.");
      return TRUE;
    }
    return FALSE;
  }
};

// The answers are used in turn: the first name is refused with a message, the dialog stays open,
// and the second name is accepted. That makes two checks for one DoModal.
TEST_F(ClassLibTest, FileDialogClassRefusesNamesThroughOnFileNameOK) {
  ProjectFileDialog d(TRUE, "QZJ", "*.QZJ", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                      "Projects (*.qzj)|*.qzj|All files (*.*)|*.*||");
  QzDriverAnswerFileDialog("C:\\A!B.QZJ");
  QzDriverAnswerMessageBox(IDOK, "'!'");
  QzDriverAnswerFileDialog("C:\\WORK\\PLAN.QZJ");
  EXPECT_EQ(d.DoModal(), IDOK);
  EXPECT_EQ(d.checks, 2);
  EXPECT_EQ(d.GetPathName(), "C:\\WORK\\PLAN.QZJ");
  EXPECT_EQ(d.GetFileName(), "PLAN.QZJ");
  EXPECT_EQ(d.GetFileExt(), "QZJ");
  EXPECT_EQ(d.GetFileTitle(), "PLAN");
  // The bars of the filter text have become zero bytes, so reading it as a plain string stops
  // after the first label.
  EXPECT_EQ(std::string(d.m_ofn.lpstrFilter), "Projects (*.qzj)");
  EXPECT_EQ(QzDriverCommonDialogs()[0].initialFile, "*.QZJ");
  QzDriverCancelCommonDialog();
  EXPECT_EQ(d.DoModal(), IDCANCEL);
}

TEST_F(ClassLibTest, FontColourAndPrintDialogClasses) {
  LOGFONT lf{};
  std::strcpy(lf.lfFaceName, "Times New Roman");
  lf.lfItalic = 1;
  lf.lfWeight = FW_BOLD;
  // The size is in tenths of a point, so 140 is a 14 point font.
  QzDriverAnswerFontDialog(lf, 140, RGB(3, 4, 5));
  CFontDialog fd;
  ASSERT_EQ(fd.DoModal(), IDOK);
  EXPECT_EQ(fd.GetFaceName(), "Times New Roman");
  EXPECT_EQ(fd.GetSize(), 140);
  EXPECT_TRUE(fd.IsBold());
  EXPECT_TRUE(fd.IsItalic());
  EXPECT_EQ(fd.GetColor(), RGB(3, 4, 5));

  QzDriverAnswerColorDialog(RGB(7, 7, 7));
  // Starts from a colour other than the answer, so the value read back can only come from the
  // dialog.
  CColorDialog cd(RGB(1, 1, 1));
  ASSERT_EQ(cd.DoModal(), IDOK);
  EXPECT_EQ(cd.GetColor(), RGB(7, 7, 7));

  QzPrintAnswer pa;
  pa.flags = PD_PAGENUMS;
  pa.fromPage = 1, pa.toPage = 4;
  QzDriverAnswerPrintDialog(pa);
  // Starts with all pages selected; the queued answer switches to a page range, which is what
  // PrintRange reports. PD_RETURNDC is what makes a printer DC available below.
  CPrintDialog pd(FALSE, PD_ALLPAGES | PD_RETURNDC | PD_USEDEVMODECOPIES);
  ASSERT_EQ(pd.DoModal(), IDOK);
  EXPECT_TRUE(pd.PrintRange());
  EXPECT_EQ(pd.GetToPage(), 4);
  EXPECT_EQ(pd.GetDeviceName(), "Headless Printer");
  ASSERT_NE(pd.GetDevMode(), nullptr);
  EXPECT_EQ(pd.GetDevMode()->dmOrientation, DMORIENT_PORTRAIT);
  HDC dc = pd.GetPrinterDC();
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 300);
  // The DC and the two memory blocks belong to the caller once the dialog has ended. The blocks
  // are freed last, because the names and settings above are read from them.
  DeleteDC(dc);
  GlobalFree(pd.m_pd.hDevMode);
  GlobalFree(pd.m_pd.hDevNames);

  CPrintDialog defaults(TRUE);
  // Fetches the default printer without showing a dialog, so no answer is queued. It allocates the
  // same two blocks, which are freed below.
  ASSERT_TRUE(defaults.GetDefaults());
  EXPECT_EQ(defaults.GetDriverName(), "winspool");
  GlobalFree(defaults.m_pd.hDevMode);
  GlobalFree(defaults.m_pd.hDevNames);
}

TEST_F(ClassLibTest, StringsAndResources) {
  CString s("Save && As &File");
  // Counted from 0: the doubled ampersand is at 5 and 6, and the last one, before "File", is at
  // 11.
  EXPECT_EQ(s.ReverseFind('&'), 11);
  EXPECT_EQ(s.Left(4), "Save");
  EXPECT_EQ(s.Mid(8, 2), "As");
  EXPECT_EQ(s.Right(4), "File");
  CString f;
  f.Format("%d-%s", 5, "x");
  EXPECT_EQ(f, "5-x");
  EXPECT_EQ(CString("abc").CompareNoCase("ABC"), 0);
  char* b = f.GetBuffer(10);
  std::strcpy(b, "buffer");
  // Writing through the buffer does not update the length. ReleaseBuffer finds the terminating
  // zero and sets the length to 6.
  f.ReleaseBuffer();
  EXPECT_EQ(f.GetLength(), 6);
  EXPECT_FALSE(CString().LoadString(1));  // no resource module set
  AfxSetAppName("Briefing");
  QzDriverAnswerMessageBox(IDOK);
  AfxMessageBox("hello");
  EXPECT_EQ(QzDriverMessageBoxes().back().caption, "Briefing");
}

}  // namespace

namespace {

// A print dialog of the class library over its own template, as the
// application's print dialog uses one.
class ScopePrintDialog : public CPrintDialog {
 public:
  // PD_ENABLEPRINTTEMPLATEHANDLE makes the common dialog read its layout from a memory block
  // instead of a resource. The block must outlive DoModal, so it is kept in m_pd and freed by the
  // destructor.
  ScopePrintDialog() : CPrintDialog(FALSE, PD_RETURNDC | PD_ENABLEPRINTTEMPLATEHANDLE | PD_SHOWHELP | PD_COLLATE) {
    QzDialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION;
    t.cx = 100, t.cy = 100;
    // The text of 1088 is empty here, so whatever OnInitDialog finds in it was put there by the
    // print dialog.
    t.items = {Item("STATIC", 1088, SS_LEFT), Item("BUTTON", 1062, BS_AUTORADIOBUTTON | WS_GROUP, "Object"),
               Item("BUTTON", 1038, BS_PUSHBUTTON | WS_GROUP, "Help"), Item("BUTTON", IDOK, BS_DEFPUSHBUTTON, "OK"),
               Item("BUTTON", IDCANCEL, BS_PUSHBUTTON, "Cancel")};
    std::vector<BYTE> b = QzBuildDialogTemplate(t);
    m_pd.hPrintTemplate = GlobalAlloc(GMEM_MOVEABLE, DWORD(b.size()));
    std::memcpy(GlobalLock(m_pd.hPrintTemplate), b.data(), b.size());
    GlobalUnlock(m_pd.hPrintTemplate);
  }
  // Frees everything the dialog may have left in m_pd, so a test using this class must not free it
  // again. Handles that were never filled in are null, which GlobalFree accepts; the DC is tested
  // first.
  ~ScopePrintDialog() override {
    GlobalFree(m_pd.hPrintTemplate);
    GlobalFree(m_pd.hDevMode);
    GlobalFree(m_pd.hDevNames);
    if (m_pd.hDC) DeleteDC(m_pd.hDC);
  }
  CString printer;
  int helps = 0, scope = 0, oks = 0;
  BOOL OnInitDialog() override {
    GetDlgItem(1088)->GetWindowText(printer);
    return CPrintDialog::OnInitDialog();
  }
  // The comma expressions record the click and return TRUE, which ends the handling. IDOK is only
  // counted and then passed on, because the base class has to close the dialog.
  BOOL OnCommand(WPARAM wp, LPARAM lp) override {
    if (LOWORD(wp) == 1038) return ++helps, TRUE;
    if (LOWORD(wp) == 1062) return scope = 1062, TRUE;
    if (LOWORD(wp) == IDOK) ++oks;
    return CPrintDialog::OnCommand(wp, lp);
  }
};

TEST_F(ClassLibTest, PrintDialogClassOverItsTemplate) {
  ScopePrintDialog d;
  // The layout comes from a handle and has no id to register a script under, so this one takes
  // whichever dialog opens.
  QzDriverOnAnyDialog([](QzDialogUser& u) {
    u.click(1038);
    u.click(1062);
    u.click(IDOK);
  });
  ASSERT_EQ(d.DoModal(), IDOK);
  EXPECT_EQ(d.printer, "Headless Printer");
  EXPECT_EQ(d.helps, 1);
  EXPECT_EQ(d.scope, 1062);
  EXPECT_EQ(d.oks, 1);
  EXPECT_TRUE(d.PrintCollate());
  EXPECT_NE(d.GetPrinterDC(), 0u);
  EXPECT_EQ(d.m_hWnd, 0u);
}

// The Help button must reach OnCommand as command 1038 even when the standard print dialog is
// used.
TEST_F(ClassLibTest, PrintDialogHelpWithoutATemplate) {
  struct HelpDialog : CPrintDialog {
    HelpDialog() : CPrintDialog(FALSE, PD_SHOWHELP) {}
    int helps = 0;
    BOOL OnCommand(WPARAM wp, LPARAM lp) override {
      if (LOWORD(wp) == 1038) return ++helps, TRUE;
      return CPrintDialog::OnCommand(wp, lp);
    }
  } d;
  // Queued together with the answer, so that Help is pressed before the dialog ends.
  QzDriverPressCommonDialogHelp();
  QzDriverAnswerPrintDialog(QzPrintAnswer{});
  EXPECT_EQ(d.DoModal(), IDOK);
  EXPECT_EQ(d.helps, 1);
  GlobalFree(d.m_pd.hDevMode);
  GlobalFree(d.m_pd.hDevNames);
}

// A modeless dialog that deletes itself once its window is gone.
class SelfDeleting : public CDialog {
 public:
  // Must be created with new, because PostNcDestroy deletes the object. The flag belongs to the
  // caller and has to outlive the dialog.
  explicit SelfDeleting(bool* gone) : CDialog(701u), gone_(gone) {
    QzDialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION;
    t.cx = 100, t.cy = 50;
    t.items = {Item("BUTTON", IDCANCEL, WS_TABSTOP, "Close")};
    SetTemplate(t);
  }
  // The base version ends a modal dialog; a modeless one would only be hidden, and the object
  // would never be deleted.
  void OnCancel() override { DestroyWindow(); }
  void PostNcDestroy() override {
    *gone_ = true;
    // Has to be the last statement: after it no member may be touched, which is why the flag is
    // set beforehand.
    delete this;
  }

 private:
  bool* gone_;
};

TEST_F(ClassLibTest, ModelessDialogMayDeleteItselfInsideAMessage) {
  bool gone = false;
  auto* d = new SelfDeleting(&gone);
  ASSERT_TRUE(d->Create(701u));
  // Copied out now, because d dangles once the message below has been handled.
  HWND h = d->m_hWnd;
  // The message a click on the button would send. The object is deleted while this call is still
  // in progress, so the library must not use it on the way back.
  SendMessage(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(GetDlgItem(h, IDCANCEL)));
  EXPECT_TRUE(gone);
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(ClassLibTest, PrinterDataOfTheCallerIsKeptSafe) {
  // a printer DC made from the dialog's data leaves the caller's lock alone
  QzPrintAnswer pa;
  QzDriverAnswerPrintDialog(pa);
  CPrintDialog pd(TRUE);
  ASSERT_EQ(pd.DoModal(), IDOK);
  ASSERT_NE(GlobalLock(pd.m_pd.hDevMode), nullptr);
  HDC dc = pd.CreatePrinterDC();
  EXPECT_NE(dc, 0u);
  // The caller holds one lock. Making the DC has to balance its own locking, so the count is still
  // exactly 1 afterwards.
  EXPECT_EQ(GlobalFlags(pd.m_pd.hDevMode) & GMEM_LOCKCOUNT, 1u);
  GlobalUnlock(pd.m_pd.hDevMode);
  DeleteDC(dc);
  GlobalFree(pd.m_pd.hDevMode);
  GlobalFree(pd.m_pd.hDevNames);

  // a block too small for the printer data grows under the same handle
  PRINTDLG raw{};
  raw.lStructSize = sizeof raw;
  raw.Flags = PD_PRINTSETUP;
  // Only 8 bytes, far less than a DEVMODE. The block is moveable, so it can be enlarged while the
  // caller's handle stays valid.
  raw.hDevMode = GlobalAlloc(GHND, 8);
  HGLOBAL small = raw.hDevMode;
  QzDriverAnswerPrintDialog(pa);
  ASSERT_TRUE(PrintDlg(&raw));
  EXPECT_EQ(raw.hDevMode, small);
  EXPECT_GE(GlobalSize(raw.hDevMode), sizeof(DEVMODE));
  auto* dm = (DEVMODE*)GlobalLock(raw.hDevMode);
  ASSERT_NE(dm, nullptr);
  EXPECT_STREQ(dm->dmDeviceName, "Headless Printer");
  GlobalUnlock(raw.hDevMode);
  GlobalFree(raw.hDevMode);
  GlobalFree(raw.hDevNames);
}

TEST_F(ClassLibTest, PrinterNamesComeOnlyFromInsideTheBlock) {
  // Builds a names block from raw bytes and joins the driver, device and port names the class
  // reads from it, in that order.
  auto names = [](const std::vector<BYTE>& bytes) {
    CPrintDialog pd(TRUE);
    pd.m_pd.hDevNames = GlobalAlloc(GMEM_MOVEABLE, DWORD(bytes.size()));
    // An empty block has no memory to lock or copy into.
    if (!bytes.empty()) {
      std::memcpy(GlobalLock(pd.m_pd.hDevNames), bytes.data(), bytes.size());
      GlobalUnlock(pd.m_pd.hDevNames);
    }
    std::string r = std::string(pd.GetDriverName()) + "|" + std::string(pd.GetDeviceName()) + "|" +
                    std::string(pd.GetPortName());
    GlobalFree(pd.m_pd.hDevNames);
    return r;
  };
  // offsets 8, 10, 12: "d", "e", "p"
  std::vector<BYTE> good = {8, 0, 10, 0, 12, 0, 0, 0, 'd', 0, 'e', 0, 'p', 0};
  EXPECT_EQ(names(good), "d|e|p");
  // the last name runs to the end of the block without a terminator
  EXPECT_EQ(names({8, 0, 10, 0, 12, 0, 0, 0, 'd', 0, 'e', 0, 'p', 'q'}), "d|e|pq");
  // an offset past the end names nothing
  EXPECT_EQ(names({8, 0, 10, 0, 99, 0, 0, 0, 'd', 0, 'e', 0}), "d|e|");
  // a block shorter than its header names nothing
  EXPECT_EQ(names({8, 0, 10, 0}), "||");
  EXPECT_EQ(names({}), "||");
}

}  // namespace
