// CQzPopupList: a modal list that looks like a popup menu, with a dithered
// shadow, kept on the screen.
#include "qzdropservice.h"

namespace {

constexpr UINT kDlgSubclass = 0x11F0;  // the 3-D controls library's subclass query
constexpr DWORD kDestAndPattern = 0x00A000C9;

}  // namespace

CQzPopupList::CQzPopupList() : CDialog(QZPOPUPLIST_TEMPLATE, nullptr) {
  Init(POINT{0, 0}, nullptr, TRUE, GetSysColor(COLOR_MENU), GetSysColor(COLOR_MENUTEXT));
}

CQzPopupList::CQzPopupList(POINT point, const char* text, CWnd* parent) : CDialog(QZPOPUPLIST_TEMPLATE, parent) {
  Init(point, text, TRUE, GetSysColor(COLOR_MENU), GetSysColor(COLOR_MENUTEXT));
}

CQzPopupList::CQzPopupList(POINT point, const char* text, BOOL16 shadow, COLORREF background, COLORREF foreground,
                           CWnd* parent)
    : CDialog(QZPOPUPLIST_TEMPLATE, parent) {
  Init(point, text, shadow, background, foreground);
}

void CQzPopupList::Init(POINT point, const char* text, BOOL16 shadow, COLORREF background, COLORREF foreground) {
  m_pt[0] = SHORT(point.x), m_pt[1] = SHORT(point.y);
  m_strItems = text ? text : "";
  m_bShadow = shadow ? 1 : 0;
  m_cxShadow = m_cyShadow = shadow ? 6 : 0;
  m_crBack = background, m_crText = foreground;
  m_hbrBack = CreateSolidBrush(background);
  if (shadow) {
    // a checkerboard, rows padded to 16 bits
    static const BYTE rows[16] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
    m_hbmPattern = CreateBitmap(8, 8, 1, 1, rows);
    if (m_hbmPattern) m_hbrPattern = CreatePatternBrush(m_hbmPattern);
  }
}

CQzPopupList::~CQzPopupList() {
  if (m_hbrPattern) DeleteObject(m_hbrPattern);
  if (m_hbmPattern) DeleteObject(m_hbmPattern);
  if (m_hbrBack) DeleteObject(m_hbrBack);
}

BOOL CQzPopupList::OnInitDialog() {
  CDialog::OnInitDialog();
  RECT rc{};
  ::GetWindowRect(m_hWnd, &rc);
  LONG w = rc.right - rc.left, h = rc.bottom - rc.top;
  LONG x = m_pt[0], y = m_pt[1];
  LONG screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  if (x + m_cxShadow + w > screenW) x = screenW - m_cxShadow - w;
  if (y + m_cyShadow + h > screenH) y = screenH - m_cyShadow - h;
  ::MoveWindow(m_hWnd, int(x), int(y), int(w + m_cxShadow), int(h + m_cyShadow), FALSE);
  HWND list = ::GetDlgItem(m_hWnd, QZPOPUPLIST_LIST);
  size_t start = 0;
  while (start < m_strItems.size()) {
    size_t end = m_strItems.find('\n', start);
    std::string line = m_strItems.substr(start, end == std::string::npos ? std::string::npos : end - start);
    ::SendMessage(list, LB_ADDSTRING, 0, LPARAM(line.c_str()));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return TRUE;
}

void CQzPopupList::OnOK() {
  m_bClosing = 1;
  m_nChosen = SHORT(::SendMessage(::GetDlgItem(m_hWnd, QZPOPUPLIST_LIST), LB_GETCURSEL, 0, 0));
  CDialog::OnOK();
}

void CQzPopupList::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  CString chosen(m_strChosen);
  DDX_LBString(dx, QZPOPUPLIST_LIST, chosen);
  m_strChosen = chosen.str();
}

BOOL CQzPopupList::OnCommand(WPARAM wp, LPARAM lp) {
  if (LOWORD(wp) == QZPOPUPLIST_LIST) {
    if (HIWORD(wp) == LBN_DBLCLK) {
      OnOK();
      return TRUE;
    }
    if (HIWORD(wp) == LBN_KILLFOCUS) {
      if (!m_bClosing) EndDialog(IDCANCEL);
      return TRUE;
    }
  }
  return CDialog::OnCommand(wp, lp);
}

void CQzPopupList::NcPaint() {
  HDC dc = ::GetWindowDC(m_hWnd);
  if (!dc) return;
  RECT rc{};
  ::GetWindowRect(m_hWnd, &rc);
  int w = int(rc.right - rc.left), h = int(rc.bottom - rc.top);
  int cx = m_cxShadow, cy = m_cyShadow;
  if (m_bShadow && m_hbrPattern) {
    UnrealizeObject(m_hbrPattern);
    HGDIOBJ old = SelectObject(dc, m_hbrPattern);
    PatBlt(dc, cx, h - cy, w - cx, cy, kDestAndPattern);  // bottom band
    PatBlt(dc, w - cx, cy, cx, h - cy, kDestAndPattern);  // right band
    SelectObject(dc, old);
  }
  RECT frame{0, 0, w - cx, h - cy};
  FrameRect(dc, &frame, GetSysColorBrush(COLOR_WINDOWFRAME));
  ::ReleaseDC(m_hWnd, dc);
}

LRESULT CQzPopupList::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCCALCSIZE: {
      if (RECT* rc = reinterpret_cast<RECT*>(lp)) {
        rc->left += 1, rc->top += 1;
        rc->right -= m_cxShadow + 1, rc->bottom -= m_cyShadow + 1;
      }
      return 0;
    }
    case WM_NCPAINT:
      NcPaint();
      return 0;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
      SetTextColor(HDC(wp), m_crText);
      SetBkColor(HDC(wp), m_crBack);
      return LRESULT(m_hbrBack);
    case kDlgSubclass:
      if (lp) *reinterpret_cast<int*>(lp) = 0;  // leave the list flat
      return 0;
    default:
      return CDialog::WindowProc(msg, wp, lp);
  }
}
