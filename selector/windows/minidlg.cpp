// The compact selector.
#include "minidlg.h"

#include "escape.h"
#include "listdlg_common.h"
#include "qzdbifaces.h"
#include "qzobjectapp.h"
#include "selectorapp.h"
#include "selerror.h"
#include "selinfo.h"

namespace {

// Shows the values of one dimension in a single list and turns the user's pick into a limit
// command and a readable description. OnInitDialog chooses the list control by label style and
// hands it to ConfigureList, which branches on m_nListId and m_bOrderedVariant, so both must be
// set before that call. On OK, BuildCommand and BuildDescription each take a new list from
// PickedList, and the unordered variants then pass a changed order to the node before the base
// class commits. Messages from the list control come back through WindowProc.
struct Variant {
  WORD list;
  WORD caption;
  DWORD displayFlags;
};
// By label style 0..4.
const Variant kVariants[] = {
    {341, 2065, 3}, {342, 2066, 3}, {344, 2068, 3}, {343, 2067, 0}, {345, 2069, 0},
};

}  // namespace

CMiniDlg::CMiniDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent)
    : CSelDlg(model, newStep, node, edge, SELDLG_COMPACT, parent) {}

void CMiniDlg::DoDataExchange(CDataExchange* dx) { CSelDlg::DoDataExchange(dx); }

BOOL CMiniDlg::OnInitDialog() {
  if (!InitStepDialog()) return FALSE;
  // Every failure after InitStepDialog cancels the dialog first. That OnCancel also runs
  // FreeMarkedList, so an extract made by ConfigureList is released before the error is returned.
  auto fail = [&](WORD message, WORD location) {
    OnCancel();
    return SEL_FAIL(message, location);
  };
  // With a supplied node the test stops before the model is asked and style keeps 0, which is list
  // 341. Otherwise a style of 3, for example, selects list 343 with caption string 2067 and makes
  // the variant ordered.
  WORD style = 0;
  if (!m_bNodeSupplied && !m_pSelInfo->GetMiniLabelStyle(&style)) return fail(4150, 22000);
  if (style >= sizeof kVariants / sizeof kVariants[0]) return fail(4150, 22001);
  const Variant& variant = kVariants[style];
  m_nListId = variant.list;
  m_bOrderedVariant = m_nListId == 343;
  // The unused lists are disabled as well as hidden, because OnListReady recognises the list in
  // use by its enabled state.
  for (WORD id = MINIID_FIRST_LIST; id <= MINIID_LAST_LIST; ++id) {
    if (id == m_nListId) continue;
    if (CWnd* other = GetDlgItem(id)) {
      other->ShowWindow(SW_HIDE);
      other->EnableWindow(FALSE);
    }
  }
  CString label;
  if (!m_pSelInfo->GetDimensionLabel(label, FALSE)) return fail(4267, 22002);
  SetWindowText(label);
  CString caption;
  // An empty text from the model falls back to the variant's own caption string.
  m_pSelInfo->GetMiniLabelText(caption);
  if (caption.IsEmpty()) {
    char text[256] = {};
    LoadString(SelResources().GetHandle(), variant.caption, text, int(sizeof text));
    caption = text;
  }
  if (!SetControlTextStr(MINIID_CAPTION, caption)) return fail(4355, 22003);
  CWnd* list = GetDlgItem(m_nListId);
  if (!list) return fail(4243, 22004);
  m_valueList.Attach(list->m_hWnd);
  if (!ConfigureList()) return fail(4318, 22005);
  return TRUE;
}

// Sends the list control its settings one by one and ends with ApplySettings. Each refusal has its
// own location code. The two helpers that receive their code as an argument leave through
// Failed(), the direct calls through Fail().
BOOL CMiniDlg::ConfigureList() {
  HWND list = m_valueList.Window();
  SelListConfiguration configuration(list, TRUE);
  auto fail = [&](WORD message, WORD location) { return configuration.Fail(message, location); };
  auto failed = [&]() { return configuration.Failed(); };
  if (!m_pEdgeNode) return fail(4225, 22010);
  if (!SelSetListWidths(m_valueList, list, 22011)) return failed();
  DMHANDLE dimension = m_pEdgeNode->GETDIMENSIONHANDLE();
  if (!dimension) return fail(4225, 22013);
  LONG count = 0;
  if (!m_pSelInfo->GetValueCount(&count)) return fail(4633, 22014);
  if (!SelSetValueAccessMode(m_pEdgeNode, count, 22015)) return failed();
  DMHANDLE all = 0;
  // The ordered variant lists only the node's selected values, so the full value list is neither
  // fetched nor required there.
  if (!m_bOrderedVariant) {
    all = m_pEdgeNode->GETVALUELIST();
    if (!all) return fail(4217, 22016);
  }
  // This handle is borrowed from the node and must not be destroyed here unless it is replaced by
  // an extract below.
  m_hMarkedList = m_pEdgeNode->GETSELECTEDLIST();
  if (!m_hMarkedList) return fail(4217, 22017);
  if (!m_valueList.SetDimension(dimension)) return fail(4226, 22018);
  if (!m_valueList.SetSelectionStyle(3)) return fail(4227, 22019);
  if (!m_valueList.SetValueList(m_bOrderedVariant ? m_hMarkedList : all)) return fail(4218, 22020);
  // True for 341, 342 and 344. Lists 343 and 345 get display flags 0 and no marked list.
  BOOL marks = m_nListId != 343 && m_nListId != 345;
  if (!m_valueList.SetDisplayFlags(marks ? 3 : 0)) return fail(4228, 22021);
  LONG marked = DM_IndexListGetCount(m_hMarkedList);
  if (marked < 0) return fail(4127, 22022);
  // These two variants mark a single value. If the node has five selected, an extract is marked
  // instead; with one or none, the node's own list is used as it is. The extract belongs to the
  // dialog, and m_bOwnMarkedList tells FreeMarkedList to destroy it.
  if ((m_nListId == 341 || m_nListId == 344) && marked > 1) {
    DMHANDLE first = DM_IndexListExtract(m_hMarkedList, 0, 1, m_hTask);
    if (!first) return fail(4127, 22023);
    m_hMarkedList = first;
    m_bOwnMarkedList = TRUE;
  }
  if (marks && !m_valueList.SetMarkedList(m_hMarkedList)) return fail(4365, 22024);
  if (!m_valueList.SetBehaviourFlag(1)) return fail(4254, 22025);
  if (!m_bOrderedVariant) {
    LPCSTR text = m_pEdgeNode->GETTEXT();
    if (!text) return fail(4256, 22026);
    if (!m_valueList.SetText1(text)) return fail(4270, 22027);
  }
  BOOL measure = FALSE;
  if (!m_pSelInfo->IsCurMeasureDimension(&measure)) return fail(4298, 22028);
  WORD hierarchy = 0;
  if (!m_pSelInfo->GetCurHierarchy(&hierarchy)) return fail(4232, 22029);
  LPCSTR nodeHierarchy = m_pEdgeNode->GETHIERARCHY();
  // A null or empty hierarchy becomes "NONE", so the index lookup has a name to work with in both
  // cases.
  CString hierarchyName = nodeHierarchy && *nodeHierarchy ? nodeHierarchy : "NONE";
  WORD index = 0;
  if (!m_pSelInfo->GetHierarchyIndex(hierarchyName, &index)) return fail(4486, 22030);
  if (!m_pSelInfo->SetCurHierarchy(index)) return fail(4233, 22031);
  // Measures, hierarchy 0 and the ordered variant are shown flat, with mode 0 and no tree.
  if (measure || hierarchy == 0 || m_bOrderedVariant) {
    if (!m_valueList.SetHierarchyMode(0)) return fail(4253, 22032);
    if (!m_valueList.SetTreeStyle(0) || !m_valueList.ShowHierarchy(0)) return fail(4255, 22033);
  } else {
    BOOL active = FALSE;
    if (!m_pSelInfo->HasActiveHierarchy(&active)) return fail(4433, 22034);
    if (!m_valueList.SetHierarchyMode(active ? 1 : 2)) return fail(4253, 22035);
    // List 344 receives a hierarchy mode but stays flat, so it skips the related variables, levels
    // and hierarchy number that a tree needs.
    BOOL tree = m_nListId != 344;
    if (!m_valueList.SetTreeStyle(tree) || !m_valueList.ShowHierarchy(tree)) return fail(4255, 22036);
    if (tree) {
      DMHANDLE first = 0, second = 0;
      if (!m_pSelInfo->GetRelatedVariable(2, &first) || !m_pSelInfo->GetRelatedVariable(3, &second))
        return fail(4250, 22037);
      if (!m_valueList.SetHierarchyVariable(first)) return fail(4258, 22038);
      if (!m_valueList.SetHierarchyVariable2(second)) return fail(4259, 22039);
      if (!SendLevels(active)) return fail(4289, 22040);
      WORD number = 0;
      if (!m_pSelInfo->GetDefaultHierarchy(&number)) return fail(4468, 22041);
      if (!m_valueList.SetHierarchyNumber(number)) return fail(4469, 22042);
    }
  }
  if (!m_valueList.SetHierarchyName(EscapedLiteral(hierarchyName).c_str())) return fail(4283, 22043);
  CString label;
  if (!m_pSelInfo->GetDimensionLabel(label, FALSE)) return fail(4267, 22044);
  if (!m_valueList.SetDimensionName(label)) return fail(4257, 22045);
  // Kept in a member because BuildDescription needs it later to describe the picked values.
  if (!m_pSelInfo->GetRelatedVariable(1, &m_hLabelVariable)) return fail(4250, 22046);
  if (!m_valueList.SetLabelVariable(m_hLabelVariable)) return fail(4262, 22047);
  if (!m_valueList.SetValueCount(count)) return fail(4640, 22048);
  if (!m_valueList.SetChoiceMode(0)) return fail(4263, 22049);
  if (!m_valueList.SetNotifyWindow(m_hWnd)) return fail(4264, 22050);
  if (!m_valueList.EnableNotify(TRUE)) return fail(4269, 22051);
  // The dimension name is preferred; the node name stands in when it is empty.
  LPCSTR objectName = !m_strDimName.IsEmpty() ? static_cast<LPCSTR>(m_strDimName) : static_cast<LPCSTR>(m_strNodeName);
  if (!m_valueList.SetObjectName(objectName)) return fail(4472, 22052);
  ::SendMessage(list, WM_SETFONT, WPARAM(m_hSmallFont), FALSE);
  if (!m_valueList.SetCurrentIndex(-1)) return fail(4265, 22053);
  if (!m_valueList.ApplySettings()) return fail(4220, 22054);
  return TRUE;
}

BOOL CMiniDlg::SendLevels(BOOL withNames) { return SelSendLevels(m_valueList, m_pSelInfo, withNames, 22060); }

// Succeeds only with a non-null handle that really is an index list. Anything else the control
// returned is destroyed if it is still an object, and the caller sees 0, so it has nothing to free
// after FALSE.
BOOL CMiniDlg::PickedList(DMHANDLE* list, WORD location) {
  *list = 0;
  BOOL ok = m_bOrderedVariant ? m_valueList.GetOrderedList(list) : m_valueList.GetSelectedList(list);
  if (!ok || !*list || !DM_IsIndexList(*list)) {
    if (*list && DM_IsObj(*list)) DM_ObjDestroy(*list);
    *list = 0;
    return SEL_FAIL(4336, location);
  }
  return TRUE;
}

// TRUE does not yet mean that the command can be used: a pick that is too long also returns TRUE,
// so callers must test m_bCommandTooLong next. The flag is cleared first so that a smaller pick
// can succeed on the next try.
BOOL CMiniDlg::BuildCommand() {
  m_bCommandTooLong = FALSE;
  DMHANDLE list = 0;
  if (!PickedList(&list, 22070)) return FALSE;
  BOOL overLong = FALSE;
  BOOL ok = SelMakeLimitCommand(list, 0, m_strCommand, &overLong, 22071);
  // Destroyed before the result is tested, so both outcomes release the list.
  DM_ObjDestroy(list);
  if (!ok) return FALSE;
  if (overLong) {
    m_bCommandTooLong = TRUE;
    ShowTooLongNotice();
  }
  return TRUE;
}

// Works on its own list, separate from the one BuildCommand used, and destroys it on success and
// on failure.
BOOL CMiniDlg::BuildDescription() {
  DMHANDLE list = 0;
  if (!PickedList(&list, 22080)) return FALSE;
  CString longLabel;
  BOOL ok = m_pSelInfo->GetDimensionLongLabel(longLabel);
  if (!ok) SEL_PUSH_ERROR(4279, 22081);
  else ok = SelDescribeList(m_hLabelVariable, list, 0, longLabel, m_strDescription, 22082);
  DM_ObjDestroy(list);
  return ok;
}

// Order state 0 counts as success and leaves the node untouched. Only another state fetches the
// ordered list and passes it on.
BOOL CMiniDlg::ApplyUserOrder() {
  LONG state = 0;
  if (!m_valueList.GetOrderState(&state)) return SEL_FAIL(4391, 22090);
  if (state == 0) return TRUE;
  DMHANDLE list = 0;
  if (!m_valueList.GetOrderedList(&list) || !list || !DM_IsIndexList(list)) {
    if (list && DM_IsObj(list)) DM_ObjDestroy(list);
    return SEL_FAIL(4336, 22091);
  }
  // The node takes the list.
  if (!m_pSelInfo->ApplyIndexList(m_pEdgeNode, list, m_hTask)) return SEL_FAIL(4392, 22092);
  return TRUE;
}

// Clears the handle only when it was owned, so a list borrowed from the node stays in place. A
// second call does nothing.
void CMiniDlg::FreeMarkedList() {
  if (m_bOwnMarkedList && m_hMarkedList && DM_IsObj(m_hMarkedList)) DM_ObjDestroy(m_hMarkedList);
  if (m_bOwnMarkedList) m_hMarkedList = 0;
  m_bOwnMarkedList = FALSE;
}

// Input is disabled while the steps run, and each exit after that point must enable it again.
// Nothing reaches the node until both the command and the description have been built.
void CMiniDlg::OnOK() {
  if (!m_pApp) {
    SEL_PUSH_ERROR(4133, 22100);
    return;
  }
  EnableInput(FALSE);
  if (!BuildCommand()) {
    EnableInput(TRUE);
    SEL_PUSH_ERROR(4358, 22101);
    return;
  }
  // The notice has told the user; the dialog stays open for a smaller pick.
  if (m_bCommandTooLong) {
    EnableInput(TRUE);
    return;
  }
  if (!BuildDescription()) {
    EnableInput(TRUE);
    SEL_PUSH_ERROR(4359, 22102);
    return;
  }
  // The ordered variant skips this because PickedList has already read its values in the user's
  // order.
  if (!m_bOrderedVariant && !ApplyUserOrder()) {
    EnableInput(TRUE);
    SEL_PUSH_ERROR(4389, 22103);
    return;
  }
  CSelDlg::OnOK();
  // Without a commit the marked list is kept, since the control was given that handle.
  if (m_bCommitted) FreeMarkedList();
  EnableInput(TRUE);
}

void CMiniDlg::OnCancel() {
  CSelDlg::OnCancel();
  FreeMarkedList();
}

// The command is rebuilt from the current pick before OnPreview runs; the description is not.
void CMiniDlg::OnMiniPreview() {
  if (!BuildCommand()) {
    SEL_PUSH_ERROR(4338, 22110);
    return;
  }
  if (m_bCommandTooLong) return;
  OnPreview();
}

// Runs after a failed fill as well as a good one, so redrawing is switched on in both cases.
LRESULT CMiniDlg::OnListReady() {
  for (WORD id = MINIID_FIRST_LIST; id <= MINIID_LAST_LIST; ++id)
    if (CWnd* list = GetDlgItem(id))
      if (list->IsWindowEnabled()) SelRedrawOn(list->m_hWnd);
  return 1;
}

LRESULT CMiniDlg::OnListActivate() {
  OnOK();
  return 1;
}

// Changes the help context to the list's own. m_bHelpShown lets OnListHelpDone restore the
// dialog's context only if it was changed here.
LRESULT CMiniDlg::OnListHelp() {
  if (!m_pApp) return SEL_FAIL(4133, 22120), 0;
  m_pApp->SETHELPCONTEXT(MINIHELP_LIST);
  m_pApp->SHOWHELP();
  m_bHelpShown = TRUE;
  return 1;
}

LRESULT CMiniDlg::OnListHelpDone() {
  if (!m_pApp) return SEL_FAIL(4133, 22121), 0;
  if (m_bHelpShown) {
    m_pApp->SETHELPCONTEXT(MINIHELP_DIALOG);
    m_bHelpShown = FALSE;
  }
  return 1;
}

BOOL CMiniDlg::ONCOMMAND(WORD id, WORD notification) {
  if (id == SELID_PREVIEW && notification == BN_CLICKED) {
    OnMiniPreview();
    return TRUE;
  }
  return CSelDlg::ONCOMMAND(id, notification);
}

LRESULT CMiniDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case SLN_FILLED:
    case SLN_FAILED:
      return OnListReady();
    case SLN_ACTIVATE:
      return OnListActivate();
    case SLN_HELP:
      return OnListHelp();
    case SLN_HELPDONE:
      return OnListHelpDone();
    default:
      return CSelDlg::WindowProc(msg, wp, lp);
  }
}
