// Dialogs: creation from templates, the default dialog procedure, keyboard
// handling, the item helpers and message boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_fixture.h"
#include "rsrc.h"

namespace {

QzDialogItem Item(const char* cls, WORD id, DWORD style, const char* text = "", short x = 0, short y = 0) {
  QzDialogItem it;
  it.className = cls;
  it.id = id;
  it.style = WS_CHILD | WS_VISIBLE | style;
  it.text = text;
  it.x = x, it.y = y, it.cx = 40, it.cy = 12;
  return it;
}

QzDialogTemplate Form() {
  QzDialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT;
  t.pointSize = 8;
  t.faceName = "MS Sans Serif";
  t.x = 10, t.y = 10, t.cx = 200, t.cy = 100;
  t.title = "Form";
  t.items = {Item("EDIT", 100, WS_TABSTOP | WS_BORDER, "text"),
             Item("LISTBOX", 101, WS_TABSTOP | LBS_NOTIFY),
             Item("BUTTON", 102, WS_TABSTOP | BS_AUTOCHECKBOX, "Check"),
             Item("BUTTON", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, "OK"),
             Item("BUTTON", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, "Cancel"),
             Item("BUTTON", 103, WS_TABSTOP | BS_PUSHBUTTON, "Other")};
  return t;
}

std::vector<std::string> g_log;
INT_PTR CALLBACK FormProc(HWND dlg, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_INITDIALOG:
      g_log.push_back("init " + std::to_string(lp) + " focus-candidate " + std::to_string(GetDlgCtrlID(HWND(wp))));
      return TRUE;
    case WM_COMMAND:
      if (HIWORD(wp) == BN_CLICKED) {
        g_log.push_back("click " + std::to_string(LOWORD(wp)));
        if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) EndDialog(dlg, LOWORD(wp));
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

class DialogTest : public QzDriverTest {
 protected:
  void SetUp() override {
    QzDriverTest::SetUp();
    g_log.clear();
  }
  DWORD Style(HWND dlg, int id) { return DWORD(GetWindowLong(GetDlgItem(dlg, id), GWL_STYLE)) & BS_TYPEMASK; }
};

TEST_F(DialogTest, ModelessDialogFromTemplate) {
  HWND dlg = QzCreateDialogFromTemplate(Form(), 0, 77, 0, FormProc, 5);
  ASSERT_TRUE(IsWindow(dlg));
  EXPECT_EQ(g_log, (std::vector<std::string>{"init 5 focus-candidate 100"}));
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 100));
  char t[16];
  GetWindowText(dlg, t, sizeof t);
  EXPECT_STREQ(t, "Form");
  WORD id = 0;
  EXPECT_TRUE(QzGetDialogOrigin(dlg, nullptr, &id));
  EXPECT_EQ(id, 77);
  EXPECT_FALSE(QzIsModalDialog(dlg));
  // 8 point text: 11 pixels high, cells of 14 x 7: dialog units map by x*7/4, y*14/8
  RECT r{0, 0, 40, 12};
  MapDialogRect(dlg, &r);
  EXPECT_EQ(r.right, 70);
  EXPECT_EQ(r.bottom, 21);
  RECT w;
  GetWindowRect(GetDlgItem(dlg, 100), &w);
  EXPECT_EQ(w.right - w.left, 70);
  EXPECT_NE(SendMessage(GetDlgItem(dlg, 100), WM_GETFONT, 0, 0), 0);
  DestroyWindow(dlg);
  EXPECT_EQ(QzLiveGdiObjectCount(), 0u);  // the dialog's font went with it
}

TEST_F(DialogTest, DefaultButtonFollowsTheFocus) {
  HWND dlg = QzCreateDialogFromTemplate(Form(), 0, 1, 0, FormProc, 0);
  EXPECT_EQ(LOWORD(SendMessage(dlg, DM_GETDEFID, 0, 0)), IDOK);
  EXPECT_EQ(HIWORD(SendMessage(dlg, DM_GETDEFID, 0, 0)), DC_HASDEFID);
  SetFocus(GetDlgItem(dlg, 103));
  EXPECT_EQ(Style(dlg, 103), DWORD(BS_DEFPUSHBUTTON));
  EXPECT_EQ(Style(dlg, IDOK), DWORD(BS_PUSHBUTTON));
  SetFocus(GetDlgItem(dlg, 100));  // away from push buttons: the dialog's default returns
  EXPECT_EQ(Style(dlg, 103), DWORD(BS_PUSHBUTTON));
  EXPECT_EQ(Style(dlg, IDOK), DWORD(BS_DEFPUSHBUTTON));
  SendMessage(dlg, DM_SETDEFID, IDCANCEL, 0);
  EXPECT_EQ(LOWORD(SendMessage(dlg, DM_GETDEFID, 0, 0)), IDCANCEL);
  EXPECT_EQ(Style(dlg, IDCANCEL), DWORD(BS_DEFPUSHBUTTON));
  EXPECT_EQ(Style(dlg, IDOK), DWORD(BS_PUSHBUTTON));
  DestroyWindow(dlg);
}

TEST_F(DialogTest, EnterEscapeAndTabInAModalDialog) {
  struct Case {
    std::vector<UINT> keys;
    int focusId;
    INT_PTR result;
    std::vector<std::string> clicks;
  } cases[] = {
      {{VK_RETURN}, 100, IDOK, {"click 1"}},           // Enter in an edit: the default button
      {{VK_ESCAPE}, 100, IDCANCEL, {"click 2"}},       // Escape: Cancel
      {{VK_RETURN}, 103, 0, {"click 103"}},            // Enter on a push button clicks it
      {{VK_TAB, VK_RETURN}, IDOK, IDCANCEL, {"click 2"}},  // Tab from OK reaches Cancel
  };
  for (auto& c : cases) {
    g_log.clear();
    int focus = c.focusId;
    std::vector<UINT> keys = c.keys;
    QzDriverOnDialog(9, 0, [focus, keys](QzDialogUser& u) {
      u.focus(focus);
      for (UINT k : keys) {
        HWND f = GetFocus();
        MSG m{f, WM_KEYDOWN, k, 1, 0, {0, 0}};
        IsDialogMessage(u.hwnd(), &m);
      }
      if (!u.ended()) u.click(IDOK);
    });
    INT_PTR r = QzDialogBoxFromTemplate(Form(), 0, 9, 0, FormProc, 0);
    if (c.result) {
      EXPECT_EQ(r, c.result) << c.keys[0];
    }
    EXPECT_EQ(g_log[1], c.clicks[0]) << c.keys[0];
  }
}

TEST_F(DialogTest, ModalDialogDisablesItsOwnerWhileUp) {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "QzOwner";
  RegisterClass(&wc);
  HWND owner = CreateWindowEx(0, "QzOwner", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 60, 300, 300, 0, 0, 0, nullptr);
  bool ownerEnabledInside = true;
  QzDriverOnDialog(9, 0, [&](QzDialogUser& u) {
    ownerEnabledInside = IsWindowEnabled(owner) != 0;
    EXPECT_EQ(GetParent(u.hwnd()), owner);
    RECT r;
    GetWindowRect(u.hwnd(), &r);
    EXPECT_EQ(r.left, 50 + 18);  // placed from the owner's client origin
    EXPECT_TRUE(QzIsModalDialog(u.hwnd()));
    u.click(IDOK);
  });
  EXPECT_EQ(QzDialogBoxFromTemplate(Form(), 0, 9, owner, FormProc, 0), IDOK);
  EXPECT_FALSE(ownerEnabledInside);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(QzLiveWindowCount(), 1u);
}

TEST_F(DialogTest, ItemHelpers) {
  HWND dlg = QzCreateDialogFromTemplate(Form(), 0, 1, 0, FormProc, 0);
  struct Case {
    const char* text;
    BOOL isSigned;
    UINT value;
    BOOL ok;
  } cases[] = {
      {"42", TRUE, 42, TRUE},      {" -17 ", TRUE, UINT(-17), TRUE}, {"-17", FALSE, 0, FALSE},
      {"12x", TRUE, 0, FALSE},     {"", TRUE, 0, FALSE},             {"4294967295", FALSE, 4294967295u, TRUE},
      {"4294967296", FALSE, 0, FALSE}, {"2147483648", TRUE, 0, FALSE},
  };
  for (auto& c : cases) {
    SetDlgItemText(dlg, 100, c.text);
    BOOL ok = 2;
    EXPECT_EQ(GetDlgItemInt(dlg, 100, &ok, c.isSigned), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  SetDlgItemInt(dlg, 100, UINT(-5), TRUE);
  char b[16];
  EXPECT_EQ(GetDlgItemText(dlg, 100, b, sizeof b), 2u);
  EXPECT_STREQ(b, "-5");
  CheckDlgButton(dlg, 102, BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 102), UINT(BST_CHECKED));
  EXPECT_EQ(GetDlgItem(dlg, 999), 0u);
  EXPECT_EQ(GetNextDlgTabItem(dlg, GetDlgItem(dlg, 100), FALSE), GetDlgItem(dlg, 101));
  EXPECT_EQ(GetNextDlgTabItem(dlg, GetDlgItem(dlg, 100), TRUE), GetDlgItem(dlg, 103));
  EnableWindow(GetDlgItem(dlg, 101), FALSE);
  EXPECT_EQ(GetNextDlgTabItem(dlg, GetDlgItem(dlg, 100), FALSE), GetDlgItem(dlg, 102));
  DestroyWindow(dlg);
}

TEST_F(DialogTest, RadioGroupsThroughCheckRadioButton) {
  QzDialogTemplate t = Form();
  t.items = {Item("BUTTON", 10, BS_AUTORADIOBUTTON | WS_GROUP), Item("BUTTON", 11, BS_AUTORADIOBUTTON),
             Item("BUTTON", 12, BS_AUTORADIOBUTTON), Item("BUTTON", IDOK, BS_DEFPUSHBUTTON | WS_GROUP)};
  HWND dlg = QzCreateDialogFromTemplate(t, 0, 1, 0, FormProc, 0);
  CheckRadioButton(dlg, 10, 12, 11);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 10), 0u);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 11), 1u);
  // arrow keys move inside the group and check what they reach
  SetFocus(GetDlgItem(dlg, 11));
  MSG m{GetFocus(), WM_KEYDOWN, VK_DOWN, 1, 0, {0, 0}};
  IsDialogMessage(dlg, &m);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 12));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 12), 1u);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 11), 0u);
  m = MSG{GetFocus(), WM_KEYDOWN, VK_DOWN, 1, 0, {0, 0}};
  IsDialogMessage(dlg, &m);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 10));  // wraps within the group
  DestroyWindow(dlg);
}

TEST_F(DialogTest, CloseBoxAndControlColours) {
  HWND dlg = QzCreateDialogFromTemplate(Form(), 0, 1, 0, FormProc, 0);
  SendMessage(dlg, WM_CLOSE, 0, 0);
  QzDriverPump();
  EXPECT_EQ(g_log.back(), "click 2");
  HDC dc = GetDC(dlg);
  LRESULT br = SendMessage(dlg, WM_CTLCOLOREDIT, WPARAM(dc), LPARAM(GetDlgItem(dlg, 100)));
  EXPECT_EQ(HBRUSH(br), GetSysColorBrush(COLOR_WINDOW));
  EXPECT_EQ(GetTextColor(dc), GetSysColor(COLOR_WINDOWTEXT));
  ReleaseDC(dlg, dc);
  DestroyWindow(dlg);
}

TEST_F(DialogTest, MessageBoxesTakeScriptedAnswers) {
  EXPECT_EQ(QzMessageBoxButtons(MB_YESNOCANCEL), (std::vector<int>{IDYES, IDNO, IDCANCEL}));
  EXPECT_EQ(QzMessageBoxButtons(MB_ABORTRETRYIGNORE), (std::vector<int>{IDABORT, IDRETRY, IDIGNORE}));
  QzDriverAnswerMessageBox(IDNO, "second");
  QzDriverAnswerMessageBox(IDYES);
  EXPECT_EQ(MessageBox(0, "first question", "Cap", MB_YESNO | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(MessageBox(0, "the second one", nullptr, MB_YESNOCANCEL), IDNO);
  ASSERT_EQ(QzDriverMessageBoxes().size(), 2u);
  EXPECT_EQ(QzDriverMessageBoxes()[0].caption, "Cap");
  EXPECT_EQ(QzDriverMessageBoxes()[0].style, UINT(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(QzDriverMessageBoxes()[1].caption, "Error");
}

TEST_F(DialogTest, UnansweredMessageBoxCancelsAndFails) {
  ExpectDriverFailures();
  EXPECT_EQ(MessageBox(0, "nobody answers", "Cap", MB_OK), IDCANCEL);
  QzDriverAnswerMessageBox(IDRETRY);
  EXPECT_EQ(MessageBox(0, "not offered", "Cap", MB_YESNO), IDCANCEL);
  ASSERT_EQ(driverFailures.size(), 2u);
  EXPECT_NE(driverFailures[0].find("nobody answers"), std::string::npos);
  EXPECT_NE(driverFailures[1].find("IDRETRY"), std::string::npos);
}

}  // namespace

namespace {

INT_PTR CALLBACK EndsAtOnce(HWND dlg, UINT m, WPARAM, LPARAM) {
  if (m == WM_INITDIALOG) {
    EndDialog(dlg, 42);
    return TRUE;
  }
  return FALSE;
}

TEST_F(DialogTest, DialogEndingWhileItStartsIsRecordedWithoutAScript) {
  EXPECT_EQ(QzDialogBoxFromTemplate(Form(), 0, 5, 0, EndsAtOnce, 0), 42);
  ASSERT_EQ(QzDriverDialogs().size(), 1u);
  EXPECT_FALSE(QzDriverDialogs()[0].scripted);
  EXPECT_EQ(QzDriverDialogs()[0].result, 42);
}

}  // namespace
