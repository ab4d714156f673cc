// The OLE clipboard: one data object held over the Windows clipboard, a data
// object that serves the Windows clipboard's contents when none is held, and
// the test whether an object can be made from offered data.
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "comimpl.h"
#include "gdi.h"
#include "kernel.h"
#include "oleclip.h"
#include "qzref.h"

namespace {

IDataObject* g_held = nullptr;  // one reference
std::map<DWORD, IUnknown*> g_ids;  // one reference each
DWORD g_lastId = 0;

bool IsGdiFormat(UINT format) { return format == CF_BITMAP || format == CF_PALETTE || format == CF_DSPBITMAP; }

DWORD MediumOf(UINT format) {
  if (IsGdiFormat(format)) return TYMED_GDI;
  if (format == CF_METAFILEPICT || format == CF_DSPMETAFILEPICT) return TYMED_MFPICT;
  if (format == CF_ENHMETAFILE) return TYMED_ENHMF;
  return TYMED_HGLOBAL;
}

// A new movable block with a copy of the given block's bytes; 0 on failure.
HGLOBAL CopyGlobal(HGLOBAL source) {
  DWORD size = GlobalSize(source);
  const void* from = GlobalLock(source);
  if (!from) return 0;
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
  void* to = copy ? GlobalLock(copy) : nullptr;
  if (to) {
    std::memcpy(to, from, size);
    GlobalUnlock(copy);
  } else if (copy) {
    GlobalFree(copy);
    copy = 0;
  }
  GlobalUnlock(source);
  return copy;
}

class FormatEnumerator final : public QzComObject<FormatEnumerator, QzInterface<IEnumFORMATETC, IID_IEnumFORMATETC>> {
 public:
  explicit FormatEnumerator(std::vector<FORMATETC> formats, size_t at = 0) : formats_(std::move(formats)), at_(at) {}

  HRESULT Next(ULONG count, FORMATETC* out, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    if (!out || (count > 1 && !fetched)) return E_POINTER;
    ULONG n = 0;
    while (n < count && at_ < formats_.size()) out[n++] = formats_[at_++];
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    size_t left = formats_.size() - at_;
    at_ += count < left ? count : left;
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    at_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumFORMATETC** out) override {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) FormatEnumerator(formats_, at_);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

 private:
  std::vector<FORMATETC> formats_;
  size_t at_;
};

// Serves what the Windows clipboard holds, read at each request.
class ClipboardData final : public QzComObject<ClipboardData, QzInterface<IDataObject, IID_IDataObject>> {
 public:
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (!format || !medium) return E_INVALIDARG;
    std::memset(medium, 0, sizeof(*medium));
    HRESULT hr = QueryGetData(format);
    if (hr != S_OK) return hr;
    if (!OpenClipboard(0)) return CLIPBRD_E_CANT_OPEN;
    HGLOBAL copy = CopyGlobal(GetClipboardData(format->cfFormat));
    CloseClipboard();
    if (!copy) return E_OUTOFMEMORY;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = copy;
    return S_OK;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* format) override {
    if (!format) return E_INVALIDARG;
    if (!IsClipboardFormatAvailable(format->cfFormat)) return DV_E_FORMATETC;
    // Only global memory is handed out: the clipboard keeps its GDI objects.
    if (!(format->tymed & TYMED_HGLOBAL) || MediumOf(format->cfFormat) != TYMED_HGLOBAL) return DV_E_TYMED;
    return S_OK;
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    if (out) out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (direction != DATADIR_GET) return E_NOTIMPL;
    if (!OpenClipboard(0)) return CLIPBRD_E_CANT_OPEN;
    std::vector<FORMATETC> formats;
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f))
      formats.push_back(FORMATETC{static_cast<CLIPFORMAT>(f), nullptr, DVASPECT_CONTENT, -1, MediumOf(f)});
    CloseClipboard();
    *out = new (std::nothrow) FormatEnumerator(std::move(formats));
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA** out) override {
    if (out) *out = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
  }
};

// The formats a data object offers for reading; empty when it offers none.
std::vector<FORMATETC> OfferedFormats(IDataObject* data) {
  std::vector<FORMATETC> formats;
  QzRef<IEnumFORMATETC> e;
  if (FAILED(data->EnumFormatEtc(DATADIR_GET, e.Put())) || !e) return formats;
  FORMATETC f;
  ULONG fetched = 0;
  while (e->Next(1, &f, &fetched) == S_OK && fetched == 1) formats.push_back(f);
  return formats;
}

void LetGo() {
  if (IDataObject* held = g_held) {
    g_held = nullptr;
    held->Release();
  }
}

}  // namespace

void ReleaseStgMedium(STGMEDIUM* medium) {
  if (!medium) return;
  if (IUnknown* owner = medium->pUnkForRelease) {
    owner->Release();
  } else {
    switch (medium->tymed) {
      case TYMED_HGLOBAL:
        if (medium->hGlobal) GlobalFree(medium->hGlobal);
        break;
      case TYMED_GDI:
        if (medium->hBitmap) DeleteObject(medium->hBitmap);
        break;
      case TYMED_MFPICT:
        if (medium->hMetaFilePict) GlobalFree(medium->hMetaFilePict);
        break;
      case TYMED_ISTREAM:
        if (medium->pstm) medium->pstm->Release();
        break;
      case TYMED_ISTORAGE:
        if (medium->pstg) medium->pstg->Release();
        break;
      case TYMED_FILE:
        if (medium->lpszFileName) CoTaskMemFree(medium->lpszFileName);
        break;
      default:
        break;
    }
  }
  std::memset(medium, 0, sizeof(*medium));
}

HRESULT CreateFormatEnumerator(UINT count, FORMATETC* formats, IEnumFORMATETC** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (count && !formats) return E_INVALIDARG;
  *out = new (std::nothrow) FormatEnumerator(std::vector<FORMATETC>(formats, formats + count));
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT OleSetClipboard(IDataObject* data) {
  if (!OpenClipboard(0)) return CLIPBRD_E_CANT_OPEN;
  BOOL emptied = EmptyClipboard();
  CloseClipboard();
  if (!emptied) return CLIPBRD_E_CANT_EMPTY;
  LetGo();
  if (data) {
    data->AddRef();
    g_held = data;
  }
  return S_OK;
}

HRESULT OleGetClipboard(IDataObject** data) {
  if (!data) return E_INVALIDARG;
  *data = nullptr;
  if (g_held) {
    g_held->AddRef();
    *data = g_held;
    return S_OK;
  }
  if (CountClipboardFormats() == 0) return E_FAIL;
  *data = new (std::nothrow) ClipboardData();
  return *data ? S_OK : E_OUTOFMEMORY;
}

HRESULT OleFlushClipboard() {
  if (!g_held) return S_OK;
  QzRef<IDataObject> data = QzRef<IDataObject>::Adopt(g_held);
  g_held = nullptr;
  std::vector<FORMATETC> formats = OfferedFormats(data.Get());
  if (!OpenClipboard(0)) return CLIPBRD_E_CANT_OPEN;
  EmptyClipboard();
  for (FORMATETC f : formats) {
    if (!(f.tymed & TYMED_HGLOBAL) || MediumOf(f.cfFormat) != TYMED_HGLOBAL) continue;
    f.tymed = TYMED_HGLOBAL;
    STGMEDIUM m;
    std::memset(&m, 0, sizeof(m));
    if (FAILED(data->GetData(&f, &m))) continue;
    if (m.tymed == TYMED_HGLOBAL && m.hGlobal) {
      // The clipboard takes a block of its own: the medium's may belong to
      // the data object.
      HGLOBAL block = m.pUnkForRelease ? CopyGlobal(m.hGlobal) : m.hGlobal;
      if (!m.pUnkForRelease) m.hGlobal = 0;
      if (block && !SetClipboardData(f.cfFormat, block)) GlobalFree(block);
    }
    ReleaseStgMedium(&m);
  }
  CloseClipboard();
  return S_OK;
}

HRESULT OleIsCurrentClipboard(IDataObject* data) { return data && data == g_held ? S_OK : S_FALSE; }

HRESULT OleQueryCreateFromData(IDataObject* data) {
  if (!data) return E_INVALIDARG;
  const UINT embedSource = RegisterClipboardFormat("Embed Source");
  const UINT embeddedObject = RegisterClipboardFormat("Embedded Object");
  bool picture = false;
  for (const FORMATETC& f : OfferedFormats(data)) {
    if (f.cfFormat == embedSource || f.cfFormat == embeddedObject) return S_OK;
    if (f.cfFormat == CF_METAFILEPICT || f.cfFormat == CF_DIB || f.cfFormat == CF_BITMAP ||
        f.cfFormat == CF_ENHMETAFILE)
      picture = true;
  }
  return picture ? OLE_S_STATIC : S_FALSE;
}

DWORD QzRegisterInterface(IUnknown* object) {
  if (!object) return 0;
  return QzGuarded<DWORD>(0, [&]() -> DWORD {
    DWORD id = g_lastId;
    do {
      ++id;
    } while (id == 0 || g_ids.count(id));
    g_ids.emplace(id, object);
    g_lastId = id;
    object->AddRef();
    return id;
  });
}

IUnknown* QzInterfaceFromId(DWORD id) {
  auto it = g_ids.find(id);
  return it == g_ids.end() ? nullptr : it->second;
}

BOOL QzRevokeInterface(DWORD id) {
  auto it = g_ids.find(id);
  if (it == g_ids.end()) return FALSE;
  IUnknown* object = it->second;
  g_ids.erase(it);
  object->Release();
  return TRUE;
}

size_t QzInterfaceIdCountForTests() { return g_ids.size(); }

void QzOleClipboardResetForTests() {
  LetGo();
  std::map<DWORD, IUnknown*> ids = std::move(g_ids);
  g_ids.clear();
  for (auto& entry : ids) entry.second->Release();
}
