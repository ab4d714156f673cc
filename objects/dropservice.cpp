// CQZDROPSERVICE: identity and counting, the drag of an object, the mouse
// tracker, the draw-target registrations and the object cursors.
#include "qzdropservice.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "qzeh.h"
#include "qzobjdll.h"
#include "qzobjectapp.h"
#include "qzobjhelp.h"
#include "qzref.h"

namespace {

// The one shared service. This pointer holds no reference; the destructor clears it, so the next
// GETDROPSERVICE builds a new service.
CQZDROPSERVICE* g_instance = nullptr;

const char kDrawHi[] = "IQzDrawTargetHi";
const char kDrawLo[] = "IQzDrawTargetLo";

IQzApplication* Application() {
  IQzNameService* names = CQZOBJECTDLL::SERVICES().names;
  IQzApplication* app = nullptr;
  if (!names || !names->GETAPPINTERFACE(&app)) return nullptr;
  return app;
}

void ClearStatusText() {
  if (IQzApplication* app = Application()) app->SETMAINSTATUSTEXT("");
}

void ShowErrors() {
  if (IQzService* service = CQZOBJECTDLL::SERVICES().service) service->DISPLAYERRORS();
}

HINSTANCE LibraryInstance() {
  CQZOBJECTDLL* module = QzGetModule();
  return module ? module->GetInstanceHandle() : 0;
}

// A service reference for the time a hook procedure runs.
struct HookHold {
  CQZDROPSERVICE* service;
  // The hook procedure gets no context pointer, so it finds the service through the global. The
  // reference keeps a RELEASE elsewhere from deleting it before the procedure ends; with no
  // service the hold is empty.
  HookHold() : service(g_instance) {
    if (service) service->ADDREF();
  }
  ~HookHold() {
    if (service) service->RELEASE();
  }
};

}  // namespace

// Creates the service on first use and adds a reference on each call, which the caller must
// RELEASE. Null means out of memory.
IQzDropService* GETDROPSERVICE() {
  if (!g_instance) g_instance = new (std::nothrow) CQZDROPSERVICE();
  if (!g_instance) return nullptr;
  g_instance->ADDREF();
  return g_instance;
}

BOOL16 QzGetDropService(IQzDropService** out) {
  if (!out) return FALSE;
  *out = GETDROPSERVICE();
  return *out ? TRUE : FALSE;
}

CQZDROPSERVICE::CQZDROPSERVICE()
    : m_cfObject(WORD(RegisterClipboardFormat("ZT Object"))),
      m_cfDescriptor(WORD(RegisterClipboardFormat("ZT Object Descriptor"))) {}

CQZDROPSERVICE::~CQZDROPSERVICE() {
  if (m_pDragDraw) {
    m_pDragDraw->ENDDRAGDRAW();
    m_pDragDraw->DestroyWindow();
    delete m_pDragDraw;
  }
  delete m_pDesktopDraw;
  if (m_pDesktopWnd) {
    m_pDesktopWnd->DestroyWindow();
    delete m_pDesktopWnd;
  }
  delete m_pDesktopDrop;
  Announce(nullptr);
  if (m_hHook) UnhookWindowsHookEx(m_hHook);
  if (m_hDefaultCursor) DestroyCursor(m_hDefaultCursor);
  if (g_instance == this) g_instance = nullptr;
}

HRESULT CQZDROPSERVICE::QUERYINTERFACE(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IQzDropService)) return E_NOINTERFACE;
  *out = static_cast<IQzDropService*>(this);
  ADDREF();
  return S_OK;
}

ULONG CQZDROPSERVICE::ADDREF() { return ++m_cRef; }

ULONG CQZDROPSERVICE::RELEASE() {
  if (m_cRef == 0) return 0;
  WORD count = --m_cRef;
  if (count == 0) delete this;
  return count;
}

void CQZDROPSERVICE::Announce(IDropTarget* target) {
  // AddRef comes first: announcing the same target again while this holds its last reference would
  // otherwise destroy it before it is stored.
  if (target) target->AddRef();
  if (m_pTarget) m_pTarget->Release();
  m_pTarget = target;
}

// The drag -----------------------------------------------------------------------------------

HRESULT CQZDROPSERVICE::DODRAGDROP(IQzObject* object, IDropSource* source, DWORD allowed, DWORD* effect, POINT start) {
  if (!effect) return E_INVALIDARG;
  *effect = 0;
  if (!source) return E_INVALIDARG;
  if (m_pData) return E_UNEXPECTED;  // one drag at a time
  // Code run during the drag may release the service, so it holds itself until the method returns.
  QzRef<IQzDropService> hold = QzRef<IQzDropService>::Share(this);
  m_pSource = source;
  m_pObject = object;
  m_start[0] = SHORT(start.x), m_start[1] = SHORT(start.y);
  m_pData = new (std::nothrow) CQZDROPDATAOBJECT(this);
  if (!m_pData || !MakeDesktopDrop()) {
    if (m_pData) m_pData->Release();
    m_pData = nullptr;
    m_pSource = nullptr, m_pObject = nullptr;
    return E_OUTOFMEMORY;
  }
  HRESULT result = S_OK;
  if (RegisterDragDrop(m_pDesktopWnd->m_hWnd, m_pDesktopDrop) == S_OK) {
    m_pDesktopWnd->SHOW();
    // Errors left from before are cleared, so that the count tested after the loop covers this
    // drag alone.
    EH_StackReset();
    // The tracker records where the button is released; that point places the popup and the
    // delayed drop below.
    SETMOUSETRACKER(0);
    m_pDesktopDrop->m_bLooping = true;
    DWORD got = 0;
    HRESULT hr = DoDragDrop(m_pData, source, allowed, &got);
    m_pDesktopDrop->m_bLooping = false;
    CLEARMOUSETRACKER();
    m_pDesktopWnd->HIDE();
    RevokeDragDrop(m_pDesktopWnd->m_hWnd);
    ClearStatusText();
    // A cancelled drag is no failure here: OLE reports it with a success code, so the result stays
    // S_OK.
    if (FAILED(hr) || EH_GetNumErrors() > 0) {
      result = E_FAIL;
    } else {
      *effect = got;
      // More than one effect left means the choice is still open. The user picks from the popup,
      // and the target announced through SetData then gets Drop with that choice at the release
      // point.
      if (m_pTarget && ISMULTIPLEEFFECT(got)) {
        DWORD chosen = got;
        VERBPOPUP(&chosen, 4, TrackedPoint());
        POINTL pt{m_tracked[0], m_tracked[1]};
        // held: the popup may run code that lets the target go
        QzRef<IDropTarget> target = QzRef<IDropTarget>::Share(m_pTarget);
        result = target->Drop(m_pData, 0, pt, &chosen);
        *effect = chosen;
      }
    }
  }
  // The target, the data object and the borrowed pointers last for one drag only; a null m_pData
  // is what lets the next drag start.
  Announce(nullptr);
  m_pData->Release();
  m_pData = nullptr;
  m_pSource = nullptr, m_pObject = nullptr;
  if (FAILED(result)) {
    *effect = 0;
    ShowErrors();
  }
  return result;
}

HRESULT CQZDROPSERVICE::DODRAGDROP(IQzObject* object, IDropSource* source, DWORD allowed, DWORD* effect) {
  return DODRAGDROP(object, source, allowed, effect, POINT{-1, -1});
}

// Mouse tracker ------------------------------------------------------------------------------

LRESULT CALLBACK QZDROPHOOKPROC(int code, WPARAM wp, LPARAM lp) {
  HookHold hold;
  // A negative code must only be passed on. Only button releases are recorded, so the point does
  // not follow the mouse while it moves.
  if (code >= 0 && hold.service && (wp == WM_LBUTTONUP || wp == WM_RBUTTONUP) && lp)
    hold.service->TrackRelease(reinterpret_cast<MOUSEHOOKSTRUCT*>(lp)->pt);
  return CallNextHookEx(hold.service ? hold.service->TrackerHook() : 0, code, wp, lp);
}

void CQZDROPSERVICE::TrackRelease(POINT pt) {
  m_tracked[0] = SHORT(pt.x);
  m_tracked[1] = SHORT(pt.y);
}

BOOL16 CQZDROPSERVICE::SETMOUSETRACKER(HBITMAP, POINT, BOOL16 hide) {
  if (m_hHook) return FALSE;
  POINT pt{};
  GetCursorPos(&pt);
  TrackRelease(pt);
  // Thread 0 hooks every thread on the desktop, which requires a procedure that lives in a DLL,
  // hence the module handle.
  m_hHook = SetWindowsHookEx(WH_MOUSE, QZDROPHOOKPROC, GetModuleHandle("QZOBSERV.DLL"), 0);
  if (!m_hHook) return FALSE;
  m_bTrackerHid = hide != 0;
  // ShowCursor keeps a counter, so this hide must be matched by exactly one show, which
  // CLEARMOUSETRACKER does.
  if (hide) ShowCursor(FALSE);
  return TRUE;
}

BOOL16 CQZDROPSERVICE::SETMOUSETRACKER(HBITMAP bitmap) { return SETMOUSETRACKER(bitmap, POINT{-16, -16}, FALSE); }

BOOL16 CQZDROPSERVICE::CLEARMOUSETRACKER() {
  if (!m_hHook) return FALSE;
  UnhookWindowsHookEx(m_hHook);
  m_hHook = 0;
  // only a tracker that hid the cursor shows it again
  if (m_bTrackerHid) ShowCursor(TRUE);
  m_bTrackerHid = false;
  return TRUE;
}

// Draw-target registrations ------------------------------------------------------------------

// The registration takes no reference: the service issues ids of its own
// and keeps the target beside its window.
BOOL16 CQZDROPSERVICE::REGISTERDRAGDRAW(HWND window, IQzDrawTarget* target) {
  if (!IsWindow(window) || !target) return FALSE;
  // Revoking first keeps at most one registration a window; a new target replaces the old one.
  REVOKEDRAGDRAW(window);
  // registrations of windows that went away without revoking are dropped
  m_drawIds.erase(std::remove_if(m_drawIds.begin(), m_drawIds.end(),
                                 [](const DrawRegistration& r) { return !IsWindow(r.window); }),
                  m_drawIds.end());
  DWORD id = ++m_nextDrawId;
  // After the counter wraps, 0 is skipped, because a window without the properties also reads as
  // id 0.
  if (!id) id = ++m_nextDrawId;
  if (!SetProp(window, kDrawHi, HANDLE(HIWORD(id))) || !SetProp(window, kDrawLo, HANDLE(LOWORD(id)))) {
    RemoveProp(window, kDrawHi);
    RemoveProp(window, kDrawLo);
    return FALSE;
  }
  m_drawIds.push_back(DrawRegistration{window, id, target});
  return TRUE;
}

BOOL16 CQZDROPSERVICE::REVOKEDRAGDRAW(HWND window) {
  // The properties can only be taken from a live window, but the list entry is removed for a dead
  // one too.
  if (IsWindow(window)) {
    RemoveProp(window, kDrawHi);
    RemoveProp(window, kDrawLo);
  }
  for (auto it = m_drawIds.begin(); it != m_drawIds.end(); ++it)
    if (it->window == window) {
      m_drawIds.erase(it);
      return TRUE;
    }
  return FALSE;
}

IQzDrawTarget* CQZDROPSERVICE::DrawTargetOf(HWND window) const {
  if (!IsWindow(window)) return nullptr;
  // Joins the halves again: 0x0001 and 0x2345 give 0x00012345. The list must hold the same id for
  // the window, so a reused window handle without the properties finds nothing.
  DWORD id = DWORD(GetProp(window, kDrawHi)) << 16 | (DWORD(GetProp(window, kDrawLo)) & 0xFFFF);
  // only an id issued here for this very window counts
  for (const DrawRegistration& r : m_drawIds)
    if (r.window == window && r.id == id) return r.target;
  return nullptr;
}

// Cursors ------------------------------------------------------------------------------------

namespace {
// The AND and XOR masks of a 32 x 32 cursor, 4 bytes a row.
bool CursorMasks(HCURSOR cursor, BYTE masks[256], POINT* hot) {
  ICONINFO info{};
  if (!cursor || !GetIconInfo(cursor, &info)) return false;
  BITMAP bm{};
  // A monochrome mask holds the AND rows above the XOR rows, so 32 by 32 reads as 64 rows of 4
  // bytes, 256 in all. A colour cursor, whose mask has only 32 rows, is refused.
  bool ok = GetObject(info.hbmMask, sizeof bm, &bm) && bm.bmWidth == 32 && bm.bmHeight == 64 &&
            GetBitmapBits(info.hbmMask, 256, masks) == 256;
  // GetIconInfo makes new bitmaps that the caller must delete, whether the masks were usable or
  // not.
  DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (hot) *hot = POINT{LONG(info.xHotspot), LONG(info.yHotspot)};
  return ok;
}
}  // namespace

BOOL16 CQZDROPSERVICE::MERGECURSORS(HCURSOR first, HCURSOR second, HCURSOR* merged) {
  if (!merged) return FALSE;
  *merged = 0;
  // Bytes 0 to 127 are the AND mask and 128 to 255 the XOR mask, so the first byte replaced in the
  // XOR mask is 128 + 16 * 4 + 2 = 194. The hot spot comes from the first cursor alone.
  BYTE a[256], b[256];
  POINT hot{};
  if (!CursorMasks(first, a, &hot) || !CursorMasks(second, b, nullptr)) return FALSE;
  // the lower-right quadrant (rows 16-31, bytes 2 and 3) shows the second cursor
  for (int mask = 0; mask < 2; ++mask)
    for (int row = 16; row < 32; ++row)
      for (int byte = 2; byte < 4; ++byte) a[mask * 128 + row * 4 + byte] = b[mask * 128 + row * 4 + byte];
  *merged = CreateCursor(LibraryInstance(), int(hot.x), int(hot.y), 32, 32, a, a + 128);
  return *merged ? TRUE : FALSE;
}

BOOL16 CQZDROPSERVICE::CREATEOBJECTCURSOR(HCURSOR cursor, IQzObject* object, HCURSOR* merged) {
  if (!merged) return FALSE;
  *merged = 0;
  HCURSOR own = 0;
  if (!object || !object->GETCURSOR(&own)) own = 0;
  if (!own) {
    if (!m_hDefaultCursor) {
      IQzService* service = CQZOBJECTDLL::SERVICES().service;
      // The default cursor is loaded once and kept for the destructor to destroy. If loading
      // fails, the zero handle makes MERGECURSORS return FALSE.
      if (!service || !service->LOADCURSOR(QZCURSOR_OBJECT, &m_hDefaultCursor)) m_hDefaultCursor = 0;
    }
    own = m_hDefaultCursor;
  }
  return MERGECURSORS(cursor, own, merged);
}

BOOL16 CQZDROPSERVICE::CREATEOBJECTCURSOR(QzNameOrId cursorResource, IQzObject* object, HCURSOR* cursor) {
  if (!cursor) return FALSE;
  *cursor = 0;
  IQzService* service = CQZOBJECTDLL::SERVICES().service;
  HCURSOR loaded = 0;
  if (!cursorResource.isId() || !service || !service->LOADCURSOR(cursorResource.id(), &loaded) || !loaded)
    return FALSE;
  BOOL16 ok = CREATEOBJECTCURSOR(loaded, object, cursor);
  // The merged cursor has its own masks, so the loaded one is no longer needed, whether the merge
  // worked or not.
  DestroyCursor(loaded);
  return ok;
}

// Delegated to the windows of the service ----------------------------------------------------

BOOL16 CQZDROPSERVICE::DODRAGDRAW(IQzObject* object, DWORD effects) {
  if (!MakeDragDrawWindow() || !MakeDesktopDraw()) {
    ENDDRAGDRAW();
    return FALSE;
  }
  return m_pDragDraw->DODRAGDRAW(object, effects);
}

BOOL16 CQZDROPSERVICE::ENDDRAGDRAW() { return m_pDragDraw ? m_pDragDraw->ENDDRAGDRAW() : TRUE; }

BOOL16 CQZDROPSERVICE::VERBPOPUP(DWORD* effects, DWORD flags, POINT point, IQzObject* object, WORD count,
                                 const LONG* ids) {
  // The popup belongs to the drag-draw window, so a popup alone creates it too.
  if (!MakeDragDrawWindow()) return FALSE;
  return m_pDragDraw->VERBPOPUP(effects, flags, point, object, count, ids);
}
BOOL16 CQZDROPSERVICE::VERBPOPUP(DWORD* effects, DWORD flags, POINT point, IQzObject* object) {
  return VERBPOPUP(effects, flags, point, object, 0, nullptr);
}
BOOL16 CQZDROPSERVICE::VERBPOPUP(DWORD* effects, DWORD flags, POINT point) {
  return VERBPOPUP(effects, flags, point, nullptr, 0, nullptr);
}

bool CQZDROPSERVICE::MakeDragDrawWindow() {
  if (m_pDragDraw) return true;
  m_pDragDraw = new (std::nothrow) CQzDragDrawWnd(this);
  if (m_pDragDraw && m_pDragDraw->CreateHidden()) return true;
  // A half-made window is not kept, so the next call starts afresh.
  delete m_pDragDraw;
  m_pDragDraw = nullptr;
  return false;
}

bool CQZDROPSERVICE::MakeDesktopWindow() {
  if (m_pDesktopWnd) return true;
  m_pDesktopWnd = new (std::nothrow) CQzDesktopDropWnd();
  if (m_pDesktopWnd && m_pDesktopWnd->CreateDesktop()) return true;
  delete m_pDesktopWnd;
  m_pDesktopWnd = nullptr;
  return false;
}

bool CQZDROPSERVICE::MakeDesktopDrop() {
  // The target is kept even when the window fails; a later call then only has to make the window.
  if (!m_pDesktopDrop) m_pDesktopDrop = new (std::nothrow) CQZDESKTOPDROPTARGET();
  return MakeDesktopWindow() && m_pDesktopDrop;
}

bool CQZDROPSERVICE::MakeDesktopDraw() {
  if (!m_pDesktopDraw) m_pDesktopDraw = new (std::nothrow) CQZDESKTOPDRAWTARGET();
  return MakeDesktopWindow() && m_pDesktopDraw;
}
