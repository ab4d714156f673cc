// Small stand-ins for objects, the name service, the general service and
// the application, for the helper tests. Objects keep plain tables of
// properties and contents; every object made lives in one arena that the
// fixture empties, so nothing leaks whatever the helpers do with counts.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../qzobserv/stubs.h"
#include "qzinterfaces.h"
#include "qzmember.h"
#include "qzobjectapp.h"
#include "qzobjhelp.h"

namespace fakes {

class FakeObject;

struct Arena {
  std::vector<std::unique_ptr<FakeObject>> objects;
  void Clear();
};
Arena& TheArena();

struct FakeProp {
  LONG id;
  std::string name;
  tagQZPROPDATA value;
  bool failGet = false;
  bool failSet = false;
  int sets = 0;
};

class FakeObject : public StubQzObject {
 public:
  using StubQzObject::ISDIRTY;
  explicit FakeObject(std::string name = "") : name_(std::move(name)) {}
  virtual ~FakeObject() {
    for (auto& p : props_) VariantClear(&p.value.var);
  }

  // Set-up ----------------------------------------------------------------
  WORD AddProp(LONG id, const std::string& name, VARTYPE vt = VT_EMPTY) {
    FakeProp p{id, name, {}};
    INITQZPROPDATA(&p.value);
    p.value.var.vt = vt;
    props_.push_back(p);
    return static_cast<WORD>(props_.size() - 1);
  }
  FakeProp& Prop(WORD index) { return props_.at(index); }
  WORD PropCount() const { return static_cast<WORD>(props_.size()); }
  void AddContent(FakeObject* object, WORD flags = QZCONTENT_ADDED, DWORD key = 0) {
    tagQZMEMBER m{};
    m.content.wFlags = flags;
    m.content.pObject = object;
    m.content.dwKey = key;
    contents_.push_back(m);
    if (object && !(flags & QZCONTENT_LINK)) object->container_ = this;
  }
  void AddLink(FakeObject* object, DWORD key) {
    tagQZMEMBER m{};
    m.link.pObject = object;
    m.link.dwKey = key;
    links_.push_back(m);
  }
  std::vector<tagQZMEMBER>& Contents() { return contents_; }

  std::string name_;
  std::string text_;
  DWORD flags_ = 0;
  ULONG refs_ = 1;
  FakeObject* parent_ = nullptr;
  FakeObject* builtin_ = nullptr;  // built-in parent
  FakeObject* container_ = nullptr;
  FakeObject* module_ = nullptr;
  FakeObject* handler_ = nullptr;
  bool isPrototype_ = false;
  bool failDerive = false;
  bool failAdd = false;
  int deleteCalls = 0;
  int editCalls = 0;
  int initCalls = 0;
  std::vector<tagQZADVISEDATA> advised;
  std::vector<tagQZCREATECONTEXT> deriveContexts;
  std::map<std::string, IUnknown*> interfaces;  // by interface-id text
  std::string moduleName_;                       // GETNAME type 8

  static std::string Key(REFIID iid) {
    char b[64];
    StringFromGUID2(iid, b, sizeof b);
    return b;
  }

  // IQzObject --------------------------------------------------------------
  HRESULT QUERYINTERFACE(REFIID iid, void** out) override {
    *out = nullptr;
    if (IsEqualIID(iid, IID_IQzObject) || IsEqualIID(iid, IID_IUnknown)) {
      *out = static_cast<IQzObject*>(this);
      ++refs_;
      return S_OK;
    }
    auto it = interfaces.find(Key(iid));
    if (it == interfaces.end()) return E_NOINTERFACE;
    it->second->AddRef();
    *out = it->second;
    return S_OK;
  }
  ULONG ADDREF() override { return ++refs_; }
  ULONG RELEASE() override { return refs_ ? --refs_ : 0; }
  BOOL16 EDIT() override { ++editCalls; return TRUE; }
  BOOL16 DERIVE(tagQZCREATECONTEXT* context, IQzObject** object) override;
  BOOL16 ADVISE(tagQZADVISEDATA* data) override { advised.push_back(*data); return TRUE; }
  BOOL16 DELETE(DWORD) override {
    ++deleteCalls;
    if (container_) {
      auto& c = container_->contents_;
      for (size_t i = 0; i < c.size(); ++i)
        if (c[i].content.pObject == this) {
          c.erase(c.begin() + static_cast<long>(i));
          break;
        }
      container_ = nullptr;
    }
    return TRUE;
  }
  BOOL16 INIT(tagQZINITCONTEXT* context) override {
    ++initCalls;
    lastInit = *context;
    return TRUE;
  }
  tagQZINITCONTEXT lastInit{};
  BOOL16 TERM(DWORD) override { return TRUE; }
  BOOL16 ONLASTRELEASE() override { return TRUE; }
  DWORD GETFLAGS() override { return flags_; }
  BOOL16 SETFLAG(DWORD mask, BOOL16 set) override {
    flags_ = set ? (flags_ | mask) : (flags_ & ~mask);
    return TRUE;
  }
  QzMemberId GETNEXTDISPID(WORD) override { return QZMEMBERID_NONE; }
  BOOL16 GETNAME(QZNAMETYPE type, LPSTR* text) override {
    nameBuffer_ = type == QZNAME_MODULEPATH ? moduleName_ : type == QZNAME_MEMBERPATH ? MemberPath() : Name();
    *text = nameBuffer_.data();
    return TRUE;
  }
  std::string MemberPath() const { return container_ ? container_->MemberPath() + "!" + Name() : Name(); }
  // The name property when it holds a text, else the name given at making.
  std::string Name() const {
    if (!props_.empty() && props_[0].value.var.vt == VT_BSTR && props_[0].value.var.bstrVal &&
        props_[0].value.var.bstrVal[0])
      return props_[0].value.var.bstrVal;
    return name_;
  }
  BOOL16 GETMODULE(IQzObject** module) override {
    *module = module_;
    return module_ ? TRUE : FALSE;
  }
  BOOL16 SETMODULE(IQzObject* module) override {
    module_ = static_cast<FakeObject*>(module);
    if (module_) module_->ADDREF();
    return TRUE;
  }
  QzMemberId GETDEFAULTMEMBER() override { return QZMEMBERID_NONE; }
  BOOL16 GETPARENT(IQzObject** parent) override {
    *parent = parent_;
    return parent_ ? TRUE : FALSE;
  }
  BOOL16 GETBUILTINPARENT(IQzObject** parent) override {
    *parent = isPrototype_ ? this : builtin_;
    return *parent ? TRUE : FALSE;
  }
  BOOL16 GETCONTAINER(IQzObject** container, DWORD* key) override {
    *key = 0;
    return GETCONTAINER(container);
  }
  BOOL16 GETCONTAINER(IQzObject** container) override {
    *container = container_;
    return container_ ? TRUE : FALSE;
  }
  BOOL16 GETHANDLER(IQzObject** handler) override {
    *handler = handler_ ? handler_ : this;
    return TRUE;
  }
  BOOL16 ISDIRTY(BOOL16 dirty) override { return dirty; }
  WORD ITEMGETCOUNT(WORD kind) override {
    if (kind & QZKIND_PROPERTY) return PropCount();
    if (kind & QZKIND_CONTENT) return static_cast<WORD>(contents_.size());
    if (kind & QZKIND_LINK) return static_cast<WORD>(links_.size());
    return 0;
  }
  BOOL16 ITEMSETGROWBY(WORD, WORD) override { return TRUE; }
  BOOL16 ITEMINDEX(WORD kind, QzMemberId id, WORD* index) override {
    if (!(kind & QZKIND_PROPERTY)) return FALSE;
    for (WORD i = 0; i < PropCount(); ++i)
      if (props_[i].id == id.value) {
        *index = i;
        return TRUE;
      }
    return FALSE;
  }
  BOOL16 ITEMINDEX(WORD kind, QzNameOrId name, WORD* index) override {
    if (name.isId() || !name.text()) return FALSE;
    if (kind & QZKIND_PROPERTY) {
      for (WORD i = 0; i < PropCount(); ++i)
        if (props_[i].name == name.text()) {
          *index = i;
          return TRUE;
        }
    }
    if (kind & QZKIND_CONTENT) {
      for (WORD i = 0; i < contents_.size(); ++i) {
        auto* o = static_cast<FakeObject*>(contents_[i].content.pObject);
        if (o && o->Name() == name.text()) {
          *index = i;
          return TRUE;
        }
      }
    }
    return FALSE;
  }
  BOOL16 ITEMGET(WORD kind, QzMemberId id, tagQZMEMBER** member) override {
    WORD i;
    return ITEMINDEX(kind, id, &i) && ITEMGET(kind, i, member);
  }
  BOOL16 ITEMGET(WORD kind, WORD index, tagQZMEMBER** member) override {
    if (kind & QZKIND_PROPERTY) {
      if (index >= PropCount() || props_[index].failGet) return FALSE;
      *member = QzMember(&props_[index].value);
      return TRUE;
    }
    if (kind & QZKIND_CONTENT) {
      if (index >= contents_.size()) return FALSE;
      *member = &contents_[index];
      return TRUE;
    }
    if (kind & QZKIND_LINK) {
      if (index >= links_.size()) return FALSE;
      *member = &links_[index];
      return TRUE;
    }
    return FALSE;
  }
  BOOL16 ITEMGET(WORD kind, QzNameOrId name, tagQZMEMBER** member) override {
    WORD i;
    return ITEMINDEX(kind, name, &i) && ITEMGET(kind, i, member);
  }
  BOOL16 ITEMSET(WORD kind, QzMemberId id, tagQZMEMBER* member) override {
    WORD i;
    return ITEMINDEX(kind, id, &i) && ITEMSET(kind, i, member);
  }
  // A raw block hands its value over; others are copied.
  BOOL16 ITEMSET(WORD kind, WORD index, tagQZMEMBER* member) override {
    if (!(kind & QZKIND_PROPERTY) || index >= PropCount()) return FALSE;
    FakeProp& p = props_[index];
    ++p.sets;
    if (p.failSet) return FALSE;
    tagQZPROPDATA& src = member->prop;
    VariantClear(&p.value.var);
    p.value.wFlags = src.wFlags;
    p.value.bKind = src.bKind;
    if (src.bOptions & QZWO_RAW)
      p.value.var = src.var;
    else
      VariantCopy(&p.value.var, &src.var);
    return TRUE;
  }
  BOOL16 ITEMSET(WORD kind, QzNameOrId name, tagQZMEMBER* member) override {
    WORD i;
    return ITEMINDEX(kind, name, &i) && ITEMSET(kind, i, member);
  }
  BOOL16 ITEMADD(WORD kind, WORD index, tagQZMEMBERDEF*, tagQZMEMBER* member) override {
    if (!(kind & QZKIND_CONTENT) || failAdd || !member) return FALSE;
    auto* o = static_cast<FakeObject*>(member->content.pObject);
    if (o) o->ADDREF();
    tagQZMEMBER m{};
    m.content = member->content;
    if (index == 0xFFFF || index >= contents_.size())
      contents_.push_back(m);
    else
      contents_.insert(contents_.begin() + index, m);
    if (o && !(m.content.wFlags & QZCONTENT_LINK)) o->container_ = this;
    return TRUE;
  }
  BOOL16 ITEMREMOVE(WORD kind, WORD index) override {
    if (!(kind & QZKIND_CONTENT) || index >= contents_.size()) return FALSE;
    contents_.erase(contents_.begin() + index);
    return TRUE;
  }

 private:
  std::vector<FakeProp> props_;
  std::vector<tagQZMEMBER> contents_;
  std::vector<tagQZMEMBER> links_;
  std::string nameBuffer_;
};

// Makes an object in the arena. Derived objects get the standard name and
// text properties at indexes 0..3 (name, a spare, text, reference).
inline FakeObject* Make(const std::string& name = "") {
  TheArena().objects.push_back(std::make_unique<FakeObject>(name));
  return TheArena().objects.back().get();
}

inline FakeObject* MakeNamed(const std::string& name) {
  FakeObject* o = Make(name);
  o->AddProp(0x30000001, "Name", VT_BSTR);
  o->AddProp(0x30000002, "Spare");
  o->AddProp(0x30000003, "Text", VT_BSTR);
  o->AddProp(0x30000004, "Reference", VT_BSTR);
  return o;
}

inline BOOL16 FakeObject::DERIVE(tagQZCREATECONTEXT* context, IQzObject** object) {
  deriveContexts.push_back(context ? *context : tagQZCREATECONTEXT{});
  if (failDerive) return FALSE;
  FakeObject* o = MakeNamed(name_ + "1");
  o->parent_ = this;
  o->builtin_ = isPrototype_ ? this : builtin_;
  *object = o;
  return TRUE;
}

inline void Arena::Clear() { objects.clear(); }

inline Arena& TheArena() {
  static Arena arena;
  return arena;
}

// Name service: built-in classes by name and by number.
class FakeNameService : public StubQzNameService {
 public:
  std::map<std::string, FakeObject*> byName;
  std::map<WORD, FakeObject*> byId;
  IQzObject* appObject = nullptr;
  IQzApplication* app = nullptr;
  std::vector<std::string> libraryLoads;
  std::map<std::string, IQzObject*> absolute;

  FakeObject* AddClass(const std::string& name, WORD id = 0) {
    FakeObject* p = MakeNamed(name);
    p->isPrototype_ = true;
    p->flags_ |= 0x1;
    byName[name] = p;
    if (id) byId[id] = p;
    return p;
  }

  HRESULT QUERYINTERFACE(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG ADDREF() override { return 1; }
  ULONG RELEASE() override { return 1; }
  BOOL16 LOADOBJECTLIBRARY(LPCSTR library, LPCSTR) override {
    libraryLoads.push_back(library ? library : "");
    return FALSE;
  }
  BOOL16 LOADOBJECTLIBRARY(LPCSTR library) override { return LOADOBJECTLIBRARY(library, nullptr); }
  BOOL16 GETBUILTIN(QzNameOrId className, IQzObject** prototype) override {
    *prototype = nullptr;
    if (className.isId()) {
      auto it = byId.find(className.id());
      if (it != byId.end()) *prototype = it->second;
    } else if (className.text()) {
      std::string upper = className.text();
      for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      for (auto& [n, p] : byName) {
        std::string u = n;
        for (auto& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (u == upper) *prototype = p;
      }
    }
    return *prototype ? TRUE : FALSE;
  }
  BOOL16 GETRESIDENTBUILTIN(QzNameOrId c, IQzObject** p) override { return GETBUILTIN(c, p); }
  BOOL16 GETOBJECTABS(LPCSTR path, IQzObject*, IQzObject** object) override {
    auto it = absolute.find(path ? path : "");
    *object = it == absolute.end() ? nullptr : it->second;
    return *object ? TRUE : FALSE;
  }
  BOOL16 GETAPPOBJECT(IQzObject** application) override {
    *application = appObject;
    return appObject ? TRUE : FALSE;
  }
  BOOL16 GETAPPINTERFACE(IQzApplication** application) override {
    *application = app;
    return app ? TRUE : FALSE;
  }
};

// General service: only LOADSTRING does anything; it answers from a table
// into one buffer, as the real service does.
class FakeService : public StubQzService {
 public:
  std::map<WORD, std::string> strings;
  std::string buffer;

  HRESULT QUERYINTERFACE(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG ADDREF() override { return 1; }
  ULONG RELEASE() override { return 1; }
  BOOL16 LOADSTRING(WORD id, LPSTR* text) override {
    auto it = strings.find(id);
    if (it == strings.end()) return FALSE;
    buffer = it->second;
    *text = buffer.data();
    return TRUE;
  }
  BOOL16 CHECKSYSRESOURCES(WORD) override { return TRUE; }
  BOOL16 AREDELETIONSALLOWED() override { return TRUE; }
};

// Application: the active items and the global notifications.
class FakeApplication : public StubQzApplication {
 public:
  std::map<WORD, IQzObject*> active;
  bool globalAdvise = false;
  std::vector<tagQZADVISEDATA> globalAdvised;

  HRESULT QUERYINTERFACE(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG ADDREF() override { return 1; }
  ULONG RELEASE() override { return 1; }
  BOOL16 GETACTIVEITEM(QzNameOrId name, IQzObject** object) override {
    *object = nullptr;
    if (!name.isId()) return FALSE;
    auto it = active.find(name.id());
    if (it != active.end()) *object = it->second;
    return *object ? TRUE : FALSE;
  }
  BOOL16 CHECKGLOBALADVISE() override { return globalAdvise ? TRUE : FALSE; }
  BOOL16 GLOBALADVISE(tagQZADVISEDATA* data) override {
    globalAdvised.push_back(*data);
    return TRUE;
  }
  BOOL16 ISINPUTENABLED() override { return TRUE; }
};

// Registers a class under `className` whose prototype derives one object
// that refuses its name; that object, so that a test can watch its references.
inline FakeObject* AddNameRefusingClass(FakeNameService& names, const std::string& className,
                                        const std::string& objectName) {
  struct Proto : FakeObject {
    FakeObject* next = nullptr;
    BOOL16 DERIVE(tagQZCREATECONTEXT*, IQzObject** object) override {
      *object = next;
      return TRUE;
    }
  };
  FakeObject* victim = MakeNamed(objectName);
  victim->Prop(0).failSet = true;
  auto proto = std::make_unique<Proto>();
  proto->next = victim;
  proto->isPrototype_ = true;
  names.byName[className] = proto.get();
  TheArena().objects.push_back(std::move(proto));
  return victim;
}

// Installs the fakes as the helpers' services for the life of a test.
struct HelperWorld {
  FakeService service;
  FakeNameService names;
  FakeApplication app;
  FakeObject* appObject = nullptr;

  HelperWorld() {
    appObject = MakeNamed("Application");
    names.appObject = appObject;
    names.app = &app;
    QzSetHelperServicesForTests(&service, &names);
  }
  ~HelperWorld() {
    QzSetHelperServicesForTests(nullptr, nullptr);
    TheArena().Clear();
  }
};

}  // namespace fakes
