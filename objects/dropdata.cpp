// CQZDROPDATAOBJECT: the data object of one drag, with the "ZT Object"
// exchange and the object descriptors.
#include <cstring>

#include "qzbytes.h"
#include "qzdropservice.h"
#include "qzmemberdata.h"
#include "qzobjhelp.h"
#include "qzpropacc.h"

// Each entry owns one fixed-size slot, and an entry without id or rectangle leaves its slot all
// zero, so slot i still belongs to entry i. The stored number counts down: of three entries the
// first gets 3, the last 1.
std::vector<BYTE> QzWriteObjectDescriptors(const std::vector<QzDescriptorEntry>& entries, POINT start) {
  std::vector<BYTE> bytes(entries.size() * QZDESCRIPTOR_SIZE, 0);
  size_t n = entries.size();
  for (size_t i = 0; i < n; ++i) {
    const QzDescriptorEntry& e = entries[i];
    if (!e.object || !e.hasRect) continue;
    BYTE* p = bytes.data() + i * QZDESCRIPTOR_SIZE;
    qzbytes::Store16(p, uint16_t(n - i));
    qzbytes::Store32(p + 2, e.object);
    // The offset runs from the object's left edge to the start of the drag: start 100 and x 30
    // give 70. A start of -1 means no point is known, so 0 is stored.
    qzbytes::Store16(p + 6, uint16_t(start.x == -1 ? 0 : SHORT(start.x - e.x)));
    qzbytes::Store16(p + 8, uint16_t(start.y == -1 ? 0 : SHORT(start.y - e.y)));
    qzbytes::Store16(p + 10, uint16_t(e.width));
    qzbytes::Store16(p + 12, uint16_t(e.height));
  }
  return bytes;
}

// The count starts at 1, so the creator already holds a reference and gives it back with Release,
// as DODRAGDROP does after the drag.
CQZDROPDATAOBJECT::CQZDROPDATAOBJECT(CQZDROPSERVICE* service) : m_cRef(1), m_pService(service) {}

CQZDROPDATAOBJECT::~CQZDROPDATAOBJECT() {
  // Ids handed out by IdFor stay registered until the data object dies, so a receiver must resolve
  // them before then.
  for (auto& [object, id] : m_ids) QzRevokeInterface(id);
}

HRESULT CQZDROPDATAOBJECT::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDataObject)) return E_NOINTERFACE;
  *out = static_cast<IDataObject*>(this);
  AddRef();
  return S_OK;
}

ULONG CQZDROPDATAOBJECT::AddRef() { return ++m_cRef; }

ULONG CQZDROPDATAOBJECT::Release() {
  if (!m_cRef) return 0;
  WORD count = --m_cRef;
  if (!count) delete this;
  return count;
}

// Repeated requests for one object return the id issued first, so an object is registered and
// revoked once. 0 stands for no object or a failed registration; a failure is not remembered, so
// the next call tries again.
DWORD CQZDROPDATAOBJECT::IdFor(IQzObject* object) {
  if (!object) return 0;
  for (auto& [o, id] : m_ids)
    if (o == object) return id;
  DWORD id = QzRegisterInterface(object);
  if (id) m_ids.emplace_back(object, id);
  return id;
}

// No object gives an empty list, an object without flag 0x80 gives itself, and one with it gives
// its contents in index order. On false the list may be half filled and must not be used.
bool CQZDROPDATAOBJECT::Entries(std::vector<IQzObject*>& out) {
  out.clear();
  IQzObject* object = m_pService->m_pObject;
  if (!object) return true;
  if (!(object->GETFLAGS() & 0x80)) {
    out.push_back(object);
    return true;
  }
  WORD n = object->ITEMGETCOUNT(QZKIND_CONTENT);
  for (WORD i = 0; i < n && i != 0xFFFF; ++i) {
    tagQZMEMBER* member = nullptr;
    if (!object->ITEMGET(QZKIND_CONTENT, i, &member) || !member) return false;
    out.push_back(member->content.pObject);  // a content without value stays a zero entry
  }
  return true;
}

static bool HasDevRect(IQzObject* object) {
  WORD index = 0;
  return object && object->ITEMINDEX(QZKIND_PROPERTY, QZID_DEVRECT, &index);
}

HRESULT CQZDROPDATAOBJECT::QueryGetData(FORMATETC* format) {
  if (!format) return E_INVALIDARG;
  if (format->cfFormat == m_pService->m_cfObject) return S_OK;
  if (format->cfFormat != m_pService->m_cfDescriptor) return DV_E_FORMATETC;
  std::vector<IQzObject*> entries;
  if (!Entries(entries)) return E_UNEXPECTED;
  for (IQzObject* o : entries)
    if (HasDevRect(o)) return S_OK;
  return DV_E_FORMATETC;
}

HRESULT CQZDROPDATAOBJECT::Descriptor(STGMEDIUM* medium) {
  std::vector<IQzObject*> objects;
  if (!Entries(objects)) return E_UNEXPECTED;
  if (objects.empty()) return DV_E_FORMATETC;
  std::vector<QzDescriptorEntry> entries;
  for (IQzObject* o : objects) {
    QzDescriptorEntry e;
    tagQZDEVRECT rc{};
    if (o && HasDevRect(o) && GETPROPQZDEVRECTVAL(o, QZID_DEVRECT, &rc)) {
      e.hasRect = true;
      e.x = rc.x, e.y = rc.y, e.width = rc.width, e.height = rc.height;
      e.object = IdFor(o);
    }
    // Pushed even without a rectangle, since the position decides both the slot and the countdown
    // number.
    entries.push_back(e);
  }
  std::vector<BYTE> bytes = QzWriteObjectDescriptors(entries, m_pService->StartPoint());
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, DWORD(bytes.size()));
  if (!block) return E_OUTOFMEMORY;
  void* p = GlobalLock(block);
  if (!p) {
    GlobalFree(block);
    return E_UNEXPECTED;
  }
  std::memcpy(p, bytes.data(), bytes.size());
  GlobalUnlock(block);
  medium->tymed = TYMED_HGLOBAL;
  medium->hGlobal = block;
  // A null release pointer leaves the block to the receiver, who frees it through
  // ReleaseStgMedium.
  medium->pUnkForRelease = nullptr;
  return S_OK;
}

HRESULT CQZDROPDATAOBJECT::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (!format || !medium) return E_INVALIDARG;
  if (format->cfFormat == m_pService->m_cfObject) {
    // an id, not a block: nothing for the receiver to free
    std::memset(medium, 0, sizeof *medium);
    medium->tymed = TYMED_NULL;
    medium->hGlobal = IdFor(m_pService->m_pObject);
    return S_OK;
  }
  if (format->cfFormat != m_pService->m_cfDescriptor) return DV_E_FORMATETC;
  if (!(format->tymed & TYMED_HGLOBAL)) return E_INVALIDARG;
  HRESULT available = QueryGetData(format);
  if (available != S_OK) return available;
  return Descriptor(medium);
}

HRESULT CQZDROPDATAOBJECT::GetDataHere(FORMATETC* format, STGMEDIUM* medium) { return GetData(format, medium); }

HRESULT CQZDROPDATAOBJECT::GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) {
  if (!out) return E_INVALIDARG;
  if (in) *out = *in;
  out->ptd = nullptr;
  return DATA_S_SAMEFORMATETC;
}

// The receiver hands over its drop target as a registered id in hGlobal. An id of 0, or an
// interface without IDropTarget, announces null and so lets the earlier target go.
HRESULT CQZDROPDATAOBJECT::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL) {
  if (!format || !medium) return E_INVALIDARG;
  if (format->cfFormat != m_pService->m_cfObject) return DV_E_FORMATETC;
  IDropTarget* target = nullptr;
  if (IUnknown* unknown = medium->hGlobal ? QzInterfaceFromId(medium->hGlobal) : nullptr)
    unknown->QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(&target));
  m_pService->Announce(target);
  // Announce took a reference of its own, so the one from QueryInterface is given back.
  if (target) target->Release();
  return S_OK;
}

HRESULT CQZDROPDATAOBJECT::EnumFormatEtc(DWORD, IEnumFORMATETC** out) {
  if (out) *out = nullptr;
  // This code tells OLE to enumerate the formats from the registry instead.
  return OLE_S_USEREG;
}
HRESULT CQZDROPDATAOBJECT::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) { return OLE_E_ADVISENOTSUPPORTED; }
HRESULT CQZDROPDATAOBJECT::DUnadvise(DWORD) { return OLE_E_ADVISENOTSUPPORTED; }
HRESULT CQZDROPDATAOBJECT::EnumDAdvise(IEnumSTATDATA** out) {
  if (out) *out = nullptr;
  return OLE_E_ADVISENOTSUPPORTED;
}
