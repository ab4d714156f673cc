// The TOP/BOTTOM step dialog.
#include "topbottomdlg.h"

#include <cmath>
#include <string>

#include "escape.h"
#include "qzdbifaces.h"
#include "qzintnat.h"
#include "qzpropacc.h"
#include "selectorapp.h"
#include "selerror.h"
#include "selinfo.h"

namespace {

// Runs the dialog that picks the values with the highest or lowest figures of a measure and turns
// the choice into a QZ_SLLIMIT command. Changes in the controls go through ONCOMMAND to
// UpdateDescription, which exchanges the data and has a library export word the description. OK
// and Preview both go through PrepareStep, which validates, builds the command and writes the
// node's sort flag, in that order. The flag belongs to the node, not to the dialog, so Preview
// puts it back at once and Cancel does so after a refused commit.
typedef int (*DescFillFunction)(const void* block, LPSTR buffer, int size);
constexpr int kDescriptionSize = 1000;

// The zeroed buffer makes an unloadable string come back empty, which FillUnitLists treats as an
// error.
CString LoadSelString(WORD id) {
  char buf[256] = {};
  LoadString(SelResources().GetHandle(), id, buf, int(sizeof buf));
  return CString(buf);
}

// The count as the command writes it: the parsed whole number, without
// separators or leading zeros.
std::string CountText(double value) { return std::to_string(static_cast<long long>(value)); }

}  // namespace

std::unique_ptr<CQzStdDialog> MakeTopBottomDialog(const StepDialogArgs& args) {
  return std::make_unique<CTopBottomDlg>(args.model, args.newStep, args.node, args.edge, args.parent);
}

CTopBottomDlg::CTopBottomDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent)
    : CSelDlg(model, newStep, node, edge, SELDLG_TOPBOTTOM, parent) {
  m_nVerb = 0;
  // The base constructor may already have failed; its error then stands and the model is not asked
  // for the available steps.
  if (m_bInitFailed || !m_pSelInfo) return;
  DWORD steps = 0;
  if (!m_pSelInfo->GetAvailableSteps(&steps)) {
    m_bInitFailed = TRUE;
    SEL_PUSH_ERROR(4238, 7270);
  } else if (!(steps & SELSTEP_TOPBOTTOM)) {
    m_bInitFailed = TRUE;
    SEL_PUSH_ERROR(4545, 7271);
  }
}

void CTopBottomDlg::DoDataExchange(CDataExchange* dx) {
  CSelDlg::DoDataExchange(dx);
  DDX_Control(dx, TBID_BOTTOM_UNIT, m_bottomUnits);
  DDX_Control(dx, TBID_TOP_UNIT, m_topUnits);
  // An empty count edit reads as 0.
  for (WORD id : {TBID_TOP_COUNT, TBID_BOTTOM_COUNT}) {
    CWnd* edit = GetDlgItem(id);
    if (!edit) continue;
    CString text;
    edit->GetWindowText(text);
    // Has to come before the DDX_Text calls below, so that the members receive "0" and not an
    // empty string.
    if (text.IsEmpty()) edit->SetWindowText("0");
  }
  DDX_Text(dx, TBID_TOP_COUNT, m_strTopCount);
  DDX_Text(dx, TBID_BOTTOM_COUNT, m_strBottomCount);
  DDX_Check(dx, TBID_OPTION_A, m_bOptionA);
  DDX_Check(dx, TBID_OPTION_B, m_bOptionB);
  DDX_Check(dx, TBID_KEEP_SORT, m_bKeepSort);
}

BOOL CTopBottomDlg::OnInitDialog() {
  EnableInput(FALSE);
  // For failures that need no clean-up here or have already been cleaned up: input comes back on
  // and the error is pushed.
  auto stop = [this](WORD message, WORD location) {
    EnableInput(TRUE);
    return SEL_FAIL(message, location);
  };
  // For failures after the qualifiers are set up: this class's OnCancel resets them before the
  // base cancels.
  auto cancel = [this](WORD message, WORD location) {
    OnCancel();
    EnableInput(TRUE);
    return SEL_FAIL(message, location);
  };
  if (!InitStepDialog()) return stop(4644, 7220);
  if (!SetListTabStops(SELID_QUALIFIERS)) {
    // The base's OnCancel is called directly because no measure qualifiers have been set up yet.
    CSelDlg::OnCancel();
    return stop(4406, 7221);
  }
  if (!InitMeasureQualifiers(0)) {
    // InitMeasureQualifiers may have stopped halfway, so whatever it built is reset before the
    // base cancels.
    ResetQualifiers(TRUE);
    CSelDlg::OnCancel();
    return stop(4346, 7222);
  }
  if (!FillUnitLists()) return cancel(4396, 7223);
  if (!UpdateTitle()) return cancel(4394, 7224);
  SetControlText(TBID_TOP_COUNT, m_strTopCount);
  SetControlText(TBID_BOTTOM_COUNT, m_strBottomCount);
  IQzObject* selection = nullptr;  // borrowed
  if (!m_pNode || !GETPROPOBJVAL(m_pNode, QzMemberId(SELNODE_SELECTION), &selection) || !selection)
    return stop(4619, 7225);
  BOOL16 sorted = FALSE;
  BOOL16 read = GETPROPBOOLVAL(selection, QzMemberId(SELOBJ_SORTED), &sorted);
  if (!read) return stop(4154, 7226);
  // Kept as the value to restore: Preview and Cancel write it back to the node. The keep-sort box
  // can only be used when the node was sorted at opening.
  m_bNodeSorted = sorted ? TRUE : FALSE;
  EnableControl(TBID_KEEP_SORT, m_bNodeSorted);
  if (m_bNodeSorted) ::CheckDlgButton(m_hWnd, TBID_KEEP_SORT, BST_UNCHECKED);
  m_bKeepSort = FALSE;
  if (!UpdateDescription(FALSE)) return cancel(4395, 7227);
  EnableInput(TRUE);
  return TRUE;
}

BOOL CTopBottomDlg::FillUnitLists() {
  CString percentWord = LoadSelString(TBSTR_PERCENT);
  if (percentWord.IsEmpty()) return SEL_FAIL(4425, 7140);
  char percent[256] = {};
  StrGetFmtStrEx(SelResources().GetHandle(), MAKEINTRESOURCE(TBSTR_PERCENT_FALLBACK), SELSTR_CONTROL_FORMAT, percent,
                 255, percentWord, m_strDimLongLabel);
  // Each list owns three consecutive error locations. For the bottom list, 7144 is the values row,
  // 7145 the percent row and 7146 the preselection.
  struct List {
    CComboBox& box;
    WORD at;
  } lists[] = {{m_topUnits, 7141}, {m_bottomUnits, 7144}};
  for (List& l : lists) {
    l.box.ResetContent();
    // The row index carries the meaning: ValidateInput and BuildCommand take 0 as a number of
    // values and any other selection as percent, so the two rows must be added in this order.
    if (l.box.AddString(m_strDimLongLabel) < 0) return SEL_FAIL(4426, l.at);
    if (l.box.AddString(percent) < 0) return SEL_FAIL(4426, WORD(l.at + 1));
    if (l.box.SetCurSel(0) < 0) return SEL_FAIL(4510, WORD(l.at + 2));
  }
  return TRUE;
}

BOOL CTopBottomDlg::UpdateTitle() {
  if (!m_pEdgeNode) return SEL_FAIL(4355, 7000);
  // Actions 2 and 3 are limited by the number of values now selected, 0 and 1 by the start count.
  // ValidateInput uses the result as its upper limit, so the title must be updated whenever the
  // action changes.
  m_nMaxCount = m_nVerb >= 2 ? m_pEdgeNode->GETSELECTEDCOUNT() : m_pEdgeNode->GETSTARTCOUNT();
  char count[32] = {};
  wsprintf(count, "%li", m_nMaxCount);
  char title[256] = {};
  StrGetFmtStrEx(SelResources().GetHandle(), MAKEINTRESOURCE(TBSTR_TITLE_FALLBACK), TBSTR_TITLE_FORMAT, title, 255,
                 count, m_strDimLongLabel);
  if (!SetControlText(TBID_TITLE, title)) return SEL_FAIL(4355, 7000);
  return TRUE;
}

BOOL CTopBottomDlg::ParseCount(const CString& text, double* value) {
  WORD decimals = 0;
  return ParseNumber(text, value, &decimals, FALSE, FALSE);
}

// Always returns FALSE, so that a check can show its message and fail in one return statement.
BOOL CTopBottomDlg::Refuse(WORD id, WORD edit, const LONG* argument) {
  CString format = LoadSelString(id);
  char text[1024] = {};
  // With an argument the loaded message is itself the format. Without one it passes through "%s",
  // so a percent sign in it is printed as it stands.
  if (argument) wsprintf(text, format, *argument);
  else wsprintf(text, "%s", static_cast<LPCSTR>(format));
  STDMESSAGEBOX(QzNameOrId(static_cast<const char*>(text)), 0, 0);
  if (CWnd* control = GetDlgItem(edit)) {
    control->SetFocus();
    control->SendMessage(EM_SETSEL, 0, -1);
    control->SendMessage(EM_SCROLLCARET);
  }
  return FALSE;
}

// Checks the member strings, not the edits, because PrepareStep exchanges the data only
// afterwards. They are current because a change in a count edit runs UpdateDescription(TRUE) once
// the unit lists are filled.
BOOL CTopBottomDlg::ValidateInput() {
  if (!GetDlgItem(TBID_TOP_COUNT) || !GetDlgItem(TBID_BOTTOM_COUNT)) return SEL_FAIL(4134, 9080);
  static const LONG kHundred = 100;
  double top = 0, bottom = 0;
  if (!ParseCount(m_strTopCount, &top)) return Refuse(TBMSG_TOP_BAD, TBID_TOP_COUNT);
  int topUnit = m_topUnits.GetCurSel(), bottomUnit = m_bottomUnits.GetCurSel();
  // The limit depends on the unit. With m_nMaxCount at 40, a top count of 41 values is refused,
  // while 41 percent passes and 101 percent does not.
  if (topUnit == 0 && top > m_nMaxCount) return Refuse(TBMSG_TOP_OVER, TBID_TOP_COUNT, &m_nMaxCount);
  if (topUnit == 1 && top > 100) return Refuse(TBMSG_TOP_PERCENT_OVER, TBID_TOP_COUNT, &kHundred);
  if (!ParseCount(m_strBottomCount, &bottom)) return Refuse(TBMSG_BOTTOM_BAD, TBID_BOTTOM_COUNT);
  if (bottomUnit == 0 && bottom > m_nMaxCount) return Refuse(TBMSG_BOTTOM_OVER, TBID_BOTTOM_COUNT, &m_nMaxCount);
  if (bottomUnit == 1 && bottom > 100) return Refuse(TBMSG_BOTTOM_PERCENT_OVER, TBID_BOTTOM_COUNT, &kHundred);
  // One count may be 0, which leaves that end out, but two zeros would give BuildCommand no mode
  // to write.
  if (top == 0 && bottom == 0) return Refuse(TBMSG_BOTH_ZERO, TBID_TOP_COUNT);
  return TRUE;
}

BOOL CTopBottomDlg::UpdateDescription(BOOL fromControls) {
  if (fromControls) UpdateData(TRUE);
  if (!GetDlgItem(TBID_TOP_COUNT) || !GetDlgItem(TBID_BOTTOM_COUNT)) return SEL_FAIL(4134, 7230);
  HINSTANCE library = INTGetLibHandle("QZSELLNG");
  if (!library) return SEL_FAIL(4311, 7231);
  // Gives the library back on every return below, so fill must not be called after this scope
  // ends.
  struct Give {
    HINSTANCE h;
    ~Give() { FreeLibrary(h); }
  } give{library};
  auto fill = reinterpret_cast<DescFillFunction>(GetProcAddress(library, "_TopBotDescFillBuf@12"));
  if (!fill) return SEL_FAIL(4312, 7232);

  CPtrArray valueLabels, dimensionLabels;
  // CPtrArray does not delete what its elements point to, so the label copies are freed here.
  // Being declared after the arrays, this object is destroyed before them.
  struct Free {
    CPtrArray& a;
    CPtrArray& b;
    ~Free() {
      SelFreeTexts(a);
      SelFreeTexts(b);
    }
  } freeLabels{valueLabels, dimensionLabels};
  for (int i = 0; i < QualifierCount(); ++i) {
    CSelQualifier* entry = QualifierAt(i);
    if (!entry) return SEL_FAIL(4567, 7233);
    valueLabels.Add(new CString(entry->GetValueLabel()));
    dimensionLabels.Add(new CString(entry->GetDimLabel()));
  }
  // These numbers only choose between the short and the long label: 5 takes the long one, 1 or 0
  // the short one. A count that cannot be parsed is reported and stands as 1, while its typed text
  // still goes into the block.
  double top = 1, bottom = 1;
  if (!ParseCount(m_strTopCount, &top)) {
    Refuse(TBMSG_TOP_BAD, TBID_TOP_COUNT);
    top = 1;
  }
  if (!ParseCount(m_strBottomCount, &bottom)) {
    Refuse(TBMSG_BOTTOM_BAD, TBID_BOTTOM_COUNT);
    bottom = 1;
  }
  WORD hierarchy = 0;
  m_pSelInfo->GetCurHierarchy(&hierarchy);
  // Declared at function level because the block keeps a pointer into it until fill has returned.
  CString hierarchyLabel;
  if (hierarchy != 0 && !m_pSelInfo->GetHierarchyLabel(hierarchyLabel)) return SEL_FAIL(4313, 7234);

  m_desc.verb = m_nVerb;
  m_desc.topLabel = top > 1 ? static_cast<LPCSTR>(m_strDimLongLabel) : static_cast<LPCSTR>(m_strDimLabel);
  m_desc.bottomLabel = bottom > 1 ? static_cast<LPCSTR>(m_strDimLongLabel) : static_cast<LPCSTR>(m_strDimLabel);
  m_desc.hierarchyLabel = hierarchy != 0 ? static_cast<LPCSTR>(hierarchyLabel) : nullptr;
  m_desc.topCount = m_strTopCount;
  // Before the first data exchange the combo box has no window; the unit then counts as 0, values.
  m_desc.topUnit = m_topUnits.m_hWnd ? m_topUnits.GetCurSel() : 0;
  m_desc.bottomCount = m_strBottomCount;
  m_desc.bottomUnit = m_bottomUnits.m_hWnd ? m_bottomUnits.GetCurSel() : 0;
  m_desc.optionA = ::IsDlgButtonChecked(m_hWnd, TBID_OPTION_A) ? 1 : 0;
  m_desc.optionB = ::IsDlgButtonChecked(m_hWnd, TBID_OPTION_B) ? 1 : 0;
  m_desc.measureLabel = m_measure.GetValueLabel();
  m_desc.valueLabels = &valueLabels;
  m_desc.dimensionLabels = &dimensionLabels;
  m_desc.allLevels = HasLevels() && IsAllLevelsSelected() ? 1 : 0;
  m_desc.selectedLevels = m_pSelectedLevels;
  char buffer[kDescriptionSize] = {};
  int ok = fill(&m_desc, buffer, kDescriptionSize);
  m_desc = DescBlock{};  // valid during the call only
  if (!ok) return SEL_FAIL(4368, 7235);
  buffer[kDescriptionSize - 1] = '\0';
  m_strDescription = buffer;
  if (!SetControlTextStr(SELID_DESCRIPTION, m_strDescription)) return SEL_FAIL(4355, 7236);
  return TRUE;
}

BOOL CTopBottomDlg::BuildCommand() {
  CString hierarchy;
  if (!m_pSelInfo->GetHierarchyName(hierarchy)) return SEL_FAIL(4216, 7240);
  if (!BuildLevelArgument()) return SEL_FAIL(4316, 7241);
  // The check can switch the action, so it runs before the verb word is fetched. It also precedes
  // the rewriting of the counts below, since UpdateDescription(TRUE) reloads them from the edits.
  if (m_nVerb != 0) {
    BOOL keep = TRUE;
    if (!CheckEmptyAdd(&keep)) return SEL_FAIL(4248, 7242);
    if (!keep && !UpdateDescription(TRUE)) return SEL_FAIL(4395, 7243);
  }
  LPCSTR verb = SelVerbWord(m_nVerb);
  if (!verb) return SEL_FAIL(4309, 7244);
  // A count whose value is 0 is left out, however it was typed ("00").
  int mode = 0;
  std::string top = "NA", bottom = "NA";
  double value = 0;
  if (!ParseCount(m_strTopCount, &value)) return SEL_FAIL(4534, 7245);
  // Adds 1 for a top count and 2 for a bottom count, the sum being the index into kModes. Top
  // "007" with bottom "0" gives mode 1, "TOP", with counts "7" and "NA"; 5 and 3 give mode 3,
  // "TOPBOTTOM".
  if (value != 0) {
    mode += 1;
    top = CountText(value);
    m_strTopCount = top.c_str();
  }
  if (!ParseCount(m_strBottomCount, &value)) return SEL_FAIL(4534, 7246);
  if (value != 0) {
    mode += 2;
    bottom = CountText(value);
    m_strBottomCount = bottom.c_str();
  }
  static const char* const kModes[] = {nullptr, "TOP", "BOTTOM", "TOPBOTTOM"};
  if (mode == 0) return SEL_FAIL(4393, 7247);
  auto yesNo = [](bool on) { return on ? "YES" : "NO"; };
  // The arguments are positional. Names are escaped because they stand inside quotes; the level
  // argument goes in without quotes, just as BuildLevelArgument left it. The closing parenthesis
  // waits until the qualifiers have been appended.
  std::string command = "call QZ_SLLIMIT('" + EscapedLiteral(m_strNodeName) + "','EXTREME','" + verb + "','" +
                        EscapedLiteral(hierarchy) + "'," + static_cast<LPCSTR>(m_strLevelArg) + ",'" + kModes[mode] +
                        "','" + top + "','" + yesNo(m_topUnits.GetCurSel() != 0) + "','" + bottom + "','" +
                        yesNo(m_bottomUnits.GetCurSel() != 0) + "','" + yesNo(m_bOptionA != 0) + "','" +
                        yesNo(m_bOptionB != 0) + "','" + EscapedLiteral(m_measure.GetValueName()) + "'";
  CString text(command);
  if (!AppendQualifierTail(text)) return FALSE;
  text += ")";
  m_strCommand = text;
  return TRUE;
}

BOOL CTopBottomDlg::WriteSortFlag(BOOL16 value, bool* noSelection) {
  *noSelection = false;
  IQzObject* selection = nullptr;  // borrowed
  if (!m_pNode || !GETPROPOBJVAL(m_pNode, QzMemberId(SELNODE_SELECTION), &selection) || !selection) {
    *noSelection = true;
    return FALSE;
  }
  // A failure is remembered but does not stop the sequence, so the closing INITCOPY(1, 1) is still
  // reached when the write fails.
  BOOL ok = m_pEdgeNode && m_pEdgeNode->INITCOPY(0, 0);
  ok = SETPROPBOOLVAL(selection, QzMemberId(SELOBJ_SORTED), value) && ok;
  ok = m_pEdgeNode && m_pEdgeNode->INITCOPY(1, 1) && ok;
  return ok;
}

BOOL CTopBottomDlg::PrepareStep(WORD buildMessage, WORD buildAt, WORD noSelectionAt, WORD flagAt) {
  EnableInput(FALSE);
  auto stop = [this](WORD message, WORD location) {
    EnableInput(TRUE);
    if (message) SEL_PUSH_ERROR(message, location);
    return FALSE;
  };
  // Zero as message means that nothing is pushed here; a refused count has already shown its own
  // message box.
  if (!ValidateInput() || !UpdateData(TRUE)) return stop(0, 0);
  if (!BuildCommand()) return stop(buildMessage, buildAt);
  bool noSelection = false;
  // Comes last, so that a failed check or build leaves the node's flag untouched. On success input
  // stays off, and the caller must switch it on again.
  if (!WriteSortFlag(m_bKeepSort ? TRUE : FALSE, &noSelection))
    return noSelection ? stop(4619, noSelectionAt) : stop(4160, flagAt);
  return TRUE;
}

void CTopBottomDlg::OnOK() {
  if (!PrepareStep(4369, 7190, 7192, 7193)) return;
  // Set before the base commits, so that a Cancel after a refused commit knows there is a flag to
  // put back.
  m_bSortFlagWritten = TRUE;
  CSelDlg::OnOK();
  // After a refused commit the qualifiers are kept, so the user can correct the step and press OK
  // again.
  if (!m_bCommitted) {
    EnableInput(TRUE);
    return;
  }
  if (!ResetQualifiers(TRUE)) SEL_PUSH_ERROR(4466, 7191);
  EnableInput(TRUE);
}

void CTopBottomDlg::OnCancel() {
  if (m_bSortFlagWritten) {
    // A refused commit left the flag OK wrote: the node gets its own back.
    bool noSelection = false;
    if (!WriteSortFlag(m_bNodeSorted, &noSelection)) SEL_PUSH_ERROR(noSelection ? 4619 : 4160, 7201);
    m_bSortFlagWritten = FALSE;
  }
  if (!ResetQualifiers(TRUE)) SEL_PUSH_ERROR(4466, 7200);
  CSelDlg::OnCancel();
}

void CTopBottomDlg::OnTopBottomPreview() {
  if (!PrepareStep(4338, 7180, 7181, 7182)) return;
  OnPreview();
  bool noSelection = false;
  // The flag was written for the preview only, so the value read at opening goes back whatever the
  // preview did.
  if (!WriteSortFlag(m_bNodeSorted, &noSelection)) SEL_PUSH_ERROR(4160, 7183);
  EnableInput(TRUE);
}

BOOL CTopBottomDlg::RefreshAfter(WORD location) {
  if (UpdateDescription(TRUE)) return TRUE;
  return SEL_FAIL(4395, location);
}

void CTopBottomDlg::OnVerbClicked() {
  OnVerbRadio();
  // Each click on an action sets the box anew, overriding the user's earlier choice: checked for
  // actions 1 and 3, unchecked for 0 and 2. An unsorted node's box is left alone.
  if (m_bNodeSorted) ::CheckDlgButton(m_hWnd, TBID_KEEP_SORT, m_nVerb == 1 || m_nVerb == 3 ? BST_CHECKED : BST_UNCHECKED);
  if (!UpdateTitle()) SEL_PUSH_ERROR(4394, 7250);
}

void CTopBottomDlg::OnChooseMeasureClicked() {
  OnChooseMeasure();
  BOOL confirmed = FALSE;
  // The choosing dialog reports through the model whether it was confirmed; after a cancelled
  // choice the description still fits.
  m_pSelInfo->GetResult(&confirmed);
  if (confirmed) RefreshAfter(7150);
}

void CTopBottomDlg::OnChooseQualifiersClicked() {
  OnChooseQualifiers();
  BOOL confirmed = FALSE;
  m_pSelInfo->GetResult(&confirmed);
  if (confirmed && !UpdateDescription(TRUE)) SEL_PUSH_ERROR(4422, 7130);
}

void CTopBottomDlg::OnLevelDoubleClick() {
  EnableInput(FALSE);
  // The level selection is taken over first, because OnOK builds the level argument from it.
  OnLevelSelChange();
  OnOK();
  EnableInput(TRUE);
}

// A handled notification returns TRUE here; any other one breaks out of the switch and reaches the
// base class unchanged.
BOOL CTopBottomDlg::ONCOMMAND(WORD id, WORD notification) {
  switch (id) {
    case TBID_TOP_UNIT:
    case TBID_BOTTOM_UNIT:
      if (notification != CBN_SELCHANGE) break;
      RefreshAfter(id == TBID_TOP_UNIT ? 7070 : 7060);
      return TRUE;
    case TBID_OPTION_A:
    case TBID_OPTION_B:
      if (notification != BN_CLICKED) break;
      RefreshAfter(id == TBID_OPTION_A ? 7100 : 7090);
      return TRUE;
    case TBID_TOP_COUNT:
    case TBID_BOTTOM_COUNT:
      if (notification != EN_CHANGE) break;
      // Text set while the dialog comes up is described once it is up.
      if (m_pEdgeNode && m_topUnits.m_hWnd && m_topUnits.GetCount() > 0) RefreshAfter(7110);
      return TRUE;
    case SELID_LEVELS:
      if (notification == LBN_SELCHANGE) {
        EnableInput(FALSE);
        OnLevelSelChange();
        if (!UpdateDescription(TRUE)) SEL_PUSH_ERROR(4374, 7210);
        EnableInput(TRUE);
        return TRUE;
      }
      if (notification == LBN_DBLCLK) {
        OnLevelDoubleClick();
        return TRUE;
      }
      break;
    case SELID_HIERARCHIES:
      if (notification != LBN_SELCHANGE) break;
      EnableInput(FALSE);
      OnHierarchyChange();
      RefreshAfter(7261);
      EnableInput(TRUE);
      return TRUE;
    case SELID_MEASURE_BUTTON:
      if (notification != BN_CLICKED) break;
      OnChooseMeasureClicked();
      return TRUE;
    case SELID_QUALIFIER_BUTTON:
      if (notification != BN_CLICKED) break;
      OnChooseQualifiersClicked();
      return TRUE;
    case SELID_PREVIEW:
      if (notification != BN_CLICKED) break;
      OnTopBottomPreview();
      return TRUE;
    default:
      // Relies on the action buttons having consecutive ids from SELID_SELECT to SELID_REMOVE.
      if (notification == BN_CLICKED && id >= SELID_SELECT && id <= SELID_REMOVE) {
        OnVerbClicked();
        return TRUE;
      }
      break;
  }
  return CSelDlg::ONCOMMAND(id, notification);
}

LRESULT CTopBottomDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY) {
    LRESULT result = CSelDlg::WindowProc(msg, wp, lp);
    // Child windows still exist while their parent handles WM_DESTROY, so the lists can be emptied
    // even after the base has run. The handle test covers boxes that were never attached.
    if (m_topUnits.m_hWnd) m_topUnits.ResetContent();
    if (m_bottomUnits.m_hWnd) m_bottomUnits.ResetContent();
    return result;
  }
  return CSelDlg::WindowProc(msg, wp, lp);
}
