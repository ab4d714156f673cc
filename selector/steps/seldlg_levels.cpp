// The hierarchy list 118, the level list 108 with its all-levels row, the
// level argument of a command, and the preview on a scratch copy.
#include <string>

#include "escape.h"
#include "qzdbifaces.h"
#include "qzobjectapp.h"
#include "qzpropacc.h"
#include "selectorapp.h"
#include "selerror.h"
#include "seldlg.h"
#include "selinfo.h"
#include "selinfo_util.h"
#include "steptable.h"

// Hierarchies ------------------------------------------------------------------------------------

BOOL CSelDlg::InitHierarchyList() {
  // The SORT dialog reads the name from a property of the selection, the other dialogs from the
  // edge node. A name that is still empty counts as NONE, so GetHierarchyIndex has something to
  // look up.
  CString name;
  if (m_nTemplate == SELDLG_SORT) {
    IQzObject* selection = nullptr;
    if (!GETPROPOBJVAL(m_pNode, QzMemberId(QZNODE_SELECTION), &selection) || !selection) return SEL_FAIL(4619, 2550);
    std::string text;
    if (GETPROPSTRVAL(selection, QzMemberId(QZSEL_SORTHIERARCHY), text)) name = text.c_str();
  } else {
    LPCSTR text = m_pEdgeNode ? m_pEdgeNode->GETHIERARCHY() : nullptr;
    name = text ? text : "";
  }
  if (name.IsEmpty()) name = "NONE";
  WORD h = 0;
  if (!m_pSelInfo->GetHierarchyIndex(name, &h)) return SEL_FAIL(4486, 2552);
  if (!m_pSelInfo->SetCurHierarchy(h)) return SEL_FAIL(4233, 2553);
  m_nInitialHierarchy = m_nHierarchy = h;
  // The model's hierarchy is set before this exit, so a dialog without list 118 still works on the
  // node's hierarchy.
  if (!HasControl(SELID_HIERARCHIES) || !m_bShowHierarchy) return TRUE;
  if (!m_hierarchyList.m_hWnd) m_hierarchyList.SubclassDlgItem(SELID_HIERARCHIES, this);

  m_hierarchyList.ResetContent();
  CPtrArray labels;
  if (!m_pSelInfo->GetHierarchyLabels(labels)) {
    SelFreeTexts(labels);
    return SEL_FAIL(4235, 2554);
  }
  // Frees the label strings on each return below; the failure branch above does it by hand because
  // this guard does not exist yet.
  struct Free {
    CPtrArray& texts;
    ~Free() { SelFreeTexts(texts); }
  } free{labels};
  if (labels.IsEmpty()) return SEL_FAIL(4153, 2555);
  INT_PTR first = 0;
  // Rows equal hierarchy numbers only while the none row is present. For h = 2 the row is 2 with
  // it and 1 without it, since the list then starts at label 1.
  int row = h;
  if (!m_bHierarchyNoneRow) {
    // Dialogs that need a hierarchy: no row for none, hierarchy 1 by default.
    if (labels.GetSize() < 2) return SEL_FAIL(4153, 2556);
    first = 1;
    if (h == 0) {
      if (!m_pSelInfo->SetCurHierarchy(1)) return SEL_FAIL(4233, 2557);
      row = 0;
    } else {
      row = h - 1;
    }
  }
  for (INT_PTR i = first; i < labels.GetSize(); ++i)
    m_hierarchyList.AddString(*static_cast<CString*>(labels.GetAt(i)));
  if (m_hierarchyList.SetCurSel(row) == LB_ERR) return SEL_FAIL(4276, 2558);
  if (!m_pSelInfo->HasActiveHierarchy(&m_bHasLevels)) return SEL_FAIL(4433, 2559);

  if (labels.GetSize() == 1) {
    // Only the no-hierarchy row: nothing to choose.
    m_bShowHierarchy = FALSE;
    // With m_bShowHierarchy now FALSE, HasHierarchyList answers FALSE as well. The level list is
    // disabled here because this path does not reach FillLevelList.
    if (!EnableControl(SELID_HIERARCHIES, FALSE)) return SEL_FAIL(4356, 2560);
    if (!EnableControl(SELID_HIERARCHY_LABEL, FALSE)) return SEL_FAIL(4356, 2561);
    if (HasLevelList()) {
      if (!EnableControl(SELID_LEVELS, FALSE)) return SEL_FAIL(4356, 2562);
      if (HasControl(SELID_LEVELS_LABEL) && !EnableControl(SELID_LEVELS_LABEL, FALSE)) return SEL_FAIL(4356, 2563);
    }
    return TRUE;
  }
  m_bShowHierarchy = TRUE;
  if (HasLevelList()) return RefillLevelList();
  return TRUE;
}

// Moves the model to the chosen hierarchy and refills the levels for it. Failures are pushed, not
// returned, and the InputOn guard switches input back on at each return.
void CSelDlg::OnHierarchyChange() {
  EnableInput(FALSE);
  struct InputOn {
    CSelDlg* dlg;
    ~InputOn() { dlg->EnableInput(TRUE); }
  } on{this};
  int row = m_hierarchyList.GetCurSel();
  if (row == LB_ERR) {
    SEL_PUSH_ERROR(4276, 2520);
    return;
  }
  WORD index = WORD(row + (m_bHierarchyNoneRow ? 0 : 1));
  WORD current = 0;
  if (!m_pSelInfo->GetCurHierarchy(&current)) {
    SEL_PUSH_ERROR(4232, 2521);
    return;
  }
  // Choosing the current hierarchy again stops here and keeps the level selection, which the
  // refill below would reset to the all-levels row.
  if (current == index) return;
  if (!m_pSelInfo->SetCurHierarchy(index)) {
    // Puts the highlight back with the reverse of the row mapping: current = 2 is row 1 in a list
    // without the none row.
    m_hierarchyList.SetCurSel(int(current) - (m_bHierarchyNoneRow ? 0 : 1));
    SEL_PUSH_ERROR(4233, 2523);
    return;
  }
  if (LimitsHierarchyItself()) {
    if (!m_pSelInfo->SelectHierarchy()) {
      OnCancel();
      SEL_PUSH_ERROR(4642, 4104);
      return;
    }
    m_pSelInfo->SetHostFlag(FALSE);
  } else {
    // The next dialog of the limiting group limits the hierarchy dimension.
    m_pSelInfo->SetHostFlag(TRUE);
  }
  if (!m_pSelInfo->HasActiveHierarchy(&m_bHasLevels)) {
    SEL_PUSH_ERROR(4433, 2525);
    return;
  }
  if (HasLevelList()) RefillLevelList();
}

// Levels ------------------------------------------------------------------------------------------

BOOL CSelDlg::FillLevelList() {
  if (!m_levelList.m_hWnd && HasLevelList()) m_levelList.SubclassDlgItem(SELID_LEVELS, this);
  m_levelList.ResetContent();
  // The collected names and the remembered row belong to the old rows. A FALSE from
  // FreeSelectedLevels only means there was nothing to free, so it is ignored.
  FreeSelectedLevels();
  m_nLastLevelRow = 0;
  WORD h = 0;
  if (!m_pSelInfo->GetCurHierarchy(&h)) return FALSE;
  if (h == 0 || !m_bHasLevels) {
    m_levelList.EnableWindow(FALSE);
    return TRUE;
  }
  m_levelList.EnableWindow(TRUE);
  char all[256] = {};
  LoadString(SelResources().GetHandle(), SELSTR_ALL_LEVELS, all, int(sizeof all));
  // This row must come first: row 0 is tested for "all levels" throughout, and the levels count
  // from row 1.
  m_levelList.AddString(all);
  CPtrArray labels;
  BOOL ok = m_pSelInfo->GetLevelLabels(labels);
  for (INT_PTR i = 0; ok && i < labels.GetSize(); ++i) m_levelList.AddString(*static_cast<CString*>(labels.GetAt(i)));
  // Freed before the result is tested, so labels collected ahead of a failure do not leak.
  SelFreeTexts(labels);
  if (!ok) return FALSE;
  // SetSel sends no selection-change notification, so m_pSelectedLevels stays null until
  // OnLevelSelChange runs.
  m_levelList.SetSel(0, TRUE);
  return TRUE;
}

BOOL CSelDlg::RefillLevelList() {
  if (!FillLevelList()) return SEL_FAIL(4280, 4080);
  return TRUE;
}

BOOL CSelDlg::AddSelectedLevel(int row) {
  CString text;
  if (m_levelList.GetText(row, text) == LB_ERR) return FALSE;
  if (!m_pSelectedLevels) m_pSelectedLevels = new CPtrArray;
  m_pSelectedLevels->Add(new CString(text));
  return TRUE;
}

BOOL CSelDlg::FreeSelectedLevels() {
  if (!m_pSelectedLevels) return FALSE;
  SelFreeTexts(*m_pSelectedLevels);
  delete m_pSelectedLevels;
  m_pSelectedLevels = nullptr;
  return TRUE;
}

void CSelDlg::SelectAllLevelsRow() {
  // Index -1 addresses all rows of a multiple-selection list box, so this clears the selection
  // before row 0 is set.
  m_levelList.SetSel(-1, FALSE);
  m_levelList.SetSel(0, TRUE);
}

BOOL CSelDlg::IsAllLevelsSelected() const {
  // GetSel gives 0 for an unselected row and a negative LB_ERR on failure; both count as not
  // selected.
  return m_bHasLevels && m_levelList.m_hWnd && m_levelList.GetSel(0) > 0;
}

void CSelDlg::OnLevelSelChange() {
  int n = m_levelList.GetSelCount();
  if (n == LB_ERR) {
    SEL_PUSH_ERROR(4276, 4070);
    return;
  }
  if (n == 0) {
    // The selection never becomes empty.
    m_levelList.SetSel(m_nLastLevelRow, TRUE);
    return;
  }
  // Row 0 wins over single levels: with rows 0, 2 and 3 selected, only row 0 remains.
  if (m_bHasLevels && m_levelList.GetSel(0) > 0) SelectAllLevelsRow();
  FreeSelectedLevels();
  int rows = m_levelList.GetCount();
  if (rows == LB_ERR) {
    SEL_PUSH_ERROR(4276, 4072);
    return;
  }
  int single = -1;
  for (int r = 0; r < rows; ++r) {
    int state = m_levelList.GetSel(r);
    if (state == LB_ERR) {
      SEL_PUSH_ERROR(4276, 4073);
      return;
    }
    if (state > 0) {
      AddSelectedLevel(r);
      single = r;
    }
  }
  n = m_levelList.GetSelCount();
  if (n == LB_ERR) {
    SEL_PUSH_ERROR(4276, 4070);
    return;
  }
  // Only a lone row is remembered. After row 2 alone and then rows 2 and 4, the value is still 2,
  // and row 2 is what comes back if the selection is cleared.
  if (n == 1 && single >= 0) m_nLastLevelRow = WORD(single);
}

// Reads the list box itself, not m_pSelectedLevels, and changes m_strLevelArg only on success.
BOOL CSelDlg::BuildLevelArgument() {
  if (!m_bHasLevels) {
    m_strLevelArg = "'ALL'";
    return TRUE;
  }
  int rows = m_levelList.GetCount();
  if (rows == LB_ERR) return SEL_FAIL(4276, 4090);
  int selected = m_levelList.GetSelCount();
  if (selected == LB_ERR) return SEL_FAIL(4276, 4091);
  if (selected <= 0) return SEL_FAIL(4097, 4092);
  if (selected == 1) {
    int state = m_levelList.GetSel(0);
    if (state == LB_ERR) return SEL_FAIL(4276, 4093);
    if (state > 0) {
      m_strLevelArg = "'ALL'";
      return TRUE;
    }
  }
  // Several levels become one call with a literal per line. Levels A and B give joinlines('A' - on
  // the first line and 'B') on the second; the hyphen stands before each line break.
  std::string arg = selected > 1 ? "joinlines(" : "";
  bool first = true;
  for (int r = 1; r < rows; ++r) {
    int state = m_levelList.GetSel(r);
    if (state == LB_ERR) return SEL_FAIL(4276, 4094);
    if (state <= 0) continue;
    CString name;
    // Row 3 asks for level 2, because row 0 is the all-levels row. The command gets the model's
    // level name, not the label shown in the list.
    if (!m_pSelInfo->GetLevelName(WORD(r - 1), name)) return SEL_FAIL(4282, 4095);
    if (!first) arg += " -\n";
    arg += "'" + EscapedLiteral(name) + "'";
    first = false;
  }
  if (selected > 1) arg += ")";
  m_strLevelArg = arg.c_str();
  return TRUE;
}

// Preview -----------------------------------------------------------------------------------------

void CSelDlg::OnPreview() {
  // Host input is on while the preview dialog runs, so another request can arrive before the first
  // has ended; the flag turns it away.
  if (m_bPreviewBusy) return;
  m_bPreviewBusy = TRUE;
  EnableInput(FALSE);
  IQzObject* copy = nullptr;
  IQzEdgeNode* copyEdge = nullptr;
  auto release = [&] {
    if (copyEdge) copyEdge->RELEASE();
    if (copy) copy->RELEASE();
    copyEdge = nullptr;
    copy = nullptr;
    m_bPreviewBusy = FALSE;
  };
  auto fail = [&](WORD message, WORD location) {
    release();
    EnableInput(TRUE);
    SelPushError(message, __FILE__, __LINE__, location);
    ShowErrors();
  };
  if (!m_pNode || !m_pNode->DERIVE(nullptr, &copy) || !copy) {
    copy = nullptr;
    return fail(4168, 4110);
  }
  copyEdge = selinfo::NodeInterface(copy);
  if (!copyEdge) return fail(4194, 4111);
  copyEdge->INITCOPY(0, 0);
  BOOL replace = ReplaceFlag();
  if (m_nTemplate == SELDLG_MAIN) return fail(4097, 4112);
  BOOL immediate = m_nTemplate == SELDLG_COMPACT || m_nTemplate == SELDLG_LIST;
  // A SORT step whose command is not ready skips the limit and previews the copy as it is.
  if (!(m_nTemplate == SELDLG_SORT && !m_bSortCommandReady)) {
    LONG overLong = 0, second = 0;
    BOOL ok = copyEdge->APPLYLIMIT(m_strCommand, m_strDescription, replace, immediate, 1, 0, &overLong, &second);
    // Tested before ok, so that a result that is too long gets its own notice instead of error
    // 4222.
    if (overLong) {
      release();
      EnableInput(TRUE);
      ShowTooLongNotice();
      return;
    }
    if (!ok) return fail(4222, 4112);
  }
  // A supplied node is exempt from the model's limits. Otherwise, with limits 1 and 10, counts of
  // 0 and 11 show the message while 1 and 10 go on to the preview.
  if (!m_bNodeSupplied) {
    LONG n = copyEdge->GETSELECTEDCOUNT();
    if (n < 0) return fail(4271, 4113);
    if (n < m_pSelInfo->GetMinValues() || n > m_pSelInfo->GetMaxValues()) {
      // No preview of a result that OK would refuse.
      EnableInput(TRUE);
      ShowValueCountMessage(m_pSelInfo->GetMinValues(), m_pSelInfo->GetMaxValues());
      release();
      return;
    }
  }
  // The scratch copy is not marked changed in the model: the preview must
  // leave the model's changed and sync-pending flags as they were.
  EnableInput(TRUE);
  // The preview works on the copy, so both pointers must live until RunStep returns.
  BOOL shown = m_pSelInfo->RunStep(SELSTEP_PREVIEW, FALSE, copy, copyEdge);
  EnableInput(FALSE);
  release();
  if (!shown) {
    SEL_PUSH_ERROR(4159, 4115);
    ShowErrors();
  }
  EnableInput(TRUE);
}
