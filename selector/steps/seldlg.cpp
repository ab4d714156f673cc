// The step-dialog base: construction, binding of the step node,
// initialisation, the commit of a step, cancel, the empty-ADD check, the
// action radios, the control helpers and the base's message map.
#include "seldlg.h"

#include <string>

#include "qzdbifaces.h"
#include "qzintnat.h"
#include "qzobjdll.h"
#include "qzobjectapp.h"
#include "qzpropacc.h"
#include "selectorapp.h"
#include "selerror.h"
#include "selinfo.h"
#include "selinfo_util.h"

// Gives the step dialogs their common life cycle: binding a node, preparing the controls, then
// committing or cancelling. A failed constructor only sets m_bInitFailed, and InitStepDialog
// closes the dialog when it finds that flag. A node handed in belongs to the caller, while an edge
// node bound here from the current dimension is owned and released on commit, cancel or
// destruction. Derived dialogs fill m_strCommand and m_strDescription before calling OnOK, which
// applies them and, if the step is refused, gives an owned node its former selection back from a
// copy. HasControl tests let the same code serve templates with different controls.
LPCSTR SelVerbWord(int verb) {
  static const char* const kWords[] = {"SELECT", "ADD", "KEEP", "REMOVE"};
  return verb >= 0 && verb < 4 ? kWords[verb] : nullptr;
}

CString SelValueCountMessage(LONG minimum, LONG maximum) {
  char buf[256] = {};
  std::string low = std::to_string(minimum), high = std::to_string(maximum);
  // Both limits are passed as text, and 255 is one less than the zeroed buffer, which leaves room
  // for the terminator.
  StrGetFmtStrEx(SelResources().GetHandle(), MAKEINTRESOURCE(SELSTR_COUNT_FALLBACK), SELSTR_COUNT_FORMAT, buf, 255,
                 low.c_str(), high.c_str());
  return CString(buf);
}

// Construction and binding -------------------------------------------------------------------

CSelDlg::CSelDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, WORD templateId, CWnd* parent)
    : CQzStdDialog(templateId, parent), m_pSelInfo(model), m_bNodeSupplied(!newStep), m_nTemplate(templateId) {
  auto fail = [this](WORD message, WORD location) {
    m_bInitFailed = TRUE;
    SelPushError(message, __FILE__, __LINE__, location);
  };
  IQzNameService* names = CQZOBJECTDLL::SERVICES().names;
  if (!names) { fail(4133, 4280); return; }
  if (!names->GETAPPINTERFACE(&m_pApp) || !m_pApp) {
    // Reset to null because EnableInput, RunNotice and the input request handler test this pointer
    // before using it.
    m_pApp = nullptr;
    { fail(4133, 4281); return; }
  }
  if (!m_pSelInfo) { fail(4134, 4288); return; }
  if (m_bNodeSupplied) {
    // A supplied step needs both node and edge node; only the qualifier template may come without
    // them.
    if ((!node || !edge) && templateId != SELDLG_QUALIFIER) { fail(4098, 4282); return; }
    m_pNode = node;
    m_pEdgeNode = edge;
  } else if (node || edge) {
    { fail(4098, 4283); return; }
  }
  if (!m_bNodeSupplied) {
    if (!BindCurrentStepNode()) { fail(4207, 4284); return; }
    LPCSTR current = m_pEdgeNode->GETHIERARCHY();
    WORD index = 0;
    // A node with a null or empty hierarchy name is looked up as "NONE", and the step fails if the
    // model has no index for that name.
    if (!m_pSelInfo->GetHierarchyIndex(current && *current ? current : "NONE", &index)) { fail(4486, 4285); return; }
    if (!m_pSelInfo->SetCurHierarchy(index)) { fail(4233, 4286); return; }
  }
  if (!m_pSelInfo->HasActiveHierarchy(&m_bHasLevels)) { fail(4433, 4287); return; }
}

CSelDlg::~CSelDlg() {
  // OK and Cancel give everything back; this only catches a dialog that
  // never ran (its modal loop did not come up).
  FreeSelectedLevels();
  // Entries a failed initialisation left behind.
  if (m_pQualifiers) ResetQualifiers(FALSE);
  m_measure.HideNode();
  ReleaseOwnedEdgeNode();
}

// Nulling the pointer lets commit, cancel, rebinding and the destructor all call this while the
// release happens once. A node supplied by the caller is left alone.
void CSelDlg::ReleaseOwnedEdgeNode() {
  if (!m_bNodeSupplied && m_pEdgeNode) {
    m_pEdgeNode->RELEASE();
    m_pEdgeNode = nullptr;
  }
}

BOOL CSelDlg::BindStepNode(WORD index) {
  // The owned edge node is released before the pointer is replaced; otherwise its reference would
  // be lost.
  ReleaseOwnedEdgeNode();
  m_pNode = nullptr;
  if (!m_pSelInfo->GetEdgeNode(index, &m_pNode) || !m_pNode) {
    m_pNode = nullptr;
    return SEL_FAIL(4237, 4050);
  }
  m_pEdgeNode = selinfo::NodeInterface(m_pNode);
  if (!m_pEdgeNode) return SEL_FAIL(4194, 4051);
  return TRUE;
}

BOOL CSelDlg::BindCurrentStepNode() {
  WORD index = 0;
  if (!m_pSelInfo->GetCurDimension(&index)) return SEL_FAIL(4230, 4000);
  if (!BindStepNode(index)) return SEL_FAIL(4214, 4001);
  return TRUE;
}

// Initialisation ---------------------------------------------------------------------------------

void CSelDlg::DoDataExchange(CDataExchange* dx) {
  CQzStdDialog::DoDataExchange(dx);
  // MFC data exchange fails on a control that the dialog does not have, so each binding is tested
  // first.
  if (m_bShowHierarchy && HasControl(SELID_HIERARCHIES)) DDX_Control(dx, SELID_HIERARCHIES, m_hierarchyList);
  if (HasControl(SELID_LEVELS)) DDX_Control(dx, SELID_LEVELS, m_levelList);
  if (HasControl(SELID_SELECT)) DDX_Radio(dx, SELID_SELECT, m_nVerb);
  if (HasControl(SELID_DESCRIPTION)) {
    DDX_Text(dx, SELID_DESCRIPTION, m_strDescription);
    DDV_MaxChars(dx, m_strDescription, 0x7FFF);
  }
  if (HasControl(SELID_QUALIFIERS)) DDX_Control(dx, SELID_QUALIFIERS, m_qualifierList);
}

// For these templates InitStepDialog selects the hierarchy when the host flag is set, and then
// clears the flag. For the others the flag stays as it was.
BOOL CSelDlg::LimitsHierarchyItself() const {
  switch (m_nTemplate) {
    case SELDLG_QUALIFIER:
    case SELDLG_PREVIEW:
    case SELDLG_ATTRIBUTE:
    case SELDLG_LIST:
    case SELDLG_COMPACT:
    case SELDLG_RANGE:
    case SELDLG_SORT:
    case SELDLG_FAMILY:
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL CSelDlg::InitStepDialog() {
  auto fail = [this](WORD message, WORD location) {
    OnCancel();
    return SelPushError(message, __FILE__, __LINE__, location), FALSE;
  };
  // Runs before the checks below, which look up controls and change their state.
  CQzStdDialog::ONINITDIALOG();
  // The reason was already pushed where the flag was set, so the dialog just closes.
  if (m_bInitFailed) {
    OnCancel();
    return FALSE;
  }
  // The three-dimensional look needs no subclassing here: frames and
  // controls paint that way by default.
  if (!m_pSelInfo->GetDimensionLabel(m_strDimLabel, FALSE)) return fail(4267, 4100);
  if (!m_pSelInfo->GetDimensionLongLabel(m_strDimLongLabel)) return fail(4279, 4101);
  if (HasControl(SELID_SELECT) && HasControl(SELID_ADD) && HasControl(SELID_KEEP) && HasControl(SELID_REMOVE)) {
    if (!m_pEdgeNode) return fail(4242, 4102);
    LONG count = m_pEdgeNode->GETSELECTEDCOUNT();
    // A negative count means the node could not answer; zero is a valid result.
    if (count < 0) return fail(4242, 4102);
    LPCSTR text = m_pEdgeNode->GETLIMITTEXT();
    m_nVerb = 0;
    // A count of 0 with a limit text still leaves the radios usable. Only a count of 0 with a null
    // or empty text disables them.
    if (count > 0 || (text && *text)) {
      CheckSelectRadio();
    } else {
      // A node that selects nothing offers no action.
      for (WORD id = SELID_SELECT; id <= SELID_REMOVE; ++id) GetDlgItem(id)->EnableWindow(FALSE);
    }
  }
  // The qualifier template can run without a node, so the node's names and the hierarchy list are
  // not read for it, nor for the preview.
  if (m_nTemplate != SELDLG_QUALIFIER && m_nTemplate != SELDLG_PREVIEW) {
    if (!selinfo::BstrItem(m_pNode, QZNODE_DISPLAYNAME, m_strDimName)) return fail(4154, 4103);
    LPCSTR name = m_pEdgeNode ? m_pEdgeNode->GETDIMENSIONNAME() : nullptr;
    m_strNodeName = name ? name : "";
    if (!InitHierarchyList()) return fail(4209, 4104);
  }
  LONG hostFlag = 0;
  if (m_pSelInfo->GetHostFlag(&hostFlag) && hostFlag && LimitsHierarchyItself()) {
    if (!m_pSelInfo->SelectHierarchy()) return fail(4642, 4105);
    // Clearing the flag keeps the next dialog from selecting the hierarchy again for the same
    // request.
    m_pSelInfo->SetHostFlag(FALSE);
  }
  if (!m_pSelInfo->GetSmallFont(&m_hSmallFont)) return fail(4470, 4106);
  if (HasControl(SELID_DESCRIPTION)) {
    CWnd* description = GetDlgItem(SELID_DESCRIPTION);
    if (!description) return fail(4243, 4107);
    description->SendMessage(WM_SETFONT, WPARAM(m_hSmallFont), FALSE);
  }
  // ShowErrors and RunNotice pass m_hTask on, so they depend on this step having run.
  if (!m_pSelInfo->GetQuelmarHandles(&m_hDatabase, &m_hTask)) return fail(4244, 4108);
  WORD mode = 0;
  if (!m_pSelInfo->GetMode(&mode)) return fail(4455, 4109);
  m_bModeOne = mode == 1;
  WORD current = 0;
  if (!m_pSelInfo->GetCurDimension(&current)) return fail(4230, 4110);
  // Together with m_bModeOne this decides in OnOK whether the model is updated for the selected
  // measures.
  if (!m_pSelInfo->IsMeasureDimension(current, &m_bMeasureDimension)) return fail(4297, 4111);
  return TRUE;
}

// Commit -------------------------------------------------------------------------------------------

void CSelDlg::EnableInput(BOOL on) {
  if (m_pApp) m_pApp->ENABLEINPUT(on ? TRUE : FALSE);
}

// SELECT (0) replaces the node's selection; ADD, KEEP and REMOVE (1 to 3) work on what is there.
// Without verb radios the step replaces.
BOOL CSelDlg::ReplaceFlag() const { return !(HasVerbRadios() && m_nVerb != 0); }

// Changes only the buttons on screen; callers set m_nVerb to 0 themselves.
void CSelDlg::CheckSelectRadio() {
  for (WORD id = SELID_SELECT; id <= SELID_REMOVE; ++id)
    if (CWnd* radio = GetDlgItem(id)) radio->SendMessage(BM_SETCHECK, id == SELID_SELECT ? BST_CHECKED : BST_UNCHECKED);
}

void CSelDlg::ShowErrors() { SelShowErrors(m_hTask); }

BOOL CSelDlg::ApplyToModel() {
  if (!m_pSelInfo->MarkNodeChanged(m_pNode)) return SEL_FAIL(4224, 4010);
  return TRUE;
}

// TRUE has two meanings: the command was applied, or it was too long and m_bOverLong is set with
// nothing applied. Callers have to test that flag after a TRUE result. It is cleared on entry so
// that an earlier attempt cannot show through.
BOOL CSelDlg::ApplyCommand(LPCSTR command, LPCSTR description, BOOL replace, WORD immediate, BOOL keepCommand) {
  m_bOverLong = FALSE;
  BOOL atOnce = m_nTemplate == SELDLG_LIST || m_nTemplate == SELDLG_COMPACT || immediate != 0;
  // Without a ready sort command the node gets a null command and no replacement, whatever the
  // caller passed.
  if (m_nTemplate == SELDLG_SORT && !keepCommand) {
    command = nullptr;
    replace = FALSE;
  }
  if (!m_pEdgeNode) return SEL_FAIL(4222, 4030);
  LONG overLong = 0, second = 0;
  BOOL ok = m_pEdgeNode->APPLYLIMIT(command, description, replace, atOnce, 1, 0, &overLong, &second);
  // Tested before ok, so an over-long command brings up the notice instead of error 4222.
  if (overLong) {
    // Nothing was applied: the caller keeps the dialog open.
    m_bOverLong = TRUE;
    ShowTooLongNotice();
    return TRUE;
  }
  if (!ok) return SEL_FAIL(4222, 4030);
  if (!ApplyToModel()) return SEL_FAIL(4224, 4031);
  return TRUE;
}

BOOL CSelDlg::ShowValueCountMessage(LONG minimum, LONG maximum) {
  CString text = SelValueCountMessage(minimum, maximum);
  STDMESSAGEBOX(QzNameOrId(static_cast<const char*>(text)), 0, 0);
  return TRUE;
}

// Without a saved copy nothing is touched, as for a node supplied by the caller. A null wasChanged
// leaves the changed flag as it is; otherwise the flag is written after the selection, so the old
// value is the last one set.
void CSelDlg::RestoreNode(IQzObject* saved, const BOOL16* wasChanged) {
  if (!saved || !m_pEdgeNode) return;
  if (!m_pEdgeNode->TAKESELECTION(saved, 0)) SEL_PUSH_ERROR(4205, 4073);
  if (wasChanged && m_pNode) {
    tagQZMEMBER value{};
    value.prop.var.vt = VT_BOOL;
    value.prop.var.boolVal = *wasChanged;
    m_pNode->ITEMSET(QZKIND_PROPERTY, QzMemberId(SELNODE_SELCHANGED), &value);
  }
}

void CSelDlg::OnOK() {
  // Set at the start and cleared by refuse. A derived dialog reads it after this call to learn
  // whether the step was taken, as CSavedDlg::OnOK does.
  m_bCommitted = TRUE;
  EnableInput(FALSE);
  // A top-level step may be refused after the node took it: keep a copy
  // of what the node selects now, so a refusal can give it back.
  IQzObject* saved = nullptr;
  BOOL16 wasChanged = FALSE;
  bool haveChanged = false;
  if (!m_bNodeSupplied && m_pNode) {
    if (!m_pNode->DERIVE(nullptr, &saved) || !saved) {
      saved = nullptr;
      SEL_PUSH_ERROR(4168, 4071);
    }
    // Records whether the flag could be read, so a refusal writes back only a value that came from
    // the node.
    haveChanged = GETPROPBOOLVAL(m_pNode, QzMemberId(SELNODE_SELCHANGED), &wasChanged) != 0;
  }
  // The copy is used before it is released. Callers must return right after this: the dialog stays
  // open only because CQzStdDialog::OnOK is not reached.
  auto refuse = [&](bool showErrors) {
    RestoreNode(saved, haveChanged ? &wasChanged : nullptr);
    if (saved) saved->RELEASE();
    m_bCommitted = FALSE;
    if (showErrors) ShowErrors();
    EnableInput(TRUE);
  };

  m_pSelInfo->GetCurHierarchy(&m_nHierarchy);
  // The node is told about the hierarchy only when it differs from the initial one. Errors here
  // are pushed but do not stop the commit.
  if (HasHierarchyControls() && m_nHierarchy != m_nInitialHierarchy) {
    CString name;
    if (!m_pSelInfo->GetHierarchyName(name)) {
      SEL_PUSH_ERROR(4216, 4060);
    } else {
      WORD mode = m_pEdgeNode ? m_pEdgeNode->GETLISTMODE() : 0;
      if (!m_pEdgeNode || !m_pEdgeNode->SETHIERARCHY(mode, name)) SEL_PUSH_ERROR(4215, 4061);
      else if (!ApplyToModel()) SEL_PUSH_ERROR(4224, 4062);
    }
  }

  // The listed templates send no limit command from here; the others, the preview included, go
  // through ApplyCommand.
  switch (m_nTemplate) {
    case SELDLG_MAIN:
    case SELDLG_LIST:
    case SELDLG_SAVE:
    case SELDLG_SAVEDINFO:
    case SELDLG_REPLACE:
    case SELDLG_RENAME:
      break;
    default:
      if (!ApplyCommand(m_strCommand, m_strDescription, ReplaceFlag(), 0, m_bSortCommandReady)) {
        // The node did not take the step: the dialog stays open and says why.
        SEL_PUSH_ERROR(4249, 4064);
        return refuse(true);
      }
      // ApplyCommand has already shown the notice, so no error display is asked for.
      if (m_bOverLong) return refuse(false);
  }

  if (m_nTemplate == SELDLG_MAIN) {
    if (m_pSelInfo->IsSyncPending() && !m_pSelInfo->SynchronizeLinks(m_strNodeName, TRUE)) SEL_PUSH_ERROR(4618, 4065);
    BOOL changed = FALSE;
    m_pSelInfo->IsChanged(&changed);
    // Hidden nodes are restored first, then linked nodes are shown, then everything is
    // synchronized. A failing step is pushed and the next one still runs.
    if (changed) {
      if (!m_pSelInfo->RestoreHiddenNodes()) SEL_PUSH_ERROR(4629, 4066);
      if (!m_pSelInfo->ShowLinkedNodes(0)) SEL_PUSH_ERROR(4630, 4067);
      if (!m_pSelInfo->SynchronizeAll()) SEL_PUSH_ERROR(4631, 4068);
    }
  } else if (m_nTemplate != SELDLG_PREVIEW && m_bMeasureDimension && m_bModeOne) {
    DWORD list = m_pEdgeNode ? m_pEdgeNode->GETSELECTEDLIST() : 0;
    // A zero list is treated as a failure to get the selected measures, so the model is not
    // updated with it.
    if (!list) SEL_PUSH_ERROR(4201, 4069);
    else if (!m_pSelInfo->UpdateForMeasures(list)) SEL_PUSH_ERROR(4457, 4070);
  }

  if (!m_bNodeSupplied) {
    BOOL outside = FALSE;
    // Checked only after the node has taken the step, which is why the copy was made beforehand.
    // Supplied nodes skip this check.
    if (m_pSelInfo->CheckValueCounts(&outside) && outside) {
      refuse(false);
      // Input is on again while the message is up.
      ShowValueCountMessage(m_pSelInfo->GetMinValues(), m_pSelInfo->GetMaxValues());
      return;
    }
  }
  // No refusal can follow from here on, so the copy is no longer needed.
  if (saved) saved->RELEASE();

  if (HasLevelList()) FreeSelectedLevels();
  if (!m_bNodeSupplied) {
    if (m_nTemplate != SELDLG_MAIN && m_pNode) {
      BOOL16 quiet = FALSE;
      GETPROPBOOLVAL(m_pNode, QzMemberId(QZNODE_QUIET), &quiet);
      IQzObject* parent = nullptr;
      if (m_pNode->GETPARENT(&parent) && parent) {
        if (IQzEdgeNode* asker = selinfo::NodeInterface(parent)) {
          // The parent's question is put only when the parent asks for confirmation and the step
          // node is not marked quiet.
          if (asker->NEEDSCONFIRMATION() && !quiet) {
            BSTR question = asker->GETCONFIRMATION(0);
            int answer = STDMESSAGEBOX(QzNameOrId(static_cast<const char*>(question ? question : "")), 0,
                                       MB_YESNO | MB_ICONQUESTION, QzNameOrId(static_cast<const char*>(nullptr)), m_hWnd);
            // The answer is only recorded in the model; the step stays applied and the dialog
            // closes for No as well.
            m_pSelInfo->SetConfirmed(answer == IDYES);
            SysFreeString(question);
          }
          asker->RELEASE();
        }
      }
    }
    ReleaseOwnedEdgeNode();
  }
  // The main dialog's commit tests this mark before it synchronizes links. The save, saved-info
  // and replace templates leave it unchanged.
  if (m_nTemplate != SELDLG_SAVE && m_nTemplate != SELDLG_SAVEDINFO && m_nTemplate != SELDLG_REPLACE)
    m_pSelInfo->SetSyncPending(TRUE);
  EnableInput(TRUE);
  CQzStdDialog::OnOK();
}

// Failed initialisation also comes through here, so the edge node may never have been bound;
// ReleaseOwnedEdgeNode tests for that.
void CSelDlg::OnCancel() {
  EnableInput(FALSE);
  FreeSelectedLevels();
  ReleaseOwnedEdgeNode();
  CQzStdDialog::OnCancel();
  EnableInput(TRUE);
}

// The empty-ADD check and the action radios ----------------------------------------------------

BOOL CSelDlg::CheckEmptyAdd(BOOL* keepAction) {
  // The caller's value is set to TRUE up front, so it is defined on the early failure returns too.
  BOOL keep = TRUE;
  if (keepAction) *keepAction = keep;
  if (!m_pEdgeNode) return SEL_FAIL(4242, 4040);
  LONG count = m_pEdgeNode->GETSELECTEDCOUNT();
  if (count < 0) return SEL_FAIL(4242, 4040);
  LPCSTR limit = m_pEdgeNode->GETLIMITTEXT();
  bool hasLimit = limit && *limit;
  // Selected values without a limit text contradict each other and are reported as an error.
  if (count > 0 && !hasLimit) return SEL_FAIL(4097, 4041);
  // With count 0, a limit text and verb 1 the notice appears; with verb 2 it does not. A dialog
  // without radios is treated like ADD.
  if (count == 0 && hasLimit && (!HasVerbRadios() || m_nVerb == 1)) {
    CSelEmptyAddNoticeDlg notice;
    INT_PTR answer = RunNotice(notice, 4042, 4043);
    // Zero means RunNotice failed and has already reported it. Otherwise Cancel keeps the action,
    // and another answer switches a dialog with radios to SELECT below.
    if (answer == 0) return FALSE;
    keep = answer == IDCANCEL;
  }
  if (HasVerbRadios() && !keep) {
    m_nVerb = 0;
    CheckSelectRadio();
  }
  if (keepAction) *keepAction = keep;
  return TRUE;
}

INT_PTR CSelDlg::RunNotice(CQzStdDialog& notice, WORD captureAt, WORD restoreAt) {
  // The returned state is handed back after the notice to restore the earlier capture. Zero means
  // failure, so this function also returns 0 when either capture call fails, even if the user had
  // answered.
  INT previous = DM_TaskCaptureInput(m_hTask, DM_CAPTURE_ON);
  if (previous == 0) return SEL_FAIL(4127, captureAt), 0;
  // A commit turns input off before it gets here, and the modal notice needs it on. It goes off
  // again afterwards only if it was off before.
  BOOL wasOff = m_pApp && !m_pApp->ISINPUTENABLED();
  if (wasOff) m_pApp->ENABLEINPUTIMMEDIATE(TRUE);
  // The notice is created while the selector's resources are current; the previous handle is put
  // back once it closes.
  HINSTANCE resources = AfxGetResourceHandle();
  AfxSetResourceHandle(SelResources().GetHandle());
  INT_PTR answer = notice.DOMODAL(0);
  AfxSetResourceHandle(resources);
  if (wasOff) m_pApp->ENABLEINPUTIMMEDIATE(FALSE);
  if (DM_TaskCaptureInput(m_hTask, previous) == 0) return SEL_FAIL(4127, restoreAt), 0;
  return answer;
}

void CSelDlg::ShowTooLongNotice() {
  CSelTooLongNoticeDlg notice;
  RunNotice(notice, 4300, 4301);
}

// Finds the radio through the keyboard focus, which a click moves to the button. Focus on the
// third radio gives verb 2, KEEP; focus outside the four is an error and leaves the verb
// unchanged.
void CSelDlg::OnVerbRadio() {
  CWnd* focus = CWnd::GetFocus();
  int id = focus ? focus->GetDlgCtrlID() : 0;
  if (id < SELID_SELECT || id > SELID_REMOVE) {
    SEL_PUSH_ERROR(4309, 4210);
    return;
  }
  m_nVerb = id - SELID_SELECT;
  if (!UpdateDescription(FALSE)) SEL_PUSH_ERROR(4428, 4211);
}

BOOL CSelDlg::ValidateInput() {
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(TRUE);
  return TRUE;
}

BOOL CSelDlg::UpdateDescription(BOOL) { return TRUE; }

LRESULT CSelDlg::OnEnableInputRequest(WPARAM on, LPARAM) {
  if (m_pApp) m_pApp->ENABLEINPUT(on ? TRUE : FALSE);
  return 1;
}

// Controls --------------------------------------------------------------------------------------------

BOOL CSelDlg::EnableControl(WORD id, BOOL on) {
  CWnd* control = GetDlgItem(id);
  if (!control) return SEL_FAIL(4243, 4130);
  control->EnableWindow(on);
  // Off hides the control as well as disabling it, and on brings both back.
  control->ShowWindow(on ? SW_SHOW : SW_HIDE);
  return TRUE;
}

BOOL CSelDlg::SetControlText(WORD id, LPCSTR text) {
  CWnd* control = GetDlgItem(id);
  if (!control) return SEL_FAIL(4243, 4140);
  control->SetWindowText(text ? text : "");
  // Does what ONCOMMAND does for EN_UPDATE, so a description set from code gets the same handling
  // as one the user edits.
  if (id == SELID_DESCRIPTION) OnDescriptionUpdate();
  return TRUE;
}

BOOL CSelDlg::SetControlTextStr(WORD id, CString text) { return SetControlText(id, text); }

BOOL CSelDlg::AddStringToCombo(WORD stringId, CComboBox& combo) {
  char buf[256] = {};
  if (LoadString(SelResources().GetHandle(), stringId, buf, int(sizeof buf)) <= 0) return SEL_FAIL(4425, 4170);
  // Both combo box failures, CB_ERR and CB_ERRSPACE, are negative, while a valid row index starts
  // at 0.
  if (combo.AddString(buf) < 0) return SEL_FAIL(4426, 4171);
  return TRUE;
}

void CSelDlg::UpdateDataFromFocus(BOOL* changed) {
  CWnd* focus = CWnd::GetFocus();
  if (!focus) return;
  int id = focus->GetDlgCtrlID();
  // Focus on Cancel skips the exchange, so leaving the dialog does not set off validation. The
  // changed value is only ever set to TRUE, so the caller has to initialise it.
  if (id == 0 || id == IDCANCEL) return;
  if (changed) *changed = TRUE;
  UpdateData(TRUE);
}

BOOL CSelDlg::HasQualifierControls() const {
  return HasControl(SELID_MEASURE_BUTTON) && HasControl(SELID_QUALIFIER_BUTTON) && HasControl(SELID_QUALIFIERS) &&
         HasControl(SELID_MEASURE_TEXT);
}

// Message map ----------------------------------------------------------------------------------------

BOOL CSelDlg::ONCOMMAND(WORD id, WORD notification) {
  // The range test needs the four radio ids to be consecutive and in verb order. A derived dialog
  // that handles them itself must do so before passing the command on, as CSavedDlg does.
  if (notification == BN_CLICKED && id >= SELID_SELECT && id <= SELID_REMOVE) {
    OnVerbRadio();
    return TRUE;
  }
  if (notification == SELN_QUALIFIER_FOCUS && (id == SELID_QUALIFIERS || id == SELID_MEASURE_TEXT)) {
    OnQualifierSetFocus();
    return TRUE;
  }
  if (notification == BN_CLICKED && id == SELID_MEASURE_BUTTON) {
    OnChooseMeasure();
    return TRUE;
  }
  if (notification == BN_CLICKED && id == SELID_QUALIFIER_BUTTON) {
    OnChooseQualifiers();
    return TRUE;
  }
  if (id == SELID_DESCRIPTION && notification == EN_SETFOCUS) {
    OnDescriptionSetFocus();
    return TRUE;
  }
  if (id == SELID_DESCRIPTION && notification == EN_UPDATE) {
    OnDescriptionUpdate();
    return TRUE;
  }
  return CQzStdDialog::ONCOMMAND(id, notification);
}

LRESULT CSelDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CTLCOLOREDIT:
      // A null brush means no special colour, and the message goes on to the standard handling.
      if (LRESULT brush = OnCtlColor(HDC(wp), HWND(lp), msg)) return brush;
      break;
    case SELWM_DLGSUBCLASS:
      if (lp) *reinterpret_cast<DWORD*>(lp) = 0;
      return 0;
    case SELWM_ENABLEINPUT:
      return OnEnableInputRequest(wp, lp);
    default:
      break;
  }
  return CQzStdDialog::WindowProc(msg, wp, lp);
}

// Moves the description up to the anchor's top edge and shortens the dialog by the same distance.
// With the anchor at 200, the description at 260 and a dialog height of 400, the distance is 60
// and the new height 340.
void CSelDlg::CloseUpDescription(WORD anchor) {
  CWnd* top = GetDlgItem(anchor);
  CWnd* description = GetDlgItem(SELID_DESCRIPTION);
  if (!top || !description) return;
  CRect topRect, descriptionRect, dialogRect;
  top->GetWindowRect(&topRect);
  description->GetWindowRect(&descriptionRect);
  GetWindowRect(&dialogRect);
  int distance = descriptionRect.top - topRect.top;
  CPoint topLeft(descriptionRect.left, topRect.top);
  // GetWindowRect gives screen coordinates, but a child window is placed in its parent's client
  // coordinates.
  ScreenToClient(&topLeft);
  description->MoveWindow(topLeft.x, topLeft.y, descriptionRect.Width(), descriptionRect.Height(), TRUE);
  MoveWindow(dialogRect.left, dialogRect.top, dialogRect.Width(), dialogRect.Height() - distance, TRUE);
}

// Has to run before InitStepDialog, which reads the flag set here. With bit 0x0400, a mask of
// 0x0401 passes and 0x0001 fails with the second location. The model pointer is tested because the
// constructor may already have failed for want of it.
void CSelDlg::RequireStepKind(DWORD bit, WORD maskLocation, WORD missingLocation) {
  DWORD mask = 0;
  if (!m_pSelInfo || !m_pSelInfo->GetAvailableSteps(&mask)) {
    m_bInitFailed = TRUE;
    SEL_PUSH_ERROR(4238, maskLocation);
  } else if (!(mask & bit)) {
    m_bInitFailed = TRUE;
    SEL_PUSH_ERROR(4545, missingLocation);
  }
}
