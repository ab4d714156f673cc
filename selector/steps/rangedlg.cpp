// The RANGE step dialog: construction, data exchange, initialisation, the
// handlers, the description and the command.
#include "rangedlg.h"

#include <cstdio>
#include <string>

#include "descfill.h"
#include "escape.h"
#include "qzdbifaces.h"
#include "qzeh.h"
#include "qzselslb.h"
#include "selectorapp.h"
#include "selerror.h"
#include "selinfo.h"
#include "stepcommand.h"

// A constructor cannot return a failure, so one is recorded in m_bInitFailed together with a
// pushed error. The dialog is refused when the model's step mask lacks SELSTEP_RANGE.
CRangeDlg::CRangeDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent)
    : CSelDlg(model, newStep, node, edge, SELDLG_RANGE, parent) {
  // Only the dimension's hierarchies: a range needs one.
  m_bHierarchyNoneRow = FALSE;
  // After a failure in the base there may be no model to ask, and its error is not covered by a
  // second one.
  if (m_bInitFailed || !m_pSelInfo) return;
  DWORD steps = 0;
  if (!m_pSelInfo->GetAvailableSteps(&steps)) {
    m_bInitFailed = TRUE;
    SEL_PUSH_ERROR(4238, 9100);
  } else if (!(steps & SELSTEP_RANGE)) {
    m_bInitFailed = TRUE;
    SEL_PUSH_ERROR(4545, 9101);
  }
}

// WM_DESTROY normally frees the lists first. This call then finds zeroed handles; it matters for a
// dialog whose window was never created.
CRangeDlg::~CRangeDlg() { DestroyLists(); }

void CRangeDlg::DoDataExchange(CDataExchange* dx) {
  CSelDlg::DoDataExchange(dx);
  DDX_Control(dx, RANGEID_LEVEL, m_levelCombo);
  // On saving, N is read for LATESTN only, so text left in the disabled edit cannot make the other
  // kinds fail.
  if (dx->m_bSaveAndValidate && m_nKind != kLatestN) return;
  CWnd* edit = GetDlgItem(RANGEID_COUNT);
  CString typed;
  if (edit) edit->GetWindowText(typed);
  // When a check is due, an empty edit is filled with the minimum instead of being refused: with
  // m_nCountMin at 1 the user sees 1 appear.
  if (dx->m_bSaveAndValidate && m_bCountCheck && typed.IsEmpty() && edit) {
    char text[32];
    std::snprintf(text, sizeof text, "%li", m_nCountMin);
    edit->SetWindowText(text);
    typed = text;
  }
  // An empty edit while typing leaves N as it was.
  if (!dx->m_bSaveAndValidate || !typed.IsEmpty()) DDX_Text(dx, RANGEID_COUNT, m_nCount);
  // The range test runs once each time it is armed: by OK, by the preview or by the edit losing
  // the focus. Ordinary typing passes without it.
  if (m_bCountCheck) {
    // Cleared first: a refused N must not make every later keystroke check.
    m_bCountCheck = FALSE;
    // MFC expects the check right after the DDX call of the same control, because a refusal puts
    // the focus back there and makes UpdateData return FALSE. For a level of 12 values, 1 to 12
    // pass and 13 is refused.
    DDV_MinMaxLong(dx, m_nCount, m_nCountMin, m_nCountMax);
  }
}

// The steps build on each other: the lists are attached before they are filled, the level combo is
// filled before the level script reads its selection, and the description comes last because it
// reads the values chosen in the lists.
BOOL CRangeDlg::OnInitDialog() {
  m_bStartRedraw = m_bEndRedraw = TRUE;
  if (!InitStepDialog()) return SEL_FAIL(4644, 9030);
  // Closes the dialog, then reports. The line number is the same for every call, so the location
  // code is what tells the steps apart.
  auto fail = [this](WORD message, WORD location) {
    OnCancel();
    return SelPushError(message, __FILE__, __LINE__, location), FALSE;
  };
  // Checks the button that matches m_nKind's initial value, kStartEnd.
  for (WORD id = RANGEID_LATESTN; id <= RANGEID_STARTEND; ++id)
    if (CWnd* radio = GetDlgItem(id)) radio->SendMessage(BM_SETCHECK, id == RANGEID_STARTEND ? BST_CHECKED : BST_UNCHECKED);
  WORD record = 0;
  // Only the success of the lookup counts here; the record number is not used.
  if (!m_pSelInfo->FindDimension(m_strNodeName, &record)) return fail(4341, 9031);
  SetControlText(RANGEID_COUNT_LABEL, m_strDimLabel);
  HWND start = ::GetDlgItem(m_hWnd, RANGEID_STARTLIST);
  if (!start || !m_startList.Attach(start)) return fail(4243, 9032);
  HWND end = ::GetDlgItem(m_hWnd, RANGEID_ENDLIST);
  if (!end || !m_endList.Attach(end)) return fail(4243, 9033);
  ShowKindControls();
  if (!FillLevelCombo()) return fail(4509, 9034);
  if (!LoadRangeLists(4493, 8870, 4496, 8871)) return fail(4494, 9035);
  SetControlText(RANGEID_DIMENSION, m_strDimLongLabel);
  if (!UpdateDescription(TRUE)) return fail(4428, 9036);
  m_bReady = TRUE;
  return TRUE;
}

// Matches labels and controls to m_nKind. LATESTN enables the count and the last-value text, START
// the start list and the last-value text, STARTEND both lists.
BOOL CRangeDlg::ShowKindControls() {
  char text[256] = {};
  HINSTANCE resources = SelResources().GetHandle();
  LoadString(resources, m_nKind == kStartEnd ? RANGESTR_TO_END : RANGESTR_TO_LAST, text, int(sizeof text));
  SetControlText(RANGEID_TO_LABEL, text);
  LoadString(resources, m_nKind == kLatestN ? RANGESTR_FROM_LATEST : RANGESTR_FROM_START, text, int(sizeof text));
  SetControlText(RANGEID_FROM_LABEL, text);
  BOOL ok = EnableControl(RANGEID_LAST_VALUE, m_nKind != kStartEnd);
  // The call stands before ok in each of these lines, so a control is still switched after an
  // earlier one failed.
  ok = EnableControl(RANGEID_ENDLIST, m_nKind == kStartEnd) && ok;
  ok = EnableControl(RANGEID_STARTLIST, m_nKind != kLatestN) && ok;
  ok = EnableControl(RANGEID_COUNT, m_nKind == kLatestN) && ok;
  ok = EnableControl(RANGEID_COUNT_LABEL, m_nKind == kLatestN) && ok;
  return ok;
}

// N is tested in DoDataExchange and the kind in BuildCommand, so nothing is left to check here.
BOOL CRangeDlg::ValidateInput() { return TRUE; }

BOOL CRangeDlg::UpdateDescription(BOOL exchange) {
  // The result is not looked at: after a refused exchange the text is built from the members as
  // they stand.
  if (exchange) UpdateData(TRUE);
  return SelWithDescription("_RangeDescFillBuf@12", 9070, 9071, [&](SelDescFill fill) -> BOOL {
    CString dimension, hierarchyLabel, level, startLabel, endLabel;
    // The flag is FALSE only for the latest 1; N = 2 and the other two kinds pass TRUE.
    if (!m_pSelInfo->GetDimensionLabel(dimension, !(m_nKind == kLatestN && m_nCount == 1))) return SEL_FAIL(4267, 9072);
    WORD hierarchy = 0;
    m_pSelInfo->GetCurHierarchy(&hierarchy);
    if (hierarchy != 0 && !m_pSelInfo->GetHierarchyLabel(hierarchyLabel)) return SEL_FAIL(4313, 9073);
    int row = m_levelCombo.m_hWnd ? m_levelCombo.GetCurSel() : CB_ERR;
    if (row < 0) return SEL_FAIL(4276, 9074);
    char levelText[256] = {};
    // CB_GETLBTEXT knows no buffer size, so the length is asked first. 255 characters and the
    // terminator just fit; a longer text is skipped and the level stays empty.
    if (m_levelCombo.SendMessage(CB_GETLBTEXTLEN, WPARAM(row)) < LRESULT(sizeof levelText))
      m_levelCombo.SendMessage(CB_GETLBTEXT, WPARAM(row), LPARAM(levelText));
    level = levelText;
    // The end label is needed for all three kinds, even where the end list is disabled.
    if (!GetChosenValueLabel(m_endList, endLabel)) return SEL_FAIL(4484, 9075);
    if (m_nKind != kLatestN && !GetChosenValueLabel(m_startList, startLabel)) return SEL_FAIL(4484, 9076);
    m_desc = {m_nVerb,
              dimension,
              hierarchy != 0 ? static_cast<LPCSTR>(hierarchyLabel) : nullptr,
              m_nKind,
              LONG(m_nCount),
              m_nKind != kLatestN ? static_cast<LPCSTR>(startLabel) : nullptr,
              endLabel,
              level};
    CString text;
    BOOL ok = fill(&m_desc, text);
    // The block is a member, but its pointers lead into local strings, so they are cleared before
    // those strings go.
    m_desc.dimensionLabel = m_desc.hierarchyLabel = m_desc.startLabel = m_desc.endLabel = m_desc.levelLabel = nullptr;
    if (!ok) return SEL_FAIL(4473, 9077);
    m_strDescription = text;
    if (!SetControlTextStr(SELID_DESCRIPTION, m_strDescription)) return SEL_FAIL(4355, 9078);
    return TRUE;
  });
}

BOOL CRangeDlg::BuildCommand() {
  if (!m_pEdgeNode) return SEL_FAIL(4134, 9060);
  CString hierarchy;
  if (!m_pSelInfo->GetHierarchyName(hierarchy)) return SEL_FAIL(4216, 9061);
  // Refreshes m_strLevelName, which goes into the command below.
  if (!ReadSelectedLevel()) return SEL_FAIL(4316, 9062);
  LPCSTR verb = nullptr;
  if (!SelStepVerbWord(*this, [this] { return UpdateDescription(TRUE); }, {4248, 9063, 4340, 9064, 4309, 9065}, &verb))
    return FALSE;
  // Arguments a kind does not use stay NA. LATESTN with N = 3 ends in 'LATESTN','3','NA','NA';
  // START and STARTEND leave the count at NA and send both value names.
  std::string kind, count = "NA", first = "NA", last = "NA";
  switch (m_nKind) {
    case kLatestN:
      kind = "LATESTN";
      count = std::to_string(m_nCount);
      break;
    case kStart:
    case kStartEnd: {
      kind = m_nKind == kStart ? "START" : "STARTEND";
      CString startName, endName;
      if (!GetChosenValueName(m_startList, startName)) return SEL_FAIL(4485, 9065);
      if (!GetChosenValueName(m_endList, endName)) return SEL_FAIL(4485, 9066);
      first = EscapedLiteral(startName);
      last = EscapedLiteral(endName);
      break;
    }
    default:
      return SEL_FAIL(4312, 9067);
  }
  // Names are escaped because a quote inside one would end the literal early. Kind and count need
  // no escaping: they are made above from fixed words and digits.
  std::string command = "call QZ_SLLIMIT('" + EscapedLiteral(m_strNodeName) + "', 'RANGE','" + verb + "','" +
                        EscapedLiteral(hierarchy) + "','" + EscapedLiteral(m_strLevelName) + "','" + kind + "','" +
                        count + "','" + first + "','" + last + "')";
  m_strCommand = command.c_str();
  return TRUE;
}

void CRangeDlg::OnOK() {
  EnableInput(FALSE);
  if (m_nKind == kLatestN) m_bCountCheck = TRUE;
  // FALSE means that N was refused; the dialog stays open for a correction.
  if (!UpdateData(TRUE)) {
    EnableInput(TRUE);
    return;
  }
  if (!BuildCommand()) {
    EnableInput(TRUE);
    SEL_PUSH_ERROR(4369, 9040);
    return;
  }
  CSelDlg::OnOK();
  EnableInput(TRUE);
}

void CRangeDlg::OnCancel() { CSelDlg::OnCancel(); }

void CRangeDlg::OnRangePreview() {
  EnableInput(FALSE);
  // The preview checks N as OK does: no preview of a count OK refuses.
  if (m_nKind == kLatestN) m_bCountCheck = TRUE;
  if (UpdateData(TRUE)) {
    if (BuildCommand()) OnPreview();
    else SEL_PUSH_ERROR(4369, 9050);
  }
  EnableInput(TRUE);
}

void CRangeDlg::OnKindChange() {
  EnableInput(FALSE);
  CWnd* focus = CWnd::GetFocus();
  // The kind is taken from the control with the focus, which a clicked radio button has. Any other
  // control is an error and leaves the kind unchanged.
  int id = focus ? focus->GetDlgCtrlID() : 0;
  if (id < RANGEID_LATESTN || id > RANGEID_STARTEND) {
    SEL_PUSH_ERROR(4309, 8940);
    EnableInput(TRUE);
    return;
  }
  // The radio ids run in the order of Kind: 322 - 321 = 1, which is kStart.
  m_nKind = id - RANGEID_LATESTN;
  // Must follow the new kind, since DoDataExchange reads N only when the kind is LATESTN.
  UpdateData(TRUE);
  ShowKindControls();
  m_bStartRedraw = m_nKind != kLatestN;
  m_bEndRedraw = m_nKind == kStartEnd;
  if (!UpdateDescription(TRUE)) SEL_PUSH_ERROR(4428, 8941);
  EnableInput(TRUE);
}

void CRangeDlg::OnLevelChange() {
  EnableInput(FALSE);
  // One evaluation serves both lists; the old level list goes once both
  // show the new one.
  DMHANDLE previous = 0;
  // On failure m_hLevelList and both lists keep their earlier values, so there is nothing to
  // destroy.
  if (!FetchLevelValues(&previous)) {
    SEL_PUSH_ERROR(4493, 8950);
  } else {
    BOOL filled = RefillRangeLists();
    if (previous && DM_IsObj(previous)) DM_ObjDestroy(previous);
    if (!filled) SEL_PUSH_ERROR(4476, 8951);
    else if (!UpdateDescription(TRUE)) SEL_PUSH_ERROR(4428, 8952);
  }
  EnableInput(TRUE);
}

void CRangeDlg::OnRangeHierarchyChange() {
  EnableInput(FALSE);
  m_bStartRedraw = m_bEndRedraw = FALSE;
  // The model's hierarchy has to change first: the level labels and then the level script are both
  // asked of the current one.
  OnHierarchyChange();
  if (!FillLevelCombo()) {
    SEL_PUSH_ERROR(4509, 9090);
  } else if (!LoadRangeLists(4493, 8870, 4496, 8871)) {
    SEL_PUSH_ERROR(4494, 9091);
  } else {
    ShowKindControls();
    if (!UpdateDescription(TRUE)) SEL_PUSH_ERROR(4428, 9092);
  }
  EnableInput(TRUE);
}

LRESULT CRangeDlg::OnListCurrent() {
  // The answer is the number of errors this notification pushed.
  int before = EH_GetNumErrors();
  if (!UpdateDescription(TRUE)) SEL_PUSH_ERROR(4428, 9038);
  return EH_GetNumErrors() - before;
}

void CRangeDlg::OnCountChange() {
  if (!m_bReady) return;
  if (!UpdateDescription(TRUE)) {
    SEL_PUSH_ERROR(4428, 8990);
    return;
  }
  SetControlText(RANGEID_COUNT_LABEL, m_nCount == 1 ? m_strDimLabel : m_strDimLongLabel);
}

BOOL CRangeDlg::ONCOMMAND(WORD id, WORD notification) {
  // Handled here and not passed on, because OnRangeHierarchyChange calls the base's
  // OnHierarchyChange itself.
  if (id == SELID_HIERARCHIES && notification == LBN_SELCHANGE) return OnRangeHierarchyChange(), TRUE;
  if (id == SELID_PREVIEW && notification == BN_CLICKED) return OnRangePreview(), TRUE;
  if (id == RANGEID_LEVEL && notification == CBN_SELCHANGE) return OnLevelChange(), TRUE;
  // LBN_SELCHANGE and CBN_SELCHANGE have the same value in Windows, so either kind of control is
  // served.
  if ((id == RANGEID_NOTIFY_A || id == RANGEID_NOTIFY_B) &&
      (notification == LBN_SELCHANGE || notification == CBN_SELCHANGE)) {
    if (!UpdateDescription(TRUE)) SEL_PUSH_ERROR(4428, id == RANGEID_NOTIFY_A ? 8960 : 8970);
    return TRUE;
  }
  if (id >= RANGEID_LATESTN && id <= RANGEID_STARTEND && notification == BN_CLICKED) return OnKindChange(), TRUE;
  if (id == RANGEID_COUNT && notification == EN_CHANGE) return OnCountChange(), TRUE;
  if (id == RANGEID_COUNT && notification == EN_KILLFOCUS) {
    // Leaving the edit for any control but Cancel tests N at once.
    UpdateDataFromFocus(&m_bCountCheck);
    return TRUE;
  }
  return CSelDlg::ONCOMMAND(id, notification);
}

LRESULT CRangeDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  // It does not matter which list sent this, as the description reads the chosen values anew.
  if (msg == SLN_CURRENT) return OnListCurrent();
  if (msg == WM_DESTROY) DestroyLists();
  return CSelDlg::WindowProc(msg, wp, lp);
}
