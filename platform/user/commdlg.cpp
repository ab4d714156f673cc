// Common dialogs. The answer comes from the driver; an enabled hook sees a
// hidden dialog window with WM_INITDIALOG and the notifications of the
// platform, and may refuse a chosen file name.
#include <algorithm>
#include <cstring>

#include "../driver/driverint.h"
#include "rsrc.h"
#include "userint.h"

namespace qz {
namespace {
DWORD g_lastError = 0;

HWND MakeHookWindow(HWND owner, const char* title, LPOFNHOOKPROC hook, LPARAM param) {
  QzDialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  t.cx = 200, t.cy = 100;
  t.title = title ? title : "";
  QzDialogItem edit;
  edit.className = "EDIT", edit.id = edt1, edit.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  QzDialogItem ok;
  ok.className = "BUTTON", ok.id = IDOK, ok.style = WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP;
  ok.text = "OK";
  QzDialogItem cancel;
  cancel.className = "BUTTON", cancel.id = IDCANCEL, cancel.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  cancel.text = "Cancel";
  QzDialogItem help;
  help.className = "BUTTON", help.id = pshHelp, help.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  help.text = "&Help";
  t.items = {edit, ok, cancel, help};
  return QzCreateDialogFromTemplate(t, 0, 0, owner, (DLGPROC)hook, param);
}

// Sends a notification the way an explorer-style hook receives it; TRUE when
// the hook answered nonzero through DWLP_MSGRESULT.
bool Notify(HWND dlg, UINT code, LPOPENFILENAME ofn) {
  if (!dlg) return false;
  OFNOTIFY n{};
  n.hdr.hwndFrom = dlg;
  n.hdr.code = code;
  n.lpOFN = ofn;
  n.pszFile = ofn ? ofn->lpstrFile : nullptr;
  Wnd* w = W(dlg);
  if (!w || !w->dlgProc) return false;
  w->msgResult = 0;
  INT_PTR r = w->dlgProc(dlg, WM_NOTIFY, 0, (LPARAM)&n);
  return (w = W(dlg)) && r && w->msgResult;
}

void Fill(LPOPENFILENAME ofn, const std::string& path, DWORD filterIndex) {
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) return;
  size_t n = std::min<size_t>(path.size(), ofn->nMaxFile - 1);
  std::memcpy(ofn->lpstrFile, path.data(), n);
  ofn->lpstrFile[n] = 0;
  size_t slash = path.find_last_of("\\/:");
  size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.find_last_of('.');
  ofn->nFileOffset = WORD(nameAt);
  ofn->nFileExtension = WORD(dot == std::string::npos || dot < nameAt ? path.size() : dot + 1);
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) {
    std::string t = path.substr(nameAt);
    size_t m = std::min<size_t>(t.size(), ofn->nMaxFileTitle - 1);
    std::memcpy(ofn->lpstrFileTitle, t.data(), m);
    ofn->lpstrFileTitle[m] = 0;
  }
  if (filterIndex) ofn->nFilterIndex = filterIndex;
}

BOOL FileDialog(LPOPENFILENAME ofn, bool save) {
  g_lastError = 0;
  if (!ofn) return FALSE;
  if (ofn->lStructSize != sizeof(OPENFILENAME)) {
    g_lastError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  std::string initial = ofn->lpstrFile ? std::string(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile)) : "";
  std::string title = ofn->lpstrTitle ? ofn->lpstrTitle : (save ? "Save As" : "Open");
  HWND hookWnd = 0;
  if ((ofn->Flags & OFN_ENABLEHOOK) && ofn->lpfnHook) {
    hookWnd = MakeHookWindow(ofn->hwndOwner, title.c_str(), ofn->lpfnHook, (LPARAM)ofn);
    if (ofn->Flags & OFN_EXPLORER) Notify(hookWnd, CDN_INITDONE, ofn);
  }
  BOOL result = FALSE;
  for (int round = 0; round < 64; ++round) {
    FileAnswer a = DriverFileDialog(save ? QzCommonDialogKind::Save : QzCommonDialogKind::Open, title, initial,
                                    ofn->Flags);
    if (!a.ok) break;
    std::string path = a.path;
    if (ofn->lpstrDefExt && *ofn->lpstrDefExt) {
      size_t slash = path.find_last_of("\\/:");
      size_t dot = path.find_last_of('.');
      if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) path += "." + std::string(ofn->lpstrDefExt);
    }
    if (ofn->lpstrFile && path.size() + 1 > ofn->nMaxFile) {
      g_lastError = FNERR_BUFFERTOOSMALL;
      if (ofn->nMaxFile >= 2) {
        ofn->lpstrFile[0] = char(path.size() + 1);
        ofn->lpstrFile[1] = char((path.size() + 1) >> 8);
      }
      break;
    }
    Fill(ofn, path, a.filterIndex);
    bool refused = false;
    if (hookWnd) {
      if (ofn->Flags & OFN_EXPLORER) {
        refused = Notify(hookWnd, CDN_FILEOK, ofn);
      } else if (Wnd* w = W(hookWnd); w && w->dlgProc) {
        refused = w->dlgProc(hookWnd, RegisterWindowMessage(FILEOKSTRING), 0, (LPARAM)ofn) != 0;
      }
    }
    if (!refused) {
      result = TRUE;
      break;
    }
  }
  if (!result && ofn->lpstrFile && ofn->nMaxFile && g_lastError == 0) {
    // a cancelled dialog leaves the caller's buffer as it was
    size_t n = std::min<size_t>(initial.size(), ofn->nMaxFile - 1);
    std::memcpy(ofn->lpstrFile, initial.data(), n);
    ofn->lpstrFile[n] = 0;
  }
  if (hookWnd && IsWindow(hookWnd)) DestroyWindow(hookWnd);
  return result;
}
}  // namespace

void ResetCommonDialogs() { g_lastError = 0; }
}  // namespace qz

using namespace qz;

BOOL GetOpenFileName(LPOPENFILENAME ofn) { return FileDialog(ofn, false); }
BOOL GetSaveFileName(LPOPENFILENAME ofn) { return FileDialog(ofn, true); }

short GetFileTitle(LPCSTR file, LPSTR title, WORD size) {
  if (!file) return -1;
  std::string f = file;
  size_t slash = f.find_last_of("\\/:");
  std::string t = slash == std::string::npos ? f : f.substr(slash + 1);
  if (!title || size == 0) return short(t.size() + 1);
  if (t.size() + 1 > size) return short(t.size() + 1);
  std::memcpy(title, t.c_str(), t.size() + 1);
  return 0;
}

BOOL ChooseFont(LPCHOOSEFONT cf) {
  g_lastError = 0;
  if (!cf || cf->lStructSize != sizeof(CHOOSEFONT) || !cf->lpLogFont) {
    g_lastError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  HWND hookWnd = 0;
  if ((cf->Flags & CF_ENABLEHOOK) && cf->lpfnHook)
    hookWnd = MakeHookWindow(cf->hwndOwner, "Font", cf->lpfnHook, (LPARAM)cf);
  LOGFONT lf = *cf->lpLogFont;
  int size = cf->iPointSize;
  COLORREF color = cf->rgbColors;
  bool ok = DriverFontDialog(lf, size, color, cf->Flags);
  if (ok) {
    if ((cf->Flags & CF_LIMITSIZE) && (size < cf->nSizeMin * 10 || size > cf->nSizeMax * 10)) ok = false;
  }
  if (ok) {
    *cf->lpLogFont = lf;
    cf->iPointSize = size;
    if (cf->Flags & CF_EFFECTS) cf->rgbColors = color;
    cf->nFontType = 0x2000;  // SCREEN_FONTTYPE
  }
  if (hookWnd && IsWindow(hookWnd)) DestroyWindow(hookWnd);
  return ok ? TRUE : FALSE;
}

BOOL ChooseColor(LPCHOOSECOLOR cc) {
  g_lastError = 0;
  if (!cc || cc->lStructSize != sizeof(CHOOSECOLOR)) {
    g_lastError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  HWND hookWnd = 0;
  if ((cc->Flags & CC_ENABLEHOOK) && cc->lpfnHook)
    hookWnd = MakeHookWindow(cc->hwndOwner, "Color", cc->lpfnHook, (LPARAM)cc);
  COLORREF c = (cc->Flags & CC_RGBINIT) ? cc->rgbResult : 0;
  bool ok = DriverColorDialog(c, cc->Flags);
  if (ok) cc->rgbResult = c & 0x00FFFFFF;
  if (hookWnd && IsWindow(hookWnd)) DestroyWindow(hookWnd);
  return ok ? TRUE : FALSE;
}

static HGLOBAL MakeDevNames(const std::string& device) {
  std::string driver = "winspool", port = "LPT1:";
  size_t size = sizeof(DEVNAMES) + driver.size() + 1 + device.size() + 1 + port.size() + 1;
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, DWORD(size));
  auto* dn = g ? (DEVNAMES*)GlobalLock(g) : nullptr;
  if (!dn) return g;
  char* base = (char*)dn;
  size_t off = sizeof(DEVNAMES);
  dn->wDriverOffset = WORD(off);
  std::memcpy(base + off, driver.c_str(), driver.size() + 1);
  off += driver.size() + 1;
  dn->wDeviceOffset = WORD(off);
  std::memcpy(base + off, device.c_str(), device.size() + 1);
  off += device.size() + 1;
  dn->wOutputOffset = WORD(off);
  std::memcpy(base + off, port.c_str(), port.size() + 1);
  dn->wDefault = DN_DEFAULTPRN;
  GlobalUnlock(g);
  return g;
}

static std::string DevModeDevice(HGLOBAL dm) {
  std::string name;
  if (auto* p = dm ? (DEVMODE*)GlobalLock(dm) : nullptr) {
    name.assign(p->dmDeviceName, strnlen(p->dmDeviceName, CCHDEVICENAME));
    GlobalUnlock(dm);
  }
  return name;
}

BOOL PrintDlg(LPPRINTDLG pd) {
  g_lastError = 0;
  if (!pd || pd->lStructSize != sizeof(PRINTDLG)) {
    g_lastError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  QzPrintAnswer a;
  bool setup = (pd->Flags & PD_PRINTSETUP) != 0;
  bool ok;
  if (pd->Flags & PD_RETURNDEFAULT) {
    if (pd->hDevMode || pd->hDevNames) {
      g_lastError = CDERR_INITIALIZATION;  // the platform refuses existing printer data here
      return FALSE;
    }
    ok = true;
    a.device.clear();
  } else {
    a.fromPage = pd->nFromPage, a.toPage = pd->nToPage, a.copies = pd->nCopies ? pd->nCopies : 1;
    a.device = DevModeDevice(pd->hDevMode);
    HWND hookWnd = 0;
    LPOFNHOOKPROC hook = setup ? pd->lpfnSetupHook : pd->lpfnPrintHook;
    if (hook && (pd->Flags & (setup ? PD_ENABLESETUPHOOK : PD_ENABLEPRINTHOOK)))
      hookWnd = MakeHookWindow(pd->hwndOwner, setup ? "Print Setup" : "Print", hook, (LPARAM)pd);
    ok = DriverPrintDialog(a, setup, pd->Flags);
    if (hookWnd && IsWindow(hookWnd)) DestroyWindow(hookWnd);
  }
  if (!ok) return FALSE;
  std::string device = a.device.empty() ? std::string("Headless Printer") : a.device;
  if (!pd->hDevMode) pd->hDevMode = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODE));
  if (auto* dm = pd->hDevMode ? (DEVMODE*)GlobalLock(pd->hDevMode) : nullptr) {
    std::memset(dm->dmDeviceName, 0, CCHDEVICENAME);
    std::memcpy(dm->dmDeviceName, device.data(), std::min<size_t>(device.size(), CCHDEVICENAME - 1));
    dm->dmSize = sizeof(DEVMODE);
    dm->dmFields |= DM_ORIENTATION | DM_COPIES | DM_COLLATE;
    if (a.orientation) dm->dmOrientation = a.orientation;
    if (!dm->dmOrientation) dm->dmOrientation = DMORIENT_PORTRAIT;
    dm->dmCopies = short(a.copies);
    dm->dmCollate = (a.flags & PD_COLLATE) ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
    GlobalUnlock(pd->hDevMode);
  }
  if (pd->hDevNames) GlobalFree(pd->hDevNames);
  pd->hDevNames = MakeDevNames(device);
  if (!setup && !(pd->Flags & PD_RETURNDEFAULT)) {
    pd->Flags = (pd->Flags & ~(PD_PAGENUMS | PD_SELECTION | PD_COLLATE | PD_PRINTTOFILE)) |
                (a.flags & (PD_PAGENUMS | PD_SELECTION | PD_COLLATE | PD_PRINTTOFILE));
    pd->nFromPage = a.fromPage, pd->nToPage = a.toPage, pd->nCopies = a.copies;
  }
  if (pd->Flags & (PD_RETURNDC | PD_RETURNIC)) {
    DEVMODE* dm = (DEVMODE*)GlobalLock(pd->hDevMode);
    pd->hDC = (pd->Flags & PD_RETURNDC) ? CreateDC("winspool", device.c_str(), nullptr, dm)
                                         : CreateIC("winspool", device.c_str(), nullptr, dm);
    GlobalUnlock(pd->hDevMode);
  }
  return TRUE;
}

DWORD CommDlgExtendedError() { return g_lastError; }
