// The SAVED step dialog.
#include "saveddlg.h"

#include <string>

#include "descfill.h"
#include "escape.h"
#include "qzdbifaces.h"
#include "qzeh.h"
#include "qzintnat.h"
#include "qzpropacc.h"
#include "selectorapp.h"
#include "selerror.h"
#include "selinfo.h"
#include "stepcommand.h"

namespace {
// Lets the user pick one of the dimension's saved selections from a list and turns it into a
// command for the step's edge node. When the dialog opens and whenever the row changes,
// ShowDetails loads that row's key and text into members; BuildDescription and BuildCommand then
// work from those members and the chosen verb. OK may write the saved selection's hierarchy into
// the node's selection object before the base commit runs, so a refused commit and Cancel both
// have to put the opening hierarchy back.
constexpr int kRowSize = 256;  // rows and formatted texts hold at most 255 characters
}  // namespace

CSavedDlg::CSavedDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent)
    : CSelDlg(model, newStep, node, edge, SELDLG_SAVED, parent) {}

void CSavedDlg::DoDataExchange(CDataExchange* dx) {
  CSelDlg::DoDataExchange(dx);
  DDX_Control(dx, SAVEDID_LIST, m_savedList);
}

BOOL CSavedDlg::SetFormatted(WORD id, LPCSTR fallback, WORD formatId, LPCSTR text) {
  char buf[kRowSize] = {};
  // Passing 255 for a zeroed buffer of 256 keeps the last byte as a terminator even when 255
  // characters are written.
  StrGetFmtStrEx(SelResources().GetHandle(), fallback, formatId, buf, kRowSize - 1, text);
  return SetControlText(id, buf);
}

BOOL CSavedDlg::OnInitDialog() {
  // A failed InitStepDialog has already cancelled the dialog, so nothing more is closed here.
  if (!InitStepDialog()) return FALSE;
  auto fail = [this](WORD message, WORD location) {
    OnCancel();
    return SelPushError(message, __FILE__, __LINE__, location), FALSE;
  };
  // Read before the user can press OK, because OK may overwrite this hierarchy and the restore
  // needs the earlier one.
  ReadOpeningMembers();
  if (!SetFormatted(SAVEDID_CAPTION, "%V1", SAVEDSTR_CAPTION_FORMAT, m_strDimLongLabel)) return fail(4355, 7050);
  CWnd* list = GetDlgItem(SAVEDID_LIST);
  if (!list) return fail(4243, 11201);
  // DDX_Control may already have attached the list during data exchange, and MFC does not allow
  // the same window object to be attached twice.
  if (!m_savedList.m_hWnd) m_savedList.SubclassDlgItem(SAVEDID_LIST, this);
  list->SendMessage(WM_SETFONT, WPARAM(m_hSmallFont), FALSE);
  if (!SetListTabStops(SAVEDID_LIST)) return fail(4243, 11201);
  if (!FillList()) return fail(4577, 11202);
  // FillList fails on an empty list, so the initial row 0 exists. Setting the selection from code
  // sends no LBN_SELCHANGE, hence the direct call of ShowDetails below.
  if (m_savedList.SetCurSel(m_nCurrentRow) == LB_ERR) return fail(4276, 11203);
  // ShowDetails returns nothing, so a failure inside it shows only as a changed error count.
  int errors = EH_GetNumErrors();
  ShowDetails();
  if (EH_GetNumErrors() != errors) return fail(4578, 11204);
  if (!BuildDescription()) return fail(4579, 11205);
  static const WORD kSmall[] = {SAVEDID_DIMENSION, SAVEDID_HIERARCHY, SAVEDID_NOTE,
                                SAVEDID_KIND,      SAVEDID_USABLE,    SAVEDID_DISPLAY};
  // The location tells which control is absent: SAVEDID_KIND is entry 3, so it is reported as
  // 11209.
  for (WORD i = 0; i < 6; ++i) {
    CWnd* control = GetDlgItem(kSmall[i]);
    if (!control) return fail(4243, WORD(11206 + i));
    control->SendMessage(WM_SETFONT, WPARAM(m_hSmallFont), FALSE);
  }
  return TRUE;
}

BOOL CSavedDlg::FillList() {
  CPtrArray descriptions;
  // Frees the description texts on each way out of the function, the early failures included.
  struct Free {
    CPtrArray& texts;
    ~Free() { SelFreeTexts(texts); }
  } free{descriptions};
  if (!m_pSelInfo->GetSavedSelectionDescriptions(descriptions)) return SEL_FAIL(4441, 11290);
  if (descriptions.GetSize() < 1) return SEL_FAIL(4153, 11291);
  m_savedList.ResetContent();
  // Row n must stay saved selection n, because ShowDetails uses the selected row number as the
  // index into the model. A sorting list box would break that link.
  for (INT_PTR n = 0; n < descriptions.GetSize(); ++n) {
    CString name, cut;
    if (!m_pSelInfo->GetSavedSelectionName(WORD(n), name)) return SEL_FAIL(4441, 11292);
    FitColumnText(name, cut);
    char row[kRowSize] = {};
    StrGetFmtStrEx(SelResources().GetHandle(), MAKEINTRESOURCE(SAVEDSTR_ROW_FALLBACK), SAVEDSTR_ROW_FORMAT, row,
                   kRowSize - 1, cut, *static_cast<CString*>(descriptions.GetAt(n)));
    m_savedList.AddString(row);
  }
  return TRUE;
}

// Reports its own failure under the caller's location, so callers only have to turn input back on.
// A string that cannot be loaded leaves the text empty and clears the control.
BOOL CSavedDlg::SetControlString(WORD id, WORD stringId, WORD location) {
  char text[kRowSize] = {};
  LoadString(SelResources().GetHandle(), stringId, text, kRowSize);
  if (!SetControlText(id, text)) return SEL_FAIL(4355, location);
  return TRUE;
}

// Input is off while the row is read, and each return path turns it on again, either through fail
// or directly. A new early return has to do the same, or the application stays without input.
void CSavedDlg::ShowDetails() {
  EnableInput(FALSE);
  auto fail = [this](WORD message, WORD location) {
    EnableInput(TRUE);
    SelPushError(message, __FILE__, __LINE__, location);
  };
  int row = m_savedList.GetCurSel();
  if (row == LB_ERR) return fail(4276, 11310);
  m_nCurrentRow = WORD(row);
  WORD n = m_nCurrentRow, kind = 0, hierarchy = 0;
  if (!m_pSelInfo->GetSavedSelectionKind(n, &kind)) return fail(4480, 11311);
  if (!m_pSelInfo->GetSavedSelectionKey(n, m_strKey)) return fail(4626, 11312);
  // The name stands in when the description cannot be read or is empty.
  if (!m_pSelInfo->GetSavedSelectionDescription(n, m_strSelectionText) || m_strSelectionText.IsEmpty()) {
    if (!m_pSelInfo->GetSavedSelectionName(n, m_strSelectionText)) return fail(4443, 11313);
  }
  SetFormatted(SAVEDID_SELECTION, "%V1", SAVEDSTR_SELECTION_FORMAT, m_strSelectionText);
  // Kind 1 shows the command text and kind 2 the values text; another value, such as the initial
  // 0, is an error.
  if (kind != 1 && kind != 2) return fail(4480, 11314);
  if (!SetControlString(SAVEDID_KIND, kind == 1 ? SAVEDSTR_KIND_COMMAND : SAVEDSTR_KIND_VALUES, 11315))
    return EnableInput(TRUE);
  CString text;
  if (!m_pSelInfo->GetSavedSelectionHierarchy(n, &hierarchy)) return fail(4540, 11316);
  if (!m_pSelInfo->GetHierarchyLabelAt(hierarchy, text)) return fail(4235, 11317);
  if (!SetControlText(SAVEDID_HIERARCHY, text)) return fail(4355, 11318);
  if (!SetControlText(SAVEDID_DIMENSION, m_strDimLabel)) return fail(4355, 11319);
  if (!m_pSelInfo->GetSavedSelectionNote(n, text)) return fail(4552, 11320);
  if (!SetControlText(SAVEDID_NOTE, text)) return fail(4355, 11321);
  LONG usable = 0;
  if (!m_pSelInfo->IsSavedSelectionUsable(n, &usable)) return fail(4552, 11322);
  if (!SetControlString(SAVEDID_USABLE, usable ? SAVEDSTR_USABLE : SAVEDSTR_NOT_USABLE, 11323))
    return EnableInput(TRUE);
  if (!m_pSelInfo->GetSavedSelectionLabel(n, text)) return fail(4444, 11324);
  CWnd* display = GetDlgItem(SAVEDID_DISPLAY);
  if (!display) return fail(4243, 11326);
  // The text goes in before the lines are counted, since EM_GETLINECOUNT answers for what the
  // control holds at that moment.
  if (!SetControlText(SAVEDID_DISPLAY, text)) return fail(4355, 11325);
  // The scroll bar only when the text has more lines than fit.
  LRESULT lines = display->SendMessage(EM_GETLINECOUNT);
  HDC dc = ::GetDC(display->m_hWnd);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  ::ReleaseDC(display->m_hWnd, dc);
  RECT client{};
  display->GetClientRect(&client);
  // With a client height of 60 and a text height of 13, four lines fit (60 / 13 = 4), so five
  // lines bring the bar and four do not. The test for at least 1 comes first to prevent a division
  // by zero when no metrics were obtained.
  bool scroll = tm.tmHeight >= 1 && (client.bottom - client.top) / tm.tmHeight < lines;
  ShowScrollBar(display->m_hWnd, SB_VERT, scroll ? TRUE : FALSE);
  if (!BuildDescription()) return fail(4579, 11327);
  EnableInput(TRUE);
}

BOOL CSavedDlg::BuildDescription() {
  return SelWithDescription("_SavedDescFillBuf@12", 11300, 11301, [&](SelDescFill fill) -> BOOL {
    m_desc.verb = m_nVerb;
    m_desc.longLabel = m_strDimLongLabel;
    m_desc.selectionText = m_strSelectionText;
    // The new text goes into a local first, so m_strDescription and the control keep the previous
    // one when the fill fails.
    CString text;
    BOOL ok = fill(&m_desc, text);
    m_desc.longLabel = m_desc.selectionText = nullptr;  // valid during the call only
    if (!ok) return SEL_FAIL(4581, 11302);
    m_strDescription = text;
    if (!SetControlTextStr(SELID_DESCRIPTION, m_strDescription)) return SEL_FAIL(4355, 11303);
    return TRUE;
  });
}

// With node name PROD, verb ADD and key K1, none of which need escaping, the result is: call
// QZ_SLLIMIT('PROD', 'SAVED', 'ADD', 'K1').
BOOL CSavedDlg::BuildCommand() {
  // Every build starts from the key as read: it is escaped exactly once.
  std::string command = "call QZ_SLLIMIT('" + EscapedLiteral(m_strNodeName) + "', 'SAVED', '";
  LPCSTR verb = nullptr;
  // m_strCommand is assigned only after this succeeds, so a failure leaves the earlier command in
  // place.
  if (!SelStepVerbWord(*this, [this] { return BuildDescription(); }, {4248, 11281, 4579, 11282, 4400, 11283}, &verb))
    return FALSE;
  command += verb;
  command += "', '" + EscapedLiteral(m_strKey) + "')";
  m_strCommand = command.c_str();
  return TRUE;
}

void CSavedDlg::ReadOpeningMembers() {
  IQzObject* selection = nullptr;
  std::string hierarchy;
  // TRUE only when the node, its selection object and the hierarchy were all read. The flag tells
  // an empty hierarchy from one that could not be read.
  m_bHaveOpeningHierarchy = m_pNode && GETPROPOBJVAL(m_pNode, QzMemberId(QZNODE_SELECTION), &selection) &&
                            selection && GETPROPSTRVAL(selection, QzMemberId(QZSEL_HIERARCHY), hierarchy);
  m_strOpeningHierarchy = hierarchy.c_str();
}

void CSavedDlg::RestoreWrittenMembers() {
  if (!m_bWroteHierarchy) return;
  // Cleared before the attempt, so a later Cancel after a refused commit does not write a second
  // time.
  m_bWroteHierarchy = FALSE;
  IQzObject* selection = nullptr;
  if (!m_bHaveOpeningHierarchy || !m_pNode || !GETPROPOBJVAL(m_pNode, QzMemberId(QZNODE_SELECTION), &selection) ||
      !selection || !SETPROPSTRVAL(selection, QzMemberId(QZSEL_HIERARCHY), std::string(m_strOpeningHierarchy.str())))
    SEL_PUSH_ERROR(4597, 11225);
}

void CSavedDlg::OnOK() {
  EnableInput(FALSE);
  auto fail = [this](WORD message, WORD location) {
    EnableInput(TRUE);
    SelPushError(message, __FILE__, __LINE__, location);
  };
  // Built before the node is touched, so a failure here leaves nothing to restore.
  if (!BuildCommand()) return fail(4369, 11220);
  CString hierarchy;
  if (!m_pSelInfo->GetSavedSelectionHierarchyName(m_nCurrentRow, hierarchy)) return fail(4645, 11221);
  IQzObject* selection = nullptr;
  if (!m_pNode || !GETPROPOBJVAL(m_pNode, QzMemberId(QZNODE_SELECTION), &selection) || !selection)
    return fail(4619, 11222);
  std::string current;
  if (!GETPROPSTRVAL(selection, QzMemberId(QZSEL_HIERARCHY), current)) return fail(4588, 11223);
  // An equal hierarchy is not written, and the flag then stays off so that no restore takes place.
  if (current != hierarchy.str()) {
    if (!SETPROPSTRVAL(selection, QzMemberId(QZSEL_HIERARCHY), std::string(hierarchy.str()))) return fail(4597, 11224);
    m_bWroteHierarchy = TRUE;
  }
  // The base applies m_strCommand and m_strDescription for this template and clears m_bCommitted
  // when it refuses the step.
  CSelDlg::OnOK();
  // A refused commit keeps the dialog open: the node's selection object
  // gets back what it held when the dialog opened.
  if (!m_bCommitted) RestoreWrittenMembers();
  EnableInput(TRUE);
}

void CSavedDlg::OnCancel() {
  RestoreWrittenMembers();
  CSelDlg::OnCancel();
}

void CSavedDlg::OnSavedPreview() { PreviewBuiltCommand([this] { return BuildCommand(); }, 4580, 11230); }

BOOL CSavedDlg::ONCOMMAND(WORD id, WORD notification) {
  // Radios 103..106 in their own handlers, in place of the base's.
  static const WORD kVerbLocations[] = {11250, 11240, 11260, 11270};
  if (notification == BN_CLICKED && id >= SELID_SELECT && id <= SELID_REMOVE) {
    // The verb comes from the command id, not from the focus as in the base: id 104 gives 1, ADD,
    // and its failure location is 11240.
    m_nVerb = id - SELID_SELECT;
    if (!BuildDescription()) SEL_PUSH_ERROR(4579, kVerbLocations[id - SELID_SELECT]);
    return TRUE;
  }
  if (id == SAVEDID_LIST && notification == LBN_SELCHANGE) return ShowDetails(), TRUE;
  if (id == SAVEDID_LIST && notification == LBN_DBLCLK) {
    EnableInput(FALSE);
    // OnOK builds from the members that ShowDetails loads, so the double-clicked row has to be
    // read first.
    ShowDetails();
    OnOK();
    EnableInput(TRUE);
    return TRUE;
  }
  if (id == SELID_PREVIEW && notification == BN_CLICKED) return OnSavedPreview(), TRUE;
  if (id == SAVEDID_DISPLAY && notification == EN_SETFOCUS) {
    // The display text is never edited: the focus goes on to OK or Cancel.
    CWnd* ok = GetDlgItem(IDOK);
    if (ok && ok->IsWindowEnabled()) ok->SetFocus();
    else if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->SetFocus();
    else SEL_PUSH_ERROR(4243, 11330);
    return TRUE;
  }
  return CSelDlg::ONCOMMAND(id, notification);
}
