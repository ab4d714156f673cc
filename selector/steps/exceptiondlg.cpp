// The EXCEPTION step dialog.
#include "exceptiondlg.h"

#include <cstdio>
#include <string>

#include "escape.h"
#include "qzdbifaces.h"
#include "qzintnat.h"
#include "selectorapp.h"
#include "selerror.h"
#include "selinfo.h"

namespace {

// Turns a test on a measure's data into a description text and a QZ_SLLIMIT command for one
// selection step. A control change reaches ONCOMMAND, whose handler copies the controls into
// members through UpdateData and has a library function write the description. OK and preview run
// UpdateData, ValidateInput and BuildCommand in that order, because BuildCommand writes the number
// texts and decimals that ValidateInput stored. m_nTest says which half of the controls, members
// and command arguments counts: 0 for typed numbers, 1 for a second measure. That second measure
// and its index list exist only for test 1 and are given back when the test changes or the dialog
// ends.
typedef BOOL (*DescFillFunction)(const void* block, LPSTR buffer, INT size);
constexpr int kDescriptionSize = 1000;

// Indexed by the row of the operator combo, so the order must match the strings FillOperatorCombo
// adds. Rows 4 and 6, BT and OS, are the two that take a second number.
const char* const kOperatorWords[] = {"EQ", "LE", "GE", "NE", "BT", "GT", "OS", "LT"};
// Indexed by the row of the comparison combo. FillValueTestCombos adds operator string 7 and then
// string 5, which gives LT at row 0 and GT at row 1.
const char* const kComparisonWords[] = {"LT", "GT"};
const char* const kPartWords[] = {"A", "B", "AB"};

// A parsed number as the command writes it: no separators, "." before its
// decimals, as many decimals as were typed.
CString NumberText(double value, WORD places) {
  // CheckNumber has already held the value to ten digits before the point, so well over a hundred
  // characters remain for decimals, and snprintf cuts a longer text at 127. A value of 12.5 with 2
  // places gives 12.50.
  char text[128] = {};
  std::snprintf(text, sizeof text, "%.*f", int(places), value);
  return CString(text);
}

// Adds the quotes and the comma that follows, so the last argument of a list has to be written
// without it. Nothing is escaped here: text that may hold a quote must go through EscapedLiteral
// first.
std::string Quoted(const std::string& text) { return "'" + text + "',"; }

}  // namespace

std::unique_ptr<CQzStdDialog> MakeExceptionDialog(const StepDialogArgs& args) {
  return std::make_unique<CExceptionDlg>(args.model, args.newStep, args.node, args.edge, args.parent);
}

CExceptionDlg::CExceptionDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent)
    : CSelDlg(model, newStep, node, edge, SELDLG_EXCEPTION, parent) {
  // A constructor has no result, so failure travels in m_bInitFailed. When the base has already
  // failed, or there is no model, the step check is skipped.
  if (m_bInitFailed || !m_pSelInfo) return;
  DWORD steps = 0;
  if (!m_pSelInfo->GetAvailableSteps(&steps)) {
    m_bInitFailed = TRUE;
    SEL_PUSH_ERROR(4238, 8660);
  } else if (!(steps & SELSTEP_EXCEPTION)) {
    m_bInitFailed = TRUE;
    SEL_PUSH_ERROR(4545, 8661);
  }
}

CExceptionDlg::~CExceptionDlg() {
  // Covers a dialog destroyed without passing through OnOK or OnCancel. After FreeCompareMeasure
  // the list handle is 0, so the list is not destroyed twice.
  m_compare.ReleaseNode();
  if (m_hCompareList && DM_IsObj(m_hCompareList)) DM_ObjDestroy(m_hCompareList);
}

// When filling the controls, both halves are exchanged; when reading, only the half of the current
// test is. The members of the other test therefore keep their last texts while their controls are
// switched off.
void CExceptionDlg::DoDataExchange(CDataExchange* dx) {
  CSelDlg::DoDataExchange(dx);
  const BOOL reading = dx->m_bSaveAndValidate;
  // An emptied edit reads as 0.
  auto zeroWhenEmpty = [this](WORD id) {
    CWnd* edit = GetDlgItem(id);
    if (!edit) return;
    CString text;
    edit->GetWindowText(text);
    // Once the dialog is ready, every change of an edit refreshes the description and comes
    // through here, so clearing a box puts a 0 into it at once.
    if (text.IsEmpty()) edit->SetWindowText("0");
  };
  if (!reading || m_nTest == 0) {
    // Must come before IsRangeOperator is asked below, since that reads the row from this combo
    // and answers FALSE while it has no window.
    DDX_Control(dx, EXID_OPERATOR, m_operators);
    zeroWhenEmpty(EXID_FIRST);
    DDX_Text(dx, EXID_FIRST, m_strFirst);
    // With a one-number operator the second edit is not read, so m_strSecond keeps its text, at
    // first 10, until BT or OS is chosen.
    if (!reading || IsRangeOperator()) {
      zeroWhenEmpty(EXID_SECOND);
      DDX_Text(dx, EXID_SECOND, m_strSecond);
    }
  }
  if (!reading || m_nTest == 1) {
    DDX_Control(dx, EXID_COMPARISON, m_comparisons);
    DDX_Control(dx, EXID_PERCENT, m_percent);
    DDX_Control(dx, EXID_PART, m_parts);
    zeroWhenEmpty(EXID_COUNT);
    DDX_Text(dx, EXID_COUNT, m_strCount);
  }
  DDX_Check(dx, EXID_DROP_MISSING, m_bDropMissing);
}

// Fills the controls from the member defaults and builds the first description. Each failure turns
// input on again and pushes its own message; after InitStepDialog has succeeded, a failure also
// cancels the dialog.
BOOL CExceptionDlg::OnInitDialog() {
  EnableInput(FALSE);
  auto stop = [this](WORD message, WORD location) {
    EnableInput(TRUE);
    return SEL_FAIL(message, location);
  };
  // Goes to the base's OnCancel directly. No compare measure exists during initialisation, since
  // only the value radio and the measure button create one, so there is nothing for
  // FreeCompareMeasure to do.
  auto baseCancel = [&](WORD message, WORD location) {
    ResetQualifiers(TRUE);
    CSelDlg::OnCancel();
    return stop(message, location);
  };
  if (!InitStepDialog()) return stop(4644, 8560);
  ::CheckDlgButton(m_hWnd, EXID_NUMERIC, BST_CHECKED);
  ::CheckDlgButton(m_hWnd, EXID_VALUE, BST_UNCHECKED);
  if (!SetListTabStops(SELID_QUALIFIERS)) return baseCancel(4406, 8561);
  if (!FormatControlText(EXSTR_TITLE, m_strDimLongLabel, EXID_TITLE)) return baseCancel(4511, 8562);
  BOOL found = FALSE;
  CString measureDimension;
  // The call can succeed and still find no measure dimension, so the result and the flag are both
  // tested.
  if (!m_pSelInfo->FindMeasureDimension(&found, measureDimension, TRUE) || !found) return baseCancel(4347, 8563);
  WORD measures = 0;
  if (!m_pSelInfo->GetRelatedMeasureCount(&measures)) return baseCancel(4437, 8564);
  // Without a measure of this dimension there is nothing to compare with.
  if (measures == 0)
    if (CWnd* radio = GetDlgItem(EXID_VALUE)) radio->EnableWindow(FALSE);
  // The combos first: showing the controls asks for the operator.
  if (!FillOperatorCombo()) {
    OnCancel();
    return stop(4506, 8568);
  }
  if (!FillValueTestCombos()) {
    OnCancel();
    return stop(4507, 8569);
  }
  if (!ShowTestControls(FALSE)) return baseCancel(4356, 8566);
  if (!InitMeasureQualifiers(0)) return baseCancel(4346, 8567);
  UpdateData(FALSE);
  // Set after UpdateData(FALSE) on purpose: writing the edits raises EN_CHANGE, and each of those
  // would otherwise rebuild the description from half-filled controls. One build follows below,
  // from the members.
  m_bReady = TRUE;
  if (!UpdateDescription(FALSE)) {
    OnCancel();
    return stop(4395, 8570);
  }
  EnableInput(TRUE);
  return TRUE;
}

// True for row 4 (BT) and row 6 (OS). A combo without a window or without a selection, where
// GetCurSel gives -1, counts as a one-number operator.
BOOL CExceptionDlg::IsRangeOperator() const {
  if (!m_operators.m_hWnd) return FALSE;
  int row = m_operators.GetCurSel();
  return row == 4 || row == 6;
}

// The second edit and its label are on only when the numeric test is current and its operator
// takes a range. The number label follows the same answer: string 2103 for one number, 2104 for
// two.
BOOL CExceptionDlg::ShowSecondNumber(BOOL numericTest) {
  BOOL two = numericTest && IsRangeOperator();
  if (!EnableControl(EXID_SECOND, two) || !EnableControl(EXID_SECOND_LABEL, two)) return FALSE;
  char text[256] = {};
  LoadString(SelResources().GetHandle(), WORD(EXSTR_ONE_NUMBER + (two ? 1 : 0)), text, int(sizeof text));
  return SetControlText(EXID_NUMBER_LABEL, text);
}

// Turns one test's controls on and the other's off, stopping at the first that fails. The second
// number goes through ShowSecondNumber because the operator decides it: back on the numeric test
// with GT chosen it stays off, with BT it comes on.
BOOL CExceptionDlg::ShowTestControls(BOOL valueTest) {
  for (WORD id : {EXID_NUMBER_LABEL, EXID_FIRST, EXID_OPERATOR})
    if (!EnableControl(id, !valueTest)) return FALSE;
  if (!ShowSecondNumber(!valueTest)) return FALSE;
  for (WORD id : {EXID_PERCENT, EXID_PART, EXID_COMPARE_TEXT, EXID_COMPARE_BUTTON, EXID_COMPARISON, EXID_COUNT})
    if (!EnableControl(id, valueTest)) return FALSE;
  return TRUE;
}

// The row number is the only link between this combo and kOperatorWords, IsRangeOperator and the
// description block, so all eight strings must go in by ascending number and stay in that order.
BOOL CExceptionDlg::FillOperatorCombo() {
  m_operators.ResetContent();
  for (WORD i = 0; i < 8; ++i)
    if (!AddStringToCombo(WORD(EXSTR_OPERATORS + i), m_operators)) return SEL_FAIL(4427, 4180);
  // Row 5 is GT, the same row UpdateDescription falls back to when the combo has no window.
  if (m_operators.SetCurSel(5) < 0) return SEL_FAIL(4427, 4180);
  return TRUE;
}

// Fills three combos from one table. Their starting rows mean GT for the comparison, yes for the
// percentage and A for the part. A failure pushes two errors, the combo's own and then the one
// naming which combo failed.
BOOL CExceptionDlg::FillValueTestCombos() {
  struct Fill {
    CComboBox& box;
    std::initializer_list<WORD> strings;
    int row;
    WORD failAt, callerMessage;
  } fills[] = {{m_comparisons, {WORD(EXSTR_OPERATORS + 7), WORD(EXSTR_OPERATORS + 5)}, 1, 8570, 4424},
               {m_percent, {EXSTR_YES, EXSTR_NO}, 0, 4190, 4425},
               {m_parts, {EXSTR_PART_A, WORD(EXSTR_PART_A + 1), WORD(EXSTR_PART_A + 2)}, 0, 4200, 4426}};
  for (Fill& f : fills) {
    f.box.ResetContent();
    for (WORD id : f.strings)
      if (!AddStringToCombo(id, f.box)) {
        SEL_PUSH_ERROR(4427, f.failAt);
        return SEL_FAIL(f.callerMessage, 8370);
      }
    if (f.box.SetCurSel(f.row) < 0) {
      SEL_PUSH_ERROR(4427, f.failAt);
      return SEL_FAIL(f.callerMessage, 8370);
    }
  }
  return TRUE;
}

// The value and places are written before the range is checked, so callers may use them only after
// TRUE. On FALSE, RefuseInput has been given the message and the edit concerned, and callers just
// return.
BOOL CExceptionDlg::CheckNumber(const CString& text, WORD edit, BOOL minus, BOOL decimals, WORD outOfRange,
                                double* value, WORD* places) {
  if (!ParseNumber(text, value, places, minus, decimals)) return RefuseInput(EXMSG_NOT_A_NUMBER, edit);
  static const LONG kLimit = EXCEPTION_LIMIT;
  // The limit itself is allowed: 2000000000 passes and 2000000000.5 is refused, and the same holds
  // below zero.
  if (*value > EXCEPTION_LIMIT || *value < -double(EXCEPTION_LIMIT)) return RefuseInput(outOfRange, edit, &kLimit);
  return TRUE;
}

// Works on the texts in the members, so UpdateData(TRUE) must have run first. Besides accepting or
// refusing, it stores m_nDecimals and the number texts that BuildCommand puts into the command.
BOOL CExceptionDlg::ValidateInput() {
  // MFC takes its resources from this handle from here on; the setting is not put back on return.
  AfxSetResourceHandle(SelResources().GetHandle());
  double value = 0, second = 0;
  WORD places = 0, secondPlaces = 0;
  if (m_nTest == 1) {
    // Row 0 of this combo is the yes row. With it chosen a count of 12.5 is refused; with the no
    // row the same text passes and sets m_nDecimals to 1. A minus sign is not accepted in either
    // case.
    BOOL percent = m_percent.m_hWnd && m_percent.GetCurSel() == 0;
    // A count added to the other measure may have decimals; a percentage not.
    if (!CheckNumber(m_strCount, EXID_COUNT, FALSE, !percent, EXMSG_OUT_OF_RANGE, &value, &places)) return FALSE;
    m_nDecimals = places;
    m_strCountNumber = NumberText(value, places);
    return TRUE;
  }
  if (!IsRangeOperator()) {
    if (!CheckNumber(m_strFirst, EXID_FIRST, TRUE, TRUE, EXMSG_OUT_OF_RANGE, &value, &places)) return FALSE;
    m_nDecimals = places;
    m_strFirstNumber = NumberText(value, places);
    return TRUE;
  }
  if (!CheckNumber(m_strFirst, EXID_FIRST, TRUE, TRUE, EXMSG_FIRST_OUT_OF_RANGE, &value, &places)) return FALSE;
  if (!CheckNumber(m_strSecond, EXID_SECOND, TRUE, TRUE, EXMSG_SECOND_OUT_OF_RANGE, &second, &secondPlaces))
    return FALSE;
  // Equal numbers are accepted, so 10 and 10 pass while 10 and 5 are refused.
  if (second < value) return RefuseInput(EXMSG_SECOND_BELOW, EXID_FIRST);
  // The command has a single decimals argument for both numbers, so the larger count is used: 1.5
  // and 2.25 give 2. Each number's own text keeps the places typed for it.
  m_nDecimals = places > secondPlaces ? places : secondPlaces;
  m_strFirstNumber = NumberText(value, places);
  m_strSecondNumber = NumberText(second, secondPlaces);
  return TRUE;
}

// Fills m_desc, lets the library write the text into a buffer and shows it. Pass TRUE when the
// controls may be newer than the members and FALSE when the members are already current, as after
// a plain fill.
BOOL CExceptionDlg::UpdateDescription(BOOL fromControls) {
  if (fromControls) UpdateData(TRUE);
  CSelDescLibrary library;
  // The decorated name is that of a stdcall function with 12 bytes of arguments, which fits the
  // three 4-byte parameters of DescFillFunction; a changed signature changes this name too.
  if (!library.Bind("_ExceptionDescFillBuf@12", 8581, 8582)) return FALSE;
  auto fill = library.As<DescFillFunction>();
  CSelQualifierLabels labels;
  if (!CollectQualifierLabels(labels, 8583)) return FALSE;
  WORD hierarchy = 0;
  m_pSelInfo->GetCurHierarchy(&hierarchy);
  CString hierarchyLabel;
  if (hierarchy != 0 && !m_pSelInfo->GetHierarchyLabel(hierarchyLabel)) return SEL_FAIL(4313, 8584);

  m_desc.verb = m_nVerb;
  m_desc.longLabel = m_strDimLongLabel;
  // Points into a local string, or is nullptr when no hierarchy is current. It is cleared after
  // the call, because m_desc outlives this method.
  m_desc.hierarchyLabel = hierarchy != 0 ? static_cast<LPCSTR>(hierarchyLabel) : nullptr;
  m_desc.dropMissing = ::IsDlgButtonChecked(m_hWnd, EXID_DROP_MISSING) ? 1 : 0;
  m_desc.test = m_nTest;
  m_desc.measureLabel = m_measure.GetValueLabel();
  m_desc.dimensionLabels = &labels.dimensions;
  m_desc.valueLabels = &labels.values;
  m_desc.allLevels = IsAllLevelsSelected() ? 1 : 0;
  m_desc.selectedLevels = m_pSelectedLevels;
  // The fields of the other test keep what the last build gave them; they
  // point at members only.
  if (m_nTest == 1) {
    // Row 1 here and row 5 in the other branch both mean GT, the rows the combos start with.
    m_desc.comparison = m_comparisons.m_hWnd ? m_comparisons.GetCurSel() : 1;
    m_desc.part = m_parts.m_hWnd ? m_parts.GetCurSel() : 0;
    // Copied into a member because compareLabel is not cleared after the call, and the compare
    // measure it came from may be freed while m_desc still holds the pointer.
    m_strCompareLabel = m_compare.GetValueLabel();
    m_desc.compareLabel = m_strCompareLabel;
    m_desc.percent = m_percent.m_hWnd && m_percent.GetCurSel() == 0 ? 1 : 0;
    // The description shows the text as typed, whereas the command uses the number text made by
    // ValidateInput.
    m_desc.count = m_strCount;
  } else {
    m_desc.comparison = m_operators.m_hWnd ? m_operators.GetCurSel() : 5;
    m_desc.first = m_strFirst;
    m_desc.second = m_strSecond;
  }
  char buffer[kDescriptionSize] = {};
  BOOL ok = fill(&m_desc, buffer, kDescriptionSize);
  // What lives for the call only is not kept.
  m_desc.hierarchyLabel = m_desc.measureLabel = nullptr;
  m_desc.dimensionLabels = m_desc.valueLabels = m_desc.selectedLevels = nullptr;
  // Tested only after the pointers have been cleared, so a failed call leaves none of them behind
  // in m_desc either.
  if (!ok) return SEL_FAIL(4421, 8584);
  buffer[kDescriptionSize - 1] = '\0';
  m_strDescription = buffer;
  if (!SetControlTextStr(SELID_DESCRIPTION, m_strDescription)) return SEL_FAIL(4355, 8586);
  return TRUE;
}

// Needs a successful ValidateInput just before, for the number texts and m_nDecimals. m_strCommand
// is assigned at the very end, so a failure part-way leaves the previous command in place.
BOOL CExceptionDlg::BuildCommand() {
  if (!m_pEdgeNode) return SEL_FAIL(4134, 8590);
  CString hierarchy;
  if (!m_pSelInfo->GetHierarchyName(hierarchy)) return SEL_FAIL(4216, 8591);
  if (!BuildLevelArgument()) return SEL_FAIL(4316, 8592);
  // Verb 0 needs no check. When keep comes back FALSE the description is built again, and the verb
  // word is looked up only afterwards, so the command carries whatever m_nVerb holds by then.
  if (m_nVerb != 0) {
    BOOL keep = TRUE;
    if (!CheckEmptyAdd(&keep)) return SEL_FAIL(4248, 8593);
    if (!keep && !UpdateDescription(TRUE)) return SEL_FAIL(4428, 8594);
  }
  LPCSTR verb = SelVerbWord(m_nVerb);
  if (!verb) return SEL_FAIL(4309, 8595);
  std::string command = "call QZ_SLLIMIT('" + EscapedLiteral(m_strNodeName) + "','EXCEPTION','" +
                        verb + "','" + EscapedLiteral(hierarchy) + "'," + static_cast<LPCSTR>(m_strLevelArg) + ",";
  // No decimals is written as NA, not as 0.
  std::string decimals = m_nDecimals ? std::to_string(m_nDecimals) : "NA";
  if (m_nTest == 0) {
    int row = m_operators.m_hWnd ? m_operators.GetCurSel() : -1;
    // Unlike the description, the command takes no default row: an operator combo without a
    // selection gives -1 and stops here, before the row is used as an index.
    if (row < 0 || row >= 8) return SEL_FAIL(4393, 8430);
    bool range = row == 4 || row == 6;
    // Both branches write seven arguments, with NA where one does not apply, so the arguments
    // after them keep their positions. GT with 100 gives 'N','GT','100','NA','NA','NA','NA'.
    command += Quoted("N") + Quoted(kOperatorWords[row]) + Quoted(static_cast<LPCSTR>(m_strFirstNumber)) +
               Quoted(range ? static_cast<LPCSTR>(m_strSecondNumber) : "NA") + Quoted(decimals) + Quoted("NA") +
               Quoted("NA");
  } else {
    int comparison = m_comparisons.m_hWnd ? m_comparisons.GetCurSel() : -1;
    int part = m_parts.m_hWnd ? m_parts.GetCurSel() : -1;
    if (comparison < 0 || comparison > 1) return SEL_FAIL(4436, 8420);
    if (part < 0 || part > 2) return SEL_FAIL(4436, 8422);
    BOOL percent = m_percent.m_hWnd && m_percent.GetCurSel() == 0;
    command += Quoted("V") + Quoted(kComparisonWords[comparison]) + Quoted(static_cast<LPCSTR>(m_strCountNumber)) +
               Quoted("NA") + Quoted(decimals) + Quoted(percent ? "YES" : "NO") + Quoted(kPartWords[part]);
  }
  // Measure names come from the database and stored steps: escaped like
  // every literal.
  command += Quoted("YES") + Quoted(m_bDropMissing ? "YES" : "NO") + Quoted(EscapedLiteral(m_measure.GetValueName())) +
             "'" + (m_nTest == 1 ? EscapedLiteral(m_compare.GetValueName()) : std::string("NA")) + "'";
  CString text(command);
  // The qualifier part must be the last thing inside the call, so the closing bracket is added
  // only after it.
  if (!AppendQualifierTail(text)) return FALSE;
  text += ")";
  m_strCommand = text;
  return TRUE;
}

// Asks the database, by a script call, which measures go with the chosen one. The result depends
// on the current measure, so a list made for an earlier measure must be replaced. The caller owns
// the returned list.
DMHANDLE CExceptionDlg::ListCompareMeasures(LPCSTR measureDimension) {
  std::string script = "call QZ_VARGetList('" + EscapedLiteral(m_measure.GetValueName()) + "')";
  DMHANDLE selection = DMCreateScriptSel(script.c_str(), measureDimension, m_hTask);
  // The comma expression pushes the error and then returns 0 as the handle.
  if (!selection) return SEL_FAIL(4328, 8380), 0;
  DMHANDLE list = DMRunSelection(selection, "", "");
  // Destroyed before the list is looked at, so the selection is given back on the failing path as
  // well.
  SHORT destroyed = DM_SelDestroy(selection, 0);
  if (!list) return SEL_FAIL(4329, 8381), 0;
  if (destroyed != 0) {
    DM_ObjDestroy(list);
    return SEL_FAIL(4434, 8382), 0;
  }
  return list;
}

// Builds a one-entry index list from the measure's value and selects it on the measure's edge
// node. The list is only needed for the call and is destroyed whether or not the selection
// succeeded.
BOOL CExceptionDlg::ReselectMeasure() {
  IQzEdgeNode* edge = m_measure.GetEdgeNode();
  if (!edge) return FALSE;
  DMHANDLE dim = DM_DimRegister(m_pSelInfo->GetDbHandle(), m_measure.GetDimName(), 0);
  DMHANDLE one = dim ? DM_IndexListCreate(dim, 0, m_hTask) : 0;
  if (!one) return FALSE;
  BOOL ok = DM_IndexListInsert(one, -1, m_measure.GetValueIndex()) == 0 && edge->SELECTVALUES(one);
  DM_ObjDestroy(one);
  return ok;
}

// May be called repeatedly: the handle is set to 0 after the list is destroyed. The result tells
// only whether the node could be hidden; the release and the destruction go ahead regardless.
BOOL CExceptionDlg::FreeCompareMeasure() {
  BOOL hidden = m_compare.HideNode();
  m_compare.ReleaseNode();
  if (m_hCompareList && DM_IsObj(m_hCompareList)) DM_ObjDestroy(m_hCompareList);
  m_hCompareList = 0;
  return hidden;
}

BOOL CExceptionDlg::InitCompareMeasure() {
  if (!FreeCompareMeasure()) return SEL_FAIL(4467, 8389);
  BOOL found = FALSE;
  CString measureDimension;
  if (!m_pSelInfo->FindMeasureDimension(&found, measureDimension, TRUE) || !found) return SEL_FAIL(4347, 8390);
  // Kept in the member before Init uses it, so that if a later step fails the next
  // FreeCompareMeasure or the destructor still destroys it.
  m_hCompareList = ListCompareMeasures(measureDimension);
  if (!m_hCompareList) return SEL_FAIL(4348, 8391);
  if (!m_compare.Init(m_pSelInfo, measureDimension, TRUE, m_hCompareList, nullptr)) return SEL_FAIL(4348, 8392);
  // Both entries work on copies of the measure dimension's node, and the
  // database keeps one status per dimension: the compare measure's choice
  // must not become the measure dimension's selection, so the measure's own
  // value is chosen again last.
  if (!ReselectMeasure()) return SEL_FAIL(4364, 8395);
  CString label;
  if (!m_pSelInfo->GetValueLabelOf(m_compare.GetDimension(), m_compare.GetValueIndex(), label))
    return SEL_FAIL(4345, 8393);
  if (!SetControlTextStr(EXID_COMPARE_TEXT, label)) return SEL_FAIL(4355, 8394);
  return TRUE;
}

// Leaves the value test: the qualifier nodes and the compare measure are given back before the
// qualifiers are set up again.
void CExceptionDlg::OnNumericRadio() {
  if (m_nTest == 0) return;
  EnableInput(FALSE);
  auto fail = [this](WORD message, WORD location) {
    EnableInput(TRUE);
    SEL_PUSH_ERROR(message, location);
  };
  ShowTestControls(FALSE);
  ReleaseQualifierNodes();
  if (!ResetQualifiers(TRUE)) return fail(4466, 8440);
  FreeCompareMeasure();
  if (!InitMeasureQualifiers(0)) return fail(4346, 8441);
  // Runs while m_nTest is still 1, so the count typed for the value test is read and kept. The
  // description can then be built from the members alone.
  UpdateData(TRUE);
  m_nTest = 0;
  if (!UpdateDescription(FALSE)) return fail(4428, 8442);
  EnableInput(TRUE);
}

void CExceptionDlg::OnValueRadio() {
  if (m_nTest == 1) return;
  EnableInput(FALSE);
  auto fail = [this](WORD message, WORD location) {
    EnableInput(TRUE);
    SEL_PUSH_ERROR(message, location);
  };
  ShowTestControls(TRUE);
  BOOL found = FALSE;
  CString measureDimension;
  if (!m_pSelInfo->FindMeasureDimension(&found, measureDimension, TRUE) || !found) return fail(4347, 8450);
  ReleaseQualifierNodes();
  if (!ResetQualifiers(TRUE)) return fail(4466, 8453);
  // The measure entry offers the measures of this dimension itself.
  if (!InitMeasureQualifiers(0)) return fail(4346, 8453);
  if (!InitCompareMeasure()) return fail(4505, 8644);
  // Set only once the compare measure exists, because from here on the description asks it for its
  // label. The UpdateDescription call that follows reads the value test's controls for the same
  // reason.
  m_nTest = 1;
  if (!UpdateDescription(TRUE)) return fail(4428, 8455);
  EnableInput(TRUE);
}

void CExceptionDlg::Refresh(WORD location) {
  if (!UpdateDescription(TRUE)) SEL_PUSH_ERROR(4422, location);
}

// Closing the choice without confirming leaves everything as it was. In the value test a confirmed
// measure also needs a new compare measure, since the list of candidates was made for the old one.
void CExceptionDlg::OnMeasureButton() {
  OnChooseMeasure();
  BOOL confirmed = FALSE;
  m_pSelInfo->GetResult(&confirmed);
  if (!confirmed) return;
  if (m_nTest == 1) {
    EnableInput(FALSE);
    BOOL ok = InitCompareMeasure();
    EnableInput(TRUE);
    if (!ok) {
      SEL_PUSH_ERROR(4505, 8310);
      return;
    }
  }
  Refresh(8311);
}

void CExceptionDlg::OnCompareButton() {
  // FALSE means the choice itself failed; a user who backs out is seen in GetResult below.
  if (!ChooseQualifierValue(&m_compare, EXID_COMPARE_TEXT)) {
    SEL_PUSH_ERROR(4366, 8610);
    return;
  }
  BOOL confirmed = FALSE;
  m_pSelInfo->GetResult(&confirmed);
  if (confirmed) Refresh(8611);
}

void CExceptionDlg::OnQualifierButton() {
  OnChooseQualifiers();
  BOOL confirmed = FALSE;
  m_pSelInfo->GetResult(&confirmed);
  if (confirmed) Refresh(8320);
}

void CExceptionDlg::OnOK() {
  EnableInput(FALSE);
  // A refused number has already been reported through RefuseInput, so no error is pushed; a
  // command that cannot be built pushes one.
  if (!UpdateData(TRUE) || !ValidateInput()) {
    EnableInput(TRUE);
    return;
  }
  if (!BuildCommand()) {
    EnableInput(TRUE);
    SEL_PUSH_ERROR(4369, 8600);
    return;
  }
  CSelDlg::OnOK();
  // The base may return without having committed the step. The dialog then goes on, so the compare
  // measure and the qualifiers must stay.
  if (!m_bCommitted) {
    EnableInput(TRUE);
    return;
  }
  FreeCompareMeasure();
  if (!ResetQualifiers(TRUE)) SEL_PUSH_ERROR(4466, 8601);
  EnableInput(TRUE);
}

// Frees what this dialog added before the base ends it. OnInitDialog also comes here when filling
// the combos or the first description fails.
void CExceptionDlg::OnCancel() {
  FreeCompareMeasure();
  if (!ResetQualifiers(TRUE)) SEL_PUSH_ERROR(4466, 8470);
  CSelDlg::OnCancel();
}

// The step list gets the first look. A case whose notification does not match breaks out of the
// switch and reaches the base's handler, so only handled notifications return TRUE.
BOOL CExceptionDlg::ONCOMMAND(WORD id, WORD notification) {
  if (OnStepListNotify(id, notification, 8550, 4422, 8651)) return TRUE;
  switch (id) {
    case EXID_NUMERIC:
    case EXID_VALUE:
      if (notification != BN_CLICKED) break;
      if (id == EXID_NUMERIC) OnNumericRadio();
      else OnValueRadio();
      return TRUE;
    case EXID_OPERATOR:
      if (notification != CBN_SELCHANGE) break;
      EnableInput(FALSE);
      // The combo already reports the new row when CBN_SELCHANGE arrives, so changing from GT to
      // BT turns the second edit on here.
      ShowSecondNumber(TRUE);
      if (!UpdateDescription(TRUE)) SEL_PUSH_ERROR(4422, 8480);
      EnableInput(TRUE);
      return TRUE;
    case EXID_COMPARISON:
    case EXID_PERCENT:
    case EXID_PART:
      if (notification != CBN_SELCHANGE) break;
      if (id == EXID_COMPARISON) EnableInput(FALSE);
      Refresh(id == EXID_COMPARISON ? 8490 : id == EXID_PERCENT ? 8500 : 8510);
      if (id == EXID_COMPARISON) EnableInput(TRUE);
      return TRUE;
    case EXID_FIRST:
    case EXID_SECOND:
    case EXID_COUNT:
      if (notification != EN_CHANGE) break;
      if (m_bReady) Refresh(id == EXID_COUNT ? 8530 : 8300);
      return TRUE;
    case EXID_DROP_MISSING:
      if (notification != BN_CLICKED) break;
      Refresh(7090);
      return TRUE;
    case EXID_COMPARE_TEXT:
      if (notification != EN_SETFOCUS) break;
      // The compare text is only for show: focus passes on to the button that chooses the measure.
      FocusControl(EXID_COMPARE_BUTTON, 8630);
      return TRUE;
    case EXID_COMPARE_BUTTON:
      if (notification != BN_CLICKED) break;
      OnCompareButton();
      return TRUE;
    case SELID_MEASURE_BUTTON:
      if (notification != BN_CLICKED) break;
      OnMeasureButton();
      return TRUE;
    case SELID_QUALIFIER_BUTTON:
      if (notification != BN_CLICKED) break;
      OnQualifierButton();
      return TRUE;
    case SELID_PREVIEW:
      if (notification != BN_CLICKED) break;
      EnableInput(FALSE);
      if (UpdateData(TRUE) && ValidateInput()) {
        if (BuildCommand()) OnPreview();
        else SEL_PUSH_ERROR(4338, 8400);
      }
      EnableInput(TRUE);
      return TRUE;
    default:
      break;
  }
  // The action radios: the base's handler, where the focus tells the verb.
  return CSelDlg::ONCOMMAND(id, notification);
}

LRESULT CExceptionDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY) {
    LRESULT result = CSelDlg::WindowProc(msg, wp, lp);
    // A parent window receives WM_DESTROY before its children are destroyed, so the combos can
    // still be emptied at this point.
    for (CComboBox* box : {&m_operators, &m_comparisons, &m_parts, &m_percent})
      if (box->m_hWnd) box->ResetContent();
    return result;
  }
  return CSelDlg::WindowProc(msg, wp, lp);
}
