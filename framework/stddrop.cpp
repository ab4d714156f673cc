// The standard drop source, drop target and draw target.
#include "qzstddrop.h"

#include <cstring>

#include "qzobjdll.h"

BOOL16 ISMULTIPLEEFFECT(DWORD effects) {
  effects &= ~QZEFFECT_SCROLL;
  return (effects & (effects - 1)) ? TRUE : FALSE;
}

IQzObject* QzObjectFromDropId(DWORD id) {
  IUnknown* unknown = id ? QzInterfaceFromId(id) : nullptr;
  IQzObject* object = nullptr;
  if (!unknown || FAILED(unknown->QueryInterface(IID_IQzObject, reinterpret_cast<void**>(&object))) || !object)
    return nullptr;
  object->RELEASE();  // the registry keeps its own reference while the id lives
  return object;
}

namespace {

FORMATETC ObjectFormat(WORD format) {
  FORMATETC f{};
  f.cfFormat = format;
  return f;
}

// Counting of a part: the outer's answer when there is one, else the own count.
ULONG Counted(IUnknown* outer, WORD& count, bool add) {
  if (add) ++count;
  else if (count) --count;
  if (outer) return add ? outer->AddRef() : outer->Release();
  return count;
}

}  // namespace

// Drop source -------------------------------------------------------------------------------

CQZSTDDROPSOURCE::CQZSTDDROPSOURCE(IUnknown* outer) : CQZSTDDROPSOURCE(outer, nullptr) {}

CQZSTDDROPSOURCE::CQZSTDDROPSOURCE(IUnknown* outer, IQzObject* object)
    : m_pOuter(outer), m_pObject(object), m_hCursor{}, m_cRef(0) {}

CQZSTDDROPSOURCE::~CQZSTDDROPSOURCE() {
  for (HCURSOR& c : m_hCursor)
    if (c) DestroyCursor(c), c = 0;
}

HRESULT CQZSTDDROPSOURCE::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return m_pOuter ? m_pOuter->QueryInterface(iid, out) : E_NOINTERFACE;
}
ULONG CQZSTDDROPSOURCE::AddRef() { return Counted(m_pOuter, m_cRef, true); }
ULONG CQZSTDDROPSOURCE::Release() { return Counted(m_pOuter, m_cRef, false); }

HRESULT CQZSTDDROPSOURCE::QueryContinueDrag(BOOL escape, DWORD keys) {
  if (escape) return DRAGDROP_S_CANCEL;
  if (!(keys & (MK_LBUTTON | MK_RBUTTON))) return DRAGDROP_S_DROP;
  return S_OK;
}

HRESULT CQZSTDDROPSOURCE::GiveFeedback(DWORD effect) {
  if (m_pObject) {
    if (HCURSOR c = GETEFFECTCURSOR(effect)) SetCursor(c);
    return S_OK;
  }
  if (!effect || (effect & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK))) return DRAGDROP_S_USEDEFAULTCURSORS;
  SetCursor(LoadCursor(0, IDC_ARROW));
  return S_OK;
}

HCURSOR CQZSTDDROPSOURCE::GETEFFECTCURSOR(DWORD effect) {
  static const WORD kCursor[5] = {QZCURSOR_NONE, QZCURSOR_OTHER, QZCURSOR_MOVE, QZCURSOR_COPY, QZCURSOR_LINK};
  int slot = 1;
  if (!effect) slot = 0;
  else if (effect & DROPEFFECT_COPY) slot = 3;
  else if (effect & DROPEFFECT_MOVE) slot = 2;
  else if (effect & DROPEFFECT_LINK) slot = 4;
  if (!m_hCursor[slot]) {
    IQzDropService* drop = CQZOBJECTDLL::SERVICES().drop;
    HCURSOR made = 0;
    if (drop && drop->CREATEOBJECTCURSOR(QzNameOrId(kCursor[slot]), m_pObject, &made)) m_hCursor[slot] = made;
  }
  return m_hCursor[slot];
}

// Drop target -------------------------------------------------------------------------------

CQZSTDDROPTARGET::CQZSTDDROPTARGET(IUnknown* outer) : CQZSTDDROPTARGET(outer, WORD(0)) {}

CQZSTDDROPTARGET::CQZSTDDROPTARGET(IUnknown* outer, WORD extra)
    : m_hDropped(0),
      m_pData(nullptr),
      m_pOuter(outer),
      m_cRef(0),
      m_cfObject(WORD(RegisterClipboardFormat("ZT Object"))),
      m_wExtra(extra),
      m_pFallback(nullptr) {}

CQZSTDDROPTARGET::CQZSTDDROPTARGET(IUnknown* outer, IDropTarget* fallback) : CQZSTDDROPTARGET(outer, WORD(0)) {
  m_pFallback = fallback;
  if (m_pFallback) m_pFallback->AddRef();
}

CQZSTDDROPTARGET::~CQZSTDDROPTARGET() {
  if (m_pFallback) m_pFallback->Release();
}

HRESULT CQZSTDDROPTARGET::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (m_pOuter) return m_pOuter->QueryInterface(iid, out);
  if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDropTarget)) return E_NOINTERFACE;
  *out = static_cast<IDropTarget*>(this);
  AddRef();
  return S_OK;
}
ULONG CQZSTDDROPTARGET::AddRef() { return Counted(m_pOuter, m_cRef, true); }
ULONG CQZSTDDROPTARGET::Release() { return Counted(m_pOuter, m_cRef, false); }

HRESULT CQZSTDDROPTARGET::DragEnter(IDataObject* data, DWORD, POINTL, DWORD*) {
  m_pData = data;
  ANNOUNCETARGET(data, this);
  return S_OK;
}

HRESULT CQZSTDDROPTARGET::DragOver(DWORD, POINTL, DWORD*) { return S_OK; }

HRESULT CQZSTDDROPTARGET::DragLeave() {
  if (m_pData) {
    ANNOUNCETARGET(m_pData, nullptr);
    m_pData = nullptr;
  }
  return S_OK;
}

HRESULT CQZSTDDROPTARGET::Drop(IDataObject* data, DWORD, POINTL, DWORD*) {
  m_pData = data;
  ANNOUNCETARGET(data, this);
  GETDROPPEDDATA(data);
  return S_OK;
}

BOOL16 CQZSTDDROPTARGET::ANNOUNCETARGET(IDataObject* data, IDropTarget* target) {
  if (!data) return FALSE;
  FORMATETC f = ObjectFormat(m_cfObject);
  STGMEDIUM m{};
  // The id lives only for the call: the data object takes the target itself.
  DWORD id = target ? QzRegisterInterface(target) : 0;
  if (target && !id) return FALSE;
  m.hGlobal = HGLOBAL(id);
  HRESULT hr = data->SetData(&f, &m, FALSE);
  if (id) QzRevokeInterface(id);
  return hr == S_OK ? TRUE : FALSE;
}

void CQZSTDDROPTARGET::GETDROPPEDDATA(IDataObject* data) {
  m_hDropped = 0;
  if (!data) return;
  FORMATETC f = ObjectFormat(m_cfObject);
  STGMEDIUM m{};
  if (data->GetData(&f, &m) == S_OK) m_hDropped = DWORD(m.hGlobal);
}

IQzObject* CQZSTDDROPTARGET::GETDRAGGEDOBJECT(IDataObject* data) {
  GETDROPPEDDATA(data);
  return QzObjectFromDropId(m_hDropped);
}

// Draw target -------------------------------------------------------------------------------

CQZSTDDRAWTARGET::CQZSTDDRAWTARGET(IUnknown* outer)
    : m_pObject(nullptr), m_pOuter(outer), m_start{}, m_current{}, m_cRef(0) {}

CQZSTDDRAWTARGET::~CQZSTDDRAWTARGET() = default;

HRESULT CQZSTDDRAWTARGET::QUERYINTERFACE(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return m_pOuter ? m_pOuter->QueryInterface(iid, out) : E_NOINTERFACE;
}
ULONG CQZSTDDRAWTARGET::ADDREF() { return Counted(m_pOuter, m_cRef, true); }
ULONG CQZSTDDRAWTARGET::RELEASE() { return Counted(m_pOuter, m_cRef, false); }

BOOL16 CQZSTDDRAWTARGET::DRAWSTART(IQzObject* object, DWORD, POINT point, DWORD*) {
  m_pObject = object;
  m_start[0] = m_current[0] = SHORT(point.x);
  m_start[1] = m_current[1] = SHORT(point.y);
  return TRUE;
}

BOOL16 CQZSTDDRAWTARGET::DRAWMOVE(DWORD, POINT point, DWORD*) {
  m_current[0] = SHORT(point.x);
  m_current[1] = SHORT(point.y);
  return TRUE;
}

BOOL16 CQZSTDDRAWTARGET::DRAWEND(DWORD, RECT* rect, DWORD*) {
  if (rect) *rect = RECT{m_start[0], m_start[1], m_current[0], m_current[1]};
  return TRUE;
}

BOOL16 CQZSTDDRAWTARGET::DRAWENTER(IQzObject* object, DWORD, POINT, DWORD*) {
  m_pObject = object;
  return TRUE;
}
