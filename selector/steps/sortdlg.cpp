// The SORT step dialog.
#include "sortdlg.h"

#include <string>

#include "escape.h"
#include "qzdbifaces.h"
#include "qzeh.h"
#include "qzintnat.h"
#include "qzmemberdata.h"
#include "qzpropacc.h"
#include "selectorapp.h"
#include "selerror.h"
#include "selinfo.h"

namespace {

// Both functions are looked up by name through CSelDescLibrary::Bind, so these signatures must
// match the exported names used there: three arguments for the description, four for the script.
typedef BOOL (*DescFillFunction)(const void* block, LPSTR buffer, INT size);
typedef BSTR (*MakeLngScriptFunction)(DMHANDLE labels, DMHANDLE list, SHORT action, LPCSTR longLabel);
// Size in bytes of the buffer handed to the description function. BuildDescription forces the last
// byte to zero, so at most 999 characters are shown.
constexpr int kDescriptionSize = 1000;
// The kind that takes its order from the order list. It has no direction, so code that fills,
// stores or describes a direction treats it apart.
constexpr LONG kUserOrder = 3;

// The rows of the kind list in the order they are added, with their texts.
constexpr WORD kKindStrings[] = {2048, 2052, 2053, 2054, 2051, 2049, 2050};
// The two directions of each kind; kind 3 has none.
constexpr WORD kDirectionStrings[][2] = {{2055, 2056}, {2057, 2058}, {2059, 2060}, {0, 0},
                                         {2061, 2062}, {2061, 2062}, {2063, 2064}};

// The kinds that store a hierarchy name with the sort. Kind 2 belongs here too, although its
// layout is handled apart from that of kinds 4 to 6 in OnKindChange.
bool ShowsHierarchy(LONG kind) { return kind == 2 || kind == 4 || kind == 5 || kind == 6; }

// The description code of a kind and direction.
LONG DescriptionCode(LONG kind, LONG direction) {
  // Each base is the code for direction 0, and direction 1 adds one: kind 2 with direction 1 gives
  // 5, kind 6 with direction 0 gives 8. Kinds 4 and 5 share base 6, just as they share their
  // direction texts. Kind 3 gives 10 whatever the direction, and a kind outside 0 to 6 gives 0
  // before the table is indexed.
  static const LONG base[] = {0, 2, 4, 10, 6, 6, 8};
  if (kind < 0 || kind > 6) return 0;
  return base[kind] + (kind != kUserOrder && direction == 1 ? 1 : 0);
}

// Texts joined with a line feed after each: the form SPLITSTRING gives an
// array ending in one empty element.
VARIANT TextArray(const std::vector<std::string>& texts) {
  // Two texts "A" and "B" give the three elements "A", "B" and "". The result stays VT_EMPTY when
  // the array cannot be created, which the caller must test. Otherwise the caller owns the array
  // and has to clear the variant.
  VARIANT v;
  VariantInit(&v);
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, ULONG(texts.size() + 1));
  if (!array) return v;
  for (LONG i = 0; i <= LONG(texts.size()); ++i) {
    BSTR element = SysAllocString(i < LONG(texts.size()) ? texts[size_t(i)].c_str() : "");
    // SafeArrayPutElement stores its own copy of the string, so the one allocated here must be
    // freed on every turn.
    SafeArrayPutElement(array, &i, element);
    SysFreeString(element);
  }
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = array;
  return v;
}

}  // namespace

std::unique_ptr<CQzStdDialog> MakeSortDialog(const StepDialogArgs& args) {
  return std::make_unique<CSortDlg>(args.model, args.newStep, args.node, args.edge, args.parent);
}

CSortDlg::CSortDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent)
    : CSelDlg(model, newStep, node, edge, SELDLG_SORT, parent) {}

// The snapshot holds its own copies of the two arrays, so they are released here. DestroyKeptOrder
// still asks the edge node for its current list, so that node must outlive the dialog; after
// CleanUp the handle is already 0 and the call does nothing.
CSortDlg::~CSortDlg() {
  VariantClear(&m_snapshot.dimensions);
  VariantClear(&m_snapshot.values);
  DestroyKeptOrder();
}

void CSortDlg::DoDataExchange(CDataExchange* dx) {
  CSelDlg::DoDataExchange(dx);
  DDX_Control(dx, SORTID_KINDS, m_kinds);
  DDX_Control(dx, SORTID_DIRECTIONS, m_directions);
  DDX_Check(dx, SORTID_FLAG, m_bSortFlag);
}

// Looked up anew on each call, not kept. Null means there is no node or the property could not be
// read, so callers test the result before they use it.
IQzObject* CSortDlg::Selection() const {
  IQzObject* selection = nullptr;
  if (!m_pNode || !GETPROPOBJVAL(m_pNode, QzMemberId(SORTNODE_SELECTION), &selection)) return nullptr;
  return selection;
}

// The control's upper edge in client coordinates of the dialog, as it stands at this moment.
// OnKindChange relies on that: after MoveBand the same call gives a different answer. A missing
// control counts as 0.
LONG CSortDlg::Top(WORD id) const {
  CWnd* control = GetDlgItem(id);
  if (!control) return 0;
  CRect r;
  control->GetWindowRect(&r);
  CPoint p(r.left, r.top);
  const_cast<CSortDlg*>(this)->ScreenToClient(&p);
  return p.y;
}

LONG CSortDlg::Bottom(WORD id) const {
  CWnd* control = GetDlgItem(id);
  if (!control) return 0;
  CRect r;
  control->GetWindowRect(&r);
  CPoint p(r.left, r.bottom);
  const_cast<CSortDlg*>(this)->ScreenToClient(&p);
  return p.y;
}

// Shifts the description by d pixels and changes the dialog's height by the same amount, so the
// space below the description stays equal. A negative d closes the band: with -40 the text moves
// up 40 and the dialog gets 40 shorter.
void CSortDlg::MoveBand(LONG d) {
  if (d == 0) return;
  if (CWnd* description = GetDlgItem(SELID_DESCRIPTION)) {
    CRect r;
    description->GetWindowRect(&r);
    CPoint p(r.left, r.top);
    ScreenToClient(&p);
    description->MoveWindow(p.x, p.y + d, r.Width(), r.Height(), TRUE);
  }
  // The dialog is moved with the screen coordinates GetWindowRect gives, while the description, a
  // child window, needed client coordinates.
  CRect dialog;
  GetWindowRect(&dialog);
  MoveWindow(dialog.left, dialog.top, dialog.Width(), dialog.Height() + d, TRUE);
}

// The selection object's members ------------------------------------------------------------

void CSortDlg::TakeSnapshot() {
  // Runs before the dialog writes anything and fills the snapshot only once; a second call would
  // otherwise record the dialog's own values as the old ones. A member that cannot be read keeps
  // the snapshot's initial value.
  IQzObject* selection = Selection();
  if (!selection || m_snapshot.read) return;
  GETPROPBOOLVAL(selection, QzMemberId(SORTOBJ_SORTED), &m_snapshot.sorted);
  GETPROPBOOLVAL(selection, QzMemberId(SORTOBJ_UNSORTED), &m_snapshot.unsorted);
  GETPROPI2VAL(selection, QzMemberId(SORTOBJ_DIRECTION), &m_snapshot.direction);
  GETPROPI2VAL(selection, QzMemberId(SORTOBJ_KIND), &m_snapshot.kind);
  GETPROPI2VAL(selection, QzMemberId(SORTOBJ_LABELKIND), &m_snapshot.labelKind);
  GETPROPSTRVAL(selection, QzMemberId(SORTOBJ_MEASURE), m_snapshot.measure);
  GETPROPSTRVAL(selection, QzMemberId(SORTOBJ_HIERARCHY), m_snapshot.hierarchy);
  for (auto [id, out] : {std::pair<LONG, VARIANT*>{SORTOBJ_DIMENSIONS, &m_snapshot.dimensions},
                         std::pair<LONG, VARIANT*>{SORTOBJ_VALUES, &m_snapshot.values}}) {
    // The arrays are taken as whole variants. VariantCopy duplicates the array, so later writes to
    // the selection object do not change the snapshot.
    tagQZMEMBER* member = nullptr;
    if (selection->ITEMGET(QZKIND_PROPERTY, QzMemberId(id), &member) && member)
      VariantCopy(out, &member->prop.var);
  }
  m_snapshot.read = true;
}

// The id is noted before the write is tried, so RestoreSnapshot also puts back a member whose
// write failed. The second INITCOPY call follows whether or not the property could be set, so the
// pair is never left half done.
BOOL CSortDlg::WriteBool(IQzObject* selection, LONG id, BOOL16 value) {
  m_written.push_back(id);
  if (!m_pEdgeNode) return FALSE;
  m_pEdgeNode->INITCOPY(0, 0);
  BOOL ok = SETPROPBOOLVAL(selection, QzMemberId(id), value);
  m_pEdgeNode->INITCOPY(1, 1);
  return ok;
}

BOOL CSortDlg::WriteShort(IQzObject* selection, LONG id, SHORT value) {
  m_written.push_back(id);
  return SETPROPI2VAL(selection, QzMemberId(id), value);
}

BOOL CSortDlg::WriteText(IQzObject* selection, LONG id, LPCSTR text) {
  m_written.push_back(id);
  return SETPROPSTRVAL(selection, QzMemberId(id), text ? text : "");
}

// The variant is borrowed by plain assignment and not cleared here; the array still belongs to the
// caller, who clears it after the call.
BOOL CSortDlg::WriteArray(IQzObject* selection, LONG id, const VARIANT& value) {
  m_written.push_back(id);
  tagQZPROPDATA data{};
  data.wFlags = 0x8000;  // a value is present
  data.var = value;
  return selection->ITEMSET(QZKIND_PROPERTY, QzMemberId(id), QzMember(&data));
}

// Puts back only the members this dialog wrote. A failed write does not stop the rest: each write
// stands before "&& ok", so it is carried out even after an earlier failure, and the result is
// FALSE if one of them failed.
BOOL CSortDlg::RestoreSnapshot() {
  if (m_written.empty() || !m_snapshot.read) return TRUE;
  IQzObject* selection = Selection();
  if (!selection) return FALSE;
  // The Write methods append to m_written themselves. Swapping the list out keeps the lookup below
  // on the ids written before the restore; the ones added meanwhile are dropped at the end.
  std::vector<LONG> written;
  written.swap(m_written);
  auto wrote = [&](LONG id) {
    for (LONG w : written)
      if (w == id) return true;
    return false;
  };
  BOOL ok = TRUE;
  // The flags last, so that the node sorts by what was there before.
  if (wrote(SORTOBJ_KIND)) ok = WriteShort(selection, SORTOBJ_KIND, m_snapshot.kind) && ok;
  if (wrote(SORTOBJ_DIRECTION)) ok = WriteShort(selection, SORTOBJ_DIRECTION, m_snapshot.direction) && ok;
  if (wrote(SORTOBJ_LABELKIND)) ok = WriteShort(selection, SORTOBJ_LABELKIND, m_snapshot.labelKind) && ok;
  if (wrote(SORTOBJ_MEASURE)) ok = WriteText(selection, SORTOBJ_MEASURE, m_snapshot.measure.c_str()) && ok;
  if (wrote(SORTOBJ_HIERARCHY)) ok = WriteText(selection, SORTOBJ_HIERARCHY, m_snapshot.hierarchy.c_str()) && ok;
  if (wrote(SORTOBJ_DIMENSIONS)) ok = WriteArray(selection, SORTOBJ_DIMENSIONS, m_snapshot.dimensions) && ok;
  if (wrote(SORTOBJ_VALUES)) ok = WriteArray(selection, SORTOBJ_VALUES, m_snapshot.values) && ok;
  if (wrote(SORTOBJ_UNSORTED)) ok = WriteBool(selection, SORTOBJ_UNSORTED, m_snapshot.unsorted) && ok;
  // The sorted flag is also rewritten when only the kind was changed, which FillKindList can do
  // for a list with one value.
  if (wrote(SORTOBJ_SORTED) || wrote(SORTOBJ_UNSORTED) || wrote(SORTOBJ_KIND))
    ok = WriteBool(selection, SORTOBJ_SORTED, m_snapshot.sorted) && ok;
  m_written.clear();
  return ok;
}

// Initialisation ----------------------------------------------------------------------------

BOOL CSortDlg::OnInitDialog() {
  EnableInput(FALSE);
  auto stop = [this](WORD message, WORD location) {
    EnableInput(TRUE);
    return SEL_FAIL(message, location);
  };
  // For failures before the controls are ready: it tidies up and calls the base class's cancel
  // directly, then enables input again and pushes the error.
  auto baseCancel = [&](WORD message, WORD location) {
    CleanUp(5850);
    CSelDlg::OnCancel();
    return stop(message, location);
  };
  if (!InitStepDialog()) {
    EnableInput(TRUE);
    return FALSE;
  }
  // What the node's sort was: Cancel gives it back.
  TakeSnapshot();
  if (!SetListTabStops(SELID_QUALIFIERS)) return baseCancel(4406, 8560);
  CWnd* order = GetDlgItem(SORTID_ORDER);
  if (!order) return baseCancel(4243, 5701);
  // The height of the band between the order list's top and the description, measured while the
  // controls still stand where the dialog template put them. It must be taken before OnKindChange
  // first moves the description.
  m_nBandHeight = Top(SELID_DESCRIPTION) - Top(SORTID_ORDER);
  m_orderList.Attach(order->m_hWnd);
  if (!FillKindList()) return baseCancel(4324, 5702);
  // While this is set, FillDirectionList selects the stored direction instead of the first one,
  // and OnKindChange leaves the full-height layout alone for kinds 2 and 3.
  m_bInitialising = TRUE;
  // OnKindChange returns nothing, so a change in the number of pushed errors is the only sign here
  // that it failed.
  int errors = EH_GetNumErrors();
  OnKindChange();
  if (EH_GetNumErrors() != errors) {
    m_bInitialising = FALSE;
    CleanUp(5850);
    CSelDlg::OnCancel();
    EnableInput(TRUE);
    return FALSE;
  }
  IQzObject* selection = Selection();
  if (!selection) {
    m_bInitialising = FALSE;
    return stop(4619, 5703);
  }
  BOOL16 sorted = FALSE;
  if (!GETPROPBOOLVAL(selection, QzMemberId(SORTOBJ_SORTED), &sorted)) {
    m_bInitialising = FALSE;
    return stop(4154, 5704);
  }
  m_bSortFlag = sorted ? TRUE : FALSE;
  ::CheckDlgButton(m_hWnd, SORTID_FLAG, m_bSortFlag ? BST_CHECKED : BST_UNCHECKED);
  m_bInitialising = FALSE;
  // From this point failures go through the dialog's own OnCancel, which also restores the
  // snapshot.
  if (!FormatControlText(SORTSTR_TITLE, m_strDimLongLabel, SORTID_TITLE)) {
    OnCancel();
    return stop(4511, 5705);
  }
  if (!BuildDescription()) {
    OnCancel();
    return stop(4317, 5706);
  }
  EnableInput(TRUE);
  return TRUE;
}

// Offers only the kinds that suit the dimension and then selects the stored one. A time dimension
// with two hierarchies, related measures and five values gets kinds 0, 1, 2, 3, 5 and 6; another
// dimension with the same data gets 4 in place of 6. For the measure dimension the hierarchy count
// stays 0, which rules out kinds 4 to 6.
BOOL CSortDlg::FillKindList() {
  m_bShownNode = FALSE;
  if (!m_pSelInfo->IsCurMeasureDimension(&m_bIsMeasureDim)) return SEL_FAIL(4323, 5810);
  WORD hierarchies = 0;
  if (!m_bIsMeasureDim) {
    if (!m_pSelInfo->IsCurTimeDimension(&m_bIsTimeDim)) return SEL_FAIL(4323, 5811);
    if (!m_pSelInfo->GetHierarchyCount(&hierarchies)) return SEL_FAIL(4252, 5812);
  }
  m_bHasHierarchies = hierarchies >= 2;
  m_kinds.ResetContent();
  AfxSetResourceHandle(SelResources().GetHandle());
  // The kind is kept as item data because rows and kinds drift apart: without kind 2, row 2 holds
  // kind 3. Each call uses two error locations, addAt and addAt + 1, so the callers' numbers leave
  // room for both.
  auto add = [this](LONG kind, WORD addAt) {
    CString text;
    text.LoadString(kKindStrings[kind]);
    int row = m_kinds.AddString(text);
    if (row < 0) return SEL_FAIL(4213, addAt);
    if (m_kinds.SendMessage(CB_SETITEMDATA, WPARAM(row), LPARAM(kind)) == CB_ERR) return SEL_FAIL(4523, WORD(addAt + 1));
    return TRUE;
  };
  if (!add(0, 5813) || !add(1, 5815)) return FALSE;
  BOOL found = FALSE;
  CString measureDimension;
  if (!m_pSelInfo->FindMeasureDimension(&found, measureDimension, FALSE)) return SEL_FAIL(4347, 5817);
  if (!found) {
    // A measure dimension found only on this second try is marked in m_bShownNode, with its
    // position in m_nShownNode, so that CleanUp can hide it again.
    if (!m_pSelInfo->FindMeasureDimension(&found, measureDimension, TRUE) || !found) return SEL_FAIL(4347, 5818);
    m_bShownNode = TRUE;
    IQzObject* node = nullptr;
    if (!m_pSelInfo->FindNode(measureDimension, &node, &m_nShownNode) || !node) return SEL_FAIL(4361, 5819);
  }
  WORD measures = 0;
  if (!m_pSelInfo->GetRelatedMeasureCount(&measures)) return SEL_FAIL(4632, 5820);
  if (!m_bIsMeasureDim && measures != 0 && !add(2, 5821)) return FALSE;
  // The number of selected values decides whether a user order makes sense: it takes at least two.
  // Without an edge node there is no list and the fill fails.
  DMHANDLE current = m_pEdgeNode ? m_pEdgeNode->GETSELECTEDLIST() : 0;
  if (!current) return SEL_FAIL(4521, 5823);
  LONG count = DM_IndexListGetCount(current);
  if (count < 0) return SEL_FAIL(4127, 5824);
  if (count >= 2 && !add(kUserOrder, 5825)) return FALSE;
  IQzObject* selection = Selection();
  if (!selection) return SEL_FAIL(4619, 5827);
  SHORT stored = 0;
  if (count == 1) {
    if (!GETPROPI2VAL(selection, QzMemberId(SORTOBJ_KIND), &stored)) return SEL_FAIL(4588, 5828);
    // One value cannot be put in an order of the user's own.
    if (stored == kUserOrder && !WriteShort(selection, SORTOBJ_KIND, m_bIsTimeDim ? 6 : 4)) return SEL_FAIL(4160, 5829);
  }
  if (m_bHasHierarchies) {
    if (!m_bIsTimeDim && !add(4, 5830)) return FALSE;
    if (!add(5, 5832)) return FALSE;
    if (m_bIsTimeDim && !add(6, 5834)) return FALSE;
  }
  // Read at this point because the kind may just have been rewritten for a list with one value.
  if (!GETPROPI2VAL(selection, QzMemberId(SORTOBJ_KIND), &stored)) return SEL_FAIL(4588, 5836);
  m_nKind = stored;
  for (int row = 0; row < m_kinds.GetCount(); ++row)
    if (LONG(m_kinds.SendMessage(CB_GETITEMDATA, WPARAM(row))) == m_nKind) {
      m_kinds.SetCurSel(row);
      return TRUE;
    }
  return SEL_FAIL(4213, 5837);
}

// Sets m_nKind before the change is accepted; OnKindChange sets it back if a later step fails. The
// value -1 is CB_ERR and so cannot be used as a kind.
BOOL CSortDlg::ReadKind() {
  int row = m_kinds.GetCurSel();
  if (row < 0) return SEL_FAIL(4213, 5820);
  LONG kind = LONG(m_kinds.SendMessage(CB_GETITEMDATA, WPARAM(row)));
  if (kind == -1) return SEL_FAIL(4524, 5821);
  m_nKind = kind;
  return TRUE;
}

// Row 0 or 1 in the list is the direction number itself, so a stored direction with no such row
// fails in SetCurSel. When the user changes the kind, the direction starts again at 0. For the
// user's order the list stays empty.
BOOL CSortDlg::FillDirectionList() {
  m_directions.ResetContent();
  AfxSetResourceHandle(SelResources().GetHandle());
  if (m_nKind != kUserOrder) {
    // Guards the index into the table of direction texts.
    if (m_nKind < 0 || m_nKind > 6) return SEL_FAIL(4319, 5800);
    for (WORD id : kDirectionStrings[m_nKind]) {
      CString text;
      text.LoadString(id);
      if (m_directions.AddString(text) < 0) return SEL_FAIL(4319, 5800);
    }
  }
  if (m_bInitialising) {
    IQzObject* selection = Selection();
    if (!selection) return SEL_FAIL(4619, 5801);
    SHORT direction = 0;
    if (!GETPROPI2VAL(selection, QzMemberId(SORTOBJ_DIRECTION), &direction)) return SEL_FAIL(4588, 5802);
    m_nDirection = direction;
    if (m_nKind != kUserOrder && m_directions.SetCurSel(direction) < 0) return SEL_FAIL(4213, 5803);
  } else if (m_nKind != kUserOrder) {
    if (m_directions.SetCurSel(0) < 0) return SEL_FAIL(4213, 5804);
    m_nDirection = 0;
  }
  return TRUE;
}

// Shows or hides the measure controls as a group. QualifierCount is only meaningful once the
// qualifiers are prepared, which OnKindChange does before it calls this with TRUE.
BOOL CSortDlg::ShowMeasureControls(BOOL show) {
  for (WORD id : {SELID_QUALIFIERS, SELID_QUALIFIER_BUTTON, SELID_MEASURE_TEXT, SELID_MEASURE_BUTTON,
                  SORTID_MEASURE_LABEL})
    if (!EnableControl(id, show)) return FALSE;
  // With no other dimension the measure's list stays hidden.
  if (show && QualifierCount() == 0) {
    EnableControl(SELID_QUALIFIERS, FALSE);
    EnableControl(SELID_QUALIFIER_BUTTON, FALSE);
    return EnableControl(SELID_SORT_QUALIFIER_LABEL, FALSE);
  }
  return EnableControl(SELID_SORT_QUALIFIER_LABEL, m_nKind == 2);
}

// Kinds and layout --------------------------------------------------------------------------

void CSortDlg::OnKindChange() {
  // m_nKind already holds the new choice during the change, while m_nPrevKind still describes the
  // layout on screen and moves on only when every step has succeeded. Choosing the same kind again
  // does nothing, so the band is not moved twice.
  if (!ReadKind()) {
    SEL_PUSH_ERROR(4334, 5740);
    return;
  }
  const LONG kind = m_nKind, prev = m_nPrevKind;
  if (kind == prev) return;
  // A refused change puts m_nKind back, so that later descriptions and stored settings use the
  // last accepted kind.
  auto stop = [this, prev](WORD message, WORD location) {
    m_nKind = prev;
    SEL_PUSH_ERROR(message, location);
  };
  if (kind == 2) {
    if (m_bIsMeasureDim) return stop(4097, 5741);
    // Done once, at the first choice of kind 2: the stored measure and its qualifiers are read
    // before the qualifiers are prepared. The flag stays set when the user switches away and tells
    // CleanUp that there is something to reset.
    if (!m_bMeasurePrepared) {
      if (!RestoreMeasureSettings()) return stop(4574, 5742);
      if (!InitMeasureQualifiers(0)) return stop(4346, 5743);
      m_bMeasurePrepared = TRUE;
    }
  }
  // A command built for the user's order belongs to that order only.
  if (prev == kUserOrder) {
    m_bSortCommandReady = FALSE;
    m_strCommand.Empty();
  }
  const BOOL order = kind == kUserOrder;
  const BOOL hierarchy = ShowsHierarchy(kind) && HasHierarchyControls();
  EnableControl(SORTID_ORDER, order);
  EnableControl(SORTID_DIRECTIONS, !order);
  EnableControl(SORTID_DIRECTION_LABEL, !order);
  EnableControl(SELID_HIERARCHIES, hierarchy);
  EnableControl(SELID_HIERARCHY_LABEL, hierarchy);
  ShowMeasureControls(kind == 2);
  // The sort flag and Preview do not apply to an order of the user's own, which StoreSortSettings
  // always stores with the flag off.
  for (WORD id : {SORTID_FLAG, SORTID_FLAG_NOTE, SELID_PREVIEW})
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(!order);
  if (order && !SetUpOrderList()) return stop(4318, 5744);

  // Three layouts share one band. Kinds 2 and 3 use its full height D, kinds 0 and 1 close it, and
  // kinds 4 to 6 leave just room for the hierarchy list. Changes within one of these groups move
  // nothing. A previous kind of -1 is treated as the full-height layout.
  const LONG D = m_nBandHeight;
  auto flat = [](LONG k) { return k == 0 || k == 1; };
  auto tree = [](LONG k) { return k == 4 || k == 5 || k == 6; };
  if (flat(kind) && !flat(prev)) {
    if (prev == kUserOrder || prev == -1) MoveBand(-D);
    else MoveBand(-(Top(SELID_DESCRIPTION) - Top(SELID_HIERARCHIES)));
  } else if ((kind == 2 || kind == kUserOrder) && !m_bInitialising && (flat(prev) || tree(prev))) {
    if (flat(prev)) MoveBand(D);
    else MoveBand(D - (Top(SELID_DESCRIPTION) - Top(SELID_HIERARCHIES)));
  } else if (tree(kind) && !tree(prev)) {
    if (flat(prev)) MoveBand(D);
    // Top reads live positions, so the band must first be opened to full height. The description
    // goes as far below the list as the label's top lies above the list's top. With the label at
    // 100, the list from 120 to 220 and the description at 300, the target is 120 + 220 - 100 =
    // 240, so h is 60 and the description moves up by 60.
    LONG h = Top(SELID_DESCRIPTION) -
             (Top(SELID_HIERARCHIES) + Bottom(SELID_HIERARCHIES) - Top(SELID_HIERARCHY_LABEL));
    MoveBand(-h);
  }
  // The directions come before the description, because the description's code depends on the
  // direction set here.
  if (!FillDirectionList()) return stop(4335, 5747);
  if (!BuildDescription()) return stop(4317, 5748);
  m_nPrevKind = kind;
}

BOOL CSortDlg::RestoreMeasureSettings() {
  IQzObject* selection = Selection();
  if (!selection) return SEL_FAIL(4619, 5870);
  // A selection object that never stored a sort by a measure has no
  // measure member: that reads as none, like an empty name.
  std::string measure;
  if (!GETPROPSTRVAL(selection, QzMemberId(SORTOBJ_MEASURE), measure) || measure.empty()) return TRUE;
  // Element 0 collects the dimension names and element 1 the value names, each joined with line
  // feeds. As a stored array ends in an empty element, "A", "B", "" becomes "A", line feed, "B",
  // line feed.
  std::string joined[2];
  LONG ids[2] = {SORTOBJ_DIMENSIONS, SORTOBJ_VALUES};
  for (int k = 0; k < 2; ++k) {
    tagQZMEMBER* member = nullptr;
    if (!selection->ITEMGET(QZKIND_PROPERTY, QzMemberId(ids[k]), &member) || !member)
      return SEL_FAIL(4588, WORD(5872 + k));
    const VARIANT& v = member->prop.var;
    // A member that holds no string array is passed over and leaves its text empty.
    if (v.vt != (VT_ARRAY | VT_BSTR) || !v.parray) continue;
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(v.parray, 1, &lower);
    SafeArrayGetUBound(v.parray, 1, &upper);
    if (k == 0) {
      // Only the dimension array sets the bound. With a lower bound of 0 and the closing empty
      // element, the upper bound equals the number of qualifiers: two dimensions give 2.
      if (upper < 0) return SEL_FAIL(4566, 5874);
      m_nStoredQualBound = upper;
    }
    for (LONG i = lower; i <= upper; ++i) {
      BSTR element = nullptr;
      if (FAILED(SafeArrayGetElement(v.parray, &i, &element))) continue;
      joined[k] += (i > lower ? "\n" : "") + std::string(element ? element : "");
      // SafeArrayGetElement hands out a copy of the string, which has to be freed here.
      SysFreeString(element);
    }
  }
  m_strSavedQualDims = joined[0].c_str();
  m_strSavedQualValues = joined[1].c_str();
  m_measure.SetValueName(measure.c_str());
  return TRUE;
}

BOOL CSortDlg::SetUpOrderList() {
  // The list is set up once per dialog. The ready flag is set only at the very end, so a setup
  // that failed is tried again from the start the next time kind 3 is chosen.
  if (m_bOrderListReady) return TRUE;
  CWnd* control = GetDlgItem(SORTID_ORDER);
  if (!control) return SEL_FAIL(4243, 5760);
  control->SendMessage(WM_SETREDRAW, 0);
  // A failure turns drawing back on, because the notification that would otherwise do so may not
  // come.
  auto fail = [control](WORD message, WORD location) {
    control->SendMessage(WM_SETREDRAW, 1);
    return SEL_FAIL(message, location);
  };
  CRect client;
  control->GetClientRect(&client);
  if (!m_orderList.SetColumnWidth(client.Width())) return fail(4284, 5760);
  if (!m_orderList.SetExtentWidth(2 * client.Width())) return fail(4285, 5761);
  DMHANDLE dimension = m_pEdgeNode ? m_pEdgeNode->GETDIMENSIONHANDLE() : 0;
  if (!dimension) return fail(4225, 5762);
  // The edge node is not null here: without one the dimension handle would be 0 and the method
  // would have returned.
  DMHANDLE current = m_pEdgeNode->GETSELECTEDLIST();
  if (!current) return fail(4217, 5763);
  if (!m_orderList.SetDimension(dimension)) return fail(4226, 5764);
  if (!m_orderList.SetSelectionStyle(3)) return fail(4227, 5765);
  if (!m_orderList.SetValueList(current)) return fail(4218, 5766);
  if (!m_orderList.SetDisplayFlags(0)) return fail(4228, 5767);
  if (!m_orderList.SetBehaviourFlag(FALSE)) return fail(4254, 5768);
  if (!m_orderList.SetHierarchyMode(0)) return fail(4253, 5769);
  if (!m_orderList.SetTreeStyle(FALSE)) return fail(4255, 5770);
  if (!m_orderList.ShowHierarchy(FALSE)) return fail(4255, 5771);
  CString hierarchy;
  if (!m_pSelInfo->GetHierarchyName(hierarchy)) return fail(4216, 5772);
  if (!m_orderList.SetHierarchyName(hierarchy)) return fail(4283, 5773);
  CString label;
  if (!m_pSelInfo->GetDimensionLabel(label, FALSE)) return fail(4267, 5774);
  if (!m_orderList.SetDimensionName(label)) return fail(4257, 5775);
  DMHANDLE labels = 0;
  if (!m_pSelInfo->GetRelatedVariable(1, &labels)) return fail(4250, 5776);
  if (!m_orderList.SetLabelVariable(labels)) return fail(4262, 5777);
  LONG count = 0;
  if (!m_pSelInfo->GetValueCount(&count)) return fail(4633, 5778);
  if (!m_orderList.SetValueCount(count)) return fail(4640, 5779);
  if (!m_orderList.SetChoiceMode(0)) return fail(4263, 5780);
  if (!m_orderList.SetNotifyWindow(m_hWnd)) return fail(4264, 5781);
  if (!m_orderList.EnableNotify(TRUE)) return fail(4269, 5782);
  if (!m_orderList.SetObjectName(m_strDimName.IsEmpty() ? m_strNodeName : m_strDimName)) return fail(4472, 5783);
  control->SendMessage(WM_SETFONT, WPARAM(m_hSmallFont), 0);
  if (!m_orderList.SetCurrentIndex(-1)) return fail(4265, 5784);
  // The settings above are made first and applied together by this one call.
  if (!m_orderList.ApplySettings()) return fail(4220, 5785);
  // Redraw stays off until the list reports that it has filled itself.
  m_bOrderListReady = TRUE;
  return TRUE;
}

// WM_SETREDRAW with 1 can make a hidden window visible, so a list that is disabled because another
// kind is chosen is left alone. Turning drawing on does not repaint by itself, hence the
// InvalidateRect.
LRESULT CSortDlg::OnListFilled() {
  CWnd* control = GetDlgItem(SORTID_ORDER);
  if (control && control->IsWindowEnabled()) {
    control->SendMessage(WM_SETREDRAW, 1);
    control->InvalidateRect(nullptr, TRUE);
  }
  return 1;
}

// Description and settings ------------------------------------------------------------------

BOOL CSortDlg::BuildDescription() {
  // Fills m_desc from the current kind, direction, hierarchy and measure and lets the library turn
  // it into text. m_strDescription changes only after the library call succeeds, so a failure
  // there keeps the old text.
  CSelDescLibrary library;
  if (!library.Bind("_SortDescFillBuf@12", 5710, 5711)) return FALSE;
  auto fill = library.As<DescFillFunction>();
  // Hierarchy 0 means there is none; the block then carries a null label instead of an empty text.
  WORD hierarchy = 0;
  m_pSelInfo->GetCurHierarchy(&hierarchy);
  CString hierarchyLabel;
  if (hierarchy != 0 && !m_pSelInfo->GetHierarchyLabel(hierarchyLabel)) return SEL_FAIL(4313, 5712);
  CSelQualifierLabels labels;
  const bool byMeasure = m_nKind == 2;
  if (byMeasure && !CollectQualifierLabels(labels, 5713)) return FALSE;
  m_desc.kind = m_nKind;
  m_desc.code = DescriptionCode(m_nKind, m_nDirection);
  m_desc.longLabel = m_strDimLongLabel;
  m_desc.hierarchyLabel = hierarchy != 0 ? static_cast<LPCSTR>(hierarchyLabel) : nullptr;
  m_desc.labelKind = m_pSelInfo->GetLabelKind();
  m_desc.measureLabel = byMeasure ? static_cast<LPCSTR>(m_measure.GetValueLabel()) : nullptr;
  m_desc.valueLabels = byMeasure ? &labels.values : nullptr;
  m_desc.dimensionLabels = byMeasure ? &labels.dimensions : nullptr;
  char buffer[kDescriptionSize] = {};
  BOOL ok = fill(&m_desc, buffer, kDescriptionSize);
  // The block points into the local label strings and qualifier lists, which end with this method.
  // Emptying it keeps those pointers from outliving them.
  m_desc = DescBlock{};  // valid during the call only
  if (!ok) return SEL_FAIL(4321, 5714);
  buffer[kDescriptionSize - 1] = '\0';
  m_strDescription = buffer;
  if (!SetControlTextStr(SELID_DESCRIPTION, m_strDescription)) return SEL_FAIL(4355, 5715);
  return TRUE;
}

// Releases the list taken from the order control, unless the edge node now uses that same list as
// its selection or the object no longer exists. The handle is cleared in either case, so repeated
// calls do no harm.
void CSortDlg::DestroyKeptOrder() {
  if (!m_hKeptOrder) return;
  DMHANDLE current = m_pEdgeNode ? m_pEdgeNode->GETSELECTEDLIST() : 0;
  if (DM_IsObj(m_hKeptOrder) && m_hKeptOrder != current) DM_ObjDestroy(m_hKeptOrder);
  m_hKeptOrder = 0;
}

BOOL CSortDlg::StoreSortSettings(BOOL* overLong) {
  *overLong = FALSE;
  // Serves both OK and Preview. TRUE alone is not enough for the caller: an order too long for one
  // command also returns TRUE, with overLong set and the remaining settings not written.
  // Everything goes through the Write methods, so Cancel can undo it.
  IQzObject* selection = Selection();
  if (!selection) return SEL_FAIL(4619, 5890);
  // The sorted flag goes off first and is written with its final value last, so the node is not
  // marked as sorted while its settings are half changed. If a step in between fails, it stays off
  // until a retry or Cancel.
  if (!WriteBool(selection, SORTOBJ_SORTED, FALSE)) return SEL_FAIL(4160, 5891);
  if (m_nKind == 2 && !m_bIsMeasureDim) {
    if (!WriteText(selection, SORTOBJ_MEASURE, m_measure.GetValueName())) return SEL_FAIL(4160, 5892);
    // The two lists run in parallel: the value at a position belongs to the dimension at the same
    // position.
    std::vector<std::string> dims, values;
    for (int i = 0; i < QualifierCount(); ++i) {
      CSelQualifier* entry = QualifierAt(i);
      if (!entry) return SEL_FAIL(4567, 5893);
      dims.push_back(static_cast<LPCSTR>(entry->GetDimName()));
      values.push_back(static_cast<LPCSTR>(entry->GetValueName()));
    }
    // Each list ends with one empty element, as the stored sort has it.
    VARIANT dimArray = TextArray(dims), valueArray = TextArray(values);
    // Clears both arrays on every way out of this block, including the early returns. WriteArray
    // only borrows them.
    struct Clear {
      VARIANT& a;
      VARIANT& b;
      ~Clear() {
        VariantClear(&a);
        VariantClear(&b);
      }
    } clear{dimArray, valueArray};
    if (dimArray.vt == VT_EMPTY || valueArray.vt == VT_EMPTY) return SEL_FAIL(4621, 5894);
    if (!WriteArray(selection, SORTOBJ_DIMENSIONS, dimArray)) return SEL_FAIL(4160, 5895);
    if (!WriteArray(selection, SORTOBJ_VALUES, valueArray)) return SEL_FAIL(4160, 5896);
  }
  if (ShowsHierarchy(m_nKind)) {
    CString hierarchy;
    if (!m_pSelInfo->GetHierarchyName(hierarchy)) return SEL_FAIL(4216, 5897);
    if (!WriteText(selection, SORTOBJ_HIERARCHY, hierarchy)) return SEL_FAIL(4160, 5898);
  }
  if (m_nKind == kUserOrder) {
    DMHANDLE list = 0;
    if (!m_orderList.GetOrderedList(&list) || !list || !DM_IsIndexList(list)) return SEL_FAIL(4336, 5899);
    // The control may hand back the list that is already kept; destroying it first would leave a
    // dead handle.
    if (list != m_hKeptOrder) DestroyKeptOrder();
    m_hKeptOrder = list;
    BSTR script = nullptr;
    {
      // The library goes back as soon as the script is made.
      CSelDescLibrary library;
      if (!library.Bind("_MakeLngScript@16", 5900, 5901)) return FALSE;
      DMHANDLE labelVariable = 0;
      m_pSelInfo->GetRelatedVariable(1, &labelVariable);
      script = library.As<MakeLngScriptFunction>()(labelVariable, list, 0, m_strDimLongLabel);
    }
    BOOL over = FALSE;
    // Builds the command from the ordered list and reports in over when the list does not fit into
    // one.
    BSTR limit = DMMakeSLLimit(list, 0, &over);
    if (over) {
      // Both strings are freed on each path. SysFreeString accepts null, so it does not matter
      // which of the two was made.
      SysFreeString(script);
      SysFreeString(limit);
      ShowTooLongNotice();
      *overLong = TRUE;
      return TRUE;
    }
    if (!limit || !script) {
      SysFreeString(script);
      SysFreeString(limit);
      return SEL_FAIL(4481, 5902);
    }
    // The limit becomes the command for the node and the script its description, replacing the
    // text BuildDescription made.
    m_strCommand = limit;
    m_strDescription = script;
    SysFreeString(script);
    SysFreeString(limit);
    // Only now is there a command to hand to the node.
    m_bSortCommandReady = TRUE;
    m_bSortFlag = FALSE;
  } else if (!WriteShort(selection, SORTOBJ_DIRECTION, SHORT(m_nDirection))) {
    return SEL_FAIL(4160, 5903);
  }
  if (!WriteShort(selection, SORTOBJ_KIND, SHORT(m_nKind))) return SEL_FAIL(4160, 5904);
  WORD labelKind = m_pSelInfo->GetLabelKind();
  // Label kinds other than 1 and 2 are stored as 0.
  if (!WriteShort(selection, SORTOBJ_LABELKIND, SHORT(labelKind == 2 ? 2 : labelKind == 1 ? 1 : 0)))
    return SEL_FAIL(4160, 5905);
  // The two flags are opposites for kinds with a direction: a checked box stores unsorted FALSE
  // and sorted TRUE, an empty box the reverse. For the user's order the unsorted flag is not
  // written.
  if (m_nKind != kUserOrder && !WriteBool(selection, SORTOBJ_UNSORTED, m_bSortFlag ? FALSE : TRUE))
    return SEL_FAIL(4160, 5906);
  if (!WriteBool(selection, SORTOBJ_SORTED, m_bSortFlag ? TRUE : FALSE)) return SEL_FAIL(4160, 5907);
  return TRUE;
}

// Commit, cancel, preview -------------------------------------------------------------------

void CSortDlg::CleanUp(WORD resetAt) {
  // Each part clears its own flag or handle, so a second call finds nothing left to do. The
  // parameter is only the error location for a failed qualifier reset.
  if (!m_bIsMeasureDim && m_bMeasurePrepared) {
    if (!ResetQualifiers(TRUE)) SEL_PUSH_ERROR(4466, resetAt);
    m_bMeasurePrepared = FALSE;
  }
  DestroyKeptOrder();
  if (m_bShownNode) {
    m_pSelInfo->HideShownNode(m_nShownNode);
    m_bShownNode = FALSE;
  }
}

void CSortDlg::OnOK() {
  EnableInput(FALSE);
  // Brings the check box into m_bSortFlag before the settings are stored from it.
  UpdateData(TRUE);
  BOOL overLong = FALSE;
  // Settings that could not be stored, or an order too long for one
  // command, keep the dialog open.
  if (!StoreSortSettings(&overLong)) {
    SEL_PUSH_ERROR(4622, 5850);
    EnableInput(TRUE);
    return;
  }
  if (overLong) {
    EnableInput(TRUE);
    return;
  }
  CSelDlg::OnOK();
  // The base class may refuse the commit. The list of written members is then kept, so a later
  // Cancel still restores the old sort.
  if (!m_bCommitted) {
    EnableInput(TRUE);
    return;
  }
  // After a commit the new settings are final: with the list empty, RestoreSnapshot has nothing to
  // put back.
  m_written.clear();
  CleanUp(5851);
  EnableInput(TRUE);
}

void CSortDlg::OnCancel() {
  // What Preview or a refused commit wrote goes back as it was found.
  if (!RestoreSnapshot()) SEL_PUSH_ERROR(4160, 5852);
  // Restoring comes before this, so that the old sort is back before the dialog's resources go and
  // the base class closes the step.
  CleanUp(5850);
  CSelDlg::OnCancel();
}

void CSortDlg::OnSortPreview() {
  EnableInput(FALSE);
  UpdateData(TRUE);
  BOOL overLong = FALSE;
  // Preview stores the same settings as OK but leaves m_written filled, so they remain provisional
  // until OK commits them or Cancel takes them back.
  if (!StoreSortSettings(&overLong)) {
    EnableInput(TRUE);
    SEL_PUSH_ERROR(4622, 5840);
    return;
  }
  // For an order that is too long the user has already seen the notice, so no preview follows.
  if (!overLong) {
    if (m_pEdgeNode) {
      m_pEdgeNode->INITCOPY(0, 1);
      m_pEdgeNode->INITCOPY(1, 1);
    }
    OnPreview();
  }
  EnableInput(TRUE);
}

// Handlers ----------------------------------------------------------------------------------

void CSortDlg::OnDirectionChange() {
  int row = m_directions.GetCurSel();
  if (row < 0) {
    SEL_PUSH_ERROR(4213, 5750);
    return;
  }
  // The row is the direction: 0 or 1, in the order FillDirectionList added the texts.
  m_nDirection = row;
  if (!BuildDescription()) SEL_PUSH_ERROR(4317, 5751);
}

void CSortDlg::OnSortHierarchyChange() {
  EnableInput(FALSE);
  auto stop = [this](WORD message, WORD location) {
    EnableInput(TRUE);
    SEL_PUSH_ERROR(message, location);
  };
  // The base handler runs first so that the model knows the new hierarchy before its name is read
  // below. The name is written to the selection object at once, not only on OK, and Cancel puts
  // the old one back.
  OnHierarchyChange();
  if (ShowsHierarchy(m_nKind)) {
    IQzObject* selection = Selection();
    if (!selection) return stop(4619, 5880);
    CString name;
    if (!m_pSelInfo->GetHierarchyName(name)) return stop(4216, 5881);
    if (!WriteText(selection, SORTOBJ_HIERARCHY, name)) return stop(4160, 5882);
  }
  BOOL ok = BuildDescription();
  EnableInput(TRUE);
  if (!ok) SEL_PUSH_ERROR(4317, 5883);
}

// Keeps the member in step with the box between the UpdateData calls of OK and Preview.
void CSortDlg::OnSortFlagClick() { m_bSortFlag = ::IsDlgButtonChecked(m_hWnd, SORTID_FLAG) ? TRUE : FALSE; }

// Handled notifications return TRUE here. Other notifications of the same controls leave the
// switch and go to the base class, as do unknown ids.
BOOL CSortDlg::ONCOMMAND(WORD id, WORD notification) {
  switch (id) {
    case SORTID_KINDS:
      if (notification != CBN_SELCHANGE) break;
      EnableInput(FALSE);
      OnKindChange();
      EnableInput(TRUE);
      return TRUE;
    case SORTID_DIRECTIONS:
      if (notification != CBN_SELCHANGE) break;
      OnDirectionChange();
      return TRUE;
    case SELID_HIERARCHIES:
      if (notification != LBN_SELCHANGE) break;
      OnSortHierarchyChange();
      return TRUE;
    case SORTID_FLAG:
      if (notification != BN_CLICKED) break;
      OnSortFlagClick();
      return TRUE;
    case SELID_MEASURE_BUTTON: {
      if (notification != BN_CLICKED) break;
      OnChooseMeasure();
      // The model tells whether the choice was confirmed; after a cancelled one the description
      // still fits and is not rebuilt.
      BOOL confirmed = FALSE;
      m_pSelInfo->GetResult(&confirmed);
      if (confirmed && !BuildDescription()) SEL_PUSH_ERROR(4317, 4130);
      return TRUE;
    }
    case SELID_QUALIFIER_BUTTON: {
      if (notification != BN_CLICKED) break;
      OnChooseQualifiers();
      // Input is disabled only after the qualifier choice has returned, for the time the
      // description takes to rebuild.
      EnableInput(FALSE);
      BOOL confirmed = FALSE;
      m_pSelInfo->GetResult(&confirmed);
      if (confirmed && !BuildDescription()) SEL_PUSH_ERROR(4317, 5830);
      EnableInput(TRUE);
      return TRUE;
    }
    case SELID_PREVIEW:
      if (notification != BN_CLICKED) break;
      OnSortPreview();
      return TRUE;
    default:
      break;
  }
  return CSelDlg::ONCOMMAND(id, notification);
}

LRESULT CSortDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  // Either message from the order list means it has filled itself; SetUpOrderList made this window
  // its receiver.
  if (msg == WM_USER + 324 || msg == WM_USER + 325) return OnListFilled();
  if (msg == WM_DESTROY) {
    // The base class handles the message first. Child windows still exist during WM_DESTROY, so
    // the two lists can be emptied afterwards if they were attached.
    LRESULT result = CSelDlg::WindowProc(msg, wp, lp);
    if (m_kinds.m_hWnd) m_kinds.ResetContent();
    if (m_directions.m_hWnd) m_directions.ResetContent();
    return result;
  }
  return CSelDlg::WindowProc(msg, wp, lp);
}
