// The step-dialog base: the measure of a measure step and its related-
// dimension qualifiers (controls 112 to 115), the qualifier dialog's run and
// the tail they write into a command.
#include "seldlg.h"

#include <string>

#include "escape.h"
#include "qdrdlg.h"
#include "qzdbifaces.h"
#include "qzintnat.h"
#include "qzobjectapp.h"
#include "selectorapp.h"
#include "selerror.h"
#include "selinfo.h"
#include "selinfo_util.h"
#include "steptable.h"

// A missing array or an index outside it gives nullptr, which the callers report as an error.
CSelQualifier* CSelDlg::QualifierAt(int i) const {
  if (!m_pQualifiers || i < 0 || i >= m_pQualifiers->GetSize()) return nullptr;
  return static_cast<CSelQualifier*>(m_pQualifiers->GetAt(i));
}

// The order matters: the dimensions are built before the measure dimension is looked up, that name
// initialises m_measure, and BuildQualifierList then reads the measure's value name.
BOOL CSelDlg::InitMeasureQualifiers(DMHANDLE measures) {
  if (!HasQualifierControls()) return FALSE;
  if (!m_pQualifiers) m_pQualifiers = new CPtrArray;
  if (!m_pSelInfo->BuildDimensions()) return SEL_FAIL(4151, 4121);
  BOOL found = FALSE;
  CString measureDimension;
  if (!m_pSelInfo->FindMeasureDimension(&found, measureDimension, TRUE) || !found) return SEL_FAIL(4347, 4122);
  if (!m_measure.Init(m_pSelInfo, measureDimension, TRUE, measures, nullptr)) return SEL_FAIL(4348, 4123);
  if (!BuildQualifierList()) return SEL_FAIL(4367, 4124);
  return TRUE;
}

// Appends one entry for each dimension of the current measure value and does not clear the array,
// so a changed measure needs ResetQualifiers first, as in OnChooseMeasure. A failure midway leaves
// the entries built so far in m_pQualifiers.
BOOL CSelDlg::BuildQualifierList() {
  CPtrArray names;
  struct Free {
    CPtrArray& n;
    ~Free() { SelFreeTexts(n); }
  } freeNames{names};
  if (!m_pSelInfo->GetMeasureDimensions(m_measure.GetValueName(), names)) return SEL_FAIL(4350, 4390);
  if (!m_pQualifiers) m_pQualifiers = new CPtrArray;
  m_nQualifierCount = WORD(names.GetSize());
  for (INT_PTR i = 0; i < names.GetSize(); ++i) {
    const CString& name = *static_cast<CString*>(names.GetAt(i));
    // SORT: the value this dimension had in the stored step.
    CString saved;
    // A separate flag, because a stored value may itself be empty; Init gets nullptr only when the
    // dimension was not found.
    bool haveSaved = false;
    if (m_nTemplate == SELDLG_SORT) {
      // The saved texts are parallel lists cut in step, one line for each dimension. With
      // dimensions A, B and values X, Y, a search for B drops the first pair and takes Y.
      CString dims = m_strSavedQualDims, values = m_strSavedQualValues;
      while (!dims.IsEmpty() || !values.IsEmpty()) {
        CString dim, value, restDims, restValues;
        SplitAtNewline(dims, dim, restDims);
        SplitAtNewline(values, value, restValues);
        if (dim.Compare(name) == 0) {
          saved = value;
          haveSaved = true;
          break;
        }
        dims = restDims;
        values = restValues;
      }
    }
    auto* entry = new CSelQualifier;
    if (!entry->Init(m_pSelInfo, name, FALSE, 0, haveSaved ? static_cast<LPCSTR>(saved) : nullptr)) {
      // The entry is not in the array yet, so it has to be cleaned up here.
      entry->HideNode();
      delete entry;
      return SEL_FAIL(4348, 4394);
    }
    m_pQualifiers->Add(entry);
  }
  if (!SetControlTextStr(SELID_MEASURE_TEXT, m_measure.GetValueLabel())) return SEL_FAIL(4355, 4395);
  const WORD label = m_nTemplate == SELDLG_SORT ? SELID_SORT_QUALIFIER_LABEL : SELID_QUALIFIER_LABEL;
  // A measure without related dimensions is a valid case: the label, list and button are disabled
  // and the build succeeds.
  if (m_pQualifiers->GetSize() == 0) {
    if (!EnableControl(label, FALSE)) return SEL_FAIL(4356, 4396);
    if (!EnableControl(SELID_QUALIFIERS, FALSE)) return SEL_FAIL(4356, 4397);
    if (!EnableControl(SELID_QUALIFIER_BUTTON, FALSE)) return SEL_FAIL(4356, 4398);
    return TRUE;
  }
  if (!FillQualifierList(m_pQualifiers)) return SEL_FAIL(4568, 4400);
  if (!EnableControl(label, TRUE)) return SEL_FAIL(4356, m_nTemplate == SELDLG_SORT ? 4401 : 4402);
  return TRUE;
}

CString CSelDlg::QualifierRowText(const CSelQualifier& entry) const {
  CString fitted;
  FitColumnText(entry.GetDimLabel(), fitted);
  char row[256] = {};
  StrGetFmtStrEx(SelResources().GetHandle(), MAKEINTRESOURCE(SELSTR_QUALIFIER_ROW_FALLBACK),
                 SELSTR_QUALIFIER_ROW_FORMAT, row, 255, fitted, entry.GetValueLabel());
  return CString(row);
}

BOOL CSelDlg::FillQualifierList(CPtrArray* entries) {
  CWnd* list = GetDlgItem(SELID_QUALIFIERS);
  if (!list || !entries) return SEL_FAIL(4276, 4341);
  list->SendMessage(LB_RESETCONTENT);
  // The list code also allows for the qualifier dialog's own template, where the button is left
  // alone.
  if (m_nTemplate != SELDLG_QUALIFIER) EnableControl(SELID_QUALIFIER_BUTTON, TRUE);
  EnableControl(SELID_QUALIFIERS, TRUE);
  for (INT_PTR i = 0; i < entries->GetSize(); ++i) {
    auto* entry = static_cast<CSelQualifier*>(entries->GetAt(i));
    if (!entry) return SEL_FAIL(4567, 4340);
    CString row = QualifierRowText(*entry);
    LRESULT at = list->SendMessage(LB_ADDSTRING, 0, LPARAM(static_cast<LPCSTR>(row)));
    if (at < 0) return SEL_FAIL(4276, 4341);
  }
  return TRUE;
}

// Position i in the names matches position i in the values. Dimensions A and B with values X and Y
// append , 'A\nB', 'X\nY', where \n is a backslash and an n, not a line break. On failure the
// command is left unchanged.
BOOL CSelDlg::AppendQualifierTail(CString& command) {
  std::string dims, values;
  const int n = QualifierCount();
  for (int i = 0; i < n; ++i) {
    CSelQualifier* entry = QualifierAt(i);
    if (!entry) return SEL_FAIL(4567, 7160);
    if (i) {
      dims += "\\n";
      values += "\\n";
    }
    // Dimension names come from the model's records and the cube, which a
    // stored project can carry: they are escaped like every literal. The
    // value names are the dimension's own and are escaped here only.
    dims += EscapedLiteral(entry->GetDimName());
    values += EscapedLiteral(entry->GetValueName());
  }
  // Without qualifiers the command still gets two arguments, so their number does not vary.
  if (n == 0) command += ", 'NA', 'NA'";
  else command += (", '" + dims + "', '" + values + "'").c_str();
  return TRUE;
}

void CSelDlg::OnChooseMeasure() {
  if (!ChooseQualifierValue(&m_measure, SELID_MEASURE_TEXT)) {
    SEL_PUSH_ERROR(4366, 4130);
    return;
  }
  // ChooseQualifierValue also returns TRUE after a cancel, so only the model's result tells
  // whether the measure was confirmed.
  BOOL confirmed = FALSE;
  m_pSelInfo->GetResult(&confirmed);
  if (!confirmed) return;
  EnableInput(FALSE);
  ReleaseQualifierNodes();
  // The related dimensions depend on the measure, so the old entries go and the list is rebuilt.
  // FALSE keeps m_measure, whose new value BuildQualifierList needs.
  if (!ResetQualifiers(FALSE)) {
    EnableInput(TRUE);
    SEL_PUSH_ERROR(4466, 4131);
    return;
  }
  BOOL built = BuildQualifierList();
  EnableInput(TRUE);
  if (!built) SEL_PUSH_ERROR(4367, 4132);
}

// Runs the compact dialog on the entry's node while the model stands on the entry's dimension,
// then takes over the single value chosen there.
BOOL CSelDlg::ChooseQualifierValue(CSelQualifier* entry, WORD controlId) {
  if (!entry) return SEL_FAIL(4134, 4160);
  WORD dimension = 0, hierarchy = 0;
  if (!m_pSelInfo->GetCurDimension(&dimension)) return SEL_FAIL(4230, 4161);
  if (!m_pSelInfo->GetCurHierarchy(&hierarchy)) return SEL_FAIL(4232, 4162);
  if (!m_pSelInfo->SetCurDimension(entry->GetNodeIndex())) return SEL_FAIL(4231, 4163);
  // The result flag tells below whether the user confirmed; a run that
  // failed leaves it clear.
  m_pSelInfo->SetResult(FALSE);
  // A failed run does not return at once, because the model's dimension and hierarchy must be put
  // back first; the cleared result then ends it like a cancel.
  if (!m_pSelInfo->RunStep(SELSTEP_COMPACT, FALSE, entry->GetNode(), entry->GetEdgeNode())) {
    SEL_PUSH_ERROR(4159, 4164);
    m_pSelInfo->SetResult(FALSE);
  }
  EnableInput(FALSE);
  auto fail = [this](WORD message, WORD location) {
    EnableInput(TRUE);
    return SEL_FAIL(message, location);
  };
  if (!m_pSelInfo->SetCurDimension(dimension)) SEL_PUSH_ERROR(4231, 4165);
  if (!m_pSelInfo->SetCurHierarchy(hierarchy)) return fail(4233, 4166);
  BOOL confirmed = FALSE;
  m_pSelInfo->GetResult(&confirmed);
  if (!confirmed) {
    EnableInput(TRUE);
    return TRUE;
  }
  IQzEdgeNode* edge = entry->GetEdgeNode();
  DMHANDLE list = edge ? edge->GETSELECTEDLIST() : 0;
  if (!list) return fail(4201, 4166);
  LONG count = DM_IndexListGetCount(list);
  if (count < 0) return fail(4127, 4167);
  // A qualifier holds exactly one value: a selection of 0 or 2 is refused before the entry or its
  // text changes.
  if (count != 1) return fail(4363, 4168);
  LONG v = DM_IndexListGetNth(list, 0);
  if (v < 0) return fail(4127, 4169);
  if (!entry->SetValueIndex(v)) return fail(4364, 4170);
  if (!SetControlTextStr(controlId, entry->GetValueLabel())) return fail(4355, 4171);
  EnableInput(TRUE);
  return TRUE;
}

void CSelDlg::OnChooseQualifiers() {
  WORD hierarchy = 0;
  if (!m_pSelInfo->GetCurHierarchy(&hierarchy)) {
    SEL_PUSH_ERROR(4232, 4350);
    return;
  }
  EnableInput(FALSE);
  // The dialog edits these copies, so a cancel leaves the real entries untouched.
  CPtrArray copies;
  // Every way out frees the copies (their own nodes released, nothing
  // hidden), puts the hierarchy back and switches input on.
  auto finish = [&](WORD message, WORD location) {
    if (!FreeQualifiers(&copies, FALSE)) SEL_PUSH_ERROR(4572, 4362);
    if (!m_pSelInfo->SetCurHierarchy(hierarchy)) SEL_PUSH_ERROR(4233, 4363);
    EnableInput(TRUE);
    if (message) SEL_PUSH_ERROR(message, location);
  };
  const int n = QualifierCount();
  for (int i = 0; i < n; ++i) {
    CSelQualifier* entry = QualifierAt(i);
    if (!entry) return finish(4567, 4352);
    auto* copy = new CSelQualifier;
    copy->CopyFrom(*entry);
    // Added before the node is derived, so finish also frees this copy when DERIVE fails.
    copies.Add(copy);
    IQzObject* derived = nullptr;
    if (!entry->GetNode() || !entry->GetNode()->DERIVE(nullptr, &derived) || !derived) return finish(4168, 4354);
    IQzEdgeNode* edge = selinfo::NodeInterface(derived);
    // Adopted before the edge is checked, so the derived node is released with the copy even when
    // it has no node interface.
    copy->AdoptNode(derived, edge);
    if (!edge) return finish(4194, 4355);
  }
  EnableInput(TRUE);
  HINSTANCE resources = AfxGetResourceHandle();
  // MFC looks up dialog templates through this handle, so it points to the selector's resources
  // while the dialog exists. The inner block destroys the dialog before the old handle returns.
  AfxSetResourceHandle(SelResources().GetHandle());
  INT_PTR answer;
  {
    CQdrDlg dialog(m_pSelInfo, &copies, nullptr);
    answer = dialog.DOMODAL(SELHELP_QUALIFIER);
  }
  AfxSetResourceHandle(resources);
  EnableInput(FALSE);
  m_pSelInfo->SetResult(answer == IDOK);
  if (answer == IDOK) {
    for (int i = 0; i < n; ++i) {
      CSelQualifier* entry = QualifierAt(i);
      if (!entry) return finish(4567, 4356);
      // Copies and entries are paired by index alone, so the qualifier dialog must not add, remove
      // or reorder copies.
      auto* copy = static_cast<CSelQualifier*>(copies.GetAt(i));
      if (!copy) return finish(4567, 4357);
      if (!entry->GetEdgeNode() || !entry->GetEdgeNode()->TAKESELECTION(copy->GetNode(), 0))
        return finish(4205, 4358);
      if (!entry->SetValueIndex(copy->GetValueIndex())) return finish(4364, 4359);
      if (!CSelQualifier::IsIndexList(copy->GetIndexList())) return finish(4573, 4360);
    }
    // The rows hold finished text, so new values show only after the list is filled again.
    if (!FillQualifierList(m_pQualifiers)) return finish(4568, 4361);
  }
  finish(0, 0);
}

// Goes on past a null entry so that the remaining nodes are still released; the entries stay in
// the array.
BOOL CSelDlg::ReleaseQualifierNodes() {
  BOOL ok = TRUE;
  for (int i = 0; i < QualifierCount(); ++i) {
    CSelQualifier* entry = QualifierAt(i);
    if (!entry) ok = SEL_FAIL(4567, 4330);
    else entry->ReleaseNode();
  }
  return ok;
}

BOOL CSelDlg::FreeQualifiers(CPtrArray* entries, BOOL hide) {
  if (!entries) return TRUE;
  // Walking from the end keeps RemoveAt from shifting entries still to be visited. Each entry
  // leaves the array before it is deleted, so an early return leaves no dangling pointer there.
  for (INT_PTR i = entries->GetSize() - 1; i >= 0; --i) {
    auto* entry = static_cast<CSelQualifier*>(entries->GetAt(i));
    if (!entry) return SEL_FAIL(4567, 4360);
    entries->RemoveAt(i);
    // The node is hidden before it is released. A failed hide is reported only after the entry is
    // freed, and the walk then stops with the lower entries still in the array.
    BOOL hidden = !hide || entry->HideNode();
    entry->ReleaseNode();
    delete entry;
    if (!hidden) return SEL_FAIL(4467, 4361);
  }
  return TRUE;
}

BOOL CSelDlg::ResetQualifiers(BOOL measureToo) {
  // Failures are remembered in ok while the teardown goes on, so the array is gone on return
  // either way.
  BOOL ok = TRUE;
  if (m_pQualifiers) {
    if (!FreeQualifiers(m_pQualifiers, TRUE)) ok = SEL_FAIL(4572, 4230);
    // What a failed free left behind goes too; nothing else refers to it.
    for (INT_PTR i = 0; i < m_pQualifiers->GetSize(); ++i) delete static_cast<CSelQualifier*>(m_pQualifiers->GetAt(i));
    delete m_pQualifiers;
    // With the pointer null, QualifierCount gives 0 and BuildQualifierList starts a new array.
    m_pQualifiers = nullptr;
  }
  m_nQualifierCount = 0;
  if (measureToo) {
    if (!m_measure.HideNode()) ok = SEL_FAIL(4467, 4235);
    m_measure.ReleaseNode();
  }
  return ok;
}
