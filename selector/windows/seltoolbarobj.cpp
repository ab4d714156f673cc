// The SELECTORTOOLBAR object.
#include "seltoolbarobj.h"

#include <new>

#include "dimension.h"
#include "qzdbifaces.h"
#include "qzeh.h"
#include "qzmemberdata.h"
#include "qzobjdll.h"
#include "qzobjectapp.h"
#include "qzobjhelp.h"
#include "qzpropacc.h"
#include "qzvarhelp.h"
#include "selectorapp.h"
#include "selinfo.h"

namespace {

// Builtin selector class that SelectorOf derives a new selector from.
constexpr WORD kSelectorClassString = 1030;
// FindTarget and RunStep test the selected object against these class ids to choose how it is read
// and run.
constexpr WORD kClassCubeLink = 1060;
constexpr WORD kClassCube = 1002;
constexpr WORD kClassEdgeNode = 1004;
constexpr WORD kClassEdgeA = 1024;
constexpr WORD kClassEdgeB = 1025;
constexpr WORD kClassSavedSelection = 1811;
// Members of the target that hold its dimension name, as text.
constexpr LONG kCubeLinkDimension = 0x20000016;
constexpr LONG kSavedSelectionDimension = 0x20000004;
// Members of the selector that RunStep overwrites for one run and then puts back.
constexpr LONG kSelectorStepKind = 0x20000001;
constexpr LONG kSelectorDimension = 0x20000003;
// Dimension a click starts with; a cube target leaves it in place, since FindTarget reads no name
// from a cube.
const char kMeasureDimension[] = "QZ_MEASUREDIM";
const char kPrototypeName[] = "SelectorToolBar";

// One text buffer for the whole class: the library keeps the tip's address.
char g_text[256];

// The comma expression registers the factory while the module's statics are initialized; the
// variable exists only to trigger that.
[[maybe_unused]] const bool g_registered =
    (SelSetPrototypeFactory(SEL_CLASS_TOOLBAR, &CSelectorToolBar::MakePrototype), true);

// Returns null for a null object or a refused interface. A non-null result carries its own
// reference, which the caller must release.
template <class I>
I* Query(IQzObject* object, REFIID iid) {
  void* p = nullptr;
  if (!object || object->QUERYINTERFACE(iid, &p) != S_OK) return nullptr;
  return static_cast<I*>(p);
}

// A member that cannot be read counts as not usable.
BOOL16 Usable(IQzObject* object) {
  BOOL16 usable = FALSE;
  return GETPROPBOOLVAL(object, QzMemberId(SELTB_MEMBER_USABLE), &usable) && usable;
}

// The name an edge node gives for its dimension, empty for none.
std::string EdgeNodeDimension(IQzEdgeNode* node) {
  LPCSTR name = node ? node->GETDIMENSIONNAME() : nullptr;
  return name ? std::string(name) : std::string();
}

// Each call overwrites the text of the one before, so a result must be used before the next call.
// Clearing the first byte makes a failed load yield an empty string.
LPCSTR LoadShared(WORD id) {
  g_text[0] = 0;
  LoadString(SelResources().GetHandle(), id, g_text, int(sizeof g_text));
  return g_text;
}

}  // namespace

// Construction ----------------------------------------------------------------------

CSelectorToolBar::CSelectorToolBar(IUnknown* outer, IUnknown** unknown, DWORD flags)
    : CQzStdToolbar(outer, unknown, flags | 0x2002) {
  HINSTANCE resources = SelResources().GetHandle();
  // The member definitions are loaded before the name is set, and both only when bit 1 is given.
  if (flags & 1) {
    LoadWindowMembers(resources, SELTB_MEMBERS);
    SETPROPSTRVAL(Object(), QzNameOrId("Name"), kPrototypeName);
  }
  // Both strips belong to this object for its whole life; ChooseStrip only points m_hCurrentStrip
  // at one of them.
  m_hDefaultStrip = LoadBitmap(resources, MAKEINTRESOURCE(SELTB_DEFAULT_STRIP));
  m_hSizedStrip = LoadBitmap(resources, MAKEINTRESOURCE(SELTB_SIZED_STRIP));
  ChooseStrip();
}

CSelectorToolBar::~CSelectorToolBar() {
  // m_hCurrentStrip is an alias of one of these two and must not be deleted as well.
  if (m_hDefaultStrip) DeleteObject(m_hDefaultStrip);
  if (m_hSizedStrip) DeleteObject(m_hSizedStrip);
}

BOOL CSelectorToolBar::MakePrototype(IUnknown* outer, DWORD flags, IUnknown** unknown) {
  if (!unknown) return FALSE;
  *unknown = nullptr;
  CSelectorToolBar* made = new (std::nothrow) CSelectorToolBar(outer, unknown, flags);
  if (!made) return FALSE;
  // The constructor reports through *unknown, cleared beforehand: still null means construction
  // failed, and the object is deleted here because no caller can reach it.
  if (!*unknown) {
    delete made;
    return FALSE;
  }
  return TRUE;
}

BOOL16 CSelectorToolBar::CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) {
  return QzNewStdObject<CSelectorToolBar>(16, object);
}

// The return value tells whether the member could be read, the out value what it says. Callers
// need both, because an unreadable member is neither embedded nor free-standing.
BOOL16 CSelectorToolBar::IsEmbedded(BOOL16* embedded) {
  *embedded = FALSE;
  return GETPROPBOOLVAL(Object(), QzMemberId(SELTB_MEMBER_EMBEDDED), embedded);
}

// INIT and TERM ---------------------------------------------------------------------

BOOL16 CSelectorToolBar::INIT(tagQZINITCONTEXT* context) {
  BOOL show = FALSE;
  BOOL16 embedded = FALSE;
  BOOL16 knowsEmbedded = IsEmbedded(&embedded);
  if (context) {
    // The show request is taken out of the context before the base sees it, so the bar is shown
    // below only once its buttons are in place.
    show = (context->flags & 0x100) != 0;
    context->flags &= ~DWORD(0x100);
    if (knowsEmbedded && !embedded) context->createValue |= 0x40;
  }
  // The buttons need the window, so a base INIT that leaves no m_hWnd ends here.
  if (!CQzStdToolbar::INIT(context) || !m_hWnd) return FALSE;
  // The toolbar-wide state of the library: an embedded bar keeps still.
  if (knowsEmbedded && embedded) TBSetLock(m_hWnd, 2);
  TBAddStockGap(m_hWnd, 1, 1);
  if (!AddStepButtons()) return FALSE;
  if (show) {
    TBShow(m_hWnd, 1);
    SiteShow(SW_SHOWNOACTIVATE);
  }
  return TRUE;
}

BOOL16 CSelectorToolBar::TERM(DWORD flags) { return CQzStdToolbar::TERM(flags); }

// Adds the buttons whose bit is in the shown mask, in table order. A mask of 0x0005 gives the
// main-selector button, a gap, then the 0x0004 button. The first failed add stops the loop and
// makes INIT fail.
BOOL CSelectorToolBar::AddStepButtons() {
  ChooseStrip();
  LONG shown = 0;
  if (!GETPROPI4VAL(Object(), QzMemberId(SELTB_MEMBER_SHOWN), &shown)) return FALSE;
  HINSTANCE resources = SelResources().GetHandle();
  for (const SelToolbarButton& button : g_selToolbarButtons) {
    if (!(DWORD(shown) & button.step)) continue;
    if (button.step == 0x0001) {
      BOOL16 embedded = FALSE;
      // The main-selector button is added only when the bar is known not to be embedded.
      if (IsEmbedded(&embedded) && !embedded) {
        char label[256] = {};
        LoadString(resources, button.stringBase, label, int(sizeof label));
        if (!TBAddButton(m_hWnd, LONG(button.step), m_hCurrentStrip, button.image, 1, 1, 1, label)) return FALSE;
      }
      // The gap is added even when the button itself was left out.
      if (!ToolbarInterface()->ADDSTOCKGAP(1, 1)) return FALSE;
      continue;
    }
    char label[256] = {};
    LoadString(resources, button.stringBase, label, int(sizeof label));
    // The step bit doubles as the control id, which is how OnToolbarEvent gets the step back from
    // ctlId.
    if (!TBAddButton(m_hWnd, LONG(button.step), m_hCurrentStrip, button.image, 1, 1, 1, label)) return FALSE;
  }
  return TRUE;
}

// Members ---------------------------------------------------------------------------

BOOL16 CSelectorToolBar::ONAFTERITEMSET(WORD kind, WORD index, tagQZMEMBER* member) {
  tagQZMEMBERDEF* def = nullptr;
  // Only the low byte of kind names the item kind. The index is resolved to its definition because
  // the masks are recognized by member id, not by position.
  if ((kind & 0xFF) == QZKIND_PROPERTY && member && CQZSTDOBJECT::ITEMGETDEF(QZKIND_PROPERTY, index, &def) && def) {
    LONG id = def->prop.lMemberId;
    // Without a window there are no buttons to update; AddStepButtons reads the shown mask itself
    // when INIT runs.
    if ((id == SELTB_MEMBER_SHOWN || id == SELTB_MEMBER_ENABLED) && m_hWnd) {
      LONG value = 0;
      if (GETPROPI4VAL(Object(), QzMemberId(id), &value)) {
        IQzToolbar* bar = ToolbarInterface();
        for (DWORD step : g_selToolbarMaskOrder) {
          // A value of 0x0014 turns on 0x0004 and 0x0010 and turns off the other nine steps of the
          // order table.
          LONG on = (DWORD(value) & step) ? 1 : 0;
          if (id == SELTB_MEMBER_SHOWN)
            bar->SHOWCTL(LONG(step), on);
          else
            bar->ENABLECTL(LONG(step), on);
        }
      }
    }
  }
  // The toolbar has no children: the container's ambient pass is not needed.
  return CQzStdAutoWnd::ONAFTERITEMSET(kind, index, member);
}

LONG CSelectorToolBar::SetBtnSize(LONG index, LONG a, LONG b, LONG c, LONG d) {
  LONG result = CQzStdToolbar::SetBtnSize(index, a, b, c, d);
  // Chosen after the base call, so the strip follows the size index as that call leaves it: -1
  // takes the default strip, any other value the sized one.
  ChooseStrip();
  LONG shown = 0;
  // With an unreadable mask the images stay as they were and the answer is FALSE, although the
  // base call has already run.
  if (!GETPROPI4VAL(Object(), QzMemberId(SELTB_MEMBER_SHOWN), &shown)) return FALSE;
  // A shown bit whose button was never added (the main button of an
  // embedded bar) makes the library answer FALSE: that is no failure.
  for (const SelToolbarButton& button : g_selToolbarButtons)
    if (DWORD(shown) & button.step) TBSetBtnBitmap(m_hWnd, LONG(button.step), m_hCurrentStrip, button.image);
  return result;
}

// Events ----------------------------------------------------------------------------

void CSelectorToolBar::ShowStatus(WORD stringId) {
  // Without an application object the text is dropped silently.
  if (m_pApp) m_pApp->SETMAINSTATUSTEXT(QzNameOrId(LoadShared(stringId)));
}

ULONG_PTR CSelectorToolBar::OnToolbarEvent(int code, TBEVBLOCK* block) {
  BOOL16 embedded = FALSE;
  // An embedded bar, a missing block or an event outside any control goes straight to the base
  // class. An unreadable embedded member is treated as not embedded here.
  if ((IsEmbedded(&embedded) && embedded) || !block || block->ctlId == TB_NOCTL)
    return CQzStdToolbar::OnToolbarEvent(code, block);
  DWORD step = block->ctlId;
  const SelToolbarButton* button = SelToolbarButtonOf(step);
  switch (code) {
    case TBN_ENTER:
      if (!button) break;
      // Step 0x0080 has base 560, so its status text is string 562 and its tip 561.
      ShowStatus(WORD(button->stringBase + 2));
      return 1;
    case TBN_TOOLTIP:
      if (!button) break;
      // The address is returned as the event's result, so the text must outlive this call; a local
      // buffer would not.
      return ULONG_PTR(LoadShared(WORD(button->stringBase + 1)));
    case TBN_CLICK: {
      m_dimension = kMeasureDimension;
      // These four steps run on the selected object itself; the others ask FindTarget for the edge
      // node it stands for.
      BOOL edgeOption = !(step == 0x0001 || step == 0x0010 || step == 0x1000 || step == 0x0800);
      IQzObject* target = nullptr;
      IQzObject* selector = nullptr;
      BOOL release = FALSE;
      // The order matters: FindTarget sets m_dimension, which StepApplies then looks up.
      if (FindTarget(edgeOption, &target, &selector, &release) && StepApplies(step)) {
        // The result is not used: RunStep displays its own errors, and the beep is kept for a
        // missing target or a step that does not apply.
        RunStep(target, selector, step);
      } else {
        MessageBeep(UINT(-1));
        ShowStatus(SELTB_NOT_APPLICABLE);
      }
      // Done on both branches, since FindTarget may hand over a reference even when the step turns
      // out not to apply.
      if (release && target) target->RELEASE();
      m_dimension.clear();
      return 1;
    }
  }
  return CQzStdToolbar::OnToolbarEvent(code, block);
}

// The target ------------------------------------------------------------------------

BOOL CSelectorToolBar::SelectorOf(IQzObject* object, IQzObject** selector) {
  *selector = nullptr;
  // Uses the selector the holder already has, or makes one and stores it there. FALSE means the
  // holder has none and could not take one.
  auto holdIn = [&](IQzObject* holder) -> BOOL {
    IQzObject* held = nullptr;
    if (GETPROPOBJVAL(holder, QzMemberId(SELTB_MEMBER_SELECTOR), &held) && held) {
      *selector = held;
      return TRUE;
    }
    IQzObject* made = nullptr;
    if (!DERIVEFROMBUILTIN(QzNameOrId(kSelectorClassString), nullptr, nullptr, &made) || !made) return FALSE;
    BOOL16 stored = SETPROPOBJVAL(holder, QzMemberId(SELTB_MEMBER_SELECTOR), made, 0);
    // The creation reference is given up once the member has been written; from here the holder
    // keeps the selector alive, and it is read back from there.
    made->RELEASE();
    if (!stored) return FALSE;
    // Borrowed from the member that holds it now.
    return GETPROPOBJVAL(holder, QzMemberId(SELTB_MEMBER_SELECTOR), selector) && *selector;
  };
  // The toolbar's own member is the fallback when there is no object or it cannot hold a selector.
  if (object && holdIn(object)) return TRUE;
  return holdIn(Object());
}

// Sets m_dimension as a side effect. *release becomes TRUE only when the target is an edge node
// found through another object; in the other cases the target is borrowed.
BOOL CSelectorToolBar::FindTarget(BOOL edgeNodeOption, IQzObject** target, IQzObject** selector, BOOL* release) {
  *target = nullptr;
  *selector = nullptr;
  *release = FALSE;
  IQzObject* object = nullptr;
  if (!m_pApp || !m_pApp->GETSELECTEDOBJECT(&object) || !object) return FALSE;
  auto textMember = [&](LONG id) -> BOOL {
    std::string text;
    // An empty name fails like an unreadable one, and m_dimension keeps its earlier value.
    if (!GETPROPSTRVAL(object, QzMemberId(id), text) || text.empty()) return FALSE;
    m_dimension = text;
    return TRUE;
  };
  if (ISDERIVEDFROM(object, QzNameOrId(kClassCubeLink))) {
    if (!Usable(object) || !SelectorOf(object, selector)) return FALSE;
    *target = object;
    // A missing dimension name fails the search although target and selector are already set, so
    // callers must go by the return value.
    return textMember(kCubeLinkDimension);
  }
  if (ISDERIVEDFROM(object, QzNameOrId(kClassCube))) {
    // No usability test and no dimension name for a cube: m_dimension stays as the caller set it.
    if (!SelectorOf(object, selector)) return FALSE;
    *target = object;
    return TRUE;
  }
  if (ISDERIVEDFROM(object, QzNameOrId(kClassEdgeNode))) {
    if (!Usable(object) || !SelectorOf(object, selector)) return FALSE;
    IQzEdgeNode* node = Query<IQzEdgeNode>(object, IID_IQzEdgeNode);
    if (!node) return FALSE;
    m_dimension = EdgeNodeDimension(node);
    // Only the queried interface is released; the target is the selected object, which was never
    // owned here.
    node->RELEASE();
    *target = object;
    return TRUE;
  }
  if (ISDERIVEDFROM(object, QzNameOrId(kClassSavedSelection))) {
    if (!SelectorOf(object, selector)) return FALSE;
    *target = object;
    return textMember(kSavedSelectionDimension);
  }
  // Any other object: one that can name its edge node, or its container.
  IQzSelTarget48* finder = Query<IQzSelTarget48>(object, IID_IQzSelTarget48);
  if (!finder) {
    IQzObject* container = nullptr;
    if (!object->GETCONTAINER(&container) || !container) return FALSE;
    finder = Query<IQzSelTarget48>(container, IID_IQzSelTarget48);
    if (!finder) return FALSE;
    // From here the container stands in for the selected object: it is tested for use, holds the
    // selector and may become the target.
    object = container;
  }
  // Releases the finder on each of the return paths below.
  struct Release {
    IUnknown* p;
    ~Release() { p->Release(); }
  } releaseFinder{finder};
  if (!Usable(object) || !SelectorOf(object, selector)) return FALSE;
  // The edge node is borrowed, so the query on the next line takes a reference of its own, which
  // each later path must release or hand to the caller.
  IQzObject* candidate = finder->GETEDGENODE(object);
  IQzObject* nodeObject = candidate ? Query<IQzObject>(candidate, IID_IQzObject) : nullptr;
  if (!nodeObject) return FALSE;
  if (!Usable(nodeObject)) {
    nodeObject->RELEASE();
    return FALSE;
  }
  IQzEdgeNode* node = Query<IQzEdgeNode>(nodeObject, IID_IQzEdgeNode);
  if (!node) {
    nodeObject->RELEASE();
    return FALSE;
  }
  // The selector comes from the object, not from the edge node, even when the edge node becomes
  // the target.
  BOOL found = SelectorOf(object, selector);
  if (found) m_dimension = EdgeNodeDimension(node);
  node->RELEASE();
  // The reference to the edge node passes to the caller here, with *release telling it so.
  if (found && edgeNodeOption) {
    *target = nodeObject;
    *release = TRUE;
    return TRUE;
  }
  nodeObject->RELEASE();
  *target = object;
  return found;
}

// Applicability and the run ---------------------------------------------------------

BOOL CSelectorToolBar::StepApplies(DWORD step) {
  // Answered before any database handle is asked for, so these steps work without one.
  if (SelToolbarStepAlwaysApplies(step)) return TRUE;
  DMHANDLE db = 0, task = 0;
  if (!CSelInfo::GetQuelmarHandles(&db, &task)) return FALSE;
  CDimension* record = new (std::nothrow) CDimension(m_dimension.c_str(), db, task);
  if (!record) return FALSE;
  SelDimensionTraits traits;
  LONG time = 0, measure = 0;
  WORD hierarchies = 0;  // with the "none" entry
  // The chain stops at the first failed read, which leaves the remaining traits at zero; read then
  // turns the whole answer to FALSE.
  BOOL read = record->Register() && record->GetHierarchyCount(&hierarchies) &&
              record->GetAttributeCount(&traits.attributes) && record->IsTimeDimension(&time) &&
              record->IsMeasureDimension(&measure) && record->GetSavedSelectionCount(&traits.savedSelections);
  // The "none" entry is taken off: 3 becomes 2. The test for zero keeps 0 from wrapping to 65535.
  traits.hierarchies = hierarchies ? WORD(hierarchies - 1) : 0;
  traits.hierarchical = record->IsHierarchical();
  traits.time = time != 0;
  traits.measure = measure != 0;
  delete record;
  return read && SelToolbarStepApplies(step, traits);
}

// Lends the step and m_dimension to the selector for one run, then restores both, because the
// selector stays in its holder's member after the press.
BOOL CSelectorToolBar::RunStep(IQzObject* target, IQzObject* selector, DWORD step) {
  if (!target || !selector) return FALSE;
  LONG previousStep = 0;
  // The old step is read before it is overwritten; if it cannot be read, nothing has been changed
  // yet.
  if (!GETPROPI4VAL(selector, QzMemberId(kSelectorStepKind), &previousStep)) return FALSE;
  if (!SETPROPI4VAL(selector, QzMemberId(kSelectorStepKind), LONG(step))) return FALSE;
  EH_StackReset();
  // Counted after the reset, so only errors raised from here on are reported below.
  int errorsBefore = EH_GetNumErrors();
  BOOL ran = FALSE;
  std::string previousDimension;
  // Only a dimension that was read is written back.
  if (GETPROPSTRVAL(selector, QzMemberId(kSelectorDimension), previousDimension)) {
    if (SETPROPSTRVAL(selector, QzMemberId(kSelectorDimension), m_dimension)) {
      VARIANT v{};
      // Called only in the branches whose interface takes a VARIANT; class 1060 takes the selector
      // object directly.
      auto asVariant = [&]() { return MAKEDISPATCHVARIANT(selector, &v); };
      // The first matching class decides, and a target of none of these classes leaves ran FALSE.
      if (ISDERIVEDFROM(target, QzNameOrId(kClassCubeLink))) {
        if (IQzSelTarget87* t = Query<IQzSelTarget87>(target, IID_IQzSelTarget87)) {
          ran = t->RUNSELECTOR(selector);
          t->Release();
        }
      } else if (ISDERIVEDFROM(target, QzNameOrId(kClassEdgeA)) || ISDERIVEDFROM(target, QzNameOrId(kClassEdgeB))) {
        if (IQzSelTarget48* t = Query<IQzSelTarget48>(target, IID_IQzSelTarget48)) {
          if (asVariant()) ran = t->RUNSELECTOR(target, v);
          t->Release();
        }
      } else if (ISDERIVEDFROM(target, QzNameOrId(kClassCube))) {
        if (IQzCube* t = Query<IQzCube>(target, IID_IQzCube)) {
          if (asVariant()) ran = t->RUNSELECTOR(v);
          t->Release();
        }
      } else if (ISDERIVEDFROM(target, QzNameOrId(kClassEdgeNode))) {
        if (IQzEdgeNode* t = Query<IQzEdgeNode>(target, IID_IQzEdgeNode)) {
          if (asVariant()) ran = t->RUNSELECTOR(v);
          t->Release();
        }
      } else if (ISDERIVEDFROM(target, QzNameOrId(kClassSavedSelection))) {
        if (IQzSavedSelection* t = Query<IQzSavedSelection>(target, IID_IQzSavedSelection)) {
          if (asVariant()) ran = t->RUNSELECTOR(v);
          t->Release();
        }
      }
    }
    // Runs even when writing the new dimension failed and the run was skipped.
    SETPROPSTRVAL(selector, QzMemberId(kSelectorDimension), previousDimension);
  }
  // Errors are displayed only when the run failed and added some. A success, or a failure without
  // new errors, clears the stack silently.
  if (!ran && EH_GetNumErrors() > errorsBefore) {
    if (IQzService* service = CQZOBJECTDLL::SERVICES().service) service->DISPLAYERRORS();
  } else {
    EH_StackReset();
  }
  // Restored last and on success or failure alike, so the next user of this selector finds its
  // former step.
  SETPROPI4VAL(selector, QzMemberId(kSelectorStepKind), previousStep);
  return ran;
}
