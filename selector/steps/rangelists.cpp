// The RANGE dialog's levels, the level script and its two value lists.
#include <string>

#include "escape.h"
#include "qzdm.h"
#include "rangedlg.h"
#include "selerror.h"
#include "selinfo.h"

// Levels -----------------------------------------------------------------------------------------

BOOL CRangeDlg::FillLevelCombo() {
  // Input comes back through the guard below, whichever return is taken.
  EnableInput(FALSE);
  struct InputOn {
    CRangeDlg* dlg;
    ~InputOn() { dlg->EnableInput(TRUE); }
  } on{this};
  CPtrArray labels;
  BOOL ok = m_pSelInfo->GetLevelLabels(labels);
  // Data exchange may not have attached the combo yet. The test also keeps it from being
  // subclassed twice.
  if (!m_levelCombo.m_hWnd) m_levelCombo.SubclassDlgItem(RANGEID_LEVEL, this);
  if (ok) {
    m_levelCombo.ResetContent();
    // The rows must stay in the order of the labels, because ReadSelectedLevel uses the row number
    // as the level number.
    for (INT_PTR i = 0; i < labels.GetSize(); ++i) m_levelCombo.AddString(*static_cast<CString*>(labels.GetAt(i)));
    // CB_SETCURSEL sends no CBN_SELCHANGE, so callers have to load the first level's values
    // themselves.
    m_levelCombo.SetCurSel(0);
  }
  // Freed before the result is tested, so labels delivered ahead of a failure go too.
  SelFreeTexts(labels);
  if (!ok) return SEL_FAIL(4418, 8800);
  return TRUE;
}

BOOL CRangeDlg::ReadSelectedLevel() {
  // Cleared first, so that a failure leaves no earlier level's name behind.
  m_strLevelName = "";
  int row = m_levelCombo.m_hWnd ? m_levelCombo.GetCurSel() : CB_ERR;
  if (row < 0) return SEL_FAIL(4276, 4090);
  if (!m_pSelInfo->GetLevelName(WORD(row), m_strLevelName)) return SEL_FAIL(4282, 4091);
  return TRUE;
}

BOOL CRangeDlg::RunLevelScript(DMHANDLE* list) {
  *list = 0;
  // Runs the script for the level selected in the combo and hands the resulting list to the
  // caller, who must destroy it. On failure the caller gets 0. For node GEOG, hierarchy STANDARD
  // and level CITY the script reads call QZ_SLLIMIT('GEOG','LEVEL','SELECT','STANDARD','CITY').
  CString hierarchy;
  if (!m_pSelInfo->GetHierarchyName(hierarchy)) return SEL_FAIL(4216, 8910);
  if (!ReadSelectedLevel()) return SEL_FAIL(4316, 8911);
  // Every text inside a literal is escaped: the node's name and context
  // text come from items that scripts and stored projects set.
  std::string script = "call QZ_SLLIMIT('" + EscapedLiteral(m_strNodeName) + "','LEVEL','SELECT','" +
                       EscapedLiteral(hierarchy) + "','" + EscapedLiteral(m_strLevelName) + "')";
  DMHANDLE database = 0, task = 0;
  if (!m_pSelInfo->GetQuelmarHandles(&database, &task)) return SEL_FAIL(4244, 8912);
  DMHANDLE selection = DMCreateScriptSel(script.c_str(), m_strNodeName, task);
  if (!selection) return SEL_FAIL(4328, 8913);
  // The preamble takes the context text, m_strDimName, where the script itself takes the node's
  // name.
  std::string preamble = "CALL QZ_SLLIMIT.PRE('', '" + EscapedLiteral(m_strDimName) + "')";
  *list = DMRunSelection(selection, preamble.c_str(), nullptr);
  // The selection is needed only for the run, so it goes before the result is tested.
  DM_ObjDestroy(selection);
  if (!*list) return SEL_FAIL(4329, 8914);
  return TRUE;
}

BOOL CRangeDlg::FetchLevelValues(DMHANDLE* previous) {
  *previous = 0;
  DMHANDLE list = 0;
  if (!RunLevelScript(&list)) return SEL_FAIL(4476, 9000);
  // A negative count is an error and 0 a level without values. Each has its own message, and in
  // both cases the new list is destroyed while the members stay untouched.
  LONG count = DM_IndexListGetCount(list);
  if (count <= 0) {
    DM_ObjDestroy(list);
    return count < 0 ? SEL_FAIL(4116, 9001) : SEL_FAIL(4363, 9002);
  }
  // The lists may still show the old list: the caller destroys it once
  // they have the new one.
  *previous = m_hLevelList;
  m_hLevelList = list;
  // N cannot exceed the number of values in the level: after a switch to a level of 4, the next
  // check refuses 5.
  m_nCountMax = count;
  return TRUE;
}

// Fetches and refills in one go. The callers pass in the codes, so the errors carry their messages
// and locations. On the first load there is no previous list and nothing is destroyed.
BOOL CRangeDlg::LoadRangeLists(WORD fetchFailure, WORD fetchAt, WORD refillFailure, WORD refillAt) {
  EnableInput(FALSE);
  DMHANDLE previous = 0;
  if (!FetchLevelValues(&previous)) {
    EnableInput(TRUE);
    return SEL_FAIL(fetchFailure, fetchAt);
  }
  BOOL ok = RefillRangeLists();
  if (previous && DM_IsObj(previous)) DM_ObjDestroy(previous);
  EnableInput(TRUE);
  if (!ok) return SEL_FAIL(refillFailure, refillAt);
  return TRUE;
}

// The value lists ------------------------------------------------------------------------------

BOOL CRangeDlg::ConfigureRangeList(CSelListCtrl& list) {
  // Settings common to both lists. They are shown flat, with the hierarchy switched off, because
  // all their values belong to one level. FetchLevelValues must have run before, since
  // m_hLevelList is what the control gets as its dimension.
  RECT client{};
  ::GetClientRect(list.Window(), &client);
  LONG width = client.right - client.left;
  if (!list.SetColumnWidth(width)) return SEL_FAIL(4284, 8840);
  if (!list.SetExtentWidth(2 * width)) return SEL_FAIL(4285, 8841);
  if (!list.SetDisplayFlags(3)) return SEL_FAIL(4228, 8842);
  if (!list.SetBehaviourFlag(TRUE)) return SEL_FAIL(4254, 8843);
  if (!list.SetHierarchyMode(0)) return SEL_FAIL(4253, 8844);
  if (!list.SetTreeStyle(FALSE)) return SEL_FAIL(4255, 8845);
  if (!list.ShowHierarchy(FALSE)) return SEL_FAIL(4286, 8846);
  DMHANDLE labels = 0;
  if (!m_pSelInfo->GetRelatedVariable(1, &labels)) return SEL_FAIL(4250, 8847);
  if (!list.SetLabelVariable(labels)) return SEL_FAIL(4262, 8848);
  if (!list.SetNotifyWindow(m_hWnd)) return SEL_FAIL(4264, 8849);
  if (!list.EnableNotify(TRUE)) return SEL_FAIL(4269, 8850);
  if (!list.SetHierarchyName("NONE")) return SEL_FAIL(4283, 8851);
  LONG count = 0;
  if (!m_pSelInfo->GetValueCount(&count)) return SEL_FAIL(4633, 8852);
  if (!list.SetValueCount(count)) return SEL_FAIL(4640, 8853);
  // The level's list as the dimension: the list shows exactly its values.
  if (!list.SetDimension(m_hLevelList)) return SEL_FAIL(4226, 8854);
  if (!list.SetSelectionStyle(1)) return SEL_FAIL(4227, 8855);
  if (!list.SetChoiceMode(1)) return SEL_FAIL(4263, 8856);
  if (!list.SetObjectName(m_strDimName.IsEmpty() ? m_strNodeName : m_strDimName)) return SEL_FAIL(4472, 8857);
  return TRUE;
}

BOOL CRangeDlg::EdgeValueList(bool last, DMHANDLE* out) {
  *out = 0;
  // The two callers report from separate code ranges, 8890 onwards for the first value and 8900
  // onwards for the last.
  const WORD at = last ? 8900 : 8890;
  // Builds a new list holding just the first or the last value of the level, over the same
  // dimension as the level's list. The caller owns it; after any failure the caller gets 0.
  LONG count = DM_IndexListGetCount(m_hLevelList);
  if (count < 0) return SEL_FAIL(4127, at);
  if (count == 0) return SEL_FAIL(4363, WORD(at + 1));
  // Each result is tested at once: a failure is not left to the insertion.
  DMHANDLE dimension = DM_IndexListGetDim(m_hLevelList);
  if (!dimension) return SEL_FAIL(4127, WORD(at + 3));
  DMHANDLE list = DM_IndexListCreate(dimension, DM_IL_DISTINCT, m_pSelInfo->GetTask());
  if (!list) return SEL_FAIL(4127, WORD(at + 4));
  // Positions start at 0: in a level of 12 values the last is number 11.
  LONG value = DM_IndexListGetNth(m_hLevelList, last ? count - 1 : 0);
  if (value < 0) {
    DM_ObjDestroy(list);
    return SEL_FAIL(4127, WORD(at + 2));
  }
  if (DM_IndexListInsert(list, -1, value) != 0) {
    DM_ObjDestroy(list);
    return SEL_FAIL(4127, WORD(at + 5));
  }
  *out = list;
  return TRUE;
}

BOOL CRangeDlg::FirstValueList(DMHANDLE* list) { return EdgeValueList(false, list); }
BOOL CRangeDlg::LastValueList(DMHANDLE* list) { return EdgeValueList(true, list); }

// Configures a list, marks its edge value, sets the current item and applies it all. Every path
// ends in finish, and the earlier mark list is given up only after ApplySettings has succeeded.
BOOL CRangeDlg::RefillList(CSelListCtrl& list, DMHANDLE& markList, BOOL& redraw, bool end) {
  // Location codes of the start list; the end list's are 10 further on.
  const WORD base = end ? 8820 : 8810;
  HWND window = list.Window();
  // Keeps the half-made states in between from being painted.
  if (window) ::SendMessage(window, WM_SETREDRAW, FALSE, 0);
  DMHANDLE made = 0;
  bool applied = false;
  // A failure always switches painting on again; a success does so only if redraw was set. A mark
  // list the control did not take over is destroyed here.
  auto finish = [&](bool ok) {
    if (window && ::IsWindow(window)) {
      if (!ok || redraw) ::SendMessage(window, WM_SETREDRAW, TRUE, 0);
      if (ok) ::InvalidateRect(window, nullptr, TRUE);
    }
    // The flag serves one refill; a handler that wants it for the next has to set it again.
    redraw = FALSE;
    if (made && !applied) DM_ObjDestroy(made);
    return ok ? TRUE : FALSE;
  };
  auto fail = [&](WORD message, WORD location) {
    SelPushError(message, __FILE__, __LINE__, location);
    return finish(false);
  };
  if (!ConfigureRangeList(list)) return fail(4477, base);
  if (!(end ? LastValueList(&made) : FirstValueList(&made))) return fail(4244, WORD(base + 1));
  if (!list.SetMarkedList(made)) return fail(4228, WORD(base + 2));
  // The start list keeps -1, while the end list moves to its last value: 11 for a level of 12.
  LONG current = -1;
  if (end) {
    LONG count = DM_IndexListGetCount(m_hLevelList);
    if (count <= 0) return fail(4127, WORD(base + 3));
    current = count - 1;  // the level's last value
  }
  // The end list's codes are further on because its count test already uses base + 3: a failure
  // here gives 8813 for the start list and 8825 for the end list.
  if (!list.SetCurrentIndex(current)) return fail(4265, WORD(base + (end ? 5 : 3)));
  if (!list.ApplySettings()) return fail(4201, WORD(base + (end ? 6 : 4)));
  // The control shows the new marked list now; the old one can go.
  applied = true;
  // The member is switched to the new list before the old one is destroyed, so it never holds a
  // dead handle.
  DMHANDLE old = markList;
  markList = made;
  if (old && DM_IsObj(old)) DM_ObjDestroy(old);
  return finish(true);
}

BOOL CRangeDlg::RefillStartList() {
  return RefillList(m_startList, m_hStartMark, m_bStartRedraw, false);
}

BOOL CRangeDlg::RefillEndList() {
  if (!RefillList(m_endList, m_hEndMark, m_bEndRedraw, true)) return FALSE;
  // The last-value text repeats the end list's value, for the kinds in which that list is
  // disabled.
  CString label;
  if (!GetChosenValueLabel(m_endList, label) || !SetControlText(RANGEID_LAST_VALUE, label))
    return SEL_FAIL(4484, 8827);
  return TRUE;
}

BOOL CRangeDlg::RefillRangeLists() {
  SetCursor(LoadCursor(0, IDC_WAIT));
  BOOL ok = TRUE;
  // The end list is not tried once the start list has failed.
  if (!RefillStartList()) ok = SEL_FAIL(4474, 2970);
  else if (!RefillEndList()) ok = SEL_FAIL(4475, 2971);
  SetCursor(LoadCursor(0, IDC_ARROW));
  return ok;
}

// Reads the one value chosen in a list, plus the dimension's record that the label and name
// lookups need. The name flag only selects the location codes. No choice, or more than one, is an
// error.
BOOL CRangeDlg::ChosenValue(CSelListCtrl& list, bool name, WORD* record, LONG* value) {
  const WORD at = name ? 9020 : 9010;
  DMHANDLE chosen = 0;
  if (!list.GetSelectedList(&chosen) || !chosen) return SEL_FAIL(4221, at);
  LONG count = DM_IndexListGetCount(chosen);
  *value = count == 1 ? DM_IndexListGetNth(chosen, 0) : -1;
  // The chosen list is a handle of our own; the value has been taken out, so it goes before any
  // test can return.
  DM_ObjDestroy(chosen);
  if (count != 1) return SEL_FAIL(4127, WORD(at + 1));
  if (*value < 0) return SEL_FAIL(4127, WORD(at + 2));
  if (!m_pSelInfo->FindDimension(m_strNodeName, record)) return SEL_FAIL(4341, WORD(at + 3));
  return TRUE;
}

// The description uses this label, whereas BuildCommand uses the name from GetChosenValueName.
BOOL CRangeDlg::GetChosenValueLabel(CSelListCtrl& list, CString& label) {
  WORD record = 0;
  LONG value = 0;
  if (!ChosenValue(list, false, &record, &value)) return FALSE;
  if (!m_pSelInfo->GetValueLabelOf(record, value, label)) return SEL_FAIL(4345, 9014);
  return TRUE;
}

BOOL CRangeDlg::GetChosenValueName(CSelListCtrl& list, CString& name) {
  WORD record = 0;
  LONG value = 0;
  if (!ChosenValue(list, true, &record, &value)) return FALSE;
  if (!m_pSelInfo->GetValueNameOf(record, value, name)) return SEL_FAIL(4345, 9024);
  return TRUE;
}

// Called on WM_DESTROY and again by the destructor. Each handle is zeroed once destroyed, so the
// second call does nothing.
void CRangeDlg::DestroyLists() {
  for (DMHANDLE* list : {&m_hStartMark, &m_hEndMark, &m_hLevelList}) {
    if (*list && DM_IsObj(*list)) DM_ObjDestroy(*list);
    *list = 0;
  }
}
