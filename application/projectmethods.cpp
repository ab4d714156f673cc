// CIQZPROJECTMETHODS: the project's method set for scripts. Each method
// asks the object it is called on for IQzProject and calls the matching
// operation with its arguments converted from VARIANTs.
#include <new>

#include "methodsets.h"
#include "projectint.h"
#include "qzvarhelp.h"

namespace {

// Lets scripts call the operations of a project through a table of bindings. A call enters at a
// lambda in kProjectBindings, which unpacks the VARIANTs, casts the instance to CIQZPROJECTMETHODS
// and calls one of its methods; that method gets IQzProject from the target through ProjectOf and
// passes the converted arguments on. The set stores no project, so the target is chosen anew with
// each call. A target without IQzProject gives 0 or a null briefing, not an error code.
QzRef<IQzProject> ProjectOf(IQzObject* object) { return QzPrjQuery<IQzProject>(object, IID_IQzProject); }

// The value passes through a signed SHORT, but the bits survive: -32768 becomes 0x8000.
WORD Flags(VARIANT* value) { return static_cast<WORD>(VARIANTTOSHORT(value)); }

}  // namespace

// References go to the controlling unknown, so releasing never deletes the set itself. Its owner
// ends it with QzDeleteProjectMethods.
class CIQZPROJECTMETHODS final : public IUnknown {
 public:
  explicit CIQZPROJECTMETHODS(IUnknown* controlling) : m_pUnkControl(controlling) {}
  virtual ~CIQZPROJECTMETHODS() = default;

  HRESULT QueryInterface(REFIID iid, void** out) override { return m_pUnkControl->QueryInterface(iid, out); }
  ULONG AddRef() override { return m_pUnkControl->AddRef(); }
  ULONG Release() override { return m_pUnkControl->Release(); }

  // The && makes a bool of the operation's result, so scripts see 1 or 0 here and in the other
  // SHORT methods, whatever nonzero value came back.
  virtual SHORT NEW(IQzObject* object, VARIANT* type) {
    QzRef<IQzProject> p = ProjectOf(object);
    return p && p->NEW(Flags(type));
  }
  virtual SHORT OPEN(IQzObject* object, VARIANT* flags, VARIANT* file) {
    QzRef<IQzProject> p = ProjectOf(object);
    return p && p->OPEN(Flags(flags), VARIANTTONONEMPTYSTRING(file));
  }
  virtual SHORT SAVE(IQzObject* object, VARIANT* flags) {
    QzRef<IQzProject> p = ProjectOf(object);
    return p && p->SAVE(Flags(flags));
  }
  virtual SHORT SAVEAS(IQzObject* object, VARIANT* flags, VARIANT* file) {
    QzRef<IQzProject> p = ProjectOf(object);
    return p && p->SAVEAS(Flags(flags), VARIANTTONONEMPTYSTRING(file));
  }
  virtual SHORT CLOSE(IQzObject* object, VARIANT* flags) {
    QzRef<IQzProject> p = ProjectOf(object);
    // CLOSE needs a place for its answer, but the script learns only whether the call succeeded.
    WORD answer = 1;
    return p && p->CLOSE(Flags(flags), &answer);
  }
  virtual SHORT ACTIVATE(IQzObject* object) {
    QzRef<IQzProject> p = ProjectOf(object);
    return p && p->ACTIVATE();
  }
  virtual SHORT ISNEW(IQzObject* object) {
    QzRef<IQzProject> p = ProjectOf(object);
    return p && p->ISNEW();
  }
  // The briefing's IDispatch with a reference for the caller, or null.
  virtual IDispatch* GETBRIEFING(IQzObject* object) {
    QzRef<IQzProject> p = ProjectOf(object);
    IQzObject* briefing = nullptr;
    if (!p || !p->GETBRIEFING(&briefing) || !briefing) return nullptr;
    IDispatch* dispatch = nullptr;
    // The reference gained by this query is the one the caller receives. The briefing pointer
    // itself is only borrowed and is not released.
    if (briefing->QUERYINTERFACE(IID_IDispatch, reinterpret_cast<void**>(&dispatch)) != S_OK) dispatch = nullptr;
    return dispatch;
  }
  virtual SHORT EXTRACTSTRINGPROPERTIES(IQzObject* object, LPCSTR file, LPCSTR lineTemplate, LPCSTR prefix,
                                        VARIANT* flags) {
    QzRef<IQzProject> p = ProjectOf(object);
    return p && p->EXTRACTSTRINGPROPERTIES(file, lineTemplate, prefix, Flags(flags));
  }

 private:
  IUnknown* m_pUnkControl;
  DWORD m_dwReserved = 0;
};

// Null comes back without a controlling unknown or when memory runs out. The set takes no
// reference on the controlling unknown, which must outlive it.
IUnknown* QzNewProjectMethods(IUnknown* controlling) {
  if (!controlling) return nullptr;
  QzRegisterMethodTypeLib();
  return new (std::nothrow) CIQZPROJECTMETHODS(controlling);
}

// The pointer must come from QzNewProjectMethods, since the cast is unchecked; null is accepted
// and does nothing.
void QzDeleteProjectMethods(IUnknown* methods) { delete static_cast<CIQZPROJECTMETHODS*>(methods); }

namespace {

// The void pointer must have been an IUnknown pointer. Going back through that type first lets the
// second cast adjust the address properly.
CIQZPROJECTMETHODS* Methods(void* instance) {
  return static_cast<CIQZPROJECTMETHODS*>(static_cast<IUnknown*>(instance));
}

// A text argument of the table (VT_BSTR), or none.
LPCSTR TextArg(const QzMethodCall& c, UINT i) {
  // Only a string is taken: a number gives null and is not converted. The text still belongs to
  // the variant and is good for the length of the call.
  const VARIANT* v = QzVariantValue(QzMethodArg(c, i));
  return v && v->vt == VT_BSTR ? v->bstrVal : nullptr;
}

// Too few arguments, meaning no Self at all, give DISP_E_BADPARAMCOUNT. A Self that is not an
// object arrives as null in c.self, which ProjectOf turns into an empty reference, so the method
// returns 0.
#define QZ_PRJ_BINDING(id, body)                                                               \
  QZMEMBERBINDING {                                                                             \
    IID_QzProjectMethodsInfo, static_cast<MEMBERID>(id), DISPATCH_METHOD,                      \
        [](void* instance, VARIANT* args, UINT count, VARIANT* result, EXCEPINFO*) -> HRESULT { \
          QzMethodCall c;                                                                      \
          if (!QzUnpackMethodCall(args, count, result, &c)) return DISP_E_BADPARAMCOUNT;       \
          CIQZPROJECTMETHODS* m = Methods(instance);                                           \
          body;                                                                                \
          return S_OK;                                                                         \
        }                                                                                      \
  }

// Argument numbers count from the one after Self, because unpacking has already taken Self off:
// for OPEN, 0 is the flags and 1 the file.
const QZMEMBERBINDING kProjectBindings[] = {
    QZ_PRJ_BINDING(0x21000001, QzSetShortResult(c.result, m->NEW(c.self, QzMethodArg(c, 0)))),
    QZ_PRJ_BINDING(0x21000002, QzSetShortResult(c.result, m->OPEN(c.self, QzMethodArg(c, 0), QzMethodArg(c, 1)))),
    QZ_PRJ_BINDING(0x21000003, QzSetShortResult(c.result, m->SAVE(c.self, QzMethodArg(c, 0)))),
    QZ_PRJ_BINDING(0x21000004, QzSetShortResult(c.result, m->SAVEAS(c.self, QzMethodArg(c, 0), QzMethodArg(c, 1)))),
    QZ_PRJ_BINDING(0x21000005, QzSetShortResult(c.result, m->CLOSE(c.self, QzMethodArg(c, 0)))),
    QZ_PRJ_BINDING(0x21000006, QzSetShortResult(c.result, m->ACTIVATE(c.self))),
    QZ_PRJ_BINDING(0x21000007, QzSetShortResult(c.result, m->ISNEW(c.self))),
    QZ_PRJ_BINDING(0x21000008, {
      IDispatch* briefing = m->GETBRIEFING(c.self);
      if (c.result) {
        // The reference from GETBRIEFING moves into the result without another AddRef. Without a
        // briefing the script gets a VT_DISPATCH holding null.
        VariantClear(c.result);
        c.result->vt = VT_DISPATCH;
        c.result->pdispVal = briefing;
      } else if (briefing) {
        // With no result to take it, the reference has to be given back here.
        briefing->Release();
      }
    }),
    QZ_PRJ_BINDING(0x21000009, QzSetShortResult(c.result, m->EXTRACTSTRINGPROPERTIES(c.self, TextArg(c, 0), TextArg(c, 1),
                                                                                     TextArg(c, 2), QzMethodArg(c, 3)))),
};

}  // namespace

// The count follows from the table's size, so a new row needs no change here; count must not be
// null.
const QZMEMBERBINDING* QzProjectMethodBindings(UINT* count) {
  *count = static_cast<UINT>(sizeof(kProjectBindings) / sizeof(kProjectBindings[0]));
  return kProjectBindings;
}
