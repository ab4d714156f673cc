// The world of the drop-service tests: the real drop service over fake
// services and table objects, a headless user, and objects that copy,
// derive, initialise and edit as the drop effects ask.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "fake_table_object.h"
#include "qzdropservice.h"
#include "qzeh.h"
#include "qzextifaces.h"
#include "qzobjdll.h"
#include "qzobjhelp.h"

namespace dropworld {

using fakes::FakeObject;

// A general service whose cursors are made from masks: cursor n has its
// AND mask zero and every XOR byte n & 0xFF, so merges can be read back.
struct DropService : fakes::FakeService {
  int displayed = 0;
  std::vector<WORD> cursorsLoaded;
  BOOL16 LOADCURSOR(WORD id, HCURSOR* cursor) override {
    cursorsLoaded.push_back(id);
    BYTE andBits[128] = {}, xorBits[128];
    // Only the low byte of the id survives: 8102 (0x1FA6) fills the XOR mask with 0xA6. Ids that
    // share a low byte would give cursors that look the same.
    std::memset(xorBits, id & 0xFF, sizeof xorBits);
    *cursor = CreateCursor(0, 3, 4, 32, 32, andBits, xorBits);
    return *cursor ? TRUE : FALSE;
  }
  // Emptying the stack as part of the display means the same errors can't be counted again by a
  // later call.
  BOOL16 DISPLAYERRORS() override {
    ++displayed;
    EH_StackReset();
    return TRUE;
  }
};

struct LangService : fakes::FakeLangService {
  std::vector<std::pair<IQzObject*, DWORD>> assigned;
  BOOL16 ASSIGNACTION(IQzObject* object, IQzObject*, DWORD flags) override {
    assigned.emplace_back(object, flags);
    return TRUE;
  }
};

// Adds the device rectangle (a rectangle property and its four parts).
inline void AddDevRect(FakeObject* o, LONG id, SHORT x, SHORT y, SHORT w, SHORT h) {
  o->AddProp(id, "Rect", VT_EMPTY);
  const SHORT parts[4] = {x, y, w, h};
  for (SHORT p : parts) {
    // The count is read before the part is added and grows with each one, so the ids differ. If
    // the rectangle is an object's second property, the parts get id + 0x102 to id + 0x105.
    WORD i = o->AddProp(id + 0x100 + o->PropCount(), "Part", VT_I2);
    o->Prop(i).value.var.iVal = p;
  }
}

// An object that copies like it derives and records what it is asked.
class Thing : public FakeObject {
 public:
  explicit Thing(const std::string& name = "") : FakeObject(name) {}
  int copies = 0, inspects = 0;
  bool failInit = false, failEdit = false, initLeavesValue = false;
  HCURSOR cursor = 0;
  IDispatch* dispatch = nullptr;
  // Goes through DERIVE, so a copy also adds to deriveContexts. Only the copies counter tells the
  // two requests apart.
  BOOL16 COPY(tagQZCREATECONTEXT* context, IQzObject** object) override {
    ++copies;
    return DERIVE(context, object);
  }
  BOOL16 DERIVE(tagQZCREATECONTEXT* context, IQzObject** object) override {
    deriveContexts.push_back(context ? *context : tagQZCREATECONTEXT{});
    if (failDerive) return FALSE;
    auto made = std::make_unique<Thing>(name_ + "1");
    made->parent_ = this;
    made->builtin_ = isPrototype_ ? this : builtin_;
    // The product inherits both INIT failure modes, so a test sets them on the source before the
    // drop and sees them act on what the drop makes. failEdit is not passed on.
    made->failInit = failInit;
    made->initLeavesValue = initLeavesValue;
    // Bit 0x1 is not passed on: flags 0x4001 become 0x4000.
    made->flags_ = flags_ & ~DWORD(0x1);
    AddDevRect(made.get(), 0x30000120, 0, 0, 40, 30);
    *object = made.get();
    // The arena takes ownership, so the caller gets a plain pointer. It has to be stored before
    // this move, which leaves made empty.
    fakes::TheArena().objects.push_back(std::move(made));
    return TRUE;
  }
  BOOL16 INIT(tagQZINITCONTEXT* context) override {
    FakeObject::INIT(context);
    // This failure is apart from the return value: INIT can answer TRUE and still leave a nonzero
    // createValue. The context must not be null in this mode.
    if (initLeavesValue) context->createValue = 1;
    return failInit ? FALSE : TRUE;
  }
  BOOL16 EDIT() override {
    ++editCalls;
    return failEdit ? FALSE : TRUE;
  }
  BOOL16 INSPECT() override {
    ++inspects;
    return TRUE;
  }
  BOOL16 GETCURSOR(HCURSOR* out) override {
    *out = cursor;
    return cursor ? TRUE : FALSE;
  }
  HRESULT QUERYINTERFACE(REFIID iid, void** out) override {
    if (dispatch && IsEqualIID(iid, IID_IDispatch)) {
      // The caller receives its own reference and has to release it, as COM requires.
      dispatch->AddRef();
      *out = dispatch;
      return S_OK;
    }
    return FakeObject::QUERYINTERFACE(iid, out);
  }
};

// The returned pointer is borrowed: the arena owns the object until TearDown clears it.
inline Thing* MakeThing(const std::string& name, DWORD flags = 0) {
  auto t = std::make_unique<Thing>(name);
  t->AddProp(0x30000001, "Name", VT_BSTR);
  t->flags_ = flags;
  Thing* raw = t.get();
  fakes::TheArena().objects.push_back(std::move(t));
  return raw;
}

// A page class whose pages carry the members a made page needs.
class PageClass : public Thing {
 public:
  explicit PageClass(const std::string& name) : Thing(name) {}
  BOOL16 DERIVE(tagQZCREATECONTEXT* context, IQzObject** object) override {
    if (!Thing::DERIVE(context, object)) return FALSE;
    // The cast holds because Thing::DERIVE makes a Thing. The page itself is no PageClass, so
    // deriving from it again would not add these members.
    auto* page = static_cast<Thing*>(*object);
    page->AddProp(0x30000010, "Shown", VT_BOOL);
    AddDevRect(page, 0x20000034, 100, 120, 300, 200);
    return TRUE;
  }
};

class DropWorldTest : public QzDriverTest {
 protected:
  void SetUp() override {
    QzDriverTest::SetUp();
    EH_Initialize();
    EH_StackReset();
    service.strings = {{200, "Copy"}, {203, "Derive"}, {204, "Create"}, {205, "Inspect"}, {209, "View"},
                       {210, "View 2"}, {218, "Assign action"}, {219, "Edit code"}, {2500, "Developer"}};
    appObject = fakes::MakeNamed("Application");
    names.appObject = appObject;
    names.app = &app;
    project = MakeThing("Project");
    app.active[QZCLASS_ACTIVEPROJECT] = project;
    auto pc = std::make_unique<PageClass>("Page");
    // Being a prototype makes DERIVE record this class as the builtin_ of every page it makes.
    pc->isPrototype_ = true;
    pageClass = pc.get();
    fakes::TheArena().objects.push_back(std::move(pc));
    names.byId[QZCLASS_PAGE] = pageClass;
    drop = GETDROPSERVICE();
    previous = CQZOBJECTDLL::SetServicesForTests({&service, &names, &lang, drop});
    // The baselines are taken after the setup, so TearDown reports only what the test itself left
    // behind.
    idsBefore = QzInterfaceIdCountForTests();
    cursorsBefore = QzLiveCursorCount();
  }
  // The order matters: the services are put back and the drop service released before the counts
  // are compared, so what it frees as it goes is not reported as left. The arena is cleared after
  // that, which keeps the objects alive during the release.
  void TearDown() override {
    CQZOBJECTDLL::SetServicesForTests(previous);
    EXPECT_EQ(drop->RELEASE(), 0u);
    EXPECT_EQ(QzInterfaceIdCountForTests(), idsBefore) << "ids left issued";
    EXPECT_EQ(QzHookCount(WH_MOUSE), 0u);
    EXPECT_EQ(QzHookCount(WH_KEYBOARD), 0u);
    EXPECT_EQ(QzDragTargetCount(), 0u);
    EXPECT_EQ(QzLiveCursorCount(), cursorsBefore) << "cursors left";
    // ShowCursor returns the count after its change, so an untouched count of 0 reads as 1 - 1.
    EXPECT_EQ(ShowCursor(TRUE) - 1, 0) << "display count moved";
    fakes::TheArena().Clear();
    EH_StackReset();
    QzDriverTest::TearDown();
  }
  CQZDROPSERVICE* Service() { return static_cast<CQZDROPSERVICE*>(drop); }

  DropService service;
  fakes::FakeNameService names;
  fakes::FakeApplication app;
  LangService lang;
  FakeObject* appObject = nullptr;
  Thing* project = nullptr;
  PageClass* pageClass = nullptr;
  IQzDropService* drop = nullptr;
  QzServiceSet previous;
  size_t idsBefore = 0, cursorsBefore = 0;
};

}  // namespace dropworld
