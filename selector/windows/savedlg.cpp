// The save-selection dialog and its replace confirmation.
#include "savedlg.h"

#include <string>

#include "qzdbifaces.h"
#include "qzeh.h"
#include "qzintnat.h"
#include "qzpropacc.h"
#include "selectorapp.h"
#include "selerror.h"
#include "selinfo.h"
#include "seltext.h"

namespace {
// Stores the node's current selection under a new name or over an existing saved one, after a
// confirmation. Two choices drive the save dialog: the source (the node's own command or its
// present values) and the mode (new or replace). Their handlers end in UpdateOk, which allows OK
// only when both are complete. OnOK gathers the command and description of the source, stores them
// through the model and only then calls the base class. The replace dialog shows the old and new
// descriptions and only answers yes or no.
constexpr int kRowSize = 256;  // rows and formatted texts hold at most 255 characters

// Makes a copy, so the caller still has to free the BSTR. Null gives an empty string.
CString BstrText(BSTR text) { return text ? CString(std::string(text, SysStringLen(text)).c_str()) : CString(); }
}  // namespace

// The name is cut to its column width before formatting, so a long name cannot push the
// description out of its column.
CString SelSavedRowText(const CSelDlg& dialog, const CString& name, const CString& description) {
  CString cut;
  dialog.FitColumnText(name, cut);
  char row[kRowSize] = {};
  StrGetFmtStrEx(SelResources().GetHandle(), MAKEINTRESOURCE(SAVEDSTR_ROW_FALLBACK), SAVEDSTR_ROW_FORMAT, row,
                 kRowSize - 1, cut, description);
  return CString(row);
}

BOOL SelSetControlString(CSelDlg& dialog, WORD id, WORD stringId) {
  char text[kRowSize] = {};
  LoadString(SelResources().GetHandle(), stringId, text, kRowSize);
  return dialog.SetControlText(id, text);
}

BOOL SelBindSavedList(CSelDlg& dialog, CListBox& list, WORD id) {
  CWnd* control = dialog.GetDlgItem(id);
  if (!control) return FALSE;
  // DDX_Control may already have attached the list during the data exchange, and a window must not
  // be subclassed twice through the same object.
  if (!list.m_hWnd) list.SubclassDlgItem(id, &dialog);
  control->SendMessage(WM_SETFONT, WPARAM(dialog.m_hSmallFont), FALSE);
  return dialog.SetListTabStops(id);
}

void SelEnableOnly(CWnd* dialog, WORD id, BOOL on) {
  if (CWnd* control = dialog->GetDlgItem(id)) control->EnableWindow(on);
}

void SelShowNameExists() {
  char text[kRowSize] = {};
  LoadString(SelResources().GetHandle(), SAVESTR_NAME_EXISTS, text, kRowSize);
  STDMESSAGEBOX(QzNameOrId(static_cast<const char*>(text)), 0, MB_OK);
}

CSelSaveDlg::CSelSaveDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent)
    : CSelDlg(model, newStep, node, edge, SELDLG_SAVE, parent) {
  m_bShowHierarchy = FALSE;
}

void CSelSaveDlg::DoDataExchange(CDataExchange* dx) {
  CSelDlg::DoDataExchange(dx);
  DDX_Control(dx, SAVEID_LIST, m_savedList);
}

BOOL CSelSaveDlg::IsChecked(WORD id) const {
  CWnd* button = GetDlgItem(id);
  return button && button->SendMessage(BM_GETCHECK) == BST_CHECKED;
}
void CSelSaveDlg::Check(WORD id, BOOL on) {
  if (CWnd* button = GetDlgItem(id)) button->SendMessage(BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED);
}

BOOL CSelSaveDlg::OnInitDialog() {
  if (!InitStepDialog()) return FALSE;
  // Cancels before pushing the error. Steps that push their own error, such as ReadValues, call
  // OnCancel directly instead.
  auto fail = [this](WORD message, WORD location) {
    OnCancel();
    return SelPushError(message, __FILE__, __LINE__, location), FALSE;
  };
  if (!SelBindSavedList(*this, m_savedList, SAVEID_LIST)) return fail(4243, 9910);
  m_strDimensionName = m_strNodeName;
  if (m_strDimensionName.IsEmpty()) return fail(4197, 9911);

  CPtrArray descriptions;
  // Releases the description texts on every way out, including the failures inside the loop. It is
  // declared after the array, so it is destroyed while the array still exists.
  struct Free {
    CPtrArray& texts;
    ~Free() { SelFreeTexts(texts); }
  } free{descriptions};
  if (!m_pSelInfo->GetSavedSelectionDescriptions(descriptions)) return fail(4441, 9912);
  for (INT_PTR n = 0; n < descriptions.GetSize(); ++n) {
    LONG usable = 0;
    if (!m_pSelInfo->IsSavedSelectionUsable(WORD(n), &usable)) return fail(4552, 9914);
    if (!usable) continue;
    CString name;
    if (!m_pSelInfo->GetSavedSelectionName(WORD(n), name)) return fail(4441, 9915);
    int at = m_savedList.AddString(SelSavedRowText(*this, name, *static_cast<CString*>(descriptions.GetAt(n))));
    if (at < 0) return fail(4213, 9916);
    // Unusable selections are skipped, so a row number is not a saved index. If selection 0 is
    // unusable and 1 is usable, the first row carries 1, and OnOK reads that back to find the
    // entry.
    m_savedList.SendMessage(LB_SETITEMDATA, WPARAM(at), LPARAM(n));
  }

  if (!m_pSelInfo->GetHierarchyLabel(m_strHierarchyLabel)) return fail(4313, 9917);
  // The label is for display; the name is what gets stored with the selection.
  if (!m_pSelInfo->GetHierarchyName(m_strHierarchyName)) return fail(4313, 9918);
  if (!SetControlText(SAVEID_HIERARCHY, m_strHierarchyLabel)) return fail(4355, 9919);
  if (!SetControlText(SAVEID_DIMENSION, m_strDimLabel)) return fail(4355, 9920);
  if (!m_pSelInfo->GetDimensionNote(m_strNote)) return fail(4552, 9921);
  if (!SetControlText(SAVEID_NOTE, m_strNote)) return fail(4355, 9922);

  IQzObject* selection = nullptr;
  if (!m_pNode || !GETPROPOBJVAL(m_pNode, QzMemberId(QZNODE_SELECTION), &selection) || !selection)
    return fail(4619, 9923);
  BOOL16 own = FALSE;
  if (!GETPROPBOOLVAL(selection, QzMemberId(QZSEL_OWNCOMMAND), &own)) return fail(4154, 9924);
  LPCSTR description = m_pEdgeNode ? m_pEdgeNode->GETDESCRIPTION() : nullptr;
  // The button is checked before its handler is called, because UpdateOk reads the checked state.
  if (own) {
    Check(SAVEID_SOURCE_OWN, TRUE);
    Check(SAVEID_SOURCE_VALUES, FALSE);
    if (!description) return fail(4197, 9925);
    m_strOwnDescription = description;
    // The source handlers return nothing and only push errors, so a failure is detected by
    // comparing the error count before and after.
    int errors = EH_GetNumErrors();
    OnSourceOwn();
    if (EH_GetNumErrors() != errors) return fail(4201, 9926);
  } else {
    // Without a command of its own the node offers only its values, so the other source cannot be
    // chosen.
    SelEnableOnly(this, SAVEID_SOURCE_OWN, FALSE);
    Check(SAVEID_SOURCE_OWN, FALSE);
    SelEnableOnly(this, SAVEID_SOURCE_VALUES, TRUE);
    Check(SAVEID_SOURCE_VALUES, TRUE);
    if (!description) return fail(4197, 9927);
    m_strValuesDescription = description;
    int errors = EH_GetNumErrors();
    OnSourceValues();
    if (EH_GetNumErrors() != errors) return fail(4201, 9928);
  }
  if (!ReadValues()) {
    OnCancel();
    return FALSE;
  }
  // Each missing control reports its own location: index 2, the hierarchy text, gives 9936 + 2 =
  // 9938.
  static const WORD kSmall[] = {SAVEID_SOURCE_TEXT, SAVEID_DIMENSION, SAVEID_HIERARCHY, SAVEID_NOTE};
  for (WORD i = 0; i < 4; ++i) {
    CWnd* control = GetDlgItem(kSmall[i]);
    if (!control) return fail(4243, WORD(9936 + i));
    control->SendMessage(WM_SETFONT, WPARAM(m_hSmallFont), FALSE);
  }
  // Replacing needs at least one usable saved selection in the list.
  SelEnableOnly(this, SAVEID_REPLACE, m_savedList.GetCount() > 0);
  Check(SAVEID_REPLACE, FALSE);
  Check(SAVEID_NEW, TRUE);
  // Setting the check by message sends no click notification, so the mode's handler is called by
  // hand.
  OnNew();
  return TRUE;
}

// The limit command and the readable description of the values the node
// holds now: source 302.
BOOL CSelSaveDlg::ReadValues() {
  // The list belongs to the node and is not destroyed here.
  DMHANDLE list = m_pEdgeNode ? DMHANDLE(m_pEdgeNode->GETSELECTEDLIST()) : 0;
  if (!list) return SEL_FAIL(4201, 9929);
  BOOL overflow = FALSE;
  BSTR command = DMMakeSLLimit(list, 0, &overflow);
  // A command that is too long is not a failure of the dialog: the values source is disabled and
  // the dialog still opens. UpdateOk then keeps OK disabled unless the node's own command is the
  // source.
  if (overflow) {
    if (command) SysFreeString(command);
    SelEnableOnly(this, SAVEID_SOURCE_VALUES, FALSE);
    m_bHaveValuesCommand = FALSE;
    return TRUE;
  }
  if (!command) return SEL_FAIL(4481, 9930);
  m_strValuesCommand = BstrText(command);
  SysFreeString(command);
  m_bHaveValuesCommand = TRUE;
  HINSTANCE library = INTGetLibHandle("QZSELLNG");
  if (!library) return SEL_FAIL(4311, 9931);
  // Every exit from here on goes through this helper so that the library is released once. The
  // function pointer found below must not be called after that. Message 0 means success.
  auto done = [library](WORD message, WORD location) {
    FreeLibrary(library);
    return message ? SEL_FAIL(message, location) : TRUE;
  };
  CString longLabel;
  if (!m_pSelInfo->GetDimensionLongLabel(longLabel)) return done(4279, 9932);
  using MakeLngScriptFn = BSTR (*)(DMHANDLE, DMHANDLE, SHORT, LPCSTR);
  auto make = reinterpret_cast<MakeLngScriptFn>(GetProcAddress(library, "_MakeLngScript@16"));
  if (!make) return done(4312, 9933);
  DMHANDLE labels = 0;
  if (!m_pSelInfo->GetRelatedVariable(1, &labels)) return done(4250, 9934);
  BSTR text = make(labels, list, 0, longLabel);
  if (!text) return done(4599, 9935);
  m_strValuesDescription = BstrText(text);
  SysFreeString(text);
  // Shown at once when the values source is the chosen one.
  if (IsChecked(SAVEID_SOURCE_VALUES) && !SetControlTextStr(SELID_DESCRIPTION, m_strValuesDescription))
    return done(4355, 9940);
  return done(0, 0);
}

// Both texts are attempted even if the first fails. Failures are only pushed, which is why
// OnInitDialog compares error counts.
void CSelSaveDlg::ShowSource(const CString& description, WORD stringId, WORD descriptionAt, WORD textAt) {
  if (!SetControlTextStr(SELID_DESCRIPTION, description)) SEL_PUSH_ERROR(4355, descriptionAt);
  if (!SelSetControlString(*this, SAVEID_SOURCE_TEXT, stringId)) SEL_PUSH_ERROR(4355, textAt);
  UpdateOk();
}

void CSelSaveDlg::OnSourceOwn() { ShowSource(m_strOwnDescription, SAVESTR_SOURCE_OWN, 9930, 9931); }

void CSelSaveDlg::OnSourceValues() { ShowSource(m_strValuesDescription, SAVESTR_SOURCE_VALUES, 9940, 9941); }

// OK needs a source with a command and a finished mode. With the values source and no values
// command, OK stays disabled even when name and description are filled in; switching to the node's
// own command enables it.
void CSelSaveDlg::UpdateOk() {
  BOOL sourceHasCommand = IsChecked(SAVEID_SOURCE_OWN) || m_bHaveValuesCommand;
  BOOL modeReady = m_bNewMode ? !m_bNameEmpty && !m_bDescriptionEmpty : m_savedList.GetCurSel() != LB_ERR;
  SelEnableOnly(this, IDOK, sourceHasCommand && modeReady);
}

void CSelSaveDlg::OnNew() {
  EnableControl(SAVEID_LIST, FALSE);
  for (WORD id : {SAVEID_NAME, SAVEID_NAME_LABEL, SAVEID_DESCRIPTION, SAVEID_DESCRIPTION_LABEL}) EnableControl(id, TRUE);
  m_bNewMode = TRUE;
  UpdateOk();
  if (CWnd* name = GetDlgItem(SAVEID_NAME)) {
    name->SetFocus();
    name->SendMessage(EM_SETSEL, 0, -1);
  }
}

// Selects the first row so that the mode starts with a target. SetCurSel sends no selection
// notification, so UpdateOk is called directly.
void CSelSaveDlg::OnReplace() {
  EnableControl(SAVEID_LIST, TRUE);
  for (WORD id : {SAVEID_NAME, SAVEID_NAME_LABEL, SAVEID_DESCRIPTION, SAVEID_DESCRIPTION_LABEL}) EnableControl(id, FALSE);
  m_bNewMode = FALSE;
  m_savedList.SetCurSel(0);
  UpdateOk();
}

// The result is kept in a flag that UpdateOk reads, so this must run whenever the name changes.
void CSelSaveDlg::OnNameChange() {
  CWnd* edit = GetDlgItem(SAVEID_NAME);
  if (!edit) return (void)SEL_PUSH_ERROR(4243, 4380);
  m_bNameEmpty = edit->GetWindowTextLength() < 1;
  UpdateOk();
}

void CSelSaveDlg::OnDescriptionChange() {
  CWnd* edit = GetDlgItem(SAVEID_DESCRIPTION);
  if (!edit) return (void)SEL_PUSH_ERROR(4243, 4380);
  m_bDescriptionEmpty = edit->GetWindowTextLength() < 1;
  UpdateOk();
}

void CSelSaveDlg::OnListSelChange() { UpdateOk(); }

// Each early return leaves the dialog open with nothing stored. The command and description are
// taken from the same source, so they describe the same selection.
void CSelSaveDlg::OnOK() {
  BOOL16 kind = IsChecked(SAVEID_SOURCE_OWN) ? TRUE : FALSE;
  CString description, command;
  if (kind) {
    description = m_strOwnDescription;
    LPCSTR own = m_pEdgeNode ? m_pEdgeNode->GETSELECTIONCOMMAND() : nullptr;
    command = own ? own : "";
  } else {
    description = m_strValuesDescription;
    command = m_strValuesCommand;
  }
  // A saved selection without a command could never be applied: nothing is
  // stored and the dialog stays open.
  if (command.IsEmpty() || (!kind && !m_bHaveValuesCommand)) return (void)SEL_PUSH_ERROR(4481, 9930);
  if (m_bNewMode) {
    CWnd* nameEdit = GetDlgItem(SAVEID_NAME);
    CWnd* descriptionEdit = GetDlgItem(SAVEID_DESCRIPTION);
    if (!nameEdit || !descriptionEdit) return (void)SEL_PUSH_ERROR(4243, 4380);
    nameEdit->GetWindowText(m_strName);
    // Checked only for a new entry. The text is selected again so that the user can type another
    // name at once.
    if (SavedNameExists(m_pSelInfo, m_strName)) {
      SelShowNameExists();
      nameEdit->SetFocus();
      nameEdit->SendMessage(EM_SETSEL, 0, -1);
      return;
    }
    descriptionEdit->GetWindowText(m_strNewDescription);
    if (!m_pSelInfo->SaveSelection(m_strNote, m_strDimensionName, m_strHierarchyName, command, description, kind,
                                   m_strNewDescription, m_strName))
      return (void)SEL_PUSH_ERROR(4554, 9970);
  } else {
    int row = m_savedList.GetCurSel();
    if (row == LB_ERR) return (void)SEL_PUSH_ERROR(4552, 9971);
    WORD n = WORD(m_savedList.SendMessage(LB_GETITEMDATA, WPARAM(row)));
    AfxSetResourceHandle(SelResources().GetHandle());
    // The confirmation gets the same description and command that are stored afterwards. Anything
    // but IDOK returns to this dialog with the old entry unchanged.
    CSelReplaceDlg confirm(m_pSelInfo, n, m_pNode, m_pEdgeNode, description, command);
    if (confirm.DOMODAL(REPLACEHELP_DIALOG) != IDOK) return;
    if (!m_pSelInfo->ReplaceSavedSelection(n, m_strHierarchyName, command, description, kind))
      return (void)SEL_PUSH_ERROR(4555, 9972);
  }
  CSelDlg::OnOK();
}

void CSelSaveDlg::OnCancel() { CSelDlg::OnCancel(); }

BOOL CSelSaveDlg::ONCOMMAND(WORD id, WORD notification) {
  if (notification == BN_CLICKED) {
    switch (id) {
      case SAVEID_SOURCE_OWN: return OnSourceOwn(), TRUE;
      case SAVEID_SOURCE_VALUES: return OnSourceValues(), TRUE;
      case SAVEID_NEW: return OnNew(), TRUE;
      case SAVEID_REPLACE: return OnReplace(), TRUE;
      default: break;
    }
  }
  if (id == SAVEID_NAME && notification == EN_CHANGE) return OnNameChange(), TRUE;
  if (id == SAVEID_DESCRIPTION && notification == EN_CHANGE) return OnDescriptionChange(), TRUE;
  if (id == SAVEID_LIST && notification == LBN_SELCHANGE) return OnListSelChange(), TRUE;
  return CSelDlg::ONCOMMAND(id, notification);
}

// The confirmation -------------------------------------------------------------------------------

CSelReplaceDlg::CSelReplaceDlg(CSelInfo* model, WORD savedIndex, IQzObject* node, IQzEdgeNode* edge,
                               LPCSTR description, LPCSTR command)
    : CSelDlg(model, FALSE, node, edge, SELDLG_REPLACE, nullptr),
      m_nSaved(savedIndex),
      m_strNewDescriptionText(description ? description : ""),
      m_strNewCommand(command ? command : "") {}

// Puts the new description beside the saved one and the saved name in the title. Errors are shown
// to the user only when the saved label or name cannot be read; other failures are just pushed.
BOOL CSelReplaceDlg::OnInitDialog() {
  if (!InitStepDialog()) return FALSE;
  auto fail = [this](WORD message, WORD location, bool show) {
    OnCancel();
    SelPushError(message, __FILE__, __LINE__, location);
    if (show) ShowErrors();
    return FALSE;
  };
  HFONT font = 0;
  if (!m_pSelInfo->GetSmallFont(&font)) return fail(4470, 9960, false);
  CWnd* newText = GetDlgItem(REPLACEID_NEW);
  if (!newText) return fail(4243, 9961, false);
  newText->SendMessage(WM_SETFONT, WPARAM(font), FALSE);
  if (!SetControlTextStr(REPLACEID_NEW, m_strNewDescriptionText)) return fail(4355, 9962, false);
  CString text;
  if (!m_pSelInfo->GetSavedSelectionLabel(m_nSaved, text)) return fail(4444, 9963, true);
  if (!SetControlTextStr(SELID_DESCRIPTION, text)) return fail(4355, 9964, false);
  if (!m_pSelInfo->GetSavedSelectionName(m_nSaved, text)) return fail(4443, 9965, true);
  char title[kRowSize] = {};
  StrGetFmtStrEx(SelResources().GetHandle(), "%V1", REPLACESTR_TITLE_FORMAT, title, kRowSize - 1, text);
  if (!SetControlText(REPLACEID_TITLE, title)) return fail(4355, 9966, false);
  return TRUE;
}

// Changes no saved selection itself; CSelSaveDlg::OnOK does the replacement after DOMODAL has
// returned IDOK.
void CSelReplaceDlg::OnOK() { CSelDlg::OnOK(); }

// Gives the two description texts a grey background and leaves other controls to the base class.
// The background colour lies behind the characters and the brush fills the rest. It is a stock
// brush, so it is not deleted.
LRESULT CSelReplaceDlg::OnReplaceCtlColor(HDC dc, HWND control, UINT message) {
  WORD id = control ? WORD(::GetDlgCtrlID(control)) : 0;
  if (id != REPLACEID_NEW && id != SELID_DESCRIPTION) return OnCtlColor(dc, control, message);
  if (!GetDlgItem(REPLACEID_NEW)) return SEL_PUSH_ERROR(4243, 9950), 0;
  if (!GetDlgItem(SELID_DESCRIPTION)) return SEL_PUSH_ERROR(4243, 9951), 0;
  SetBkColor(dc, RGB(0xC2, 0xC2, 0xC2));
  return LRESULT(GetStockObject(LTGRAY_BRUSH));
}

LRESULT CSelReplaceDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  // Both messages are handled because a read-only or disabled edit control sends the static one. A
  // result of 0 falls through to the base class.
  if (msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORSTATIC) {
    if (LRESULT brush = OnReplaceCtlColor(HDC(wp), HWND(lp), msg)) return brush;
  }
  return CSelDlg::WindowProc(msg, wp, lp);
}
