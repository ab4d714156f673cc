// The standard method set of every object: default event handlers and the
// methods scripts call on any object; the registration of the standard type
// library with the callables of both method sets.
#include <new>
#include <string>
#include <vector>

#include "appoutside.h"
#include "appparts.h"
#include "methodsets.h"
#include "qzobjdll.h"
#include "qzcollectioniface.h"
#include "qzmemberdata.h"
#include "qzobjhelp.h"
#include "qzpropacc.h"
#include "qzqualname.h"
#include "qzref.h"
#include "qzunits.h"
#include "qzvarhelp.h"

namespace {

// Serves the methods and events that scripts can use on any object, and holds the call helpers
// that other method sets share. A call enters at a lambda in kStdBindings, where
// QzUnpackMethodCall splits Self from the arguments, QzMethodArg supplies each argument or a
// missing value, a CQZSTDMETHODS method does the work and a QzSet function stores the result. The
// methods act on the object passed as Self, not on one kept in the set. Before a set is made,
// QzRegisterMethodTypeLib sees to the type library, joining this table with those of the
// application and the project when the library cannot simply be loaded.
constexpr WORD kClassPage = 1006;
constexpr WORD kClassPrinter = 1081;
constexpr WORD kMsgNameInUse = 7224;
constexpr WORD kMsgHasContainer = 7033;
constexpr WORD kStrWebSection = 2100;
constexpr WORD kStrWebKey = 2101;
constexpr QzMemberId kWindowProp{0x300000D0};
constexpr QzMemberId kLeftProp{0x30000121};
constexpr QzMemberId kTopProp{0x30000122};
constexpr QzMemberId kWidthProp{0x30000123};
constexpr QzMemberId kHeightProp{0x30000124};
constexpr QzMemberId kPrinterDcProp{0x30000204};
constexpr QzMemberId kPrinterAttribProp{0x20000005};
constexpr WORD kTypeLibTable = 1;

// Methods that change an object, such as DELETE, ADD and REMOVE, use this to refuse the built-in
// ones.
bool IsPrototype(IQzObject* object) { return (object->GETFLAGS() & QZOF_BUILTIN) != 0; }

// A short property, 0 when it cannot be read.
SHORT ShortProp(IQzObject* object, QzMemberId id, bool* found = nullptr) {
  tagQZMEMBER* member = nullptr;
  bool ok = object->ITEMGET(QZKIND_PROPERTY, id, &member) && member;
  // found tells a property that is missing from one whose value is 0, which the return value alone
  // cannot.
  if (found) *found = ok;
  if (!ok) return 0;
  return VARIANTTOSHORT(&member->prop.var);
}

// The step through WORD stops sign extension: a handle 0x8010 is read as the short -32752 and
// becomes 0x8010 again. A missing property gives a null window.
HWND WindowOf(IQzObject* object) { return static_cast<HWND>(static_cast<WORD>(ShortProp(object, kWindowProp))); }

// COM passes an omitted optional argument as VT_ERROR, so that counts as missing just like a null
// pointer, also behind a reference.
bool IsMissing(const VARIANT* v) {
  v = QzVariantValue(v);
  return !v || v->vt == VT_ERROR;
}

// given separates an omitted text from an empty one: a null BSTR counts as given and yields "",
// while any type other than VT_BSTR counts as not given.
std::string TextOrNothing(const VARIANT* v, bool* given) {
  v = QzVariantValue(v);
  *given = v && v->vt == VT_BSTR;
  return *given && v->bstrVal ? std::string(v->bstrVal) : std::string();
}

std::string LoadText(WORD id) {
  IQzService* service = QzHelperService();
  LPSTR text = nullptr;
  if (!service || !service->LOADSTRING(id, &text) || !text) return std::string();
  return text;
}

// The library-wide converter of MOVEWINDOW: made on first use, freed at exit.
CQzUnitConverter& MoveConverter() {
  static CQzUnitConverter converter;
  return converter;
}

}  // namespace

// CQZSTDMETHODS: one per object, over the object's controlling unknown. The
// creator's reference is the set's own; every other ADDREF and RELEASE is
// the object's, so the set lives exactly as long as its object.
class CQZSTDMETHODS final : public IUnknown {
 public:
  explicit CQZSTDMETHODS(IUnknown* controlling) : m_pUnkControl(controlling) {}

  HRESULT QueryInterface(REFIID iid, void** out) override { return m_pUnkControl->QueryInterface(iid, out); }
  // Each reference after the first is counted twice, here and on the object, so that Release can
  // tell which one is being returned.
  ULONG AddRef() override {
    ++m_cRef;
    return m_pUnkControl->AddRef();
  }
  ULONG Release() override {
    // The last reference is the creator's, which was never passed on to the object, so the
    // object's count is left alone. From 1, AddRef gives 2, Release brings back 1, and the next
    // Release deletes the set.
    if (m_cRef <= 1) {
      delete this;
      return 0;
    }
    --m_cRef;
    return m_pUnkControl->Release();
  }

  // Default event handlers: nothing.
  virtual void CLICK(IQzObject*, IQzObject*) {}
  virtual void DBLCLICK(IQzObject*, IQzObject*) {}
  virtual void KEYDOWN(IQzObject*, IQzObject*, VARIANT*, VARIANT*) {}
  virtual void KEYPRESS(IQzObject*, IQzObject*, VARIANT*) {}
  virtual void KEYUP(IQzObject*, IQzObject*, VARIANT*, VARIANT*) {}
  virtual void MOUSEDOWN(IQzObject*, IQzObject*, VARIANT*, VARIANT*, VARIANT*, VARIANT*) {}
  virtual void MOUSEMOVE(IQzObject*, IQzObject*, VARIANT*, VARIANT*, VARIANT*, VARIANT*) {}
  virtual void MOUSEUP(IQzObject*, IQzObject*, VARIANT*, VARIANT*, VARIANT*, VARIANT*) {}

  virtual SHORT ADDPROPERTY(IQzObject* self, LPSTR name, VARIANT* text1, VARIANT* text2, VARIANT* type,
                            VARIANT* flags1, VARIANT* flags2, VARIANT* position);
  virtual SHORT DELETE(IQzObject* self, VARIANT* flags) {
    return !IsPrototype(self) && self->DELETE(static_cast<DWORD>(VARIANTTOLONG(flags)));
  }
  virtual IQzObject* DERIVE(IQzObject* self, VARIANT* context);
  virtual IQzObject* DUPLICATE(IQzObject* self, VARIANT* context);
  virtual SHORT INSPECT(IQzObject* self, VARIANT* property);
  virtual SHORT MOVEOBJECT(IQzObject* self, IDispatch* destination, VARIANT* position) {
    IQzObject* to = QzObjectOfDispatch(destination);
    return to && !IsPrototype(self) && self->MOVE(to, VARIANTTOINDEX(self, QZKIND_CONTENT, position));
  }
  virtual SHORT PRINT(IQzObject* self, VARIANT* printer);
  virtual SHORT REMOVEPROPERTY(IQzObject* self, VARIANT* property);
  // A true mode runs the object with 2, any other with 1.
  virtual SHORT RUN(IQzObject* self, VARIANT* mode) {
    return !IsPrototype(self) && self->RUN(VARIANTISTRUE(mode) ? 2 : 1);
  }
  virtual SHORT STOP(IQzObject* self) {
    if (IsPrototype(self)) return FALSE;
    // Pages are ended through TERM; all other objects are sent RUN with 4.
    if (ISDERIVEDFROM(self, QzNameOrId(kClassPage))) return self->TERM(0);
    return self->RUN(4);
  }
  virtual SHORT ADD(IQzObject* self, IDispatch* item, VARIANT* position);
  // Unlike ADD, this takes an object that already has a container, and a built-in one too, since
  // it adds a link and not the object itself.
  virtual SHORT ADDLINK(IQzObject* self, IDispatch* item, VARIANT* position) {
    IQzObject* object = QzObjectOfDispatch(item);
    return object && !IsPrototype(self) &&
           ADDCONTENTLINK(self, object, VARIANTTOINDEX(self, QZKIND_CONTENT, position));
  }
  virtual SHORT COUNT(IQzObject* self) { return static_cast<SHORT>(self->ITEMGETCOUNT(QZKIND_CONTENT)); }
  virtual IQzObject* CYCLE(IQzObject* self, VARIANT* step);
  virtual IQzObject* GETACTIVEITEM(IQzObject* self, VARIANT* which);
  virtual IQzObject* ITEM(IQzObject* self, VARIANT* which);
  virtual SHORT REMOVE(IQzObject* self, VARIANT* which) {
    // An item that cannot be found gives 0xFFFF, which must not reach ITEMREMOVE.
    WORD index = VARIANTTOINDEX(self, QZKIND_CONTENT, which);
    return !IsPrototype(self) && index != 0xFFFF && self->ITEMREMOVE(QZKIND_CONTENT, index);
  }
  virtual SHORT SETACTIVEITEM(IQzObject* self, VARIANT* which);
  virtual SHORT MOVEWINDOW(IQzObject* self, VARIANT* left, VARIANT* top, VARIANT* width, VARIANT* height);
  virtual SHORT SETFOCUS(IQzObject* self) {
    HWND window = WindowOf(self);
    // A disabled or hidden window is refused before the focus is touched.
    return window && IsWindowEnabled(window) && IsWindowVisible(window) && ::SetFocus(window) != 0;
  }
  // The whole client area is marked for erasing and painted before the method returns, without
  // waiting for the message queue.
  virtual SHORT REFRESH(IQzObject* self) {
    HWND window = WindowOf(self);
    if (!window) return FALSE;
    ::InvalidateRect(window, nullptr, TRUE);
    ::UpdateWindow(window);
    return TRUE;
  }
  virtual SHORT ZORDER(IQzObject* self, VARIANT* position);
  virtual SHORT EXPORTTOWEB(IQzObject* self);
  virtual SHORT INDEX(IQzObject* self, VARIANT* item);

 private:
  ~CQZSTDMETHODS() = default;
  // The reference is empty when the object is no collection; otherwise it lasts until the caller's
  // variable goes out of scope.
  static QzRef<IQzCollection> CollectionOf(IQzObject* self) {
    QzRef<IQzCollection> collection;
    if (self->QUERYINTERFACE(IID_IQzCollection, collection.PutVoid()) != S_OK) collection.Reset();
    return collection;
  }

  ULONG m_cRef = 1;  // the creator's reference
  IUnknown* m_pUnkControl;
};

SHORT CQZSTDMETHODS::ADDPROPERTY(IQzObject* self, LPSTR name, VARIANT* text1, VARIANT* text2, VARIANT* type,
                                 VARIANT* flags1, VARIANT* flags2, VARIANT* position) {
  if (IsPrototype(self) || !name) return FALSE;
  IQzService* service = QzHelperService();
  // A name must be free among properties, events and methods together, so a property cannot take
  // the name of a method.
  for (WORD kind : {QZKIND_PROPERTY, QZKIND_EVENT, QZKIND_METHOD}) {
    WORD index = 0xFFFF;
    if (self->ITEMINDEX(kind, QzNameOrId(name), &index) && index != 0xFFFF) {
      // The error names the clash for the user; the script sees FALSE with or without the service.
      if (service) service->PUSHERROREX(0, kMsgNameInUse, name, static_cast<LPCSTR>(nullptr));
      return FALSE;
    }
  }
  bool hasText2 = false, hasText3 = false;
  // The definition points into these two strings and into name, so they must stay alive and
  // unchanged until ITEMADD returns.
  std::string second = TextOrNothing(text1, &hasText2);
  std::string third = TextOrNothing(text2, &hasText3);
  tagQZMEMBERDEF def{};
  def.prop.pszName = name;
  // Null means the text was not given, which differs from a given but empty one.
  def.prop.pszText2 = hasText2 ? &second[0] : nullptr;
  def.prop.pszText3 = hasText3 ? &third[0] : nullptr;
  SHORT vt = VARIANTTOSHORT(type);
  // Type 0 means a string property.
  def.prop.vt = vt ? static_cast<VARTYPE>(vt) : static_cast<VARTYPE>(VT_BSTR);
  def.prop.wFlags = static_cast<WORD>(VARIANTTOSHORT(flags1));
  def.prop.dwValidation = static_cast<DWORD>(VARIANTTOLONG(flags2));
  // The object hands out the next free property id, so the script has no say in it.
  def.prop.lMemberId = self->GETNEXTDISPID(QZKIND_PROPERTY).value;
  WORD place = VARIANTTOINDEX(self, QZKIND_PROPERTY, position);
  // Position 0 is turned into 0xFFFF before the service chooses the final place. A position of 3
  // goes to the service as 3, and is used directly when there is no service.
  if (place == 0) place = 0xFFFF;
  WORD at = service ? service->PROPERTYPOSITION(self, &def, place) : place;
  return self->ITEMADD(QZKIND_PROPERTY, at, &def, nullptr);
}

IQzObject* CQZSTDMETHODS::DERIVE(IQzObject* self, VARIANT* context) {
  // The flag stops ordinary objects only; a built-in one may be derived from even when it is set.
  // DUPLICATE, by contrast, refuses built-in objects outright.
  if (!IsPrototype(self) && (self->GETFLAGS() & QZOF_NODERIVEEFFECT)) return nullptr;
  tagQZCREATECONTEXT create{static_cast<DWORD>(VARIANTTOLONG(context)), 0};
  IQzObject* made = nullptr;
  // The new object carries a reference for the caller, which the binding releases once the result
  // is stored. The same holds for DUPLICATE.
  return self->DERIVE(&create, &made) ? made : nullptr;
}

IQzObject* CQZSTDMETHODS::DUPLICATE(IQzObject* self, VARIANT* context) {
  if (IsPrototype(self) || (self->GETFLAGS() & QZOF_NOCOPYEFFECT)) return nullptr;
  tagQZCREATECONTEXT create{static_cast<DWORD>(VARIANTTOLONG(context)), 0};
  IQzObject* made = nullptr;
  return self->COPY(&create, &made) ? made : nullptr;
}

// The result is TRUE in every case, also when the property is unknown or no handler exists, so it
// says nothing about whether anything was shown.
SHORT CQZSTDMETHODS::INSPECT(IQzObject* self, VARIANT* property) {
  WORD index = VARIANTTOINDEX(self, QZKIND_PROPERTY, property);
  tagQZMEMBERDEF* def = nullptr;
  if (index == 0xFFFF || !self->ITEMGETDEF(QZKIND_PROPERTY, index, &def) || !def) return TRUE;
  IQzValidate* validate = def->prop.pValidate;
  // The stock handler is kept in its own variable because only that one is released below; the
  // property's own handler is borrowed from its definition.
  IQzValidate* stock = nullptr;
  if (!validate) {
    IQzService* service = QzHelperService();
    if (service && service->GETSTOCKVALIDATEHANDLER(&stock)) validate = stock;
  }
  if (validate) validate->INSPECT(self, QzMemberId(def->prop.lMemberId));
  if (stock) stock->RELEASE();
  return TRUE;
}

SHORT CQZSTDMETHODS::PRINT(IQzObject* self, VARIANT* printer) {
  // With a printer object, self is printed on it. An object of another class is refused and does
  // not fall through to the application.
  if (IQzObject* device = VARIANTTOOBJECT(printer)) {
    if (!ISDERIVEDFROM(device, QzNameOrId(kClassPrinter))) return FALSE;
    tagQZPRINTCONTEXT context{};
    context.flags = 2;
    // The DC handles are kept as shorts and widened through WORD, as in WindowOf.
    context.dc = static_cast<HDC>(static_cast<WORD>(ShortProp(device, kPrinterDcProp)));
    if (!context.dc) return FALSE;
    HDC attrib = static_cast<HDC>(static_cast<WORD>(ShortProp(device, kPrinterAttribProp)));
    // A printer without a separate attribute DC uses its output DC for both.
    context.attribDc = attrib ? attrib : context.dc;
    return self->PRINT(&context);
  }
  // Without a printer object the request goes to the application and self plays no part.
  IQzNameService* names = QzHelperNameService();
  IQzObject* app = nullptr;
  if (!names || !names->GETAPPOBJECT(&app) || !app) return FALSE;
  return app->PRINT(nullptr);
}

SHORT CQZSTDMETHODS::REMOVEPROPERTY(IQzObject* self, VARIANT* property) {
  if (IsPrototype(self)) return FALSE;
  WORD index = VARIANTTOINDEX(self, QZKIND_PROPERTY, property);
  if (index == 0xFFFF) return FALSE;
  WORD slot = 0;
  // Bit 0x01 of the slot protects a property from removal. If the slot cannot be read, removal is
  // still tried.
  if (self->ITEMGETSLOT(QZKIND_PROPERTY, index, &slot) && (slot & 0x01)) return FALSE;
  return self->ITEMREMOVE(QZKIND_PROPERTY, index);
}

SHORT CQZSTDMETHODS::ADD(IQzObject* self, IDispatch* item, VARIANT* position) {
  IQzObject* object = QzObjectOfDispatch(item);
  // These refusals are silent; only an existing container, checked next, pushes an error.
  if (!object || IsPrototype(self) || IsPrototype(object)) return FALSE;
  IQzObject* container = nullptr;
  // An object can be added only while it has no container. One that has a container must be moved
  // with MOVEOBJECT or linked with ADDLINK.
  if (object->GETCONTAINER(&container) && container) {
    if (IQzService* service = QzHelperService()) service->PUSHOBJECTERROR(QzNameOrId(kMsgHasContainer), object);
    return FALSE;
  }
  return ADDCONTENTITEM(self, object, VARIANTTOINDEX(self, QZKIND_CONTENT, position));
}

IQzObject* CQZSTDMETHODS::CYCLE(IQzObject* self, VARIANT* step) {
  QzRef<IQzCollection> collection = CollectionOf(self);
  IQzObject* item = nullptr;
  if (!collection) return nullptr;
  // The step is taken first and the active item read afterwards, so the script receives the item
  // arrived at.
  collection->CYCLE(static_cast<WORD>(VARIANTTOSHORT(step)));
  return collection->GETACTIVEITEM(static_cast<WORD>(0), &item) ? item : nullptr;
}

IQzObject* CQZSTDMETHODS::GETACTIVEITEM(IQzObject* self, VARIANT* which) {
  QzRef<IQzCollection> collection = CollectionOf(self);
  IQzObject* item = nullptr;
  if (!collection) return nullptr;
  return collection->GETACTIVEITEM(static_cast<WORD>(VARIANTTOSHORT(which)), &item) ? item : nullptr;
}

IQzObject* CQZSTDMETHODS::ITEM(IQzObject* self, VARIANT* which) {
  WORD index = VARIANTTOINDEX(self, QZKIND_CONTENT, which);
  tagQZMEMBER* member = nullptr;
  if (index == 0xFFFF || !self->ITEMGET(QZKIND_CONTENT, index, &member) || !member) return nullptr;
  // The item is lent from the member list. Its binding therefore does not release it, unlike the
  // objects made by DERIVE and DUPLICATE.
  return member->content.pObject;
}

SHORT CQZSTDMETHODS::SETACTIVEITEM(IQzObject* self, VARIANT* which) {
  WORD index = VARIANTTOINDEX(self, QZKIND_CONTENT, which);
  QzRef<IQzCollection> collection = CollectionOf(self);
  // Both conditions are needed: an item that was found, and an object that is a collection.
  return index != 0xFFFF && collection && collection->SETACTIVEITEM(index);
}

// Left out arguments keep their present values, and the others are converted from the object's
// scale unit to pixels.
SHORT CQZSTDMETHODS::MOVEWINDOW(IQzObject* self, VARIANT* left, VARIANT* top, VARIANT* width, VARIANT* height) {
  HWND window = WindowOf(self);
  if (!window) return FALSE;
  CQzUnitConverter& units = MoveConverter();
  SHORT unit = ShortProp(self, QZAPPID_SCALEUNIT);
  // The converter is shared by all objects, so it may still hold the unit of the one moved before
  // and has to be matched first.
  if (unit != static_cast<SHORT>(units.GETUNITS())) units.SETUNITS(unit);
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  // Position and size are each left alone only when both of their values are missing. With only
  // left given, the window moves: y is read from kTopProp, SWP_NOSIZE is set, and cx and cy stay 0
  // and are ignored.
  if (IsMissing(left) && IsMissing(top)) flags |= SWP_NOMOVE;
  if (IsMissing(width) && IsMissing(height)) flags |= SWP_NOSIZE;
  auto pixels = [&](VARIANT* value, QzMemberId current, BOOL16 vertical) -> int {
    // The current values are used as pixels and skip the converter.
    if (IsMissing(value)) return ShortProp(self, current);
    return units.TOPIXELS(static_cast<float>(*VARIANTARGTODOUBLE(value)), vertical);
  };
  int x = 0, y = 0, cx = 0, cy = 0;
  if (!(flags & SWP_NOMOVE)) {
    // The last argument picks the axis, as horizontal and vertical units are converted separately:
    // FALSE for left and width, TRUE for top and height.
    x = pixels(left, kLeftProp, FALSE);
    y = pixels(top, kTopProp, TRUE);
  }
  if (!(flags & SWP_NOSIZE)) {
    cx = pixels(width, kWidthProp, FALSE);
    cy = pixels(height, kHeightProp, TRUE);
  }
  return SetWindowPos(window, 0, x, y, cx, cy, flags) ? TRUE : FALSE;
}

SHORT CQZSTDMETHODS::ZORDER(IQzObject* self, VARIANT* position) {
  if (!WindowOf(self)) return FALSE;
  SHORT where = VARIANTARGTOSHORT(position);
  // 0 brings the object to the front and 1 sends it to the back; other values change nothing.
  if (where != 0 && where != 1) return FALSE;
  IQzObject* container = nullptr;
  if (!self->GETCONTAINER(&container) || !container) return FALSE;
  // The order is kept by the container, so it is asked to do the work. A container without this
  // interface is passed over and the result is still TRUE.
  if (IQzZOrderSite* site = QzQueryView<IQzZOrderSite>(AsUnknown(container), IID_IQzZOrderSite)) {
    site->ZORDER(self, where == 0 ? QZZORDER_FRONT : QZZORDER_BACK);
    site->RELEASE();
  }
  return TRUE;
}

SHORT CQZSTDMETHODS::INDEX(IQzObject* self, VARIANT* item) {
  if (IQzObject* object = VARIANTTOOBJECT(item)) {
    WORD index = 0xFFFF;
    if (!GETCONTENTINDEX(self, object, &index)) index = 0xFFFF;
    // Not found is 0xFFFF, which a script sees as -1 in a SHORT.
    return static_cast<SHORT>(index);
  }
  // Anything that is not an object is looked up as a name or number by the common conversion.
  return static_cast<SHORT>(VARIANTTOINDEX(self, QZKIND_CONTENT, item));
}

// Hands the object to a method of an add-in project, which is named in the ini file and opened on
// first use. Any missing service, entry or file ends the attempt with FALSE.
SHORT CQZSTDMETHODS::EXPORTTOWEB(IQzObject* self) {
  IQzNameService* names = QzHelperNameService();
  IQzObject* appObject = nullptr;
  IQzApplication* app = nullptr;
  IQzObject* addIns = nullptr;
  if (!names || !names->GETAPPOBJECT(&appObject) || !appObject || !names->GETAPPINTERFACE(&app) || !app ||
      !GETCONTENTITEM(appObject, QzNameOrId(WORD(QZAPP_ITEM_ADDINS)), &addIns) || !addIns)
    return FALSE;
  // This text is used twice: as the key of the ini entry and, further down, as the name of the
  // method to run.
  std::string key = LoadText(kStrWebKey);
  std::string section = LoadText(kStrWebSection);
  LPSTR ini = nullptr;
  if (!names->GETININAME(&ini)) ini = nullptr;
  char value[MAX_PATH + 1] = {};
  // "!" is the default that marks a missing entry.
  GetPrivateProfileString(section.c_str(), key.c_str(), "!", value, sizeof(value), ini ? ini : "");
  if (std::string(value) == "!") return FALSE;

  CQzPathName path(value);
  IQzObject* project = nullptr;
  // An add-in that is already in the collection is used again, so its file is opened only once.
  if (!GETCONTENTITEM(addIns, QzNameOrId(path.m_fname), &project) || !project) {
    IQzObject* made = nullptr;
    if (!DERIVEFROMBUILTIN(QzNameOrId(WORD(QZCLASS_PROJECT)), nullptr, nullptr, &made) || !made) return FALSE;
    // The new project stands among the add-ins as a link only while its file is opened. Afterwards
    // it is taken out of both collections, whatever the outcome, and only a successful one returns
    // as a full item.
    app->ADDCOLLECTIONLINK(QzNameOrId(WORD(QZAPP_ITEM_ADDINS)), made, 0);
    QzRef<IQzProject> opener;
    bool opened = made->QUERYINTERFACE(IID_IQzProject, opener.PutVoid()) == S_OK && opener &&
                  opener->OPEN(0, path.m_path.c_str());
    app->REMOVECOLLECTIONITEM(QzNameOrId(WORD(QZAPP_ITEM_PROJECTS)), made);
    app->REMOVECOLLECTIONITEM(QzNameOrId(WORD(QZAPP_ITEM_ADDINS)), made);
    if (opened) opened = app->ADDCOLLECTIONITEM(QzNameOrId(WORD(QZAPP_ITEM_ADDINS)), made, 0) != FALSE;
    // The reference from creation ends here. From now on project is borrowed and stays valid
    // through the add-ins collection that holds it.
    made->RELEASE();
    if (!opened) return FALSE;
    project = made;
  }

  IQzObject* module = nullptr;
  if (!project->GETMODULE(&module) || !module) return FALSE;
  IQzCodeModule* code = QzQueryView<IQzCodeModule>(AsUnknown(module), IID_IQzCodeModule);
  if (!code) return TRUE;
  QzRef<IDispatch> dispatch;
  WORD index = 0xFFFF;
  tagQZMEMBERDEF* def = nullptr;
  // Each step depends on the one before: self needs an IDispatch, and the method must exist in the
  // project and have a definition.
  bool ok = self->QUERYINTERFACE(IID_IDispatch, dispatch.PutVoid()) == S_OK && dispatch &&
            project->ITEMINDEX(QZKIND_METHOD, QzNameOrId(key.c_str()), &index) && index != 0xFFFF &&
            project->ITEMGETDEF(QZKIND_METHOD, index, &def) && def;
  if (ok && def->method.lMemberId != 0) {
    // COM expects arguments last to first, so the called method sees the project from args[1]
    // first and the exported object from args[0] second.
    VARIANTARG args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[0].vt = VT_DISPATCH;
    // Both arguments borrow their pointers without an AddRef, so they must not be cleared after
    // the call; only the result is.
    args[0].pdispVal = dispatch.Get();
    args[1].vt = VT_UNKNOWN;
    args[1].punkVal = AsUnknown(project);
    DISPPARAMS params{args, nullptr, 2, 0};
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = code->RUNPROCEDURE(project, QzMemberId(def->method.lMemberId), &params, &result, nullptr, 0);
    VariantClear(&result);
    ok = hr >= 0;
  }
  // This gives back the reference that came with the queried view.
  code->RELEASE();
  return ok ? TRUE : FALSE;
}

BOOL16 QzNewStdMethods(IUnknown* outer, IQzStdMethods** methods) {
  if (!methods) return FALSE;
  *methods = nullptr;
  if (!outer) return FALSE;
  // The type library is seen to before the set is made, and a failure there does not stop the
  // creation.
  QzRegisterMethodTypeLib();
  // The set starts with a count of 1, which belongs to the caller and is the reference that
  // finally deletes it.
  auto* made = new (std::nothrow) CQZSTDMETHODS(outer);
  if (!made) return FALSE;
  *methods = reinterpret_cast<IQzStdMethods*>(static_cast<IUnknown*>(made));
  return TRUE;
}

// Calls and results ------------------------------------------------------------------------

bool QzUnpackMethodCall(VARIANT* args, UINT count, VARIANT* result, QzMethodCall* call) {
  // Self is always the first variant, so a call with none cannot be served.
  if (!args || count == 0) return false;
  const VARIANT* self = QzVariantValue(&args[0]);
  // Both pointer types share the same place in the variant, so punkVal reads either.
  IUnknown* unknown = self && (self->vt == VT_UNKNOWN || self->vt == VT_DISPATCH) ? self->punkVal : nullptr;
  void* p = nullptr;
  call->self = nullptr;
  if (unknown && unknown->QueryInterface(IID_IQzObject, &p) == S_OK && p) {
    call->self = static_cast<IQzObject*>(p);
    call->self->RELEASE();  // the caller holds the object for the call
  }
  // Self is taken off: of three variants two remain, and argument 0 is the second one passed. TRUE
  // is returned even when Self is no object, leaving call->self null for the binding to judge.
  call->args = args + 1;
  call->count = count - 1;
  call->result = result;
  return true;
}

void QzSetShortResult(VARIANT* result, BOOL16 value) {
  // A null result means that the caller wants no value.
  if (!result) return;
  // Whatever the variant held is freed before its type is overwritten.
  VariantClear(result);
  result->vt = VT_I2;
  result->iVal = static_cast<SHORT>(value);
}

void QzSetObjectResult(VARIANT* result, IQzObject* object) {
  if (!result) return;
  VariantClear(result);
  // The bindings of DERIVE and DUPLICATE release their object straight after this, so the variant
  // must hold a reference of its own.
  if (object && MAKEDISPATCHVARIANT(object, result, TRUE) && result->vt == VT_DISPATCH) return;
  // A null object and a failed conversion both end as a VT_DISPATCH with null, so scripts always
  // get an object type back.
  VariantClear(result);
  result->vt = VT_DISPATCH;
  result->pdispVal = nullptr;
}

// Nested references to variants are followed to the end, and null passes through. References to
// other types, such as VT_BYREF with VT_I2, are returned as they are.
const VARIANT* QzVariantValue(const VARIANT* v) {
  while (v && v->vt == (VT_BYREF | VT_VARIANT)) v = v->pvarVal;
  return v;
}

// The pointer returned is borrowed and holds only while the dispatch passed in is kept alive.
IQzObject* QzObjectOfDispatch(IDispatch* dispatch) {
  if (!dispatch) return nullptr;
  void* p = nullptr;
  if (dispatch->QueryInterface(IID_IQzObject, &p) != S_OK || !p) return nullptr;
  auto* object = static_cast<IQzObject*>(p);
  object->RELEASE();  // the caller holds the object for the call
  return object;
}

VARIANT* QzMethodArg(const QzMethodCall& c, UINT i) {
  // One missing value, built on first use, serves all calls. Methods receive it as a plain pointer
  // and must not write to it.
  static VARIANT missing = [] {
    VARIANT v;
    VariantInit(&v);
    MAKEMISSINGVARIANT(&v);
    return v;
  }();
  // Methods thus get a pointer for any index: with one argument, index 1 yields the missing value.
  return i < c.count ? &c.args[i] : &missing;
}

IDispatch* QzMethodDispatchArg(const QzMethodCall& c, UINT i) {
  const VARIANT* v = i < c.count ? QzVariantValue(&c.args[i]) : nullptr;
  // Only VT_DISPATCH is accepted; an omitted argument, a VT_UNKNOWN or any other type gives null.
  return v && v->vt == VT_DISPATCH ? v->pdispVal : nullptr;
}

namespace {

// This undoes the casts of QzNewStdMethods, which hands the set out as its IUnknown; any other
// pointer would be misread.
CQZSTDMETHODS* Methods(void* instance) { return static_cast<CQZSTDMETHODS*>(static_cast<IUnknown*>(instance)); }

// One binding: the body sees the set as m and the call as c.
#define QZ_STD_BINDING(id, body)                                                               \
  QZMEMBERBINDING {                                                                             \
    IID_IQzStdMethods, static_cast<MEMBERID>(id), DISPATCH_METHOD,                            \
        [](void* instance, VARIANT* args, UINT count, VARIANT* result, EXCEPINFO*) -> HRESULT { \
          QzMethodCall c;                                                                      \
          if (!QzUnpackMethodCall(args, count, result, &c)) return DISP_E_BADPARAMCOUNT;       \
          if (!c.self) return DISP_E_TYPEMISMATCH;                                             \
          CQZSTDMETHODS* m = Methods(instance);                                                \
          body;                                                                                \
          return S_OK;                                                                         \
        }                                                                                      \
  }

// The raising object of an event, borrowed.
IQzObject* Raiser(const QzMethodCall& c) {
  // An event raised without further arguments, or with something other than an object in first
  // place, has a null raiser.
  const VARIANT* v = c.count ? QzVariantValue(&c.args[0]) : nullptr;
  IUnknown* unknown = v && (v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) ? v->punkVal : nullptr;
  void* p = nullptr;
  if (!unknown || unknown->QueryInterface(IID_IQzObject, &p) != S_OK || !p) return nullptr;
  auto* object = static_cast<IQzObject*>(p);
  object->RELEASE();
  return object;
}

// Event handlers take the raising object after Self: their own arguments
// start one further on.
#define QZ_EVENT_ARG(i) QzMethodArg(c, (i) + 1)

// Event rows return no value, while method rows store one. DERIVE and DUPLICATE release what they
// made after storing it; CYCLE, GETACTIVEITEM and ITEM do not, because their objects are lent.
const QZMEMBERBINDING kStdBindings[] = {
    QZ_STD_BINDING(0x32000002, m->CLICK(c.self, Raiser(c))),
    QZ_STD_BINDING(0x32000003, m->DBLCLICK(c.self, Raiser(c))),
    QZ_STD_BINDING(0x32000006, m->KEYDOWN(c.self, Raiser(c), QZ_EVENT_ARG(0), QZ_EVENT_ARG(1))),
    QZ_STD_BINDING(0x32000007, m->KEYPRESS(c.self, Raiser(c), QZ_EVENT_ARG(0))),
    QZ_STD_BINDING(0x32000008, m->KEYUP(c.self, Raiser(c), QZ_EVENT_ARG(0), QZ_EVENT_ARG(1))),
    QZ_STD_BINDING(0x32000009, m->MOUSEDOWN(c.self, Raiser(c), QZ_EVENT_ARG(0), QZ_EVENT_ARG(1), QZ_EVENT_ARG(2),
                                            QZ_EVENT_ARG(3))),
    QZ_STD_BINDING(0x3200000A, m->MOUSEMOVE(c.self, Raiser(c), QZ_EVENT_ARG(0), QZ_EVENT_ARG(1), QZ_EVENT_ARG(2),
                                            QZ_EVENT_ARG(3))),
    QZ_STD_BINDING(0x3200000B, m->MOUSEUP(c.self, Raiser(c), QZ_EVENT_ARG(0), QZ_EVENT_ARG(1), QZ_EVENT_ARG(2),
                                          QZ_EVENT_ARG(3))),
    QZ_STD_BINDING(0x31000002, {
      std::string name = VARIANTTOSTRING(QzMethodArg(c, 0));
      QzSetShortResult(c.result, m->ADDPROPERTY(c.self, &name[0], QzMethodArg(c, 1), QzMethodArg(c, 2), QzMethodArg(c, 3), QzMethodArg(c, 4),
                                                QzMethodArg(c, 5), QzMethodArg(c, 6)));
    }),
    QZ_STD_BINDING(0x31000003, QzSetShortResult(c.result, m->DELETE(c.self, QzMethodArg(c, 0)))),
    QZ_STD_BINDING(0x31000004, {
      IQzObject* made = m->DERIVE(c.self, QzMethodArg(c, 0));
      QzSetObjectResult(c.result, made);
      if (made) made->RELEASE();
    }),
    QZ_STD_BINDING(0x31000005, {
      IQzObject* made = m->DUPLICATE(c.self, QzMethodArg(c, 0));
      QzSetObjectResult(c.result, made);
      if (made) made->RELEASE();
    }),
    QZ_STD_BINDING(0x31000006, QzSetShortResult(c.result, m->INSPECT(c.self, QzMethodArg(c, 0)))),
    QZ_STD_BINDING(0x31000007, QzSetShortResult(c.result, m->MOVEOBJECT(c.self, QzMethodDispatchArg(c, 0), QzMethodArg(c, 1)))),
    QZ_STD_BINDING(0x31000008, QzSetShortResult(c.result, m->PRINT(c.self, QzMethodArg(c, 0)))),
    QZ_STD_BINDING(0x31000009, QzSetShortResult(c.result, m->REMOVEPROPERTY(c.self, QzMethodArg(c, 0)))),
    QZ_STD_BINDING(0x3100000A, QzSetShortResult(c.result, m->RUN(c.self, QzMethodArg(c, 0)))),
    QZ_STD_BINDING(0x3100000B, QzSetShortResult(c.result, m->STOP(c.self))),
    QZ_STD_BINDING(0x3100000C, QzSetShortResult(c.result, m->ADD(c.self, QzMethodDispatchArg(c, 0), QzMethodArg(c, 1)))),
    QZ_STD_BINDING(0x3100000D, QzSetShortResult(c.result, m->ADDLINK(c.self, QzMethodDispatchArg(c, 0), QzMethodArg(c, 1)))),
    QZ_STD_BINDING(0x3100000E, QzSetShortResult(c.result, m->COUNT(c.self))),
    QZ_STD_BINDING(0x3100000F, QzSetObjectResult(c.result, m->CYCLE(c.self, QzMethodArg(c, 0)))),
    QZ_STD_BINDING(0x31000010, QzSetObjectResult(c.result, m->GETACTIVEITEM(c.self, QzMethodArg(c, 0)))),
    QZ_STD_BINDING(0x31000011, QzSetObjectResult(c.result, m->ITEM(c.self, QzMethodArg(c, 0)))),
    QZ_STD_BINDING(0x31000012, QzSetShortResult(c.result, m->REMOVE(c.self, QzMethodArg(c, 0)))),
    QZ_STD_BINDING(0x31000013, QzSetShortResult(c.result, m->SETACTIVEITEM(c.self, QzMethodArg(c, 0)))),
    QZ_STD_BINDING(0x31000014,
                   QzSetShortResult(c.result, m->MOVEWINDOW(c.self, QzMethodArg(c, 0), QzMethodArg(c, 1), QzMethodArg(c, 2), QzMethodArg(c, 3)))),
    QZ_STD_BINDING(0x31000015, QzSetShortResult(c.result, m->SETFOCUS(c.self))),
    QZ_STD_BINDING(0x31000016, QzSetShortResult(c.result, m->REFRESH(c.self))),
    QZ_STD_BINDING(0x31000017, QzSetShortResult(c.result, m->ZORDER(c.self, QzMethodArg(c, 0)))),
    QZ_STD_BINDING(0x31000018, {
      BOOL16 done = m->EXPORTTOWEB(c.self);
      VariantClear(c.result);
      c.result->vt = VT_BOOL;
      c.result->boolVal = done ? VARIANT_TRUE : VARIANT_FALSE;
    }),
    QZ_STD_BINDING(0x31000019, QzSetShortResult(c.result, m->INDEX(c.self, QzMethodArg(c, 0)))),
};

}  // namespace

const QZMEMBERBINDING* QzStdMethodBindings(UINT* count) {
  *count = static_cast<UINT>(sizeof(kStdBindings) / sizeof(kStdBindings[0]));
  return kStdBindings;
}

BOOL16 QzRegisterMethodTypeLib() {
  // GetModuleHandle does not load anything, so the resource module must already be in the process.
  HINSTANCE resources = GetModuleHandle("qzobsres");
  if (!resources) return FALSE;
  char path[MAX_PATH + 1] = {};
  ITypeLib* loaded = nullptr;
  // If the library can be loaded from that module, nothing has to be registered. It is opened only
  // as a test and released at once.
  if (GetModuleFileName(resources, path, MAX_PATH) && SUCCEEDED(LoadTypeLib(path, &loaded)) && loaded) {
    loaded->Release();
    return TRUE;
  }
  // Filling the vector can throw when memory runs out, so this part runs inside QzGuarded.
  return QzGuarded<BOOL16>(FALSE, [&]() -> BOOL16 {
    UINT stdCount = 0, appCount = 0, projectCount = 0;
    const QZMEMBERBINDING* std = QzStdMethodBindings(&stdCount);
    const QZMEMBERBINDING* app = QzAppMethodBindings(&appCount);
    const QZMEMBERBINDING* project = QzProjectMethodBindings(&projectCount);
    // The three tables are joined because the library is registered with one call that takes all
    // callables together.
    std::vector<QZMEMBERBINDING> all(std, std + stdCount);
    all.insert(all.end(), app, app + appCount);
    all.insert(all.end(), project, project + projectCount);
    if (FAILED(QzRegisterTypeLibResource(resources, MAKEINTRESOURCE(kTypeLibTable), all.data(),
                                         static_cast<UINT>(all.size()))))
      return FALSE;
    return TRUE;
  });
}

BOOL16 QzStdTypeInfo(REFGUID guid, ITypeInfo** cache, ITypeInfo** info) {
  if (!info) return FALSE;
  *info = nullptr;
  // The type info is looked up once for each cache variable and served from there afterwards.
  if (!*cache) {
    IQzLangService* lang = CQZOBJECTDLL::SERVICES().lang;
    ITypeLib* library = nullptr;
    if (!lang || !lang->GETSTDTYPELIB(&library) || !library) return FALSE;
    // A failed lookup leaves the cache null, so the next call tries again. On success the cache
    // holds the only reference, and info is lent from it without another.
    if (FAILED(library->GetTypeInfoOfGuid(guid, cache))) *cache = nullptr;
    if (!*cache) return FALSE;
  }
  *info = *cache;
  return TRUE;
}
