// The FAMILY step dialog.
#include "familydlg.h"

#include <string>
#include <vector>

#include "escape.h"
#include "qzdbifaces.h"
#include "qzeh.h"
#include "qzintnat.h"
#include "selectorapp.h"
#include "selerror.h"
#include "selinfo.h"
#include "selinfo_util.h"
#include "stepdesc.h"

namespace {

// Builds a step that selects relatives of one value, as a description and a QZ_SLLIMIT command of
// kind FAMILY. HasLevels() splits the code: with levels, the list offers the hierarchy's levels
// and the command names them; without, it offers six fixed relations whose command words come from
// a resource library. In both cases row 0 stands for all and row r for entry r - 1. The value is
// chosen on a clone of the edge node, and PrepareWorkingNode must run before the list is filled,
// because the row texts depend on the value's level. Changes of value, rows or hierarchy end in
// BuildDescription; OK and preview go through BuildCommand.
constexpr int kDescriptionSize = 1000;
// Above this many values the step node reads its values in pages.
constexpr LONG kPagedValueCount = 300;
constexpr WORD kPagedMode = 5;
constexpr int kLevelTabStop = 100;

// The display texts of the relation rows 1..6 and the strings of their
// command words, in row order.
const WORD kRowTexts[] = {FAMILYSTR_ANCESTORS, FAMILYSTR_PARENT,      FAMILYSTR_SIBLINGS,
                          FAMILYSTR_CHILDREN,  FAMILYSTR_DESCENDANTS, FAMILYSTR_LEAVES};
// Entry i here and entry i of kRowTexts must mean the same relation. Moving one without the other
// would show one relation and send another.
const WORD kWordStrings[] = {2087, 2084, 2088, 2085, 2086, 2089};

// A whole string of a resource library, however long.
CString LoadWhole(HINSTANCE library, WORD id) {
  std::vector<char> buffer(256);
  for (;;) {
    int n = LoadString(library, id, buffer.data(), int(buffer.size()));
    // LoadString cuts a text to the buffer size less one, so a result of exactly that length may
    // be incomplete: 255 characters in 256 are loaded again with 512. A missing string gives 0 and
    // so an empty text.
    if (n < int(buffer.size()) - 1) return CString(buffer.data());
    buffer.resize(buffer.size() * 2);
  }
}

CString SelectorString(WORD id) { return LoadWhole(SelResources().GetHandle(), id); }

// The part of a row before its first tab.
CString FirstColumn(const CString& row) {
  std::string s = row.str();
  // For a row without a tab, find returns npos and substr gives the whole row.
  return CString(s.substr(0, s.find('\t')).c_str());
}

}  // namespace

std::unique_ptr<CQzStdDialog> MakeFamilyDialog(const StepDialogArgs& args) {
  return std::make_unique<CFamilyDlg>(args.model, args.newStep, args.node, args.edge, args.parent);
}

CFamilyDlg::CFamilyDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent)
    : CSelDlg(model, newStep, node, edge, SELDLG_FAMILY, parent) {
  // Relatives need a hierarchy: the list offers no row for none.
  m_bHierarchyNoneRow = FALSE;
  RequireStepKind(SELSTEP_FAMILY, 8130, 8131);
}

CFamilyDlg::~CFamilyDlg() { FreeAll(); }

// The array owns its CString objects, so the texts are freed before the array. The pointer is
// cleared, which lets a later call return at once.
void CFamilyDlg::FreeChosenRows() {
  if (!m_pChosenRows) return;
  SelFreeTexts(*m_pChosenRows);
  delete m_pChosenRows;
  m_pChosenRows = nullptr;
}

// The edge interface was obtained from the node and is released before it. Clearing both pointers
// allows PrepareWorkingNode, OnOK, OnCancel and the destructor to come here one after another.
void CFamilyDlg::FreeWorkingNode() {
  if (m_pWorkingEdge) m_pWorkingEdge->RELEASE();
  if (m_pWorkingNode) m_pWorkingNode->RELEASE();
  m_pWorkingEdge = nullptr;
  m_pWorkingNode = nullptr;
}

void CFamilyDlg::FreeAll() {
  SelFreeTexts(m_relationWords);
  FreeChosenRows();
  FreeWorkingNode();
}

void CFamilyDlg::DoDataExchange(CDataExchange* dx) {
  CSelDlg::DoDataExchange(dx);
  // DDX_Control cannot attach to a control that does not exist. Skipping it leaves m_hWnd empty,
  // which OnInitDialog reports as an error of its own.
  if (GetDlgItem(FAMILYID_RELATIONS)) DDX_Control(dx, FAMILYID_RELATIONS, m_relationList);
}

// The order matters: PrepareWorkingNode needs the hierarchy name and the dimension number read
// before it, the rows need the value's level it finds, and SetValueText reads a level label back
// out of the filled list.
BOOL CFamilyDlg::OnInitDialog() {
  EnableInput(FALSE);
  if (!InitStepDialog()) {
    EnableInput(TRUE);
    return SEL_FAIL(4644, 7900);
  }
  auto fail = [&](WORD message, WORD location) {
    // Cancelling runs FreeAll, so whatever the earlier steps had set up is given back before the
    // error is returned.
    OnCancel();
    EnableInput(TRUE);
    return SEL_FAIL(message, location);
  };
  if (!m_relationList.m_hWnd) return fail(4243, 7901);
  if (HasLevels()) {
    int stops[] = {kLevelTabStop};
    if (!m_relationList.SetTabStops(1, stops)) return fail(4406, 7901);
  }
  if (!FormatControlText(FAMILYSTR_CAPTION_FORMAT, m_strDimLabel, FAMILYID_CAPTION)) return fail(4511, 7902);
  if (!m_pSelInfo->GetHierarchyName(m_strHierarchy)) return fail(4216, 7903);
  if (!m_pSelInfo->FindDimension(m_strNodeName, &m_nDimension)) return fail(4341, 7904);
  if (!PrepareWorkingNode()) return fail(4429, 7905);
  if (!LoadRelationWords()) return fail(4409, 7906);
  if (!FillRelationList()) return fail(4410, 7907);
  if (!SetValueText()) return fail(4355, 7908);
  EnableInput(TRUE);
  return TRUE;
}

// Makes a fresh clone of the edge node and settles on the first value in its list, with name,
// label and level. Each call drops the previous clone and the value chosen on it, so after a
// change of hierarchy the choice starts over.
BOOL CFamilyDlg::PrepareWorkingNode() {
  if (!m_pSelInfo) return SEL_FAIL(4134, 8090);
  FreeWorkingNode();
  m_pWorkingNode = m_pEdgeNode ? m_pEdgeNode->CLONE(nullptr) : nullptr;
  if (!m_pWorkingNode) return SEL_FAIL(4168, 8091);
  m_pWorkingEdge = selinfo::NodeInterface(m_pWorkingNode);
  if (!m_pWorkingEdge) return SEL_FAIL(4194, 8092);
  m_pWorkingEdge->INITCOPY(0, 0);
  LONG count = 0;
  if (!m_pSelInfo->GetValueCount(&count)) return SEL_FAIL(4633, 8093);
  // Exactly 300 values still use mode 0; 301 switch to the paged mode. The mode is set on the
  // dialog's own edge node, and only when it differs.
  WORD wanted = count > kPagedValueCount ? kPagedMode : 0;
  if (m_pEdgeNode->GETLISTMODE() != wanted && !m_pEdgeNode->SETLISTMODE(wanted)) return SEL_FAIL(4302, 8094);
  DMHANDLE values = m_pWorkingEdge->GETVALUELIST();
  if (!DM_IsIndexList(values)) return SEL_FAIL(4127, 8095);
  LONG n = DM_IndexListGetCount(values);
  if (n < 0) return SEL_FAIL(4127, 8096);
  // An empty list is refused: without a value there is nothing to be a relative of.
  if (n == 0) return SEL_FAIL(4363, 8097);
  LONG first = DM_IndexListGetNth(values, 0);
  if (first < 0) return SEL_FAIL(4127, 8098);
  m_lValue = first;
  // Selecting the first value on the clone keeps its selection in step with m_lValue, so the value
  // dialog opened later works on a node where that value is selected. The extracted list serves
  // only this call.
  DMHANDLE one = DM_IndexListExtract(values, 0, 1, m_pSelInfo->GetTask());
  if (!one) return SEL_FAIL(4127, 8099);
  BOOL taken = m_pWorkingEdge->SELECTVALUES(one);
  DM_ObjDestroy(one);
  if (!taken) return SEL_FAIL(4202, 8100);
  if (!m_pSelInfo->GetValueNameOf(m_nDimension, m_lValue, m_strValueName)) return SEL_FAIL(4202, 8101);
  if (!m_pSelInfo->GetValueLabelOf(m_nDimension, m_lValue, m_strValueLabel)) return SEL_FAIL(4202, 8102);
  // Only rows with levels use m_nValueLevel, so without levels it is left as it was.
  if (HasLevels() && !m_pSelInfo->GetValueLevel(m_strHierarchy, m_strValueName, m_lValue, &m_nValueLevel))
    return SEL_FAIL(4408, 8103);
  return TRUE;
}

BOOL CFamilyDlg::LoadRelationWords() {
  HINSTANCE library = INTGetLibHandle("QZSELECR");
  if (!library) return SEL_FAIL(4419, 8070);
  // Frees the words of an earlier load first; otherwise the new ones would be added behind them
  // and the indexes would no longer match the rows.
  SelFreeTexts(m_relationWords);
  // The words are the database's own: loaded whole, never cut.
  for (WORD id : kWordStrings) m_relationWords.Add(new CString(LoadWhole(library, id)));
  // The texts have been copied into CString objects by now, so the library is no longer needed.
  FreeLibrary(library);
  return TRUE;
}

// Level numbers grow downwards from the top of the hierarchy. For a value on level 2, level 0
// reads as an ancestor level, 1 as the parent, 2 as the value's own label, 3 as the children and 4
// as descendants.
CString CFamilyDlg::RelationText(WORD level) const {
  int l = m_nValueLevel, i = level;
  if (i == l) return m_strValueLabel;
  if (i == l - 1) return SelectorString(FAMILYSTR_PARENT);
  if (i == l + 1) return SelectorString(FAMILYSTR_CHILDREN);
  if (i < l - 1) return SelectorString(FAMILYSTR_ANCESTOR_LEVEL);
  return SelectorString(FAMILYSTR_DESCENDANTS);
}

// The rows are new CString objects that belong to the caller, who frees them even after a failure,
// as FillRelationList does.
BOOL CFamilyDlg::GetRelationRows(CPtrArray& rows) {
  if (HasLevels()) {
    if (!m_pSelInfo->GetLevelLabels(rows)) return SEL_FAIL(4418, 8050);
    return TRUE;
  }
  for (WORD id : kRowTexts) rows.Add(new CString(SelectorString(id)));
  return TRUE;
}

BOOL CFamilyDlg::FillRelationList() {
  CPtrArray rows;
  if (!GetRelationRows(rows)) {
    SelFreeTexts(rows);
    return SEL_FAIL(4416, 8000);
  }
  m_relationList.ResetContent();
  if (HasLevels()) {
    // The tab separates the name from the relation in brackets. FirstColumn later cuts there, so
    // the name must stay in front.
    m_relationList.AddString(SelectorString(SELSTR_ALL_LEVELS) + "\t(" + SelectorString(FAMILYSTR_ALL) + ")");
    for (INT_PTR i = 0; i < rows.GetSize(); ++i)
      m_relationList.AddString(*static_cast<CString*>(rows.GetAt(i)) + "\t(" + RelationText(WORD(i)) + ")");
  } else {
    m_relationList.AddString(SelectorString(FAMILYSTR_ALL));
    for (INT_PTR i = 0; i < rows.GetSize(); ++i) m_relationList.AddString(*static_cast<CString*>(rows.GetAt(i)));
  }
  SelFreeTexts(rows);
  // Reset together with the content, since a row number from the old list may not exist in the new
  // one.
  m_nLastSingleRow = 0;
  if (m_relationList.SetSel(0, TRUE) == LB_ERR) return SEL_FAIL(4276, 8001);
  int errors = EH_GetNumErrors();
  // Selecting a row from code sends no LBN_SELCHANGE, so the handler is called directly. It
  // returns nothing, which is why the error count is compared before and after.
  OnRelationChange();
  if (EH_GetNumErrors() != errors) return SEL_FAIL(4508, 8002);
  return TRUE;
}

BOOL CFamilyDlg::SetValueText() {
  CString text = m_strValueLabel;
  if (HasLevels()) {
    CString row;
    // The all row shifts the levels by one, so a value on level 2 takes its level label from row
    // 3. If that row cannot be read, the value's label is shown alone.
    if (m_relationList.GetText(m_nValueLevel + 1, row) != LB_ERR) text += " (" + FirstColumn(row) + ")";
  }
  return SetControlTextStr(FAMILYID_VALUE, text);
}

// Puts the selection in order, then rebuilds m_pChosenRows from the list and the description from
// that. The local InputOn object turns input back on at every return.
void CFamilyDlg::OnRelationChange() {
  EnableInput(FALSE);
  struct InputOn {
    CFamilyDlg* dlg;
    ~InputOn() { dlg->EnableInput(TRUE); }
  } on{this};
  int selected = m_relationList.GetSelCount();
  if (selected == LB_ERR) return (void)SEL_PUSH_ERROR(4276, 7930);
  if (selected == 0) {
    // The list never empties.
    m_relationList.SetSel(m_nLastSingleRow, TRUE);
    return;
  }
  if (m_relationList.GetSel(0) > 0) {
    // The all row excludes every other row.
    m_relationList.SetSel(-1, FALSE);
    m_relationList.SetSel(0, TRUE);
  }
  FreeChosenRows();
  m_pChosenRows = new CPtrArray;
  int rows = m_relationList.GetCount();
  if (rows == LB_ERR) return (void)SEL_PUSH_ERROR(4276, 7931);
  int single = -1;
  for (int r = 0; r < rows; ++r) {
    int state = m_relationList.GetSel(r);
    if (state == LB_ERR) return (void)SEL_PUSH_ERROR(4276, 7932);
    if (state <= 0) continue;
    CString text;
    if (m_relationList.GetText(r, text) == LB_ERR) return (void)SEL_PUSH_ERROR(4276, 7932);
    // A copy is kept because the description takes its rows from this array. With levels the
    // relation in brackets is cut off, so only the level name remains.
    m_pChosenRows->Add(new CString(HasLevels() ? FirstColumn(text) : text));
    single = r;
  }
  // Counted again, because the all row may have cleared other rows since the first count.
  selected = m_relationList.GetSelCount();
  if (selected == LB_ERR) return (void)SEL_PUSH_ERROR(4276, 7933);
  // Remembered only when exactly one row is selected, so the row to fall back on is one the user
  // had alone.
  if (selected == 1 && single >= 0) m_nLastSingleRow = WORD(single);
  if (!BuildDescription()) SEL_PUSH_ERROR(4413, 7934);
}

// Renews the relations in brackets after the value has moved to another level; level names and row
// positions stay. Row 0 does not depend on the value and is skipped.
BOOL CFamilyDlg::RelabelLevelRows() {
  int rows = m_relationList.GetCount();
  if (rows == LB_ERR) return SEL_FAIL(4276, 8100);
  for (int r = 1; r < rows; ++r) {
    CString text;
    if (m_relationList.GetText(r, text) == LB_ERR) return SEL_FAIL(4276, 8100);
    bool wasSelected = m_relationList.GetSel(r) > 0;
    CString row = FirstColumn(text) + "\t(" + RelationText(WORD(r - 1)) + ")";
    // A list box cannot change a row's text in place, so the row is deleted and inserted at the
    // same position. Its selection goes with the deletion and is set again afterwards.
    if (m_relationList.DeleteString(r) == LB_ERR) return SEL_FAIL(4276, 8101);
    if (m_relationList.InsertString(r, row) == LB_ERR) return SEL_FAIL(4276, 8102);
    if (wasSelected) m_relationList.SetSel(r, TRUE);
  }
  if (m_relationList.SetSel(m_nLastSingleRow, TRUE) == LB_ERR) return SEL_FAIL(4276, 8103);
  return TRUE;
}

// Runs the compact step on the clone, so choosing a value does not touch the selection of the
// dialog's own edge node.
void CFamilyDlg::OnChooseValue() {
  if (!m_pSelInfo->RunStep(SELSTEP_COMPACT, FALSE, m_pWorkingNode, m_pWorkingEdge)) {
    SEL_PUSH_ERROR(4159, 8080);
    return;
  }
  BOOL ok = FALSE;
  m_pSelInfo->GetResult(&ok);
  if (!ok) return;
  DMHANDLE chosen = m_pWorkingEdge->GETSELECTEDLIST();
  if (!chosen) return (void)SEL_PUSH_ERROR(4201, 8081);
  LONG n = DM_IndexListGetCount(chosen);
  if (n < 0) return (void)SEL_PUSH_ERROR(4127, 8082);
  // The step starts from one value, so none or several are refused and the old value stays.
  if (n != 1) return (void)SEL_PUSH_ERROR(4363, 8083);
  LONG value = DM_IndexListGetNth(chosen, 0);
  if (value < 0) return (void)SEL_PUSH_ERROR(4127, 8084);
  if (value == m_lValue) return;
  // Both are read into locals first: if either lookup fails, m_lValue, its name and its label
  // still describe the same value.
  CString name, label;
  if (!m_pSelInfo->GetValueNameOf(m_nDimension, value, name)) return (void)SEL_PUSH_ERROR(4430, 8085);
  if (!m_pSelInfo->GetValueLabelOf(m_nDimension, value, label)) return (void)SEL_PUSH_ERROR(4345, 8086);
  m_lValue = value;
  m_strValueName = name;
  m_strValueLabel = label;
  if (HasLevels()) {
    if (!m_pSelInfo->GetValueLevel(m_strHierarchy, m_strValueName, m_lValue, &m_nValueLevel))
      return (void)SEL_PUSH_ERROR(4408, 8087);
    if (!RelabelLevelRows()) return (void)SEL_PUSH_ERROR(4431, 8088);
  }
  if (!SetValueText()) return (void)SEL_PUSH_ERROR(4355, 8089);
  // The chosen rows need no rebuilding: they hold only level names or relation names, which a new
  // value does not change.
  if (!BuildDescription()) SEL_PUSH_ERROR(4413, 8090);
}

// The base's handler goes first, since the name read next is that of the new hierarchy. The edge
// node and the model must have it before PrepareWorkingNode clones the node and asks for the
// value's level.
void CFamilyDlg::OnFamilyHierarchyChange() {
  EnableInput(FALSE);
  struct InputOn {
    CFamilyDlg* dlg;
    ~InputOn() { dlg->EnableInput(TRUE); }
  } on{this};
  OnHierarchyChange();
  if (!m_pSelInfo->GetHierarchyName(m_strHierarchy)) return (void)SEL_PUSH_ERROR(4216, 8120);
  if (!m_pEdgeNode || !m_pEdgeNode->SETHIERARCHY(m_pEdgeNode->GETLISTMODE(), m_strHierarchy))
    return (void)SEL_PUSH_ERROR(4215, 8121);
  if (!ApplyToModel()) return (void)SEL_PUSH_ERROR(4224, 8122);
  if (HasLevels()) {
    // Set again here because the previous hierarchy may have had no levels, in which case no tab
    // stop was set at the start.
    int stops[] = {kLevelTabStop};
    m_relationList.SetTabStops(1, stops);
  }
  if (!PrepareWorkingNode()) return (void)SEL_PUSH_ERROR(4429, 8123);
  if (!FillRelationList()) return (void)SEL_PUSH_ERROR(4410, 8124);
  if (!SetValueText()) return (void)SEL_PUSH_ERROR(4355, 8125);
  if (!BuildDescription()) SEL_PUSH_ERROR(4413, 8126);
}

// The index is the list row less one. A fixed word out of range returns FALSE without an error of
// its own; BuildRelationArgument pushes one.
BOOL CFamilyDlg::GetRelationWord(int index, CString& word) {
  if (HasLevels()) {
    if (!m_pSelInfo->GetLevelName(WORD(index), word)) return SEL_FAIL(4282, 8060);
    return TRUE;
  }
  if (index < 0 || index >= m_relationWords.GetSize()) return FALSE;
  word = *static_cast<CString*>(m_relationWords.GetAt(index));
  return TRUE;
}

// Writes the relation as one argument: 'ALL' for the all row, a single quoted word for one row,
// and joinlines('first' -, a new line, then 'second') for several. An empty selection is an error.
BOOL CFamilyDlg::BuildRelationArgument() {
  m_strRelationArg = "";
  int rows = m_relationList.GetCount();
  if (rows == LB_ERR) return SEL_FAIL(4276, 8040);
  int selected = m_relationList.GetSelCount();
  if (selected == LB_ERR) return SEL_FAIL(4276, 8041);
  if (selected <= 0) return SEL_FAIL(4097, 8042);
  if (selected == 1) {
    int state = m_relationList.GetSel(0);
    if (state == LB_ERR) return SEL_FAIL(4276, 8043);
    if (state > 0) {
      m_strRelationArg = "'ALL'";
      return TRUE;
    }
  }
  std::string arg = selected > 1 ? "joinlines(" : "";
  bool first = true;
  // Starts at 1 because row 0 has no word of its own; it is dealt with above.
  for (int r = 1; r < rows; ++r) {
    int state = m_relationList.GetSel(r);
    if (state == LB_ERR) return SEL_FAIL(4276, 8044);
    if (state <= 0) continue;
    CString word;
    if (!GetRelationWord(r - 1, word)) return SEL_FAIL(4417, 8045);
    if (!first) arg += " -\n";
    arg += "'" + EscapedLiteral(word) + "'";
    first = false;
    if (selected == 1) break;
  }
  if (selected > 1) arg += ")";
  m_strRelationArg = arg.c_str();
  return TRUE;
}

// Points m_desc at local strings and members, has the text written and shown, and clears the
// pointers again. It reads the rows from m_pChosenRows, so OnRelationChange must have run since
// the list was last filled.
BOOL CFamilyDlg::BuildDescription() {
  CString shortLabel;
  if (!m_pSelInfo->GetDimensionLabel(shortLabel, FALSE)) return SEL_FAIL(4267, 7982);
  CString hierarchyLabel;
  if (!CurrentHierarchyLabel(m_pSelInfo, hierarchyLabel, &m_desc.hierarchyLabel, 7983)) return FALSE;
  m_desc.hasLevels = HasLevels() ? 1 : 0;
  m_desc.verb = m_nVerb;
  m_desc.shortLabel = shortLabel;
  m_desc.valueLabel = m_strValueLabel;
  // GetSel gives -1 on an error, so the test is for greater than 0 and not merely for non-zero.
  m_desc.allRow = m_relationList.m_hWnd && m_relationList.GetSel(0) > 0 ? 1 : 0;
  m_desc.chosenRows = m_pChosenRows;
  BOOL ok = ShowStepDescription(*this, "_FamilyDescFillBuf@12", &m_desc, kDescriptionSize,
                                {7981, 7982, 4414, 7984, 7985});
  m_desc.shortLabel = m_desc.hierarchyLabel = m_desc.valueLabel = nullptr;  // valid during the call only
  m_desc.chosenRows = nullptr;
  return ok;
}

BOOL CFamilyDlg::BuildCommand() {
  if (!m_pEdgeNode) return SEL_FAIL(4134, 7990);
  // Comes first because the argument is made from the rows selected now. It is already quoted and
  // escaped, so it goes into the command below as it stands.
  if (!BuildRelationArgument()) return SEL_FAIL(4415, 7991);
  std::string command = "call QZ_SLLIMIT('" + EscapedLiteral(m_strNodeName) + "', 'FAMILY', '";
  if (m_nVerb != 0) {
    BOOL keep = TRUE;
    if (!CheckEmptyAdd(&keep)) return SEL_FAIL(4248, 7992);
    // When keep comes back FALSE the description is rebuilt before the verb word is looked up, so
    // text and command are made from the same m_nVerb.
    if (!keep && !BuildDescription()) return SEL_FAIL(4413, 7993);
  }
  LPCSTR verb = SelVerbWord(m_nVerb);
  if (!verb) return SEL_FAIL(4309, 7994);
  command += verb;
  // Escaped copies: the dialog keeps the names as they are for later use.
  command += "', '" + EscapedLiteral(m_strHierarchy) + "', " + std::string(m_strRelationArg) + ", '" +
             EscapedLiteral(m_strValueName) + "', 'YES')";
  m_strCommand = command.c_str();
  return TRUE;
}

void CFamilyDlg::OnOK() {
  EnableInput(FALSE);
  if (!BuildCommand()) {
    SEL_PUSH_ERROR(4369, 7910);
    EnableInput(TRUE);
    return;
  }
  CSelDlg::OnOK();
  // Freed only after a commit. If the base did not commit, the dialog stays in use and still needs
  // the clone, the words and the chosen rows.
  if (m_bCommitted) FreeAll();
  EnableInput(TRUE);
}

void CFamilyDlg::OnCancel() {
  // Releases the clone before the base ends the dialog.
  FreeAll();
  CSelDlg::OnCancel();
}

BOOL CFamilyDlg::ONCOMMAND(WORD id, WORD notification) {
  // SELECT, ADD, KEEP, REMOVE.
  static const WORD kVerbLocations[] = {7970, 7940, 7950, 7960};
  if (notification == BN_CLICKED && id >= SELID_SELECT && id <= SELID_REMOVE) {
    // The four radio ids are consecutive, so the offset from the first is the verb, 0 to 3, and
    // also the index into kVerbLocations.
    m_nVerb = id - SELID_SELECT;
    if (!BuildDescription()) SEL_PUSH_ERROR(4413, kVerbLocations[m_nVerb]);
    return TRUE;
  }
  if (notification == BN_CLICKED && id == SELID_PREVIEW) {
    PreviewBuiltCommand([this] { return BuildCommand(); }, 4369, 8110);
    return TRUE;
  }
  if (notification == BN_CLICKED && id == FAMILYID_CHOOSE) {
    OnChooseValue();
    return TRUE;
  }
  if (id == FAMILYID_RELATIONS && notification == LBN_SELCHANGE) {
    OnRelationChange();
    return TRUE;
  }
  if (id == FAMILYID_RELATIONS && notification == LBN_DBLCLK) {
    EnableInput(FALSE);
    // A double click counts as choosing the row and pressing OK, so the selection is put in order
    // before the command is built from it.
    OnRelationChange();
    OnOK();
    EnableInput(TRUE);
    return TRUE;
  }
  if (id == SELID_HIERARCHIES && notification == LBN_SELCHANGE) {
    OnFamilyHierarchyChange();
    return TRUE;
  }
  return CSelDlg::ONCOMMAND(id, notification);
}
