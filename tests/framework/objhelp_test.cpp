// Object and project helpers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "helperfakes.h"
#include "qzextifaces.h"
#include "qzobjhelp.h"
#include "stubs.h"

using namespace fakes;

namespace {

class ObjectHelpers : public ::testing::Test {
 protected:
  HelperWorld world;
  FakeObject* page = world.names.AddClass("Page", QZCLASS_PAGE);
  FakeObject* base = world.names.AddClass("BaseObject", QZCLASS_BASEOBJECT);
  FakeObject* project = world.names.AddClass("Project", QZCLASS_PROJECT);
  FakeObject* all = world.names.AddClass("Collection", QZCLASS_ALLCONTENTS);
  FakeObject* container = world.names.AddClass("PageContainer", QZCLASS_PAGECONTAINER);
  FakeObject* codeModule = world.names.AddClass("CodeModule", QZCLASS_CODEMODULE);

  FakeObject* Derived(FakeObject* prototype, const std::string& name) {
    FakeObject* o = MakeNamed(name);
    o->parent_ = prototype;
    o->builtin_ = prototype;
    return o;
  }
};

TEST_F(ObjectHelpers, StringFromNameOrId) {
  world.service.strings[1000] = "APPLICATION";
  world.service.strings[1014] = "PROJECT";
  EXPECT_STREQ(STRINGFROMNAMEORID("plain"), "plain");
  const char* first = STRINGFROMNAMEORID(QzNameOrId(WORD(1000)));
  EXPECT_STREQ(first, "APPLICATION");
  const char* second = STRINGFROMNAMEORID(QzNameOrId(WORD(1014)));
  EXPECT_STREQ(second, "PROJECT");
  EXPECT_STREQ(first, "PROJECT");  // one buffer: the second load overwrote the first
  EXPECT_EQ(STRINGFROMNAMEORID(QzNameOrId(WORD(4))), nullptr);
}

TEST_F(ObjectHelpers, PropAssignCopiesByIdAndReportsEveryFailure) {
  FakeObject* a = MakeNamed("A");
  FakeObject* b = MakeNamed("B");
  a->AddProp(0x20000001, "X", VT_I2);
  a->AddProp(0x20000002, "Y", VT_I2);
  b->AddProp(0x20000001, "X", VT_I2);
  b->AddProp(0x20000002, "Y", VT_I2);
  b->AddProp(0x20000005, "Z", VT_I2);
  SETPROPI2VAL(b, QzMemberId(0x20000001), 11);
  SETPROPI2VAL(b, QzMemberId(0x20000005), 55);
  EXPECT_TRUE(PROPASSIGN(a, b, QzMemberId(0x20000001)));
  EXPECT_TRUE(PROPASSIGN(a, b, QzMemberId(0x20000002), QzMemberId(0x20000005)));
  SHORT v = 0;
  GETPROPI2VAL(a, QzMemberId(0x20000001), &v);
  EXPECT_EQ(v, 11);
  GETPROPI2VAL(a, QzMemberId(0x20000002), &v);
  EXPECT_EQ(v, 55);

  const LONG ids[] = {0x20000001, 0x20000009, 0x20000002};
  SETPROPI2VAL(b, QzMemberId(0x20000002), 22);
  EXPECT_FALSE(PROPASSIGNLIST(a, b, ids, 3));
  GETPROPI2VAL(a, QzMemberId(0x20000002), &v);
  EXPECT_EQ(v, 22);  // tried after the failed one
}

TEST_F(ObjectHelpers, ContentsAndLinks) {
  FakeObject* holder = MakeNamed("Holder");
  FakeObject* owned = MakeNamed("Owned");
  FakeObject* linked = MakeNamed("Linked");
  ASSERT_TRUE(ADDCONTENTITEM(holder, owned, 0xFFFF));
  ASSERT_TRUE(ADDCONTENTLINK(holder, linked, 0xFFFF));
  EXPECT_EQ(holder->Contents()[0].wFlags, QZCONTENT_ADDED);
  EXPECT_EQ(holder->Contents()[1].wFlags, QZCONTENT_LINK);

  IQzObject* out = nullptr;
  ASSERT_TRUE(GETCONTENTITEM(holder, QzNameOrId("Linked"), &out));
  EXPECT_EQ(out, linked);
  ASSERT_TRUE(GETCONTENTITEM(holder, WORD(0), &out));
  EXPECT_EQ(out, owned);
  EXPECT_FALSE(GETCONTENTITEM(holder, WORD(7), &out));
  EXPECT_EQ(out, nullptr);
  WORD index = 0;
  ASSERT_TRUE(GETCONTENTINDEX(holder, linked, &index));
  EXPECT_EQ(index, 1);

  // A link loses only its member; an owned content is deleted.
  ASSERT_TRUE(REMOVECONTENTITEM(holder, linked));
  EXPECT_EQ(linked->deleteCalls, 0);
  EXPECT_EQ(holder->Contents().size(), 1u);
  ASSERT_TRUE(REMOVECONTENTITEM(holder, WORD(0)));
  EXPECT_EQ(owned->deleteCalls, 1);
  EXPECT_TRUE(holder->Contents().empty());
  EXPECT_FALSE(REMOVECONTENTITEM(nullptr, WORD(0)));
  EXPECT_FALSE(REMOVECONTENTITEM(holder, WORD(0)));
}

TEST_F(ObjectHelpers, LinkedIndexAndValidCount) {
  FakeObject* holder = MakeNamed("Holder");
  FakeObject* target = MakeNamed("T");
  holder->AddLink(target, 5);
  holder->AddLink(nullptr, 6);
  holder->AddLink(target, 0);
  holder->AddLink(target, 9);
  WORD index = 0;
  ASSERT_TRUE(GETLINKEDINDEX(QZKIND_LINK, holder, target, 9, &index));
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(GETLINKEDINDEX(QZKIND_LINK, holder, target, 77, &index));
  EXPECT_EQ(index, 0xFFFF);
  EXPECT_EQ(GETVALIDLINKEDCOUNT(QZKIND_LINK, holder), 2);

  holder->AddContent(target, QZCONTENT_LINK, 44);
  ASSERT_TRUE(GETLINKEDINDEX(QZKIND_CONTENT, holder, target, 44, &index));
  EXPECT_EQ(index, 0);
}

TEST_F(ObjectHelpers, ContentByType) {
  FakeObject* proj = Derived(project, "P");
  proj->AddContent(Derived(page, "Page1"));
  proj->AddContent(nullptr);
  proj->AddContent(Derived(container, "Briefing"));
  WORD index = 0;
  ASSERT_TRUE(CONTENTBYTYPE(proj, QzNameOrId(WORD(QZCLASS_PAGECONTAINER)), 0, &index));
  EXPECT_EQ(index, 2);
  ASSERT_TRUE(CONTENTBYTYPE(proj, QzNameOrId("page"), 0, &index));
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(CONTENTBYTYPE(proj, QzNameOrId("page"), 1, &index));
  EXPECT_EQ(index, 0xFFFF);
  EXPECT_FALSE(CONTENTBYTYPE(proj, QzNameOrId("NoClass"), 0, &index));
}

TEST_F(ObjectHelpers, DeriveFromBuiltIn) {
  IQzObject* out = nullptr;
  ASSERT_TRUE(DERIVEFROMBUILTIN(QzNameOrId(WORD(QZCLASS_PAGE)), "Named", "Some text", &out));
  auto* made = static_cast<FakeObject*>(out);
  EXPECT_EQ(page->deriveContexts.back().flags, QZCREATE_NAMED);
  std::string text;
  GETPROPSTRVAL(made, WORD(0), text);
  EXPECT_EQ(text, "Named");
  GETPROPSTRVAL(made, WORD(2), text);
  EXPECT_EQ(text, "Some text");
  EXPECT_EQ(made->refs_, 1u);  // the caller's reference

  ASSERT_TRUE(DERIVEFROMBASEOBJECT(nullptr, nullptr, &out));
  EXPECT_EQ(base->deriveContexts.back().flags, 0u);

  EXPECT_FALSE(DERIVEFROMBUILTIN(QzNameOrId("Nothing"), nullptr, nullptr, &out));
  EXPECT_EQ(out, nullptr);
  page->failDerive = true;
  EXPECT_FALSE(DERIVEFROMBUILTIN(QzNameOrId(WORD(QZCLASS_PAGE)), nullptr, nullptr, &out));
  EXPECT_EQ(out, nullptr);
}

TEST_F(ObjectHelpers, DeriveWhoseNameWriteFailsReleasesTheNewObject) {
  FakeObject* victim = AddNameRefusingClass(world.names, "Victims", "Victim");
  IQzObject* out = nullptr;
  EXPECT_FALSE(DERIVEFROMBUILTIN(QzNameOrId("Victims"), "Name", nullptr, &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(victim->refs_, 0u);
}

TEST_F(ObjectHelpers, TypeTests) {
  FakeObject* proj = Derived(project, "P");
  FakeObject* pg = Derived(page, "Pg");
  FakeObject* child = Derived(base, "Child");
  proj->AddContent(pg);
  pg->AddContent(child);
  child->parent_ = pg;  // derived from the page, too

  EXPECT_TRUE(ISDERIVEDFROM(pg, QzNameOrId(WORD(QZCLASS_PAGE))));
  EXPECT_FALSE(ISDERIVEDFROM(pg, QzNameOrId("Project")));
  EXPECT_TRUE(ISDERIVEDFROM(child, static_cast<IQzObject*>(page)));
  EXPECT_TRUE(ISDERIVEDFROM(child, static_cast<IQzObject*>(child)));
  EXPECT_FALSE(ISDERIVEDFROM(child, static_cast<IQzObject*>(project)));
  EXPECT_FALSE(ISDERIVEDFROM(nullptr, static_cast<IQzObject*>(page)));
  EXPECT_TRUE(ISCONTAINEDBY(child, proj));
  EXPECT_FALSE(ISCONTAINEDBY(proj, child));

  EXPECT_TRUE(ISUSEROBJECT(child));
  proj->flags_ = 0x02;
  EXPECT_FALSE(ISUSEROBJECT(child));

  pg->AddProp(0x20000074, "Level", VT_I2);
  EXPECT_TRUE(ISTOPLEVELPAGE(pg));
  SETPROPI2VAL(pg, QzMemberId(0x20000074), 1);
  EXPECT_FALSE(ISTOPLEVELPAGE(pg));
  EXPECT_FALSE(ISTOPLEVELPAGE(child));

  SHORT kind = 9;
  EXPECT_FALSE(ISQUELMAROBJECT(child, &kind));
  EXPECT_EQ(kind, 0);
  child->flags_ = 0x100;
  child->AddProp(0x30001000, "Kind", VT_I2);
  SETPROPI2VAL(child, QzMemberId(0x30001000), 3);
  EXPECT_TRUE(ISQUELMAROBJECT(child, &kind));
  EXPECT_EQ(kind, 3);
}

TEST_F(ObjectHelpers, ObjectTypeOk) {
  FakeObject* group = Derived(all, "Group");
  FakeObject* pg = Derived(page, "Pg");
  FakeObject* other = Derived(base, "Other");
  group->AddContent(pg);
  const WORD pagesAndGroups[] = {QZCLASS_PAGE, QZCLASS_ALLCONTENTS, 0};
  const WORD onlyZero[] = {0};
  EXPECT_TRUE(OBJECTTYPEOK(pg, pagesAndGroups));
  EXPECT_FALSE(OBJECTTYPEOK(pg, onlyZero));
  EXPECT_FALSE(OBJECTTYPEOK(other, pagesAndGroups));
  EXPECT_TRUE(OBJECTTYPEOK(group, pagesAndGroups));
  group->AddContent(other);
  EXPECT_FALSE(OBJECTTYPEOK(group, pagesAndGroups));
  EXPECT_FALSE(OBJECTTYPEOK(nullptr, pagesAndGroups));
  EXPECT_FALSE(OBJECTTYPEOK(pg, nullptr));
}

TEST_F(ObjectHelpers, ProjectsAndPageContainers) {
  FakeObject* proj = Derived(project, "P");
  IQzObject* out = nullptr;
  EXPECT_FALSE(GETACTIVEPROJECT(&out));
  EXPECT_FALSE(GETDEFAULTPAGECONTAINER(&out));
  world.app.active[QZCLASS_ACTIVEPROJECT] = proj;
  ASSERT_TRUE(GETACTIVEPROJECT(&out));
  EXPECT_EQ(out, proj);
  ASSERT_TRUE(GETDEFAULTPAGECONTAINER(&out));
  EXPECT_EQ(out, proj);

  FakeObject* briefing = Derived(container, "Briefing");
  proj->AddContent(briefing);
  proj->AddProp(0x20000003, "PagesInBriefing", VT_BOOL);
  ASSERT_TRUE(GETDEFAULTPAGECONTAINER(&out));
  EXPECT_EQ(out, proj);  // the option is off
  SETPROPBOOLVAL(proj, QzMemberId(0x20000003), TRUE);
  ASSERT_TRUE(GETDEFAULTPAGECONTAINER(&out));
  EXPECT_EQ(out, briefing);

  FakeObject* item = MakeNamed("Item");
  ASSERT_TRUE(ADDTOACTIVEPROJECT(item));
  EXPECT_EQ(proj->Contents().back().content.pObject, item);

  world.appObject->AddProp(0x2000003C, "SystemProject");
  EXPECT_FALSE(GETSYSTEMPROJECT(&out));
  SETPROPOBJVAL(world.appObject, QzMemberId(0x2000003C), proj);
  ASSERT_TRUE(GETSYSTEMPROJECT(&out));
  EXPECT_EQ(out, proj);
}

TEST_F(ObjectHelpers, DefaultPageRectangleAndPage) {
  tagQZDEVRECT r{};
  const struct {
    int cx, cy;
    SHORT x, y, width, height;
  } screens[] = {{640, 480, 213, 120, 320, 320}, {1024, 768, 341, 192, 512, 512}};
  for (const auto& s : screens) {
    SCOPED_TRACE(std::to_string(s.cx) + "x" + std::to_string(s.cy));
    QzSetScreenSize(s.cx, s.cy);
    ASSERT_TRUE(GETDEFAULTPAGERECT(&r));
    EXPECT_EQ(r.x, s.x);
    EXPECT_EQ(r.y, s.y);
    EXPECT_EQ(r.width, s.width);
    EXPECT_EQ(r.height, s.height);
  }

  // The page class gives its pages a device rectangle.
  struct PageProto : FakeObject {
    BOOL16 DERIVE(tagQZCREATECONTEXT* c, IQzObject** object) override {
      FakeObject::DERIVE(c, object);
      auto* o = static_cast<FakeObject*>(*object);
      o->AddProp(0x30000120, "Rect");
      for (int i = 0; i < 4; ++i) o->AddProp(0x30000121 + i, "Part", VT_I2);
      return TRUE;
    }
  };
  TheArena().objects.push_back(std::make_unique<PageProto>());
  auto* pageProto = static_cast<PageProto*>(TheArena().objects.back().get());
  pageProto->isPrototype_ = true;
  world.names.byId[QZCLASS_PAGE] = pageProto;

  IQzObject* out = nullptr;
  EXPECT_FALSE(CREATEDEFAULTPAGE(&out));  // no project to hold it
  FakeObject* proj = Derived(project, "P");
  world.app.active[QZCLASS_ACTIVEPROJECT] = proj;
  ASSERT_TRUE(CREATEDEFAULTPAGE(&out));
  ASSERT_EQ(proj->Contents().size(), 1u);
  EXPECT_EQ(proj->Contents()[0].content.pObject, out);
  tagQZDEVRECT placed{};
  ASSERT_TRUE(GETPROPQZDEVRECTVAL(out, QzMemberId(0x30000120), &placed));
  EXPECT_EQ(placed.width, r.width);
  EXPECT_EQ(static_cast<FakeObject*>(out)->refs_, 1u);  // only the container's
}

TEST_F(ObjectHelpers, GeneralAdvise) {
  FakeObject* o = MakeNamed("O");
  EXPECT_TRUE(GENERALADVISE(o, 0x04000000, QZKIND_PROPERTY, 3));
  EXPECT_TRUE(o->advised.empty());

  o->AddLink(MakeNamed("Watcher"), 1);
  world.app.globalAdvise = true;
  EXPECT_TRUE(GENERALADVISE(o, 0x84000000, 0x0101, 3));
  ASSERT_EQ(o->advised.size(), 1u);
  EXPECT_EQ(o->advised[0].code, 0x84000001u);
  EXPECT_EQ(o->advised[0].kind, 1);
  EXPECT_EQ(o->advised[0].index, 3);
  EXPECT_EQ(o->advised[0].source, o);
  ASSERT_EQ(world.app.globalAdvised.size(), 1u);

  o->flags_ = 0x0400;
  EXPECT_TRUE(GENERALADVISE(o, 0x04000000, 1, 0));
  EXPECT_EQ(o->advised.size(), 1u);
  o->flags_ = 0;

  EXPECT_FALSE(MEMBERBATCHADVISE(0x10, o));
  EXPECT_EQ(o->advised.size(), 1u);
  EXPECT_TRUE(MEMBERBATCHADVISE(0x09, o));
  ASSERT_EQ(o->advised.size(), 2u);
  EXPECT_EQ(o->advised[1].code & 0x7FFFFF00u, QZEVENT_BATCH);
  EXPECT_FALSE(MEMBERBATCHADVISE(0x01, nullptr));
}

TEST_F(ObjectHelpers, QzAtolTable) {
  struct Row {
    const char* text;
    LONG value;
  } rows[] = {
      {"&H1F", 31},  {"0x1f", 31},   {"0XFF", 255},   {"&h1G", 0}, {"12", 12},
      {"0x", 0},     {"  -42", -42}, {"7", 7},        {"", 0},     {"0x80000000", LONG(0x80000000u)},
      {"123456", 123456},
  };
  for (const Row& row : rows) EXPECT_EQ(_QZATOL(row.text), row.value) << row.text;
  EXPECT_EQ(_QZATOL(nullptr), 0);
}

// Code modules ---------------------------------------------------------------

// Interface objects of other libraries, counted by hand.
template <class Interface>
struct Counted : Interface {
  int refs = 0;
  HRESULT QUERYINTERFACE(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG ADDREF() override { return ++refs; }
  ULONG RELEASE() override { return --refs; }
  IUnknown* AsIUnknown() { return this; }
};

struct ModuleCalls : Counted<IQzCodeModule> {
  std::vector<std::string> calls;
  IQzObject* lastObject = nullptr;
  LONG lastId = -1;
  WORD lastFlag = 0;
  BOOL16 EDITCODE(IQzObject* o, QzMemberId id, WORD flag) override {
    calls.push_back("edit");
    lastObject = o;
    lastId = id.value;
    lastFlag = flag;
    return TRUE;
  }
  BOOL16 PREPARESAVE() override { return TRUE; }
  BOOL16 RESERVED5() override { return FALSE; }
  BOOL16 RESERVED6() override { return FALSE; }
  HRESULT RUNPROCEDURE(IQzObject*, QzMemberId, DISPPARAMS*, VARIANT*, UINT*, DWORD) override { return E_NOTIMPL; }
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
  DWORD GETTEXTLENGTH() override { return 0; }
  DWORD READTEXT(LPSTR, DWORD) override { return 0; }
  DWORD GETTITLE(LPSTR, DWORD) override { return 0; }
};

struct RegisterCalls : Counted<IQzCodeModuleEditor> {
  std::vector<std::string> calls;
  BOOL16 REGISTER(IQzObject*) override { calls.push_back("register"); return TRUE; }
  BOOL16 PASTETEXT(LPCSTR) override { return FALSE; }
  BOOL16 RESERVED5() override { return FALSE; }
  BOOL16 BUILDCODE(IQzObject*, WORD) override { return FALSE; }
  BOOL16 UNREGISTER(IQzObject*) override { calls.push_back("unregister"); return TRUE; }
  BOOL16 NEEDSBRACKETS(LPCSTR) override { return FALSE; }
  BOOL16 RESERVED9() override { return FALSE; }
  BOOL16 PROJECTLOADED(IQzObject*) override { return FALSE; }
};

TEST_F(ObjectHelpers, RegisterAndUnregisterThroughTheCodeModuleClass) {
  FakeObject* o = MakeNamed("O");
  EXPECT_FALSE(REGISTEROBJECT(o));  // the class lacks the interface
  EXPECT_FALSE(UNREGISTEROBJECT(o));
  RegisterCalls reg;
  codeModule->interfaces[FakeObject::Key(IID_IQzCodeModuleEditor)] = reg.AsIUnknown();
  EXPECT_TRUE(REGISTEROBJECT(o));
  EXPECT_TRUE(UNREGISTEROBJECT(o));
  EXPECT_EQ(reg.calls, (std::vector<std::string>{"register", "unregister"}));
  EXPECT_EQ(reg.refs, 0);
  world.names.byId.erase(QZCLASS_CODEMODULE);
  world.names.byName.erase("CodeModule");
  EXPECT_TRUE(REGISTEROBJECT(o));  // no code modules at all: nothing to do
}

TEST_F(ObjectHelpers, EditGlobalModuleMakesOneNamedModule) {
  FakeObject* proj = Derived(project, "P");
  world.app.active[QZCLASS_ACTIVEPROJECT] = proj;
  ModuleCalls edit;
  // Modules derived from the class answer the editing interface.
  struct ModuleProto : FakeObject {
    ModuleCalls* edit = nullptr;
    BOOL16 DERIVE(tagQZCREATECONTEXT* c, IQzObject** object) override {
      FakeObject::DERIVE(c, object);
      static_cast<FakeObject*>(*object)->interfaces[Key(IID_IQzCodeModule)] = edit->AsIUnknown();
      return TRUE;
    }
  };
  TheArena().objects.push_back(std::make_unique<ModuleProto>());
  auto* proto = static_cast<ModuleProto*>(TheArena().objects.back().get());
  proto->isPrototype_ = true;
  proto->edit = &edit;
  world.names.byId[QZCLASS_CODEMODULE] = proto;

  ASSERT_TRUE(EDITGLOBALMODULE(nullptr));
  ASSERT_TRUE(EDITGLOBALMODULE(nullptr));
  ASSERT_EQ(proj->Contents().size(), 1u);  // found again by its name
  auto* module = static_cast<FakeObject*>(proj->Contents()[0].content.pObject);
  std::string name;
  GETPROPSTRVAL(module, WORD(0), name);
  EXPECT_EQ(name, "GlobalModule");
  EXPECT_EQ(edit.calls.size(), 2u);
  EXPECT_EQ(edit.lastObject, nullptr);
  EXPECT_EQ(edit.lastFlag, 1);
  EXPECT_EQ(edit.refs, 0);

  // From an object inside the project.
  FakeObject* pg = Derived(page, "Pg");
  proj->AddContent(pg);
  EXPECT_TRUE(EDITGLOBALMODULE(pg));
  EXPECT_EQ(proj->Contents().size(), 2u);

  // A module without the editing interface is a failure.
  module->interfaces.clear();
  EXPECT_FALSE(EDITGLOBALMODULE(nullptr));
  world.app.active.clear();
  EXPECT_FALSE(EDITGLOBALMODULE(nullptr));
}

TEST_F(ObjectHelpers, EditModule) {
  ModuleCalls edit;
  FakeObject* o = MakeNamed("O");
  FakeObject* module = Derived(codeModule, "M");
  module->interfaces[FakeObject::Key(IID_IQzCodeModule)] = edit.AsIUnknown();
  o->SETMODULE(module);
  EXPECT_TRUE(EDITMODULE(o, QzMemberId(0x20000042)));
  EXPECT_EQ(edit.lastObject, o);
  EXPECT_EQ(edit.lastId, 0x20000042);
  EXPECT_EQ(edit.lastFlag, 0);

  // A module edits itself.
  EXPECT_TRUE(EDITMODULE(module, QzMemberId(0)));
  EXPECT_EQ(module->editCalls, 1);

  // No module yet: one is derived and set; without the interface: FALSE.
  FakeObject* bare = MakeNamed("Bare");
  EXPECT_FALSE(EDITMODULE(bare, QzMemberId(1)));
  EXPECT_NE(bare->module_, nullptr);
}

// A prototype whose derived objects answer one more interface.
struct AttachingProto : FakeObject {
  IID iid{};
  IUnknown* iface = nullptr;
  FakeObject* lastMade = nullptr;
  BOOL16 DERIVE(tagQZCREATECONTEXT* c, IQzObject** object) override {
    if (!FakeObject::DERIVE(c, object)) return FALSE;
    lastMade = static_cast<FakeObject*>(*object);
    if (iface) lastMade->interfaces[Key(iid)] = iface;
    return TRUE;
  }
};

AttachingProto* AddAttachingClass(FakeNameService& names, WORD id, REFIID iid, IUnknown* iface) {
  TheArena().objects.push_back(std::make_unique<AttachingProto>());
  auto* proto = static_cast<AttachingProto*>(TheArena().objects.back().get());
  proto->isPrototype_ = true;
  proto->iid = iid;
  proto->iface = iface;
  names.byId[id] = proto;
  return proto;
}

struct SiteCalls : Counted<fakes::StubQzSite> {
  IQzObject* placed = nullptr;  // what PLACEOBJECT hands out
  BOOL16 answer = TRUE;
  IQzObject* lastClass = nullptr;
  DWORD a = 99, b = 99;
  WORD c = 99;
  BOOL16 PLACEOBJECT(IQzObject* objectClass, IQzObject** out, DWORD a1, DWORD b1, WORD c1) override {
    lastClass = objectClass;
    a = a1, b = b1, c = c1;
    *out = placed;
    return answer;
  }
};

struct ControlCalls : Counted<fakes::StubQzControl> {
  std::vector<IQzObject*> assigned;
  BOOL16 answer = TRUE;
  BOOL16 ASSIGNOBJECT(IQzObject* object) override {
    assigned.push_back(object);
    return answer;
  }
};

TEST_F(ObjectHelpers, StandAloneViewPlacesASiteAndHandsItTheObject) {
  SiteCalls site;
  ControlCalls control;
  AttachingProto* pages = AddAttachingClass(world.names, QZCLASS_PAGE, IID_IQzSite, site.AsIUnknown());
  FakeObject* viewSite = world.names.AddClass("ViewSite", QZCLASS_VIEWSITE);
  FakeObject* viewSite2 = world.names.AddClass("ViewSite2", QZCLASS_VIEWSITE2);
  FakeObject* siteObject = MakeNamed("Site");
  siteObject->interfaces[FakeObject::Key(IID_IQzControl)] = control.AsIUnknown();
  site.placed = siteObject;
  FakeObject* server = MakeNamed("Server");

  IQzObject* out = nullptr;
  ASSERT_TRUE(CREATESTANDALONEVIEW(server, 0x200, &out));
  EXPECT_EQ(out, pages->lastMade);
  EXPECT_EQ(pages->lastMade->initCalls, 1);
  EXPECT_EQ(pages->lastMade->lastInit.left, QZINIT_DEFAULTPLACE);
  EXPECT_EQ(pages->lastMade->lastInit.top, QZINIT_DEFAULTPLACE);
  EXPECT_EQ(site.lastClass, viewSite);
  EXPECT_EQ(site.a, 0u);
  EXPECT_EQ(site.b, 8u);
  EXPECT_EQ(site.c, 2);
  EXPECT_EQ(control.assigned, (std::vector<IQzObject*>{server}));
  EXPECT_EQ(site.refs, 0);
  EXPECT_EQ(control.refs, 0);
  EXPECT_EQ(pages->lastMade->refs_, 1u);  // the caller's

  // No object: the page alone; the other site class.
  ASSERT_TRUE(CREATESTANDALONEVIEW(nullptr, 0, &out));
  EXPECT_EQ(site.lastClass, viewSite2);
  EXPECT_EQ(control.assigned.size(), 1u);

  // A control that refuses the object, or a page that places nothing,
  // releases the page.
  control.answer = FALSE;
  EXPECT_FALSE(CREATESTANDALONEVIEW(server, 0, &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(pages->lastMade->refs_, 0u);
  control.answer = TRUE;
  site.answer = FALSE;
  EXPECT_FALSE(CREATESTANDALONEVIEW(nullptr, 0, &out));
  EXPECT_EQ(pages->lastMade->refs_, 0u);
  pages->iface = nullptr;  // pages without a site
  EXPECT_FALSE(CREATESTANDALONEVIEW(nullptr, 0, &out));
  EXPECT_EQ(pages->lastMade->refs_, 0u);
  EXPECT_EQ(site.refs, 0);
}

// Drawing -------------------------------------------------------------------------

TEST(TransparentBitmap, TransparentPixelsTakeTheTargetBackground) {
  QzGdiResetForTests();
  const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0), blue = RGB(0, 0, 255), yellow = RGB(255, 255, 0);
  HDC screen = GetDC(0);
  HBITMAP picture = CreateCompatibleBitmap(screen, 3, 2);
  HBITMAP canvas = CreateCompatibleBitmap(screen, 6, 5);
  ASSERT_NE(picture, 0u);
  ASSERT_NE(canvas, 0u);
  // Row 0: red, green, red; row 1: green, red, green. Green is transparent.
  for (int x = 0; x < 3; ++x) {
    QzSetBitmapPixel(picture, x, 0, x == 1 ? green : red);
    QzSetBitmapPixel(picture, x, 1, x == 1 ? red : green);
  }
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) QzSetBitmapPixel(canvas, x, y, blue);
  HDC target = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(target, canvas);
  SetBkColor(target, yellow);
  SetTextColor(target, RGB(1, 2, 3));
  const size_t objects = QzLiveGdiObjectCount(), dcs = QzLiveDCCount();

  DRAWTRANSPARENTBITMAP(target, 2, 1, picture, green);

  const COLORREF expected[2][3] = {{red, yellow, red}, {yellow, red, yellow}};
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
      COLORREF want = inside ? expected[y - 1][x - 2] : blue;
      EXPECT_EQ(QzGetBitmapPixel(canvas, x, y), want) << x << "," << y;
    }
  // The picture is untouched, the target's colours restored, nothing left over.
  EXPECT_EQ(QzGetBitmapPixel(picture, 1, 0), green);
  EXPECT_EQ(GetBkColor(target), yellow);
  EXPECT_EQ(SetTextColor(target, 0), RGB(1, 2, 3));
  EXPECT_EQ(QzGetSelectedBitmap(target), canvas);
  EXPECT_EQ(QzLiveGdiObjectCount(), objects);
  EXPECT_EQ(QzLiveDCCount(), dcs);

  DRAWTRANSPARENTBITMAP(target, 0, 0, 0, green);  // no bitmap: nothing
  EXPECT_EQ(QzGetBitmapPixel(canvas, 0, 0), blue);

  SelectObject(target, old);
  DeleteDC(target);
  DeleteObject(canvas);
  DeleteObject(picture);
  ReleaseDC(0, screen);
  QzGdiResetForTests();
}

// Project files -----------------------------------------------------------------

class ProjectFiles : public ObjectHelpers {
 protected:
  std::filesystem::path root;
  std::filesystem::path oldCwd;
  void SetUp() override {
    const char* tmp = std::getenv("QZ_TEST_TMP");
    root = std::filesystem::path(tmp ? tmp : "/tmp") / ("findproject_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "cwd");
    std::filesystem::create_directories(root / "proj");
    std::filesystem::create_directories(root / "s1");
    std::filesystem::create_directories(root / "s2");
    oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(root / "cwd");
  }
  void TearDown() override {
    std::filesystem::current_path(oldCwd);
    std::filesystem::remove_all(root);
  }
  void Touch(const std::filesystem::path& p) { std::ofstream(p) << "x"; }
  std::string Find(const char* name, bool* found, size_t size = QZPROJECTFILE_BUFFER) {
    std::vector<char> buffer(size, '\0');
    std::snprintf(buffer.data(), size, "%s", name);
    *found = FINDPROJECTFILE(buffer.data(), size);
    return buffer.data();
  }
  FakeObject* ActiveProject(const std::string& path) {
    FakeObject* proj = Derived(project, "P");
    proj->AddProp(0x20000002, "FilePath", VT_BSTR);
    SETPROPSTRVAL(proj, QzMemberId(0x20000002), path.c_str());
    world.app.active[QZCLASS_ACTIVEPROJECT] = proj;
    return proj;
  }
  void SearchPath(const std::string& path) {
    world.appObject->AddProp(0x20000033, "SearchPath", VT_BSTR);
    SETPROPSTRVAL(world.appObject, QzMemberId(0x20000033), path.c_str());
  }
};

TEST_F(ProjectFiles, BareNameGetsTheExtensionAndIsFoundInTheCurrentDirectory) {
  Touch(root / "cwd" / "BRIEF.QZJ");
  bool found = false;
  std::string path = Find("BRIEF", &found);
  ASSERT_TRUE(found);
  EXPECT_EQ(path, (root / "cwd" / "BRIEF.QZJ").string());
}

TEST_F(ProjectFiles, CandidatesInOrder) {
  Touch(root / "proj" / "A.QZJ");
  Touch(root / "cwd" / "A.QZJ");
  Touch(root / "s2" / "B.QZJ");
  ActiveProject((root / "proj" / "Main.QZJ").string());
  SearchPath((root / "s1").string() + ";" + (root / "s2").string() + "/");
  bool found = false;
  EXPECT_EQ(Find("A", &found), (root / "proj" / "A.QZJ").string());
  EXPECT_TRUE(found);
  EXPECT_EQ(Find("B.QZJ", &found), (root / "s2" / "B.QZJ").string());
  EXPECT_TRUE(found);
  Find("C", &found);
  EXPECT_FALSE(found);
}

TEST_F(ProjectFiles, NewProjectWithoutAPlaceDoesNotEndTheSearch) {
  Touch(root / "s1" / "D.QZJ");
  ActiveProject("Untitled");
  SearchPath((root / "s1").string());
  bool found = false;
  EXPECT_EQ(Find("D", &found), (root / "s1" / "D.QZJ").string());
  EXPECT_TRUE(found);
}

TEST_F(ProjectFiles, PathWithADirectoryIsTestedAsItIsAndCompleted) {
  Touch(root / "s1" / "E.QZJ");
  bool found = false;
  std::string given = (root / "s1" / "E").string();
  EXPECT_EQ(Find(given.c_str(), &found), given + ".QZJ");
  EXPECT_TRUE(found);
  std::string missing = (root / "s2" / "E").string();
  EXPECT_EQ(Find(missing.c_str(), &found), missing);
  EXPECT_FALSE(found);
  // A directory of that name is no project file.
  std::filesystem::create_directories(root / "s2" / "F.QZJ");
  std::string dir = (root / "s2" / "F").string();
  Find(dir.c_str(), &found);
  EXPECT_FALSE(found);
}

TEST_F(ProjectFiles, LongPathWithADirectoryIsCompletedWhole) {
  // Longer than the platform's path limit, and the caller's buffer has room.
  std::filesystem::path deep = root / std::string(150, 'd') / std::string(150, 'e');
  std::filesystem::create_directories(deep);
  Touch(deep / "H.QZJ");
  std::string given = (deep / "H").string();
  ASSERT_GT(given.size(), size_t(MAX_PATH));
  bool found = false;
  EXPECT_EQ(Find(given.c_str(), &found, 1024), given + ".QZJ");
  EXPECT_TRUE(found);
  // A completion cut at the path limit must not find another file: the
  // name is chosen so that "<name>.QZJ" cut to 259 characters is "<name>.Q".
  const size_t prefix = root.string().size() + 1;
  ASSERT_LT(prefix + 12, size_t(MAX_PATH));
  std::filesystem::path near = root / std::string(MAX_PATH - 3 - 11 - prefix, 'n');
  std::filesystem::create_directories(near);
  Touch(near / "ABCDEFGHIJ.Q");
  std::string shortOfIt = (near / "ABCDEFGHIJ").string();
  ASSERT_EQ(shortOfIt.size(), size_t(MAX_PATH - 3));
  EXPECT_EQ(Find(shortOfIt.c_str(), &found, 1024), shortOfIt);
  EXPECT_FALSE(found);
}

TEST_F(ProjectFiles, CandidateLongerThanTheBufferCountsAsNotFound) {
  Touch(root / "cwd" / "G.QZJ");
  bool found = true;
  std::string full = (root / "cwd" / "G.QZJ").string();
  std::string back = Find("G", &found, full.size());  // one short of the terminator
  EXPECT_FALSE(found);
  EXPECT_EQ(back, "G");
  Find("G", &found, full.size() + 1);
  EXPECT_TRUE(found);
}

struct ProjectCalls : Counted<fakes::StubQzProject> {
  std::vector<std::string> openQueries;
  std::vector<std::pair<WORD, std::string>> opens;
  std::string openPath;  // ISPROJECTOPEN answers TRUE for it
  BOOL16 openAnswer = TRUE;
  BOOL16 OPEN(WORD flags, LPCSTR name) override {
    opens.emplace_back(flags, name);
    return openAnswer;
  }
  BOOL16 ISPROJECTOPEN(LPCSTR name) override {
    openQueries.push_back(name);
    return EqualsNoCase(name, openPath);
  }
  static bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
  }
};

TEST_F(ProjectFiles, OpenBriefingProjectOpensAFoundFileIntoANewProject) {
  Touch(root / "cwd" / "Brief.QZJ");
  ProjectCalls calls;
  AttachingProto* projects = AddAttachingClass(world.names, QZCLASS_PROJECT, IID_IQzProject, calls.AsIUnknown());
  const std::string full = (root / "cwd" / "Brief.QZJ").string();

  BOOL16 opened = FALSE;
  IQzObject* result = OPENBRIEFINGPROJECT("Brief", &opened);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result, projects->lastMade);
  EXPECT_TRUE(opened);
  EXPECT_EQ(calls.openQueries, (std::vector<std::string>{full}));
  ASSERT_EQ(calls.opens.size(), 1u);
  EXPECT_EQ(calls.opens[0].first, 0x10);
  EXPECT_EQ(calls.opens[0].second, full);
  EXPECT_EQ(calls.refs, 0);
  EXPECT_EQ(projects->lastMade->refs_, 0u);  // only the application holds it now

  // Open already: that project, found by its name; the new one is dropped.
  FakeObject* open = MakeNamed("Brief");
  world.names.paths["Brief"] = open;
  calls.openPath = full;
  opened = TRUE;
  EXPECT_EQ(OPENBRIEFINGPROJECT("Brief.QZJ", &opened), open);
  EXPECT_FALSE(opened);
  EXPECT_EQ(calls.opens.size(), 1u);
  EXPECT_EQ(projects->lastMade->refs_, 0u);
  world.names.paths.clear();
  EXPECT_EQ(OPENBRIEFINGPROJECT("Brief", &opened), nullptr);

  // A file that cannot be opened, or is not there at all.
  calls.openPath.clear();
  calls.openAnswer = FALSE;
  opened = TRUE;
  EXPECT_EQ(OPENBRIEFINGPROJECT("Brief", &opened), nullptr);
  EXPECT_FALSE(opened);
  calls.openAnswer = TRUE;
  size_t made = projects->deriveContexts.size();
  EXPECT_EQ(OPENBRIEFINGPROJECT("Missing", &opened), nullptr);
  EXPECT_EQ(projects->deriveContexts.size(), made);  // no project made for it
  EXPECT_EQ(OPENBRIEFINGPROJECT(nullptr, &opened), nullptr);

  // Projects without the project interface open nothing.
  projects->iface = nullptr;
  EXPECT_EQ(OPENBRIEFINGPROJECT("Brief", &opened), nullptr);
  EXPECT_EQ(projects->lastMade->refs_, 0u);
  EXPECT_EQ(calls.refs, 0);
}

TEST_F(ProjectFiles, OpenBriefingProjectRefusesANameLongerThanItsBuffer) {
  ProjectCalls calls;
  AttachingProto* projects = AddAttachingClass(world.names, QZCLASS_PROJECT, IID_IQzProject, calls.AsIUnknown());
  std::string longName = (root / "cwd").string() + "/" + std::string(200, 'L');
  Touch(longName + ".QZJ");
  BOOL16 opened = TRUE;
  EXPECT_EQ(OPENBRIEFINGPROJECT(longName.c_str(), &opened), nullptr);
  EXPECT_FALSE(opened);
  EXPECT_TRUE(projects->deriveContexts.empty());
}

}  // namespace
