// Automation: BSTR, VARIANT, SAFEARRAY and dispatch.
//
// OLECHAR is char: a BSTR is a char* preceded by a 32-bit byte length and
// followed by a terminator. A NULL BSTR is the empty text.
#pragma once

#include "com.h"

typedef char OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef OLECHAR* BSTR;
typedef BSTR* LPBSTR;
#define OLESTR(s) s

typedef WORD VARTYPE;
typedef SHORT VARIANT_BOOL;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)
typedef double DATE;
typedef LONG DISPID;
typedef DISPID MEMBERID;
typedef DWORD LCID;

typedef union tagCY {
  struct {
    DWORD Lo;
    LONG Hi;
  };
  LONGLONG int64;
} CY;

enum VARENUM {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_CARRAY = 28,
  VT_USERDEFINED = 29,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_VECTOR = 0x1000,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_RESERVED = 0x8000,
  VT_ILLEGAL = 0xFFFF,
  VT_ILLEGALMASKED = 0x0FFF,
  VT_TYPEMASK = 0x0FFF
};

struct IDispatch;

typedef struct tagSAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
} SAFEARRAYBOUND, *LPSAFEARRAYBOUND;

// Bounds stand last dimension first, as the platform keeps them.
typedef struct tagSAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  SAFEARRAYBOUND rgsabound[1];
} SAFEARRAY, *LPSAFEARRAY;

#define FADF_AUTO 0x0001
#define FADF_STATIC 0x0002
#define FADF_EMBEDDED 0x0004
#define FADF_FIXEDSIZE 0x0010
#define FADF_BSTR 0x0100
#define FADF_UNKNOWN 0x0200
#define FADF_DISPATCH 0x0400
#define FADF_VARIANT 0x0800
#define FADF_RESERVED 0xF0E8

typedef struct tagVARIANT VARIANT;
typedef struct tagVARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    CY cyVal;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    FLOAT* pfltVal;
    DOUBLE* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    CY* pcyVal;
    DATE* pdate;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    void* byref;
  };
} VARIANT, *LPVARIANT;
typedef VARIANT VARIANTARG;
typedef VARIANT* LPVARIANTARG;

#define V_VT(v) ((v)->vt)
#define V_ISBYREF(v) (V_VT(v) & VT_BYREF)
#define V_ISARRAY(v) (V_VT(v) & VT_ARRAY)
#define V_I1(v) ((v)->cVal)
#define V_UI1(v) ((v)->bVal)
#define V_I2(v) ((v)->iVal)
#define V_I4(v) ((v)->lVal)
#define V_R4(v) ((v)->fltVal)
#define V_R8(v) ((v)->dblVal)
#define V_CY(v) ((v)->cyVal)
#define V_DATE(v) ((v)->date)
#define V_BSTR(v) ((v)->bstrVal)
#define V_DISPATCH(v) ((v)->pdispVal)
#define V_ERROR(v) ((v)->scode)
#define V_BOOL(v) ((v)->boolVal)
#define V_UNKNOWN(v) ((v)->punkVal)
#define V_ARRAY(v) ((v)->parray)
#define V_BYREF(v) ((v)->byref)
#define V_VARIANTREF(v) ((v)->pvarVal)

// BSTR --------------------------------------------------------------------------
BSTR SysAllocString(const OLECHAR* s);
BSTR SysAllocStringLen(const OLECHAR* s, UINT len);
BSTR SysAllocStringByteLen(const char* s, UINT len);
int SysReAllocString(BSTR* pbstr, const OLECHAR* s);
int SysReAllocStringLen(BSTR* pbstr, const OLECHAR* s, UINT len);
void SysFreeString(BSTR s);
UINT SysStringLen(BSTR s);
UINT SysStringByteLen(BSTR s);

// VARIANT -----------------------------------------------------------------------
#define VARIANT_NOVALUEPROP 0x1
#define VARIANT_ALPHABOOL 0x2
#define VARIANT_NOUSEROVERRIDE 0x4
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800
void VariantInit(VARIANTARG* v);
HRESULT VariantClear(VARIANTARG* v);
HRESULT VariantCopy(VARIANTARG* dst, const VARIANTARG* src);
HRESULT VariantCopyInd(VARIANT* dst, const VARIANTARG* src);
HRESULT VariantChangeType(VARIANTARG* dst, const VARIANTARG* src, USHORT flags, VARTYPE vt);
HRESULT VariantChangeTypeEx(VARIANTARG* dst, const VARIANTARG* src, LCID lcid, USHORT flags, VARTYPE vt);

// SAFEARRAY ---------------------------------------------------------------------
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lbound, ULONG elements);
HRESULT SafeArrayAllocDescriptor(UINT dims, SAFEARRAY** out);
HRESULT SafeArrayAllocData(SAFEARRAY* psa);
HRESULT SafeArrayDestroyDescriptor(SAFEARRAY* psa);
HRESULT SafeArrayDestroyData(SAFEARRAY* psa);
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
UINT SafeArrayGetDim(SAFEARRAY* psa);
UINT SafeArrayGetElemsize(SAFEARRAY* psa);
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT dim, LONG* lbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT dim, LONG* ubound);
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* indices, void* out);
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* indices, void* in);
HRESULT SafeArrayLock(SAFEARRAY* psa);
HRESULT SafeArrayUnlock(SAFEARRAY* psa);
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* indices, void** out);
HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* newBound);
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** out);

// Dispatch ----------------------------------------------------------------------
#define DISPID_VALUE 0
#define DISPID_UNKNOWN (-1)
#define DISPID_PROPERTYPUT (-3)
#define DISPID_NEWENUM (-4)
#define DISPID_EVALUATE (-5)
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

#define DISP_E_UNKNOWNINTERFACE ((HRESULT)0x80020001L)
#define DISP_E_MEMBERNOTFOUND ((HRESULT)0x80020003L)
#define DISP_E_PARAMNOTFOUND ((HRESULT)0x80020004L)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005L)
#define DISP_E_UNKNOWNNAME ((HRESULT)0x80020006L)
#define DISP_E_NONAMEDARGS ((HRESULT)0x80020007L)
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008L)
#define DISP_E_EXCEPTION ((HRESULT)0x80020009L)
#define DISP_E_OVERFLOW ((HRESULT)0x8002000AL)
#define DISP_E_BADINDEX ((HRESULT)0x8002000BL)
#define DISP_E_UNKNOWNLCID ((HRESULT)0x8002000CL)
#define DISP_E_ARRAYISLOCKED ((HRESULT)0x8002000DL)
#define DISP_E_BADPARAMCOUNT ((HRESULT)0x8002000EL)
#define DISP_E_PARAMNOTOPTIONAL ((HRESULT)0x8002000FL)
#define DISP_E_BADCALLEE ((HRESULT)0x80020010L)
#define DISP_E_NOTACOLLECTION ((HRESULT)0x80020011L)
#define TYPE_E_ELEMENTNOTFOUND ((HRESULT)0x8002802BL)
#define TYPE_E_LIBNOTREGISTERED ((HRESULT)0x8002801DL)
#define TYPE_E_CANTLOADLIBRARY ((HRESULT)0x80029C4AL)

typedef struct tagDISPPARAMS {
  VARIANTARG* rgvarg;  // arguments in reverse order
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
} DISPPARAMS;

typedef struct tagEXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  HRESULT (*pfnDeferredFillIn)(struct tagEXCEPINFO*);
  SCODE scode;
} EXCEPINFO, *LPEXCEPINFO;

struct ITypeInfo;
struct ITypeLib;

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;
  virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* excep, UINT* argErr) = 0;
 protected:
  ~IDispatch() = default;
};
typedef IDispatch* LPDISPATCH;
DEFINE_OLEGUID(IID_IDispatch, 0x00020400, 0, 0);

// Type information --------------------------------------------------------------
// Type libraries are registries of method tables instead of binary files: a
// library registers, per interface id, the members it offers (member id, name,
// invoke kinds, parameter and return types, and a callable). LoadTypeLib finds
// a registered library by module path.

// Invokes one member on the instance given to DispInvoke. The arguments stand
// in declared order, already coerced to the parameter types (an omitted
// optional argument is VT_ERROR with DISP_E_PARAMNOTFOUND). The result is
// VT_EMPTY on entry.
typedef HRESULT (*QzMemberCall)(void* instance, VARIANT* args, UINT argCount, VARIANT* result,
                                EXCEPINFO* excep);

typedef struct tagQZPARAMDESC {
  const char* name;
  VARTYPE vt;        // VT_VARIANT takes the argument as given
  BOOL16 optional;
} QZPARAMDESC;

typedef struct tagQZMEMBERDESC {
  MEMBERID id;
  const char* name;
  WORD invokeKinds;  // DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT, ...
  VARTYPE returnType;  // VT_EMPTY or VT_VOID: no result
  const QZPARAMDESC* params;  // a property put takes the new value as its last parameter
  UINT paramCount;
  QzMemberCall call;
} QZMEMBERDESC;

typedef struct tagQZINTERFACEDESC {
  IID iid;
  const char* name;
  const QZMEMBERDESC* members;
  UINT memberCount;
} QZINTERFACEDESC;

struct ITypeInfo : IUnknown {
  virtual HRESULT GetGuid(GUID* guid) = 0;
  virtual UINT GetMemberCount() = 0;
  // Borrowed; valid while the type information lives.
  virtual const QZMEMBERDESC* GetMember(UINT index) = 0;
  // names[0] is a member name; names[1..] are parameter names of that member,
  // answered with their parameter positions. Case-insensitive (ASCII).
  virtual HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) = 0;
  // Up to max names: the member's name, then its parameter names.
  virtual HRESULT GetNames(MEMBERID id, BSTR* names, UINT max, UINT* count) = 0;
  virtual HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile) = 0;
  virtual HRESULT Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* excep, UINT* argErr) = 0;
  virtual HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) = 0;
 protected:
  ~ITypeInfo() = default;
};
typedef ITypeInfo* LPTYPEINFO;
DEFINE_OLEGUID(IID_ITypeInfo, 0x00020401, 0, 0);

struct ITypeLib : IUnknown {
  virtual UINT GetTypeInfoCount() = 0;
  virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** info) = 0;
  virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) = 0;
  virtual HRESULT GetLibGuid(GUID* guid) = 0;
 protected:
  ~ITypeLib() = default;
};
typedef ITypeLib* LPTYPELIB;
DEFINE_OLEGUID(IID_ITypeLib, 0x00020402, 0, 0);

// Registers a library under a module name or path; the descriptions (and the
// texts they point to) are copied. Registering the same module again replaces
// its tables for later loads. Matching of module paths ignores the directory,
// a "lib" prefix, the extension and ASCII case ("C:\X\QZOBSRES.DLL" and
// "/b/lib/libqzobsres.so" name the same module).
HRESULT QzRegisterTypeLib(LPCSTR module, REFGUID libid, const QZINTERFACEDESC* interfaces, UINT count);
HRESULT QzUnregisterTypeLib(LPCSTR module);

// Type libraries kept as resources: a resource library holds the table of
// its interfaces (type QZ_RT_TYPELIB, rsrc.h) and the code that implements
// them supplies the callables. A binding names one member of the table by
// interface, member id and invoke kind (one DISPATCH_* value).
typedef struct tagQZMEMBERBINDING {
  IID iid;
  MEMBERID id;
  WORD invokeKind;
  QzMemberCall call;
} QZMEMBERBINDING;
#define TYPE_E_INVDATAREAD ((HRESULT)0x80028018L)
// Reads table `name` of the loaded library inst and registers it under the
// library's module file, so that LoadTypeLib of that path finds it. Every
// member needs exactly one binding and every binding must name a member, so
// a table and its code cannot drift apart unnoticed: TYPE_E_ELEMENTNOTFOUND
// otherwise, TYPE_E_CANTLOADLIBRARY when the library or the table is
// missing, TYPE_E_INVDATAREAD for a malformed table, E_INVALIDARG for a
// binding without a callable or one given twice. On failure nothing is
// registered and an earlier registration of the module stays.
HRESULT QzRegisterTypeLibResource(HINSTANCE inst, LPCSTR name, const QZMEMBERBINDING* bindings, UINT count);
// TYPE_E_CANTLOADLIBRARY when no library is registered for the path.
HRESULT LoadTypeLib(LPCOLESTR path, ITypeLib** out);

HRESULT DispGetIDsOfNames(ITypeInfo* info, LPOLESTR* names, UINT count, DISPID* ids);
// Coerces each argument to its parameter type (VariantChangeType) and calls
// the member's callable with the instance.
HRESULT DispInvoke(void* instance, ITypeInfo* info, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excep, UINT* argErr);
// An IDispatch over an instance and its type information. It holds a
// reference to the type information only: the instance and outer (the object
// it serves, which owns it) are not counted. Interface ids other than
// IDispatch's go to outer when given.
HRESULT CreateStdDispatch(IUnknown* outer, void* instance, ITypeInfo* info, IUnknown** out);

// Test fixtures: forget every registered type library.
void QzAutomationResetForTests();
// Live SAFEARRAY descriptors and BSTRs, for leak checks in tests.
size_t QzBstrCountForTests();
size_t QzSafeArrayCountForTests();
