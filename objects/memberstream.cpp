// Member records on a stream: the persisted fields of every definition and
// value block, in the object stream's layout.
#include <cstdlib>
#include <cstring>
#include <string>

#include "qzmember.h"
#include "qzobject.h"
#include "qzobjectsvc.h"
#include "qzqualname.h"
#include "qzvarstream.h"
#include "streamio.h"

namespace {

using qzstm::Get;
using qzstm::GetDword;
using qzstm::GetWord;
using qzstm::Put;
using qzstm::PutDword;
using qzstm::PutWord;

// The common head of every definition: flags, member id, three words.
// The flag bits refreshed on every read say nothing about the member: they
// are not stored, so what is written does not depend on earlier reads.
bool PutHead(IStream* s, const tagQZEVENTDEF* d) {
  return PutWord(s, d->wFlags & ~QZDF_READMASK) && PutDword(s, static_cast<DWORD>(d->lMemberId)) && PutWord(s, d->wRes[0]) &&
         PutWord(s, d->wRes[1]) && PutWord(s, d->wRes[2]);
}

bool GetHead(IStream* s, tagQZEVENTDEF* d) {
  DWORD id = 0;
  if (!GetWord(s, &d->wFlags) || !GetDword(s, &id) || !GetWord(s, &d->wRes[0]) || !GetWord(s, &d->wRes[1]) ||
      !GetWord(s, &d->wRes[2]))
    return false;
  d->lMemberId = static_cast<LONG>(id);
  return true;
}

// The text by which an object is named in a stored value.
std::string ReferenceText(IQzObject* object, WORD valueFlags) {
  LPSTR text = nullptr;
  if (valueFlags & QZVF_REFERENCE) {
    object->GETNAME(QZNAME_MEMBERPATH, &text);
    return text ? text : "";
  }
  if (object->GETFLAGS() & QZOF_ABANDONED) {
    // Its parent is known only by the text kept in its parent property.
    tagQZMEMBER* stored = nullptr;
    CQZOBJECT* h = CQZOBJECT::FromObject(object);
    if (h && h->GETTABLE(QZKIND_PROPERTY)->entry(QZPROP_PARENT)) {
      tagQZITEMENTRY* e = h->GETTABLE(QZKIND_PROPERTY)->entry(QZPROP_PARENT);
      stored = e->pValue;
    }
    if (stored && stored->prop.var.vt == VT_BSTR && stored->prop.var.bstrVal) return stored->prop.var.bstrVal;
  }
  CQzQualifiedName name;
  if (!name.BUILDFROMOBJECT(object)) return "";
  return name.m_text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Definitions

BOOL16 CQzMemberDefRecord::WriteTexts(IStream* stream, char* const* texts) {
  for (int i = 0; i < 3; ++i)
    if (FAILED(WRITESTRING(stream, texts[i]))) return FALSE;
  return TRUE;
}

BOOL16 CQzMemberDefRecord::ReadTexts(IStream* stream, char** texts) {
  for (int i = 0; i < 3; ++i)
    if (FAILED(READSTRING(stream, &texts[i]))) return FALSE;
  return TRUE;
}

BOOL16 CQzPropDefRecord::WRITE(IStream* stream) {
  auto* d = static_cast<tagQZPROPDEF*>(m_block);
  if (!d || !stream) return FALSE;
  BYTE kindGroup[2] = {d->bKind, d->bGroup};
  return PutHead(stream, reinterpret_cast<tagQZEVENTDEF*>(d)) && WriteTexts(stream, &d->pszName) &&
         PutWord(stream, d->vt) && Put(stream, kindGroup, 2) && PutDword(stream, d->dwValidation);
}

BOOL16 CQzPropDefRecord::READ(IStream* stream) {
  auto* d = static_cast<tagQZPROPDEF*>(m_block);
  if (!d || !stream) return FALSE;
  BYTE kindGroup[2] = {};
  if (!GetHead(stream, reinterpret_cast<tagQZEVENTDEF*>(d)) || !ReadTexts(stream, &d->pszName) ||
      !GetWord(stream, &d->vt) || !Get(stream, kindGroup, 2) || !GetDword(stream, &d->dwValidation))
    return FALSE;
  d->bKind = kindGroup[0];
  d->bGroup = kindGroup[1];
  if (d->dwValidation & QZVAL_STOCKMASK) {
    IQzService* service = QzObjService();
    IQzValidate* stock = nullptr;
    if (service && service->GETSTOCKVALIDATEHANDLER(&stock)) d->pValidate = stock;
  }
  return TRUE;
}

BOOL16 CQzMethodDefRecord::WRITE(IStream* stream) {
  auto* d = static_cast<tagQZMETHODDEF*>(m_block);
  if (!d || !stream) return FALSE;
  if (!PutHead(stream, reinterpret_cast<tagQZEVENTDEF*>(d)) || !WriteTexts(stream, &d->pszName)) return FALSE;
  WORD n = d->pParams ? d->paramCount() : 0;
  for (int i = 0; i < 3; ++i)
    if (!PutWord(stream, d->wFields[i])) return FALSE;
  if (!PutWord(stream, n)) return FALSE;
  for (WORD i = 0; i < n; ++i)
    if (FAILED(WRITESTRING(stream, d->pParams[i].pszName)) || !PutWord(stream, d->pParams[i].wType)) return FALSE;
  return TRUE;
}

BOOL16 CQzMethodDefRecord::READ(IStream* stream) {
  auto* d = static_cast<tagQZMETHODDEF*>(m_block);
  if (!d || !stream) return FALSE;
  if (!GetHead(stream, reinterpret_cast<tagQZEVENTDEF*>(d)) || !ReadTexts(stream, &d->pszName)) return FALSE;
  WORD fields[4] = {};
  for (int i = 0; i < 4; ++i)
    if (!GetWord(stream, &fields[i])) return FALSE;
  for (int i = 0; i < 3; ++i) d->wFields[i] = fields[i];
  WORD n = fields[3];
  if (n) {
    auto* params = static_cast<tagQZMETHODPARAM*>(QzBlockAlloc(sizeof(tagQZMETHODPARAM) * n));
    if (!params) return FALSE;
    d->pParams = params;
    // The count covers the entries read so far, so a failed read frees them.
    for (WORD i = 0; i < n; ++i) {
      d->wFields[3] = static_cast<WORD>(i + 1);
      if (FAILED(READSTRING(stream, &params[i].pszName)) || !GetWord(stream, &params[i].wType)) return FALSE;
    }
  }
  d->wFields[3] = n;
  return TRUE;
}

BOOL16 CQzEventDefRecord::WRITE(IStream* stream) {
  auto* d = static_cast<tagQZEVENTDEF*>(m_block);
  return (d && stream && PutHead(stream, d)) ? TRUE : FALSE;
}

BOOL16 CQzEventDefRecord::READ(IStream* stream) {
  auto* d = static_cast<tagQZEVENTDEF*>(m_block);
  return (d && stream && GetHead(stream, d)) ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Values

BOOL16 CQzPropValueRecord::WRITE(IStream* stream) {
  auto* d = static_cast<tagQZPROPDATA*>(m_block);
  if (!d || !stream) return FALSE;
  BYTE head[4];
  qzbytes::Store16(head, WORD(d->wFlags & ~QZVF_READMASK));
  qzbytes::Store16(head + 2, d->bKind);
  if (d->bKind == QZVK_OBJECT && d->var.vt == VT_UNKNOWN && d->var.punkVal) {
    std::string text = ReferenceText(reinterpret_cast<IQzObject*>(d->var.punkVal), d->wFlags);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text.c_str());
    if (!v.bstrVal) return FALSE;
    HRESULT hr = WRITEVARIANTAFTER(stream, head, sizeof head, &v);
    VariantClear(&v);
    return SUCCEEDED(hr) ? TRUE : FALSE;
  }
  return SUCCEEDED(WRITEVARIANTAFTER(stream, head, sizeof head, &d->var)) ? TRUE : FALSE;
}

BOOL16 CQzPropValueRecord::READ(IStream* stream) {
  auto* d = static_cast<tagQZPROPDATA*>(m_block);
  if (!d || !stream) return FALSE;
  // Value flags, kind, and the type of the value, in one read.
  BYTE head[8];
  if (!Get(stream, head, sizeof head)) return FALSE;
  d->wFlags = qzbytes::Load16(head);
  d->bKind = static_cast<BYTE>(qzbytes::Load16(head + 2));
  d->bOptions = 0;
  return SUCCEEDED(READVARIANTAFTERTYPE(stream, head + 4, &d->var)) ? TRUE : FALSE;
}

BOOL16 CQzContentValueRecord::WriteShared(IStream* stream, WORD ownValue) {
  auto* d = static_cast<tagQZCONTENTVALUE*>(m_block);
  if (!d || !stream) return FALSE;
  if (!PutWord(stream, d->wFlags & ~QZVF_READMASK) || !PutWord(stream, ownValue) || !PutDword(stream, d->dwKey)) return FALSE;
  std::string text = d->pObject ? ReferenceText(d->pObject, d->wFlags) : (d->pszRef ? d->pszRef : "");
  return SUCCEEDED(WRITESTRING(stream, text.c_str())) ? TRUE : FALSE;
}

BOOL16 CQzContentValueRecord::ReadShared(IStream* stream, WORD* ownValue) {
  auto* d = static_cast<tagQZCONTENTVALUE*>(m_block);
  if (!d || !stream) return FALSE;
  d->pObject = nullptr;
  if (!GetWord(stream, &d->wFlags) || !GetWord(stream, ownValue) || !GetDword(stream, &d->dwKey)) return FALSE;
  return SUCCEEDED(READSTRING(stream, &d->pszRef)) ? TRUE : FALSE;
}

BOOL16 CQzContentValueRecord::WRITE(IStream* stream) { return WriteShared(stream, 0); }

BOOL16 CQzContentValueRecord::READ(IStream* stream) {
  WORD ignored = 0;
  return ReadShared(stream, &ignored);
}

BOOL16 CQzMethodValueRecord::WRITE(IStream* stream) {
  auto* d = static_cast<tagQZMETHODVALUE*>(m_block);
  return d ? WriteShared(stream, d->wValue) : FALSE;
}

BOOL16 CQzMethodValueRecord::READ(IStream* stream) {
  auto* d = static_cast<tagQZMETHODVALUE*>(m_block);
  return d ? ReadShared(stream, &d->wValue) : FALSE;
}
