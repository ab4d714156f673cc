// CQzStdSiteWnd and CQzStdCtlWnd: the container and control sides of
// window objects that nest, and their interface parts IQzSite and
// IQzControl, which forward to the window object and die with it.
#include <cstring>

#include "qzobjdll.h"
#include "qzobjectapp.h"
#include "qzobjhelp.h"
#include "qzstdwnd.h"

using namespace qzwnd;

// Counting of an interface part goes to its owner's identity.
#define QZ_PART_COUNTING(Owner)                                                                  \
  HRESULT QUERYINTERFACE(REFIID iid, void** out) override {                                     \
    return Owner->GetControllingUnknown()->QueryInterface(iid, out);                             \
  }                                                                                              \
  ULONG ADDREF() override {                                                                      \
    ++m_count;                                                                                   \
    return Owner->GetControllingUnknown()->AddRef();                                             \
  }                                                                                              \
  ULONG RELEASE() override {                                                                     \
    if (m_count) --m_count;                                                                      \
    return Owner->GetControllingUnknown()->Release();                                            \
  }

class CIQzStdSiteWnd final : public IQzSite {
 public:
  explicit CIQzStdSiteWnd(CQzStdSiteWnd* owner) : m_pOwner(owner) {}
  QZ_PART_COUNTING(m_pOwner)
  LONG SITEVALUE2(DWORD a, DWORD b) override { return m_pOwner->SiteValue2(a, b); }
  LONG ONCONTROLRECT(IQzObject* control, const RECT* rect) override { return m_pOwner->SiteControlRect(control, rect); }
  BOOL16 PLACEOBJECT(IQzObject* c, IQzObject** placed, DWORD a, DWORD b, WORD w) override {
    return m_pOwner->SitePlaceObject(c, placed, a, b, w);
  }
  LONG SITEVALUE3(DWORD a) override { return m_pOwner->SiteValue3(a); }
  BOOL16 SHOWSITE(int command) override { return m_pOwner->SiteShow(command); }
  LONG SITEVALUE6(DWORD a, DWORD b) override { return m_pOwner->SiteValue6(a, b); }
  LONG ONCONTROLMESSAGE(IQzObject* control, WORD routing, UINT message, WPARAM wp, LPARAM lp) override {
    return m_pOwner->SiteControlMessage(control, routing, message, wp, lp);
  }
  BOOL16 GETDROPTARGET(IQzObject* object, IDropTarget** target) override {
    return m_pOwner->SiteDropTarget(object, target);
  }
  BOOL16 SITEVALUE9(DWORD a) override { return m_pOwner->SiteValue9(a); }

 private:
  CQzStdSiteWnd* m_pOwner;
  // Only a tally of the references taken through this part. The part is not freed when it reaches
  // zero; the owner's destructor deletes it.
  ULONG m_count = 0;
};

class CIQzStdCtlWnd final : public IQzControl {
 public:
  explicit CIQzStdCtlWnd(CQzStdCtlWnd* owner) : m_pOwner(owner) {}
  QZ_PART_COUNTING(m_pOwner)
  HWND GETWINDOW() override { return m_pOwner->ControlWindow(); }
  BOOL16 GETRECT(RECT* rect) override { return m_pOwner->GetDrawRect(rect); }
  BOOL16 SETRECT(const RECT* rect) override { return m_pOwner->SetRect(rect); }
  BOOL16 CONTROLVALUE3(DWORD a, DWORD b) override { return m_pOwner->ControlValue3(a, b); }
  BOOL16 ASSIGNOBJECT(IQzObject* object) override { return m_pOwner->AssignAction(object); }
  LONG ONCONTAINERMESSAGE(UINT message, WPARAM wp, LPARAM lp) override {
    return m_pOwner->ContainerMessage(message, wp, lp);
  }
  BOOL16 AMBIENTCHANGE(LONG id, const void* value) override { return m_pOwner->AmbientChange(id, value); }
  LONG GETPRINTPAGECOUNT(DWORD a, DWORD b) override { return m_pOwner->ControlValue7(a, b); }
  BOOL16 COPYTOCLIPBOARD() override { return m_pOwner->CopyToClipboard(); }
  BOOL16 DODROPEFFECT(DWORD effect) override { return m_pOwner->DoDropEffect(effect); }
  BOOL16 SETSITE(IQzSite* site) override { return m_pOwner->SetSite(site); }
  BOOL16 CONTROLVALUE10(DWORD a, DWORD b) override { return m_pOwner->ControlValue10(a, b); }
  // Answered here without asking the owner.
  BOOL16 DETACH() override { return TRUE; }

 private:
  CQzStdCtlWnd* m_pOwner;
  ULONG m_count = 0;
};

namespace {

// The control interface of an object (borrowed: the reference is given back).
IQzControl* ControlOf(IQzObject* object) {
  if (!object) return nullptr;
  IQzControl* control = nullptr;
  // Objects that offer no IID_IQzControl give null, so each caller has to test the result before
  // using it.
  if (FAILED(AsUnknown(object)->QueryInterface(IID_IQzControl, reinterpret_cast<void**>(&control))) || !control)
    return nullptr;
  control->Release();
  return control;
}

template <class F>
void ForEachContent(IQzObject* container, F f) {
  // The count is read once, before the loop. An index that yields no item is passed over rather
  // than ending the walk.
  WORD count = container->ITEMGETCOUNT(QZKIND_CONTENT);
  for (WORD i = 0; i < count; ++i) {
    IQzObject* item = nullptr;
    if (GETCONTENTITEM(container, i, &item) && item) f(item);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Container

CQzStdSiteWnd::CQzStdSiteWnd(IUnknown* outer, IUnknown** unknown, DWORD flags)
    : CQzStdAutoWnd(outer, unknown, flags) {
  // The site part exists only with flag 4 set and QZOF_BUILTIN clear. Otherwise a query for
  // IID_IQzSite finds no entry from here, and controls placed inside work without a site.
  if ((flags & 4) && !(flags & QZOF_BUILTIN)) {
    m_pSiteInterface = new CIQzStdSiteWnd(this);
    m_map.ADDINTERFACE(&IID_IQzSite, static_cast<IQzSite*>(m_pSiteInterface));
  }
}

CQzStdSiteWnd::~CQzStdSiteWnd() {
  // The map entry goes first, so that the map does not keep a pointer to the deleted part.
  if (m_pSiteInterface) m_map.REMOVEINTERFACE(IID_IQzSite);
  delete m_pSiteInterface;
}

BOOL16 CQzStdSiteWnd::SitePlaceObject(IQzObject*, IQzObject** placed, DWORD, DWORD, WORD) {
  // The output is cleared so that a caller who ignores the FALSE does not go on with a stray
  // pointer.
  if (placed) *placed = nullptr;
  return FALSE;
}
LONG CQzStdSiteWnd::SiteValue2(DWORD, DWORD) { return 0; }
LONG CQzStdSiteWnd::SiteValue3(DWORD) { return 0; }
LONG CQzStdSiteWnd::SiteControlMessage(IQzObject*, WORD, UINT, WPARAM, LPARAM) { return 0; }
// The result tells whether the window was visible before the call, as ShowWindow reports it, not
// whether the command worked.
BOOL16 CQzStdSiteWnd::SiteShow(int command) { return m_hWnd ? BOOL16(ShowWindow(command) ? TRUE : FALSE) : FALSE; }
LONG CQzStdSiteWnd::SiteValue6(DWORD, DWORD) { return 0; }
LONG CQzStdSiteWnd::SiteControlRect(IQzObject*, const RECT*) { return 0; }
BOOL16 CQzStdSiteWnd::SiteDropTarget(IQzObject* object, IDropTarget** target) {
  if (!target) return TRUE;
  WORD index = 0xFFFF;
  // The target is written only for an object found among the contents. The answer is TRUE either
  // way, so the caller must set the pointer to null beforehand to tell the cases apart.
  if (object && GETCONTENTINDEX(Object(), object, &index)) *target = m_pDropTarget;
  return TRUE;
}
BOOL16 CQzStdSiteWnd::SiteValue9(DWORD) { return TRUE; }

BOOL16 CQzStdSiteWnd::GetWindowInterface(REFIID iid, void** out) {
  if (out && IsEqualGUID(iid, IID_IQzSite) && m_pSiteInterface) {
    *out = static_cast<IQzSite*>(m_pSiteInterface);
    return TRUE;
  }
  return CQzStdAutoWnd::GetWindowInterface(iid, out);
}

BOOL CQzStdSiteWnd::PreCreateWindow(CREATESTRUCT& cs) {
  BOOL r = CQzStdAutoWnd::PreCreateWindow(cs);
  // Added after the base has filled in cs, so the frame, caption and system menu bits are set
  // whatever the base chose.
  cs.style |= WS_OVERLAPPEDWINDOW;
  return r;
}

BOOL16 CQzStdSiteWnd::ONLASTRELEASE() {
  // The contents must end while the container is still whole: a control's TERM sends a last
  // notification through its borrowed site pointer, which leads back into this object.
  ForEachContent(Object(), [](IQzObject* item) { item->TERM(0); });
  return CQzStdAutoWnd::ONLASTRELEASE();
}

BOOL16 CQzStdSiteWnd::ONNEWOBJECT(tagQZCREATECONTEXT* context, BOOL16 copy) {
  BOOL16 r = CQzStdAutoWnd::ONNEWOBJECT(context, copy);
  // A property may hold an object from elsewhere that shares its name with one of this container's
  // own contents. If it holds a foreign "Save" and there is a "Save" in here, it is pointed at the
  // one in here. This runs for every new object, whatever copy says.
  for (LONG id : {kRebound209, kRebound207}) {
    IQzObject* held = nullptr;
    if (!GETPROPOBJVAL(Object(), QzMemberId(id), &held) || !held) continue;
    LPSTR name = nullptr;
    if (!held->GETNAME(QZNAME_NAME, &name) || !name) continue;
    tagQZMEMBER* item = nullptr;
    if (CQZSTDOBJECT::ITEMGET(QZKIND_CONTENT, QzNameOrId(name), &item) && item && item->content.pObject &&
        item->content.pObject != held)
      SETPROPOBJVAL(Object(), QzMemberId(id), item->content.pObject);
  }
  return r;
}

BOOL16 CQzStdSiteWnd::ONAFTERITEMSET(WORD kind, WORD index, tagQZMEMBER* member) {
  tagQZMEMBERDEF* def = nullptr;
  if ((kind & 0xFF) == QZKIND_PROPERTY && CQZSTDOBJECT::ITEMGETDEF(QZKIND_PROPERTY, index, &def) && def) {
    LONG id = def->prop.lMemberId;
    if (id == kScaleMode || id == kAmbient100 || id == kBackColor) {
      // The value may be null when no member was passed; AmbientChange of the controls here then
      // does nothing.
      tagQZPROPDATA* value = member ? &member->prop : nullptr;
      ForEachContent(Object(), [&](IQzObject* item) {
        // An object can be container and control at once. Its own control interface is skipped, so
        // it does not pass the change to itself.
        IQzControl* control = ControlOf(item);
        if (control && control != m_pOwnControl) control->AMBIENTCHANGE(id, value);
      });
    } else if (id == kMenuTarget) {
      IQzObject* target = nullptr;
      // The interface is looked up when the property changes and kept for the menu messages. It
      // becomes null if the property holds no object or one without a control interface, and
      // OnWindowMessage tests for that.
      m_pMenuTarget = GETPROPOBJVAL(Object(), QzMemberId(kMenuTarget), &target) ? ControlOf(target) : nullptr;
    } else if (id == kOwnPalette) {
      RealisePalette();
    }
  }
  return CQzStdAutoWnd::ONAFTERITEMSET(kind, index, member);
}

BOOL16 CQzStdSiteWnd::RealisePalette() {
  if (!m_hWnd) return FALSE;
  auto paletteOf = [](IQzObject* holder) -> HPALETTE {
    IQzObject* picture = nullptr;
    ULONG_PTR palette = 0;
    if (holder && GETPROPOBJVAL(holder, QzMemberId(kPicture), &picture) && picture &&
        GETPROPU4VAL(picture, QzMemberId(kPicturePalette), &palette))
      return HPALETTE(DWORD(palette));
    return 0;
  };
  // The palette of the object's own picture comes first. Failing that, a kOwnPalette of FALSE
  // selects the contents, and all other cases use the application's palette.
  HPALETTE palette = paletteOf(Object());
  if (!palette) {
    // Preset to TRUE, so an object whose kOwnPalette is missing or cannot be read takes the
    // application branch.
    BOOL16 own = TRUE;
    if (HasMember(kOwnPalette) && GETPROPBOOLVAL(Object(), QzMemberId(kOwnPalette), &own) && !own) {
      ForEachContent(Object(), [&](IQzObject* item) {
        // The walk cannot stop early, so this test makes the first content with a palette win.
        if (!palette) palette = paletteOf(item);
      });
    } else {
      IQzNameService* names = CQZOBJECTDLL::SERVICES().names;
      IQzObject* app = nullptr;
      ULONG_PTR p = 0;
      if (names && names->GETAPPOBJECT(&app) && app && GETPROPU4VAL(app, QzMemberId(kAppPalette), &p))
        palette = HPALETTE(DWORD(p));
    }
  }
  if (!palette) return FALSE;
  HDC dc = ::GetDC(m_hWnd);
  HPALETTE old = SelectPalette(dc, palette, FALSE);
  UINT realised = RealizePalette(dc);
  // The previous palette goes back into the device context before it is released, and is realised
  // again.
  if (old) {
    SelectPalette(dc, old, FALSE);
    RealizePalette(dc);
  }
  ::ReleaseDC(m_hWnd, dc);
  // RealizePalette returns how many entries were mapped anew. With zero the colours on screen
  // still fit, so nothing is repainted and the answer is FALSE.
  if (realised) Invalidate(TRUE);
  return realised ? TRUE : FALSE;
}

LRESULT CQzStdSiteWnd::OnWindowMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SYSCOLORCHANGE:
      // Windows sends this message to top-level windows only, so the windows of the contents learn
      // of it through this loop.
      ForEachContent(Object(), [&](IQzObject* item) {
        ULONG_PTR h = 0;
        if (GETPROPU4VAL(item, QzMemberId(kHWnd), &h) && h) ::SendMessage(HWND(h), WM_SYSCOLORCHANGE, wp, lp);
      });
      break;
    case WM_WININICHANGE:
      ForEachContent(Object(), [&](IQzObject* item) {
        // With the id -1 the pointer is the message's lp and not a property value, so a receiver
        // must check the id before reading it. AmbientChange below returns on such ids without
        // touching it.
        if (IQzControl* control = ControlOf(item)) control->AMBIENTCHANGE(-1, reinterpret_cast<const void*>(lp));
      });
      break;
    case WM_INITMENU:
      if (m_pMenuTarget) m_pMenuTarget->ONCONTAINERMESSAGE(WM_INITMENU, 0, LPARAM(wp));  // the menu (no menu objects here)
      break;
    case WM_INITMENUPOPUP:
      // The two words of lp change places: item position 2 in an ordinary menu arrives as
      // 0x00000002 and is passed on as 0x00020000.
      if (m_pMenuTarget)
        m_pMenuTarget->ONCONTAINERMESSAGE(WM_INITMENUPOPUP, wp, MAKELPARAM(HIWORD(lp), LOWORD(lp)));
      break;
    case WM_MENUSELECT:
      // Repacked into the 16-bit Windows layout: the item in wp, the flags in the low word of lp
      // and the low 16 bits of the menu handle in the high word.
      if (m_pMenuTarget)
        m_pMenuTarget->ONCONTAINERMESSAGE(WM_MENUSELECT, LOWORD(wp), MAKELPARAM(HIWORD(wp), LOWORD(ULONG_PTR(lp))));
      break;
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN: {
      IQzObject* target = nullptr;
      // A press on the caption or frame tells the object held in this property that it is
      // inactive, as though the activation had moved away.
      if (GETPROPOBJVAL(Object(), QzMemberId(kRebound209), &target))
        if (IQzControl* control = ControlOf(target)) control->ONCONTAINERMESSAGE(WM_ACTIVATE, WA_INACTIVE, 0);
      break;
    }
    case WM_PALETTECHANGED:
      Invalidate(TRUE);
      break;
    case WM_QUERYNEWPALETTE:
      // Returned directly, without the base class: Windows expects to hear from this message
      // whether a palette was realised.
      return RealisePalette();
  }
  return CQzStdAutoWnd::OnWindowMessage(msg, wp, lp);
}

// ---------------------------------------------------------------------------
// Control

CQzStdCtlWnd::CQzStdCtlWnd(IUnknown* outer, IUnknown** unknown, DWORD flags, WORD keyRouting)
    : CQzStdSiteWnd(outer, unknown, flags), m_pControlInterface(new CIQzStdCtlWnd(this)), m_wKeyRouting(keyRouting) {
  // Unlike the site part, the control part is made whatever the flags say. The flags still go to
  // the base, so a control can be a container as well.
  m_map.ADDINTERFACE(&IID_IQzControl, static_cast<IQzControl*>(m_pControlInterface));
  // Lets the container base recognise this object's own interface when it passes ambient changes
  // to the contents.
  m_pOwnControl = m_pControlInterface;
}

CQzStdCtlWnd::~CQzStdCtlWnd() {
  m_map.REMOVEINTERFACE(IID_IQzControl);
  delete m_pControlInterface;
}

BOOL16 CQzStdCtlWnd::GetWindowInterface(REFIID iid, void** out) {
  if (out && IsEqualGUID(iid, IID_IQzControl)) {
    *out = static_cast<IQzControl*>(m_pControlInterface);
    return TRUE;
  }
  return CQzStdSiteWnd::GetWindowInterface(iid, out);
}

void CQzStdCtlWnd::TakeSite() {
  // Cleared first, so a missing container or one without IID_IQzSite leaves null and not the site
  // of an earlier container.
  m_pSite = nullptr;
  IQzObject* container = nullptr;
  if (!GETCONTAINER(&container) || !container) return;
  IQzSite* site = nullptr;
  if (SUCCEEDED(AsUnknown(container)->QueryInterface(IID_IQzSite, reinterpret_cast<void**>(&site))) && site) {
    site->Release();  // borrowed: the container outlives its controls' use of it
    m_pSite = site;
  }
}

// Without a site the answer is 0, the same as from a site that did nothing with the message.
LONG CQzStdCtlWnd::Notify(UINT message, WPARAM wp) {
  return m_pSite ? m_pSite->ONCONTROLMESSAGE(Object(), 1, message, wp, 0) : 0;
}

BOOL16 CQzStdCtlWnd::INIT(tagQZINITCONTEXT* context) {
  BOOL16 r = CQzStdAutoWnd::INIT(context);
  TakeSite();
  return r;
}

BOOL16 CQzStdCtlWnd::SETCONTAINER(DWORD flags, IQzObject* container, DWORD key) {
  BOOL16 r = CQzStdSiteWnd::SETCONTAINER(flags, container, key);
  // A null container leaves m_pSite as it is, because the final notification in TERM still goes
  // through it.
  if (container) TakeSite();
  return r;
}

BOOL16 CQzStdCtlWnd::TERM(DWORD flags) {
  if (!IsInitialised()) return CQzStdSiteWnd::TERM(flags);
  BOOL16 r = CQzStdSiteWnd::TERM(flags);
  // The site hears of the end after the base has finished, and the pointer is dropped right after,
  // so later messages no longer reach the container. An object that was not initialised sends no
  // notification.
  ForgetContainerSite();
  return r;
}

void CQzStdCtlWnd::ForgetContainerSite() {
  Notify(QZSITE_CONTROLTERM, 0);
  m_pSite = nullptr;
}

BOOL16 CQzStdCtlWnd::RUN(WORD runMode) {
  BOOL16 r = CQzStdSiteWnd::RUN(runMode);
  for (LONG id : {kVisible, kEnabled}) {
    tagQZMEMBER* value = nullptr;
    WORD index;
    if (!CQZSTDOBJECT::ITEMINDEX(QZKIND_PROPERTY, QzMemberId(id), &index) ||
        !CQZSTDOBJECT::ITEMGET(QZKIND_PROPERTY, index, &value) || !value)
      continue;
    // A copy is applied, not the stored value itself, so nothing done to it while applying reaches
    // the member. VariantCopy duplicates any string or object in it, which VariantClear gives
    // back.
    tagQZPROPDATA copy;
    INITQZPROPDATA(&copy);
    VariantCopy(&copy.var, &value->prop.var);
    copy.wFlags = value->prop.wFlags;
    // the window follows the run mode now
    ApplyStockProperty(WORD(0x1101), id, &copy);
    VariantClear(&copy.var);
  }
  return r;
}

BOOL16 CQzStdCtlWnd::LOAD(IStream* stream, tagQZSTREAMHEADER* streamHeader, tagQZOBJECTHEADER* objectHeader) {
  // While this is set, ApplyStockProperty does not send rectangles to the site, so positions read
  // from the stream do not make the container move the control. The old value is put back, which
  // keeps nested calls right.
  BOOL saved = m_bReporting;
  m_bReporting = TRUE;
  BOOL16 r = CQzStdSiteWnd::LOAD(stream, streamHeader, objectHeader);
  m_bReporting = saved;
  return r;
}

HWND CQzStdCtlWnd::ControlWindow() { return m_hWnd; }

BOOL16 CQzStdCtlWnd::SetRect(const RECT* rect) {
  if (!rect) return FALSE;
  // Moves the window without activating it or changing its z-order. The rectangle holds edges, so
  // left 10 and right 110 give a width of 100.
  if (m_hWnd)
    ::SetWindowPos(m_hWnd, 0, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                   SWP_NOACTIVATE | SWP_NOZORDER);
  // Writing the pixel properties can lead back into this method. The guard lets only the outermost
  // call write them, and the saved flags are restored in reverse order. Without a window, this
  // write is all that happens.
  if (!m_wRectGuard) {
    BOOL saved = m_bReporting;
    m_bReporting = TRUE;
    ++m_wRectGuard;  // the pixel writes below do not move the window again
    BOOL ownMove = m_bOwnMove;
    m_bOwnMove = TRUE;
    SetDevRect(kPixelRect, *rect);
    m_bOwnMove = ownMove;
    --m_wRectGuard;
    m_bReporting = saved;
  }
  return TRUE;
}

BOOL16 CQzStdCtlWnd::ControlValue3(DWORD, DWORD) { return TRUE; }
BOOL16 CQzStdCtlWnd::AssignAction(IQzObject* object) { return DropObject(object, 0); }
LONG CQzStdCtlWnd::ContainerMessage(UINT, WPARAM, LPARAM) { return 0; }
// Reached through GETPRINTPAGECOUNT: one page, whatever the arguments.
LONG CQzStdCtlWnd::ControlValue7(DWORD, DWORD) { return 1; }
BOOL16 CQzStdCtlWnd::ControlValue10(DWORD, DWORD) { return TRUE; }

BOOL16 CQzStdCtlWnd::DoDropEffect(DWORD effect) {
  IQzDropService* drop = CQZOBJECTDLL::SERVICES().drop;
  // Without a drop service the effect counts as done.
  return drop ? drop->DODROPEFFECT(Object(), effect) : TRUE;
}

BOOL16 CQzStdCtlWnd::AmbientChange(LONG id, const void* value) {
  if (id != kScaleMode && id != kAmbient100 && id != kBackColor) return TRUE;
  IQzObject* container = nullptr;
  WORD index;
  // Only a property still at its default follows the container; a value set on the control itself
  // stays.
  if (!value || !GETCONTAINER(&container) || !container ||
      !CQZSTDOBJECT::ITEMINDEX(QZKIND_PROPERTY, QzMemberId(id), &index) ||
      !ISDEFAULTVALUE(Object(), QZKIND_PROPERTY, index))
    return TRUE;
  tagQZPROPDATA copy;
  INITQZPROPDATA(&copy);
  const auto* given = static_cast<const tagQZPROPDATA*>(value);
  copy.wFlags = WORD(given->wFlags | QZVF_AUTONAME);
  // A background colour is marked as a colour whatever kind the container used; other values keep
  // the kind they were given.
  copy.bKind = id == kBackColor ? QZVK_COLOR : given->bKind;
  VariantCopy(&copy.var, &given->var);
  BOOL16 r = ITEMSET(QZKIND_PROPERTY, index, QzMember(&copy));
  VariantClear(&copy.var);
  return r;
}

BOOL16 CQzStdCtlWnd::CopyToClipboard() {
  LPSTR name = nullptr;
  GETNAME(QZNAME_CONTAINERPATH, &name);
  CString windowText;
  if (m_hWnd) GetWindowText(windowText);
  // Two lines: the object's path within its container, then the window text. Either may be empty.
  std::string text = std::string(name ? name : "") + "\n" + static_cast<const char*>(windowText);
  // One byte more for the closing null that CF_TEXT requires: "Form1.Text1", a newline and "Hi"
  // are 14 characters and take 15 bytes.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  if (!memory) return FALSE;
  if (char* p = static_cast<char*>(GlobalLock(memory))) {
    std::memcpy(p, text.c_str(), text.size() + 1);
    GlobalUnlock(memory);
  }
  if (!OpenClipboard(m_hWnd)) {
    GlobalFree(memory);
    return FALSE;
  }
  // Once SetClipboardData succeeds, the system owns the memory and it must not be freed here.
  // Until then it is still ours, so the failure paths free it.
  if (!EmptyClipboard() || !SetClipboardData(CF_TEXT, memory)) {
    CloseClipboard();
    GlobalFree(memory);
    return FALSE;
  }
  CloseClipboard();
  return TRUE;
}

BOOL16 CQzStdCtlWnd::ApplyStockProperty(WORD options, LONG id, tagQZPROPDATA* value) {
  // The low four bits of the id choose the part of the rectangle: 1 left, 2 top, 3 width, 4
  // height. Sub-ids 5 to 15 are refused, while 0, or a control without a site, goes on to the base
  // class.
  LONG group = id & ~0xF;
  if (group == kUnitRect && value && m_pSite && (id & 0xF)) {
    LONG sub = id & 0xF;
    if (sub < 1 || sub > 4) return FALSE;
    RECT r{};
    GETPROPDEVRECTVAL(Object(), QzMemberId(kPixelRect), &r);
    SyncConverter();
    // Only VT_R4 and VT_I2 are read; any other type counts as 0.
    float f = value->var.vt == VT_R4 ? value->var.fltVal : value->var.vt == VT_I2 ? value->var.iVal : 0.0f;
    LONG px = m_pConverter->TOPIXELS(f, (sub == 2 || sub == 4) ? TRUE : FALSE);
    switch (sub) {
      // A new left or top moves the opposite edge along and keeps the size. With left 10 and right
      // 110, a new left of 30 gives right 130; a new width of 50 would give right 60 instead.
      case 1: r.right += px - r.left; r.left = px; break;
      case 2: r.bottom += px - r.top; r.top = px; break;
      case 3: r.right = r.left + px; break;
      case 4: r.bottom = r.top + px; break;
    }
    // The site gets the wanted rectangle and may call back to place the control. The flag stops
    // such a call from reporting again, and also keeps LOAD and SetRect quiet.
    if (!m_bReporting) {
      m_bReporting = TRUE;
      m_pSite->ONCONTROLRECT(Object(), &r);
      m_bReporting = FALSE;
    }
    WORD index;
    if (CQZSTDOBJECT::ITEMINDEX(QZKIND_PROPERTY, QzMemberId(id), &index)) {
      // Listeners are told of the change even when the report to the site was held back.
      tagQZADVISEDATA advice{0x84000001u, 0, Object(), QZKIND_PROPERTY, index, 0};
      ADVISE(&advice);
    }
    return TRUE;
  }
  if (id == kTabIndex && value) {
    IQzObject* container = nullptr;
    if (!GETCONTAINER(&container) || !container) return TRUE;
    SHORT n = 0;
    // Only contents that have a tab index count. With three of them 0 to 2 are accepted, and -1 or
    // 3 is refused; the site is then notified of the wanted place.
    ForEachContent(container, [&](IQzObject* item) {
      WORD i;
      if (item->ITEMINDEX(QZKIND_PROPERTY, QzMemberId(kTabIndex), &i)) ++n;
    });
    SHORT wanted = value->var.vt == VT_I4 ? SHORT(value->var.lVal) : value->var.iVal;
    if (wanted < 0 || wanted >= n) return FALSE;
    Notify(QZSITE_TABINDEX, WPARAM(wanted));
    return TRUE;
  }
  if (id == kMnemonic && value) {
    Notify(QZSITE_MNEMONIC, WPARAM(WORD(value->var.iVal)));
    return TRUE;
  }
  return CQzStdSiteWnd::ApplyStockProperty(options, id, value);
}

LRESULT CQzStdCtlWnd::OnWindowMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CHAR:
    case WM_KEYDOWN:
    case WM_KEYUP:
      if (m_pSite) {
        LPARAM rebuilt = MAKELPARAM(LOWORD(lp), HIWORD(lp));
        WORD routing = (m_wKeyRouting & 1) ? 0 : 1;
        // The site sees keys before the control's own key events. A nonzero answer uses the key
        // up, so neither KeyDown nor KeyPress follows for it.
        if (m_pSite->ONCONTROLMESSAGE(Object(), routing, msg, wp, rebuilt)) return 0;
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_MOUSEMOVE:
      // Outside run mode these messages belong to the site and stop here, so no press is recorded
      // and no mouse event fires. The button-up messages still pass, but ButtonUp then finds
      // nothing to release.
      if (!IsRunMode() && m_pSite) {
        m_pSite->ONCONTROLMESSAGE(Object(), 1, msg, wp, MAKELPARAM(LOWORD(lp), HIWORD(lp)));
        return 0;
      }
      break;
    case WM_WINDOWPOSCHANGED:
      if (m_pSite) {
        // The default processing comes first because it sends WM_SIZE and WM_MOVE, so the window
        // has dealt with its new size before the site hears of it.
        LRESULT r = DefWindowProc(msg, wp, lp);
        if (auto* pos = reinterpret_cast<const WINDOWPOS*>(lp)) {
          // WINDOWPOS gives position and size, the site wants edges: x 10 with cx 100 becomes left
          // 10, right 110.
          RECT rect{pos->x, pos->y, pos->x + pos->cx, pos->y + pos->cy};
          m_pSite->ONCONTROLRECT(Object(), &rect);
        }
        return r;
      }
      break;
  }
  return CQzStdSiteWnd::OnWindowMessage(msg, wp, lp);
}
