// The window object's drop target and its dropped files.
#include "qzstdwnddrop.h"

#include <string>
#include <vector>

#include "qzmemberdata.h"
#include "qzobjdll.h"
#include "qzobjhelp.h"
#include "qzpropacc.h"

namespace {
constexpr WORD kPictureClass = 1063;
constexpr WORD kActionClass = 1068;

bool IsAction(IQzObject* object) { return object && ISDERIVEDFROM(object, QzNameOrId(kActionClass)); }
}  // namespace

BOOL CQzWndDropBase::DragEnterObject(IQzObject* object, DWORD, LONG, LONG, DWORD* effect) {
  if (IsAction(object)) *effect &= (object->GETFLAGS() & 0x1) ? 0x8 : 0xF;  // a class prototype is only assigned
  // remembered as narrowed, so that DragOver offers no more than the enter did
  m_dwDropEffect = *effect;
  return TRUE;
}

BOOL CQzWndDropBase::DropObject(IQzObject* object, DWORD, LONG, LONG, DWORD* effect) {
  if (IsAction(object)) {
    IQzLangService* lang = CQZOBJECTDLL::SERVICES().lang;
    return lang && lang->ASSIGNACTION(m_pWindowObject, object, *effect) ? TRUE : FALSE;
  }
  *effect = 0;
  return TRUE;
}

BOOL CQzWndDropBase::DragEnterData(IDataObject*, DWORD, LONG, LONG, DWORD effect) {
  m_dwDropEffect = effect;
  return TRUE;
}

BOOL CQzWndDropBase::DropData(IDataObject*, DWORD, LONG, LONG, DWORD* effect) {
  *effect = 0;
  return TRUE;
}

BOOL CQzWndDropBase::DragOverEffect(DWORD, LONG, LONG, DWORD* effect) {
  *effect = m_dwDropEffect;
  return TRUE;
}

BOOL CQzWndDropBase::DragLeave() { return TRUE; }

CQzStdWndDropTarget::CQzStdWndDropTarget(CQzWndDropDecisions* owner, IDropTarget* fallback)
    : CQZSTDDROPTARGET(nullptr, fallback), m_pOwner(owner) {}

HRESULT CQzStdWndDropTarget::Forward(bool forward, DWORD keys, POINTL pt, DWORD* effect) {
  if (forward && !m_bForwarding) {
    m_bForwarding = TRUE;
    return m_pFallback->DragEnter(m_pData, keys, pt, effect);
  }
  if (!forward && m_bForwarding) {
    m_bForwarding = FALSE;
    m_pFallback->DragLeave();
  }
  return forward ? m_pFallback->DragOver(keys, pt, effect) : S_OK;
}

HRESULT CQzStdWndDropTarget::DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) {
  if (!effect) return E_INVALIDARG;
  CQZSTDDROPTARGET::DragEnter(data, keys, pt, effect);
  m_bForwarding = FALSE;
  m_pDragged = GETDRAGGEDOBJECT(data);
  m_pOwner->DragEnterData(data, keys, pt.x, pt.y, *effect);
  if (!m_pDragged) return S_OK;
  DWORD e = *effect;
  BOOL ok = m_pOwner->DragEnterObject(m_pDragged, keys, pt.x, pt.y, &e);
  if (e || ISQUELMAROBJECT(m_pDragged, nullptr) || !ok || !m_pFallback) {
    *effect = e;
    return S_OK;
  }
  m_bForwarding = TRUE;
  return m_pFallback->DragEnter(data, keys, pt, effect);
}

HRESULT CQzStdWndDropTarget::DragOver(DWORD keys, POINTL pt, DWORD* effect) {
  if (!effect) return E_INVALIDARG;
  CQZSTDDROPTARGET::DragOver(keys, pt, effect);
  DWORD e = *effect;
  BOOL ok = m_pOwner->DragOverEffect(keys, pt.x, pt.y, &e);
  bool takes = e || (m_pDragged && ISQUELMAROBJECT(m_pDragged, nullptr));
  if (takes || !ok || !m_pFallback) {
    if (m_pFallback) Forward(false, keys, pt, effect);
    *effect = e;
    return S_OK;
  }
  return Forward(true, keys, pt, effect);
}

HRESULT CQzStdWndDropTarget::DragLeave() {
  m_pOwner->DragLeave();
  if (m_bForwarding && m_pFallback) m_pFallback->DragLeave();
  m_bForwarding = FALSE;
  m_pDragged = nullptr;
  return CQZSTDDROPTARGET::DragLeave();
}

HRESULT CQzStdWndDropTarget::Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) {
  if (!effect) return E_INVALIDARG;
  DWORD e = *effect;
  IQzObject* object = GETDRAGGEDOBJECT(data);
  bool forwarding = m_bForwarding && m_pFallback;
  m_bForwarding = FALSE;
  m_pDragged = nullptr;
  m_pData = nullptr;
  if (!object) {
    m_pOwner->DropData(data, keys, pt.x, pt.y, effect);
    return S_OK;
  }
  m_pOwner->DragEnterObject(object, keys, pt.x, pt.y, &e);
  if (ISMULTIPLEEFFECT(e)) {
    // the window asks itself: the drop service sees one effect and drops no second time
    IQzDropService* drop = CQZOBJECTDLL::SERVICES().drop;
    if (!drop || !drop->VERBPOPUP(&e, 4, POINT{pt.x, pt.y})) e = 0;
  }
  if (e) {
    *effect = e;
    m_pOwner->DropObject(object, keys, pt.x, pt.y, effect);
    return S_OK;
  }
  HRESULT hr = S_OK;
  if (!ISQUELMAROBJECT(object, nullptr) && forwarding) hr = m_pFallback->Drop(data, keys, pt, effect);
  *effect = 0;
  return hr;
}

BOOL16 QzDropFilesOnPicture(IQzObject* object, HDROP drop) {
  BOOL16 done = FALSE;
  UINT length = drop ? DragQueryFile(drop, 0, nullptr, 0) : 0;
  std::vector<char> name(size_t(length) + 1, 0);
  if (object && length && DragQueryFile(drop, 0, name.data(), length + 1) && name[0]) {
    IQzObject* picture = nullptr;
    WORD index = 0;
    tagQZMEMBER* member = nullptr;
    bool own = object->ITEMINDEX(QZKIND_PROPERTY, QZWND_PICTURE, &index) &&
               object->ITEMGET(QZKIND_PROPERTY, index, &member) && member &&
               (!(member->prop.wFlags & QZVF_INHERITED) || (member->prop.wFlags & QZVF_OWNVALUE));
    if (own && GETPROPOBJVAL(object, QZWND_PICTURE, &picture) && picture) {
      done = SETPROPSTRVAL(picture, QZWND_PICTUREFILE, name.data());
    } else {
      // none, or the parent's: a picture of the object's own
      IQzObject* made = nullptr;
      if (DERIVEFROMBUILTIN(QzNameOrId(kPictureClass), nullptr, nullptr, &made) && made) {
        done = SETPROPSTRVAL(made, QZWND_PICTUREFILE, name.data()) && SETPROPOBJVAL(object, QZWND_PICTURE, made, 0);
        made->RELEASE();
      }
    }
  }
  if (drop) DragFinish(drop);
  return done;
}
