// Object and service interfaces of the object layer, with the small records
// and value types their operations take.
//
// Each interface is an abstract class whose virtual operations stand in their
// fixed slot order; separately built libraries reach an operation by its
// place, so operations are only ever appended. The operations are written
// once, in the QZOPS_ list before each interface (see qzifacegen.h). The first three operations of
// each are QUERYINTERFACE, ADDREF and RELEASE. Each also is a real IUnknown
// (whose three operations forward to those), so its pointer may be handed to
// anything that counts or queries an IUnknown: the VARIANT functions, the
// interface map, OLE. Implementations override the upper-case operations.
//
// Overloads keep their own slots and are told apart by argument types that do
// not convert into each other: a member id is QzMemberId, an index is WORD
// (0xFFFF for none) and a name is QzNameOrId.
#pragma once

#include <cstdarg>

#include "win32.h"
#include "automation.h"
#include "storage.h"
#include "qzifacegen.h"
#include "qzobjectflags.h"

// Records defined with the member tables and the stream format.
struct tagQZMEMBERDEF;
struct tagQZMEMBER;
struct tagQZPROPDATA;
struct tagQZSTREAMHEADER;
struct tagQZOBJECTHEADER;

// Interfaces served elsewhere and taken here only by pointer.
struct IQzApplication;
struct IQzStdMethods;
struct IQzDrawTarget;
struct IDropSource;
struct tagLOGFONT;
class CObList;

// ---------------------------------------------------------------------------
// Value types that keep overloads apart

// A signed 32-bit member id (also the automation dispatch id). Explicit both
// ways, so an id never turns into an index or back.
struct QzMemberId {
  LONG value;
  explicit constexpr QzMemberId(LONG v) : value(v) {}
  constexpr bool operator==(const QzMemberId& o) const { return value == o.value; }
  constexpr bool operator!=(const QzMemberId& o) const { return value != o.value; }
};

// No member (also "no default member").
inline constexpr QzMemberId QZMEMBERID_NONE{static_cast<LONG>(0xFFFFFFFFu)};

// A text argument that may carry a resource-string id in place of the text.
// Implicit from a text; an id must be given explicitly. A pointer value in
// the resource-id range (MAKEINTRESOURCE) also counts as an id.
class QzNameOrId {
 public:
  QzNameOrId(const char* text)  // NOLINT: implicit on purpose
      : text_(IS_INTRESOURCE(text) ? nullptr : text),
        id_(static_cast<WORD>(IS_INTRESOURCE(text) ? reinterpret_cast<ULONG_PTR>(text) : 0)),
        isId_(text != nullptr && IS_INTRESOURCE(text)) {}
  explicit constexpr QzNameOrId(WORD id) : text_(nullptr), id_(id), isId_(true) {}

  constexpr bool isId() const { return isId_; }
  constexpr WORD id() const { return id_; }
  // The text, or nullptr when this carries an id (or no text at all).
  constexpr const char* text() const { return text_; }

 private:
  const char* text_;
  WORD id_;
  bool isId_;
};

// ---------------------------------------------------------------------------
// Interface ids

DEFINE_OLEGUID(IID_IQzObject, 0x00025C01, 0, 0);
DEFINE_OLEGUID(IID_IQzValidate, 0x00025C02, 0, 0);
DEFINE_OLEGUID(IID_IQzDropService, 0x00025C03, 0, 0);
DEFINE_OLEGUID(IID_IQzNameService, 0x00025C04, 0, 0);
DEFINE_OLEGUID(IID_IQzService, 0x00025C05, 0, 0);
DEFINE_OLEGUID(IID_IQzLangService, 0x00025C20, 0, 0);
// The module interface; written 000025C6, outside the 00025Cxx family.
DEFINE_OLEGUID(IID_IQzObjectDll, 0x000025C6, 0, 0);

// ---------------------------------------------------------------------------
// Member kinds and the kind word

// Low byte of the kind word: one of these bits.
constexpr WORD QZKIND_PROPERTY = 0x0001;
constexpr WORD QZKIND_METHOD = 0x0002;
constexpr WORD QZKIND_EVENT = 0x0004;
constexpr WORD QZKIND_CONTENT = 0x0008;
constexpr WORD QZKIND_CHILD = 0x0010;
constexpr WORD QZKIND_LINK = 0x0020;

// High byte of the kind word: options.
constexpr WORD QZKIND_NOTSTORED = 0x0100;
constexpr WORD QZKIND_NOPLACECHECK = 0x0400;
constexpr WORD QZKIND_LOGUNDO = 0x0800;
constexpr WORD QZKIND_NOPROPAGATE = 0x1000;
constexpr WORD QZKIND_BATCH = 0x2000;
constexpr WORD QZKIND_FROMPARENT = 0x8000;

// Index of the lowest kind bit set (0 properties .. 5 links), 6 when none.
constexpr WORD QzKindIndex(WORD kind) {
  for (WORD i = 0; i < 6; ++i)
    if (kind & (1u << i)) return i;
  return 6;
}

// ---------------------------------------------------------------------------
// Records

// Context of DERIVE and COPY. Only the flags are read by the handler; the
// rest travels untouched to the record handlers.
struct tagQZCREATECONTEXT {
  DWORD flags;
  DWORD data;
};
typedef tagQZCREATECONTEXT QZCREATECONTEXT;

constexpr DWORD QZCREATE_NAMED = 0x01;      // the caller names the new object
constexpr DWORD QZCREATE_ABANDONED = 0x20;  // the new object is made abandoned
constexpr DWORD QZCREATE_DERIVEONLY = 0x80; // no object-valued values, no contents

// Context of INIT. A caller without wishes zeroes it and sets the left and
// top place to QZINIT_DEFAULTPLACE, letting the object choose its place.
struct tagQZINITCONTEXT {
  DWORD flags;
  HWND owner;
  HWND parent;  // set: the window is a child of it
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
  WORD controlId;
  LPARAM createValue;  // handed to the window's creation (may be a pointer)
};
typedef tagQZINITCONTEXT QZINITCONTEXT;

inline constexpr LONG QZINIT_DEFAULTPLACE = static_cast<LONG>(0x80000000u);

constexpr DWORD QZINIT_READRECT = 0x10;
constexpr DWORD QZINIT_REAPPLY = 0x80;
constexpr DWORD QZINIT_SHOWNOACTIVATE = 0x100;
constexpr DWORD QZINIT_NOWINDOW = 0x20000;

// A cleared init context with the default place.
inline tagQZINITCONTEXT QzDefaultInitContext() {
  tagQZINITCONTEXT c{};
  c.left = QZINIT_DEFAULTPLACE;
  c.top = QZINIT_DEFAULTPLACE;
  return c;
}

struct IQzObject;

// Notification record.
struct tagQZADVISEDATA {
  DWORD code;          // event class in bits 16-30, member kind in the low byte
  DWORD key;           // receiving link's key (or the id the receiver holds the source under)
  IQzObject* source;
  WORD kind;           // bit 15 makes ADVISE ignore the record
  WORD index;
  DWORD extra;
};
typedef tagQZADVISEDATA QZADVISEDATA;

constexpr DWORD QZADVISE_PASSON = 0x80000000u;      // pass on to the receiver's own links
constexpr DWORD QZADVISE_ASSOURCE = 0x00008000u;    // pass on with the receiver as source
constexpr DWORD QZEVENT_FLAGCHANGED = 0x00020000u;
constexpr DWORD QZEVENT_LASTRELEASE = 0x00040000u;
constexpr DWORD QZEVENT_DELETED = 0x00080000u;
constexpr DWORD QZEVENT_BATCH = 0x00100000u;
constexpr DWORD QZEVENT_NAMECHANGED = 0x00400000u;
constexpr DWORD QZEVENT_ADDED = 0x01000000u;
constexpr DWORD QZEVENT_REMOVING = 0x02000000u;
constexpr DWORD QZEVENT_CHANGED = 0x04000000u;
constexpr DWORD QZEVENT_MOVED = 0x08000000u;
constexpr DWORD QZEVENT_ACTIVEITEM = 0x10000000u;
constexpr DWORD QZEVENT_DEFCHANGED = 0x20000000u;

// Name kinds of GETNAME.
enum QZNAMETYPE : WORD {
  QZNAME_NAME = 0,
  QZNAME_TEXT = 1,
  QZNAME_NONE = 2,
  QZNAME_CONTAINERPATH = 3,
  QZNAME_SECONDTEXT = 4,
  QZNAME_MEMBERPATH = 5,
  QZNAME_THREELINE = 6,
  QZNAME_PARENTCHAIN = 7,
  QZNAME_MODULEPATH = 8,
  QZNAME_FULLPATH = 9,
};

// Bitmap kinds of GETBITMAP: QZBITMAP_LARGE asks for the second bitmap
// property and falls back to the first; every other value asks for the first.
enum QZBITMAPTYPE : WORD {
  QZBITMAP_DEFAULT = 0,
  QZBITMAP_LARGE = 1,
};

// Print request handed to PRINT.
struct tagQZPRINTCONTEXT {
  DWORD flags;
  HDC dc;        // output device context
  HDC attribDc;  // measuring context; 0 means the output context
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
  DWORD page;    // from 1
  void* data;    // the choices record of a request, or the printer data in use
  DWORD reply;   // 0x1: one more sheet of the same page
};
typedef tagQZPRINTCONTEXT QZPRINTCONTEXT;

// The stored choices of a print request with flag 0x1000 (written) or
// 0x2000 (read).
struct tagQZPRINTCHOICES {
  LPSTR name;       // reference name (kind 3) of the object; owned by the caller
  WORD firstPage;   // 0xFFFF: no page numbers
  WORD lastPage;    // 0xFFFF
  WORD allPages;    // 1 all pages of an object, 0 one page
  WORD copies;
  WORD collate;
  WORD fit;
  WORD portrait;    // 1 portrait, 0 landscape
};

// One dialog data-exchange record (one per control).
struct tagQZDDX {
  LONG memberId;
  WORD controlType;  // low byte: kind of control; 0x8000: log changes for undo
  WORD controlId;
  WORD flags;        // buttons of a radio group; 0x2000 skip save; 0x4000 skip load; 0x8000 failed
};
typedef tagQZDDX QZDDX;

// ---------------------------------------------------------------------------
// IQzObject: the interface of every object.

#define QZOPS_IQzObject(X, I) \
  X(I, BOOL16, EDIT, ()) \
  X(I, BOOL16, INSPECT, ()) \
  X(I, BOOL16, RUN, (WORD runMode)) \
  X(I, BOOL16, PRINT, (tagQZPRINTCONTEXT* context)) \
  X(I, BOOL16, DERIVE, (tagQZCREATECONTEXT* context, IQzObject** object)) \
  X(I, BOOL16, COPY, (tagQZCREATECONTEXT* context, IQzObject** object)) \
  X(I, BOOL16, LINK, (IQzObject* target, DWORD key, DWORD mask)) \
  X(I, BOOL16, ADVISE, (tagQZADVISEDATA* data)) \
  X(I, BOOL16, MOVE, (IQzObject* container, WORD index)) \
  X(I, BOOL16, DELETE, (DWORD flags)) \
  X(I, BOOL16, INIT, (tagQZINITCONTEXT* context)) \
  X(I, BOOL16, TERM, (DWORD flags)) \
  X(I, BOOL16, ONLASTRELEASE, ()) \
  X(I, DWORD, GETFLAGS, ()) \
  X(I, BOOL16, SETFLAG, (DWORD mask, BOOL16 set)) \
  X(I, WORD, GETRUNMODE, ()) \
  X(I, DWORD, GETVERSION, ()) \
  X(I, DWORD, GETNEXTCOUNTER, ()) \
  X(I, QzMemberId, GETNEXTDISPID, (WORD kind)) \
  X(I, BOOL16, GETNAME, (QZNAMETYPE type, LPSTR* text)) \
  X(I, BOOL16, GETBITMAP, (QZBITMAPTYPE type, HBITMAP* bitmap)) \
  X(I, BOOL16, GETCURSOR, (HCURSOR* cursor)) \
  X(I, BOOL16, GETINSTANCE, (HINSTANCE* instance)) \
  X(I, BOOL16, GETEFFECTS, (WORD request, DWORD* effects)) \
  X(I, BOOL16, GETMODULE, (IQzObject** module)) \
  X(I, BOOL16, SETMODULE, (IQzObject* module)) \
  X(I, BOOL16, GETTYPEINFO, (WORD which, ITypeInfo** info)) \
  X(I, BOOL16, GETCLASSID, (WORD which, GUID* classId)) \
  X(I, QzMemberId, GETDEFAULTMEMBER, ()) \
  X(I, BOOL16, GETPARENT, (IQzObject** parent)) \
  X(I, BOOL16, GETBUILTINPARENT, (IQzObject** parent)) \
  /* The parent, NULL, or QZPARENT_KEEPSTORED (the value 1). */ \
  X(I, BOOL16, SETPARENT, (IQzObject* parent)) \
  X(I, BOOL16, GETCONTAINER, (IQzObject** container, DWORD* key)) \
  X(I, BOOL16, GETCONTAINER, (IQzObject** container)) \
  X(I, BOOL16, GETROOTCONTAINER, (IQzObject** container)) \
  X(I, BOOL16, SETCONTAINER, (DWORD flags, IQzObject* container, DWORD key)) \
  X(I, BOOL16, GETHANDLER, (IQzObject** handler)) \
  X(I, BOOL16, ISDIRTY, (BOOL16 dirty)) \
  X(I, BOOL16, ISDIRTY, ()) \
  X(I, BOOL16, ISREADONLY, (BOOL16 readOnly)) \
  X(I, BOOL16, ISREADONLY, ()) \
  X(I, BOOL16, LOAD, (IStream* stream, tagQZSTREAMHEADER* streamHeader, tagQZOBJECTHEADER* objectHeader)) \
  X(I, BOOL16, LOADCOMPLETED, ()) \
  X(I, BOOL16, SAVE, (IStream* stream)) \
  X(I, BOOL16, SAVECOMPLETED, ()) \
  X(I, BOOL16, GETSTORAGE, (IStorage** storage)) \
  X(I, BOOL16, SETSTORAGE, (IStorage* storage)) \
  X(I, WORD, ITEMGETCOUNT, (WORD kind)) \
  X(I, BOOL16, ITEMSETGROWBY, (WORD kind, WORD step)) \
  X(I, BOOL16, ITEMINDEX, (WORD kind, QzMemberId id, WORD* index)) \
  X(I, BOOL16, ITEMINDEX, (WORD kind, QzNameOrId name, WORD* index)) \
  X(I, BOOL16, ITEMCHILDINDEX, (WORD kind, WORD* index)) \
  X(I, BOOL16, ITEMGET, (WORD kind, QzMemberId id, tagQZMEMBER** member)) \
  X(I, BOOL16, ITEMGET, (WORD kind, WORD index, tagQZMEMBER** member)) \
  X(I, BOOL16, ITEMGET, (WORD kind, QzNameOrId name, tagQZMEMBER** member)) \
  X(I, BOOL16, ITEMSET, (WORD kind, QzMemberId id, tagQZMEMBER* member)) \
  X(I, BOOL16, ITEMSET, (WORD kind, WORD index, tagQZMEMBER* member)) \
  X(I, BOOL16, ITEMSET, (WORD kind, QzNameOrId name, tagQZMEMBER* member)) \
  X(I, BOOL16, ITEMADD, (WORD kind, WORD index, tagQZMEMBERDEF* def, tagQZMEMBER* member)) \
  X(I, BOOL16, ITEMREMOVE, (WORD kind, WORD index)) \
  X(I, BOOL16, ITEMREMOVEALL, (WORD kind)) \
  X(I, BOOL16, ITEMMOVE, (WORD kind, WORD from, WORD to)) \
  X(I, BOOL16, ITEMREVERT, (WORD kind, WORD index)) \
  X(I, BOOL16, ITEMGETDEF, (WORD kind, QzMemberId id, tagQZMEMBERDEF** def)) \
  X(I, BOOL16, ITEMGETDEF, (WORD kind, WORD index, tagQZMEMBERDEF** def)) \
  X(I, BOOL16, ITEMSETDEF, (WORD kind, QzMemberId id, tagQZMEMBERDEF* def)) \
  X(I, BOOL16, ITEMSETDEF, (WORD kind, WORD index, tagQZMEMBERDEF* def)) \
  X(I, BOOL16, ITEMGETSLOT, (WORD kind, QzMemberId id, WORD* entryFlags)) \
  X(I, BOOL16, ITEMGETSLOT, (WORD kind, WORD index, WORD* entryFlags)) \
  X(I, BOOL16, ITEMSETSLOT, (WORD kind, QzMemberId id, WORD entryFlags)) \
  X(I, BOOL16, ITEMSETSLOT, (WORD kind, WORD index, WORD entryFlags)) \
  /* ids[i] is written with values[i]. */ \
  X(I, BOOL16, ITEMSETBATCH, (WORD kind, WORD count, const LONG* ids, tagQZPROPDATA* values)) \
  X(I, DWORD, GETINSTANCEDATA, ()) \
  X(I, BOOL16, SETINSTANCEDATA, (DWORD value)) \
  X(I, BOOL16, ITEMINDEXEXT, (WORD kind, LONG externalId, WORD* index))

struct IQzObject : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzObject)
};
typedef IQzObject* LPQZOBJECT;

// SETPARENT's third form.
inline IQzObject* const QZPARENT_KEEPSTORED = reinterpret_cast<IQzObject*>(static_cast<ULONG_PTR>(1));

// ---------------------------------------------------------------------------
// IQzValidate: the validation handler of a property.

#define QZOPS_IQzValidate(X, I) \
  X(I, DWORD, GETFLAGS, ()) \
  X(I, BOOL16, GETSTRING, (WORD index, LPSTR* text)) \
  X(I, BOOL16, GETSTRINGLIST, (LPSTR** texts, WORD* count)) \
  X(I, BOOL16, GETVALUE, (WORD index, VARIANT* value)) \
  X(I, BOOL16, GETVALUELIST, (VARIANT** values, WORD* count)) \
  X(I, SHORT, GETENUMBASE, ()) \
  X(I, BOOL16, GETRANGE, (double* minimum, double* maximum)) \
  X(I, BOOL16, GETDATAEXCHANGE, (tagQZDDX** records, WORD* count)) \
  X(I, BOOL16, GETMESSAGE, (WORD code, LPSTR* text)) \
  X(I, BOOL16, GETLASTERROR, (WORD* code, LPSTR* text)) \
  X(I, BOOL16, LOAD, (const BYTE* data, WORD* length)) \
  X(I, BOOL16, SETFLAGS, (DWORD flags)) \
  X(I, BOOL16, SETDISPID, (QzMemberId id)) \
  X(I, BOOL16, SETSTRINGLIST, (LPSTR* texts, WORD count)) \
  X(I, BOOL16, SETVALUELIST, (VARIANT* values, WORD count)) \
  X(I, BOOL16, SETRANGE, (double minimum, double maximum)) \
  X(I, BOOL16, SETINSPECTOR, (WORD templateId, tagQZDDX* records, WORD count)) \
  X(I, BOOL16, DODATAEXCHANGE, (IQzObject* object, HWND dialog, BOOL16 save)) \
  X(I, BOOL16, INSPECT, (IQzObject* object, QzMemberId id)) \
  X(I, BOOL16, VALIDATE, (IQzObject* object, QzMemberId id, tagQZPROPDATA* value, WORD* code))

struct IQzValidate : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzValidate)
};

// ---------------------------------------------------------------------------
// IQzService: the general service.

#define QZOPS_IQzService(X, I) \
  X(I, BOOL16, CREATEOBJECTHANDLER, (IQzObject* outer, DWORD flags, IQzObject** object)) \
  X(I, BOOL16, CREATEVALIDATEHANDLER, (DWORD flags, QzMemberId id, IQzValidate** validate)) \
  X(I, BOOL16, CREATESTORAGEHANDLER, (IUnknown* outer, IPersistStorage** handler)) \
  X(I, BOOL16, CREATESTREAMHANDLER, (IUnknown* outer, IPersistStream** handler)) \
  X(I, BOOL16, CREATEDISPATCHHANDLER, (IUnknown* outer, DWORD value, IDispatch** handler)) \
  X(I, BOOL16, CREATELINKOBJECT, (IQzObject* container, WORD contentIndex, IQzObject** link)) \
  X(I, BOOL16, GETSTOCKVALIDATEHANDLER, (IQzValidate** validate)) \
  X(I, BOOL16, LOADSTRING, (WORD stringId, LPSTR* text)) \
  X(I, BOOL16, LOADSTRINGARG, (WORD stringId, QzNameOrId argument, LPSTR* text)) \
  X(I, BOOL16, LOADPICTURE, (WORD resourceId, HBITMAP* bitmap)) \
  X(I, BOOL16, LOADCURSOR, (WORD resourceId, HCURSOR* cursor)) \
  X(I, BOOL16, LOADMEMBERS, (IQzObject* object, HINSTANCE module, WORD resourceId, WORD position)) \
  X(I, BOOL16, LOADMEMBERS, (IQzObject* object, HINSTANCE module, WORD resourceId)) \
  X(I, BOOL16, LOADMEMBERS, (IQzObject* object, WORD resourceId)) \
  X(I, BOOL16, GETSTOCKMEMBER, (QzMemberId id, tagQZMEMBERDEF** def)) \
  X(I, BOOL16, DODATAEXCHANGE, (IQzObject* object, HWND dialog, tagQZDDX* records, WORD count, BOOL16 save)) \
  X(I, BOOL16, CONTROLFROMPROP, (IQzObject* object, QzMemberId id, WORD controlType, HWND control)) \
  X(I, BOOL16, PROPFROMCONTROL, (IQzObject* object, QzMemberId id, WORD controlType, HWND control)) \
  /* element: index of an element of an array value, or nullptr. */ \
  X(I, BOOL16, STRINGFROMPROPDATA, (tagQZPROPDATA* value, IQzValidate* validate, WORD* element, LPSTR* text)) \
  X(I, BOOL16, STRINGFROMPROPDATA, (tagQZPROPDATA* value, IQzValidate* validate, LPSTR* text)) \
  X(I, BOOL16, GETVARIANTTYPENAME, (WORD flags, VARTYPE type, LPSTR* text)) \
  X(I, BOOL16, READINIPROPS, (LPCSTR iniFile, LPCSTR section, IQzObject* object, const LONG* ids, WORD count)) \
  X(I, BOOL16, READINIPROPS, (LPCSTR iniFile, LPCSTR section, IQzObject* object)) \
  X(I, BOOL16, WRITEINIPROPS, (LPCSTR iniFile, LPCSTR section, IQzObject* object, const LONG* ids, WORD count)) \
  X(I, WORD, PROPERTYPOSITION, (IQzObject* object, tagQZMEMBERDEF* def, WORD parentIndex)) \
  X(I, WORD, METHODPOSITION, (IQzObject* object, tagQZMEMBERDEF* def)) \
  X(I, BOOL16, OBJECTNAMEDIALOG, (IQzObject* object, WORD textLimit, QzNameOrId caption, WORD* result)) \
  X(I, BOOL16, TEXTPROPERTYDIALOG, (IQzObject* object, QzMemberId id, LPCSTR caption, WORD* result)) \
  X(I, BOOL16, SETFONTPROPS, (IQzObject* font, const tagLOGFONT* logFont, HDC dc)) \
  X(I, BOOL16, GETFONTPROPS, (IQzObject* font, tagLOGFONT* logFont, HDC dc)) \
  X(I, BOOL16, PUSHERROR, (WORD messageId, LPCSTR module, UINT number, UINT location)) \
  X(I, BOOL16, PUSHERROR, (WORD messageId, LPCSTR argument)) \
  /* Further arguments: texts only, ended by NULL (numbers are formatted by the caller). */ \
  X(I, BOOL16, PUSHERROREX, (HINSTANCE module, WORD messageId, LPCSTR firstText, ...)) \
  X(I, BOOL16, PUSHOLEERROR, (LPCSTR text, HRESULT status)) \
  X(I, BOOL16, PUSHOBJECTERROR, (QzNameOrId message, IQzObject* object)) \
  X(I, BOOL16, PUSHVALIDATIONERROR, (WORD error, IQzObject* object, QzMemberId id)) \
  X(I, BOOL16, CHECKSYSRESOURCES, (WORD divisor)) \
  X(I, BOOL16, DISPLAYERRORS, ()) \
  X(I, BOOL16, POPUPLIST, (POINT screenPoint, LPCSTR items, BOOL16 shadow, COLORREF colour1, COLORREF colour2, LPSTR* chosenText, WORD* chosenIndex)) \
  X(I, BOOL16, GETSTOCKMEMBERBYNAME, (WORD kind, LPCSTR name, tagQZMEMBERDEF** def)) \
  X(I, BOOL16, GETFIRSTSTOCKMEMBER, (WORD kind, tagQZMEMBERDEF** def)) \
  X(I, BOOL16, GETNEXTSTOCKMEMBER, (WORD kind, tagQZMEMBERDEF** def)) \
  X(I, BOOL16, LOADICON, (WORD resourceId, HICON* icon)) \
  X(I, WORD, EVENTPOSITION, (IQzObject* object, tagQZMEMBERDEF* def)) \
  X(I, BOOL16, CREATEUSEREVENT, (tagQZMEMBERDEF* def)) \
  X(I, BOOL16, STOCKEVENTBYEXTERNALDISPID, (LONG externalId, tagQZMEMBERDEF* def)) \
  X(I, BOOL16, AREDELETIONSALLOWED, ()) \
  X(I, BOOL16, WEBENABLE, (IQzObject* object, WORD value))

struct IQzService : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzService)
};

// ---------------------------------------------------------------------------
// IQzNameService: the name service.

#define QZOPS_IQzNameService(X, I) \
  X(I, BOOL16, SETININAME, (LPCSTR fileName)) \
  X(I, BOOL16, GETININAME, (LPSTR* text)) \
  X(I, BOOL16, LOADOBJECTLIBRARY, (LPCSTR library, LPCSTR className)) \
  X(I, BOOL16, LOADOBJECTLIBRARY, (LPCSTR library)) \
  X(I, BOOL16, LOADOBJECTLIBRARIES, (LPCSTR section)) \
  X(I, BOOL16, GETINSTANCE, (LPCSTR library, HINSTANCE* instance)) \
  X(I, BOOL16, FREELIBRARIES, ()) \
  X(I, BOOL16, GETBUILTIN, (QzNameOrId className, IQzObject** prototype)) \
  X(I, BOOL16, GETRESIDENTBUILTIN, (QzNameOrId className, IQzObject** prototype)) \
  X(I, BOOL16, ADDBUILTIN, (IQzObject* prototype)) \
  X(I, BOOL16, ADDBUILTINCOMPONENTS, (IQzObject* moduleRoot)) \
  X(I, BOOL16, GETOBJECTABS, (LPCSTR path, IQzObject* start, IQzObject** object)) \
  X(I, BOOL16, GETAPPOBJECT, (IQzObject** application)) \
  X(I, BOOL16, GETAPPINTERFACE, (IQzApplication** application)) \
  X(I, BOOL16, GETQUELMAR, (IQzObject** server)) \
  X(I, BOOL16, GETAPPLICATION, (HTASK task, IQzObject** application)) \
  /* task 0: the calling task. */ \
  X(I, BOOL16, FREEAPPLICATION, (HTASK task)) \
  X(I, BOOL16, FREEALLAPPLICATIONS, ()) \
  X(I, BOOL16, NEWAPPLICATION, (IQzObject** application)) \
  X(I, BOOL16, BINDLINKMONIKER, (LPCSTR name, IQzObject** object))

struct IQzNameService : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzNameService)
};

// ---------------------------------------------------------------------------
// IQzLangService: the language service.

#define QZOPS_IQzLangService(X, I) \
  X(I, BOOL16, CREATEMETHODHANDLER, (IUnknown* outer, IQzStdMethods** methods)) \
  X(I, BOOL16, GETVARIANTTYPENAME, (WORD flags, VARTYPE type, LPSTR* text)) \
  X(I, BOOL16, GETPROTOTYPE, (IQzObject* object, QzMemberId id, LPSTR* text)) \
  X(I, BOOL16, GETPROTOTYPE, (tagQZMEMBERDEF* def, LPSTR* text)) \
  X(I, BOOL16, GETEVENTDEF, (QzMemberId id, tagQZMEMBERDEF** def)) \
  X(I, BOOL16, GETSTDMETHODTYPEINFO, (ITypeInfo** info)) \
  X(I, BOOL16, FIREEVENT, (IQzObject* object, QzMemberId eventId, LPCSTR types, ...)) \
  X(I, BOOL16, GETSTDTYPELIB, (ITypeLib** library)) \
  X(I, BOOL16, ASSIGNACTION, (IQzObject* object, IQzObject* action, QzMemberId eventId, DWORD flags)) \
  X(I, BOOL16, ASSIGNACTION, (IQzObject* object, IQzObject* action, DWORD flags)) \
  /* lParam is the full message parameter: some messages carry a pointer. */ \
  X(I, BOOL16, FIREWINMSGEVENT, (IQzObject* object, WORD message, WORD wParam, LPARAM lParam, LONG* result)) \
  X(I, void, FIREEVENTV, (IQzObject* object, QzMemberId eventId, LPCSTR types, va_list args)) \
  X(I, CObList*, ENUMMODULES, (IQzObject* root)) \
  X(I, BOOL16, ENDENUMMODULES, ())

struct IQzLangService : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzLangService)
};

// ---------------------------------------------------------------------------
// IQzDropService: the drop service.

#define QZOPS_IQzDropService(X, I) \
  X(I, HRESULT, DODRAGDROP, (IQzObject* object, IDropSource* source, DWORD allowed, DWORD* effect, POINT start)) \
  X(I, HRESULT, DODRAGDROP, (IQzObject* object, IDropSource* source, DWORD allowed, DWORD* effect)) \
  X(I, BOOL16, REGISTERDRAGDRAW, (HWND window, IQzDrawTarget* target)) \
  X(I, BOOL16, REVOKEDRAGDRAW, (HWND window)) \
  X(I, BOOL16, DODRAGDRAW, (IQzObject* object, DWORD effects)) \
  X(I, BOOL16, ENDDRAGDRAW, ()) \
  X(I, BOOL16, SETMOUSETRACKER, (HBITMAP bitmap, POINT point, BOOL16 hide)) \
  X(I, BOOL16, SETMOUSETRACKER, (HBITMAP bitmap)) \
  X(I, BOOL16, CLEARMOUSETRACKER, ()) \
  X(I, BOOL16, VERBPOPUP, (DWORD* effects, DWORD flags, POINT point, IQzObject* object, WORD count, const LONG* ids)) \
  X(I, BOOL16, VERBPOPUP, (DWORD* effects, DWORD flags, POINT point, IQzObject* object)) \
  X(I, BOOL16, VERBPOPUP, (DWORD* effects, DWORD flags, POINT point)) \
  X(I, BOOL16, DODROPEFFECT, (IQzObject* object, DWORD effect, tagQZCREATECONTEXT* create, tagQZINITCONTEXT* init, IQzObject** newObject)) \
  X(I, BOOL16, DODROPEFFECT, (IQzObject* object, DWORD effect)) \
  X(I, BOOL16, MERGECURSORS, (HCURSOR first, HCURSOR second, HCURSOR* merged)) \
  /* The cursor is a resource id (or name) of the services' resources. */ \
  X(I, BOOL16, CREATEOBJECTCURSOR, (QzNameOrId cursorResource, IQzObject* object, HCURSOR* cursor)) \
  X(I, BOOL16, CREATEOBJECTCURSOR, (HCURSOR cursor, IQzObject* object, HCURSOR* merged)) \
  X(I, BOOL16, POPUPMEMBERLIST, (IQzObject* object, WORD kind, QzMemberId* id))

struct IQzDropService : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzDropService)
};

// ---------------------------------------------------------------------------
// IQzObjectDll: the module interface of every library, reached through
// QzEntry before anything else.

#define QZOPS_IQzObjectDll(X, I) \
  /* services: the object-services library's handle, or 0 to load it by name. */ \
  /* Answers the init count after the call, 0 for failure. */ \
  X(I, WORD, INITIALIZE, (HINSTANCE services)) \
  X(I, WORD, TERMINATE, ()) \
  X(I, BOOL16, INSTANTIATEBUILTIN, (LPCSTR className)) \
  X(I, WORD, GETINITCOUNT, ())

struct IQzObjectDll : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzObjectDll)
};

// The library entry: QUERYINTERFACE on the library's module object.
typedef HRESULT (*QZENTRYPROC)(REFIID iid, void** out);

// ---------------------------------------------------------------------------
// An interface pointer as the IUnknown it is (same address: IUnknown is its
// first base). An object that implements several interfaces must name the
// one it means, so its pointer is converted to that interface first.
inline IUnknown* AsUnknown(IQzObject* p) { return p; }
inline IUnknown* AsUnknown(IQzValidate* p) { return p; }
inline IUnknown* AsUnknown(IQzService* p) { return p; }
inline IUnknown* AsUnknown(IQzNameService* p) { return p; }
inline IUnknown* AsUnknown(IQzLangService* p) { return p; }
inline IUnknown* AsUnknown(IQzDropService* p) { return p; }
inline IUnknown* AsUnknown(IQzObjectDll* p) { return p; }
inline IUnknown* AsUnknown(IUnknown* p) { return p; }
