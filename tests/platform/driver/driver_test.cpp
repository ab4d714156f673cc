// The headless user driving dialogs from a resource library end to end, the
// record of what was shown, unscripted dialogs, text scripts and common dialogs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "rsrc.h"

namespace {

QzDialogItem Item(const char* cls, WORD id, DWORD style, const char* text = "") {
  QzDialogItem it;
  it.className = cls;
  it.id = id;
  it.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | style;
  it.text = text;
  it.cx = 40, it.cy = 12;
  return it;
}

QzDialogTemplate Dialog(const char* title, std::vector<QzDialogItem> items) {
  QzDialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  t.cx = 150, t.cy = 80;
  t.title = title;
  t.items = std::move(items);
  return t;
}

// A resource library served from this test program.
struct TestResources {
  std::vector<std::vector<BYTE>> blobs;
  std::vector<QzResourceEntry> entries;
  QzResourceDirectory dir{};
  std::vector<WORD> ids;
  void add(WORD id, const QzDialogTemplate& t) {
    ids.push_back(id);
    blobs.push_back(QzBuildDialogTemplate(t));
  }
  void finish() {
    for (size_t i = 0; i < blobs.size(); ++i)
      entries.push_back(QzResourceEntry{nullptr, 5, nullptr, ids[i], blobs[i].data(), DWORD(blobs[i].size())});
    dir = QzResourceDirectory{QZ_RESOURCE_MAGIC, QZ_RESOURCE_VERSION, DWORD(entries.size()), entries.data()};
  }
};
TestResources* g_res = nullptr;
void* Resolve(const char* name, void*) {
  return std::strcmp(name, QZ_RESOURCE_DIRECTORY_SYMBOL) == 0 ? &g_res->dir : nullptr;
}

HINSTANCE g_inst = 0;

INT_PTR CALLBACK InnerProc(HWND dlg, UINT m, WPARAM wp, LPARAM) {
  if (m == WM_INITDIALOG) {
    SetDlgItemText(dlg, 310, "unanswered");
    return TRUE;
  }
  if (m != WM_COMMAND || HIWORD(wp) != BN_CLICKED) return FALSE;
  switch (LOWORD(wp)) {
    case 300: {
      int a = MessageBox(dlg, "Really replace?", "Inner", MB_YESNO | MB_ICONQUESTION);
      SetDlgItemText(dlg, 310, a == IDYES ? "yes" : "no");
      return TRUE;
    }
    case IDOK:
    case IDCANCEL: EndDialog(dlg, LOWORD(wp) == IDOK ? 11 : 12); return TRUE;
  }
  return FALSE;
}

INT_PTR g_innerResult = 0;
INT_PTR CALLBACK OuterProc(HWND dlg, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_INITDIALOG) {
    HWND list = GetDlgItem(dlg, 110);
    for (const char* t : {"North", "South", "East"}) SendMessage(list, LB_ADDSTRING, 0, LPARAM(t));
    SetDlgItemText(dlg, 100, (const char*)lp);
    return TRUE;
  }
  if (m != WM_COMMAND) return FALSE;
  if (LOWORD(wp) == 200 && HIWORD(wp) == BN_CLICKED) {
    g_innerResult = DialogBoxParam(g_inst, MAKEINTRESOURCE(6001), dlg, InnerProc, 0);
    return TRUE;
  }
  if ((LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) && HIWORD(wp) == BN_CLICKED) {
    EndDialog(dlg, LOWORD(wp));
    return TRUE;
  }
  return FALSE;
}

class DriverTest : public QzDriverTest {
 protected:
  void SetUp() override {
    QzDriverTest::SetUp();
    g_res = new TestResources();
    g_res->add(6000, Dialog("Outer", {Item("EDIT", 100, WS_BORDER), Item("LISTBOX", 110, LBS_NOTIFY),
                                      Item("BUTTON", 120, BS_AUTOCHECKBOX, "Remember"),
                                      Item("BUTTON", 200, BS_PUSHBUTTON, "Nested..."),
                                      Item("BUTTON", IDOK, BS_DEFPUSHBUTTON, "OK"),
                                      Item("BUTTON", IDCANCEL, BS_PUSHBUTTON, "Cancel")}));
    g_res->add(6001, Dialog("Inner", {Item("STATIC", 310, SS_LEFT), Item("BUTTON", 300, BS_PUSHBUTTON, "Ask"),
                                      Item("BUTTON", IDOK, BS_DEFPUSHBUTTON, "OK")}));
    QzDialogItem whole = Item("BUTTON", IDOK, BS_DEFPUSHBUTTON, "OK");
    whole.cx = 150, whole.cy = 80;
    g_res->add(6002, Dialog("One button", {whole}));
    g_res->finish();
    g_inst = QzRegisterInProcessLibrary("QZTESTRES", Resolve, nullptr);
    ASSERT_NE(g_inst, 0u);
    g_innerResult = 0;
  }
  void TearDown() override {
    QzUnregisterInProcessLibrary("QZTESTRES");
    delete g_res;
    g_res = nullptr;
    QzDriverTest::TearDown();
  }
};

TEST_F(DriverTest, MessageBoxInsideADialogInsideADialog) {
  QzDriverOnDialog(6000, g_inst, [](QzDialogUser& u) {
    EXPECT_EQ(u.text(100), "start");
    EXPECT_EQ(u.items(110).size(), 3u);
    u.setText(100, "typed");
    u.selectRowText(110, "south");
    u.setCheck(120, 1);
    u.click(200);  // opens the inner dialog, which the next script answers
    EXPECT_FALSE(u.ended());
    // Enter on the focused "Nested..." would open it again; from the edit it
    // reaches the default button
    u.focus(100);
    u.pressEnter();
  });
  QzDriverOnDialog(6001, g_inst, [](QzDialogUser& u) {
    EXPECT_EQ(u.text(310), "unanswered");
    u.click(300);
    EXPECT_EQ(u.text(310), "yes");
    u.click(IDOK);
  });
  QzDriverAnswerMessageBox(IDYES, "Really");
  INT_PTR r = DialogBoxParam(g_inst, MAKEINTRESOURCE(6000), 0, OuterProc, LPARAM("start"));
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(g_innerResult, 11);

  const auto& shown = QzDriverDialogs();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].templateId, 6000);
  EXPECT_EQ(shown[0].module, g_inst);
  EXPECT_EQ(shown[0].title, "Outer");
  EXPECT_EQ(shown[0].depth, 1);
  EXPECT_EQ(shown[1].depth, 2);
  EXPECT_TRUE(shown[0].scripted);
  ASSERT_NE(shown[0].control(100), nullptr);
  EXPECT_EQ(shown[0].control(100)->text, "start");
  EXPECT_EQ(shown[0].control(110)->items, (std::vector<std::string>{"North", "South", "East"}));
  EXPECT_EQ(shown[0].finalControl(100)->text, "typed");
  EXPECT_EQ(shown[0].finalControl(110)->selected, (std::vector<int>{1}));
  EXPECT_EQ(shown[0].finalControl(120)->checked, 1);
  EXPECT_EQ(shown[0].result, IDOK);
  EXPECT_EQ(shown[1].finalControl(310)->text, "yes");
  ASSERT_EQ(QzDriverMessageBoxes().size(), 1u);
  EXPECT_EQ(QzDriverMessageBoxes()[0].caption, "Inner");
  EXPECT_EQ(QzDriverMessageBoxes()[0].answer, IDYES);
  EXPECT_EQ(QzLiveWindowCount(), 0u);
}

TEST_F(DriverTest, UnscriptedDialogEndsWithCancelAndSaysWhatItShowed) {
  ExpectDriverFailures();
  EXPECT_EQ(DialogBoxParam(g_inst, MAKEINTRESOURCE(6000), 0, OuterProc, LPARAM("shown")), IDCANCEL);
  ASSERT_EQ(driverFailures.size(), 1u);
  EXPECT_NE(driverFailures[0].find("unscripted"), std::string::npos);
  EXPECT_NE(driverFailures[0].find("dialog 6000"), std::string::npos);
  EXPECT_NE(driverFailures[0].find("\"shown\""), std::string::npos);
  EXPECT_NE(driverFailures[0].find("Nested..."), std::string::npos);
  EXPECT_FALSE(QzDriverDialogs()[0].scripted);
}

TEST_F(DriverTest, ScriptThatLeavesTheDialogOpenFails) {
  ExpectDriverFailures();
  QzDriverOnDialog(6001, 0, [](QzDialogUser& u) { u.setText(310, "static text cannot be typed"); });
  EXPECT_EQ(DialogBox(g_inst, MAKEINTRESOURCE(6001), 0, InnerProc), 12);  // its Cancel path
  ASSERT_EQ(driverFailures.size(), 2u);
  EXPECT_NE(driverFailures[0].find("STATIC"), std::string::npos);
  EXPECT_NE(driverFailures[1].find("left open"), std::string::npos);
}

TEST_F(DriverTest, ActingOnDisabledOrMissingControlsFails) {
  ExpectDriverFailures();
  QzDriverOnDialog(6000, 0, [](QzDialogUser& u) {
    EnableWindow(u.item(200), FALSE);
    EXPECT_FALSE(u.click(200));
    EXPECT_FALSE(u.click(999));
    EXPECT_FALSE(u.selectRow(110, 7));
    u.click(IDCANCEL);
  });
  EXPECT_EQ(DialogBoxParam(g_inst, MAKEINTRESOURCE(6000), 0, OuterProc, LPARAM("")), IDCANCEL);
  EXPECT_EQ(driverFailures.size(), 3u);
  EXPECT_EQ(g_innerResult, 0);
}

TEST_F(DriverTest, MissingTemplateFailsToComeUp) {
  EXPECT_EQ(DialogBox(g_inst, MAKEINTRESOURCE(4242), 0, InnerProc), -1);
  EXPECT_EQ(DialogBox(0, MAKEINTRESOURCE(6000), 0, InnerProc), -1);
  EXPECT_TRUE(QzDriverDialogs().empty());
}

TEST_F(DriverTest, TextScriptsDriveLikeCodeScripts) {
  std::string error;
  ASSERT_TRUE(QzDriverLoadScript(
      "# outer, then inner with its question\n"
      "dialog 6000 QZTESTRES\n"
      "  settext 100 from a file\n"
      "  select 110 2\n"
      "  click 200\n"
      "  click 1\n"
      "dialog 6001\n"
      "  click 300\n"
      "  escape\n"
      "messagebox IDNO\n",
      &error))
      << error;
  EXPECT_EQ(DialogBoxParam(g_inst, MAKEINTRESOURCE(6000), 0, OuterProc, LPARAM("")), IDOK);
  EXPECT_EQ(QzDriverDialogs()[0].finalControl(100)->text, "from a file");
  EXPECT_EQ(QzDriverDialogs()[0].finalControl(110)->selected, (std::vector<int>{2}));
  EXPECT_EQ(QzDriverDialogs()[1].finalControl(310)->text, "no");
  EXPECT_EQ(QzDriverDialogs()[1].result, 12);

  // a module named in the script is matched when the dialog comes up
  ASSERT_TRUE(QzDriverLoadScript("dialog 6001 OTHERMODULE\n  click 1\ndialog 6001 QZTESTRES\n  escape\n", &error));
  EXPECT_EQ(DialogBox(g_inst, MAKEINTRESOURCE(6001), 0, InnerProc), 12);
  ASSERT_EQ(QzDriverPending().size(), 1u);
  QzDriverResetForTests();
  QzDriverSetFailureHandler([](const std::string& w, void*) { ADD_FAILURE() << w; }, nullptr);

  EXPECT_FALSE(QzDriverLoadScript("dialog 6000\n  wiggle 3\n", &error));
  EXPECT_NE(error.find("line 2"), std::string::npos);
  EXPECT_FALSE(QzDriverLoadScript("  click 1\n", &error));
  EXPECT_FALSE(QzDriverLoadScript("messagebox maybe\n", &error));
  EXPECT_TRUE(QzDriverPending().empty());  // a script that does not parse queues nothing

  const char* env = std::getenv("QZ_TEST_TMP");
  std::string dir = env ? env : "/tmp/qz_test_platform_driver";
  for (size_t p = 1; p != std::string::npos; p = dir.find('/', p + 1)) mkdir(dir.substr(0, p).c_str(), 0777);
  mkdir(dir.c_str(), 0777);
  std::string path = dir + "/script.txt";
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("messagebox IDOK\n", f);
  std::fclose(f);
  ASSERT_TRUE(QzDriverLoadScriptFile(path.c_str(), &error)) << error;
  EXPECT_EQ(MessageBox(0, "from the file", "c", MB_OK), IDOK);
  EXPECT_FALSE(QzDriverLoadScriptFile((path + ".missing").c_str(), &error));
  EXPECT_EQ(QzDriverFailureCount(), 0u);
}

TEST_F(DriverTest, InputGoesThroughTheQueue) {
  QzDialogTemplate t = Dialog("Modeless", {Item("EDIT", 100, 0), Item("BUTTON", IDOK, BS_DEFPUSHBUTTON, "OK")});
  t.style |= WS_VISIBLE;
  HWND dlg = QzCreateDialogFromTemplate(t, 0, 1, 0, OuterProc, LPARAM(""));
  ASSERT_TRUE(dlg);
  HWND edit = GetDlgItem(dlg, 100);
  QzDriverClick(edit, 2, 2);
  EXPECT_EQ(GetFocus(), edit);
  QzDriverType(edit, "ab");
  QzDriverKey(edit, VK_RETURN);  // through the dialog: the default button ends it
  char typed[8];
  GetWindowText(edit, typed, sizeof typed);
  EXPECT_STREQ(typed, "ab");
  EXPECT_FALSE(IsWindowVisible(dlg));  // ended: hidden, still there until destroyed
  EXPECT_TRUE(IsWindow(dlg));
  DestroyWindow(dlg);
}

// What a window heard of the mouse, with the Shift state at that time.
struct HeardMouse {
  HWND window;
  UINT message;
  WPARAM keys;
  int x, y;
  bool shiftDown;
};
std::vector<HeardMouse> g_mouse;
LRESULT CALLBACK MouseProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if ((m >= WM_MOUSEMOVE && m <= WM_MBUTTONDBLCLK)) {
    g_mouse.push_back(HeardMouse{h, m, wp, SHORT(LOWORD(lp)), SHORT(HIWORD(lp)), GetKeyState(VK_SHIFT) < 0});
    if (m == WM_LBUTTONDOWN) SetCapture(h);
    if (m == WM_LBUTTONUP) ReleaseCapture();
    return 0;
  }
  return DefWindowProc(h, m, wp, lp);
}

TEST_F(DriverTest, ScreenPointMouseGoesUnderThePointOrToTheCapture) {
  WNDCLASS wc{};
  wc.lpfnWndProc = MouseProc;
  wc.lpszClassName = "MouseTarget";
  ASSERT_TRUE(RegisterClass(&wc));
  HWND a = CreateWindowEx(0, "MouseTarget", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, 0, 0, 0, nullptr);
  HWND b = CreateWindowEx(0, "MouseTarget", "", WS_POPUP | WS_VISIBLE, 200, 0, 100, 100, 0, 0, 0, nullptr);
  g_mouse.clear();
  QzDriverMouseMoveAt(250, 10);
  QzDriverMouseDownAt(10, 20, QZMOUSE_LEFT, QZKEYS_SHIFT);
  QzDriverMouseMoveAt(250, 30, QZKEYS_CTRL);  // captured: still a's, in a's coordinates
  QzDriverMouseUpAt(250, 30);
  QzDriverMouseDownAt(210, 5, QZMOUSE_RIGHT);
  QzDriverMouseDownAt(10, 20, QZMOUSE_LEFT, 0, true);
  ASSERT_EQ(g_mouse.size(), 6u);
  EXPECT_EQ(g_mouse[0].window, b);
  EXPECT_EQ(g_mouse[0].x, 50);
  EXPECT_EQ(g_mouse[1].window, a);
  EXPECT_EQ(g_mouse[1].message, UINT(WM_LBUTTONDOWN));
  EXPECT_EQ(g_mouse[1].keys, WPARAM(MK_LBUTTON | MK_SHIFT));
  EXPECT_TRUE(g_mouse[1].shiftDown);
  EXPECT_EQ(g_mouse[2].window, a);
  EXPECT_EQ(g_mouse[2].x, 250);
  EXPECT_EQ(g_mouse[2].keys, WPARAM(MK_LBUTTON | MK_CONTROL));
  EXPECT_FALSE(g_mouse[2].shiftDown);
  EXPECT_EQ(g_mouse[3].message, UINT(WM_LBUTTONUP));
  EXPECT_EQ(g_mouse[3].keys, WPARAM(0));
  EXPECT_EQ(g_mouse[4].window, b);
  EXPECT_EQ(g_mouse[4].message, UINT(WM_RBUTTONDOWN));
  EXPECT_EQ(g_mouse[4].y, 5);
  EXPECT_EQ(g_mouse[5].message, UINT(WM_LBUTTONDBLCLK));
  EXPECT_LT(GetKeyState(VK_LBUTTON), 0) << "the second press of a double-click holds the button";
  QzDriverMouseUpAt(10, 20);
  QzDriverMouseUpAt(210, 5, QZMOUSE_RIGHT);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  DestroyWindow(a);
  DestroyWindow(b);
  UnregisterClass("MouseTarget", 0);
}

TEST_F(DriverTest, ClickAtInAScriptPressesWhatIsUnderThePoint) {
  std::string error;
  ASSERT_TRUE(QzDriverLoadScript("dialog 6002\n  clickat 5 5\n", &error)) << error;
  EXPECT_EQ(DialogBox(g_inst, MAKEINTRESOURCE(6002), 0, InnerProc), 11);
  EXPECT_FALSE(QzDriverLoadScript("dialog 6002\n  clickat 5\n", &error));
  EXPECT_NE(error.find("two coordinates"), std::string::npos);
}

// Common dialogs ---------------------------------------------------------------------------
UINT_PTR CALLBACK RefuseBang(HWND dlg, UINT m, WPARAM, LPARAM lp) {
  if (m == WM_NOTIFY && ((LPOFNOTIFY)lp)->hdr.code == CDN_FILEOK) {
    bool bang = std::strchr(((LPOFNOTIFY)lp)->lpOFN->lpstrFile, '!') != nullptr;
    SetWindowLongPtr(dlg, DWLP_MSGRESULT, bang ? 1 : 0);
    return TRUE;
  }
  return FALSE;
}

TEST_F(DriverTest, FileDialogAnswersAndTheHookMayRefuse) {
  char file[MAX_PATH] = "initial.qzj";
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrDefExt = "QZJ";
  ofn.lpstrTitle = "Open Project";
  ofn.Flags = OFN_ENABLEHOOK | OFN_EXPLORER | OFN_FILEMUSTEXIST;
  ofn.lpfnHook = RefuseBang;
  QzDriverAnswerFileDialog("C:\\A!B.QZJ");
  QzDriverAnswerFileDialog("C:\\PROJ\\GOOD");
  ASSERT_TRUE(GetOpenFileName(&ofn));
  EXPECT_STREQ(file, "C:\\PROJ\\GOOD.QZJ");  // the default extension was added
  EXPECT_EQ(ofn.nFileOffset, 8);
  EXPECT_EQ(ofn.nFileExtension, 13);
  ASSERT_EQ(QzDriverCommonDialogs().size(), 2u);
  EXPECT_EQ(QzDriverCommonDialogs()[0].title, "Open Project");
  EXPECT_EQ(QzDriverCommonDialogs()[0].initialFile, "initial.qzj");

  QzDriverAnswerFileDialog("");  // cancelled
  std::strcpy(file, "keep.qbr");
  EXPECT_FALSE(GetSaveFileName(&ofn));
  EXPECT_STREQ(file, "keep.qbr");
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  ofn.lStructSize = 3;
  EXPECT_FALSE(GetOpenFileName(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_STRUCTSIZE));
}

TEST_F(DriverTest, FontColourAndPrintDialogs) {
  LOGFONT lf{};
  std::strcpy(lf.lfFaceName, "Arial");
  lf.lfHeight = -16;
  lf.lfWeight = FW_BOLD;
  QzDriverAnswerFontDialog(lf, 120, RGB(1, 2, 3));
  LOGFONT got{};
  CHOOSEFONT cf{};
  cf.lStructSize = sizeof cf;
  cf.lpLogFont = &got;
  cf.Flags = CF_EFFECTS | CF_SCREENFONTS;
  ASSERT_TRUE(ChooseFont(&cf));
  EXPECT_STREQ(got.lfFaceName, "Arial");
  EXPECT_EQ(cf.iPointSize, 120);
  EXPECT_EQ(cf.rgbColors, RGB(1, 2, 3));

  QzDriverAnswerColorDialog(RGB(9, 8, 7));
  COLORREF custom[16] = {};
  CHOOSECOLOR cc{};
  cc.lStructSize = sizeof cc;
  cc.lpCustColors = custom;
  ASSERT_TRUE(ChooseColor(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(9, 8, 7));

  QzAddPrinter("Wide Printer", 600, 6600, 5100);
  QzPrintAnswer pa;
  pa.flags = PD_PAGENUMS | PD_COLLATE;
  pa.fromPage = 2, pa.toPage = 3, pa.copies = 2;
  pa.device = "Wide Printer";
  QzDriverAnswerPrintDialog(pa);
  PRINTDLG pd{};
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_RETURNDC | PD_SHOWHELP;
  ASSERT_TRUE(PrintDlg(&pd));
  EXPECT_EQ(pd.nFromPage, 2);
  EXPECT_EQ(pd.nCopies, 2);
  EXPECT_TRUE(pd.Flags & PD_COLLATE);
  ASSERT_NE(pd.hDC, 0u);
  EXPECT_EQ(GetDeviceCaps(pd.hDC, LOGPIXELSX), 600);
  auto* dn = (DEVNAMES*)GlobalLock(pd.hDevNames);
  EXPECT_STREQ((const char*)dn + dn->wDeviceOffset, "Wide Printer");
  GlobalUnlock(pd.hDevNames);
  DeleteDC(pd.hDC);
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);

  PRINTDLG def{};
  def.lStructSize = sizeof def;
  def.Flags = PD_RETURNDEFAULT;
  ASSERT_TRUE(PrintDlg(&def));  // no user involved
  EXPECT_EQ(def.hDC, 0u);
  GlobalFree(def.hDevMode);
  GlobalFree(def.hDevNames);
}

TEST_F(DriverTest, UnansweredCommonDialogsCancel) {
  ExpectDriverFailures();
  COLORREF custom[16] = {};
  CHOOSECOLOR cc{};
  cc.lStructSize = sizeof cc;
  cc.lpCustColors = custom;
  EXPECT_FALSE(ChooseColor(&cc));
  QzDriverAnswerColorDialog(RGB(1, 1, 1));  // a colour is no answer to a file dialog
  char file[32] = "";
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  EXPECT_FALSE(GetOpenFileName(&ofn));
  EXPECT_EQ(driverFailures.size(), 2u);
  EXPECT_TRUE(ChooseColor(&cc));  // the colour answer is still there for a colour dialog
}

}  // namespace

namespace {

QzDialogTemplate PrintTemplateWithScope() {
  QzDialogTemplate t = Dialog("Print", {Item("STATIC", 1088, SS_LEFT), Item("BUTTON", 1056, BS_AUTORADIOBUTTON | WS_GROUP, "All"),
                                        Item("BUTTON", 1058, BS_AUTORADIOBUTTON, "Pages"),
                                        Item("EDIT", 1152, WS_GROUP), Item("EDIT", 1153, 0),
                                        Item("BUTTON", 1041, BS_AUTOCHECKBOX, "Collate"),
                                        Item("BUTTON", 1062, BS_AUTORADIOBUTTON | WS_GROUP, "Object"),
                                        Item("BUTTON", IDOK, BS_DEFPUSHBUTTON | WS_GROUP, "OK"),
                                        Item("BUTTON", IDCANCEL, BS_PUSHBUTTON, "Cancel")});
  return t;
}

int g_printHookInits = 0;
UINT_PTR CALLBACK PrintHook(HWND dlg, UINT m, WPARAM, LPARAM lp) {
  if (m == WM_INITDIALOG) {
    ++g_printHookInits;
    char line[64];
    GetDlgItemText(dlg, 1088, line, sizeof line);  // filled before the hook runs
    EXPECT_STREQ(line, "Headless Printer");
    EXPECT_EQ(((LPPRINTDLG)lp)->lStructSize, sizeof(PRINTDLG));
    return TRUE;
  }
  return FALSE;
}

TEST_F(DriverTest, PrintDialogWithTheCallersTemplateIsScripted) {
  std::vector<BYTE> bytes = QzBuildDialogTemplate(PrintTemplateWithScope());
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, DWORD(bytes.size()));
  std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  g_printHookInits = 0;
  ExpectDriverFailures();
  QzDriverOnAnyDialog([](QzDialogUser& u) {
    EXPECT_EQ(u.text(1152), "1");
    EXPECT_EQ(u.checked(1041), 1);
    u.click(1058);
    u.setText(1152, "2");
    u.setText(1153, "900");  // past the last page: refused, the dialog stays
    u.click(IDOK);
    EXPECT_FALSE(u.ended());
    u.setText(1153, "3");
    u.click(1041);
    u.click(IDOK);
  });
  QzDriverAnswerMessageBox(IDOK, "page range");
  PRINTDLG pd{};
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_ENABLEPRINTTEMPLATEHANDLE | PD_ENABLEPRINTHOOK | PD_COLLATE | PD_RETURNDC;
  pd.hPrintTemplate = h;
  pd.lpfnPrintHook = PrintHook;
  pd.nFromPage = 1, pd.nToPage = 1, pd.nMinPage = 1, pd.nMaxPage = 10;
  ASSERT_TRUE(PrintDlg(&pd));
  EXPECT_TRUE(driverFailures.empty());
  EXPECT_EQ(g_printHookInits, 1);
  EXPECT_TRUE(pd.Flags & PD_PAGENUMS);
  EXPECT_FALSE(pd.Flags & PD_COLLATE);
  EXPECT_EQ(pd.nFromPage, 2);
  EXPECT_EQ(pd.nToPage, 3);
  EXPECT_NE(pd.hDC, 0u);
  ASSERT_EQ(QzDriverDialogs().size(), 1u);
  EXPECT_EQ(QzDriverDialogs()[0].templateId, 0);
  DeleteDC(pd.hDC);
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);
  GlobalFree(h);
}

std::vector<UINT> g_helpCodes;
UINT_PTR CALLBACK HelpHook(HWND, UINT m, WPARAM, LPARAM lp) {
  if (m == WM_NOTIFY) g_helpCodes.push_back(((LPNMHDR)lp)->code);
  return FALSE;
}
UINT g_helpMsg = 0;
int g_ownerHelp = 0;
LRESULT CALLBACK HelpOwner(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == g_helpMsg) ++g_ownerHelp;
  return DefWindowProc(h, m, wp, lp);
}

size_t g_fontHookHelps = 0;
UINT_PTR CALLBACK FontHelpHook(HWND, UINT m, WPARAM wp, LPARAM) {
  if (m == WM_COMMAND && LOWORD(wp) == pshHelp) ++g_fontHookHelps;
  return FALSE;
}

TEST_F(DriverTest, HelpButtonsOfCommonDialogs) {
  g_helpCodes.clear();
  char file[MAX_PATH] = "";
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.Flags = OFN_ENABLEHOOK | OFN_EXPLORER | OFN_SHOWHELP;
  ofn.lpfnHook = HelpHook;
  QzDriverPressCommonDialogHelp();
  QzDriverAnswerFileDialog("x.qzj");
  EXPECT_TRUE(GetOpenFileName(&ofn));
  EXPECT_EQ(g_helpCodes, (std::vector<UINT>{CDN_INITDONE, CDN_HELP, CDN_FILEOK}));

  g_helpMsg = RegisterWindowMessage(HELPMSGSTRING);
  g_ownerHelp = 0;
  WNDCLASS wc{};
  wc.lpfnWndProc = HelpOwner;
  wc.lpszClassName = "QzHelpOwner";
  RegisterClass(&wc);
  HWND owner = CreateWindowEx(0, "QzHelpOwner", "", WS_POPUP, 0, 0, 5, 5, 0, 0, 0, nullptr);
  COLORREF custom[16] = {};
  CHOOSECOLOR cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = owner;
  cc.lpCustColors = custom;
  cc.Flags = CC_SHOWHELP;
  QzDriverPressCommonDialogHelp();
  QzDriverAnswerColorDialog(RGB(1, 2, 3));
  EXPECT_TRUE(ChooseColor(&cc));
  EXPECT_EQ(g_ownerHelp, 1);

  // A font dialog's hook hears of Help only while the hook is switched on;
  // otherwise the owner does.
  struct Case {
    DWORD flags;
    size_t hookHelps;
    int ownerHelps;
  } cases[] = {{CF_SHOWHELP | CF_ENABLEHOOK, 1, 0}, {CF_SHOWHELP, 0, 1}};
  for (const Case& c : cases) {
    g_fontHookHelps = 0;
    g_ownerHelp = 0;
    LOGFONT lf{};
    CHOOSEFONT cf{};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = owner;
    cf.lpLogFont = &lf;
    cf.Flags = c.flags;
    cf.lpfnHook = FontHelpHook;
    QzDriverPressCommonDialogHelp();
    QzDriverAnswerFontDialog(lf, 100);
    EXPECT_TRUE(ChooseFont(&cf)) << c.flags;
    EXPECT_EQ(g_fontHookHelps, c.hookHelps) << c.flags;
    EXPECT_EQ(g_ownerHelp, c.ownerHelps) << c.flags;
  }
}

}  // namespace

namespace {

std::vector<std::string> g_appLog;
LRESULT CALLBACK AppProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_ACTIVATEAPP) g_appLog.push_back(wp ? "app on" : "app off");
  if (m == WM_ACTIVATE) g_appLog.push_back(LOWORD(wp) ? "active" : "inactive");
  if (m == WM_SYSCOLORCHANGE) g_appLog.push_back("colours");
  return DefWindowProc(h, m, wp, lp);
}

class SessionTest : public QzDriverTest {};

TEST_F(SessionTest, SwitchingApplicationsAndChangingColours) {
  WNDCLASS wc{};
  wc.lpfnWndProc = AppProc;
  wc.lpszClassName = "QzApp";
  RegisterClass(&wc);
  HWND main = CreateWindowEx(0, "QzApp", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 9, 9, 0, 0, 0, nullptr);
  g_appLog.clear();
  QzDriverSwitchApplication(true);
  EXPECT_EQ(GetActiveWindow(), 0u);
  QzDriverSwitchApplication(false);
  EXPECT_EQ(GetActiveWindow(), main);
  QzDriverChangeSysColor(COLOR_BTNFACE, RGB(1, 1, 1));
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(1, 1, 1));
  EXPECT_EQ(g_appLog, (std::vector<std::string>{"app off", "inactive", "app on", "active", "colours"}));
}

}  // namespace
