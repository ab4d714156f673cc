// The main selector window: dimension chooser, layout, toolbar and refresh.
#include "maindlg.h"

#include "escape.h"
#include "librarydlg.h"
#include "listdlg_common.h"
#include "optionsdlg.h"
#include "qzdbifaces.h"
#include "qzeh.h"
#include "qzextifaces.h"
#include "qzintnat.h"
#include "qzobjectapp.h"
#include "qzobjhelp.h"
#include "qzpropacc.h"
#include "qztsbar.h"
#include "selectorapp.h"
#include "selerror.h"
#include "selinfo.h"
#include "selinfo_util.h"

namespace {

// Lets the user work on one dimension of the model at a time and keeps the toolbar, value list and
// description in step with it. Filling the chooser ends in the same handler as a user's click,
// which leads through ChooseDimension to OnDimensionChanged, where the node is bound and the
// controls are refilled. m_bBusy stops these handlers from re-entering, and m_bDimensionPending
// forces the first choice through although the index has not changed. Toolbar presses run a step
// and then refresh the window from the node.
constexpr WORD kToolBarClassString = 1062;
constexpr WORD kDescriptionCaptionFormat = 2354;
constexpr WORD kValuesCaptionFormat = 2355;
constexpr WORD kCustomListQuestion = 2115;
constexpr LONG kToolBarPressed = 3;
constexpr LONG kToolBarTextRequest = 18;

// A RECT is laid out as two POINTs, so one call with a count of 2 converts both corners from
// screen to dialog coordinates. A missing control gives an all-zero rectangle, which does no harm
// because Place ignores a null control.
RECT ClientRectOf(HWND dialog, HWND control) {
  RECT r{};
  if (!control) return r;
  GetWindowRect(control, &r);
  MapWindowPoints(0, dialog, reinterpret_cast<LPPOINT>(&r), 2);
  return r;
}

void Place(HWND control, const RECT& r) {
  if (control) MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

}  // namespace

CMainDlg::CMainDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent)
    : CSelDlg(model, newStep, node, edge, SELDLG_MAIN, parent) {
  m_bShowHierarchy = FALSE;
}

void CMainDlg::DoDataExchange(CDataExchange* dx) {
  CSelDlg::DoDataExchange(dx);
  // Bound only when the dialog has the control; OnDimensionListChange tests the window handle for
  // the case that it was not bound.
  if (HasControl(MAINID_DIMENSION_LIST)) DDX_Control(dx, MAINID_DIMENSION_LIST, m_dimensionList);
}

// Compares for equality, so only a single step bit finds a row; a combination or an unknown bit
// gives 0. The tooltip text sits one above the base: step 0x0004 has base 540 and text 541.
WORD CMainDlg::GetStepStringBase(DWORD step) {
  static const struct {
    DWORD bit;
    WORD base;
  } kBases[] = {{0x0001, 520}, {0x0004, 540}, {0x0008, 590}, {0x0010, 570}, {0x0020, 580}, {0x0040, 550},
                {0x0080, 560}, {0x0200, 610}, {0x0400, 620}, {0x0800, 630}, {0x1000, 600}, {0x8000, 530}};
  for (const auto& b : kBases)
    if (b.bit == step) return b.base;
  return 0;
}

BOOL CMainDlg::OnInitDialog() {
  if (!InitStepDialog()) return FALSE;
  auto fail = [&](WORD message, WORD location) {
    // Cancelling also releases the toolbar if it was already created.
    OnCancel();
    return SEL_FAIL(message, location);
  };
  if (!CreateStepToolBar()) return fail(4575, 21000);
  // The four rectangles must be taken before ApplyOptions runs, because it moves these controls
  // and computes each layout from the saved values.
  m_rcDescriptionCaption = ClientRectOf(m_hWnd, ::GetDlgItem(m_hWnd, MAINID_DESCRIPTION_CAPTION));
  m_rcDescription = ClientRectOf(m_hWnd, ::GetDlgItem(m_hWnd, SELID_DESCRIPTION));
  m_rcValueListCaption = ClientRectOf(m_hWnd, ::GetDlgItem(m_hWnd, MAINID_VALUES_CAPTION));
  m_rcValueList = ClientRectOf(m_hWnd, ::GetDlgItem(m_hWnd, MAINID_VALUES));
  CWnd* values = GetDlgItem(MAINID_VALUES);
  if (!values) return fail(4243, 21001);
  m_valueList.Attach(values->m_hWnd);
  m_hDialogFont = HFONT(SendMessage(WM_GETFONT));
  // With the flag off, ApplyOptions may fill a visible value list, and a chooser it fills does not
  // start a dimension change, since the index equals the current one.
  m_bDimensionPending = FALSE;
  BOOL applied = ApplyOptions();
  // Switched on again so that the chooser filled below does run OnDimensionChanged for the
  // dimension that is already current.
  m_bDimensionPending = TRUE;
  if (!applied) return fail(4586, 21002);
  if (!FillDimensionChooser()) return SEL_FAIL(4208, 21003);
  return TRUE;
}

BOOL CMainDlg::DeriveStepToolBar(IQzObject** toolbar) {
  return DERIVEFROMBUILTIN(QzNameOrId(kToolBarClassString), nullptr, nullptr, toolbar) && *toolbar;
}

BOOL CMainDlg::CreateStepToolBar() {
  if (!DeriveStepToolBar(&m_pToolBar) || !m_pToolBar) {
    // Cleared so that a later ReleaseToolBar finds nothing to release.
    m_pToolBar = nullptr;
    return SEL_FAIL(4186, 21010);
  }
  // Embedded: the toolbar sends its events to this window.
  if (!SETPROPBOOLVAL(m_pToolBar, QzMemberId(SELTB_EMBEDDED), TRUE)) return SEL_FAIL(4160, 21011);
  tagQZINITCONTEXT context{};
  context.flags = 0x100;
  context.parent = m_hWnd;
  context.createValue = 1;
  if (!m_pToolBar->INIT(&context)) return FALSE;
  // This interface is held just long enough to set the button size and tooltips; m_pToolBar stays
  // the reference that the window owns.
  IQzToolbar* toolbar = nullptr;
  if (m_pToolBar->QUERYINTERFACE(IID_IQzToolbar, reinterpret_cast<void**>(&toolbar)) != S_OK || !toolbar)
    return FALSE;
  toolbar->SETBTNSIZE(-3, 0, 0, 0, 0);
  toolbar->ENABLETOOLTIPS(1500);
  toolbar->RELEASE();
  return TRUE;
}

// Brings the window in line with the model's options, at start and after the options dialog. The
// value list and the chooser are refilled only when a setting they depend on differs from the one
// stored in the window.
BOOL CMainDlg::ApplyOptions() {
  BOOL customList = FALSE, library = FALSE, options = FALSE;
  m_pSelInfo->GetListFunctionButton(&customList);
  if (!EnableControl(MAINID_CUSTOM_LIST, customList)) return SEL_FAIL(4243, 21020);
  // The button is usable for a measure dimension only; OnDimensionChanged applies the same rule
  // after each change of dimension.
  if (customList && !m_bMeasureDimension) GetDlgItem(MAINID_CUSTOM_LIST)->EnableWindow(FALSE);
  m_pSelInfo->GetLibraryButton(&library);
  m_pSelInfo->GetOptionsButton(&options);
  if (!EnableControl(MAINID_LIBRARY, library) || !EnableControl(MAINID_OPTIONS, options))
    return SEL_FAIL(4243, 21021);
  WORD kind = m_pSelInfo->GetLabelKind();
  BOOL showValues = FALSE, showDescription = FALSE;
  m_pSelInfo->GetShowValueList(&showValues);
  m_pSelInfo->GetShowDescription(&showDescription);
  if (showValues != m_bShowValueList || kind != m_nLabelKind) {
    BOOL kindChanged = kind != m_nLabelKind;
    // A new label kind refills the list even while it is hidden. A list that merely becomes
    // visible is filled here only if no dimension choice is pending, because that choice fills it
    // anyway.
    if ((showValues && !m_bDimensionPending) || kindChanged) {
      // Fetched before the fill, since FillValueList hands this variable to the list.
      if (kindChanged && !m_pSelInfo->GetRelatedVariable(1, &m_hLabelVariable)) return SEL_FAIL(4250, 21022);
      EnableInput(FALSE);
      BOOL filled = FillValueList();
      EnableInput(TRUE);
      if (!filled) return SEL_FAIL(4496, 21023);
    }
    // Stored only after the fill has succeeded: FillValueList reads the old m_bShowValueList to
    // decide about redraw, and after a failure the difference remains, so the next call tries
    // again.
    m_bShowValueList = showValues;
    m_nLabelKind = kind;
  }
  if (!EnableControl(MAINID_DESCRIPTION_CAPTION, showDescription) || !EnableControl(SELID_DESCRIPTION, showDescription) ||
      !EnableControl(MAINID_VALUES_CAPTION, showValues) || !EnableControl(MAINID_VALUES, showValues))
    return SEL_FAIL(4243, 21024);
  HWND description = ::GetDlgItem(m_hWnd, SELID_DESCRIPTION);
  HWND descriptionCaption = ::GetDlgItem(m_hWnd, MAINID_DESCRIPTION_CAPTION);
  HWND values = ::GetDlgItem(m_hWnd, MAINID_VALUES);
  HWND valuesCaption = ::GetDlgItem(m_hWnd, MAINID_VALUES_CAPTION);
  // Each layout starts from the saved rectangles, so switching back and forth never accumulates
  // shifts. For example, with the value list at 40 to 200 and the description at 220 to 280,
  // either one shown alone covers 40 to 280.
  if (showDescription && !showValues) {
    // The description moves up into the room of the hidden value list.
    RECT r = m_rcDescription;
    r.top = m_rcValueList.top;
    Place(description, r);
    Place(descriptionCaption, m_rcValueListCaption);
    Place(valuesCaption, m_rcValueListCaption);
    Place(values, m_rcValueList);
  } else if (showValues && !showDescription) {
    // The value list grows down into the room of the hidden description.
    RECT r = m_rcValueList;
    r.bottom = m_rcDescription.bottom;
    Place(values, r);
    Place(descriptionCaption, m_rcDescriptionCaption);
    Place(description, m_rcDescription);
  } else {
    Place(description, m_rcDescription);
    Place(descriptionCaption, m_rcDescriptionCaption);
    Place(values, m_rcValueList);
    Place(valuesCaption, m_rcValueListCaption);
  }
  BOOL asList = FALSE;
  m_pSelInfo->GetDimensionsAsList(&asList);
  if (asList != m_bDimensionsAsList) {
    // Stored first, because FillDimensionChooser reads it to choose between list box and radio
    // buttons.
    m_bDimensionsAsList = asList;
    if (!FillDimensionChooser()) return SEL_FAIL(4208, 21025);
  }
  if (!UpdateToolBarShown()) return SEL_FAIL(4210, 21026);
  return TRUE;
}

// Shows the dimension captions and selects the model's current one. The list box is used when the
// option asks for it or when there are more dimensions than radio buttons. Callers may use this as
// a plain refresh: with no choice pending, the handler called at the end sees an unchanged index
// and returns.
BOOL CMainDlg::FillDimensionChooser() {
  EnableInput(FALSE);
  CPtrArray captions;
  // Frees the captions and gives input back on each way out, including the failures.
  struct Done {
    CMainDlg* d;
    CPtrArray& c;
    ~Done() {
      SelFreeTexts(c);
      d->EnableInput(TRUE);
    }
  } done{this, captions};
  if (!m_pSelInfo->BuildNodeCaptions(captions)) return SEL_FAIL(4275, 21030);
  int count = int(captions.GetSize());
  if (count < 1) return SEL_FAIL(4153, 21031);
  WORD current = 0;
  if (!m_pSelInfo->GetCurDimension(&current)) return SEL_FAIL(4230, 21032);
  BOOL measure = FALSE;
  if (!m_pSelInfo->IsMeasureDimension(current, &measure)) return SEL_FAIL(4297, 21033);
  m_bMeasureDimension = measure;
  auto caption = [&](int i) {
    auto* text = static_cast<CString*>(captions.GetAt(i));
    return text ? static_cast<LPCSTR>(*text) : "";
  };
  HWND list = ::GetDlgItem(m_hWnd, MAINID_DIMENSION_LIST);
  // The handlers called below return nothing, so a failure inside them is recognised by the grown
  // error count.
  int before = EH_GetNumErrors();
  if (m_bDimensionsAsList || count > MAINID_RADIO_COUNT) {
    for (WORD i = 0; i < MAINID_RADIO_COUNT; ++i)
      if (HWND radio = ::GetDlgItem(m_hWnd, MAINID_FIRST_RADIO + i)) {
        ::ShowWindow(radio, SW_HIDE);
        ::EnableWindow(radio, FALSE);
      }
    // The list box is required in this branch, while missing radio buttons are simply skipped in
    // the other.
    if (!list) return SEL_FAIL(4243, 21034);
    ::ShowWindow(list, SW_SHOW);
    ::EnableWindow(list, TRUE);
    ::SendMessage(list, LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < count; ++i) ::SendMessage(list, LB_ADDSTRING, 0, LPARAM(caption(i)));
    if (::SendMessage(list, LB_SETCURSEL, current, 0) == LB_ERR) return SEL_FAIL(4276, 21035);
    // LB_SETCURSEL sends no LBN_SELCHANGE to the parent, so the handler is called directly.
    OnDimensionListChange();
  } else {
    if (list) ::ShowWindow(list, SW_HIDE);
    for (WORD i = 0; i < MAINID_RADIO_COUNT; ++i) {
      HWND radio = ::GetDlgItem(m_hWnd, MAINID_FIRST_RADIO + i);
      if (!radio) continue;
      // Buttons beyond the last dimension lose their text and are hidden; with 3 dimensions,
      // indexes 0 to 2 stay visible.
      if (i < count) {
        ::SetWindowText(radio, caption(i));
        ::InvalidateRect(radio, nullptr, TRUE);
        ::ShowWindow(radio, SW_SHOW);
        ::EnableWindow(radio, TRUE);
      } else {
        ::SetWindowText(radio, "");
        ::ShowWindow(radio, SW_HIDE);
      }
      ::SendMessage(radio, BM_SETCHECK, i == current ? BST_CHECKED : BST_UNCHECKED, 0);
      if (i == current) ::SetFocus(radio);
    }
    // BM_SETCHECK sends no click notification either, so this call takes its place.
    OnDimensionRadio();
  }
  if (EH_GetNumErrors() > before) return SEL_FAIL(4585, 21036);
  return TRUE;
}

void CMainDlg::OnDimensionListChange() {
  if (m_bBusy) return;
  LRESULT row = m_dimensionList.m_hWnd ? m_dimensionList.SendMessage(LB_GETCURSEL) : LB_ERR;
  if (row == LB_ERR) {
    SEL_PUSH_ERROR(4213, 21040);
    return;
  }
  // TRUE tells ChooseDimension that a list row must be put back if the model refuses the change.
  ChooseDimension(WORD(row), TRUE);
}

void CMainDlg::OnDimensionRadio() {
  if (m_bBusy) return;
  // Stays 0 when no button is checked, which selects the first dimension.
  WORD chosen = 0;
  for (WORD i = 0; i < MAINID_RADIO_COUNT; ++i) {
    HWND radio = ::GetDlgItem(m_hWnd, MAINID_FIRST_RADIO + i);
    if (radio && ::SendMessage(radio, BM_GETCHECK, 0, 0) == BST_CHECKED) {
      chosen = i;
      break;
    }
  }
  ChooseDimension(chosen, FALSE);
}

void CMainDlg::ChooseDimension(WORD chosen, BOOL fromList) {
  WORD current = 0;
  if (!m_pSelInfo->GetCurDimension(&current)) {
    SEL_PUSH_ERROR(4230, 21050);
    return;
  }
  // Choosing the current dimension again does nothing, except for the pending first choice, which
  // still has to bind the node and fill the controls.
  if (chosen == current && !m_bDimensionPending) return;
  m_bBusy = TRUE;
  EnableInput(FALSE);
  m_bDimensionPending = FALSE;
  // Failures leave through here so that the busy flag and input are restored before the message is
  // pushed.
  auto fail = [&](WORD message, WORD location) {
    m_bBusy = FALSE;
    EnableInput(TRUE);
    SEL_PUSH_ERROR(message, location);
  };
  if (!m_pSelInfo->SetCurDimension(chosen)) {
    // The list box already shows the new row, so the old one is selected again to match the model.
    // If that fails too, 4213 is pushed in place of 4231.
    if (fromList && m_dimensionList.SendMessage(LB_SETCURSEL, current) == LB_ERR) return fail(4213, 21051);
    return fail(4231, 21052);
  }
  BOOL measure = FALSE;
  if (!m_pSelInfo->IsMeasureDimension(chosen, &measure)) return fail(4297, 21053);
  m_bMeasureDimension = measure;
  if (!OnDimensionChanged()) return fail(4584, 21054);
  m_bBusy = FALSE;
  EnableInput(TRUE);
  // Warnings of the linked-selection synchronisation, among others.
  ShowErrors();
}

// Callers pass two locations to keep the failures apart: the first for a missing node or a null
// description, the second for a control that does not take the text.
BOOL CMainDlg::SetDescriptionFromNode(WORD noneAt, WORD failAt) {
  LPCSTR description = m_pEdgeNode ? m_pEdgeNode->GETDESCRIPTION() : nullptr;
  if (!description) return SEL_FAIL(4197, noneAt);
  if (!SetControlText(SELID_DESCRIPTION, description)) return SEL_FAIL(4355, failAt);
  return TRUE;
}

// Rebuilds everything that depends on the current dimension. The order matters: labels and label
// variable come first, then the node is bound, then its names are read, and only then can the
// toolbar and value list be updated from them.
BOOL CMainDlg::OnDimensionChanged() {
  m_bBusy = TRUE;
  m_pSelInfo->SetHostFlag(TRUE);
  EnableInput(FALSE);
  // Whether this operation's own switch-off is still to be given back.
  bool inputOff = true;
  m_bDimensionPending = FALSE;
  auto fail = [&](WORD message, WORD location) {
    m_bBusy = FALSE;
    if (inputOff) EnableInput(TRUE);
    inputOff = false;
    return SEL_FAIL(message, location);
  };
  if (m_pSelInfo->IsSyncPending()) {
    // Cleared before the attempt, so a failed synchronisation is not repeated because of this
    // flag.
    m_pSelInfo->SetSyncPending(FALSE);
    // m_strNodeName still holds the name from before this change, as it is reassigned only after
    // BindStepNode.
    if (!m_pSelInfo->SynchronizeLinks(m_strNodeName, TRUE)) return fail(4618, 21060);
    // Refreshes captions and selection only: m_bBusy is set, so the chooser's handler returns at
    // once instead of calling back into this method.
    if (!FillDimensionChooser()) return fail(4208, 21061);
  }
  BOOL customList = FALSE;
  m_pSelInfo->GetListFunctionButton(&customList);
  if (customList)
    if (CWnd* button = GetDlgItem(MAINID_CUSTOM_LIST)) button->EnableWindow(m_bMeasureDimension);
  m_hLabelVariable = 0;
  if (!m_pSelInfo->GetDimensionLabel(m_strDimLabel, FALSE)) return fail(4267, 21062);
  if (!m_pSelInfo->GetDimensionLongLabel(m_strDimLongLabel)) return fail(4279, 21063);
  if (!m_pSelInfo->GetRelatedVariable(1, &m_hLabelVariable)) return fail(4250, 21064);
  WORD current = 0;
  if (!m_pSelInfo->GetCurDimension(&current)) return fail(4230, 21065);
  // Everything below that reads m_pNode or m_pEdgeNode relies on this call having bound them to
  // the current dimension.
  if (!BindStepNode(current)) return fail(4214, 21066);
  LPCSTR name = m_pEdgeNode->GETDIMENSIONNAME();
  m_strNodeName = name ? name : "";
  if (!selinfo::BstrItem(m_pNode, QZNODE_DISPLAYNAME, m_strDimName)) return fail(4154, 21067);
  BOOL measure = FALSE;
  if (!m_pSelInfo->IsMeasureDimension(current, &measure)) return fail(4213, 21068);
  m_bMeasureDimension = measure;
  if (!UpdateToolBarEnabled()) return fail(4210, 21069);
  // A hidden list is not filled here; ApplyOptions does that when it becomes visible.
  if (m_bShowValueList && !FillValueList()) return fail(4212, 21070);
  m_bBusy = FALSE;
  EnableInput(TRUE);
  inputOff = false;
  if (!SetDescriptionFromNode(21071, 21072)) return FALSE;
  char caption[256] = {};
  // The length passed is 255 for a zeroed buffer of 256, which keeps room for the terminator.
  StrGetFmtStrEx(SelResources().GetHandle(), "%V1", kDescriptionCaptionFormat, caption, 255, m_strDimLabel);
  SetControlText(MAINID_DESCRIPTION_CAPTION, caption);
  StrGetFmtStrEx(SelResources().GetHandle(), "%V1", kValuesCaptionFormat, caption, 255, m_strDimLabel);
  SetControlText(MAINID_VALUES_CAPTION, caption);
  return TRUE;
}

// Configures the list from scratch for the bound node: dimension, chosen values, labels,
// notification and fonts, with ApplySettings last. It needs m_strDimLabel, m_hLabelVariable and
// the node names to be current. RefreshAfterStep replaces only the contents and keeps this
// configuration.
BOOL CMainDlg::FillValueList() {
  HWND list = m_valueList.Window();
  // Redraw is switched off only for a list that is already shown, and the end of the method
  // switches it on under the same condition.
  SelListConfiguration configuration(list, m_bShowValueList);
  auto fail = [&](WORD message, WORD location) { return configuration.Fail(message, location); };
  auto failed = [&]() { return configuration.Failed(); };
  if (!m_pEdgeNode) return fail(4201, 21080);
  // The helper has pushed its own message, so failed() only restores redraw. It uses 21081 and
  // 21082, which is why the next location is 21083.
  if (!SelSetListWidths(m_valueList, list, 21081)) return failed();
  DMHANDLE chosen = m_pEdgeNode->GETSELECTEDLIST();
  if (!chosen) return fail(4201, 21083);
  if (!m_valueList.SetHierarchyMode(0)) return fail(4253, 21084);
  m_hDimension = m_pEdgeNode->GETDIMENSIONHANDLE();
  if (!m_hDimension) return fail(4226, 21085);
  if (!m_valueList.SetDimension(m_hDimension)) return fail(4226, 21086);
  if (!m_valueList.SetSelectionStyle(3)) return fail(4227, 21087);
  if (!m_valueList.SetValueList(chosen)) return fail(4218, 21088);
  if (!m_valueList.SetDisplayFlags(0)) return fail(4228, 21089);
  if (!m_valueList.SetDimensionName(m_strDimLabel)) return fail(4257, 21090);
  if (!m_valueList.SetLabelVariable(m_hLabelVariable)) return fail(4262, 21091);
  if (!m_valueList.SetChoiceMode(0)) return fail(4263, 21092);
  if (!m_valueList.SetNotifyWindow(m_hWnd)) return fail(4264, 21093);
  if (!m_valueList.EnableNotify(TRUE)) return fail(4269, 21094);
  if (!m_valueList.SetHierarchyName("NONE")) return fail(4283, 21095);
  LONG count = 0;
  if (!m_pSelInfo->GetValueCount(&count)) return fail(4633, 21096);
  if (!m_valueList.SetValueCount(count)) return fail(4640, 21097);
  // The display name is preferred; the node name stands in when it is empty.
  LPCSTR objectName = !m_strDimName.IsEmpty() ? static_cast<LPCSTR>(m_strDimName) : static_cast<LPCSTR>(m_strNodeName);
  if (!m_valueList.SetObjectName(objectName)) return fail(4472, 21098);
  ::SendMessage(list, SLM_SETDIALOGFONT, WPARAM(m_hDialogFont), 0);
  ::SendMessage(list, WM_SETFONT, WPARAM(m_hSmallFont), FALSE);
  if (!m_valueList.SetCurrentIndex(-1)) return fail(4265, 21099);
  if (!m_valueList.ApplySettings()) return fail(4201, 21100);
  if (m_bShowValueList) SelRedrawOn(list);
  return TRUE;
}

// The control id of a button is its step bit, so it goes unchanged to RunStep and to
// GetStepStringBase.
LRESULT CMainDlg::OnToolBarEvent(const TBEVBLOCK* block) {
  if (!block) return 0;
  if (block->ctlId == TB_NOCTL) return 1;
  if (block->code == kToolBarPressed) {
    // The comma pushes the message and still answers 0 to the toolbar.
    if (!m_pSelInfo->RunStep(block->ctlId, FALSE, m_pNode, m_pEdgeNode)) return SEL_FAIL(4159, 21110), 0;
    BOOL ok = FALSE;
    m_pSelInfo->GetResult(&ok);
    // A step that ends with a FALSE result leaves the window as it is.
    if (ok && !RefreshAfterStep()) SEL_PUSH_ERROR(4456, 21111);
    return 0;
  }
  if (block->code == kToolBarTextRequest) {
    // The toolbar library reads the text after the answer: it lives on.
    static char text[256];
    // Emptied first, so that text left from an earlier request is not returned if the string
    // cannot be loaded.
    text[0] = '\0';
    LoadStringA(SelResources().GetHandle(), GetStepStringBase(block->ctlId) + 1, text, int(sizeof text));
    return LRESULT(text);
  }
  return 0;
}

// Shows what a finished step has done to the node. The dimension itself is unchanged, so the
// chooser does not trigger OnDimensionChanged, and the description has to be set here separately.
BOOL CMainDlg::RefreshAfterStep() {
  EnableInput(FALSE);
  struct On {
    CMainDlg* d;
    ~On() { d->EnableInput(TRUE); }
  } on{this};
  DMHANDLE chosen = m_pEdgeNode ? m_pEdgeNode->GETSELECTEDLIST() : 0;
  if (!chosen) return SEL_FAIL(4201, 21120);
  if (m_bShowValueList) {
    HWND list = m_valueList.Window();
    ::SendMessage(list, WM_SETREDRAW, FALSE, 0);
    if (!m_valueList.SetContents(chosen)) {
      ::SendMessage(list, WM_SETREDRAW, TRUE, 0);
      return SEL_FAIL(4218, 21121);
    }
    SelRedrawOn(list);
  }
  if (!FillDimensionChooser()) return SEL_FAIL(4208, 21122);
  return SetDescriptionFromNode(21123, 21124);
}

BOOL CMainDlg::UpdateToolBarEnabled() {
  DWORD enabled = 0, available = 0;
  if (!m_pSelInfo->GetEnabledSteps(&enabled)) return SEL_FAIL(4240, 21130);
  if (!m_pSelInfo->GetAvailableSteps(&available)) return SEL_FAIL(4238, 21131);
  // Only steps in both masks count: enabled 0x000D with available 0x0005 gives 0x0005.
  // UpdateToolBarShown passes the enabled mask alone.
  DWORD mask = enabled & available;
  // No step applies: the toolbar keeps the buttons it had.
  if (mask == 0) return TRUE;
  if (!SETPROPI4VAL(m_pToolBar, QzMemberId(SELTB_ENABLED_STEPS), LONG(mask))) return SEL_FAIL(4160, 21132);
  return TRUE;
}

BOOL CMainDlg::UpdateToolBarShown() {
  DWORD enabled = 0;
  if (!m_pSelInfo->GetEnabledSteps(&enabled)) return SEL_FAIL(4240, 21140);
  if (!SETPROPI4VAL(m_pToolBar, QzMemberId(SELTB_SHOWN_STEPS), LONG(enabled))) return SEL_FAIL(4160, 21141);
  return TRUE;
}

void CMainDlg::OnOptions() {
  // The dialog template comes from the selector's resources, so the handle is swapped for the call
  // and put back right after it.
  HINSTANCE resources = AfxGetResourceHandle();
  AfxSetResourceHandle(SelResources().GetHandle());
  COptionsDlg options(m_pSelInfo);
  INT_PTR answer = options.DOMODAL(OPTHELP_DIALOG);
  AfxSetResourceHandle(resources);
  m_pSelInfo->SetResult(answer == IDOK);
  if (answer != IDOK) return;
  // The toolbar's enabled buttons are updated only once the new options have been applied.
  if (!ApplyOptions()) SEL_PUSH_ERROR(4586, 21150);
  else if (!UpdateToolBarEnabled()) SEL_PUSH_ERROR(4210, 21151);
}

// Runs the library dialog on a node derived from the current one, so the dialog gets the copy and
// not m_pNode. Both references to the copy are released at the end.
void CMainDlg::OnLibrary() {
  IQzObject* copy = nullptr;
  if (!m_pNode || !m_pNode->DERIVE(nullptr, &copy) || !copy) {
    SEL_PUSH_ERROR(4168, 21160);
    ShowErrors();
    return;
  }
  IQzEdgeNode* edge = selinfo::NodeInterface(copy);
  if (!edge) {
    copy->RELEASE();
    SEL_PUSH_ERROR(4194, 21161);
    ShowErrors();
    return;
  }
  ShowErrors();
  {
    HINSTANCE resources = AfxGetResourceHandle();
    AfxSetResourceHandle(SelResources().GetHandle());
    // The inner block ends the dialog object's life before the node and interface it was given are
    // released.
    CLibraryDlg library(m_pSelInfo, 0, copy, edge);
    library.DOMODAL(LIBHELP_DIALOG);
    AfxSetResourceHandle(resources);
    ShowErrors();
  }
  edge->RELEASE();
  copy->RELEASE();
  if (!UpdateToolBarEnabled()) SEL_PUSH_ERROR(4210, 21162);
}

void CMainDlg::OnCustomList() {
  if (!RunCustomListFunction()) SEL_PUSH_ERROR(4537, 21170);
}

// Joins the non-empty lines of the output into one quoted literal, separated by a backslash and an
// n. For node N and the lines A and B the command is limit N to 'A\nB'. FALSE means too long; no
// message is pushed and the command is left untouched.
BOOL CMainDlg::BuildCustomListCommand(const CString& node, const CString& output, CString& command) {
  std::string text = "limit " + std::string(static_cast<LPCSTR>(node)) + " to '";
  std::string all = static_cast<LPCSTR>(output);
  bool first = true;
  size_t at = 0;
  while (at <= all.size()) {
    size_t end = all.find_first_of("\r\n", at);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(at, end - at);
    // Steps over one line-end character. A CR LF pair therefore yields an empty line in between,
    // which is skipped, and at the end of the text this moves past the size and ends the loop.
    at = end + 1;
    if (line.empty()) continue;
    std::string escaped = EscapedLiteral(line.c_str());
    // What is sent: the joiner, the escaped line and the closing quote.
    if (text.size() + (first ? 0 : 2) + escaped.size() + 1 > MAIN_MAX_CUSTOM_COMMAND) return FALSE;
    if (!first) text += "\\n";
    text += escaped;
    first = false;
  }
  text += "'";
  command = text.c_str();
  return TRUE;
}

// Executes a command and, if an output string is given, copies the text into it. A null output
// means that the text is discarded unread. Once EXECUTE has succeeded, the output is freed on each
// path, and an empty text counts as a failure when one was wanted.
BOOL CMainDlg::RunCustomOutput(IQzQuelmar* quelmar, const CString& command, CString* output, WORD location) {
  DWORD out = 0;
  if (!quelmar->EXECUTE(command, 0, &out)) return SEL_FAIL(4452, location);
  if (!output) {
    if (out) quelmar->FREEOUTPUT(out);
    return TRUE;
  }
  WORD length = 0;
  if (!quelmar->GETOUTPUTLENGTH(out, &length)) {
    quelmar->FREEOUTPUT(out);
    return SEL_FAIL(4482, location + 1);
  }
  // One zero byte more than the reported length guarantees a terminator for the later strnlen.
  std::string buffer(size_t(length) + 1, '\0');
  BOOL ok = length > 0 && quelmar->GETOUTPUT(out, buffer.data());
  quelmar->FREEOUTPUT(out);
  buffer.resize(strnlen(buffer.c_str(), buffer.size()));
  if (!ok || buffer.empty()) return SEL_FAIL(4453, location + 2);
  *output = buffer.c_str();
  return TRUE;
}

// Sends SET to the list function, lets the user run the measures step, then sends GET and offers
// to apply the answer as a selection. Unless the step has no result or an error or over-long limit
// command ends it early, the node is reloaded and the window refilled.
BOOL CMainDlg::RunCustomListFunction() {
  IQzNameService* names = CQZOBJECTDLL::SERVICES().names;
  IQzObject* object = nullptr;
  if (!names || !names->GETQUELMAR(&object) || !object) return SEL_FAIL(4133, 21180);
  IQzQuelmar* quelmar = nullptr;
  if (object->QUERYINTERFACE(IID_IQzQuelmar, reinterpret_cast<void**>(&quelmar)) != S_OK || !quelmar)
    return SEL_FAIL(4194, 21181);
  struct Release {
    IQzQuelmar* q;
    ~Release() { q->RELEASE(); }
  } release{quelmar};
  CString listForm, firstName;
  m_pSelInfo->GetDatabaseNames(listForm, firstName);
  if (!RunCustomOutput(quelmar, "show QZ_SLCMLISTFUNC('SET' " + listForm + ")", nullptr, 21182)) return FALSE;
  if (!m_pSelInfo->RunStep(SELSTEP_MEASURES, FALSE, m_pNode, m_pEdgeNode)) return SEL_FAIL(4159, 21183);
  BOOL ok = FALSE;
  m_pSelInfo->GetResult(&ok);
  if (!ok) return TRUE;
  CString output;
  if (!RunCustomOutput(quelmar, "show QZ_SLCMLISTFUNC('GET' " + listForm + ")", &output, 21184)) return FALSE;
  if (output != "NA") {
    char question[512] = {};
    LoadString(SelResources().GetHandle(), kCustomListQuestion, question, int(sizeof question));
    int answer = STDMESSAGEBOX(QzNameOrId(static_cast<const char*>(question)), 0, MB_YESNO,
                               QzNameOrId(static_cast<const char*>(nullptr)), m_hWnd);
    CString command;
    // Declining leaves the selection alone but still goes on to the reload below, as does an
    // answer of NA or a custom command that is too long.
    if (answer != IDYES) {
    } else if (!BuildCustomListCommand(m_strNodeName, output, command)) {
      ShowTooLongNotice();
    } else {
      DMHANDLE selection = DMCreateScriptSel(command, m_strNodeName, m_hTask);
      if (!selection) return SEL_FAIL(4328, 21190);
      DMHANDLE list = DMRunSelection(selection, "", "");
      // Destroyed as soon as it has run, whatever the outcome. Its status is examined only after
      // the resulting list has its guard, so that list is freed even when this failed.
      SHORT destroyed = DM_SelDestroy(selection, 0);
      if (!list) return SEL_FAIL(4329, 21191);
      struct Free {
        DMHANDLE l;
        ~Free() {
          if (l && DM_IsObj(l)) DM_ObjDestroy(l);
        }
      } freeList{list};
      if (destroyed != 0) return SEL_FAIL(4434, 21192);
      CString description;
      // Takes the locations 21193 to 21195, so the limit command follows at 21196.
      if (!SelDescribeList(m_hLabelVariable, list, 1, m_strDimLongLabel, description, 21193)) return FALSE;
      CString limit;
      BOOL overLong = FALSE;
      if (!SelMakeLimitCommand(list, 1, limit, &overLong, 21196)) return FALSE;
      if (overLong) {
        ShowTooLongNotice();
        return TRUE;
      }
      if (!ApplyCommand(limit, description, FALSE, 1, FALSE)) return SEL_FAIL(4249, 21197);
    }
  }
  EnableInput(FALSE);
  struct On {
    CMainDlg* d;
    ~On() { d->EnableInput(TRUE); }
  } on{this};
  // Reloaded before FillValueList, which takes its chosen list from the node.
  if (!m_pEdgeNode->REFRESH()) return SEL_FAIL(4620, 21200);
  if (!m_pEdgeNode->LOAD()) return SEL_FAIL(4277, 21201);
  if (!FillValueList()) return SEL_FAIL(4496, 21202);
  if (m_bMeasureDimension && m_bModeOne) {
    DMHANDLE list = m_pEdgeNode->GETSELECTEDLIST();
    if (!list) return SEL_FAIL(4201, 21203);
    if (!m_pSelInfo->UpdateForMeasures(list)) return SEL_FAIL(4457, 21204);
  }
  if (!FillDimensionChooser()) return SEL_FAIL(4208, 21205);
  return SetDescriptionFromNode(21206, 21207);
}

void CMainDlg::ReleaseToolBar() {
  if (!m_pToolBar) return;
  IQzObject* toolbar = m_pToolBar;
  // Cleared before the release, so a repeated call, even one made during it, finds nothing left to
  // release.
  m_pToolBar = nullptr;
  toolbar->RELEASE();
}

void CMainDlg::OnOK() {
  EnableInput(FALSE);
  CSelDlg::OnOK();
  // If the base class did not commit, the toolbar is kept for further use.
  if (m_bCommitted) ReleaseToolBar();
  EnableInput(TRUE);
}

void CMainDlg::OnCancel() {
  CSelDlg::OnCancel();
  ReleaseToolBar();
}

BOOL CMainDlg::ONCOMMAND(WORD id, WORD notification) {
  if (id == MAINID_DIMENSION_LIST && notification == LBN_SELCHANGE) {
    OnDimensionListChange();
    return TRUE;
  }
  if (notification == BN_CLICKED) {
    // The radio buttons have consecutive ids, so one range test covers them; OnDimensionRadio then
    // finds out which one is checked.
    if (id >= MAINID_FIRST_RADIO && id < MAINID_FIRST_RADIO + MAINID_RADIO_COUNT) {
      OnDimensionRadio();
      return TRUE;
    }
    if (id == MAINID_LIBRARY) {
      OnLibrary();
      return TRUE;
    }
    if (id == MAINID_OPTIONS) {
      OnOptions();
      return TRUE;
    }
    if (id == MAINID_CUSTOM_LIST) {
      OnCustomList();
      return TRUE;
    }
  }
  return CSelDlg::ONCOMMAND(id, notification);
}

LRESULT CMainDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  // The toolbar's events arrive as this message with the block in the last parameter. The answer
  // goes back as it is, since for a text request it is a pointer.
  if (msg == WM_USER + 500) return OnToolBarEvent(reinterpret_cast<const TBEVBLOCK*>(lp));
  return CSelDlg::WindowProc(msg, wp, lp);
}
