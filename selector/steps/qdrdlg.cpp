// The qualifier dialog.
#include "qdrdlg.h"

#include <string>

#include "escape.h"
#include "qzdbifaces.h"
#include "qzeh.h"
#include "qzintnat.h"
#include "qzpropacc.h"
#include "selectorapp.h"
#include "selerror.h"
#include "selinfo.h"
#include "selinfo_util.h"

namespace {
// Item of a node: the context text scripts and projects set.
constexpr LONG kNodeContext = 0x20000019;
// The control's notifications.
constexpr UINT kValueChosen = WM_USER + 280;
// WindowProc answers this notification by calling OnOK, while kValueChosen goes to OnValueChosen
// with the value in its lParam and leaves the dialog open.
constexpr UINT kValueActivated = WM_USER + 262;
}  // namespace

// The base gets neither a node nor an edge node, because each entry of the array brings its own. A
// null or empty array is accepted here and refused later by OnInitDialog.
CQdrDlg::CQdrDlg(CSelInfo* model, CPtrArray* qualifiers, CWnd* parent)
    : CSelDlg(model, FALSE, nullptr, nullptr, SELDLG_QUALIFIER, parent) {
  m_pQualifiers = qualifiers;
}

CQdrDlg::~CQdrDlg() {
  // The entries are the caller's.
  m_pQualifiers = nullptr;
}

void CQdrDlg::DoDataExchange(CDataExchange* dx) { CSelDlg::DoDataExchange(dx); }

BOOL CQdrDlg::OnInitDialog() {
  // Closes the dialog and reports why. OnQualifierChange may already have called OnCancel when its
  // value list could not be filled; m_bCancelled then keeps the dialog from being closed a second
  // time.
  auto cancel = [this](WORD message, WORD location) {
    if (!m_bCancelled) OnCancel();
    return SEL_FAIL(message, location);
  };
  if (!InitStepDialog()) return FALSE;
  if (!m_pQualifiers) return cancel(4134, 11140);
  m_nCount = LONG(m_pQualifiers->GetSize());
  if (m_nCount < 1) return cancel(4153, 11141);
  if (!SetListTabStops(SELID_QUALIFIERS)) return cancel(4406, 11142);
  CWnd* values = GetDlgItem(QDRID_VALUES);
  if (!values) return cancel(4243, 11143);
  m_valueList.Attach(values->m_hWnd);
  // Read before the first OnQualifierChange, which makes a qualifier's dimension current in the
  // shared model. OnOK and OnCancel put this one back. A failed read is only reported: the flag
  // stays FALSE and both skip the restoring.
  m_bHaveStartDimension = m_pSelInfo->GetCurDimension(&m_nStartDimension);
  if (!m_bHaveStartDimension) SEL_PUSH_ERROR(4230, 11144);
  if (!FillQualifierList(m_pQualifiers)) return cancel(4568, 11145);
  CWnd* list = GetDlgItem(SELID_QUALIFIERS);
  // LB_SETCURSEL sends no LBN_SELCHANGE, so the handler is called by hand below to load the first
  // qualifier.
  if (!list || list->SendMessage(LB_SETCURSEL, 0) == LB_ERR) return cancel(4276, 11146);
  int before = EH_GetNumErrors();
  OnQualifierChange();
  // The error count decides, not the return value, so an error pushed anywhere during the first
  // fill closes the dialog.
  if (EH_GetNumErrors() != before) return cancel(4570, 11147);
  return TRUE;
}

// Turns the selected row into the current entry and points the model at its dimension before
// filling the value list. The order matters: FillValueList asks the model about its current
// dimension, and OnValueChosen later relies on m_pCurrent and m_nCurrentRow belonging together.
BOOL CQdrDlg::OnQualifierChange() {
  CWnd* list = GetDlgItem(SELID_QUALIFIERS);
  LRESULT row = list ? list->SendMessage(LB_GETCURSEL) : LB_ERR;
  if (row == LB_ERR || row < 0) return SEL_FAIL(4213, 11130);
  m_nCurrentRow = WORD(row);
  m_pCurrent = QualifierAt(int(row));
  if (!m_pCurrent) return SEL_FAIL(4567, 11131);
  if (!m_pSelInfo->SetCurDimension(m_pCurrent->GetNodeIndex())) return SEL_FAIL(4231, 11132);
  // The context text must be a string item. A null BSTR counts as an empty string, and
  // FillValueList then uses the node's name as the object name.
  const VARIANT* context = selinfo::ItemValue(m_pCurrent->GetNode(), kNodeContext);
  if (!context || context->vt != VT_BSTR) return SEL_FAIL(4154, 11133);
  m_strDimName = context->bstrVal ? context->bstrVal : "";
  m_strNodeName = m_pCurrent->GetDimName();
  m_strDimLabel = m_pCurrent->GetDimLabel();
  char caption[256] = {};
  StrGetFmtStrEx(SelResources().GetHandle(), "%V1", QDRSTR_CAPTION, caption, 255, m_strDimLabel);
  if (!SetControlText(QDRID_CAPTION, caption)) return SEL_FAIL(4355, 11134);
  EnableInput(FALSE);
  // The result is kept so that input is on again before either outcome is handled.
  BOOL filled = FillValueList();
  EnableInput(TRUE);
  // A list that is only partly set up is not left on screen: the dialog closes.
  if (!filled) {
    OnCancel();
    return SEL_FAIL(4318, 11135);
  }
  return TRUE;
}

// Sets up the value control from the current entry's edge node and the model's current dimension,
// then applies the settings in one call at the end. The first setting that fails ends the method,
// and OnQualifierChange then cancels the dialog.
BOOL CQdrDlg::FillValueList() {
  IQzEdgeNode* n = m_pCurrent ? m_pCurrent->GetEdgeNode() : nullptr;
  CWnd* list = GetDlgItem(QDRID_VALUES);
  if (!n || !list) return SEL_FAIL(4225, 11122);
  RECT client{};
  list->GetClientRect(&client);
  LONG width = client.right - client.left;
  if (!m_valueList.SetColumnWidth(width)) return SEL_FAIL(4284, 11120);
  // The extent is twice the visible width: a client area 200 wide gives a column of 200 and an
  // extent of 400.
  if (!m_valueList.SetExtentWidth(2 * width)) return SEL_FAIL(4285, 11121);
  DMHANDLE dimension = n->GETDIMENSIONHANDLE();
  if (!dimension) return SEL_FAIL(4225, 11122);
  LONG count = 0;
  if (!m_pSelInfo->GetValueCount(&count)) return SEL_FAIL(4633, 11123);
  WORD mode = SelQualifierListMode(count);
  // The list mode follows the number of values and is written only when it differs. It has to be
  // in place before GETVALUELIST is asked for the list to show.
  if (n->GETLISTMODE() != mode && !n->SETLISTMODE(mode)) return SEL_FAIL(4302, 11124);
  DMHANDLE shown = n->GETVALUELIST();
  if (!shown) return SEL_FAIL(4217, 11125);
  DMHANDLE chosen = n->GETSELECTEDLIST();
  if (!chosen) return SEL_FAIL(4217, 11126);
  if (!m_valueList.SetDimension(dimension)) return SEL_FAIL(4226, 11127);
  if (!m_valueList.SetSelectionStyle(3)) return SEL_FAIL(4227, 11128);
  if (!m_valueList.SetValueList(shown)) return SEL_FAIL(4218, 11129);
  if (!m_valueList.SetDisplayFlags(3)) return SEL_FAIL(4228, 11130);
  if (!m_valueList.SetMarkedList(chosen)) return SEL_FAIL(4218, 11131);
  LPCSTR current = n->GETHIERARCHY();
  // A null, an empty and a literal NONE hierarchy all take the flat branch.
  std::string hierarchy = current && *current ? current : "NONE";
  if (hierarchy == "NONE") {
    if (!m_valueList.SetHierarchyMode(0)) return SEL_FAIL(4253, 11132);
    if (!m_valueList.SetTreeStyle(FALSE)) return SEL_FAIL(4255, 11133);
    if (!m_valueList.ShowHierarchy(FALSE)) return SEL_FAIL(4255, 11134);
  } else {
    // Escaped only after the comparison with NONE, which needs the raw name.
    EscapeLiteral(hierarchy);
    if (!m_valueList.SetHierarchyName(hierarchy.c_str())) return SEL_FAIL(4283, 11135);
    BOOL levels = FALSE;
    if (!m_pSelInfo->HasActiveHierarchy(&levels)) return SEL_FAIL(4433, 11136);
    // Mode 1 is used when the model reports levels and 2 when it does not; the flat branch above
    // uses 0.
    if (!m_valueList.SetHierarchyMode(levels ? 1 : 2)) return SEL_FAIL(4253, 11137);
    if (!m_valueList.SetTreeStyle(TRUE)) return SEL_FAIL(4255, 11138);
    if (!m_valueList.ShowHierarchy(TRUE)) return SEL_FAIL(4255, 11139);
    DMHANDLE variable = 0;
    if (!m_pSelInfo->GetRelatedVariable(2, &variable)) return SEL_FAIL(4250, 11140);
    if (!m_valueList.SetHierarchyVariable(variable)) return SEL_FAIL(4258, 11141);
    if (!m_pSelInfo->GetRelatedVariable(3, &variable)) return SEL_FAIL(4250, 11142);
    if (!m_valueList.SetHierarchyVariable2(variable)) return SEL_FAIL(4259, 11143);
    if (!SetLevelDisplay(levels)) return SEL_FAIL(4289, 11144);
    WORD number = 0;
    if (!m_pSelInfo->GetDefaultHierarchy(&number)) return SEL_FAIL(4468, 11145);
    if (!m_valueList.SetHierarchyNumber(number)) return SEL_FAIL(4469, 11146);
  }
  LPCSTR text = n->GETTEXT();
  if (!text) return SEL_FAIL(4256, 11147);
  if (!m_valueList.SetText1(text)) return SEL_FAIL(4270, 11148);
  if (!m_valueList.SetDimensionName(m_strDimLabel)) return SEL_FAIL(4257, 11149);
  DMHANDLE labels = 0;
  if (!m_pSelInfo->GetRelatedVariableOf(m_pCurrent->GetDimName(), 1, &labels)) return SEL_FAIL(4250, 11150);
  if (!m_valueList.SetLabelVariable(labels)) return SEL_FAIL(4262, 11151);
  if (!m_valueList.SetValueCount(count)) return SEL_FAIL(4640, 11152);
  if (!m_valueList.SetChoiceMode(0)) return SEL_FAIL(4263, 11153);
  if (!m_valueList.SetNotifyWindow(m_hWnd)) return SEL_FAIL(4264, 11154);
  if (!m_valueList.EnableNotify(TRUE)) return SEL_FAIL(4269, 11155);
  LPCSTR objectName = !m_strDimName.IsEmpty() ? static_cast<LPCSTR>(m_strDimName) : static_cast<LPCSTR>(m_strNodeName);
  if (!m_valueList.SetObjectName(objectName)) return SEL_FAIL(4472, 11156);
  list->SendMessage(WM_SETFONT, WPARAM(m_hSmallFont), FALSE);
  if (!m_valueList.SetCurrentIndex(-1)) return SEL_FAIL(4265, 11157);
  if (!m_valueList.ApplySettings()) return SEL_FAIL(4220, 11158);
  return TRUE;
}

// Gives the control one indent per level and, if levels is set, one name per level. GetAt below
// relies on GetLevelLabels delivering at least as many entries as GetLevelCount reports.
BOOL CQdrDlg::SetLevelDisplay(BOOL levels) {
  WORD count = 0;
  if (!m_pSelInfo->GetLevelCount(&count)) return SEL_FAIL(4288, 11170);
  if (!m_valueList.SetLevelCount(count)) return SEL_FAIL(4261, 11171);
  CPtrArray labels;
  // Frees the label texts on every return. It is declared after the array, so it is destroyed
  // first, while the array still exists.
  struct Free {
    CPtrArray& l;
    ~Free() { SelFreeTexts(l); }
  } freeLabels{labels};
  if (levels) {
    if (!m_pSelInfo->GetLevelLabels(labels)) return SEL_FAIL(4294, 11172);
    if (!m_valueList.SetLevelNameCount(count)) return SEL_FAIL(4260, 11173);
  }
  std::string indent;
  // The indent grows by two blanks a level: with three levels they get none, two and four blanks.
  for (WORD i = 0; i < count; ++i, indent += "  ") {
    if (!m_valueList.SetLevelIndent(i, indent.c_str())) return SEL_FAIL(4295, 11174);
    // Without levels the array was never filled, so it must not be indexed.
    if (levels) {
      auto* label = static_cast<CString*>(labels.GetAt(i));
      if (!m_valueList.SetLevelName(i, label ? static_cast<LPCSTR>(*label) : "")) return SEL_FAIL(4296, 11175);
    }
  }
  return TRUE;
}

// Carries a choice through in three steps: the index into the entry, the new text into the
// qualifier row, the selected list into the edge node. The answer counts only errors pushed since
// entry, so 0 means success.
LRESULT CQdrDlg::OnValueChosen(LPARAM value) {
  int before = EH_GetNumErrors();
  auto answer = [&]() { return LRESULT(EH_GetNumErrors() - before); };
  // Every failure after input is switched off leaves through here, which switches it on again.
  auto fail = [&](WORD message, WORD location) {
    EnableInput(TRUE);
    SEL_PUSH_ERROR(message, location);
    return answer();
  };
  EnableInput(FALSE);
  // The entry must hold the new index before its row text is built from it.
  if (!m_pCurrent || !m_pCurrent->SetValueIndex(LONG(value))) return fail(4364, 11100);
  CString row = QualifierRowText(*m_pCurrent);
  CWnd* list = GetDlgItem(SELID_QUALIFIERS);
  // A list box cannot change a string in place, so the row is deleted and inserted at the same
  // index. LB_INSERTSTRING does not sort, which keeps rows and array entries in step.
  if (!list || list->SendMessage(LB_DELETESTRING, m_nCurrentRow) == LB_ERR) return fail(4276, 11101);
  LRESULT at = list->SendMessage(LB_INSERTSTRING, m_nCurrentRow, LPARAM(static_cast<LPCSTR>(row)));
  if (at == LB_ERR || at < 0) return fail(4276, 11102);
  // Deleting the row dropped its selection. Setting it again sends no LBN_SELCHANGE, so the value
  // list is not refilled.
  list->SendMessage(LB_SETCURSEL, m_nCurrentRow);
  DMHANDLE chosen = 0;
  if (!m_valueList.GetSelectedList(&chosen) || !chosen) return fail(4221, 11103);
  BOOL taken = m_pCurrent->GetEdgeNode() && m_pCurrent->GetEdgeNode()->SELECTVALUES(chosen);
  // The selected list is ours to destroy, and it goes before the result is tested so that both
  // outcomes free it.
  DM_ObjDestroy(chosen);
  if (!taken) return fail(4202, 11104);
  EnableInput(TRUE);
  return answer();
}

// Nothing is collected here, since OnValueChosen stores each choice as it is made. If the starting
// dimension cannot be made current again, the dialog stays open. The call goes straight to
// CQzStdDialog, past CSelDlg's own OnOK.
void CQdrDlg::OnOK() {
  if (m_bHaveStartDimension && !m_pSelInfo->SetCurDimension(m_nStartDimension)) {
    SEL_PUSH_ERROR(4231, 11150);
    return;
  }
  CQzStdDialog::OnOK();
}

void CQdrDlg::OnCancel() {
  // Cancel always closes: a dimension that cannot be made current again is
  // reported, and the dialog still ends.
  if (m_bHaveStartDimension && !m_pSelInfo->SetCurDimension(m_nStartDimension)) SEL_PUSH_ERROR(4231, 11160);
  m_bCancelled = TRUE;
  CSelDlg::OnCancel();
}

BOOL CQdrDlg::ONCOMMAND(WORD id, WORD notification) {
  if (id == SELID_QUALIFIERS && notification == LBN_SELCHANGE) {
    OnQualifierChange();
    return TRUE;
  }
  return CSelDlg::ONCOMMAND(id, notification);
}

LRESULT CQdrDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kValueChosen) return OnValueChosen(lp);
  // The answer is 1 even when OnOK refuses and the dialog stays open.
  if (msg == kValueActivated) {
    OnOK();
    return 1;
  }
  return CSelDlg::WindowProc(msg, wp, lp);
}
