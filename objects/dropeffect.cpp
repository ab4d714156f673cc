// DODROPEFFECT: what a chosen drop effect does to an object; and the popup
// list of an object's members.
#include <cstring>
#include <string>

#include "qzdropservice.h"
#include "qzintnat.h"
#include "qzmemberdata.h"
#include "qzobjdll.h"
#include "qzobjectapp.h"
#include "qzobjhelp.h"
#include "qzpropacc.h"

namespace {

constexpr DWORD kPrototype = 0x1;
constexpr DWORD kInitInPlace = 0x4000;
constexpr QzMemberId kPageShown{0x30000010};
constexpr QzMemberId kPageDevRect{0x20000034};

IQzApplication* Application() {
  IQzNameService* names = CQZOBJECTDLL::SERVICES().names;
  IQzApplication* app = nullptr;
  if (!names || !names->GETAPPINTERFACE(&app)) return nullptr;
  return app;
}

// The container a copy or derivation goes into (borrowed), or none.
IQzObject* ContainerFor(IQzObject* object) {
  IQzObject* container = nullptr;
  // A prototype's own container is passed over, so its copy lands in the default page container or
  // the active project, like that of an object without container.
  if (!(object->GETFLAGS() & kPrototype) && object->GETCONTAINER(&container) && container) return container;
  container = nullptr;
  if (ISDERIVEDFROM(object, QzNameOrId(WORD(QZCLASS_PAGE)))) {
    if (!GETDEFAULTPAGECONTAINER(&container)) container = nullptr;
  } else if (!GETACTIVEPROJECT(&container)) {
    container = nullptr;
  }
  return container;
}

// Fills an empty place of the init context: a rectangle without width and
// height keeps its own left and top unless both are 0.
void FillPlace(IQzObject* object, tagQZINITCONTEXT& init) {
  if (!init.parent) {
    if (IQzApplication* app = Application()) app->GETOWNERHWND(&init.parent);
  }
  // Any extent at all counts as a place already chosen and is left alone.
  if (init.right != init.left || init.bottom != init.top) return;
  tagQZDEVRECT own{}, page{};
  bool hasOwn = GETPROPQZDEVRECTVAL(object, QZID_DEVRECT, &own) != FALSE;
  bool hasPage = false;
  // Fetches the default page rectangle only when a value is really needed, and once that succeeds
  // reuses it for the later ones.
  auto pageRect = [&]() -> const tagQZDEVRECT& {
    if (!hasPage) hasPage = GETDEFAULTPAGERECT(&page) != FALSE;
    return page;
  };
  if (init.left == 0 && init.top == 0) {
    // An own position of 0,0 counts as none. With an empty context and an own rectangle at 20,30
    // sized 100 by 50, the result is left 20, top 30, right 120, bottom 80.
    if (hasOwn && (own.x || own.y)) {
      init.left = own.x, init.top = own.y;
    } else {
      init.left = pageRect().x, init.top = pageRect().y;
    }
  }
  LONG width = hasOwn && own.width ? own.width : pageRect().width;
  LONG height = hasOwn && own.width ? own.height : pageRect().height;
  init.right = init.left + width;
  init.bottom = init.top + height;
}

}  // namespace

BOOL16 CQZDROPSERVICE::DODROPEFFECT(IQzObject* object, DWORD effect, tagQZCREATECONTEXT* create,
                                   tagQZINITCONTEXT* init, IQzObject** made) {
  if (made) *made = nullptr;
  if (!object) return FALSE;
  return EffectOnObject(object, effect, create, init, made);
}

BOOL16 CQZDROPSERVICE::DODROPEFFECT(IQzObject* object, DWORD effect) {
  return DODROPEFFECT(object, effect, nullptr, nullptr, nullptr);
}

// Works in two steps: copy or derive first if asked, then at most one action on the result, tested
// in the order create, inspect, edit code, assign action. Without a copy the action falls on the
// object itself.
BOOL16 CQZDROPSERVICE::EffectOnObject(IQzObject* object, DWORD effect, tagQZCREATECONTEXT* create,
                                      tagQZINITCONTEXT* init, IQzObject** made) {
  IQzApplication* app = Application();
  bool inPlace = (object->GETFLAGS() & kInitInPlace) != 0;
  IQzObject* page = nullptr;      // made here, borrowed from its container
  IQzObject* newObject = nullptr;  // made here, borrowed from its container
  IQzObject* acting = object;
  auto fail = [&]() -> BOOL16 {
    // Undoes only what this call made. The new object sits in the page, so deleting the page is
    // enough; deleting both would touch it twice.
    if (page) page->DELETE(1);
    else if (newObject) newObject->DELETE(1);
    if (made) *made = nullptr;
    return FALSE;
  };

  if (effect & (QZEFFECT_COPY | QZEFFECT_DERIVE)) {
    IQzObject* container = nullptr;
    if (create && (create->flags & 0x8) && !inPlace) {
      if (!CREATEDEFAULTPAGE(&page) || !page) return fail();
      SETPROPBOOLVAL(page, kPageShown, TRUE);
      container = page;
    } else {
      container = ContainerFor(object);
    }
    if (!container) return fail();
    tagQZCREATECONTEXT none{};
    IQzObject* made1 = nullptr;
    BOOL16 ok = (effect & QZEFFECT_COPY) ? object->COPY(create ? create : &none, &made1)
                                         : object->DERIVE(create ? create : &none, &made1);
    if (!ok || !made1) return fail();
    if (!ADDCONTENTITEM(container, made1, 0xFFFF)) {
      // The container refused it, so the reference from COPY or DERIVE is given back here.
      made1->RELEASE();
      return fail();
    }
    made1->RELEASE();  // the container keeps the only reference
    newObject = made1;
    // From here on the page stands in for the object it holds: it is selected, initialised and
    // edited, while the caller still gets the object.
    acting = page ? page : newObject;
    if (app) app->SETSELECTEDOBJECT(acting);
  }

  if (effect & QZEFFECT_CREATE) {
    if (inPlace || page) {
      tagQZINITCONTEXT context{};
      // INIT works on a copy, so a failure leaves the caller's context as it was.
      if (init) context = *init;
      FillPlace(acting, context);
      if (!acting->INIT(&context) || context.createValue != 0) return fail();
      if (init) *init = context;
      tagQZDEVRECT pageRect{};
      if (page && newObject && GETPROPQZDEVRECTVAL(page, kPageDevRect, &pageRect))
        SETPROPQZDEVRECTVAL(newObject, QZID_DEVRECT, &pageRect);
    }
    if (!acting->EDIT()) return fail();
  } else if (effect & QZEFFECT_INSPECT) {
    if (!acting->INSPECT()) return fail();
  } else if (effect & QZEFFECT_EDITCODE) {
    // An object with neither methods nor events has no code to edit; nothing opens and the call
    // still succeeds.
    if (acting->ITEMGETCOUNT(QZKIND_METHOD) || acting->ITEMGETCOUNT(QZKIND_EVENT))
      EDITMODULE(acting, QzMemberId(0));
  } else if (effect & QZEFFECT_ASSIGNACTION) {
    IQzLangService* lang = CQZOBJECTDLL::SERVICES().lang;
    if (!lang || !lang->ASSIGNACTION(acting, nullptr, effect)) return fail();
  }
  if (made) *made = newObject;
  return TRUE;
}

// The popup list of members -------------------------------------------------------------------

BOOL16 CQZDROPSERVICE::POPUPMEMBERLIST(IQzObject* object, WORD kind, QzMemberId* id) {
  // Set before the other checks, so an early return or a cancelled popup leaves the none id.
  if (id) *id = QZMEMBERID_NONE;
  if (!object || !id || (kind != QZKIND_PROPERTY && kind != QZKIND_METHOD && kind != QZKIND_EVENT)) return FALSE;
  IQzLangService* lang = CQZOBJECTDLL::SERVICES().lang;
  std::string items;
  WORD n = object->ITEMGETCOUNT(kind);
  for (WORD i = 0; i < n && i != 0xFFFF; ++i) {
    tagQZMEMBERDEF* def = nullptr;
    if (!object->ITEMGETDEF(kind, i, &def) || !def) continue;
    if (kind == QZKIND_EVENT) {
      tagQZMEMBERDEF* eventDef = nullptr;
      // An event's name comes from the language service, so an event it cannot resolve is left out
      // of the list.
      if (!lang || !lang->GETEVENTDEF(QzMemberId(def->head.lMemberId), &eventDef) || !eventDef) continue;
      def = eventDef;
    }
    const char* name = kind == QZKIND_PROPERTY ? def->prop.pszName : def->method.pszName;
    if (!name) continue;
    items += name;
    items += '\n';
  }
  POINT pt{};
  GetCursorPos(&pt);
  HWND owner = 0;
  if (IQzApplication* app = Application()) app->GETOWNERHWND(&owner);
  HINSTANCE previous = AfxGetResourceHandle();
  // The dialog's resources are looked up in this library; the previous handle goes back right
  // after DoModal, before any return.
  AfxSetResourceHandle(INTGetLibHandle("qzobsres"));
  CQzPopupList list(pt, items.c_str(), owner ? CWnd::FromHandle(owner) : nullptr);
  INT_PTR answer = list.DoModal();
  AfxSetResourceHandle(previous);
  if (answer != IDOK) return FALSE;
  WORD index = 0;
  tagQZMEMBERDEF* def = nullptr;
  // Looked up by name, because skipped members make the list position differ from the member
  // index. For events the id is that of the object's own member entry, not of the language
  // service's definition.
  if (!object->ITEMINDEX(kind, QzNameOrId(list.m_strChosen.c_str()), &index) ||
      !object->ITEMGETDEF(kind, index, &def) || !def)
    return FALSE;
  *id = QzMemberId(def->head.lMemberId);
  return TRUE;
}
