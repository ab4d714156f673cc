// The saved-selection library.
#include "librarydlg.h"

#include "qzdbifaces.h"
#include "qzeh.h"
#include "qzintnat.h"
#include "qzpropacc.h"
#include "savedlg.h"
#include "selectorapp.h"
#include "selerror.h"
#include "selinfo.h"
#include "seltext.h"

namespace {
// The size includes the terminator: LoadString is given the full 256, StrGetFmtStrEx is given 255.
constexpr int kRowSize = 256;  // rows and formatted texts hold at most 255 characters
}  // namespace

// firstRow holds until OnInitDialog runs FillList, which selects row 0 and sets m_nCurrentRow to
// 0.
CLibraryDlg::CLibraryDlg(CSelInfo* model, WORD firstRow, IQzObject* node, IQzEdgeNode* edge)
    : CSelDlg(model, FALSE, node, edge, SELDLG_LIBRARY, nullptr), m_nCurrentRow(firstRow) {}

void CLibraryDlg::DoDataExchange(CDataExchange* dx) {
  CSelDlg::DoDataExchange(dx);
  DDX_Control(dx, LIBID_LIST, m_savedList);
}

BOOL CLibraryDlg::OnInitDialog() {
  if (!InitStepDialog()) return FALSE;
  auto fail = [this](WORD message, WORD location) {
    OnCancel();
    return SelPushError(message, __FILE__, __LINE__, location), FALSE;
  };
  if (!SelBindSavedList(*this, m_savedList, LIBID_LIST)) return fail(4243, 11401);
  // FillList cancels the dialog itself where it fails.
  if (!FillList()) return SEL_FAIL(4440, 11400);
  static const WORD kSmall[] = {LIBID_DIMENSION, LIBID_HIERARCHY, LIBID_NOTE, LIBID_KIND, LIBID_USABLE};
  for (WORD i = 0; i < 5; ++i) {
    CWnd* control = GetDlgItem(kSmall[i]);
    // The location tells which control is absent: LIBID_NOTE is entry 2, so it reports 11403.
    if (!control) return fail(4243, WORD(11401 + i));
    control->SendMessage(WM_SETFONT, WPARAM(m_hSmallFont), FALSE);
  }
  return TRUE;
}

void CLibraryDlg::OnCancel() { CSelDlg::OnCancel(); }

// A row's position is the sole link to its saved selection, since no item data is stored: the
// handlers compute the index as row - 1. Rows must therefore stay in the order they are added
// here; a list box that sorts its strings would make Rename and Delete act on the wrong selection.
BOOL CLibraryDlg::FillList() {
  m_savedList.ResetContent();
  char first[kRowSize] = {};
  LoadString(SelResources().GetHandle(), LIBSTR_CURRENT_ROW, first, kRowSize);
  m_savedList.AddString(first);
  CPtrArray descriptions;
  // Frees the description strings on every way out of FillList. It is declared after the array, so
  // it is destroyed first and still finds the pointers in place.
  struct Free {
    CPtrArray& texts;
    ~Free() { SelFreeTexts(texts); }
  } free{descriptions};
  if (!m_pSelInfo->GetSavedSelectionDescriptions(descriptions)) {
    CSelDlg::OnCancel();
    return SEL_FAIL(4441, 11420);
  }
  for (INT_PTR n = 0; n < descriptions.GetSize(); ++n) {
    CString name;
    if (!m_pSelInfo->GetSavedSelectionName(WORD(n), name)) return SEL_FAIL(4441, 11290);
    m_savedList.AddString(SelSavedRowText(*this, name, *static_cast<CString*>(descriptions.GetAt(n))));
  }
  // SetCurSel sends no LBN_SELCHANGE, so ShowDetails has to be called below to fill the detail
  // controls.
  m_savedList.SetCurSel(0);
  m_nCurrentRow = 0;
  // ShowDetails returns nothing; a changed error count is how its failure is noticed. With 2
  // errors before and 3 after, the dialog is cancelled.
  int errors = EH_GetNumErrors();
  ShowDetails();
  if (EH_GetNumErrors() != errors) {
    CSelDlg::OnCancel();
    return SEL_FAIL(4551, 11422);
  }
  return TRUE;
}

BOOL CLibraryDlg::SetControlString(WORD id, WORD stringId, WORD location) {
  if (!SelSetControlString(*this, id, stringId)) return SEL_FAIL(4355, location);
  return TRUE;
}

// Fills what both kinds of row share, then branches: row 0 reads the node, row 3 reads saved
// selection 2. The first failure pushes an error and stops, leaving the controls already set with
// their new text.
void CLibraryDlg::ShowDetails() {
  int row = m_savedList.GetCurSel();
  if (row == LB_ERR) return (void)SEL_PUSH_ERROR(4213, 11410);
  m_nCurrentRow = WORD(row);
  if (!SetControlText(LIBID_DIMENSION, m_strDimLabel)) return (void)SEL_PUSH_ERROR(4355, 11411);
  CString note;
  if (!m_pSelInfo->GetDimensionNote(note)) return (void)SEL_PUSH_ERROR(4552, 11412);
  if (!SetControlText(LIBID_NOTE, note)) return (void)SEL_PUSH_ERROR(4355, 11413);
  if (m_nCurrentRow == 0) ShowCurrentRow();
  else ShowSavedRow(WORD(m_nCurrentRow - 1));
}

void CLibraryDlg::ShowCurrentRow() {
  if (!m_pSelInfo->GetHierarchyLabel(m_strHierarchyLabel)) return (void)SEL_PUSH_ERROR(4313, 11414);
  if (!SetControlText(LIBID_HIERARCHY, m_strHierarchyLabel)) return (void)SEL_PUSH_ERROR(4355, 11415);
  IQzObject* selection = nullptr;
  // The node is tested first, so the property is not read through a null pointer; a property that
  // reads well but holds no object counts as a failure too.
  if (!m_pNode || !GETPROPOBJVAL(m_pNode, QzMemberId(QZNODE_SELECTION), &selection) || !selection)
    return (void)SEL_PUSH_ERROR(4619, 11416);
  BOOL16 own = FALSE;
  if (!GETPROPBOOLVAL(selection, QzMemberId(QZSEL_OWNCOMMAND), &own)) return (void)SEL_PUSH_ERROR(4154, 11417);
  if (!SetControlString(LIBID_KIND, own ? SAVEDSTR_KIND_COMMAND : SAVEDSTR_KIND_VALUES, 11418)) return;
  if (!SetControlString(LIBID_USABLE, SAVEDSTR_USABLE, 11419)) return;
  // A null edge node and a null description both end in the same error.
  LPCSTR description = m_pEdgeNode ? m_pEdgeNode->GETDESCRIPTION() : nullptr;
  if (!description) return (void)SEL_PUSH_ERROR(4197, 11420);
  if (!SetControlText(SELID_DESCRIPTION, description)) return (void)SEL_PUSH_ERROR(4355, 11421);
  // Row 0 has no saved index, so the buttons that need one are off, and New, which saves the
  // node's selection, is on.
  SelEnableOnly(this, LIBID_NEW, TRUE);
  SelEnableOnly(this, LIBID_RENAME, FALSE);
  SelEnableOnly(this, LIBID_DELETE, FALSE);
}

void CLibraryDlg::ShowSavedRow(WORD n) {
  WORD kind = 0, hierarchy = 0;
  if (!m_pSelInfo->GetSavedSelectionKind(n, &kind)) {
    SEL_PUSH_ERROR(4480, 11422);
    return ShowErrors();
  }
  // Other kinds are rejected here, so the choice below can take anything but 1 as 2.
  if (kind != 1 && kind != 2) return (void)SEL_PUSH_ERROR(4480, 11423);
  if (!SetControlString(LIBID_KIND, kind == 1 ? SAVEDSTR_KIND_COMMAND : SAVEDSTR_KIND_VALUES, 11424)) return;
  CString text;
  // The hierarchy is the one recorded with the saved selection, which may differ from the current
  // one. Its label goes to a local string, so m_strHierarchyLabel keeps the label read for row 0.
  if (!m_pSelInfo->GetSavedSelectionHierarchy(n, &hierarchy)) return (void)SEL_PUSH_ERROR(4540, 11425);
  if (!m_pSelInfo->GetHierarchyLabelAt(hierarchy, text)) return (void)SEL_PUSH_ERROR(4235, 11426);
  if (!SetControlText(LIBID_HIERARCHY, text)) return (void)SEL_PUSH_ERROR(4355, 11427);
  LONG usable = 0;
  if (!m_pSelInfo->IsSavedSelectionUsable(n, &usable)) return (void)SEL_PUSH_ERROR(4552, 11428);
  // A selection that is not usable can still be looked at, but Rename and Delete are off for it.
  SelEnableOnly(this, LIBID_RENAME, usable != 0);
  SelEnableOnly(this, LIBID_DELETE, usable != 0);
  if (!SetControlString(LIBID_USABLE, usable ? SAVEDSTR_USABLE : SAVEDSTR_NOT_USABLE, 11429)) return;
  SelEnableOnly(this, LIBID_NEW, FALSE);
  if (!m_pSelInfo->GetSavedSelectionLabel(n, text)) return (void)SEL_PUSH_ERROR(4444, 11430);
  if (!SetControlText(SELID_DESCRIPTION, text)) return (void)SEL_PUSH_ERROR(4355, 11431);
}

void CLibraryDlg::OnNew() {
  // MFC looks up the dialog template through this handle, so it must be set before the dialog is
  // run.
  AfxSetResourceHandle(SelResources().GetHandle());
  CSelSaveDlg save(m_pSelInfo, FALSE, m_pNode, m_pEdgeNode, nullptr);
  BOOL ok = save.DOMODAL(SAVEHELP_DIALOG) == IDOK;
  // The model is told the outcome after a cancel as well; the list is refilled after OK alone.
  m_pSelInfo->SetResult(ok);
  if (ok && !FillList()) SEL_PUSH_ERROR(4440, 11431);
}

// Runs the rename dialog on a node derived from m_pNode, then hands the texts it collected to the
// model. The saved selection is changed by RenameSavedSelection, not by the dialog's result
// itself.
void CLibraryDlg::OnRename() {
  int row = m_savedList.GetCurSel();
  if (row == LB_ERR || row == 0) {
    SEL_PUSH_ERROR(4213, 11440);
    return ShowErrors();
  }
  WORD n = WORD(row - 1);
  if (!m_pNode) {
    SEL_PUSH_ERROR(4168, 11441);
    return ShowErrors();
  }
  IQzObject* copy = nullptr;
  if (!m_pNode->DERIVE(nullptr, &copy) || !copy) {
    SEL_PUSH_ERROR(4168, 11441);
    return ShowErrors();
  }
  IQzEdgeNode* copyEdge = nullptr;
  // A successful query adds a reference of its own, so from here on copyEdge and copy each need a
  // RELEASE.
  if (FAILED(copy->QUERYINTERFACE(IID_IQzEdgeNode, reinterpret_cast<void**>(&copyEdge))) || !copyEdge) {
    copy->RELEASE();
    SEL_PUSH_ERROR(4194, 11442);
    return ShowErrors();
  }
  AfxSetResourceHandle(SelResources().GetHandle());
  CString name, description;
  BOOL ok = FALSE;
  {
    // The inner scope destroys the dialog before the node and edge it was given are released; the
    // texts are copied out while it still exists.
    CSelRenameDlg rename(m_pSelInfo, n, copy, copyEdge);
    ok = rename.DOMODAL(RENAMEHELP_DIALOG) == IDOK;
    name = rename.GetName();
    description = rename.GetDescription();
  }
  copyEdge->RELEASE();
  copy->RELEASE();
  ShowErrors();
  if (!ok) return;
  // The saved selection's own name, not its row's text: a row may show
  // the name cut to the first column.
  CString oldName;
  if (!m_pSelInfo->GetSavedSelectionName(n, oldName)) {
    SEL_PUSH_ERROR(4443, 11443);
    return ShowErrors();
  }
  // An unchanged name skips the duplicate test, which would find the selection itself. Keeping "A"
  // and changing its description goes through; changing "A" to an existing "B" shows the notice
  // and renames nothing.
  if (lstrcmp(name, oldName) != 0 && SavedNameExists(m_pSelInfo, name)) {
    SelShowNameExists();
  } else if (!m_pSelInfo->RenameSavedSelection(n, description, name)) {
    return (void)SEL_PUSH_ERROR(4547, 10020);
  }
  if (!FillList()) SEL_PUSH_ERROR(4440, 11444);
}

void CLibraryDlg::OnDelete() {
  int row = m_savedList.GetCurSel();
  if (row == LB_ERR || row == 0) return (void)SEL_PUSH_ERROR(4276, 11450);
  WORD n = WORD(row - 1);
  CString text;
  // The question names the selection by its description, or by its name where the description is
  // empty or can't be read.
  if (!m_pSelInfo->GetSavedSelectionDescription(n, text) || text.IsEmpty()) {
    if (!m_pSelInfo->GetSavedSelectionName(n, text)) {
      SEL_PUSH_ERROR(4443, 11451);
      return ShowErrors();
    }
  }
  char question[kRowSize] = {};
  StrGetFmtStrEx(SelResources().GetHandle(), "%V1", LIBSTR_DELETE_FORMAT, question, kRowSize - 1, text);
  char caption[kRowSize] = {};
  LoadString(SelResources().GetHandle(), LIBSTR_DELETE_CAPTION, caption, kRowSize);
  // Any answer but Yes leaves the selection and the list as they are.
  if (STDMESSAGEBOX(QzNameOrId(static_cast<const char*>(question)), 0, MB_YESNO,
                    QzNameOrId(static_cast<const char*>(caption))) != IDYES)
    return;
  if (!m_pSelInfo->DeleteSavedSelection(n)) return (void)SEL_PUSH_ERROR(4556, 11452);
  if (!FillList()) SEL_PUSH_ERROR(4440, 11456);
}

// The comma expressions run a handler and report the command as handled, even where the handler
// pushed an error. Everything else, OK and Cancel included, goes to the base class.
BOOL CLibraryDlg::ONCOMMAND(WORD id, WORD notification) {
  if (id == LIBID_LIST && notification == LBN_SELCHANGE) return ShowDetails(), TRUE;
  if (notification == BN_CLICKED) {
    switch (id) {
      case LIBID_NEW: return OnNew(), TRUE;
      case LIBID_RENAME: return OnRename(), TRUE;
      case LIBID_DELETE: return OnDelete(), TRUE;
      default: break;
    }
  }
  return CSelDlg::ONCOMMAND(id, notification);
}
