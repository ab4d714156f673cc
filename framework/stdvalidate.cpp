// The standard validator: forwarding to the inner validator and ATTACH.
#include "qzstdvalidate.h"

#include "qzmemberdata.h"

CQZSTDVALIDATE::CQZSTDVALIDATE(DWORD flags, QzMemberId id) : m_dispId(id.value), m_flags(flags) {}

CQZSTDVALIDATE::CQZSTDVALIDATE(IQzValidate* inner) : m_dispId(0), m_flags(0), m_pInner(inner) {
  if (m_pInner) {
    m_pInner->ADDREF();
    m_flags = m_pInner->GETFLAGS();
  }
}

CQZSTDVALIDATE::~CQZSTDVALIDATE() {
  if (m_pInner) m_pInner->RELEASE();
}

HRESULT CQZSTDVALIDATE::QUERYINTERFACE(REFIID iid, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IQzValidate)) return E_NOINTERFACE;
  ADDREF();
  *out = static_cast<IQzValidate*>(this);
  return S_OK;
}

ULONG CQZSTDVALIDATE::ADDREF() { return ++m_cRef; }

ULONG CQZSTDVALIDATE::RELEASE() {
  if (m_cRef == 0) return 0;
  ULONG n = --m_cRef;
  if (n == 0) delete this;
  return n;
}

DWORD CQZSTDVALIDATE::GETFLAGS() {
  if (m_pInner) m_flags = m_pInner->GETFLAGS();
  return m_flags;
}

BOOL16 CQZSTDVALIDATE::SETFLAGS(DWORD flags) {
  m_flags = flags;
  return m_pInner ? m_pInner->SETFLAGS(flags) : TRUE;
}

BOOL16 CQZSTDVALIDATE::SETDISPID(QzMemberId id) {
  m_dispId = id.value;
  return m_pInner ? m_pInner->SETDISPID(id) : TRUE;
}

BOOL16 CQZSTDVALIDATE::GETMESSAGE(WORD code, LPSTR* text) { return m_pInner ? m_pInner->GETMESSAGE(code, text) : FALSE; }

BOOL16 CQZSTDVALIDATE::GETLASTERROR(WORD* code, LPSTR* text) {
  return m_pInner ? m_pInner->GETLASTERROR(code, text) : FALSE;
}

// The rest: the inner validator's answer, else TRUE with the outputs untouched.
#define QZ_STDVALIDATE_FORWARD(name, params, args) \
  BOOL16 CQZSTDVALIDATE::name params { return m_pInner ? m_pInner->name args : TRUE; }

QZ_STDVALIDATE_FORWARD(GETSTRING, (WORD index, LPSTR* text), (index, text))
QZ_STDVALIDATE_FORWARD(GETSTRINGLIST, (LPSTR** texts, WORD* count), (texts, count))
QZ_STDVALIDATE_FORWARD(GETVALUE, (WORD index, VARIANT* value), (index, value))
QZ_STDVALIDATE_FORWARD(GETVALUELIST, (VARIANT** values, WORD* count), (values, count))
QZ_STDVALIDATE_FORWARD(GETRANGE, (double* minimum, double* maximum), (minimum, maximum))
QZ_STDVALIDATE_FORWARD(GETDATAEXCHANGE, (tagQZDDX** records, WORD* count), (records, count))
QZ_STDVALIDATE_FORWARD(LOAD, (const BYTE* data, WORD* length), (data, length))
QZ_STDVALIDATE_FORWARD(SETSTRINGLIST, (LPSTR* texts, WORD count), (texts, count))
QZ_STDVALIDATE_FORWARD(SETVALUELIST, (VARIANT* values, WORD count), (values, count))
QZ_STDVALIDATE_FORWARD(SETRANGE, (double minimum, double maximum), (minimum, maximum))
QZ_STDVALIDATE_FORWARD(SETINSPECTOR, (WORD templateId, tagQZDDX* records, WORD count), (templateId, records, count))
QZ_STDVALIDATE_FORWARD(DODATAEXCHANGE, (IQzObject* object, HWND dialog, BOOL16 save), (object, dialog, save))
QZ_STDVALIDATE_FORWARD(INSPECT, (IQzObject* object, QzMemberId id), (object, id))
QZ_STDVALIDATE_FORWARD(VALIDATE, (IQzObject* object, QzMemberId id, tagQZPROPDATA* value, WORD* code),
                       (object, id, value, code))

#undef QZ_STDVALIDATE_FORWARD

SHORT CQZSTDVALIDATE::GETENUMBASE() { return m_pInner ? m_pInner->GETENUMBASE() : SHORT(TRUE); }

BOOL16 CQZSTDVALIDATE::ATTACH(IQzObject* object, QzMemberId id) {
  tagQZMEMBERDEF* def = nullptr;
  BOOL16 result = object ? object->ITEMGETDEF(QZKIND_PROPERTY, id, &def) : FALSE;
  if (!result || !def) return result;
  IQzValidate* old = def->prop.pValidate;
  if (old != this) {
    if (m_pInner) m_pInner->RELEASE();
    m_pInner = old;
    def->prop.pValidate = this;
    SETFLAGS(def->prop.dwValidation);
  } else {
    SETFLAGS(def->prop.dwValidation);
    RELEASE();  // attached already: the definition holds its one reference
  }
  return result;
}
