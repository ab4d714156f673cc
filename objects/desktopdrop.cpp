// The desktop as a drop and draw target: a drop or a drawn rectangle there
// makes a new page with a copy or derivation of the object, or a new view of
// a database server.
#include "qzdropservice.h"

#include "qzextifaces.h"
#include "qzobjdll.h"
#include "qzobjhelp.h"
#include "qzref.h"

namespace {

constexpr DWORD kDesktopObject = 0x0800;
const char kDesktopClass[] = "CQzDesktopDrop";

void ShowErrors() {
  if (IQzService* service = CQZOBJECTDLL::SERVICES().service) service->DISPLAYERRORS();
}

tagQZINITCONTEXT InitAt(LONG left, LONG top, LONG right, LONG bottom) {
  tagQZINITCONTEXT init{};
  init.left = left, init.top = top, init.right = right, init.bottom = bottom;
  return init;
}

// A view made for a server: the view's new page goes with it when the view
// refuses the server.
void DeleteMadeView(IQzObject* view) {
  IQzObject* page = nullptr;
  if (view->GETCONTAINER(&page) && page && ISDERIVEDFROM(page, QzNameOrId(WORD(QZCLASS_PAGE)))) page->DELETE(1);
  else view->DELETE(1);
}

}  // namespace

bool QzDesktopAccepts(IQzObject* object) {
  return object && ((object->GETFLAGS() & kDesktopObject) || ISQUELMAROBJECT(object, nullptr));
}

// Drop target --------------------------------------------------------------------------------

CQZDESKTOPDROPTARGET::CQZDESKTOPDROPTARGET() : CQZSTDDROPTARGET(nullptr) {}

HRESULT CQZDESKTOPDROPTARGET::DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) {
  DWORD allowed = effect ? *effect : 0;
  CQZSTDDROPTARGET::DragEnter(data, keys, pt, effect);
  IQzObject* object = GETDRAGGEDOBJECT(data);
  // what the drag may do here, whatever keys are held later
  m_dwEffect = QzDesktopAccepts(object) ? allowed : 0;
  DWORD answer = (keys & MK_CONTROL) ? m_dwEffect & QZEFFECT_COPY : m_dwEffect & QZDESKTOP_EFFECTS;
  if (effect) *effect = answer;
  return S_OK;
}

HRESULT CQZDESKTOPDROPTARGET::DragOver(DWORD keys, POINTL pt, DWORD* effect) {
  DWORD answer = (keys & MK_CONTROL) ? m_dwEffect & QZEFFECT_COPY : m_dwEffect & QZDESKTOP_EFFECTS;
  if (effect) *effect = answer;
  return CQZSTDDROPTARGET::DragOver(keys, pt, effect);
}

HRESULT CQZDESKTOPDROPTARGET::Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) {
  if (!effect) return E_INVALIDARG;
  // Inside the drag loop the effect is the last one answered; the drop
  // service's second Drop, after the verb popup, brings the chosen one.
  DWORD e = m_bLooping ? ((keys & MK_CONTROL) ? m_dwEffect & QZEFFECT_COPY : m_dwEffect & QZDESKTOP_EFFECTS) : *effect;
  CQZSTDDROPTARGET::Drop(data, keys, pt, effect);
  IQzObject* object = QzObjectFromDropId(m_hDropped);
  auto fail = [&](HRESULT status) {
    ShowErrors();
    *effect = 0;
    return status;
  };
  if (!object) return fail(E_FAIL);
  if (ISQUELMAROBJECT(object, nullptr) && (e & QZEFFECT_CREATE)) e = QZEFFECT_VIEW | QZEFFECT_VIEW2;
  if (!(e & QZDESKTOP_EFFECTS) || !QzDesktopAccepts(object)) return fail(E_INVALIDARG);
  if (ISMULTIPLEEFFECT(e)) {
    if (!(keys & MK_CONTROL)) {
      *effect = e & QZDESKTOP_EFFECTS;  // the drop service asks the user and drops again
      return S_OK;
    }
    e = QZEFFECT_COPY;
  }
  IQzDropService* drop = CQZOBJECTDLL::SERVICES().drop;
  if (!drop) return fail(E_FAIL);
  tagQZCREATECONTEXT create{0x8, 0};
  tagQZINITCONTEXT init = InitAt(pt.x, pt.y, pt.x, pt.y);
  if (!(e & (QZEFFECT_VIEW | QZEFFECT_VIEW2))) {
    if (!drop->DODROPEFFECT(object, e | QZEFFECT_CREATE, &create, &init, nullptr)) return fail(E_FAIL);
  } else {
    IQzNameService* names = CQZOBJECTDLL::SERVICES().names;
    IQzObject* viewClass = nullptr;
    WORD cls = (e & QZEFFECT_VIEW) ? QZCLASS_VIEWSITE : QZCLASS_VIEWSITE2;
    if (!names || !names->GETBUILTIN(QzNameOrId(cls), &viewClass) || !viewClass) return fail(E_FAIL);
    IQzObject* view = nullptr;
    if (!drop->DODROPEFFECT(viewClass, QZEFFECT_DERIVE | QZEFFECT_CREATE, &create, &init, &view) || !view)
      return fail(E_FAIL);
    IQzControl* control = nullptr;
    bool taken = view->QUERYINTERFACE(IID_IQzControl, reinterpret_cast<void**>(&control)) == S_OK && control &&
                 control->ASSIGNOBJECT(object);
    if (control) control->RELEASE();
    if (!taken) {
      DeleteMadeView(view);
      return fail(E_FAIL);
    }
  }
  *effect = e;
  return S_OK;
}

// Draw target --------------------------------------------------------------------------------

CQZDESKTOPDRAWTARGET::CQZDESKTOPDRAWTARGET() : CQZSTDDRAWTARGET(nullptr) {}

BOOL16 CQZDESKTOPDRAWTARGET::DRAWENTER(IQzObject* object, DWORD flags, POINT point, DWORD* effect) {
  CQZSTDDRAWTARGET::DRAWENTER(object, flags, point, effect);
  if (effect && (!object || !(object->GETFLAGS() & kDesktopObject))) *effect = 0;
  return TRUE;
}

BOOL16 CQZDESKTOPDRAWTARGET::DRAWSTART(IQzObject* object, DWORD flags, POINT point, DWORD* effect) {
  CQZSTDDRAWTARGET::DRAWSTART(object, flags, point, effect);
  return DRAWENTER(object, flags, point, effect);
}

BOOL16 CQZDESKTOPDRAWTARGET::DRAWEND(DWORD flags, RECT* rect, DWORD* effect) {
  if (!effect || !rect) return FALSE;
  DWORD e = *effect;
  if (ISMULTIPLEEFFECT(e)) {
    if (!(flags & MK_CONTROL)) {
      *effect = e & (QZEFFECT_COPY | QZEFFECT_DERIVE);  // the drag-draw asks and ends again
      return TRUE;
    }
    e = QZEFFECT_COPY;
  }
  if (e & (QZEFFECT_COPY | QZEFFECT_DERIVE)) {
    IQzDropService* drop = CQZOBJECTDLL::SERVICES().drop;
    tagQZCREATECONTEXT create{0x8, 0};
    tagQZINITCONTEXT init = InitAt(rect->left, rect->top, rect->right, rect->bottom);
    if (!drop || !m_pObject || !drop->DODROPEFFECT(m_pObject, e | QZEFFECT_CREATE, &create, &init, nullptr)) {
      ShowErrors();
      *effect = 0;
      return FALSE;
    }
  } else {
    e = 0;
  }
  *effect = e;
  return TRUE;
}

// The desktop window -------------------------------------------------------------------------

BOOL CQzDesktopDropWnd::CreateDesktop() {
  CQZOBJECTDLL* module = QzGetModule();
  HINSTANCE inst = module ? module->GetInstanceHandle() : 0;
  WNDCLASS wc{};
  if (!GetClassInfo(inst, kDesktopClass, &wc)) {
    wc = WNDCLASS{};
    wc.lpfnWndProc = QzAfxWndProc;
    wc.hInstance = inst;
    wc.lpszClassName = kDesktopClass;
    if (!RegisterClass(&wc)) return FALSE;
  }
  return CreateEx(0, kDesktopClass, "", WS_POPUP | WS_VISIBLE, -20, -20, 0, 0, 0, 0, nullptr);
}

void CQzDesktopDropWnd::SHOW() {
  RECT rc{};
  if (!::GetWindowRect(::GetDesktopWindow(), &rc))
    rc = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  ::SetWindowPos(m_hWnd, HWND_BOTTOM, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_NOACTIVATE | SWP_NOREDRAW);
}

void CQzDesktopDropWnd::HIDE() { ::MoveWindow(m_hWnd, -20, -20, 0, 0, TRUE); }
