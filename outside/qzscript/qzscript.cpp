// The scripting-language stand-in: its module, the code-module class 1040,
// the action class 1068, the step runner and the call records.
#include "qzscript.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kernel.h"
#include "qzextifaces.h"
#include "qzmemberdata.h"
#include "qzobjdll.h"
#include "qzobjhelp.h"
#include "qzpropacc.h"
#include "qzref.h"
#include "qzscripttable.h"
#include "qzstdobj.h"

namespace {

DEFINE_OLEGUID(kIidClassMethods, 0x00025C23, 0, 0);
// The stand-in's own type library: the action class's method set.
DEFINE_GUID(kScriptLibId, 0x5A1C0DE0, 0x1068, 0x4C0D, 0x9E, 0x0F, 0x51, 0x9C, 0x27, 0x00, 0x10, 0x68);

constexpr WORD kClassCodeModule = 1040;
constexpr WORD kClassAction = 1068;
constexpr UINT kRunParams = 16;

struct CallbackEntry {
  QzScriptCallback callback;
  void* context;
};

std::vector<std::string> g_calls;
std::map<std::pair<std::string, LONG>, CallbackEntry> g_callbacks;

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string NameOf(IQzObject* object) {
  LPSTR name = nullptr;
  if (!object || !object->GETNAME(QZNAME_NAME, &name) || !name) return "?";
  return name;
}

std::string NameOfUnknown(IUnknown* unknown) {
  QzRef<IQzObject> object;
  if (unknown) unknown->QueryInterface(IID_IQzObject, object.PutVoid());
  return object ? NameOf(object.Get()) : "?";
}

std::string HexId(LONG id) {
  char text[16];
  std::snprintf(text, sizeof(text), "&h%lX", static_cast<unsigned long>(static_cast<DWORD>(id)));
  return text;
}

const char* TypeName(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: return "EMPTY";
    case VT_NULL: return "NULL";
    case VT_I2: return "I2";
    case VT_I4: return "I4";
    case VT_R4: return "R4";
    case VT_R8: return "R8";
    case VT_CY: return "CY";
    case VT_DATE: return "DATE";
    case VT_BSTR: return "BSTR";
    case VT_DISPATCH: return "DISPATCH";
    case VT_ERROR: return "ERROR";
    case VT_BOOL: return "BOOL";
    case VT_VARIANT: return "VARIANT";
    case VT_UNKNOWN: return "UNKNOWN";
    default: return "OTHER";
  }
}

std::string ValueText(VARTYPE vt, const void* p) {
  char text[64] = {};
  switch (vt) {
    case VT_EMPTY: case VT_NULL: return "";
    case VT_I2: std::snprintf(text, sizeof(text), "%d", *static_cast<const SHORT*>(p)); break;
    case VT_BOOL: std::snprintf(text, sizeof(text), "%d", *static_cast<const VARIANT_BOOL*>(p)); break;
    case VT_I4: std::snprintf(text, sizeof(text), "%ld", static_cast<long>(*static_cast<const LONG*>(p))); break;
    case VT_ERROR: std::snprintf(text, sizeof(text), "%lX", static_cast<unsigned long>(*static_cast<const DWORD*>(p))); break;
    case VT_R4: std::snprintf(text, sizeof(text), "%g", *static_cast<const FLOAT*>(p)); break;
    case VT_R8: case VT_DATE: std::snprintf(text, sizeof(text), "%g", *static_cast<const DOUBLE*>(p)); break;
    case VT_CY: std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(static_cast<const CY*>(p)->int64)); break;
    case VT_BSTR: {
      BSTR s = *static_cast<const BSTR*>(p);
      return std::string("\"") + (s ? s : "") + "\"";
    }
    case VT_UNKNOWN: case VT_DISPATCH: return NameOfUnknown(*static_cast<IUnknown* const*>(p));
    default: return "?";
  }
  return text;
}

std::string VariantText(const VARIANT& v) {
  VARTYPE base = static_cast<VARTYPE>(v.vt & ~VT_BYREF);
  if (v.vt & VT_BYREF) {
    if (!v.byref) return std::string("BYREF ") + TypeName(base) + ":";
    if (base == VT_VARIANT) return "BYREF " + VariantText(*v.pvarVal);
    return std::string("BYREF ") + TypeName(base) + ":" + ValueText(base, v.byref);
  }
  if (v.vt & VT_ARRAY) return "ARRAY";
  return std::string(TypeName(base)) + ":" + ValueText(base, &v.llVal);
}

std::string ArgumentsText(const DISPPARAMS* params) {
  std::string out = "(";
  UINT n = params ? params->cArgs : 0;
  for (UINT i = 0; i < n; ++i) {
    if (i) out += ", ";
    out += VariantText(params->rgvarg[n - 1 - i]);  // source order
  }
  return out + ")";
}

void Record(const std::string& line) { g_calls.push_back(line); }

// The member's name as the object defines it (an event without a
// definition of the object's own: its stock definition), or empty.
std::string MemberName(IQzObject* object, LONG id) {
  WORD kind = static_cast<WORD>(1u << ((static_cast<DWORD>(id) >> 24) & 3));
  tagQZMEMBERDEF* def = nullptr;
  // Event definitions carry no texts: their names are the stock ones.
  if (kind == QZKIND_PROPERTY || kind == QZKIND_METHOD) {
    if (object->ITEMGETDEF(kind, QzMemberId(id), &def) && def) {
      const char* name = kind == QZKIND_PROPERTY ? def->prop.pszName : def->method.pszName;
      if (name) return name;
    }
  } else if (kind == QZKIND_EVENT) {
    IQzLangService* lang = CQZOBJECTDLL::SERVICES().lang;
    if (lang && lang->GETEVENTDEF(QzMemberId(id), &def) && def && def->method.pszName) return def->method.pszName;
  }
  return "";
}

std::string MemberText(IQzObject* object, LONG id) {
  std::string name = MemberName(object, id);
  return name.empty() ? HexId(id) : name;
}

// Steps ---------------------------------------------------------------------------

struct RunContext {
  IQzObject* me;
  DISPPARAMS* params;  // source order from the last element
  VARIANT* result;
  UINT* argErr;
};

// The object a path names (borrowed), or nullptr.
IQzObject* Resolve(const std::string& path, IQzObject* me) {
  size_t first = path.find_first_of("!.");
  std::string head = path.substr(0, first);
  if (Upper(head) != "ME") {
    IQzNameService* names = CQZOBJECTDLL::SERVICES().names;
    IQzObject* found = nullptr;
    return names && names->GETOBJECTABS(path.c_str(), nullptr, &found) ? found : nullptr;
  }
  IQzObject* at = me;
  size_t i = first;
  while (at && i != std::string::npos) {
    char sep = path[i];
    size_t next = path.find_first_of("!.", i + 1);
    std::string part = path.substr(i + 1, next == std::string::npos ? std::string::npos : next - i - 1);
    tagQZMEMBER* m = nullptr;
    if (sep == '!') {
      at = at->ITEMGET(QZKIND_CONTENT, QzNameOrId(part.c_str()), &m) && m ? m->content.pObject : nullptr;
    } else {
      IUnknown* held = at->ITEMGET(QZKIND_PROPERTY, QzNameOrId(part.c_str()), &m) && m && m->prop.var.vt == VT_UNKNOWN
                           ? m->prop.var.punkVal
                           : nullptr;
      QzRef<IQzObject> object;
      if (held) held->QueryInterface(IID_IQzObject, object.PutVoid());
      at = object.Get();  // the property keeps its own reference
    }
    i = next;
  }
  return at;
}

VARIANT* Argument(const RunContext& rc, long position) {
  UINT n = rc.params ? rc.params->cArgs : 0;
  if (position < 1 || static_cast<UINT>(position) > n) return nullptr;
  return &rc.params->rgvarg[n - static_cast<UINT>(position)];
}

HRESULT MakeValue(const QzScriptValue& value, const RunContext& rc, VARIANT* out) {
  VariantInit(out);
  switch (value.kind) {
    case QzScriptValue::Number:
      out->vt = VT_I4;
      out->lVal = static_cast<LONG>(value.number);
      return S_OK;
    case QzScriptValue::Boolean:
      out->vt = VT_BOOL;
      out->boolVal = value.number ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    case QzScriptValue::Text:
      out->vt = VT_BSTR;
      out->bstrVal = SysAllocStringLen(value.text.data(), static_cast<UINT>(value.text.size()));
      return out->bstrVal ? S_OK : E_OUTOFMEMORY;
    case QzScriptValue::Me: {
      IDispatch* d = nullptr;
      if (!rc.me || FAILED(AsUnknown(rc.me)->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d))) || !d)
        return E_NOINTERFACE;
      out->vt = VT_DISPATCH;
      out->pdispVal = d;
      return S_OK;
    }
    case QzScriptValue::Argument: {
      VARIANT* arg = Argument(rc, value.number);
      return arg ? VariantCopyInd(out, arg) : DISP_E_BADPARAMCOUNT;
    }
  }
  return E_FAIL;
}

// Writes a value through a by-reference argument in the place's own type.
HRESULT WriteByRef(VARIANT* arg, const VARIANT& value) {
  VARTYPE base = static_cast<VARTYPE>(arg->vt & ~VT_BYREF);
  if (!arg->byref) return E_POINTER;
  if (base == VT_VARIANT) return VariantCopy(arg->pvarVal, &value);
  VARIANT v;
  VariantInit(&v);
  HRESULT hr = VariantChangeType(&v, &value, 0, base);
  if (FAILED(hr)) return hr;
  switch (base) {
    case VT_I2: *arg->piVal = v.iVal; break;
    case VT_BOOL: *arg->pboolVal = v.boolVal; break;
    case VT_I4: *arg->plVal = v.lVal; break;
    case VT_ERROR: *arg->pscode = v.scode; break;
    case VT_R4: *arg->pfltVal = v.fltVal; break;
    case VT_R8: *arg->pdblVal = v.dblVal; break;
    case VT_DATE: *arg->pdate = v.date; break;
    case VT_CY: *arg->pcyVal = v.cyVal; break;
    case VT_BSTR:
      SysFreeString(*arg->pbstrVal);
      *arg->pbstrVal = v.bstrVal;
      return S_OK;
    case VT_DISPATCH:
      if (*arg->ppdispVal) (*arg->ppdispVal)->Release();
      *arg->ppdispVal = v.pdispVal;
      return S_OK;
    default: VariantClear(&v); return DISP_E_BADVARTYPE;
  }
  return S_OK;
}

void FreeExcepInfo(EXCEPINFO& e) {
  SysFreeString(e.bstrSource);
  SysFreeString(e.bstrDescription);
  SysFreeString(e.bstrHelpFile);
}

HRESULT Through(IQzObject* target, const std::string& member, WORD flags, VARIANT* value) {
  QzRef<IDispatch> dispatch;
  if (!target || FAILED(AsUnknown(target)->QueryInterface(IID_IDispatch, dispatch.PutVoid())) || !dispatch)
    return E_NOINTERFACE;
  std::string name = member;
  LPOLESTR names[1] = {name.data()};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (FAILED(hr)) return hr;
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS dp{value, value ? &putId : nullptr, value ? 1u : 0u, value ? 1u : 0u};
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO excep{};
  UINT argErr = 0;
  hr = dispatch->Invoke(id, IID_NULL, 0, flags, &dp, value ? nullptr : &result, &excep, &argErr);
  VariantClear(&result);
  FreeExcepInfo(excep);
  return hr;
}

HRESULT RunSteps(const std::vector<QzScriptStep>& steps, const RunContext& rc) {
  for (const QzScriptStep& step : steps) {
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = S_OK;
    if (step.op == QzScriptStep::Set || step.op == QzScriptStep::Return || step.op == QzScriptStep::Arg)
      hr = MakeValue(step.value, rc, &value);
    if (SUCCEEDED(hr)) {
      switch (step.op) {
        case QzScriptStep::Set:
          hr = Through(Resolve(step.path, rc.me), step.member, DISPATCH_PROPERTYPUT, &value);
          break;
        case QzScriptStep::Call:
          hr = Through(Resolve(step.path, rc.me), step.member, DISPATCH_METHOD, nullptr);
          break;
        case QzScriptStep::Return:
          if (rc.result) hr = VariantCopy(rc.result, &value);
          break;
        case QzScriptStep::Arg: {
          VARIANT* arg = Argument(rc, step.argument);
          if (!arg || !(arg->vt & VT_BYREF)) {
            if (rc.argErr && rc.params) rc.argErr[0] = rc.params->cArgs - static_cast<UINT>(step.argument);
            hr = DISP_E_TYPEMISMATCH;
          } else {
            hr = WriteByRef(arg, value);
          }
          break;
        }
        case QzScriptStep::Fail: hr = E_FAIL; break;
      }
    }
    VariantClear(&value);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

std::string Outcome(HRESULT hr, const VARIANT* result) {
  if (FAILED(hr)) return "FAILED";
  return result ? VariantText(*result) : "EMPTY:";
}

std::string TextOf(IQzObject* object) {
  std::string text;
  if (object && GETPROPSTRVAL(object, QzMemberId(QZSCRIPT_TEXT), text)) return text;
  return "";
}

const CallbackEntry* CallbackFor(IQzObject* object, LONG member) {
  auto it = g_callbacks.find({Upper(NameOf(object)), member});
  return it == g_callbacks.end() ? nullptr : &it->second;
}

// Objects -------------------------------------------------------------------------

// The five stock properties every object starts with, then the text.
void AddMembers(IQzObject* object, const char* name, const char* textName, IQzValidate* textEditor) {
  struct Def {
    LONG id;
    const char* name;
    VARTYPE vt;
  } defs[] = {{0x30000001, "Name", VT_BSTR},      {0x30000002, "Caption", VT_BSTR}, {0x30000006, "Text", VT_BSTR},
              {0x30000003, "Parent", VT_UNKNOWN}, {0x30000004, "Container", VT_UNKNOWN},
              {QZSCRIPT_TEXT, textName, VT_BSTR}};
  for (const Def& d : defs) {
    tagQZMEMBERDEF def{};
    def.prop.lMemberId = d.id;
    def.prop.pszName = const_cast<char*>(d.name);
    def.prop.vt = d.vt;
    def.prop.bKind = d.vt == VT_UNKNOWN ? QZVK_OBJECT : QZVK_PLAIN;
    if (d.id == QZSCRIPT_TEXT) def.prop.pValidate = textEditor;
    object->ITEMADD(QZKIND_PROPERTY, object->ITEMGETCOUNT(QZKIND_PROPERTY), &def, nullptr);
  }
  SETPROPSTRVAL(object, WORD(0), name);
}

template <class T>
IQzObject* MakeObject(DWORD flags) {
  IUnknown* unknown = nullptr;
  new T(flags, &unknown);
  IQzObject* object = nullptr;
  if (unknown) {
    unknown->QueryInterface(IID_IQzObject, reinterpret_cast<void**>(&object));
    unknown->Release();
  }
  return object;
}

// A part of an object: an interface whose counting is the object's.
template <class I>
struct Part : I {
  explicit Part(CQZSTDOBJECT* o) : owner(o) {}
  HRESULT QUERYINTERFACE(REFIID iid, void** out) override { return owner->QUERYINTERFACE(iid, out); }
  ULONG ADDREF() override { return owner->ADDREF(); }
  ULONG RELEASE() override { return owner->RELEASE(); }
  CQZSTDOBJECT* owner;
};

class CQzCodeModule : public CQZSTDOBJECT {
 public:
  CQzCodeModule(DWORD flags, IUnknown** unknown)
      : CQZSTDOBJECT(nullptr, unknown, flags), m_code(this), m_editor(this) {
    m_map.ADDINTERFACE(&IID_IQzCodeModule, static_cast<IQzCodeModule*>(&m_code));
    m_map.ADDINTERFACE(&IID_IQzCodeModuleEditor, static_cast<IQzCodeModuleEditor*>(&m_editor));
    ATTACHDISPATCH();
  }
  BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) override {
    *object = MakeObject<CQzCodeModule>(0);
    return *object ? TRUE : FALSE;
  }

  struct Code : Part<IQzCodeModule> {
    using Part::Part;
    BOOL16 EDITCODE(IQzObject* object, QzMemberId id, WORD flag) override {
      Record("edit " + NameOf(owner) + " " + (object ? NameOf(object) + "." + MemberText(object, id.value) : "") +
             (flag ? " module" : ""));
      return TRUE;
    }
    // The procedures live in the owner's property already: nothing to bring up to date.
    BOOL16 PREPARESAVE() override {
      Record("prepare " + NameOf(owner));
      return TRUE;
    }
    BOOL16 RESERVED5() override { return FALSE; }
    BOOL16 RESERVED6() override { return FALSE; }
    HRESULT RUNPROCEDURE(IQzObject* object, QzMemberId id, DISPPARAMS* params, VARIANT* result, UINT* argErr,
                         DWORD) override;
    BOOL16 RESERVED8() override { return FALSE; }
    BOOL16 RESERVED9() override { return FALSE; }
    BOOL16 RESERVED10() override { return FALSE; }
    BOOL16 RESERVED11() override { return FALSE; }
    BOOL16 RESERVED12() override { return FALSE; }
    BOOL16 RESERVED13() override { return FALSE; }
    BOOL16 RESERVED14() override { return FALSE; }
    BOOL16 RESERVED15() override { return FALSE; }
    BOOL16 RESERVED16() override { return FALSE; }
    BOOL16 RESERVED17() override { return FALSE; }
    BOOL16 RESERVED18() override { return FALSE; }
    // The code text is the module's text property; a read continues where
    // the last one ended, so a long module arrives in parts.
    DWORD GETTEXTLENGTH() override {
      read = 0;
      return QzGuarded<DWORD>(0, [&] { return DWORD(TextOf(owner).size()); });
    }
    DWORD READTEXT(LPSTR dest, DWORD count) override {
      return QzGuarded<DWORD>(0, [&]() -> DWORD {
        std::string text = TextOf(owner);
        if (!dest || read >= text.size()) return 0;
        DWORD n = DWORD(std::min<size_t>(count, text.size() - read));
        std::memcpy(dest, text.data() + read, n);
        read += n;
        return n;
      });
    }
    DWORD GETTITLE(LPSTR dest, DWORD size) override {
      return QzGuarded<DWORD>(0, [&]() -> DWORD {
        std::string title = NameOf(owner);
        if (dest && size) {
          size_t n = std::min<size_t>(title.size(), size - 1);
          std::memcpy(dest, title.data(), n);
          dest[n] = '\0';
        }
        return DWORD(title.size());
      });
    }
    size_t read = 0;
  } m_code;

  struct Editor : Part<IQzCodeModuleEditor> {
    using Part::Part;
    BOOL16 REGISTER(IQzObject*) override { return TRUE; }
    BOOL16 PASTETEXT(LPCSTR text) override { return text ? TRUE : FALSE; }
    BOOL16 RESERVED5() override { return FALSE; }
    BOOL16 BUILDCODE(IQzObject* object, WORD flags) override {
      Record("build " + (object ? NameOf(object) : std::string()) + " " + std::to_string(flags));
      return TRUE;
    }
    BOOL16 UNREGISTER(IQzObject*) override { return TRUE; }
    BOOL16 NEEDSBRACKETS(LPCSTR name) override { return QzScriptNeedsBrackets(name) ? TRUE : FALSE; }
    BOOL16 RESERVED9() override { return FALSE; }
    BOOL16 PROJECTLOADED(IQzObject* project) override {
      Record("loaded " + (project ? NameOf(project) : std::string()));
      return TRUE;
    }
  } m_editor;
};

HRESULT CQzCodeModule::Code::RUNPROCEDURE(IQzObject* object, QzMemberId id, DISPPARAMS* params, VARIANT* result,
                                          UINT* argErr, DWORD) {
  if (!object) return E_INVALIDARG;
  return QzGuarded<HRESULT>(E_OUTOFMEMORY, [&]() -> HRESULT {
    std::string line = "procedure " + NameOf(object) + "." + MemberText(object, id.value) + ArgumentsText(params);
    HRESULT hr = S_OK;
    if (const CallbackEntry* c = CallbackFor(object, id.value)) {
      hr = c->callback(c->context, object, id.value, params, result);
    } else {
      QzScriptTable table;
      std::string error;
      if (!QzScriptParseTable(TextOf(owner), &table, &error)) {
        hr = E_FAIL;
      } else {
        std::string objectName = Upper(NameOf(object));
        std::string memberName = Upper(MemberName(object, id.value));
        for (const QzScriptHandler& h : table.handlers) {
          long hid = 0;
          bool member = QzScriptMemberId(h.member, &hid) ? hid == id.value : Upper(h.member) == memberName;
          if (member && Upper(h.object) == objectName) {
            hr = RunSteps(h.steps, RunContext{object, params, result, argErr});
            break;
          }
        }
      }
    }
    Record(line + " = " + Outcome(hr, result));
    return hr;
  });
}

// The editor of an action's steps: the host edits the text itself, so
// the stand-in only notes that it was asked and accepts.
#define QZSCRIPT_OP_STUB(I, R, N, P) \
  R N P override { return R{}; }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
struct StepsEditor : IQzValidate {
  HRESULT QUERYINTERFACE(REFIID, void** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG ADDREF() override { return 1; }
  ULONG RELEASE() override { return 1; }
  QZOPS_IQzValidate(QZSCRIPT_OP_STUB, IQzValidate)
};
#pragma GCC diagnostic pop

struct InspectingEditor : StepsEditor {
  BOOL16 INSPECT(IQzObject* object, QzMemberId) override {
    Record("inspect " + NameOf(object));
    return TRUE;
  }
  BOOL16 VALIDATE(IQzObject*, QzMemberId, tagQZPROPDATA*, WORD* code) override {
    if (code) *code = 0;
    return TRUE;
  }
};
InspectingEditor g_stepsEditor;

class CQzAction : public CQZSTDOBJECT {
 public:
  CQzAction(DWORD flags, IUnknown** unknown) : CQZSTDOBJECT(nullptr, unknown, flags), m_action(this), m_methods(this) {
    m_map.ADDINTERFACE(&IID_IQzAction, static_cast<IQzAction*>(&m_action));
    m_map.ADDINTERFACE(&kIidClassMethods, static_cast<IUnknown*>(&m_methods));
    ATTACHDISPATCH();
  }
  BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) override {
    *object = MakeObject<CQzAction>(0);
    return *object ? TRUE : FALSE;
  }

  struct Action : Part<IQzAction> {
    using Part::Part;
    BOOL16 RESERVED3() override { return FALSE; }
    BOOL16 SETARGUMENTS(DISPPARAMS* params) override {
      Record("arguments " + NameOf(owner) + ArgumentsText(params));
      return TRUE;
    }
  } m_action;

  // The class's method set: its instance is what the run method gets.
  struct Methods : IUnknown {
    explicit Methods(CQZSTDOBJECT* o) : owner(o) {}
    HRESULT QueryInterface(REFIID iid, void** out) override { return owner->QUERYINTERFACE(iid, out); }
    ULONG AddRef() override { return owner->ADDREF(); }
    ULONG Release() override { return owner->RELEASE(); }
    CQZSTDOBJECT* owner;
  } m_methods;
};

// The run method: the action first, then the object the event came from,
// then the event's arguments; the action's steps run for that object.
HRESULT RunAction(void*, VARIANT* args, UINT count, VARIANT* result, EXCEPINFO*) {
  return QzGuarded<HRESULT>(E_OUTOFMEMORY, [&]() -> HRESULT {
    while (count && args[count - 1].vt == VT_ERROR && args[count - 1].scode == DISP_E_PARAMNOTFOUND) --count;
    QzRef<IQzObject> action, me;
    if (count >= 1 && (args[0].vt == VT_UNKNOWN || args[0].vt == VT_DISPATCH) && args[0].punkVal)
      args[0].punkVal->QueryInterface(IID_IQzObject, action.PutVoid());
    if (count >= 2 && (args[1].vt == VT_UNKNOWN || args[1].vt == VT_DISPATCH) && args[1].punkVal)
      args[1].punkVal->QueryInterface(IID_IQzObject, me.PutVoid());
    if (!action) return DISP_E_PARAMNOTFOUND;
    std::vector<VARIANTARG> reversed(args, args + count);
    for (size_t i = 0; i < reversed.size() / 2; ++i) std::swap(reversed[i], reversed[reversed.size() - 1 - i]);
    DISPPARAMS params{reversed.data(), nullptr, count, 0};
    std::string line = "action " + NameOf(action.Get()) + "." + HexId(QZSCRIPT_RUN) + ArgumentsText(&params);
    HRESULT hr = S_OK;
    if (const CallbackEntry* c = CallbackFor(action.Get(), QZSCRIPT_RUN)) {
      hr = c->callback(c->context, action.Get(), QZSCRIPT_RUN, &params, result);
    } else {
      std::vector<QzScriptStep> steps;
      std::string error;
      hr = QzScriptParseSteps(TextOf(action.Get()), &steps, &error)
               ? RunSteps(steps, RunContext{me ? me.Get() : action.Get(), &params, result, nullptr})
               : E_FAIL;
    }
    Record(line + " = " + Outcome(hr, result));
    return hr;
  });
}

std::string RegisteredPath() {
  char path[MAX_PATH + 1] = {};
  HMODULE own = QzModuleFromAddress(reinterpret_cast<const void*>(&RegisteredPath));
  if (!own || !GetModuleFileName(own, path, MAX_PATH)) return "";
  return path;
}

bool RegisterMethods() {
  static QZPARAMDESC params[kRunParams];
  for (QZPARAMDESC& p : params) p = QZPARAMDESC{"Argument", VT_VARIANT, TRUE};
  static const QZMEMBERDESC members[] = {{QZSCRIPT_RUN, "Run", DISPATCH_METHOD, VT_VARIANT, params, kRunParams, RunAction}};
  static const QZINTERFACEDESC interfaces[] = {{kIidClassMethods, "ActionMethods", members, 1}};
  std::string path = RegisteredPath();
  return !path.empty() && SUCCEEDED(QzRegisterTypeLib(path.c_str(), kScriptLibId, interfaces, 1));
}

// The class names are the services' strings 1040 and 1068, so that the
// name service binds them to this library.
std::string ClassName(WORD id, const char* fallback) {
  IQzService* service = CQZOBJECTDLL::SERVICES().service;
  LPSTR text = nullptr;
  if (service && service->LOADSTRING(id, &text) && text && *text) return text;
  return fallback;
}

class CQzScriptModule : public CQZOBJECTDLL {
 public:
  CQzScriptModule() : CQZOBJECTDLL("QZSCRIPT") {}

  WORD INITIALIZE(HINSTANCE services) override {
    bool first = m_nInitCount == 0;
    WORD count = CQZOBJECTDLL::INITIALIZE(services);
    if (count == 0 || !first) return count;
    bool ok = QzGuarded<bool>(false, [&] { return RegisterMethods() && MakePrototypes(); });
    if (!ok) {
      TERMINATE();
      return 0;
    }
    return count;
  }

  WORD TERMINATE() override {
    WORD count = CQZOBJECTDLL::TERMINATE();
    if (count == 0) {
      m_names.clear();
      QzUnregisterTypeLib(RegisteredPath().c_str());
    }
    return count;
  }

  BOOL16 INSTANTIATEBUILTIN(LPCSTR className) override {
    if (!className) return TRUE;
    for (const std::string& n : m_names)
      if (Upper(n) == Upper(className)) return TRUE;
    return FALSE;
  }

 private:
  bool MakePrototypes() {
    std::string moduleName = ClassName(kClassCodeModule, "CodeModule");
    std::string actionName = ClassName(kClassAction, "Action");
    IQzObject* module = MakeObject<CQzCodeModule>(QZOF_BUILTIN | QZOF_NOTPERSISTED);
    IQzObject* action = MakeObject<CQzAction>(QZOF_BUILTIN | QZOF_NOTPERSISTED);
    bool ok = module && action;
    if (ok) {
      AddMembers(module, moduleName.c_str(), "Handlers", nullptr);
      AddMembers(action, actionName.c_str(), "Steps", &g_stepsEditor);
      tagQZMEMBERDEF run{};
      run.method.lMemberId = QZSCRIPT_RUN;
      run.method.pszName = const_cast<char*>("Run");
      ok = action->ITEMADD(QZKIND_METHOD, 0, &run, nullptr) && ADDCONTENTITEM(m_pRootObject, module, 0xFFFF) &&
           ADDCONTENTITEM(m_pRootObject, action, 0xFFFF);
    }
    if (module) module->RELEASE();
    if (action) action->RELEASE();
    if (ok) m_names = {moduleName, actionName};
    return ok;
  }
  std::vector<std::string> m_names;
};

}  // namespace

QZ_IMPLEMENT_MODULE(CQzScriptModule, theScriptModule)

// Records and callbacks ---------------------------------------------------------------

QZ_EXPORT int QzScriptCallCount(void) { return static_cast<int>(g_calls.size()); }

QZ_EXPORT const char* QzScriptCall(int i) {
  return i >= 0 && static_cast<size_t>(i) < g_calls.size() ? g_calls[static_cast<size_t>(i)].c_str() : nullptr;
}

QZ_EXPORT void QzScriptClearCalls(void) { g_calls.clear(); }

QZ_EXPORT void QzScriptSetCallback(const char* objectName, LONG member, QzScriptCallback callback, void* context) {
  if (!objectName) return;
  auto key = std::make_pair(Upper(objectName), member);
  if (callback)
    g_callbacks[key] = CallbackEntry{callback, context};
  else
    g_callbacks.erase(key);
}

QZ_EXPORT void QzScriptResetForTests(void) {
  g_calls.clear();
  g_callbacks.clear();
}
