// The preview dialog.
#include "previewdlg.h"

#include "qzdbifaces.h"
#include "selectorapp.h"
#include "selerror.h"
#include "selinfo.h"

// Displays the selected list of the given edge node together with that node's description.
// OnInitDialog attaches m_valueList to the list window, and ConfigureList then passes it the
// dimension, the selection, the hierarchy, the labels and the value count, ending with
// ApplySettings. A failure in either step cancels the dialog and reports a location number.
CPreviewDlg::CPreviewDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent)
    : CSelDlg(model, newStep, node, edge, SELDLG_PREVIEW, parent) {}

void CPreviewDlg::DoDataExchange(CDataExchange* dx) { CSelDlg::DoDataExchange(dx); }

BOOL CPreviewDlg::OnInitDialog() {
  if (!InitStepDialog()) return FALSE;
  CWnd* list = GetDlgItem(PREVIEWID_LIST);
  if (!list) {
    OnCancel();
    return SEL_FAIL(4243, 6300);
  }
  // Must precede ConfigureList, whose settings all go through m_valueList to this window.
  m_valueList.Attach(list->m_hWnd);
  if (!ConfigureList()) {
    OnCancel();
    return SEL_FAIL(4318, 6301);
  }
  LPCSTR description = m_pEdgeNode ? m_pEdgeNode->GETDESCRIPTION() : nullptr;
  // A missing edge node and a node without a description end the same way: the preview is
  // cancelled.
  if (!description) {
    OnCancel();
    return SEL_FAIL(4197, 6302);
  }
  if (!SetControlText(SELID_DESCRIPTION, description)) {
    OnCancel();
    return SEL_FAIL(4355, 6303);
  }
  list->SendMessage(WM_SETREDRAW, TRUE);
  // Switching redraw on does not paint by itself, so the whole list is marked for painting.
  list->Invalidate(TRUE);
  return TRUE;
}

// Stops at the first setting that fails, so the pushed location shows how far the setup came.
// Settings made before that are not undone, as the caller cancels the dialog.
BOOL CPreviewDlg::ConfigureList() {
  CWnd* list = GetDlgItem(PREVIEWID_LIST);
  if (!list) return SEL_FAIL(4243, 6300);
  RECT client{};
  list->GetClientRect(&client);
  LONG width = client.right - client.left;
  if (!m_valueList.SetColumnWidth(width)) return SEL_FAIL(4284, 6310);
  // The extent is twice the visible width: a client area 300 wide gets a column of 300 and an
  // extent of 600.
  if (!m_valueList.SetExtentWidth(2 * width)) return SEL_FAIL(4285, 6311);
  DMHANDLE dimension = m_pEdgeNode->GETDIMENSIONHANDLE();
  if (!dimension) return SEL_FAIL(4225, 6312);
  // Dimension and selection are both fetched before the list receives either; a zero handle counts
  // as failure.
  DMHANDLE selection = m_pEdgeNode->GETSELECTEDLIST();
  if (!selection) return SEL_FAIL(4217, 6313);
  if (!m_valueList.SetDimension(dimension)) return SEL_FAIL(4226, 6314);
  if (!m_valueList.SetSelectionStyle(3)) return SEL_FAIL(4227, 6315);
  if (!m_valueList.SetValueList(selection)) return SEL_FAIL(4218, 6316);
  if (!m_valueList.SetDisplayFlags(0)) return SEL_FAIL(4228, 6317);
  if (!m_valueList.SetBehaviourFlag(0)) return SEL_FAIL(4254, 6318);
  if (!m_valueList.SetHierarchyMode(0)) return SEL_FAIL(4253, 6319);
  if (!m_valueList.SetTreeStyle(0)) return SEL_FAIL(4255, 6320);
  if (!m_valueList.ShowHierarchy(0)) return SEL_FAIL(4255, 6321);
  CString hierarchy;
  if (!m_pSelInfo->GetHierarchyName(hierarchy)) return SEL_FAIL(4216, 6322);
  if (!m_valueList.SetHierarchyName(hierarchy)) return SEL_FAIL(4283, 6323);
  char title[256] = {};
  // The result is not tested: the buffer is zeroed first, so a string that cannot be loaded gives
  // an empty title and the preview still opens. At most 255 characters fit before the terminator.
  LoadString(SelResources().GetHandle(), PREVIEWSTR_TITLE, title, int(sizeof title));
  if (!m_valueList.SetTitle(title)) return SEL_FAIL(4290, 6324);
  if (!m_valueList.SetColumnSettingA(0)) return SEL_FAIL(4291, 6325);
  if (!m_valueList.SetColumnSettingB(1)) return SEL_FAIL(4291, 6326);
  if (!m_valueList.SetColumnSettingC(0)) return SEL_FAIL(4291, 6327);
  CString label;
  if (!m_pSelInfo->GetDimensionLabel(label, FALSE)) return SEL_FAIL(4267, 6328);
  if (!m_valueList.SetDimensionName(label)) return SEL_FAIL(4257, 6329);
  DMHANDLE labels = 0;
  if (!m_pSelInfo->GetRelatedVariable(1, &labels)) return SEL_FAIL(4250, 6330);
  if (!m_valueList.SetLabelVariable(labels)) return SEL_FAIL(4262, 6331);
  LONG count = 0;
  if (!m_pSelInfo->GetValueCount(&count)) return SEL_FAIL(4633, 6332);
  if (!m_valueList.SetValueCount(count)) return SEL_FAIL(4640, 6333);
  if (!m_valueList.SetChoiceMode(0)) return SEL_FAIL(4263, 6334);
  // Makes this dialog's window the receiver before notifications are switched on in the next step.
  if (!m_valueList.SetNotifyWindow(m_hWnd)) return SEL_FAIL(4264, 6335);
  if (!m_valueList.EnableNotify(1)) return SEL_FAIL(4269, 6336);
  // The dimension name is preferred, and the node name stands in when it is empty.
  LPCSTR objectName = !m_strDimName.IsEmpty() ? static_cast<LPCSTR>(m_strDimName) : static_cast<LPCSTR>(m_strNodeName);
  if (!m_valueList.SetObjectName(objectName)) return SEL_FAIL(4472, 6337);
  list->SendMessage(WM_SETFONT, WPARAM(m_hSmallFont));
  if (!m_valueList.SetCurrentIndex(-1)) return SEL_FAIL(4265, 6338);
  // Comes after all the setters, so that it covers the complete configuration.
  if (!m_valueList.ApplySettings()) return SEL_FAIL(4220, 6339);
  return TRUE;
}

// Calls EndDialog directly, whereas the level and match dialogs go on to CSelDlg::OnOK with a
// built command.
void CPreviewDlg::OnOK() { EndDialog(IDOK); }

void CPreviewDlg::OnCancel() { CSelDlg::OnCancel(); }
