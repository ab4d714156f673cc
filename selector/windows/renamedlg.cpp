// The rename dialog of a saved selection.
#include "librarydlg.h"
#include "savedlg.h"
#include "selerror.h"
#include "selinfo.h"

// Edits the name and description of one saved selection, chosen by its index in the model.
// OnInitDialog loads both texts, each edit re-evaluates the OK button, and OnOK leaves the typed
// texts in m_strName and m_strNewDescription without writing them to the model itself.
CSelRenameDlg::CSelRenameDlg(CSelInfo* model, WORD savedIndex, IQzObject* node, IQzEdgeNode* edge)
    : CSelDlg(model, FALSE, node, edge, SELDLG_RENAME, nullptr), m_nSaved(savedIndex) {}

void CSelRenameDlg::DoDataExchange(CDataExchange* dx) {
  CSelDlg::DoDataExchange(dx);
  DDX_Text(dx, RENAMEID_NAME, m_strName);
  DDX_Text(dx, RENAMEID_DESCRIPTION, m_strNewDescription);
}

BOOL CSelRenameDlg::OnInitDialog() {
  if (!InitStepDialog()) return FALSE;
  auto fail = [this](WORD message, WORD location) {
    OnCancel();
    return SelPushError(message, __FILE__, __LINE__, location), FALSE;
  };
  if (!m_pSelInfo->GetSavedSelectionName(m_nSaved, m_strName)) return fail(4443, 10010);
  if (!m_pSelInfo->GetSavedSelectionDescription(m_nSaved, m_strNewDescription)) return fail(4542, 10011);
  SetControlTextStr(RENAMEID_NAME, m_strName);
  SetControlTextStr(RENAMEID_DESCRIPTION, m_strNewDescription);
  // Sets the initial state of OK from the loaded texts, without relying on a change notification.
  OnEditChange();
  return TRUE;
}

void CSelRenameDlg::OnEditChange() {
  CWnd* name = GetDlgItem(RENAMEID_NAME);
  CWnd* description = GetDlgItem(RENAMEID_DESCRIPTION);
  if (!name || !description) return (void)SEL_PUSH_ERROR(4243, 14000);
  // Both texts are required, but only their length counts, so a single blank is enough.
  SelEnableOnly(this, IDOK, name->GetWindowTextLength() > 0 && description->GetWindowTextLength() > 0);
}

void CSelRenameDlg::OnOK() {
  // The base commit applies nothing for this template; the texts are taken
  // as typed.
  if (!UpdateData(TRUE)) return;
  CSelDlg::OnOK();
}

void CSelRenameDlg::OnCancel() { CSelDlg::OnCancel(); }

BOOL CSelRenameDlg::ONCOMMAND(WORD id, WORD notification) {
  if ((id == RENAMEID_NAME || id == RENAMEID_DESCRIPTION) && notification == EN_CHANGE) return OnEditChange(), TRUE;
  return CSelDlg::ONCOMMAND(id, notification);
}
