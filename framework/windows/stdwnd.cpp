// CQzStdWnd: the stock members of a window object kept in step with its
// window, the shared resources and window classes, painting and printing.
#include <cstring>

#include "qzobjdll.h"
#include "qzobjectapp.h"
#include "qzobjhelp.h"
#include "qzstdwnd.h"

using namespace qzwnd;

namespace {

// Resources every window object hands out, loaded by the class prototypes
// and freed when the last of them goes.
struct SharedResources {
  // A zero handle means "not loaded"; LoadShared tries such an entry again each time it is called.
  HBITMAP small = 0, large = 0;
  HCURSOR cursor = 0;
  HICON icon = 0;
  // Counts LoadShared calls not yet matched by FreeShared, whether or not the loading worked.
  int holders = 0;
};
SharedResources& Shared() {
  static SharedResources s;
  return s;
}

// The count rises before the service is looked up, so each caller owes exactly one FreeShared even
// when nothing could be loaded. A failed load puts its handle back to zero, which keeps FreeShared
// from destroying a half-filled value and lets the next holder retry.
void LoadShared() {
  SharedResources& s = Shared();
  ++s.holders;
  IQzService* service = CQZOBJECTDLL::SERVICES().service;
  if (!service) return;
  if (!s.small && !service->LOADPICTURE(kBitmapSmall, &s.small)) s.small = 0;
  if (!s.large && !service->LOADPICTURE(kBitmapLarge, &s.large)) s.large = 0;
  if (!s.cursor && !service->LOADCURSOR(kCursor, &s.cursor)) s.cursor = 0;
  if (!s.icon && !service->LOADICON(kIconDefault, &s.icon)) s.icon = 0;
}

void FreeShared() {
  SharedResources& s = Shared();
  // With two holders the count drops to 1 and the handles stay; with one it drops to 0 and they
  // are freed. A count that is already 0 falls through as well, where the zero handles make the
  // deletions do nothing.
  if (s.holders > 0 && --s.holders > 0) return;
  if (s.cursor) DestroyCursor(s.cursor);
  if (s.small) DeleteObject(s.small);
  if (s.large) DeleteObject(s.large);
  if (s.icon) DestroyIcon(s.icon);
  // Zeroing the handles makes the next LoadShared load fresh ones instead of handing out destroyed
  // ones.
  s = SharedResources{};
}

constexpr const char* kOwnDcClass = "QzStdWndOwnDC";
constexpr const char* kDefaultClass = "QzStdWnd";

// A static variable lives in the module that contains this code, so its address leads to the right
// handle whether that module is a program or a library.
HINSTANCE ThisModule() {
  static int anchor;
  return QzModuleFromAddress(&anchor);
}

// Registers a window class of window objects unless it is registered (the
// windowing layer may have been reset since).
void EnsureClass(const char* name, UINT style, bool arrow) {
  WNDCLASS probe;
  // RegisterClass fails for a name the module has already registered, hence the probe first. This
  // makes the function cheap to call before each window creation.
  if (GetClassInfo(ThisModule(), name, &probe)) return;
  WNDCLASS wc{};
  wc.style = style;
  wc.lpfnWndProc = QzAfxWndProc;
  wc.hInstance = ThisModule();
  // A class without a cursor leaves the shape alone when WM_SETCURSOR reaches the default
  // handling; the arrow class falls back to the arrow there.
  wc.hCursor = arrow ? LoadCursor(0, IDC_ARROW) : 0;
  wc.lpszClassName = name;
  RegisterClass(&wc);
}

tagQZPROPDATA PropI2(SHORT v) { return QzPropValue(v); }
tagQZPROPDATA PropR4(float v, BYTE options) {
  tagQZPROPDATA d = QzPropValue(FLOAT(v));
  d.bOptions = options;
  return d;
}

// Rectangle members share a group id and differ in the low four bits: 1 left, 2 top, 3 width, 4
// height. Clearing those bits gives the group.
LONG StockGroup(LONG id) { return id & ~0xF; }
// Top (2) and height (4) are measured vertically, left (1) and width (3) horizontally. Loops that
// count from 0 use (i & 1) for the same choice.
bool IsVerticalSub(LONG id) { return (id & 0xF) == 2 || (id & 0xF) == 4; }

// Reads any of the listed types as a short. A true VT_BOOL comes out as -1, so callers compare
// with zero rather than with 1; a type not listed, such as a string or an empty variant, reads as
// 0.
SHORT VariantShort(const VARIANT& v) {
  switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4: return SHORT(v.lVal);
    case VT_BOOL: return SHORT(v.boolVal);
    case VT_R4: return SHORT(v.fltVal);
    default: return 0;
  }
}
float VariantFloat(const VARIANT& v) {
  switch (v.vt) {
    case VT_R4: return v.fltVal;
    case VT_R8: return float(v.dblVal);
    case VT_I2: return v.iVal;
    case VT_I4: return float(v.lVal);
    default: return 0;
  }
}
bool VariantTrue(const VARIANT& v) { return VariantShort(v) != 0; }

}  // namespace

// The three accessors lend handles: they stay valid only while some object still holds the shared
// resources, and the caller must not destroy them. They return zero before anything is loaded.
HBITMAP CQzStdWnd::SharedBitmap(bool large) { return large ? Shared().large : Shared().small; }
HCURSOR CQzStdWnd::SharedCursor() { return Shared().cursor; }
HICON CQzStdWnd::SharedIcon() { return Shared().icon; }
int CQzStdWnd::SharedResourceHolders() { return Shared().holders; }

// Searches from the end, so the last single '&' decides. For "&A && B" the last '&' is at 4 with
// another at 3; the text is cut to "&A " and the next round finds the one at 0, giving 'A'. The
// letter keeps its case, and 0 means there is none.
char CQzStdWnd::MnemonicOf(const char* caption) {
  if (!caption) return 0;
  std::string text = caption;
  for (;;) {
    size_t at = text.rfind('&');
    if (at == std::string::npos) return 0;
    if (at > 0 && text[at - 1] == '&') {
      text.resize(at - 1);  // a literal pair: look before it
      continue;
    }
    // A lone '&' at the very end marks no letter, so it gives 0 too.
    return at + 1 < text.size() ? text[at + 1] : 0;
  }
}

// ---------------------------------------------------------------------------
// Construction

CQzStdWnd::CQzStdWnd(IUnknown* outer, IUnknown** unknown, DWORD flags)
    : CQZSTDOBJECT(outer, unknown, flags), CQzWndDropBase(nullptr), m_pConverter(new CQzUnitConverter(0)) {
  // The drop base was constructed with a null object and gets the real one here, once the object
  // part exists.
  m_pWindowObject = Object();
  INITQZPROPDATA(&m_stockValue);
  INITQZPROPDATA(&m_captionValue);
  // Only objects made with this flag count as holders; m_holdsResources remembers it so that the
  // destructor gives back just what was taken.
  if (flags & QZOF_BUILTIN) {
    LoadShared();
    m_holdsResources = true;
    EnsureClass(kOwnDcClass, CS_OWNDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, false);
  }
}

CQzStdWnd::~CQzStdWnd() {
  RegisterDropTarget(FALSE);  // a target still registered is unlocked and deleted
  delete m_pConverter;
  m_pConverter = nullptr;
  if (m_hCustomCursor) DestroyCursor(m_hCustomCursor);
  m_hCustomCursor = 0;
  VariantClear(&m_stockValue.var);
  VariantClear(&m_captionValue.var);
  if (m_holdsResources) FreeShared();
  if (m_hWnd) {
    // the window outlived its object: it must not call back into it
    HWND h = m_hWnd;
    // The handle is copied beforehand because unsubclassing detaches it from the object. Messages
    // sent during the destruction then go to the window's own procedure and not to an object whose
    // parts are already gone.
    UnsubclassWindow();
    ::DestroyWindow(h);
  }
}

// Many members are optional, so code that touches one asks here first. Only the success of the
// lookup matters; the index is dropped.
BOOL16 CQzStdWnd::HasMember(LONG id) {
  WORD index;
  return CQZSTDOBJECT::ITEMINDEX(QZKIND_PROPERTY, QzMemberId(id), &index);
}

// The application's flags decide whenever they can be read, and the object's own mode is just the
// fallback. Either of the two low bits counts as running, so a mode of 4, as TERM sets it, does
// not.
BOOL16 CQzStdWnd::IsRunMode() {
  WORD flags = 0;
  if (m_pApp && m_pApp->GETRUNFLAGS(&flags)) return (flags & 3) != 0;
  return (GETRUNMODE() & 3) != 0;
}

// Call this before converting, since the scale mode property may have changed since the converter
// was last used. If the property can't be read, the converter keeps its current units.
void CQzStdWnd::SyncConverter() {
  SHORT mode = 0;
  if (m_pConverter && GETPROPI2VAL(Object(), QzMemberId(kScaleMode), &mode)) m_pConverter->SETUNITS(mode);
}

// Goes to the handler directly instead of through this class's ITEMSET, whose pixel branch would
// turn the value back into units. Without a handler nothing is written and no error is reported.
void CQzStdWnd::WriteInner(WORD index, tagQZPROPDATA* value) {
  IQzObject* handler = nullptr;
  if (GETHANDLER(&handler) && handler) handler->ITEMSET(QZKIND_PROPERTY, index, QzMember(value));
}

BOOL16 CQzStdWnd::LoadWindowMembers(HINSTANCE module, WORD resourceId) {
  IQzService* service = CQZOBJECTDLL::SERVICES().service;
  if (!service || !service->LOADMEMBERS(Object(), module, resourceId)) return FALSE;
  // Writes a default only if the object has the member. QZVF_AUTONAME marks the value as a default
  // rather than a choice, and the standard part's ITEMSET is called by name so that no window
  // handling runs for it.
  auto writeDefault = [&](LONG id, VARTYPE vt, LONG value, BYTE kind) {
    WORD index;
    if (!CQZSTDOBJECT::ITEMINDEX(QZKIND_PROPERTY, QzMemberId(id), &index)) return;
    tagQZPROPDATA d;
    INITQZPROPDATA(&d);
    d.wFlags = QZVF_AUTONAME;
    d.bKind = kind;
    d.var.vt = vt;
    if (vt == VT_I2) d.var.iVal = SHORT(value);
    else if (vt == VT_BOOL) d.var.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    else if (vt == VT_I4) d.var.lVal = value;
    CQZSTDOBJECT::ITEMSET(QZKIND_PROPERTY, index, QzMember(&d));
  };
  // The high bit marks a system colour, with its index in the low byte: 0x8000000F becomes
  // GetSysColor(15) in ApplyStockProperty. Keeping the index lets the colour follow later changes
  // of the system colours.
  writeDefault(kBackColor, VT_I4, LONG(0x8000000F), QZVK_COLOR);
  writeDefault(kColor195, VT_I4, LONG(0x80000005), QZVK_COLOR);
  writeDefault(kScaleMode, VT_I2, 0, 0);
  // No text is given here. As the member is flagged QZVF_AUTONAME, ITEMGET shows the object's name
  // in its place.
  writeDefault(kCaption, VT_BSTR, 0, 0);
  writeDefault(kAmbient100, VT_BOOL, 1, 0);
  tagQZRECT units;
  // The unit rectangle is the source here and the pixel members are derived from it, one by one,
  // skipping those the object lacks.
  if (GETPROPQZRECTVAL(Object(), QzMemberId(kUnitRect), &units) && HasMember(kPixelLeft)) {
    SyncConverter();
    float values[4] = {units.x, units.y, units.width, units.height};
    for (int i = 0; i < 4; ++i) {
      WORD index;
      if (!CQZSTDOBJECT::ITEMINDEX(QZKIND_PROPERTY, QzMemberId(kPixelLeft + i), &index)) continue;
      tagQZPROPDATA d = PropI2(SHORT(m_pConverter->TOPIXELS(values[i], (i & 1) ? TRUE : FALSE)));
      WriteInner(index, &d);
    }
  }
  return TRUE;
}

// ---------------------------------------------------------------------------
// The window

BOOL CQzStdWnd::PreCreateWindow(CREATESTRUCT& cs) {
  cs.style |= WS_CLIPSIBLINGS;
  if (!cs.lpszClass) {
    // An object that offers its device context as a member needs a class with CS_OWNDC; otherwise
    // GetStockProperty would have no lasting handle to report.
    if (HasMember(kHDC)) {
      EnsureClass(kOwnDcClass, CS_OWNDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, false);
      cs.lpszClass = kOwnDcClass;
    } else {
      EnsureClass(kDefaultClass, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, true);
      cs.lpszClass = kDefaultClass;
    }
  }
  // Only a background style that is present, readable and false makes the window transparent; in
  // every other case it stays opaque.
  BOOL16 backStyle = TRUE;
  if (HasMember(kBackStyle) && GETPROPBOOLVAL(Object(), QzMemberId(kBackStyle), &backStyle) && !backStyle)
    cs.dwExStyle |= WS_EX_TRANSPARENT;
  return TRUE;
}

BOOL16 CQzStdWnd::CreateObjectWindow(tagQZINITCONTEXT* context) {
  if (!context) return FALSE;
  LPSTR name = nullptr;
  GETNAME(QZNAME_NAME, &name);
  std::string windowName = name ? name : "";
  DWORD style;
  HWND parent;
  HMENU id = 0;
  if (context->parent) {
    style = WS_CHILD;
    parent = context->parent;
    // For a child window the menu argument of the creation call carries the control id.
    id = HMENU(ULONG_PTR(context->controlId));
  } else {
    style = WS_POPUP;
    parent = context->owner;
    IQzObject* popupOwner = nullptr;
    // A popup's owner is sought in three steps: the one in the context, then in run mode the
    // window of the object in kPopupOwner, then the application's owner window. If all fail the
    // popup has no owner.
    if (!parent && IsRunMode() && GETPROPOBJVAL(Object(), QzMemberId(kPopupOwner), &popupOwner) && popupOwner) {
      ULONG_PTR h = 0;
      if (GETPROPU4VAL(popupOwner, QzMemberId(kHWnd), &h)) parent = HWND(h);
    }
    if (!parent && m_pApp) m_pApp->GETOWNERHWND(&parent);
  }
  // Recorded before creation because WM_WINDOWPOSCHANGED compares against it. With the starting
  // rectangle in place, a first message with the same edges writes nothing back to the properties.
  m_lastRect = RECT{context->left, context->top, context->right, context->bottom};
  CreateEx(WS_EX_NOPARENTNOTIFY, nullptr, windowName.c_str(), style, context->left, context->top,
           context->right - context->left, context->bottom - context->top, parent, id,
           reinterpret_cast<LPVOID>(context->createValue));
  if (!m_hWnd) return FALSE;
  ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
  return m_hWnd ? TRUE : FALSE;
}

HICON CQzStdWnd::GetDefaultIcon() { return Shared().icon; }

// Answers just the members whose value is the live window's and not a stored one. FALSE tells
// ITEMGET to use the stored value; note that the output block has been cleared by then even so.
BOOL16 CQzStdWnd::GetStockProperty(LONG id, tagQZPROPDATA* out) {
  if (!out) return FALSE;
  VariantClear(&out->var);
  INITQZPROPDATA(out);
  switch (id) {
    case kHWnd:
      out->var.vt = VT_I4;
      out->var.lVal = LONG(ULONG_PTR(m_hWnd));
      return TRUE;
    case kHDC: {
      out->var.vt = VT_I4;
      out->var.lVal = 0;
      // The style is asked of the actual window class, because the window may have been created
      // with another one. For a class with CS_OWNDC the ReleaseDC below has no effect and the
      // handle stays usable; for others it would be stale, so 0 is reported.
      if (m_hWnd && (GetClassLong(m_hWnd, GCL_STYLE) & CS_OWNDC)) {
        HDC dc = ::GetDC(m_hWnd);  // the window's own context: it stays the window's
        out->var.lVal = LONG(ULONG_PTR(dc));
        ::ReleaseDC(m_hWnd, dc);
      }
      return TRUE;
    }
  }
  return FALSE;
}

BOOL16 CQzStdWnd::SetScaleMode(SHORT unitCode) {
  // A trial converter tests the code first, so an unknown unit is refused before any member
  // changes. The FALSE travels through ApplyStockProperty to ITEMSET, which then doesn't store the
  // mode either.
  CQzUnitConverter next(0);
  if (!next.SETUNITS(unitCode)) return FALSE;
  // A change of units must not move the window: the pixel rectangle is taken as fixed and left,
  // top, width and height are computed anew from it.
  tagQZDEVRECT pixels{};
  if (GETPROPQZDEVRECTVAL(Object(), QzMemberId(kPixelRect), &pixels)) {
    SHORT values[4] = {pixels.x, pixels.y, pixels.width, pixels.height};
    LONG ids[4] = {kLeft, kTop, kWidth, kHeight};
    tagQZPROPDATA blocks[4];
    for (int i = 0; i < 4; ++i) blocks[i] = PropR4(next.FROMPIXELS(values[i], (i & 1) ? TRUE : FALSE), 0);
    // While m_bOwnMove is set, a unit value arriving in ApplyStockProperty does not call
    // SetWindowPos. The old value is put back, not FALSE, as the caller may itself be inside such
    // a section.
    BOOL saved = m_bOwnMove;
    m_bOwnMove = TRUE;
    if (m_hWnd) SendMessage(WM_SETREDRAW, 0, 0);
    CQZSTDOBJECT::ITEMSETBATCH(QZKIND_PROPERTY, 4, ids, blocks);
    if (m_hWnd) SendMessage(WM_SETREDRAW, 1, 0);
    m_bOwnMove = saved;
  }
  if (m_pConverter) m_pConverter->SETUNITS(unitCode);
  return TRUE;
}

// Splits the rectangle into left, top, width and height and writes only what differs. With 10, 20,
// 100, 40 stored and the rectangle (10, 20, 110, 70), just the height of 50 is written, through
// groupId | 4. The group id must have its low four bits clear. A failed write doesn't stop the
// later ones but makes the result FALSE.
BOOL16 CQzStdWnd::SetDevRect(LONG groupId, const RECT& rect) {
  tagQZDEVRECT now{};
  if (!GETPROPQZDEVRECTVAL(Object(), QzMemberId(groupId), &now)) return FALSE;
  LONG values[4] = {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
  SHORT current[4] = {now.x, now.y, now.width, now.height};
  BOOL16 ok = TRUE;
  for (int i = 0; i < 4; ++i)
    if (SHORT(values[i]) != current[i] && !SETPROPI2VAL(Object(), QzMemberId(groupId | (i + 1)), SHORT(values[i])))
      ok = FALSE;
  return ok;
}

BOOL16 CQzStdWnd::GetDrawRect(RECT* out) {
  if (!out) return FALSE;
  // During PRINT the rectangle comes from the print context, which may be in printer pixels, so a
  // Draw that asks here works for both screen and printer.
  if (m_bPrinting) {
    *out = RECT{m_print.left, m_print.top, m_print.right, m_print.bottom};
    return TRUE;
  }
  return GETPROPDEVRECTVAL(Object(), QzMemberId(kPixelRect), out);
}

// FALSE means "nothing drawn": WM_PAINT then leaves the painting to the default procedure, while
// PRINT still counts the object as done. A derived class that draws returns a nonzero value.
BOOL16 CQzStdWnd::Draw(CDC*) { return FALSE; }

BOOL16 CQzStdWnd::GetWindowInterface(REFIID iid, void** out) {
  if (out) *out = nullptr;
  if (IsEqualGUID(iid, IID_IQzObject) && out) return FALSE;
  // the registered drop target (borrowed), for the container to hand to its children
  if (IsEqualGUID(iid, IID_IDropTarget) && out && m_pDropTarget) {
    *out = m_pDropTarget;
    return TRUE;
  }
  return FALSE;
}

BOOL16 CQzStdWnd::DropObject(IQzObject* object, DWORD effect) {
  if (!object) return FALSE;
  if (!ISDERIVEDFROM(object, QzNameOrId(kClassAction))) return TRUE;  // nothing to do with it
  IQzLangService* lang = CQZOBJECTDLL::SERVICES().lang;
  return lang ? lang->ASSIGNACTION(Object(), object, effect) : FALSE;
}
BOOL16 CQzStdWnd::DropFiles(HDROP drop) { return QzDropFilesOnPicture(Object(), drop); }

// Kinds 1 to 11 pick from the table at kind - 1, so 3 gives the I-beam; 12 uses a picture;
// anything else gives 0, which leaves the choice to default handling. The call can destroy the
// previous custom cursor, so the caller must replace m_hCursor with the result.
HCURSOR CQzStdWnd::CursorOfKind(SHORT kind, IQzObject* picture) {
  static const LPCSTR kSystem[] = {IDC_ARROW,    IDC_CROSS,  IDC_IBEAM,  IDC_ICON,    IDC_SIZE,   IDC_SIZENESW,
                                   IDC_SIZENS,   IDC_SIZENWSE, IDC_SIZEWE, IDC_UPARROW, IDC_WAIT};
  if (kind != 12 && m_hCustomCursor) {
    DestroyCursor(m_hCustomCursor);
    m_hCustomCursor = 0;
  }
  if (kind >= 1 && kind <= 11) return LoadCursor(0, kSystem[kind - 1]);
  if (kind != 12) return 0;
  if (m_hCustomCursor) {
    DestroyCursor(m_hCustomCursor);
    m_hCustomCursor = 0;
  }
  // Without a picture from the caller, the object's own mouse icon is used.
  if (!picture) GETPROPOBJVAL(Object(), QzMemberId(kMouseIcon), &picture);
  if (!picture) return 0;
  SHORT type = 0;
  ULONG_PTR handle = 0;
  GETPROPI2VAL(picture, QZID_PICTURETYPE, &type);
  GETPROPU4VAL(picture, QZID_PICTUREHANDLE, &handle);
  // This handle still belongs to the picture, so it is returned without being kept in
  // m_hCustomCursor, which would get it destroyed here later.
  if (type == 5) return HCURSOR(DWORD(handle));
  if (type != 3) return 0;
  if (WINDOWS95()) return HCURSOR(DWORD(handle));
  IQzPicture* pic = nullptr;
  // From here a new cursor is made out of the icon. This object owns it, and it is destroyed on
  // the next change of kind, in TERM or in the destructor.
  if (FAILED(AsUnknown(picture)->QueryInterface(IID_IQzPicture, reinterpret_cast<void**>(&pic))) || !pic) return 0;
  HCURSOR made = 0;
  if (!pic->ICONTOCURSOR(&made)) made = 0;
  pic->Release();
  m_hCustomCursor = made;
  return made;
}

// Stores the object a member already holds once more. The kind word carries an extra bit, so this
// class's ITEMSET hands it straight to the standard part, without applying or linking anything
// again.
void CQzStdWnd::RelinkProperty(LONG id) {
  IQzObject* object = nullptr;
  if (!GETPROPOBJVAL(Object(), QzMemberId(id), &object) || !object) return;
  WORD index;
  if (!CQZSTDOBJECT::ITEMINDEX(QZKIND_PROPERTY, QzMemberId(id), &index)) return;
  tagQZPROPDATA d;
  INITQZPROPDATA(&d);
  d.bKind = QZVK_OBJECT;
  d.bOptions = 0x01;
  d.var.vt = VT_UNKNOWN;
  d.var.punkVal = AsUnknown(object);
  ITEMSET(WORD(0x101), index, QzMember(&d));
}

// ---------------------------------------------------------------------------
// Stock members

BOOL16 CQzStdWnd::ApplyStockProperty(WORD options, LONG id, tagQZPROPDATA* value) {
  // Refusing here makes the window handle read-only, since ITEMSET stores nothing after a FALSE. A
  // null value, by contrast, passes: the window has nothing to do, but the standard part still
  // gets it.
  if (id == kHWnd) return FALSE;
  if (!value) return TRUE;
  LONG group = StockGroup(id);
  const VARIANT& v = value->var;
  if (id == kBackColor) {
    LONG c = v.vt == VT_I4 ? v.lVal : VariantShort(v);
    // With the high bit set the low byte is a system colour index; otherwise the number is the
    // colour itself, so 0x000000FF is plain red. The result is what WM_ERASEBKGND fills with.
    m_background = (c & 0x80000000) ? GetSysColor(int(c & 0xFF)) : COLORREF(c);
    if (m_hWnd) {
      Invalidate(TRUE);
      UpdateWindow();
    }
    return TRUE;
  }
  switch (id) {
    case kCaption: {
      std::string text = v.vt == VT_BSTR && v.bstrVal ? v.bstrVal : "";
      if (value->wFlags & QZVF_AUTONAME) {
        // a default caption shows the name
        std::string n;
        if (GETPROPSTRVAL(Object(), WORD(0), n)) text = n;
      }
      if (m_hWnd) SetWindowText(text.c_str());
      BOOL16 use = TRUE;
      // The mnemonic follows the caption unless kUseMnemonic exists and is off or unreadable. The
      // cast to BYTE keeps letters above 127 positive: 0xE9 is stored as 233, not -23.
      if (HasMember(kMnemonic) && (!HasMember(kUseMnemonic) || (GETPROPBOOLVAL(Object(), QzMemberId(kUseMnemonic), &use) && use)))
        SETPROPI2VAL(Object(), QzMemberId(kMnemonic), SHORT(BYTE(MnemonicOf(text.c_str()))));
      return TRUE;
    }
    case kUseMnemonic: {
      // Stays 0 when mnemonics are switched off, which erases the stored letter; switched on, it
      // is worked out afresh from the current caption.
      SHORT m = 0;
      if (VariantTrue(v)) {
        std::string caption;
        GETPROPSTRVAL(Object(), QzMemberId(kCaption), caption);
        m = SHORT(BYTE(MnemonicOf(caption.c_str())));
      }
      if (HasMember(kMnemonic)) SETPROPI2VAL(Object(), QzMemberId(kMnemonic), m);
      return TRUE;
    }
    case kEnabled:
      // Outside run mode the window stays enabled, and visible in the case below, whatever the
      // value says. The value itself is still stored and takes effect when applied in run mode.
      if (m_hWnd) EnableWindow(IsRunMode() ? VariantTrue(v) : TRUE);
      return TRUE;
    case kVisible:
      if (m_hWnd) ShowWindow(!IsRunMode() || VariantTrue(v) ? SW_SHOWNOACTIVATE : SW_HIDE);
      return TRUE;
    case kBackStyle:
      m_bTransparent = !VariantTrue(v);
      if (m_hWnd) {
        // The first argument removes style bits and the second adds them, so exactly one of the
        // two is nonzero. A visible window is then repainted and told of the frame change.
        ModifyStyleEx(m_bTransparent ? 0 : WS_EX_TRANSPARENT, m_bTransparent ? WS_EX_TRANSPARENT : 0);
        if (IsWindowVisible() && !IsIconic()) {
          Invalidate(TRUE);
          ::SetWindowPos(m_hWnd, 0, 0, 0, 0, 0,
                         SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
        }
      }
      return TRUE;
    case kMousePointer:
      m_hCursor = CursorOfKind(VariantShort(v), nullptr);
      return TRUE;
    case kScaleMode:
      return SetScaleMode(VariantShort(v));
  }
  if (group == kUnitRect && (id & 0xF) >= 1 && (id & 0xF) <= 4) {
    // From here a unit value drives the pixel member and the window. While the guard is above
    // zero, WM_WINDOWPOSCHANGED only notes the new rectangle; otherwise it would write the pixels
    // back and start the conversion again. It is a counter because the pixel branch below can be
    // active around this one.
    ++m_wRectGuard;
    SyncConverter();
    LONG pixel = m_pConverter->TOPIXELS(VariantFloat(v), IsVerticalSub(id) ? TRUE : FALSE);
    // SetWindowPos needs a whole rectangle, so the current one is read and just the changed field
    // replaced.
    tagQZDEVRECT r{};
    GETPROPQZDEVRECTVAL(Object(), QzMemberId(kPixelRect), &r);
    SHORT* fields[4] = {&r.x, &r.y, &r.width, &r.height};
    *fields[(id & 0xF) - 1] = SHORT(pixel);
    WORD index;
    if (CQZSTDOBJECT::ITEMINDEX(QZKIND_PROPERTY, QzMemberId(kPixelRect | (id & 0xF)), &index)) {
      tagQZPROPDATA d = PropI2(SHORT(pixel));
      WriteInner(index, &d);
    }
    if (!m_bOwnMove && m_hWnd) {
      // Low bits 1 and 2 are a position, so the size is left alone; 3 and 4 are a size, so the
      // position is.
      UINT flags = SWP_NOACTIVATE | SWP_NOZORDER | ((id & 0xF) <= 2 ? SWP_NOSIZE : SWP_NOMOVE);
      ::SetWindowPos(m_hWnd, 0, r.x, r.y, r.width, r.height, flags);
    }
    --m_wRectGuard;
    return TRUE;
  }
  if (group == kPixelRect && (id & 0xF) >= 1 && (id & 0xF) <= 4) {
    WORD index;
    if (!CQZSTDOBJECT::ITEMINDEX(QZKIND_PROPERTY, QzMemberId(kUnitRect | (id & 0xF)), &index)) return TRUE;
    // A pixel value is turned into units and sent through ITEMSET, whose unit branch moves the
    // window. The chain ends there, as that branch writes its pixel result with WriteInner. The
    // caller's ITEMSET stores the pixel value itself once this returns.
    ++m_wRectGuard;
    SyncConverter();
    tagQZPROPDATA d = PropR4(m_pConverter->FROMPIXELS(VariantShort(v), IsVerticalSub(id) ? TRUE : FALSE), QZWO_COMPARE);
    BOOL16 ok = ITEMSET(options, index, QzMember(&d));
    --m_wRectGuard;
    return ok;
  }
  return TRUE;
}

// The stock handling sits in the overloads that take an index. The id and name forms are spelled
// out because declaring only the index ones would hide the others for callers that hold a
// CQzStdWnd.
BOOL16 CQzStdWnd::ITEMGET(WORD kind, QzMemberId id, tagQZMEMBER** member) {
  return CQZSTDOBJECT::ITEMGET(kind, id, member);
}
BOOL16 CQzStdWnd::ITEMGET(WORD kind, QzNameOrId name, tagQZMEMBER** member) {
  return CQZSTDOBJECT::ITEMGET(kind, name, member);
}
BOOL16 CQzStdWnd::ITEMSET(WORD kind, QzMemberId id, tagQZMEMBER* member) {
  return CQZSTDOBJECT::ITEMSET(kind, id, member);
}
BOOL16 CQzStdWnd::ITEMSET(WORD kind, QzNameOrId name, tagQZMEMBER* member) {
  return CQZSTDOBJECT::ITEMSET(kind, name, member);
}

BOOL16 CQzStdWnd::ITEMGET(WORD kind, WORD index, tagQZMEMBER** member) {
  if (kind != QZKIND_PROPERTY) return CQZSTDOBJECT::ITEMGET(kind, index, member);
  tagQZMEMBERDEF* def = nullptr;
  LONG id = 0;
  if (CQZSTDOBJECT::ITEMGETDEF(QZKIND_PROPERTY, index, &def) && def) id = def->prop.lMemberId;
  // The returned pointer refers to m_stockValue, which the next read of a member with this id bit
  // clears and refills. A caller that needs the value longer must copy it.
  if ((id & 0x10000000) && GetStockProperty(id, &m_stockValue)) {
    if (member) *member = QzMember(&m_stockValue);
    return TRUE;
  }
  BOOL16 r = CQZSTDOBJECT::ITEMGET(kind, index, member);
  if (r && id == kCaption && member && *member && ((*member)->prop.wFlags & QZVF_AUTONAME)) {
    // a caption left at its default reads as the object's name
    tagQZMEMBER* name = nullptr;
    // Frees the string of the previous read, so a pointer returned earlier for a default caption
    // ends here.
    VariantClear(&m_captionValue.var);
    m_captionValue = (*member)->prop;
    // The structure copy above shares its string with the stored member. VariantInit drops that
    // pointer without freeing it; VariantClear here would free the member's own text.
    VariantInit(&m_captionValue.var);
    if (m_pInner && m_pInner->ITEMGET(QZKIND_PROPERTY, WORD(0), &name) && name)
      VariantCopy(&m_captionValue.var, &name->prop.var);
    *member = QzMember(&m_captionValue);
  }
  return r;
}

BOOL16 CQzStdWnd::ITEMSET(WORD kind, WORD index, tagQZMEMBER* member) {
  if (kind != QZKIND_PROPERTY) return CQZSTDOBJECT::ITEMSET(kind, index, member);
  tagQZMEMBERDEF* def = nullptr;
  if (!CQZSTDOBJECT::ITEMGETDEF(QZKIND_PROPERTY, index, &def) || !def) return CQZSTDOBJECT::ITEMSET(kind, index, member);
  LONG id = def->prop.lMemberId;
  tagQZPROPDATA* value = member ? &member->prop : nullptr;
  // The order is validate, apply to the window, store, then follow-up work. A refusal in either of
  // the first two steps returns before the stored value is touched. Members with neither bit skip
  // to storing.
  if (id & 0x18000000) {
    // Validation runs only when the caller asks for it in bOptions and the member has a validator;
    // values set without that option go through unchecked.
    if (value && (value->bOptions & QZWO_VALIDATE) && def->prop.pValidate) {
      WORD code = 0;
      if (!def->prop.pValidate->VALIDATE(Object(), QzMemberId(id), value, &code)) {
        if (IQzService* service = CQZOBJECTDLL::SERVICES().service)
          service->PUSHVALIDATIONERROR(code, Object(), QzMemberId(id));
        return FALSE;
      }
    }
    if (!ApplyStockProperty(kind, id, value)) return FALSE;
  }
  if (!CQZSTDOBJECT::ITEMSET(kind, index, member)) return FALSE;
  // A caption that is still a default shows the name, so renaming the object must change the
  // window text too. A caption set explicitly lacks the flag and stays.
  if (id == kName && m_hWnd && IsInitialised()) {
    tagQZMEMBER* caption = nullptr;
    WORD ci;
    if (CQZSTDOBJECT::ITEMINDEX(QZKIND_PROPERTY, QzMemberId(kCaption), &ci) &&
        CQZSTDOBJECT::ITEMGET(QZKIND_PROPERTY, ci, &caption) && caption && (caption->prop.wFlags & QZVF_AUTONAME)) {
      std::string n;
      if (GETPROPSTRVAL(Object(), WORD(0), n)) SetWindowText(n.c_str());
    }
  }
  if (id == kPicture || id == kLinked0A0 || id == kFont) {
    // A newly stored object is linked with 0x8000, the bit ADVISE tests, so that changes inside it
    // are reported back. Values with option 0x01 or the reference flag are not linked here.
    // Removing the object only needs a repaint.
    if (value && !(value->bOptions & 0x01) && !(value->wFlags & QZVF_REFERENCE)) {
      IQzObject* object = nullptr;
      if (GETPROPOBJVAL(Object(), QzMemberId(id), &object) && object) object->LINK(Object(), DWORD(id), 0x8000);
    } else if (!value && m_hWnd && IsWindowVisible()) {
      Invalidate(TRUE);
      UpdateWindow();
    }
  }
  return TRUE;
}

// ---------------------------------------------------------------------------
// Object operations

void CQzStdWnd::ReapplyProperties() {
  WORD count = CQZSTDOBJECT::ITEMGETCOUNT(QZKIND_PROPERTY);
  for (WORD i = 5; i < count; ++i) {
    tagQZMEMBER* member = nullptr;
    if (!ITEMGET(QZKIND_PROPERTY, i, &member) || !member) continue;
    // Works on a copy because ITEMGET may return a buffer that the following calls overwrite. The
    // flags come along, so a default stays a default; the options are left at their initial state.
    tagQZPROPDATA copy;
    INITQZPROPDATA(&copy);
    copy.wFlags = member->prop.wFlags;
    copy.bKind = member->prop.bKind;
    VariantCopy(&copy.var, &member->prop.var);
    ITEMSET(WORD(0x8001), i, QzMember(&copy));
    // the kind word with option bits reaches the standard part only, so
    // the window hears the value here
    tagQZMEMBERDEF* def = nullptr;
    if (CQZSTDOBJECT::ITEMGETDEF(QZKIND_PROPERTY, i, &def) && def && (def->prop.lMemberId & 0x18000000))
      ApplyStockProperty(WORD(0x8001), def->prop.lMemberId, &copy);
    VariantClear(&copy.var);
  }
}

// Order matters: rectangle, background state, window, caption and members, and the standard part
// last. A second call on an initialised object does nothing and succeeds.
BOOL16 CQzStdWnd::INIT(tagQZINITCONTEXT* context) {
  if (IsInitialised()) return TRUE;
  tagQZINITCONTEXT local{};
  if (context) {
    // The flag sets the direction: with it the context is filled from the pixel members, without
    // it the members take the context's rectangle. With no context at all, a local one is filled
    // from the members.
    if (context->flags & QZINIT_READRECT) {
      RECT r{};
      if (GETPROPDEVRECTVAL(Object(), QzMemberId(kPixelRect), &r))
        context->left = r.left, context->top = r.top, context->right = r.right, context->bottom = r.bottom;
    } else {
      RECT r{context->left, context->top, context->right, context->bottom};
      SETPROPDEVRECTVAL(Object(), QzMemberId(kPixelRect), &r);
    }
  } else {
    RECT r{};
    GETPROPDEVRECTVAL(Object(), QzMemberId(kPixelRect), &r);
    local.left = r.left, local.top = r.top, local.right = r.right, local.bottom = r.bottom;
    context = &local;
  }
  if (context->flags & QZINIT_NOWINDOW) return CQZSTDOBJECT::INIT(context);
  COLORREF colour = 0;
  // The background colour and transparency must be known before the window exists, since an erase
  // message can arrive as soon as it is shown.
  m_background = GETPROPCOLORVAL(Object(), QzMemberId(kBackColor), &colour) ? colour : GetSysColor(COLOR_WINDOW);
  BOOL16 backStyle = TRUE;
  if (!GETPROPBOOLVAL(Object(), QzMemberId(kBackStyle), &backStyle)) backStyle = TRUE;
  m_bTransparent = !backStyle;
  // On failure the standard part has not been initialised yet, so nothing needs undoing there.
  if (!CreateObjectWindow(context)) return FALSE;
  std::string caption;
  tagQZMEMBER* cm = nullptr;
  WORD ci;
  // Read through this class's ITEMGET, so a default caption gives the object's name.
  if (CQZSTDOBJECT::ITEMINDEX(QZKIND_PROPERTY, QzMemberId(kCaption), &ci) && ITEMGET(QZKIND_PROPERTY, ci, &cm) && cm &&
      cm->prop.var.vt == VT_BSTR)
    SetWindowText(cm->prop.var.bstrVal ? cm->prop.var.bstrVal : "");
  if (HasMember(kPicture)) DragAcceptFiles(TRUE);
  if (context->flags & QZINIT_REAPPLY) ReapplyProperties();
  if (context->flags & QZINIT_SHOWNOACTIVATE) ShowWindow(SW_SHOWNOACTIVATE);
  SHORT pointer = 0;
  if (HasMember(kMousePointer) && GETPROPI2VAL(Object(), QzMemberId(kMousePointer), &pointer))
    m_hCursor = CursorOfKind(pointer, nullptr);
  return CQZSTDOBJECT::INIT(context);
}

// The standard part goes first: once the object no longer counts as initialised, the PostNcDestroy
// caused by DestroyWindow doesn't enter TERM again. Bit 2 in the flags says that the window is
// already on its way out and must not be destroyed here.
BOOL16 CQzStdWnd::TERM(DWORD flags) {
  if (IsInitialised()) {
    CQZSTDOBJECT::TERM(flags);
    if (m_hWnd) DragAcceptFiles(FALSE);
    if (!(flags & 2) && m_hWnd) DestroyWindow();
    if (IsRunMode()) CQZSTDOBJECT::RUN(4);
    m_hCursor = 0;
    if (m_hCustomCursor) DestroyCursor(m_hCustomCursor);
    m_hCustomCursor = 0;
  }
  // Done even for an object that was never initialised, because EDIT can take a host and then
  // fail. The member is cleared before the release so that a nested call can't release the host
  // twice.
  if (IQzObject* host = m_pHost) {
    // the host's site goes with it
    m_pHost = nullptr;
    ForgetContainerSite();
    host->RELEASE();
  }
  return TRUE;
}

// Reached when the window is destroyed from outside, for example by its parent. Passing 2 keeps
// TERM from destroying it a second time.
void CQzStdWnd::PostNcDestroy() {
  if (IsInitialised()) TERM(2);
}

// Closes the window while the object is still complete, before the standard part deals with the
// last release.
BOOL16 CQzStdWnd::ONLASTRELEASE() {
  if (IsInitialised()) TERM(0);
  return CQZSTDOBJECT::ONLASTRELEASE();
}

BOOL16 CQzStdWnd::EDIT() {
  if (m_pHost) return m_pHost->EDIT();
  BOOL16 ok = TRUE;
  if (!IsInitialised()) {
    IQzObject* page = nullptr;
    // Climbs through the containers without stopping at the first page, so the outermost one wins.
    // The object itself is included in the search.
    for (IQzObject* at = Object(); at;) {
      if (ISDERIVEDFROM(at, QzNameOrId(kClassPage))) page = at;
      IQzObject* up = nullptr;
      if (!at->GETCONTAINER(&up)) break;
      at = up;
    }
    // Three cases: a page above is opened for editing, an object that is itself the page needs no
    // help, and an object without a page gets a host to live in.
    if (page && page != Object()) {
      ok = page->EDIT();
    } else if (!page) {
      IQzObject* host = nullptr;
      if (DERIVEFROMBUILTIN(QzNameOrId(kClassHost), nullptr, nullptr, &host) && host) {
        // this object keeps the host (its one reference) until TERM; the
        // host holds this object as its content
        m_pHost = host;
        if (!ADDCONTENTITEM(host, Object(), 0xFFFF) || !host->INIT(nullptr)) ok = FALSE;
      } else {
        ok = FALSE;
      }
    }
    // Opening the page or host may have initialised this object along the way; if not, it is done
    // here with the rectangle from its own members.
    if (ok && !IsInitialised()) ok = INIT(nullptr);
  }
  if (ok) {
    if (m_pApp) m_pApp->SETSELECTEDOBJECT(Object());
    if (m_hWnd) ShowWindow(SW_SHOW);
  } else if (IQzService* service = CQZOBJECTDLL::SERVICES().service) {
    service->DISPLAYERRORS();
  }
  return ok;
}

BOOL16 CQzStdWnd::RUN(WORD runMode) {
  BOOL16 r = CQZSTDOBJECT::RUN(runMode);
  // Files can be dropped only outside run mode, and only on an object with a picture member to
  // receive them.
  if (m_hWnd) DragAcceptFiles((runMode & 3) ? FALSE : (HasMember(kPicture) ? TRUE : FALSE));
  return r;
}

BOOL16 CQzStdWnd::PRINT(tagQZPRINTCONTEXT* context) {
  if (!context) return m_pApp ? m_pApp->PRINT(nullptr) : FALSE;
  if (context->flags & 1) return TRUE;
  // While this is set, GetDrawRect and CQzStdWndDC serve the print context instead of the window,
  // so Draw needs no separate printing path.
  m_bPrinting = TRUE;
  m_print = *context;
  HDC attrib = context->attribDc ? context->attribDc : context->dc;
  // Bit 2 asks for printer resolution. The attribute context is preferred for measuring, as the
  // output context may be recording to a file with other metrics.
  if (context->flags & 2) m_pConverter->SETDC(attrib);
  RECT r{};
  GETPROPDEVRECTVAL(Object(), QzMemberId(kPixelRect), &r);
  if (context->flags & 2) {
    // at the printer's resolution
    tagQZRECT units{};
    if (GETPROPQZRECTVAL(Object(), QzMemberId(kUnitRect), &units)) {
      SyncConverter();
      // Position and size are converted separately and then added: at 600 dots per inch, a left
      // edge of one inch and a width of two give 600 and 600 + 1200 = 1800.
      r.left = m_pConverter->TOPIXELS(units.x, FALSE);
      r.top = m_pConverter->TOPIXELS(units.y, TRUE);
      r.right = r.left + m_pConverter->TOPIXELS(units.width, FALSE);
      r.bottom = r.top + m_pConverter->TOPIXELS(units.height, TRUE);
    }
    // The converter is shared with the screen code, so its resolution must be put back before
    // anything else converts.
    m_pConverter->RESTOREDPI();
  }
  m_print.left = r.left, m_print.top = r.top, m_print.right = r.right, m_print.bottom = r.bottom;
  BOOL16 result = TRUE;
  if (!(m_pApp && m_pApp->CANCELPRINTING())) {
    BOOL16 visible = TRUE;
    if (!GETPROPBOOLVAL(Object(), QzMemberId(kVisible), &visible)) visible = TRUE;
    if (visible) {
      CDC dc;
      dc.Attach(context->dc);
      if (context->attribDc) dc.SetAttribDC(context->attribDc);
      BOOL16 drawn = Draw(&dc);
      // Both contexts belong to the caller. They are taken out of the wrapper before it is
      // destroyed, since the destructor of a CDC deletes a context that is still attached.
      dc.ReleaseAttribDC();
      dc.Detach();
      // Draw returning FALSE is no failure here, so the result is nonzero either way.
      result = drawn ? drawn : TRUE;
    }
  }
  m_bPrinting = FALSE;
  return result;
}

BOOL16 CQzStdWnd::ADVISE(tagQZADVISEDATA* data) {
  BOOL16 r = CQZSTDOBJECT::ADVISE(data);
  // Only reports with this bit and a source matter. The source is compared with the picture and
  // the font, and each member holding it is stored again.
  if (data && (data->code & 0x8000) && data->source) {
    IQzObject* held = nullptr;
    for (LONG id : {kPicture, kFont}) {
      if (GETPROPOBJVAL(Object(), QzMemberId(id), &held) && held == data->source) RelinkProperty(id);
    }
    // A cursor made from the mouse icon doesn't follow changes in that picture, so it is built
    // anew, but only while the pointer kind is 12 and the icon is in use.
    SHORT pointer = 0;
    if (GETPROPOBJVAL(Object(), QzMemberId(kMouseIcon), &held) && held == data->source &&
        GETPROPI2VAL(Object(), QzMemberId(kMousePointer), &pointer) && pointer == 12)
      m_hCursor = CursorOfKind(12, held);
  }
  return r;
}

BOOL16 CQzStdWnd::GETBITMAP(QZBITMAPTYPE type, HBITMAP* bitmap) {
  // The object's own bitmap wins; the shared one, small or large by type, is only a fallback and
  // remains property of the shared resources.
  if (CQZSTDOBJECT::GETBITMAP(type, bitmap) && bitmap && *bitmap) return TRUE;
  if (!bitmap) return FALSE;
  *bitmap = type == QZBITMAP_DEFAULT ? Shared().small : Shared().large;
  return *bitmap ? TRUE : FALSE;
}

BOOL16 CQzStdWnd::GETCURSOR(HCURSOR* cursor) {
  if (!cursor) return FALSE;
  *cursor = Shared().cursor;
  return *cursor ? TRUE : FALSE;
}

BOOL16 CQzStdWnd::SETCONTAINER(DWORD flags, IQzObject* container, DWORD key) {
  if (!CQZSTDOBJECT::SETCONTAINER(flags, container, key)) return FALSE;
  // A null container means the object was taken out, and there is nothing to inherit.
  if (!container) return TRUE;
  IQzObject* source = container;
  SyncConverter();
  WORD index;
  SHORT own = 0;
  GETPROPI2VAL(Object(), QzMemberId(kScaleMode), &own);
  // A scale mode that was never chosen comes from the nearest container that has one, or from the
  // application object if none does. A chosen mode is kept, and the direct container then serves
  // as the source for the values below.
  if (CQZSTDOBJECT::ITEMINDEX(QZKIND_PROPERTY, QzMemberId(kScaleMode), &index) &&
      ISDEFAULTVALUE(Object(), QZKIND_PROPERTY, index)) {
    source = nullptr;
    IQzObject* at = container;
    while (at) {
      WORD i;
      if (at->ITEMINDEX(QZKIND_PROPERTY, QzMemberId(kScaleMode), &i)) {
        source = at;
        break;
      }
      IQzObject* up = nullptr;
      if (!at->GETCONTAINER(&up)) break;
      at = up;
    }
    if (!source) {
      IQzNameService* names = CQZOBJECTDLL::SERVICES().names;
      if (!names || !names->GETAPPOBJECT(&source)) source = nullptr;
    }
    SHORT theirs = 0;
    if (source && GETPROPI2VAL(source, QzMemberId(kScaleMode), &theirs) && theirs != own) {
      tagQZPROPDATA d = PropI2(theirs);
      // Marked as a default, so the inherited mode doesn't count as a choice of this object.
      d.wFlags = QZVF_AUTONAME;
      ITEMSET(QZKIND_PROPERTY, index, QzMember(&d));
    }
  }
  if (!source) source = container;
  // Copies one member from the source if this object still has the default and both sides have the
  // member. The value is converted to the expected type, flagged as a default again and set
  // through this class's ITEMSET, so the window hears it.
  auto inherit = [&](LONG id, VARTYPE vt, BYTE kind, BYTE options) {
    WORD own, theirs;
    if (!CQZSTDOBJECT::ITEMINDEX(QZKIND_PROPERTY, QzMemberId(id), &own) ||
        !ISDEFAULTVALUE(Object(), QZKIND_PROPERTY, own) || !source->ITEMINDEX(QZKIND_PROPERTY, QzMemberId(id), &theirs))
      return;
    tagQZMEMBER* value = nullptr;
    if (!source->ITEMGET(QZKIND_PROPERTY, theirs, &value) || !value) return;
    tagQZPROPDATA d;
    INITQZPROPDATA(&d);
    VariantCopy(&d.var, &value->prop.var);
    if (d.var.vt != vt) VariantChangeType(&d.var, &d.var, 0, vt);
    d.wFlags = QZVF_AUTONAME;
    d.bKind = kind;
    d.bOptions = options;
    ITEMSET(QZKIND_PROPERTY, own, QzMember(&d));
    VariantClear(&d.var);
  };
  inherit(kBackColor, VT_I4, QZVK_COLOR, QZWO_COMPARE);
  inherit(kAmbient100, VT_BOOL, 0, QZWO_COMPARE);
  return TRUE;
}

BOOL16 CQzStdWnd::LOAD(IStream* stream, tagQZSTREAMHEADER* streamHeader, tagQZOBJECTHEADER* objectHeader) {
  BOOL16 r = CQZSTDOBJECT::LOAD(stream, streamHeader, objectHeader);
  // The scale mode may have come from the stream, so the converter is refreshed before the loaded
  // units are turned into pixels.
  SyncConverter();
  tagQZRECT units{};
  if (GETPROPQZRECTVAL(Object(), QzMemberId(kUnitRect), &units)) {
    float values[4] = {units.x, units.y, units.width, units.height};
    for (int i = 0; i < 4; ++i) {
      WORD slot = 0;
      if (CQZSTDOBJECT::ITEMGETSLOT(QZKIND_PROPERTY, QzMemberId(kPixelLeft + i), &slot) && (slot & 0x2))
        SETPROPI2VAL(Object(), QzMemberId(kPixelLeft + i),
                     SHORT(m_pConverter->TOPIXELS(values[i], (i & 1) ? TRUE : FALSE)));
    }
  }
  return r;
}

BOOL16 CQzStdWnd::SAVE(IStream* stream) {
  // The reverse of LOAD: the units are brought in line with the current pixels before they go to
  // the stream. The writes go to the standard part's ITEMSET, so saving doesn't move the window.
  SyncConverter();
  tagQZDEVRECT pixels{};
  if (GETPROPQZDEVRECTVAL(Object(), QzMemberId(kPixelRect), &pixels)) {
    SHORT values[4] = {pixels.x, pixels.y, pixels.width, pixels.height};
    for (int i = 0; i < 4; ++i) {
      WORD index;
      if (!CQZSTDOBJECT::ITEMINDEX(QZKIND_PROPERTY, QzMemberId(kLeft + i), &index)) continue;
      tagQZPROPDATA d = PropR4(m_pConverter->FROMPIXELS(values[i], (i & 1) ? TRUE : FALSE), QZWO_COMPARE);
      CQZSTDOBJECT::ITEMSET(WORD(0x1001), index, QzMember(&d));
    }
  }
  return CQZSTDOBJECT::SAVE(stream);
}

BOOL16 CQzStdWnd::ONNEWOBJECT(tagQZCREATECONTEXT* context, BOOL16 copy) {
  SyncConverter();
  // A new object gets a font of its own unless the context forbids it with 0x40, it has no font
  // member, or a font is already there.
  if (!(context && (context->flags & 0x40)) && HasMember(kFont)) {
    IQzObject* font = nullptr;
    if (!GETPROPOBJVAL(Object(), QzMemberId(kFont), &font) || !font) {
      if (DERIVEFROMBUILTIN(QzNameOrId(kClassFont), nullptr, nullptr, &font) && font) {
        // owned by the member (no reference flag): nobody else holds the new font
        SETPROPOBJVAL(Object(), QzMemberId(kFont), font, 0);
        font->RELEASE();
      }
    }
  }
  if (context && (context->flags & 0x10)) {
    // The bit is cleared in the caller's context so that code receiving it afterwards doesn't
    // shift the object a second time.
    context->flags &= ~DWORD(0x10);
    OffsetFromApplication(Object());
  }
  return CQZSTDOBJECT::ONNEWOBJECT(context, copy);
}

BOOL16 CQzStdWnd::OffsetFromApplication(IQzObject* object) {
  IQzNameService* names = CQZOBJECTDLL::SERVICES().names;
  IQzObject* app = nullptr;
  if (!object || !names || !names->GETAPPOBJECT(&app) || !app) return FALSE;
  FLOAT dx = 0, dy = 0;
  SHORT appMode = 0;
  GETPROPR4VAL(app, QzMemberId(kAppOffsetX), &dx);
  GETPROPR4VAL(app, QzMemberId(kAppOffsetY), &dy);
  GETPROPI2VAL(app, QzMemberId(kScaleMode), &appMode);
  // The offsets are in the application's units, so the converter is switched over for two
  // conversions and then back. An offset worth 15 pixels moves a left edge of 50 to 65.
  WORD saved = m_pConverter->GETUNITS();
  m_pConverter->SETUNITS(appMode);
  LONG px = m_pConverter->TOPIXELS(dx, FALSE), py = m_pConverter->TOPIXELS(dy, TRUE);
  m_pConverter->SETUNITS(saved);
  SHORT left = 0, top = 0;
  GETPROPI2VAL(object, QzMemberId(kPixelLeft), &left);
  GETPROPI2VAL(object, QzMemberId(kPixelTop), &top);
  SETPROPI2VAL(object, QzMemberId(kPixelLeft), SHORT(left + px));
  SETPROPI2VAL(object, QzMemberId(kPixelTop), SHORT(top + py));
  return TRUE;
}

// ---------------------------------------------------------------------------
// Messages

LRESULT CQzStdWnd::WindowProc(UINT msg, WPARAM wp, LPARAM lp) { return OnWindowMessage(msg, wp, lp); }

LRESULT CQzStdWnd::OnWindowMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND: {
      if (IsIconic()) break;
      // Returning 1 claims the erase was done, which leaves what lies behind the window showing
      // through.
      if (m_bTransparent) return 1;
      HDC dc = HDC(wp);
      RECT clip{}, client{};
      GetClipBox(dc, &clip);
      GetClientRect(&client);
      // Only the overlap of the clip box and the client area is filled.
      RECT fill{};
      IntersectRect(&fill, &clip, &client);
      m_brush.DeleteObject();
      m_brush.CreateSolidBrush(m_background);
      // the brush pattern follows the top-level window below the root owner
      HWND top = m_hWnd, root = 0;
      if (m_pApp) m_pApp->GETOWNERHWND(&root);
      // GetParent gives the owner for a popup, so the climb passes owners as well as parents. It
      // stops below the application's owner window or where there is nothing further up.
      while (HWND up = ::GetParent(top)) {
        if (up == root) break;
        top = up;
      }
      RECT topRect{};
      ::GetWindowRect(top, &topRect);
      UnrealizeObject(m_brush);
      // Brush patterns repeat every 8 pixels, so only the remainder counts: a left edge at 103
      // gives an origin of 7. Sharing one origin lets the patterns of nested windows join without
      // a seam.
      SetBrushOrgEx(dc, int(topRect.left % 8), int(topRect.top % 8), nullptr);
      HGDIOBJ old = SelectObject(dc, m_brush);
      PatBlt(dc, fill.left, fill.top, fill.right - fill.left, fill.bottom - fill.top, PATCOPY);
      // A brush can't be deleted while it is selected, and the next erase deletes m_brush.
      SelectObject(dc, old);
      return 1;
    }
    case WM_PAINT: {
      if (IsIconic()) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_hWnd, &ps);
        SendMessage(WM_ICONERASEBKGND, WPARAM(dc), 0);
        HICON icon = 0;
        IQzObject* picture = nullptr;
        SHORT type = 0;
        ULONG_PTR handle = 0;
        // Only a picture of type 3 holds an icon handle; with anything else, or with none, the
        // default icon is drawn.
        if (GETPROPOBJVAL(Object(), QzMemberId(kIcon), &picture) && picture &&
            GETPROPI2VAL(picture, QZID_PICTURETYPE, &type) && type == 3 &&
            GETPROPU4VAL(picture, QZID_PICTUREHANDLE, &handle) && handle)
          icon = HICON(DWORD(handle));
        DrawIcon(dc, 0, 0, icon ? icon : GetDefaultIcon());
        EndPaint(m_hWnd, &ps);
        return 0;
      }
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(m_hWnd, &ps);
      CDC cdc;
      cdc.Attach(dc);
      BOOL16 drawn = Draw(&cdc);
      cdc.Detach();
      RECT painted = ps.rcPaint;
      BOOL erase = ps.fErase;
      EndPaint(m_hWnd, &ps);
      // EndPaint has marked the area as painted, so it is made invalid again; otherwise the
      // default procedure's own BeginPaint would get an empty area and draw nothing.
      if (!drawn) {
        RECT client{};
        GetClientRect(&client);
        IntersectRect(&painted, &painted, &client);
        ::InvalidateRect(m_hWnd, &painted, erase);
        return DefWindowProc(msg, wp, lp);
      }
      return 0;
    }
    case WM_QUERYDRAGICON: {
      IQzObject* picture = nullptr;
      SHORT type = 0;
      ULONG_PTR handle = 0;
      if (GETPROPOBJVAL(Object(), QzMemberId(kIcon), &picture) && picture &&
          GETPROPI2VAL(picture, QZID_PICTURETYPE, &type) && type == 3 &&
          GETPROPU4VAL(picture, QZID_PICTUREHANDLE, &handle))
        return LRESULT(handle);
      return LRESULT(GetDefaultIcon());
    }
    case WM_SETCURSOR:
      // Outside run mode, or with no cursor chosen, the default handling picks the shape.
      if (IsRunMode() && m_hCursor) {
        ::SetCursor(m_hCursor);
        return TRUE;
      }
      break;
    case WM_MOUSEACTIVATE:
      if (IsRunMode()) ::SetFocus(m_hWnd);
      break;
    case WM_MOVE: {
      LRESULT r = CWnd::WindowProc(msg, wp, lp);
      // A transparent window shows what is behind it, and that has changed with the move, so it is
      // redrawn.
      if (GetExStyle() & WS_EX_TRANSPARENT) {
        Invalidate(FALSE);
        ::SetWindowPos(m_hWnd, 0, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
      }
      return r;
    }
    case WM_SYSCOLORCHANGE: {
      LONG colour = 0;
      // The stored value is an index and stays the same, but the colour behind it may differ.
      // Applying it again looks it up and repaints without storing anything.
      if (GETPROPI4VAL(Object(), QzMemberId(kBackColor), &colour) && (colour & 0x80000000)) {
        tagQZPROPDATA d;
        INITQZPROPDATA(&d);
        d.var.vt = VT_I4;
        d.var.lVal = colour;
        ApplyStockProperty(QZKIND_PROPERTY, kBackColor, &d);
      }
      break;
    }
    case WM_WINDOWPOSCHANGED: {
      LRESULT r = CWnd::WindowProc(msg, wp, lp);
      auto* pos = reinterpret_cast<const WINDOWPOS*>(lp);
      // The rectangle of a minimised or maximised window is temporary and must not overwrite the
      // stored one.
      if (!pos || IsIconic() || ::IsZoomed(m_hWnd)) return r;
      RECT now{pos->x, pos->y, pos->x + pos->cx, pos->y + pos->cy};
      UINT f = pos->flags & (SWP_NOSIZE | SWP_NOMOVE);
      // The move came from ApplyStockProperty, which takes care of the members itself, so only the
      // last known rectangle is updated.
      if (m_wRectGuard) {
        if (!(f & SWP_NOMOVE)) m_lastRect.left = now.left, m_lastRect.top = now.top;
        if (!(f & SWP_NOSIZE)) m_lastRect.right = m_lastRect.left + pos->cx, m_lastRect.bottom = m_lastRect.top + pos->cy;
        return r;
      }
      BOOL saved = m_bOwnMove;
      // The member writes below lead back to ApplyStockProperty; this flag stops it from moving
      // the window again.
      m_bOwnMove = TRUE;
      RECT last = m_lastRect;
      if (!(f & SWP_NOMOVE)) {
        // Inside a host the window's position is relative to that host and is not written to the
        // object's members.
        if (!m_pHost || m_pHost == Object()) {
          if (now.left != last.left) SETPROPI2VAL(Object(), QzMemberId(kPixelLeft), SHORT(now.left));
          if (now.top != last.top) SETPROPI2VAL(Object(), QzMemberId(kPixelTop), SHORT(now.top));
        }
        // Right and bottom shift before left and top are replaced, as the difference is needed.
        // For (10, 10, 110, 60) moved to x = 30, right becomes 130 and the width stays 100.
        m_lastRect.right += now.left - m_lastRect.left;
        m_lastRect.bottom += now.top - m_lastRect.top;
        m_lastRect.left = now.left, m_lastRect.top = now.top;
      }
      if (!(f & SWP_NOSIZE)) {
        if (pos->cx != last.right - last.left) SETPROPI2VAL(Object(), QzMemberId(kPixelWidth), SHORT(pos->cx));
        if (pos->cy != last.bottom - last.top) SETPROPI2VAL(Object(), QzMemberId(kPixelHeight), SHORT(pos->cy));
        m_lastRect.right = m_lastRect.left + pos->cx;
        m_lastRect.bottom = m_lastRect.top + pos->cy;
      }
      m_bOwnMove = saved;
      return r;
    }
    case WM_DESTROY:
      // Must happen while the window still exists, since revoking a drop target needs a valid
      // handle.
      RegisterDropTarget(FALSE);
      break;
    case WM_DROPFILES:
      DropFiles(HDROP(wp));
      return 0;
  }
  return CWnd::WindowProc(msg, wp, lp);
}

// ---------------------------------------------------------------------------
// The drawing context

CQzStdWndDC::CQzStdWndDC(CQzStdWnd* object, CWnd* other) {
  // While the object prints, its print context is used and the other window is ignored. If no
  // attribute context was given, the output context answers the queries as well.
  if (object && object->IsPrinting()) {
    m_printing = true;
    Attach(object->PrintContext().dc);
    SetAttribDC(object->PrintContext().attribDc ? object->PrintContext().attribDc : object->PrintContext().dc);
    return;
  }
  // The other window takes precedence over the object's. With neither, no context is attached and
  // the destructor has nothing to release.
  m_window = other ? other->m_hWnd : (object ? object->m_hWnd : 0);
  if (m_window) Attach(::GetDC(m_window));
}

CQzStdWndDC::~CQzStdWndDC() {
  // The print contexts belong to whoever called PRINT, so they are only detached.
  if (m_printing) {
    ReleaseAttribDC();
    Detach();
    return;
  }
  // A context from GetDC must go back through ReleaseDC; detaching first keeps the base destructor
  // from deleting it.
  HDC dc = Detach();
  if (m_window && dc) ::ReleaseDC(m_window, dc);
}
