// The general service: handler factories, link objects, resource strings
// and images, the two editing dialogs, font properties, error pushes and
// their display, the resource check, the deletion guard and the web export.
// Operations that belong to later parts of the service answer FALSE (or "no
// position") for now.
#include "qzgenservice.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "qzcollection.h"
#include "qzdropservice.h"
#include "qzdispatch.h"
#include "qzeh.h"
#include "qzintnat.h"
#include "qzobject.h"
#include "qzobjdll.h"
#include "qzobjectapp.h"
#include "qzobjectint.h"
#include "qzobjectsvc.h"
#include "qzpersist.h"
#include "qzservicedlg.h"
#include "qzstddlg.h"
#include "qzstockmembers.h"
#include "qzvalidate.h"

namespace {

CQZSERVICE* g_instance = nullptr;
WORD g_deletionDisable = 0;
DWORD g_freeKilobytes = 0xFFFFFFFFu;
WORD g_freePercent = 0xFFFF;
DWORD g_limitKilobytes = 0;
WORD g_limitPercent = 0;

constexpr WORD kClassObjects = 768;
constexpr WORD kClassResources = 769;

HINSTANCE g_resourceOverride = 0;
bool g_resourceOverridden = false;

HINSTANCE ResourceLibrary() {
  if (g_resourceOverridden) return g_resourceOverride;
  static HINSTANCE handle = 0;
  if (!handle) handle = INTGetLibHandle("qzobsres");
  return handle;
}

void Push(LPCSTR text, WORD code, WORD value, WORD class1, WORD class2) {
  if (!text || !*text) return;
  EH_StackPush(0, text, nullptr, code, value, class1, class2);
}

// Reads a numeric property of the application by id, 0 when missing.
LONG AppNumber(IQzObject* app, LONG id) {
  tagQZMEMBER* v = nullptr;
  if (!app->ITEMGET(QZKIND_PROPERTY, QzMemberId(id), &v) || !v) return 0;
  switch (v->prop.var.vt) {
    case VT_I2: return v->prop.var.iVal;
    case VT_I4: return v->prop.var.lVal;
    default: return 0;
  }
}

}  // namespace

BOOL16 QzGetGeneralService(IQzService** out) {
  if (!out) return FALSE;
  *out = nullptr;
  if (!g_instance) g_instance = new (std::nothrow) CQZSERVICE();
  if (!g_instance) return FALSE;
  g_instance->ADDREF();
  *out = g_instance;
  return TRUE;
}

void QzEnableDeletions(BOOL16 enable) {
  if (!enable)
    ++g_deletionDisable;
  else if (g_deletionDisable)
    --g_deletionDisable;
}

WORD QzDeletionDisableCount() { return g_deletionDisable; }

void QzSetServiceResourcesForTests(HINSTANCE library, bool set) {
  g_resourceOverride = library;
  g_resourceOverridden = set;
}

void QzSetFreeResources(DWORD freeKilobytes, WORD freePercent) {
  g_freeKilobytes = freeKilobytes;
  g_freePercent = freePercent;
  g_limitKilobytes = 0;
  g_limitPercent = 0;
}

CQZSERVICE::CQZSERVICE() : m_cRef(0), m_outer(nullptr), m_stringBuffer{}, m_argBuffer{} {}

CQZSERVICE::~CQZSERVICE() {
  if (g_instance == this) g_instance = nullptr;
}

HRESULT CQZSERVICE::QUERYINTERFACE(REFIID iid, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (m_outer) return m_outer->QueryInterface(iid, out);
  return E_NOINTERFACE;
}

ULONG CQZSERVICE::ADDREF() { return ++m_cRef; }

ULONG CQZSERVICE::RELEASE() {
  if (m_cRef == 0) return 0;
  ULONG n = --m_cRef;
  if (n == 0) {
    QzFreeStockTables();
    delete this;  // the preloaded strings go with the service
  }
  return n;
}

BOOL16 CQZSERVICE::CREATEOBJECTHANDLER(IQzObject* outer, DWORD flags, IQzObject** object) {
  if (!object) return FALSE;
  *object = nullptr;
  CQZOBJECT* handler = nullptr;
  try {
    handler = new CQZOBJECT(outer, flags);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  handler->ADDREF();
  *object = handler;
  return TRUE;
}

BOOL16 CQZSERVICE::CREATEVALIDATEHANDLER(DWORD flags, QzMemberId id, IQzValidate** validate) {
  return QzCreateValidateHandler(flags, id, validate);
}

BOOL16 CQZSERVICE::CREATESTORAGEHANDLER(IUnknown* outer, IPersistStorage** handler) {
  return QzCreateStorageHandler(outer, handler);
}

BOOL16 CQZSERVICE::CREATESTREAMHANDLER(IUnknown* outer, IPersistStream** handler) {
  return QzCreateStreamHandler(outer, handler);
}

BOOL16 CQZSERVICE::CREATEDISPATCHHANDLER(IUnknown* outer, DWORD value, IDispatch** handler) {
  if (!handler) return FALSE;
  *handler = nullptr;
  if (!outer) return FALSE;
  CQZSTDDISPATCH* made = new (std::nothrow) CQZSTDDISPATCH(outer, value);
  if (!made) return FALSE;
  // The handler's first reference is its own: the one its ADDREF passed to
  // the outer object is given back.
  made->AddRef();
  outer->Release();
  *handler = made;
  return TRUE;
}

BOOL16 CQZSERVICE::CREATELINKOBJECT(IQzObject* container, WORD contentIndex, IQzObject** link) {
  if (!link) return FALSE;
  *link = nullptr;
  if (!container) return FALSE;
  IQzObject* made = nullptr;
  if (!DERIVEFROMBUILTIN(QzNameOrId(WORD(QZCLASS_LINKOBJECT)), nullptr, nullptr, &made) || !made) return FALSE;
  tagQZMEMBER* content = nullptr;
  bool ok = SETPROPOBJVAL(made, QZID_LINKCONTAINER, container) &&
            container->ITEMGET(QZKIND_CONTENT, contentIndex, &content) && content;
  if (ok) {
    ok = content->content.pObject ? SETPROPOBJVAL(made, QZID_LINKTARGET, content->content.pObject)
                                  : SETPROPSTRVAL(made, QZID_LINKTARGET, content->content.pszRef);
  }
  ok = ok && SETPROPI4VAL(made, QZID_LINKKEY, static_cast<LONG>(content->content.dwKey));
  if (!ok) {
    made->RELEASE();
    return FALSE;
  }
  *link = made;
  return TRUE;
}

BOOL16 CQZSERVICE::GETSTOCKVALIDATEHANDLER(IQzValidate** validate) { return QzStockValidateHandler(validate); }

BOOL16 CQZSERVICE::LOADSTRING(WORD stringId, LPSTR* text) {
  if (!text) return FALSE;
  *text = nullptr;
  HINSTANCE lib = ResourceLibrary();
  if (!lib || LoadString(lib, stringId, m_stringBuffer, sizeof(m_stringBuffer)) <= 0) return FALSE;
  *text = m_stringBuffer;
  return TRUE;
}

std::string CQZSERVICE::TextOrString(QzNameOrId text) {
  if (!text.isId()) return text.text() ? text.text() : "";
  LPSTR loaded = nullptr;
  return LOADSTRING(text.id(), &loaded) && loaded ? loaded : "";
}

BOOL16 CQZSERVICE::LOADSTRINGARG(WORD stringId, QzNameOrId argument, LPSTR* text) {
  if (!text) return FALSE;
  *text = nullptr;
  std::string arg = TextOrString(argument);
  LPSTR format = nullptr;
  if (!LOADSTRING(stringId, &format) || !format) return FALSE;
  std::string out = QzObjFormat(format, arg.c_str(), nullptr);
  if (out.empty()) return FALSE;
  std::snprintf(m_argBuffer, sizeof(m_argBuffer), "%s", out.c_str());
  *text = m_argBuffer;
  return TRUE;
}

BOOL16 CQZSERVICE::LOADPICTURE(WORD resourceId, HBITMAP* bitmap) {
  if (!bitmap) return FALSE;
  HINSTANCE lib = ResourceLibrary();
  *bitmap = lib ? LoadBitmap(lib, MAKEINTRESOURCE(resourceId)) : 0;
  return *bitmap ? TRUE : FALSE;
}

BOOL16 CQZSERVICE::LOADCURSOR(WORD resourceId, HCURSOR* cursor) {
  if (!cursor) return FALSE;
  HINSTANCE lib = ResourceLibrary();
  *cursor = lib ? LoadCursor(lib, MAKEINTRESOURCE(resourceId)) : 0;
  return *cursor ? TRUE : FALSE;
}

BOOL16 CQZSERVICE::LOADMEMBERS(IQzObject* object, HINSTANCE module, WORD resourceId, WORD position) {
  return QzLoadMembers(object, module, resourceId, position);
}
BOOL16 CQZSERVICE::LOADMEMBERS(IQzObject* object, HINSTANCE module, WORD resourceId) {
  return QzLoadMembers(object, module, resourceId, 0xFFFF);
}
BOOL16 CQZSERVICE::LOADMEMBERS(IQzObject* object, WORD resourceId) {
  return QzLoadMembers(object, QzObsResLibrary(), resourceId, 0xFFFF);
}

BOOL16 CQZSERVICE::GETSTOCKMEMBER(QzMemberId id, tagQZMEMBERDEF** def) { return QzGetStockMember(id, def); }

CQzPropText& CQZSERVICE::PropText() {
  if (!m_propTextLoaded) {
    m_propText.LoadStrings(this);
    m_propTextLoaded = true;
  }
  return m_propText;
}

BOOL16 CQZSERVICE::DODATAEXCHANGE(IQzObject* object, HWND dialog, tagQZDDX* records, WORD count, BOOL16 save) {
  return PropText().DODATAEXCHANGE(object, dialog, records, count, save);
}
BOOL16 CQZSERVICE::CONTROLFROMPROP(IQzObject* object, QzMemberId id, WORD controlType, HWND control) {
  return PropText().CONTROLFROMPROP(object, id, controlType, control);
}
BOOL16 CQZSERVICE::PROPFROMCONTROL(IQzObject* object, QzMemberId id, WORD controlType, HWND control) {
  return PropText().PROPFROMCONTROL(object, id, controlType, control);
}
BOOL16 CQZSERVICE::STRINGFROMPROPDATA(tagQZPROPDATA* value, IQzValidate* validate, WORD* element, LPSTR* text) {
  return PropText().STRINGFROMPROPDATA(value, validate, element, text);
}
BOOL16 CQZSERVICE::STRINGFROMPROPDATA(tagQZPROPDATA* value, IQzValidate* validate, LPSTR* text) {
  return PropText().STRINGFROMPROPDATA(value, validate, text);
}

BOOL16 CQZSERVICE::GETVARIANTTYPENAME(WORD, VARTYPE type, LPSTR* text) {
  // The array, vector and by-reference bits do not change the name. Only the
  // types that have a name string are looked up: the strings after them are
  // other messages.
  WORD base = static_cast<WORD>(type & VT_TYPEMASK);
  if (base > QZSTR_LASTTYPENAME - QZSTR_TYPENAMES) {
    if (text) *text = nullptr;
    return FALSE;
  }
  return LOADSTRING(static_cast<WORD>(QZSTR_TYPENAMES + base), text);
}

BOOL16 CQZSERVICE::READINIPROPS(LPCSTR iniFile, LPCSTR section, IQzObject* object, const LONG* ids, WORD count) {
  return PropText().READINIPROPS(iniFile, section, object, ids, count);
}
BOOL16 CQZSERVICE::READINIPROPS(LPCSTR iniFile, LPCSTR section, IQzObject* object) {
  return PropText().READINIPROPS(iniFile, section, object);
}
BOOL16 CQZSERVICE::WRITEINIPROPS(LPCSTR iniFile, LPCSTR section, IQzObject* object, const LONG* ids, WORD count) {
  return PropText().WRITEINIPROPS(iniFile, section, object, ids, count);
}
WORD CQZSERVICE::PROPERTYPOSITION(IQzObject* object, tagQZMEMBERDEF* def, WORD parentIndex) {
  return QzPropertyPosition(object, def, parentIndex);
}
WORD CQZSERVICE::METHODPOSITION(IQzObject* object, tagQZMEMBERDEF* def) { return QzMethodPosition(object, def); }

namespace {

// Runs a dialog of the resource library host-modally; the end code goes
// out. FALSE when the dialog could not come up (end code -1).
BOOL16 RunServiceDialog(CQzStdDialog& dialog, WORD templateId, DWORD helpId, WORD* result) {
  INT_PTR end = -1;
  if (HINSTANCE lib = ResourceLibrary()) end = dialog.DOMODALTEMPLATE(lib, templateId, helpId);
  if (result) *result = static_cast<WORD>(end);
  return end == -1 ? FALSE : TRUE;
}

}  // namespace

BOOL16 CQZSERVICE::OBJECTNAMEDIALOG(IQzObject* object, WORD textLimit, QzNameOrId caption, WORD* result) {
  CQzObjectNameDialog dialog(object, textLimit, TextOrString(caption));
  return RunServiceDialog(dialog, QZDLG_OBJECTNAME, QZHELP_OBJECTNAME, result);
}

BOOL16 CQZSERVICE::TEXTPROPERTYDIALOG(IQzObject* object, QzMemberId id, LPCSTR caption, WORD* result) {
  CQzTextPropertyDialog dialog(object, id, caption ? caption : "");
  return RunServiceDialog(dialog, QZDLG_TEXTPROPERTY, QZHELP_TEXTPROPERTY, result);
}

// Font properties ---------------------------------------------------------------------------

namespace {

enum : LONG {
  kFontName = 0x300000A1,
  kFontSize = 0x300000A2,
  kFontBold = 0x300000A3,
  kFontItalic = 0x300000A4,
  kFontUnderline = 0x300000A5,
  kFontStrikeOut = 0x300000A6,
  kFontWeight = 0x300000A7,
  kFontCharSet = 0x300000A8,
};

// Stores the value in the property, converted to the type its definition
// declares. The value is cleared.
void SetFontProp(IQzObject* font, LONG id, VARIANT& value) {
  QzPropertyRef prop;
  if (QzFindProperty(font, QzMemberId(id), prop)) {
    VARTYPE target = prop.def->prop.vt;
    if (!target && prop.value) target = prop.value->var.vt;
    if (target && target != value.vt && target != VT_EMPTY) {
      VARIANT converted;
      VariantInit(&converted);
      HRESULT hr = VariantChangeType(&converted, &value, 0, target);
      VariantClear(&value);
      if (FAILED(hr)) {
        VariantClear(&converted);
        return;
      }
      value = converted;
    }
    tagQZPROPDATA block;
    INITQZPROPDATA(&block);
    block.bKind = prop.def->prop.bKind;
    block.var = value;
    font->ITEMSET(QZKIND_PROPERTY, prop.index, QzMember(&block));
  }
  VariantClear(&value);
}

void SetFontNumber(IQzObject* font, LONG id, LONG number) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = number;
  SetFontProp(font, id, v);
}

void SetFontBool(IQzObject* font, LONG id, bool on) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
  SetFontProp(font, id, v);
}

// A property's value as a number; 0 when it is missing or not a number.
LONG FontNumber(IQzObject* font, LONG id) {
  QzPropertyRef prop;
  if (!QzFindProperty(font, QzMemberId(id), prop) || !prop.value) return 0;
  VARIANT v;
  VariantInit(&v);
  LONG n = SUCCEEDED(VariantChangeType(&v, &prop.value->var, 0, VT_I4)) ? v.lVal : 0;
  VariantClear(&v);
  return n;
}

}  // namespace

BOOL16 CQZSERVICE::SETFONTPROPS(IQzObject* font, const tagLOGFONT* logFont, HDC dc) {
  if (!font || !logFont) return TRUE;
  LONG size = logFont->lfHeight;
  if (dc) size = -MulDiv(logFont->lfHeight, 72, GetDeviceCaps(dc, LOGPIXELSY));
  SetFontNumber(font, kFontSize, size);
  SetFontNumber(font, kFontWeight, logFont->lfWeight);
  SetFontBool(font, kFontBold, logFont->lfWeight == FW_BOLD);
  SetFontBool(font, kFontItalic, logFont->lfItalic != 0);
  SetFontBool(font, kFontUnderline, logFont->lfUnderline != 0);
  SetFontBool(font, kFontStrikeOut, logFont->lfStrikeOut != 0);
  SetFontNumber(font, kFontCharSet, logFont->lfCharSet);
  char face[LF_FACESIZE + 1] = {};
  std::memcpy(face, logFont->lfFaceName, LF_FACESIZE);  // the field need not be terminated
  SETPROPSTRVAL(font, QzMemberId(kFontName), face);
  return TRUE;
}

BOOL16 CQZSERVICE::GETFONTPROPS(IQzObject* font, tagLOGFONT* logFont, HDC dc) {
  if (!logFont) return TRUE;
  std::memset(logFont, 0, sizeof(*logFont));
  if (!font) return TRUE;
  LONG size = FontNumber(font, kFontSize);
  logFont->lfHeight = dc ? -MulDiv(size, GetDeviceCaps(dc, LOGPIXELSY), 72) : size;
  logFont->lfWeight = FontNumber(font, kFontWeight);
  logFont->lfItalic = FontNumber(font, kFontItalic) ? 1 : 0;
  logFont->lfUnderline = FontNumber(font, kFontUnderline) ? 1 : 0;
  logFont->lfStrikeOut = FontNumber(font, kFontStrikeOut) ? 1 : 0;
  if (FontNumber(font, kFontBold)) logFont->lfWeight = FW_BOLD;
  logFont->lfCharSet = static_cast<BYTE>(FontNumber(font, kFontCharSet));
  std::string face;
  GETPROPSTRVAL(font, QzMemberId(kFontName), face);
  std::snprintf(logFont->lfFaceName, LF_FACESIZE, "%s", face.c_str());
  return TRUE;
}

BOOL16 CQZSERVICE::PUSHERROR(WORD messageId, LPCSTR module, UINT number, UINT location) {
  char text[256];
  std::snprintf(text, sizeof(text), "%s[%u]", module ? module : "", number);
  EH_StackPush(ResourceLibrary(), MAKEINTRESOURCE(messageId), text, static_cast<WORD>(location), 0, 16,
               kClassObjects);
  return TRUE;
}

BOOL16 CQZSERVICE::PUSHERROR(WORD messageId, LPCSTR argument) {
  LPSTR format = nullptr;
  std::string text = LOADSTRING(messageId, &format) && format ? QzObjFormat(format, argument, nullptr) : "";
  Push(text.c_str(), messageId, 0, 32, kClassObjects);
  return TRUE;
}

BOOL16 CQZSERVICE::PUSHERROREX(HINSTANCE module, WORD messageId, LPCSTR firstText, ...) {
  HINSTANCE lib = module ? module : ResourceLibrary();
  if (!lib) return TRUE;
  // The texts up to the NULL that ends them; a format takes %V1 to %V9.
  constexpr int kMaxArgs = 9;
  LPCSTR args[kMaxArgs] = {};
  int count = 0;
  if (firstText) {
    args[count++] = firstText;
    va_list more;
    va_start(more, firstText);
    while (count < kMaxArgs) {
      LPCSTR next = va_arg(more, LPCSTR);
      if (!next) break;
      args[count++] = next;
    }
    va_end(more);
  }
  char text[256];
  if (StrGetFmtStrArgs(lib, nullptr, messageId, text, sizeof(text), args, count) <= 0) return TRUE;
  Push(text, messageId, 0xFFFF, 0xFFFF, kClassObjects);
  return TRUE;
}

BOOL16 CQZSERVICE::PUSHOLEERROR(LPCSTR text, HRESULT status) {
  static const struct {
    DWORD code;
    WORD message;
  } table[] = {{0x80030002u, 7100}, {0x80030003u, 7101}, {0x80030004u, 7102}, {0x80030070u, 7103},
               {0x80030106u, 7104}, {0x80030005u, 7105}, {0x80030020u, 7106}, {0x80030008u, 7107}};
  DWORD code = static_cast<DWORD>(status);
  for (const auto& e : table) {
    if ((code & 0xFFFF) == (e.code & 0xFFFF) && ((code >> 16) & 0x800F) == 0x8003) {
      LPSTR message = nullptr;
      if (LOADSTRING(e.message, &message) && message) {
        std::string copy = message;
        Push(copy.c_str(), e.message, 0, 32, kClassObjects);
      }
    }
  }
  char number[16];
  std::snprintf(number, sizeof(number), "0x%08lX", static_cast<unsigned long>(code));
  LPSTR format = nullptr;
  if (LOADSTRING(7000, &format) && format) {
    std::string message = QzObjFormat(format, text, number);
    Push(message.c_str(), 7000, 0, 32, kClassObjects);
  }
  return TRUE;
}

BOOL16 CQZSERVICE::PUSHOBJECTERROR(QzNameOrId message, IQzObject* object) {
  const char* name = object ? QzObjNameOf(object) : nullptr;
  std::string objectName = name ? name : "<not available>";
  WORD code = message.isId() ? message.id() : 0;
  std::string text = QzObjFormat(TextOrString(message).c_str(), objectName.c_str(), nullptr);
  Push(text.c_str(), code, 0xFFFF, 0xFFFF, kClassObjects);
  return TRUE;
}

BOOL16 CQZSERVICE::PUSHVALIDATIONERROR(WORD error, IQzObject* object, QzMemberId id) {
  tagQZMEMBERDEF* def = nullptr;
  if (!object || !object->ITEMGETDEF(QZKIND_PROPERTY, id, &def) || !def) {
    PUSHOBJECTERROR(QzNameOrId(WORD(7020)), object);
    return TRUE;
  }
  if (def->prop.pValidate) {
    LPSTR text = nullptr;
    if (def->prop.pValidate->GETMESSAGE(error, &text) && text) Push(text, error, 0xFFFF, 0xFFFF, kClassObjects);
  }
  const char* name = QzObjNameOf(object);
  LPSTR format = nullptr;
  if (LOADSTRING(7021, &format) && format) {
    std::string text = QzObjFormat(format, def->prop.pszName, name ? name : "<not available>");
    Push(text.c_str(), 7021, 0xFFFF, 0xFFFF, kClassObjects);
  }
  return TRUE;
}

BOOL16 CQZSERVICE::CHECKSYSRESOURCES(WORD divisor) {
  IQzNameService* names = QzObjNameService();
  IQzObject* app = nullptr;
  if (!names || !names->GETAPPOBJECT(&app) || !app) return TRUE;
  if (g_limitKilobytes == 0 && g_limitPercent == 0) {
    g_limitKilobytes = static_cast<DWORD>(AppNumber(app, 0x20000029));
    g_limitPercent = static_cast<WORD>(AppNumber(app, 0x2000002A));
  }
  if (divisor == 0) divisor = 1;
  bool failed = false;
  char a[16], b[16];
  DWORD neededKb = g_limitKilobytes / divisor;
  if (g_freeKilobytes < neededKb) {
    std::snprintf(a, sizeof(a), "%lu", static_cast<unsigned long>(neededKb));
    std::snprintf(b, sizeof(b), "%lu", static_cast<unsigned long>(g_freeKilobytes));
    LPSTR format = nullptr;
    if (LOADSTRING(7024, &format) && format) Push(QzObjFormat(format, a, b).c_str(), 7024, 0xFFFF, 0xFFFF, kClassResources);
    failed = true;
  }
  WORD neededPercent = static_cast<WORD>(g_limitPercent / divisor);
  if (g_freePercent < neededPercent) {
    std::snprintf(a, sizeof(a), "%u", neededPercent);
    std::snprintf(b, sizeof(b), "%u", g_freePercent);
    LPSTR format = nullptr;
    if (LOADSTRING(7025, &format) && format) Push(QzObjFormat(format, a, b).c_str(), 7025, 0xFFFF, 0xFFFF, kClassResources);
    failed = true;
  }
  if (failed) {
    EH_StackPush(ResourceLibrary(), MAKEINTRESOURCE(7023), nullptr, 7023, 0xFFFF, 0xFFFF, kClassResources);
    return FALSE;
  }
  return TRUE;
}

BOOL16 CQZSERVICE::DISPLAYERRORS() {
  if (EH_GetNumErrors() == 0) return TRUE;
  // The host's windows are off and its input on while the errors are shown;
  // afterwards all of it is as it was.
  IQzApplication* app = QzObjApplication();
  bool inputWasOff = false;
  HWND owner = 0;
  if (app) {
    app->ENABLETOPMOST(FALSE);
    app->ENABLEWINDOWS(FALSE);
    inputWasOff = !app->ISINPUTENABLED();
    if (inputWasOff) app->ENABLEINPUTIMMEDIATE(TRUE);
    if (!app->GETOWNERHWND(&owner)) owner = 0;
  }
  BOOL16 result = TRUE;
  if (EH_StackDisplay(owner, 0, 0, 0, 1) == -1) {
    std::string message;
    LPSTR loaded = nullptr;
    if (LOADSTRING(QZSTR_NODISPLAY, &loaded) && loaded) message = loaded;
    STDMESSAGEBOX(message.c_str(), 0, MB_OK, QzNameOrId(static_cast<const char*>(nullptr)), owner);
    result = FALSE;
  }
  if (app) {
    if (inputWasOff) app->ENABLEINPUTIMMEDIATE(FALSE);
    app->ENABLEWINDOWS(TRUE);
    app->ENABLETOPMOST(TRUE);
  }
  EH_StackReset();
  return result;
}

BOOL16 CQZSERVICE::POPUPLIST(POINT point, LPCSTR items, BOOL16 shadow, COLORREF colour1, COLORREF colour2,
                             LPSTR* chosenText, WORD* chosenIndex) {
  if (chosenText) *chosenText = nullptr;
  if (chosenIndex) *chosenIndex = 0xFFFF;
  // the list's template is in the services' resources; the owner is the application's
  HWND owner = 0;
  IQzNameService* names = CQZOBJECTDLL::SERVICES().names;
  IQzApplication* app = nullptr;
  if (names && names->GETAPPINTERFACE(&app) && app) app->GETOWNERHWND(&owner);
  HINSTANCE previous = AfxGetResourceHandle();
  AfxSetResourceHandle(ResourceLibrary());
  CQzPopupList list(point, items, shadow, colour1, colour2, owner ? CWnd::FromHandle(owner) : nullptr);
  INT_PTR answer = list.DoModal();
  AfxSetResourceHandle(previous);
  if (answer != IDOK) return FALSE;
  m_popupChoice = list.m_strChosen;
  if (chosenText) *chosenText = &m_popupChoice[0];
  if (chosenIndex) *chosenIndex = WORD(list.m_nChosen);
  return TRUE;
}

BOOL16 CQZSERVICE::GETSTOCKMEMBERBYNAME(WORD kind, LPCSTR name, tagQZMEMBERDEF** def) {
  return QzGetStockMemberByName(kind, name, def);
}

BOOL16 CQZSERVICE::GETFIRSTSTOCKMEMBER(WORD kind, tagQZMEMBERDEF** def) { return QzGetFirstStockMember(kind, def); }

BOOL16 CQZSERVICE::GETNEXTSTOCKMEMBER(WORD kind, tagQZMEMBERDEF** def) { return QzGetNextStockMember(kind, def); }

BOOL16 CQZSERVICE::LOADICON(WORD resourceId, HICON* icon) {
  if (!icon) return FALSE;
  HINSTANCE lib = ResourceLibrary();
  *icon = lib ? LoadIcon(lib, MAKEINTRESOURCE(resourceId)) : 0;
  return *icon ? TRUE : FALSE;
}

WORD CQZSERVICE::EVENTPOSITION(IQzObject* object, tagQZMEMBERDEF* def) { return QzEventPosition(object, def); }
BOOL16 CQZSERVICE::CREATEUSEREVENT(tagQZMEMBERDEF* def) { return QzCreateUserEvent(def); }
BOOL16 CQZSERVICE::STOCKEVENTBYEXTERNALDISPID(LONG externalId, tagQZMEMBERDEF* def) {
  return QzStockEventByExternalDispId(externalId, def);
}

BOOL16 CQZSERVICE::AREDELETIONSALLOWED() { return g_deletionDisable == 0 ? TRUE : FALSE; }

BOOL16 CQZSERVICE::WEBENABLE(IQzObject* object, WORD) {
  if (m_webState == QZWEB_CHECKED) return FALSE;
  if (m_webState == QZWEB_UNCHECKED) {
    // Checked once: the export is on when the INI key names a file that
    // opens as a compound file.
    m_webState = QZWEB_CHECKED;
    std::string section, key, ini;
    LPSTR loaded = nullptr;
    if (LOADSTRING(QZSTR_WEBSECTION, &loaded) && loaded) section = loaded;
    if (LOADSTRING(QZSTR_WEBKEY, &loaded) && loaded) key = loaded;
    IQzNameService* names = QzObjNameService();
    if (names && names->GETININAME(&loaded) && loaded) ini = loaded;
    if (section.empty() || key.empty() || ini.empty()) return FALSE;
    char file[256];
    GetPrivateProfileString(section.c_str(), key.c_str(), "!", file, sizeof(file), ini.c_str());
    if (std::strcmp(file, "!") == 0) return FALSE;
    IStorage* storage = nullptr;
    if (FAILED(StgOpenStorage(file, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &storage)) || !storage)
      return FALSE;
    storage->Release();
    m_webState = QZWEB_CHECKED | QZWEB_ON;
  }
  if (!object || !(m_webState & QZWEB_ON)) return FALSE;
  tagQZMEMBERDEF* stock = nullptr;
  if (!GETSTOCKMEMBER(QzMemberId(QZID_EXPORTTOWEB), &stock) || !stock) return FALSE;
  tagQZMEMBERDEF copy = *stock;  // the table copies what it keeps; the stock record stays as it is
  WORD position = METHODPOSITION(object, &copy);
  if (position == 0xFFFF) return FALSE;
  return object->ITEMADD(QZKIND_METHOD, position, &copy, nullptr);
}
