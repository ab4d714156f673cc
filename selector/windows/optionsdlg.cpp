// The selector's options dialog and the model's runner of it.
#include "optionsdlg.h"

#include <cstdint>
#include <cstdio>

#include "selectorapp.h"
#include "selerror.h"
#include "selinfo.h"

// Lets the user edit a model's display settings, enabled steps, label kind and maximum number of
// values. OnInitDialog copies the settings into members and controls, clicks change only those,
// and OnOK writes them back once ValidateMaximum has accepted the number. This table links each
// step box to its mask bit in both directions. RunOptionsDialog shows the dialog and records in
// the model whether it was accepted.
const OptionStepBox g_optionStepBoxes[11] = {
    {452, 0x8000}, {453, 0x0004}, {454, 0x0040}, {455, 0x0008}, {456, 0x0020}, {457, 0x0080},
    {458, 0x0010}, {459, 0x1000}, {460, 0x0200}, {461, 0x0800}, {465, 0x0400},
};

LONG OptionsReadMaximum(LPCSTR text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Accumulated as a magnitude that stops growing past the 32-bit range.
  long long magnitude = 0;
  // The negative limit is one larger than the positive one, and the cast comes before the negation
  // because -INT32_MIN does not fit in 32 bits. "3000000000" stops at 2147483647 and "-3000000000"
  // at -2147483648.
  const long long limit = negative ? -static_cast<long long>(INT32_MIN) : INT32_MAX;
  for (; *p >= '0' && *p <= '9'; ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > limit) magnitude = limit;
  }
  return LONG(negative ? -magnitude : magnitude);
}

COptionsDlg::COptionsDlg(CSelInfo* model) : CQzStdDialog(OPTDLG_TEMPLATE, nullptr), m_pSelInfo(model) {
  m_lMaximum = model ? model->GetMaxValues() : 0;
  // The longest value, -2147483648, needs 12 characters with its terminator.
  char text[16] = {};
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(m_lMaximum));
  m_strMaximum = text;
}

// Runs in both directions: the flags go out as 0 or 1 and come back the same way. The maximum is
// exchanged as plain text, so no number check happens here; ValidateMaximum does the parsing.
void COptionsDlg::DoDataExchange(CDataExchange* dx) {
  CQzStdDialog::DoDataExchange(dx);
  int values = m_bShowValueList ? 1 : 0, description = m_bShowDescription ? 1 : 0,
      asList = m_bDimensionsAsList ? 1 : 0;
  DDX_Check(dx, OPTID_SHOW_VALUES, values);
  DDX_Check(dx, OPTID_SHOW_DESCRIPTION, description);
  DDX_Check(dx, OPTID_DIMENSIONS_LIST, asList);
  DDX_Text(dx, OPTID_MAXIMUM, m_strMaximum);
  m_bShowValueList = values != 0;
  m_bShowDescription = description != 0;
  m_bDimensionsAsList = asList != 0;
}

namespace {
void CheckBox(CWnd* dialog, WORD id, BOOL on) {
  if (CWnd* box = dialog->GetDlgItem(id)) box->SendMessage(BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED);
}
// A missing control counts as unchecked.
BOOL IsChecked(CWnd* dialog, WORD id) {
  CWnd* box = dialog->GetDlgItem(id);
  return box && box->SendMessage(BM_GETCHECK) == BST_CHECKED;
}
}  // namespace

BOOL COptionsDlg::OnInitDialog() {
  // These three must be loaded before the base call, which copies them to the boxes; loaded later,
  // the boxes would show the FALSE set at construction.
  BOOL flag = FALSE;
  m_pSelInfo->GetShowValueList(&flag);
  m_bShowValueList = flag;
  m_pSelInfo->GetShowDescription(&flag);
  m_bShowDescription = flag;
  m_pSelInfo->GetDimensionsAsList(&flag);
  m_bDimensionsAsList = flag;
  // The framework's initialisation centres the dialog and exchanges the
  // three flags and the maximum's text into the controls.
  CQzStdDialog::OnInitDialog();
  m_pSelInfo->GetLibraryButton(&flag);
  CheckBox(this, OPTID_LIBRARY_BUTTON, flag);
  m_pSelInfo->GetListFunctionButton(&flag);
  CheckBox(this, OPTID_LIST_FUNCTION, flag);
  // Kinds 0, 1 and 2 each check one button. Any other value checks none and is written back
  // unchanged on OK unless a button is clicked.
  m_nLabelKind = m_pSelInfo->GetLabelKind();
  CheckBox(this, OPTID_LABEL_LONG, m_nLabelKind == 0);
  CheckBox(this, OPTID_LABEL_SHORT, m_nLabelKind == 1);
  CheckBox(this, OPTID_LABEL_NAME, m_nLabelKind == 2);
  DWORD mask = 0;
  m_pSelInfo->GetEnabledSteps(&mask);
  for (const OptionStepBox& box : g_optionStepBoxes) CheckBox(this, box.id, (mask & box.bit) != 0);
  SetDlgItemText(OPTID_MAXIMUM, m_strMaximum);
  return TRUE;
}

// Finds the chosen button by the keyboard focus, which a clicked radio button holds. If the focus
// is elsewhere, an error is pushed and the kind stays as it was.
void COptionsDlg::OnLabelKind() {
  CWnd* focus = CWnd::GetFocus();
  int id = focus ? focus->GetDlgCtrlID() : 0;
  switch (id) {
    case OPTID_LABEL_NAME: m_nLabelKind = 2; break;
    case OPTID_LABEL_SHORT: m_nLabelKind = 1; break;
    case OPTID_LABEL_LONG: m_nLabelKind = 0; break;
    default: SEL_PUSH_ERROR(4309, 11520);
  }
}

// Updates both maximum members even when it refuses the number, but never the model. With a
// minimum of 10, "5" is refused, and so is "abc", which reads as 0.
BOOL COptionsDlg::ValidateMaximum() {
  CString text;
  if (CWnd* edit = GetDlgItem(OPTID_MAXIMUM)) edit->GetWindowText(text);
  m_strMaximum = text;
  m_lMaximum = OptionsReadMaximum(m_strMaximum);
  LONG minimum = m_pSelInfo->GetMinValues();
  if (m_lMaximum >= minimum) return TRUE;
  char format[256] = {};
  LoadString(SelResources().GetHandle(), OPTSTR_MAXIMUM_TOO_SMALL, format, sizeof format);
  char message[512] = {};
  wsprintf(message, format, minimum);
  STDMESSAGEBOX(QzNameOrId(static_cast<const char*>(message)), 0, MB_OK);
  if (CWnd* edit = GetDlgItem(OPTID_MAXIMUM)) {
    edit->SetFocus();
    // Selects the whole text so that typing replaces the refused number.
    edit->SendMessage(EM_SETSEL, 0, -1);
  }
  return FALSE;
}

void COptionsDlg::OnOK() {
  // The maximum is checked first: a refused one leaves the model as it was,
  // so a Cancel after it changes nothing.
  if (!ValidateMaximum()) return;
  UpdateData(TRUE);
  m_pSelInfo->SetShowValueList(m_bShowValueList);
  m_pSelInfo->SetShowDescription(m_bShowDescription);
  m_pSelInfo->SetDimensionsAsList(m_bDimensionsAsList);
  m_pSelInfo->SetLabelKind(m_nLabelKind);
  m_pSelInfo->SetListFunctionButton(IsChecked(this, OPTID_LIST_FUNCTION));
  m_pSelInfo->SetLibraryButton(IsChecked(this, OPTID_LIBRARY_BUTTON));
  // Rebuilt from zero, so only bits in the table can be set: boxes 452 and 454 alone give 0x8000 |
  // 0x0040 = 0x8040.
  DWORD mask = 0;
  for (const OptionStepBox& box : g_optionStepBoxes)
    if (IsChecked(this, box.id)) mask |= box.bit;
  m_pSelInfo->SetEnabledSteps(mask);
  m_pSelInfo->SetMaxValues(m_lMaximum);
  EndDialog(IDOK);
}

void COptionsDlg::OnCancel() { CQzStdDialog::OnCancel(); }

BOOL COptionsDlg::ONCOMMAND(WORD id, WORD notification) {
  if (notification == BN_CLICKED) {
    switch (id) {
      case OPTID_SHOW_VALUES: m_bShowValueList = IsChecked(this, id); return TRUE;
      case OPTID_SHOW_DESCRIPTION: m_bShowDescription = IsChecked(this, id); return TRUE;
      case OPTID_DIMENSIONS_LIST: m_bDimensionsAsList = IsChecked(this, id); return TRUE;
      case OPTID_LABEL_LONG:
      case OPTID_LABEL_SHORT:
      case OPTID_LABEL_NAME: OnLabelKind(); return TRUE;
      default: break;
    }
  }
  return CQzStdDialog::ONCOMMAND(id, notification);
}

// The return value is TRUE even after Cancel; acceptance is reported through SetResult. The
// resource handle is set before DOMODAL so that the template is looked up in the selector's
// resources.
BOOL CSelInfo::RunOptionsDialog() {
  COptionsDlg dialog(this);
  AfxSetResourceHandle(SelResources().GetHandle());
  SetResult(dialog.DOMODAL(OPTHELP_DIALOG) == IDOK);
  return TRUE;
}
