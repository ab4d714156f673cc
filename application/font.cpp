// CQZSTDFONT and CIQZFONT: the built-in font class, its font interface and
// the library's font cache.
#include "qzfontclass.h"

#include <cstring>
#include <new>

#include "qzbuiltinclasses.h"
#include "qzmemberdata.h"
#include "qzobjdll.h"
#include "qzobjectflags.h"
#include "qzpropacc.h"

namespace {

IQzService* Service() { return CQZOBJECTDLL::SERVICES().service; }

// What a read of FontHandle answers: one record for the library, overwritten
// by every read.
tagQZPROPDATA g_fontValue{};

LONG MemberIdAt(IQzObject* object, WORD kind, WORD index) {
  tagQZMEMBERDEF* def = nullptr;
  if (!object->ITEMGETDEF(kind, index, &def) || !def) return QZMEMBERID_NONE.value;
  return def->head.lMemberId;
}

// The entry holding that handle, or the list's end.
std::list<QzFontCacheEntry>::iterator FindHandle(WORD handle) {
  auto& cache = QzFontCache();
  for (auto it = cache.begin(); it != cache.end(); ++it)
    if (it->font && WORD(it->font) == handle) return it;
  return cache.end();
}

}  // namespace

// The cache ------------------------------------------------------------------------------

std::list<QzFontCacheEntry>& QzFontCache() {
  // Made on first use and gone with the library; its fonts are deleted
  // earlier, by the font prototype.
  static std::list<QzFontCacheEntry> cache;
  return cache;
}

HFONT QzFontCacheLookup(const LOGFONT& key) {
  auto& cache = QzFontCache();
  for (QzFontCacheEntry& entry : cache)
    if (entry.font && std::memcmp(&entry.key, &key, sizeof(LOGFONT)) == 0) return entry.font;
  QzFontCacheEntry* slot = nullptr;
  for (QzFontCacheEntry& entry : cache)
    if (entry.count == 0) {
      slot = &entry;
      break;
    }
  if (slot) {
    if (slot->font) DeleteObject(slot->font);
    slot->font = 0;
  } else {
    try {
      slot = &cache.emplace_back();
    } catch (const std::bad_alloc&) {
      return 0;
    }
  }
  slot->key = key;
  slot->count = 0;
  slot->font = CreateFontIndirect(&key);
  return slot->font;
}

void QzFontCacheClear() {
  auto& cache = QzFontCache();
  for (QzFontCacheEntry& entry : cache)
    if (entry.font) DeleteObject(entry.font);
  cache.clear();
}

// The class ------------------------------------------------------------------------------

CQZSTDFONT::CQZSTDFONT(IUnknown* outer, IUnknown** unknown, DWORD flags)
    : CQZSTDOBJECT(outer, unknown, flags | QZOF_PRESENTATIONFLAGS) {
  ATTACHDISPATCH();
  if (!(flags & QZOF_BUILTIN)) {
    m_pIface = new (std::nothrow) CIQZFONT(m_pUnkControl, this);
    if (m_pIface) {
      m_map.ADDINTERFACE(&IID_IFont, static_cast<IQzFont*>(m_pIface));
      m_map.ADDINTERFACE(&IID_IQzFont, static_cast<IQzFont*>(m_pIface));
    }
    return;
  }
  INITQZPROPDATA(&g_fontValue);
  IQzService* service = Service();
  if (!service || !service->LOADMEMBERS(this, QZRES_FONTMEMBERS)) return;
  ATTACHMETHODS();
  // FontName offers the installed families; every font inherits the one
  // validator of the prototype's definition.
  WORD index = 0xFFFF;
  tagQZMEMBERDEF* def = nullptr;
  if (!ITEMINDEX(QZKIND_PROPERTY, QZID_FONTNAME, &index) || !ITEMGETDEF(QZKIND_PROPERTY, index, &def) || !def ||
      def->prop.pValidate)
    return;
  IQzValidate* inner = nullptr;
  if (!service->CREATEVALIDATEHANDLER(1, QZID_FONTNAME, &inner) || !inner) return;
  auto* names = new (std::nothrow) CQZFONTNAMEVALIDATE(inner);
  if (names) {
    names->ADDREF();
    def->prop.pValidate = names;
  }
  inner->RELEASE();
}

CQZSTDFONT::~CQZSTDFONT() {
  VariantClear(&g_fontValue.var);
  if (m_pIface) {
    m_map.REMOVEINTERFACE(IID_IQzFont);
    m_map.REMOVEINTERFACE(IID_IFont);
    delete m_pIface;
  } else {
    QzFontCacheClear();
  }
}

BOOL16 CQZSTDFONT::CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) {
  return QzNewStdObject<CQZSTDFONT>(0, object);
}

BOOL16 CQZSTDFONT::LINK(IQzObject* target, DWORD key, DWORD mask) {
  if (mask) mask |= QZADVISE_ASSOURCE;
  return CQZSTDOBJECT::LINK(target, key, mask);
}

BOOL16 CQZSTDFONT::ONBEFOREITEMGET(WORD kind, WORD index, tagQZMEMBER** member, BOOL16* proceed) {
  BOOL16 ignored = TRUE;
  BOOL16& go = proceed ? *proceed : ignored;
  if (!CQZSTDOBJECT::ONBEFOREITEMGET(kind, index, member, &go)) return go = FALSE;
  LONG id = MemberIdAt(this, kind, index);
  if (id == QZMEMBERID_NONE.value) return go = FALSE;
  if (id != QZID_FONTHANDLE.value) return TRUE;
  go = FALSE;  // answered from the cache, not from the member
  IQzService* service = Service();
  if (!service) return FALSE;
  LOGFONT key;
  std::memset(&key, 0, sizeof(key));
  HDC screen = GetDC(0);
  service->GETFONTPROPS(this, &key, screen);
  if (screen) ReleaseDC(0, screen);
  HFONT font = QzFontCacheLookup(key);
  if (!font) return FALSE;
  VariantClear(&g_fontValue.var);
  g_fontValue.var.vt = VT_I2;
  g_fontValue.var.iVal = SHORT(font);
  if (member) *member = QzMember(&g_fontValue);
  return TRUE;
}

BOOL16 CQZSTDFONT::ONAFTERITEMSET(WORD kind, WORD index, tagQZMEMBER* member) {
  if (!CQZSTDOBJECT::ONAFTERITEMSET(kind, index, member)) return FALSE;
  LONG id = MemberIdAt(this, kind, index);
  if (id >= QZID_FONTNAME.value && id <= QZID_FONTTRANSPARENT.value) NOTIFYCHANGE(id);
  return TRUE;
}

void CQZSTDFONT::NOTIFYCHANGE(LONG id) { QzAnnounceChange(this, DWORD(id)); }

// The interface ----------------------------------------------------------------------------

namespace {

HRESULT GetBool(IQzObject* font, QzMemberId id, BOOL16* out) {
  if (!out) return CTL_E_INVALIDUSEOFNULL;
  *out = FALSE;
  return GETPROPBOOLVAL(font, id, out) ? S_OK : CTL_E_PROPERTYNOTFOUND;
}
HRESULT PutBool(IQzObject* font, QzMemberId id, BOOL16 value) {
  return SETPROPBOOLVAL(font, id, value) ? S_OK : CTL_E_PROPERTYNOTFOUND;
}
HRESULT GetShort(IQzObject* font, QzMemberId id, SHORT* out) {
  if (!out) return CTL_E_INVALIDUSEOFNULL;
  return GETPROPI2VAL(font, id, out) ? S_OK : CTL_E_PROPERTYNOTFOUND;
}
HRESULT PutShort(IQzObject* font, QzMemberId id, SHORT value) {
  return SETPROPI2VAL(font, id, value) ? S_OK : CTL_E_PROPERTYNOTFOUND;
}

}  // namespace

HRESULT CIQZFONT::QUERYINTERFACE(REFIID iid, void** out) { return m_pUnkControl->QueryInterface(iid, out); }
ULONG CIQZFONT::ADDREF() {
  ++m_cRef;
  return m_pUnkControl->AddRef();
}
ULONG CIQZFONT::RELEASE() {
  --m_cRef;
  return m_pUnkControl->Release();
}

HRESULT CIQZFONT::GET_NAME(BSTR* name) {
  if (!name) return CTL_E_INVALIDUSEOFNULL;
  std::string text;
  if (!GETPROPSTRVAL(m_pFont, QZID_FONTNAME, text)) return E_FAIL;
  BSTR copy = SysAllocString(text.c_str());
  if (!copy) return E_FAIL;
  SysFreeString(*name);
  *name = copy;
  return S_OK;
}
HRESULT CIQZFONT::PUT_NAME(LPCSTR name) {
  return SETPROPSTRVAL(m_pFont, QZID_FONTNAME, name) ? S_OK : CTL_E_PROPERTYNOTFOUND;
}
HRESULT CIQZFONT::GET_SIZE(CY*) { return CTL_E_GETNOTSUPPORTED; }
HRESULT CIQZFONT::PUT_SIZE(CY) { return CTL_E_SETNOTSUPPORTED; }
HRESULT CIQZFONT::GET_BOLD(BOOL16* bold) { return GetBool(m_pFont, QZID_FONTBOLD, bold); }
HRESULT CIQZFONT::PUT_BOLD(BOOL16 bold) { return PutBool(m_pFont, QZID_FONTBOLD, bold); }
HRESULT CIQZFONT::GET_ITALIC(BOOL16* italic) { return GetBool(m_pFont, QZID_FONTITALIC, italic); }
HRESULT CIQZFONT::PUT_ITALIC(BOOL16 italic) { return PutBool(m_pFont, QZID_FONTITALIC, italic); }
HRESULT CIQZFONT::GET_UNDERLINE(BOOL16* underline) { return GetBool(m_pFont, QZID_FONTUNDERLINE, underline); }
HRESULT CIQZFONT::PUT_UNDERLINE(BOOL16 underline) { return PutBool(m_pFont, QZID_FONTUNDERLINE, underline); }
HRESULT CIQZFONT::GET_STRIKETHROUGH(BOOL16* strike) { return GetBool(m_pFont, QZID_FONTSTRIKETHROUGH, strike); }
HRESULT CIQZFONT::PUT_STRIKETHROUGH(BOOL16 strike) { return PutBool(m_pFont, QZID_FONTSTRIKETHROUGH, strike); }
HRESULT CIQZFONT::GET_WEIGHT(SHORT* weight) { return GetShort(m_pFont, QZID_FONTWEIGHT, weight); }
HRESULT CIQZFONT::PUT_WEIGHT(SHORT weight) { return PutShort(m_pFont, QZID_FONTWEIGHT, weight); }
HRESULT CIQZFONT::GET_CHARSET(SHORT* charset) { return GetShort(m_pFont, QZID_FONTCHARSET, charset); }
HRESULT CIQZFONT::PUT_CHARSET(SHORT charset) { return PutShort(m_pFont, QZID_FONTCHARSET, charset); }
HRESULT CIQZFONT::GET_HFONT(WORD*) { return CTL_E_GETNOTSUPPORTED; }
HRESULT CIQZFONT::CLONE(IUnknown**) { return E_FAIL; }
HRESULT CIQZFONT::ISEQUAL(IUnknown*) { return E_FAIL; }
HRESULT CIQZFONT::SETRATIO(LONG, LONG) { return E_FAIL; }
HRESULT CIQZFONT::QUERYTEXTMETRICS(TEXTMETRIC*) { return E_FAIL; }

HRESULT CIQZFONT::ADDREFHFONT(WORD font) {
  auto it = FindHandle(font);
  if (it == QzFontCache().end() || it->count == 0xFFFF) return E_FAIL;
  ++it->count;
  return S_OK;
}

HRESULT CIQZFONT::RELEASEHFONT(WORD font) {
  auto it = FindHandle(font);
  // An entry nobody holds cannot be let go of.
  if (it == QzFontCache().end() || it->count == 0) return E_FAIL;
  if (--it->count == 0) {
    DeleteObject(it->font);
    QzFontCache().erase(it);
  }
  return S_OK;
}

HRESULT CIQZFONT::GET_COLOR(COLORREF* color) {
  if (!color) return CTL_E_INVALIDUSEOFNULL;
  *color = 0;
  return GETPROPCOLORVAL(m_pFont, QZID_FONTCOLOR, color) ? S_OK : CTL_E_PROPERTYNOTFOUND;
}
HRESULT CIQZFONT::PUT_COLOR(COLORREF color) {
  return SETPROPCOLORVAL(m_pFont, QZID_FONTCOLOR, color) ? S_OK : CTL_E_PROPERTYNOTFOUND;
}
HRESULT CIQZFONT::GET_TRANSPARENT(BOOL16* transparent) {
  return GetBool(m_pFont, QZID_FONTTRANSPARENT, transparent);
}
HRESULT CIQZFONT::PUT_TRANSPARENT(BOOL16 transparent) {
  return PutBool(m_pFont, QZID_FONTTRANSPARENT, transparent);
}
