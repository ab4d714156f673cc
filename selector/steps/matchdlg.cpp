// The MATCH step dialog.
#include "matchdlg.h"

#include <string>

#include "descfill.h"
#include "escape.h"
#include "qzdbifaces.h"
#include "qzintnat.h"
#include "selerror.h"
#include "selinfo.h"
#include "stepcommand.h"

// Selects values by comparing them with a typed text, and keeps a description of the step in line
// with the controls. Text and option reach the members through UpdateData, while the kind of
// comparison is read straight from the combo box. BuildDescription lends these values to the
// description library; BuildCommand turns them into a MATCH call of QZ_SLLIMIT. OK and preview
// start disabled, follow whether the text is empty, and exchange the data again before they build
// the command.
CMatchDlg::CMatchDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent)
    : CSelDlg(model, newStep, node, edge, SELDLG_MATCH, parent) {}

void CMatchDlg::DoDataExchange(CDataExchange* dx) {
  CSelDlg::DoDataExchange(dx);
  DDX_Control(dx, MATCHID_KIND, m_kindCombo);
  DDX_Check(dx, MATCHID_OPTION, m_nOption);
  DDX_Text(dx, MATCHID_TEXT, m_strText);
  // Must directly follow the DDX_Text of the same field, because the check applies to the control
  // exchanged last. On saving, 50 characters pass; 51 bring up the message and make UpdateData
  // return FALSE.
  DDV_MaxChars(dx, m_strText, MATCH_MAX_TEXT);
  // This exchange also runs towards the control. BuildDescription therefore sets the copy along
  // with m_strDescription, so that loading the controls does not bring back an older text.
  DDX_Text(dx, SELID_DESCRIPTION, m_strDescriptionCopy);
}

BOOL CMatchDlg::OnInitDialog() {
  if (!InitStepDialog()) return FALSE;
  // Cancels the dialog before reporting. The line number pushed is the lambda's own, so the
  // location argument is what tells the callers apart.
  auto fail = [this](WORD message, WORD location) {
    OnCancel();
    return SelPushError(message, __FILE__, __LINE__, location), FALSE;
  };
  if (!FormatControlText(MATCHSTR_CAPTION_FORMAT, m_strDimLongLabel, MATCHID_CAPTION)) return fail(4511, 7610);
  CWnd* ok = GetDlgItem(IDOK);
  if (!ok) return fail(4243, 7611);
  // The text starts out empty, so there is nothing to match yet. OnTextUpdate enables both buttons
  // once something is typed.
  ok->EnableWindow(FALSE);
  CWnd* preview = GetDlgItem(MATCHID_PREVIEW);
  if (!preview) return fail(4243, 7612);
  preview->EnableWindow(FALSE);
  // Has to come before BuildDescription, which reads the combo's current row; an empty combo would
  // give it CB_ERR.
  if (!FillMatchKinds()) return fail(4398, 7613);
  if (!BuildDescription()) return fail(4399, 7614);
  if (!HasHierarchyControls()) CloseUpLayout();
  return TRUE;
}

// Closes the gap left where the hierarchy controls are absent. With the label's top at 100 and the
// option's at 160, the distance is 60: option and description move up by 60 and the dialog becomes
// 60 shorter. If one of the three controls is missing, the layout stays as it is.
void CMatchDlg::CloseUpLayout() {
  CWnd* caption = GetDlgItem(SELID_HIERARCHY_LABEL);
  CWnd* description = GetDlgItem(SELID_DESCRIPTION);
  CWnd* option = GetDlgItem(MATCHID_OPTION);
  if (!caption || !description || !option) return;
  CRect captionRect, descriptionRect, optionRect, dialogRect;
  caption->GetWindowRect(&captionRect);
  description->GetWindowRect(&descriptionRect);
  option->GetWindowRect(&optionRect);
  GetWindowRect(&dialogRect);
  int distance = optionRect.top - captionRect.top;
  for (auto [control, rect] : {std::pair<CWnd*, CRect*>{option, &optionRect}, {description, &descriptionRect}}) {
    CPoint topLeft(rect->left, rect->top - distance);
    // GetWindowRect gives screen coordinates, but a child control is moved in its parent's client
    // coordinates.
    ScreenToClient(&topLeft);
    control->MoveWindow(topLeft.x, topLeft.y, rect->Width(), rect->Height(), TRUE);
  }
  MoveWindow(dialogRect.left, dialogRect.top, dialogRect.Width(), dialogRect.Height() - distance, TRUE);
}

BOOL CMatchDlg::FillMatchKinds() {
  // Data exchange normally attaches the combo already; subclassing it a second time is avoided by
  // testing the window handle.
  if (!m_kindCombo.m_hWnd && !m_kindCombo.SubclassDlgItem(MATCHID_KIND, this)) return FALSE;
  m_kindCombo.ResetContent();
  // The row number later picks the word from kKinds in BuildCommand, so both must keep the same
  // order: string 2070 is row 0 and CONTAIN, 2073 is row 3 and EXACT.
  for (WORD id = MATCHSTR_FIRST_KIND; id < MATCHSTR_FIRST_KIND + 4; ++id)
    if (!AddStringToCombo(id, m_kindCombo)) return FALSE;
  return m_kindCombo.SetCurSel(0) != CB_ERR;
}

// SelWithDescription supplies the library function as fill, and the lambda does the rest: it sets
// up m_desc, calls fill, clears the borrowed pointers and shows the text.
BOOL CMatchDlg::BuildDescription() {
  return SelWithDescription("_MatchDescFillBuf@12", 7711, 7712, [&](SelDescFill fill) -> BOOL {
    WORD hierarchy = 0;
    m_pSelInfo->GetCurHierarchy(&hierarchy);
    CString hierarchyLabel;
    // Hierarchy number 0 means that there is none. The label is then not asked for, and the block
    // gets nullptr instead of an empty string.
    if (hierarchy != 0 && !m_pSelInfo->GetHierarchyLabel(hierarchyLabel)) return SEL_FAIL(4313, 7713);
    m_desc.verb = m_nVerb;
    m_desc.kind = m_kindCombo.m_hWnd ? m_kindCombo.GetCurSel() : 0;
    m_desc.longLabel = m_strDimLongLabel;
    m_desc.hierarchyLabel = hierarchy != 0 ? static_cast<LPCSTR>(hierarchyLabel) : nullptr;
    m_desc.text = m_strText;
    m_desc.option = m_nOption;
    m_desc.labelKind = m_pSelInfo->GetLabelKind();
    m_desc.allLevels = IsAllLevelsSelected();
    m_desc.levels = m_pSelectedLevels;
    CString text;
    BOOL ok = fill(&m_desc, text);
    // Cleared before the result is tested, so a failed fill leaves no pointers to the local label
    // behind either.
    m_desc.longLabel = m_desc.hierarchyLabel = m_desc.text = nullptr;  // valid during the call only
    m_desc.levels = nullptr;
    if (!ok) return SEL_FAIL(4402, 7714);
    m_strDescription = m_strDescriptionCopy = text;
    if (!SetControlTextStr(SELID_DESCRIPTION, m_strDescription)) return SEL_FAIL(4355, 7715);
    return TRUE;
  });
}

BOOL CMatchDlg::BuildCommand() {
  if (!m_pEdgeNode) return SEL_FAIL(4134, 7700);
  CString hierarchy;
  if (!m_pSelInfo->GetHierarchyName(hierarchy)) return SEL_FAIL(4216, 7701);
  if (!BuildLevelArgument()) return SEL_FAIL(4316, 7702);
  WORD labelKind = m_pSelInfo->GetLabelKind();
  // Names the texts to compare with: label kind 1 gives SHORT, 2 gives DIMVALUES, and any other
  // value falls back to LONG.
  const char* names = labelKind == 1 ? "SHORT" : labelKind == 2 ? "DIMVALUES" : "LONG";
  std::string command = "call QZ_SLLIMIT('" + EscapedLiteral(m_strNodeName) + "', 'MATCH', '";
  LPCSTR verb = nullptr;
  if (!SelStepVerbWord(*this, [this] { return BuildDescription(); }, {4248, 7703, 4399, 7704, 4400, 7705}, &verb))
    return FALSE;
  static const char* const kKinds[] = {"CONTAIN", "START", "END", "EXACT"};
  int kind = m_kindCombo.m_hWnd ? m_kindCombo.GetCurSel() : -1;
  // Also catches CB_ERR, which is -1, so kKinds is indexed with 0 to 3 only.
  if (kind < 0 || kind > 3) return SEL_FAIL(4401, 7704);
  command += verb;
  // With row 1, the option checked, label kind 2 and the text ab, the call ends in 'START', 'YES',
  // 'DIMVALUES', 'ab'). The level argument brings its own form and is not quoted here.
  command += "', '" + EscapedLiteral(hierarchy) + "', " + m_strLevelArg.str() + ", '" + kKinds[kind] + "', '" +
             (m_nOption ? "YES" : "NO") + "', '" + names + "', '" + EscapedLiteral(m_strText) + "')";
  m_strCommand = command.c_str();
  return TRUE;
}

void CMatchDlg::OnOK() {
  EnableInput(FALSE);
  // The command carries the text the edit shows: one that is too long is
  // refused here with the class library's message.
  if (!UpdateData(TRUE)) {
    EnableInput(TRUE);
    return;
  }
  // Runs after the exchange above, so the command holds the text now in the edit. If it fails, the
  // dialog stays open.
  if (BuildCommand()) {
    CSelDlg::OnOK();
    EnableInput(TRUE);
  } else {
    EnableInput(TRUE);
    SEL_PUSH_ERROR(4369, 7620);
  }
}

void CMatchDlg::OnCancel() { CSelDlg::OnCancel(); }

void CMatchDlg::OnMatchPreview() {
  // A text the edit refuses on saving is not previewed.
  if (UpdateData(TRUE)) PreviewBuiltCommand([this] { return BuildCommand(); }, 4338, 7730);
}

void CMatchDlg::OnTextUpdate() {
  // The exchange comes first, since both the emptiness test and the description read m_strText.
  // Blanks count as text and enable the buttons.
  UpdateData(TRUE);
  BOOL any = !m_strText.IsEmpty();
  CWnd* ok = GetDlgItem(IDOK);
  if (!ok) {
    SEL_PUSH_ERROR(4243, 7650);
    return;
  }
  ok->EnableWindow(any);
  CWnd* preview = GetDlgItem(MATCHID_PREVIEW);
  if (!preview) {
    SEL_PUSH_ERROR(4243, 7651);
    return;
  }
  preview->EnableWindow(any);
  if (!BuildDescription()) SEL_PUSH_ERROR(4399, 7652);
}

void CMatchDlg::Redescribe(WORD location, BOOL exchange) {
  // The verb buttons pass FALSE because their handler has already set m_nVerb itself.
  if (exchange) UpdateData(TRUE);
  if (!BuildDescription()) SEL_PUSH_ERROR(4399, location);
}

BOOL CMatchDlg::ONCOMMAND(WORD id, WORD notification) {
  // Radios 103..106 in their own handlers, in place of the base's.
  static const WORD kVerbLocations[] = {7690, 7660, 7670, 7680};
  if (notification == BN_CLICKED && id >= SELID_SELECT && id <= SELID_REMOVE) {
    m_nVerb = id - SELID_SELECT;
    Redescribe(kVerbLocations[id - SELID_SELECT], FALSE);
    return TRUE;
  }
  // The comma form returns TRUE even when the description fails: the message counts as handled and
  // does not reach the base.
  if (id == MATCHID_OPTION && notification == BN_CLICKED) return Redescribe(7630, TRUE), TRUE;
  if (id == MATCHID_KIND && notification == CBN_SELCHANGE) return Redescribe(7640, TRUE), TRUE;
  if (id == MATCHID_TEXT && notification == EN_UPDATE) return OnTextUpdate(), TRUE;
  if (id == MATCHID_PREVIEW && notification == BN_CLICKED) return OnMatchPreview(), TRUE;
  if (id == SELID_LEVELS && (notification == LBN_SELCHANGE || notification == LBN_DBLCLK)) {
    EnableInput(FALSE);
    // The base updates its selected levels before they are described, and a double-click goes on
    // to OnOK only after that.
    OnLevelSelChange();
    if (!BuildDescription()) SEL_PUSH_ERROR(4399, 7720);
    if (notification == LBN_DBLCLK) OnOK();
    EnableInput(TRUE);
    return TRUE;
  }
  if (id == SELID_HIERARCHIES && notification == LBN_SELCHANGE) {
    EnableInput(FALSE);
    // The model must already hold the new hierarchy, because BuildDescription asks it for the
    // number and the label.
    OnHierarchyChange();
    if (!BuildDescription()) SEL_PUSH_ERROR(4399, 7741);
    EnableInput(TRUE);
    return TRUE;
  }
  return CSelDlg::ONCOMMAND(id, notification);
}
