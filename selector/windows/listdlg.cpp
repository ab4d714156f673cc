// The LIST step.
#include "listdlg.h"

#include "escape.h"
#include "listdlg_common.h"
#include "qzdbifaces.h"
#include "qzeh.h"
#include "qzintnat.h"
#include "qzobjectapp.h"
#include "qzpropacc.h"
#include "selectorapp.h"
#include "selerror.h"
#include "selinfo.h"
#include "selinfo_util.h"

namespace {

// Titles are loaded as they stand into the list controls. The chosen list has two, and
// SetChosenTitle picks one by the node's sorted property.
constexpr WORD kAvailableTitle = 2328;
constexpr WORD kChosenTitle = 2329;
constexpr WORD kChosenSortedTitle = 2330;
// The captions are formats: FormatCaption puts the dimension's long label in place of %V1.
constexpr WORD kAvailableCaption = 2338;
constexpr WORD kChosenCaption = 2339;

}  // namespace

CListDlg::CListDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent)
    : CSelDlg(model, newStep, node, edge, SELDLG_LIST, parent) {}

CListDlg::~CListDlg() { GiveBackInput(); }

void CListDlg::DoDataExchange(CDataExchange* dx) { CSelDlg::DoDataExchange(dx); }

// A second call for a flag already set does nothing, so one EndBusy balances any number of calls.
void CListDlg::BeginBusy(BOOL& busy) {
  if (busy) return;
  busy = TRUE;
  EnableInput(FALSE);
}

// The flag is cleared before input comes back, so a nested call finds it clear and doesn't switch
// on twice. That lets failure paths, list reports and the end of the dialog all call this without
// knowing who came first.
void CListDlg::EndBusy(BOOL& busy) {
  if (!busy) return;
  busy = FALSE;
  EnableInput(TRUE);
}

void CListDlg::GiveBackInput() {
  EndBusy(m_bActionBusy);
  EndBusy(m_bHierarchyBusy);
}

// Attaches the list wrappers, fits the layout and reads the dialog font before LoadLists, because
// the filling methods work through the wrappers and send that font to their lists.
BOOL CListDlg::OnInitDialog() {
  if (!InitStepDialog()) return FALSE;
  auto fail = [&](WORD message, WORD location) {
    CSelDlg::OnCancel();
    return SEL_FAIL(message, location);
  };
  CWnd* available = GetDlgItem(LISTID_AVAILABLE);
  CWnd* chosen = GetDlgItem(LISTID_CHOSEN);
  if (!available || !chosen) return fail(4243, 23000);
  m_availableList.Attach(available->m_hWnd);
  m_chosenList.Attach(chosen->m_hWnd);
  if (!HasHierarchyControls()) {
    // The available values take the room of the hidden hierarchy controls.
    CRect left, right;
    // GetWindowRect answers in screen coordinates and MoveWindow expects the dialog's client
    // coordinates. Mapping two points converts both corners of a rectangle.
    available->GetWindowRect(&left);
    chosen->GetWindowRect(&right);
    ::MapWindowPoints(0, m_hWnd, reinterpret_cast<LPPOINT>(&left), 2);
    ::MapWindowPoints(0, m_hWnd, reinterpret_cast<LPPOINT>(&right), 2);
    // Position and width stay; just the bottom edge comes from the chosen list. With left.top 40
    // and right.bottom 200 the list becomes 160 high.
    available->MoveWindow(left.left, left.top, left.Width(), right.bottom - left.top, TRUE);
  }
  // Nothing is picked yet. OnListSelChange enables a pair of buttons once its list reports a
  // position.
  DisableButtons(LISTID_SELECT);
  DisableButtons(LISTID_SELECT + 2);
  m_hDialogFont = HFONT(SendMessage(WM_GETFONT));
  if (!LoadLists()) return fail(4496, 23001);
  if (!FormatCaption(kAvailableCaption, LISTID_AVAILABLE_CAPTION) ||
      !FormatCaption(kChosenCaption, LISTID_CHOSEN_CAPTION))
    return SEL_FAIL(4355, 23002);
  CWnd* ok = GetDlgItem(IDOK);
  if (!ok) return fail(4243, 23003);
  // OK stays off until a button action, an activated value or a hierarchy change calls EnableOk.
  ok->EnableWindow(FALSE);
  return TRUE;
}

BOOL CListDlg::FormatCaption(WORD format, WORD control) {
  char text[256] = {};
  StrGetFmtStrEx(SelResources().GetHandle(), "%V1", format, text, 255, m_strDimLongLabel);
  return SetControlText(control, text);
}

// Works on a pair of neighbouring ids: 161 covers SELECT and ADD, 163 covers KEEP and REMOVE. A
// button the template lacks is skipped without an error.
void CListDlg::DisableButtons(WORD first) {
  for (WORD id = first; id < first + 2; ++id)
    if (CWnd* button = GetDlgItem(id)) button->EnableWindow(FALSE);
}

BOOL CListDlg::EnableOk(WORD location) {
  CWnd* ok = GetDlgItem(IDOK);
  if (!ok) return SEL_FAIL(4243, location);
  ok->EnableWindow(TRUE);
  return TRUE;
}

BOOL CListDlg::LoadLists() {
  // Both flags are set before either filling starts, because a list may report from inside the
  // filling call and OnListReady looks at the flags to recognise a first load.
  m_bAvailableLoading = m_bChosenLoading = TRUE;
  // The available list must come first: it stores the dimension handle, the label variable and the
  // dimension label that FillChosenList passes on.
  if (!FillAvailableList()) {
    m_bAvailableLoading = m_bChosenLoading = FALSE;
    return SEL_FAIL(4211, 23010);
  }
  if (!FillChosenList()) {
    m_bAvailableLoading = m_bChosenLoading = FALSE;
    return SEL_FAIL(4212, 23011);
  }
  return TRUE;
}

// Configures the available list from the node and the model, for the first load and again after
// each hierarchy change. Settings are collected by the setters and take effect with ApplySettings
// at the end. Errors leave through the configuration object: fail where this method supplies the
// location, failed where a helper was already given it.
BOOL CListDlg::FillAvailableList() {
  HWND list = m_availableList.Window();
  SelListConfiguration configuration(list, TRUE, &m_bAvailableRedrawOff);
  auto fail = [&](WORD message, WORD location) { return configuration.Fail(message, location); };
  auto failed = [&]() { return configuration.Failed(); };
  // This test also covers FillChosenList and RefreshChosenList, which use m_pEdgeNode without one
  // of their own and run after a successful load.
  if (!m_pEdgeNode) return fail(4225, 23020);
  if (!SelSetListWidths(m_availableList, list, 23021)) return failed();
  m_hDimension = m_pEdgeNode->GETDIMENSIONHANDLE();
  if (!m_hDimension) return fail(4225, 23023);
  LONG count = 0;
  if (!m_pSelInfo->GetValueCount(&count)) return fail(4633, 23024);
  if (!SelSetValueAccessMode(m_pEdgeNode, count, 23025)) return failed();
  DMHANDLE all = m_pEdgeNode->GETVALUELIST();
  if (!all) return fail(4217, 23026);
  if (!m_availableList.SetDimension(m_hDimension)) return fail(4226, 23027);
  if (!m_availableList.SetSelectionStyle(3)) return fail(4227, 23028);
  if (!m_availableList.SetValueList(all)) return fail(4218, 23029);
  if (!m_availableList.SetDisplayFlags(0)) return fail(4228, 23030);
  if (!m_availableList.SetBehaviourFlag(1)) return fail(4254, 23031);
  LPCSTR text = m_pEdgeNode->GETTEXT();
  if (!text) return fail(4256, 23032);
  m_strNodeText = text;
  if (!m_availableList.SetText1(m_strNodeText)) return fail(4270, 23033);
  CString hierarchy;
  if (!m_pSelInfo->GetHierarchyName(hierarchy)) return fail(4216, 23034);
  // The escaped text is a temporary that lives until the end of this full expression, so its
  // pointer is valid for the call and must not be kept in a variable.
  if (!m_availableList.SetHierarchyName(EscapedLiteral(hierarchy).c_str())) return fail(4283, 23035);
  if (!m_availableList.SetValueCount(count)) return fail(4640, 23036);
  char title[256] = {};
  LoadString(SelResources().GetHandle(), kAvailableTitle, title, int(sizeof title));
  if (!m_availableList.SetTitle(title)) return fail(4290, 23037);
  if (!m_availableList.SetColumnSettingA(3)) return fail(4291, 23038);
  if (!m_availableList.SetColumnSettingB(2)) return fail(4292, 23039);
  if (!m_availableList.SetColumnSettingC(1)) return fail(4293, 23040);
  if (!m_pSelInfo->GetDimensionLabel(m_strDimLabel, FALSE)) return fail(4267, 23041);
  if (!m_availableList.SetDimensionName(m_strDimLabel)) return fail(4257, 23042);
  if (!m_pSelInfo->GetRelatedVariable(1, &m_hLabelVariable)) return fail(4250, 23043);
  if (!m_availableList.SetLabelVariable(m_hLabelVariable)) return fail(4262, 23044);
  if (!m_availableList.SetChoiceMode(0)) return fail(4263, 23045);
  // The dialog must be the notify window before ApplySettings, since the filled report can come
  // during that call and is handled in WindowProc.
  if (!m_availableList.SetNotifyWindow(m_hWnd)) return fail(4264, 23046);
  if (!m_availableList.EnableNotify(TRUE)) return fail(4269, 23047);
  // A node without a dimension name is identified by its node name; FillChosenList makes the same
  // choice, so both lists carry the same object name.
  LPCSTR objectName = !m_strDimName.IsEmpty() ? static_cast<LPCSTR>(m_strDimName) : static_cast<LPCSTR>(m_strNodeName);
  if (!m_availableList.SetObjectName(objectName)) return fail(4472, 23048);
  ::SendMessage(list, SLM_SETDIALOGFONT, WPARAM(m_hDialogFont), 0);
  ::SendMessage(list, WM_SETFONT, WPARAM(m_hSmallFont), FALSE);
  BOOL measure = FALSE;
  if (!m_pSelInfo->IsCurMeasureDimension(&measure)) return fail(4298, 23049);
  WORD current = 0;
  if (!m_pSelInfo->GetCurHierarchy(&current)) return fail(4232, 23050);
  // The measure dimension and hierarchy 0 are shown without a tree, and no levels are sent.
  // Otherwise the tree is on and the mode depends on an active hierarchy: with current 2 and
  // active FALSE the list gets mode 2 and levels without names; with active TRUE it gets mode 1
  // and levels with names.
  if (measure || current == 0) {
    if (!m_availableList.SetHierarchyMode(0)) return fail(4253, 23051);
    if (!m_availableList.SetTreeStyle(0) || !m_availableList.ShowHierarchy(0)) return fail(4255, 23052);
  } else {
    BOOL active = FALSE;
    if (!m_pSelInfo->HasActiveHierarchy(&active)) return fail(4433, 23053);
    if (!m_availableList.SetHierarchyMode(active ? 1 : 2)) return fail(4253, 23054);
    if (!m_availableList.SetTreeStyle(1) || !m_availableList.ShowHierarchy(1)) return fail(4255, 23055);
    DMHANDLE first = 0, second = 0;
    if (!m_pSelInfo->GetRelatedVariable(2, &first) || !m_pSelInfo->GetRelatedVariable(3, &second))
      return fail(4250, 23056);
    if (!m_availableList.SetHierarchyVariable(first)) return fail(4258, 23057);
    if (!m_availableList.SetHierarchyVariable2(second)) return fail(4259, 23058);
    if (!SendLevels(active)) return fail(4289, 23059);
    WORD number = 0;
    if (!m_pSelInfo->GetDefaultHierarchy(&number)) return fail(4468, 23060);
    if (!m_availableList.SetHierarchyNumber(number)) return fail(4469, 23061);
  }
  if (!m_availableList.SetCurrentIndex(-1)) return fail(4265, 23062);
  if (!m_availableList.ApplySettings()) return fail(4220, 23063);
  // Redraw stays off until the control reports that it is filled.
  return TRUE;
}

// Uses three locations counted from the one passed in: 23080 from FillChosenList covers 23080 to
// 23082, so that method goes on at 23083. Another step added here needs a free number at both
// callers.
BOOL CListDlg::SetChosenTitle(WORD location) {
  IQzObject* selection = nullptr;
  if (!GETPROPOBJVAL(m_pNode, QzMemberId(QZNODE_SELECTION), &selection) || !selection)
    return SEL_FAIL(4619, location);
  const VARIANT* sorted = selinfo::ItemValue(selection, QZSEL_SORTED);
  // The property may arrive as a boolean or a short. A missing value or another type is an error,
  // not taken as unsorted.
  if (!sorted || (sorted->vt != VT_BOOL && sorted->vt != VT_I2)) return SEL_FAIL(4564, location + 1);
  // Compared with zero rather than TRUE, because a VARIANT boolean holds -1 for true.
  BOOL isSorted = sorted->vt == VT_BOOL ? sorted->boolVal != 0 : sorted->iVal != 0;
  char title[256] = {};
  LoadString(SelResources().GetHandle(), isSorted ? kChosenSortedTitle : kChosenTitle, title, int(sizeof title));
  if (!m_chosenList.SetTitle(title)) return SEL_FAIL(4290, location + 2);
  return TRUE;
}

// Needs the members FillAvailableList stored. The chosen values are shown as a plain list whatever
// the current hierarchy: mode 0, hierarchy name "NONE" and no levels.
BOOL CListDlg::FillChosenList() {
  HWND list = m_chosenList.Window();
  SelListConfiguration configuration(list, TRUE, &m_bChosenRedrawOff);
  auto fail = [&](WORD message, WORD location) { return configuration.Fail(message, location); };
  auto failed = [&]() { return configuration.Failed(); };
  if (!SelSetListWidths(m_chosenList, list, 23070)) return failed();
  DMHANDLE chosen = m_pEdgeNode->GETSELECTEDLIST();
  if (!chosen) return fail(4201, 23072);
  if (!m_chosenList.SetHierarchyMode(0)) return fail(4253, 23073);
  if (!m_chosenList.SetDimension(m_hDimension)) return fail(4226, 23074);
  if (!m_chosenList.SetSelectionStyle(3)) return fail(4227, 23075);
  if (!m_chosenList.SetValueList(chosen)) return fail(4218, 23076);
  if (!m_chosenList.SetDisplayFlags(0)) return fail(4228, 23077);
  LONG count = 0;
  // This is the same count the available list receives, not the length of the chosen list.
  if (!m_pSelInfo->GetValueCount(&count)) return fail(4633, 23078);
  if (!m_chosenList.SetValueCount(count)) return fail(4640, 23079);
  if (!SetChosenTitle(23080)) return failed();
  if (!m_chosenList.SetColumnSettingA(0)) return fail(4291, 23083);
  if (!m_chosenList.SetColumnSettingB(1)) return fail(4292, 23084);
  if (!m_chosenList.SetColumnSettingC(2)) return fail(4293, 23085);
  if (!m_chosenList.SetDimensionName(m_strDimLabel)) return fail(4257, 23086);
  if (!m_chosenList.SetLabelVariable(m_hLabelVariable)) return fail(4262, 23087);
  if (!m_chosenList.SetChoiceMode(0)) return fail(4263, 23088);
  if (!m_chosenList.SetNotifyWindow(m_hWnd)) return fail(4264, 23089);
  if (!m_chosenList.EnableNotify(TRUE)) return fail(4269, 23090);
  if (!m_chosenList.SetHierarchyName("NONE")) return fail(4283, 23091);
  LPCSTR objectName = !m_strDimName.IsEmpty() ? static_cast<LPCSTR>(m_strDimName) : static_cast<LPCSTR>(m_strNodeName);
  if (!m_chosenList.SetObjectName(objectName)) return fail(4472, 23092);
  ::SendMessage(list, SLM_SETDIALOGFONT, WPARAM(m_hDialogFont), 0);
  ::SendMessage(list, WM_SETFONT, WPARAM(m_hSmallFont), FALSE);
  if (!m_chosenList.SetCurrentIndex(-1)) return fail(4265, 23093);
  if (!m_chosenList.ApplySettings()) return fail(4201, 23094);
  return TRUE;
}

BOOL CListDlg::SendLevels(BOOL withNames) { return SelSendLevels(m_availableList, m_pSelInfo, withNames, 23100); }

// Turns a list of values into a description and a limit command and applies both to the node. The
// list remains the caller's, which destroys it afterwards. OnAction passes the picked values,
// OnListActivate a list of one.
BOOL CListDlg::ApplyListStep(DMHANDLE list, int action) {
  if (action == 1) {
    BOOL keep = TRUE;
    if (!CheckEmptyAdd(&keep)) return SEL_FAIL(4248, 23110);
    // From here on the step is a SELECT in every respect: an ADD with keep FALSE gets action 0, so
    // the description, the command and the flag given to ApplyCommand all agree.
    if (!keep) action = 0;
  }
  CString description;
  if (!SelDescribeList(m_hLabelVariable, list, SHORT(action), m_strDimLongLabel, description, 23111)) return FALSE;
  CString command;
  BOOL overLong = FALSE;
  if (!SelMakeLimitCommand(list, action, command, &overLong, 23114)) return FALSE;
  // A command that is too long leaves the node unchanged but returns TRUE: the user has had the
  // notice, so no error is pushed and the callers carry on as after a success.
  if (overLong) {
    ShowTooLongNotice();
    return TRUE;
  }
  if (!ApplyCommand(command, description, action == 0, 1, FALSE)) return SEL_FAIL(4249, 23115);
  return TRUE;
}

// Applies the picked values, clears the pick on the left where it was used, then refreshes the
// chosen list. Input stays off from the start until that list reports or a step fails.
void CListDlg::OnAction(int action) {
  // A click that comes before the chosen list has reported on the previous action is dropped.
  if (m_bActionBusy) return;
  BeginBusy(m_bActionBusy);
  BOOL fromAvailable = action < 2;
  CSelListCtrl& from = fromAvailable ? m_availableList : m_chosenList;
  DMHANDLE picked = 0;
  auto fail = [&](WORD message, WORD location) {
    // Every failure below releases the picked list here. The DM_IsObj test keeps a handle that is
    // no longer an object from being destroyed.
    if (picked && DM_IsObj(picked)) DM_ObjDestroy(picked);
    EndBusy(m_bActionBusy);
    SEL_PUSH_ERROR(message, location);
  };
  // The locations carry the action: a failed KEEP, action 2, reports 23122 here and 23126 in the
  // next step.
  if (!from.GetSelectedList(&picked) || !picked) return fail(4221, 23120 + action);
  if (!ApplyListStep(picked, action)) return fail(4247, 23124 + action);
  if (fromAvailable) {
    if (!m_availableList.ClearSelection()) return fail(4223, 23128 + action);
    DisableButtons(LISTID_SELECT);
    ::SetFocus(m_availableList.Window());
  }
  // The chosen list may report inside this call, in which case the busy state has already ended
  // when it returns.
  if (!RefreshChosenList()) return fail(4456, 23130 + action);
  DM_ObjDestroy(picked);
  picked = 0;
  if (!EnableOk(23134 + action)) return;
  // m_bActionBusy and its switch-off stay until the chosen list reports.
}

// Replaces the contents alone and keeps the settings made by FillChosenList. The title is chosen
// again because the applied step may have changed the sorted property, and KEEP and REMOVE go off
// with the cleared pick.
BOOL CListDlg::RefreshChosenList() {
  SelListConfiguration configuration(m_chosenList.Window(), TRUE, &m_bChosenRedrawOff);
  auto fail = [&](WORD message, WORD location) { return configuration.Fail(message, location); };
  DMHANDLE chosen = m_pEdgeNode->GETSELECTEDLIST();
  if (!chosen) return fail(4201, 23140);
  if (!m_chosenList.SetContents(chosen)) return fail(4218, 23141);
  if (!m_chosenList.ClearSelection()) return SEL_FAIL(4223, 23142);
  if (!SetChosenTitle(23143)) return FALSE;
  DisableButtons(LISTID_SELECT + 2);
  ::SetFocus(m_availableList.Window());
  return TRUE;
}

// Applies a single activated value at once: one from the left is added, one from the right is
// removed. Like the handlers for selection changes and filled reports, it answers with the number
// of errors it pushed, so 0 means success.
LRESULT CListDlg::OnListActivate(HWND from, const SelListActivation* record) {
  int before = EH_GetNumErrors();
  auto answer = [&]() { return LRESULT(EH_GetNumErrors() - before); };
  if (!record) return SEL_FAIL(4097, 23150), answer();
  // Other records are ignored without an error, before input is switched off.
  if (record->kind != 1 || record->chosen != 1 || record->position < 0) return answer();
  // This switch-off belongs to the call itself and has no busy flag: fail and the normal end each
  // switch input on once. A filled report arriving meanwhile finds no flag of this call to end.
  EnableInput(FALSE);
  DMHANDLE one = 0;
  auto fail = [&](WORD message, WORD location) {
    if (one && DM_IsObj(one)) DM_ObjDestroy(one);
    EnableInput(TRUE);
    SEL_PUSH_ERROR(message, location);
    return answer();
  };
  BOOL fromAvailable = m_availableList.IsFrom(from);
  if (!fromAvailable && !m_chosenList.IsFrom(from)) return fail(4097, 23151);
  if (!m_pEdgeNode) return fail(4134, 23152);
  LPCSTR name = m_pEdgeNode->GETDIMENSIONNAME();
  // A null name skips the registration and gives 0, so both failures share the error below.
  DMHANDLE dimension = name ? DM_DimRegister(m_hDatabase, name, 0) : 0;
  if (!dimension) return fail(4127, 23153);
  // Wrapping the position in a list of one lets ApplyListStep treat it like values picked for a
  // button.
  one = DM_IndexListCreate(dimension, DM_IL_DISTINCT, m_hTask);
  if (!one) return fail(4127, 23154);
  if (DM_IndexListInsert(one, 0, record->position) != 0) return fail(4127, 23155);
  if (!ApplyListStep(one, fromAvailable ? 1 : 3)) return fail(4247, 23156);
  SHORT destroyed = DM_ObjDestroy(one);
  // Cleared before the result is tested, so that fail doesn't try to destroy the list a second
  // time.
  one = 0;
  if (destroyed != 0) return fail(4127, 23157);
  if (fromAvailable) {
    if (!m_availableList.ClearSelection()) return fail(4223, 23158);
    DisableButtons(LISTID_SELECT);
    ::SetFocus(m_availableList.Window());
  }
  if (!RefreshChosenList()) return fail(4456, 23159);
  if (!EnableOk(23160)) return fail(4243, 23161);
  EnableInput(TRUE);
  return answer();
}

LRESULT CListDlg::OnListSelChange(HWND from, LPARAM position) {
  int before = EH_GetNumErrors();
  // The sender decides the pair: the chosen list gives 163, hence KEEP and REMOVE. An unknown
  // window gives 0, which is reported as an error.
  WORD first = m_availableList.IsFrom(from) ? LISTID_SELECT : m_chosenList.IsFrom(from) ? LISTID_SELECT + 2 : 0;
  if (!first) {
    SEL_PUSH_ERROR(4097, 23170);
  } else {
    // Position -1 means nothing is picked and turns the pair off. The cast to LONG compares 32
    // bits, so -1 is recognised even if it arrives without its sign extended to 64 bits.
    for (WORD id = first; id < first + 2; ++id)
      if (CWnd* button = GetDlgItem(id)) button->EnableWindow(LONG(position) != -1);
  }
  return LRESULT(EH_GetNumErrors() - before);
}

// The base class handles the change first; the hierarchy name is then read from the model, set on
// the node and applied back before the available list is refilled from both.
void CListDlg::OnListHierarchyChange() {
  if (m_bHierarchyBusy) return;
  BeginBusy(m_bHierarchyBusy);
  auto fail = [&](WORD message, WORD location) {
    EndBusy(m_bHierarchyBusy);
    SEL_PUSH_ERROR(message, location);
  };
  OnHierarchyChange();
  CString name;
  if (!m_pSelInfo->GetHierarchyName(name)) return fail(4216, 23180);
  // The node's own list mode is read and handed back with the new name. Without an edge node the 0
  // is not used, as the next test fails first.
  WORD mode = m_pEdgeNode ? m_pEdgeNode->GETLISTMODE() : 0;
  if (!m_pEdgeNode || !m_pEdgeNode->SETHIERARCHY(mode, name)) return fail(4215, 23181);
  if (!ApplyToModel()) return fail(4224, 23182);
  if (!FillAvailableList()) return fail(4211, 23183);
  DisableButtons(LISTID_SELECT);
  // The list may have reported already, inside the filling call: then its
  // report has switched input on and this does nothing.
  EndBusy(m_bHierarchyBusy);
  EnableOk(23184);
}

// Ends what a filling left open: redraw first, then input. On a first load each list restores just
// its own redraw; on later reports either list restores whichever redraws are still off.
LRESULT CListDlg::OnListReady(HWND from) {
  int before = EH_GetNumErrors();
  BOOL fromAvailable = m_availableList.IsFrom(from);
  BOOL fromChosen = m_chosenList.IsFrom(from);
  if (!fromAvailable && !fromChosen) {
    SEL_PUSH_ERROR(4097, 23190);
    return LRESULT(EH_GetNumErrors() - before);
  }
  if (fromAvailable && m_bAvailableLoading) {
    m_bAvailableLoading = FALSE;
    SelRedrawOn(m_availableList.Window());
    m_bAvailableRedrawOff = FALSE;
  } else if (fromChosen && m_bChosenLoading) {
    m_bChosenLoading = FALSE;
    SelRedrawOn(m_chosenList.Window());
    m_bChosenRedrawOff = FALSE;
  } else {
    if (m_bChosenRedrawOff) {
      m_bChosenRedrawOff = FALSE;
      SelRedrawOn(m_chosenList.Window());
    }
    if (m_bAvailableRedrawOff) {
      m_bAvailableRedrawOff = FALSE;
      SelRedrawOn(m_availableList.Window());
    }
  }
  // The first filling switched nothing off, so its end switches nothing on.
  if (fromAvailable) EndBusy(m_bHierarchyBusy);
  // Each list ends the flag of the operation that refills it: a hierarchy change refills the
  // available list, a button action the chosen one. Swapping them would leave input off.
  if (fromChosen) EndBusy(m_bActionBusy);
  return LRESULT(EH_GetNumErrors() - before);
}

// A failed filling is finished like a completed one, so redraw and input come back.
LRESULT CListDlg::OnListFailed(HWND from) {
  ShowErrors();
  // Counted after ShowErrors, so the answer covers just what is pushed from here: if OnListReady
  // pushes 1 error, one more is added and the result is 2.
  int before = EH_GetNumErrors();
  LRESULT pushed = OnListReady(from);
  if (pushed) SEL_PUSH_ERROR(4097, 23191);
  return LRESULT(EH_GetNumErrors() - before);
}

LRESULT CListDlg::OnListHelp() {
  if (!m_pApp) return SEL_FAIL(4133, 23200), 0;
  m_pApp->SETHELPCONTEXT(LISTHELP_LIST);
  m_pApp->SHOWHELP();
  // Remembered so that OnListHelpDone puts the dialog's own help topic back; without it that
  // handler changes nothing and answers 1.
  m_bHelpShown = TRUE;
  return 1;
}

LRESULT CListDlg::OnListHelpDone() {
  if (!m_bHelpShown) return 1;
  if (!m_pApp) return SEL_FAIL(4133, 23201), 0;
  m_pApp->SETHELPCONTEXT(LISTHELP_DIALOG);
  m_bHelpShown = FALSE;
  return 1;
}

// Carries an order the user gave the available list over to the node and the model. State 0 means
// there is none, and the node stays as it is.
BOOL CListDlg::ApplyUserOrder() {
  LONG state = 0;
  if (!m_availableList.GetOrderState(&state)) return SEL_FAIL(4391, 23210);
  if (state == 0) return TRUE;
  DMHANDLE list = 0;
  if (!m_availableList.GetOrderedList(&list) || !list || !DM_IsIndexList(list)) {
    // Up to this point the list is still the dialog's, so a handle that is an object but not an
    // index list is destroyed here.
    if (list && DM_IsObj(list)) DM_ObjDestroy(list);
    return SEL_FAIL(4336, 23211);
  }
  // The node takes the list.
  if (!m_pSelInfo->ApplyIndexList(m_pEdgeNode, list, m_hTask)) return SEL_FAIL(4392, 23212);
  if (!ApplyToModel()) return SEL_FAIL(4224, 23213);
  return TRUE;
}

// The user's order has to reach the node before the base class commits it. If that fails, the
// dialog stays open with input on again.
void CListDlg::OnOK() {
  EnableInput(FALSE);
  if (!ApplyUserOrder()) {
    EnableInput(TRUE);
    SEL_PUSH_ERROR(4389, 23220);
    return;
  }
  CSelDlg::OnOK();
  EnableInput(TRUE);
  // Without a commit the dialog stays open, and a list still filling ends its own busy flag when
  // it reports.
  if (m_bCommitted) GiveBackInput();
}

void CListDlg::OnCancel() {
  CSelDlg::OnCancel();
  GiveBackInput();
}

BOOL CListDlg::ONCOMMAND(WORD id, WORD notification) {
  if (notification == BN_CLICKED && id >= LISTID_SELECT && id <= LISTID_REMOVE) {
    // Ids 161 to 164 become actions 0 to 3, so button 163 is KEEP, action 2. The ids must stay
    // consecutive and in this order.
    OnAction(id - LISTID_SELECT);
    return TRUE;
  }
  if (id == SELID_HIERARCHIES && notification == LBN_SELCHANGE) {
    OnListHierarchyChange();
    return TRUE;
  }
  return CSelDlg::ONCOMMAND(id, notification);
}

// Both lists send their notifications here, with the list's window in wp; lp holds the activation
// record or the position where there is one.
LRESULT CListDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case SLN_ACTIVATE:
      return OnListActivate(HWND(wp), reinterpret_cast<const SelListActivation*>(lp));
    case SLN_CURRENT:
      return OnListSelChange(HWND(wp), lp);
    case SLN_FILLED:
      return OnListReady(HWND(wp));
    case SLN_FAILED:
      return OnListFailed(HWND(wp));
    case SLN_HELP:
      return OnListHelp();
    case SLN_HELPDONE:
      return OnListHelpDone();
    case WM_DESTROY:
      // However the dialog ends, nothing it switched off stays off.
      GiveBackInput();
      return CSelDlg::WindowProc(msg, wp, lp);
    default:
      return CSelDlg::WindowProc(msg, wp, lp);
  }
}
