// Texts and numbers of the step dialogs, the two notices, and the look and
// focus of the description control 107 and of the qualifier controls.
#include "qzintnat.h"
#include "selectorapp.h"
#include "selerror.h"
#include "seldlg.h"
#include "seltext.h"

// The metrics of a control's font in its device context.
static TEXTMETRIC ControlTextMetrics(HWND control) {
  // A context from GetDC starts with the default system font, so the control's own font has to be
  // selected before measuring. WM_GETFONT answers null when the control uses the system font, and
  // then the default selection is already right.
  HDC dc = GetDC(control);
  HGDIOBJ old = 0;
  if (HFONT font = HFONT(SendMessage(control, WM_GETFONT, 0, 0))) old = SelectObject(dc, font);
  // Zeroed first, so that failed metrics stay zero; SetListTabStops and OnDescriptionUpdate test
  // for that before they divide.
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  if (old) SelectObject(dc, old);
  ReleaseDC(control, dc);
  return tm;
}

// Texts and numbers -------------------------------------------------------------------------------

BOOL CSelDlg::ParseNumber(CString text, double* value, WORD* decimals, BOOL allowMinus, BOOL allowDecimals) {
  // The leading :: picks the free function; without it the member would call itself without end.
  return ::ParseNumber(text, value, decimals, allowMinus, allowDecimals);
}

BOOL CSelDlg::StripThousands(CString text, CString& out) { return ::StripThousands(text, out); }

// SetListTabStops computes m_nFirstColumnChars from the list's width and font, so it has to run
// before texts are fitted for that list.
void CSelDlg::FitColumnText(CString text, CString& out) const { out = ::FitColumnText(text, m_nFirstColumnChars); }

// The control's present text goes into the format as the second argument, after `text`. A second
// call therefore works on the result of the first, not on the original wording.
BOOL CSelDlg::FormatControlText(WORD stringId, CString text, WORD controlId) {
  CWnd* control = GetDlgItem(controlId);
  if (!control) return SEL_FAIL(4243, 4290);
  CString current;
  control->GetWindowText(current);
  char buf[256] = {};
  StrGetFmtStrEx(SelResources().GetHandle(), MAKEINTRESOURCE(stringId), SELSTR_CONTROL_FORMAT, buf, 255, text,
                 current);
  if (!SetControlText(controlId, buf)) return SEL_FAIL(4355, 4291);
  return TRUE;
}

// Puts the tab stop at half the list's width. LB_SETTABSTOPS counts in quarters of the average
// character width, hence the factor 4: a client width of 300 pixels with 6-pixel characters gives
// 150 / 6 = 25 characters and a stop at 100.
BOOL CSelDlg::SetListTabStops(WORD controlId) {
  CWnd* list = GetDlgItem(controlId);
  if (!list) return SEL_FAIL(4406, 4400);
  RECT client{};
  list->GetClientRect(&client);
  TEXTMETRIC tm = ControlTextMetrics(list->m_hWnd);
  if (tm.tmAveCharWidth <= 0) return SEL_FAIL(4406, 4400);
  m_nFirstColumnChars = ((client.right - client.left) / 2) / tm.tmAveCharWidth;
  int stop = 4 * m_nFirstColumnChars;
  if (!list->SendMessage(LB_SETTABSTOPS, 1, LPARAM(&stop))) return SEL_FAIL(4406, 4400);
  return TRUE;
}

// Notices -----------------------------------------------------------------------------------------

static BOOL FillNotice(CQzStdDialog& notice, WORD staticId, WORD stringId, WORD missingAt) {
  notice.CQzStdDialog::ONINITDIALOG();
  CWnd* text = notice.GetDlgItem(staticId);
  if (!text) return SEL_FAIL(4243, missingAt);
  // CString::LoadString reads from the module set here, so this has to come before the load. The
  // setting stays in force after the notice is filled.
  AfxSetResourceHandle(SelResources().GetHandle());
  CString s;
  s.LoadString(stringId);
  text->SetWindowText(s);
  return TRUE;
}

BOOL CSelEmptyAddNoticeDlg::OnInitDialog() { return FillNotice(*this, 370, SELSTR_EMPTYADD_TEXT, 4240); }
BOOL CSelTooLongNoticeDlg::OnInitDialog() { return FillNotice(*this, 372, SELSTR_TOOLONG_TEXT, 4250); }

// The description control and the qualifier controls ---------------------------------------------

LRESULT CSelDlg::OnCtlColor(HDC dc, HWND control, UINT message) {
  // Windows sends WM_CTLCOLORSTATIC for a read-only or disabled edit control, so those do not get
  // past this test.
  if (message != WM_CTLCOLOREDIT || !control) return 0;
  WORD id = WORD(::GetDlgCtrlID(control));
  bool description = id == SELID_DESCRIPTION || (m_nTemplate == SELDLG_SAVED && id == 433);
  if (!description) return 0;
  // Gray text background on the light-gray stock brush.
  SetBkColor(dc, RGB(0xC2, 0xC2, 0xC2));
  // A stock brush needs no deleting, so it can be handed out on each message.
  return LRESULT(GetStockObject(LTGRAY_BRUSH));
}

// Shows the scroll bar when the text has more lines than fit whole. With a client height of 100
// and a line height of 16, 100 / 16 = 6 lines fit: six lines hide the bar, seven show it.
void CSelDlg::OnDescriptionUpdate() {
  CWnd* description = GetDlgItem(SELID_DESCRIPTION);
  if (!description) {
    SEL_PUSH_ERROR(4243, 4380);
    return;
  }
  LRESULT lines = description->SendMessage(EM_GETLINECOUNT);
  TEXTMETRIC tm = ControlTextMetrics(description->m_hWnd);
  RECT client{};
  description->GetClientRect(&client);
  bool scroll = tm.tmHeight > 0 && ((client.bottom - client.top) / tm.tmHeight) < lines;
  ShowScrollBar(description->m_hWnd, SB_VERT, scroll ? TRUE : FALSE);
}

BOOL CSelDlg::FocusControl(WORD id, WORD missingAt) {
  CWnd* control = GetDlgItem(id);
  if (!control) return SEL_FAIL(4243, missingAt);
  control->SetFocus();
  return TRUE;
}

// Shows the message first and moves the focus afterwards, since the message box takes the focus
// while it is open. The range 0 to -1 selects the whole text, so typing replaces the refused
// input. The answer is FALSE on every path, so a check can return this call directly.
BOOL CSelDlg::RefuseInput(WORD id, WORD edit, const LONG* argument) {
  char format[256] = {};
  LoadString(SelResources().GetHandle(), id, format, int(sizeof format));
  char text[1024] = {};
  // A message may name its bound twice (a range from minus to plus).
  if (argument) wsprintf(text, format, *argument, *argument);
  else wsprintf(text, "%s", format);
  STDMESSAGEBOX(QzNameOrId(static_cast<const char*>(text)), 0, 0);
  if (CWnd* control = GetDlgItem(edit)) {
    control->SetFocus();
    control->SendMessage(EM_SETSEL, 0, -1);
    control->SendMessage(EM_SCROLLCARET);
  }
  return FALSE;
}

void CSelDlg::OnDescriptionSetFocus() {
  // The description only shows text: the focus goes on to OK (or Cancel).
  CWnd* ok = GetDlgItem(IDOK);
  // A disabled OK button cannot take the focus, so Cancel gets it then, as it does when there is
  // no OK button.
  FocusControl(ok && ok->IsWindowEnabled() ? IDOK : IDCANCEL, 4260);
}

// The handler gets no control as argument, so it asks which one has the focus and passes the focus
// on to the button that belongs to it. A control other than the two text controls gives button 0
// and an error.
void CSelDlg::OnQualifierSetFocus() {
  CWnd* focus = CWnd::GetFocus();
  if (!focus) {
    SEL_PUSH_ERROR(4503, 4270);
    return;
  }
  WORD id = WORD(focus->GetDlgCtrlID());
  WORD button = id == SELID_MEASURE_TEXT ? SELID_MEASURE_BUTTON : id == SELID_QUALIFIERS ? SELID_QUALIFIER_BUTTON : 0;
  if (!button) {
    SEL_PUSH_ERROR(4504, 4271);
    return;
  }
  FocusControl(button, 4272);
}
