// The window object's drop target over its six decisions, with a fallback,
// and the files dropped on a window object.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "comimpl.h"
#include "drop_data.h"
#include "driver_fixture.h"
#include "fake_services.h"
#include "fake_table_object.h"
#include "qzobjdll.h"
#include "qzstdwnddrop.h"
#include "stubs.h"

namespace {

using fakes::FakeObject;

struct Decisions : CQzWndDropDecisions {
  DWORD mask = 0;     // what DragEnterObject leaves of the effect
  BOOL enterOk = TRUE, overOk = TRUE;
  DWORD remembered = 0;
  std::vector<std::string> calls;
  BOOL DragEnterObject(IQzObject*, DWORD, LONG, LONG, DWORD* e) override {
    calls.push_back("enterObject");
    *e &= mask;
    return enterOk;
  }
  BOOL DropObject(IQzObject*, DWORD, LONG, LONG, DWORD* e) override {
    calls.push_back("dropObject " + std::to_string(*e));
    return TRUE;
  }
  BOOL DragEnterData(IDataObject*, DWORD, LONG, LONG, DWORD e) override {
    calls.push_back("enterData");
    remembered = e & mask;
    return TRUE;
  }
  BOOL DropData(IDataObject*, DWORD, LONG, LONG, DWORD* e) override {
    calls.push_back("dropData");
    *e = 0;
    return TRUE;
  }
  BOOL DragOverEffect(DWORD, LONG, LONG, DWORD* e) override {
    *e = remembered;
    return overOk;
  }
  BOOL DragLeave() override {
    calls.push_back("leave");
    return TRUE;
  }
};

class Fallback final : public QzComObject<Fallback, QzInterface<IDropTarget, IID_IDropTarget>> {
 public:
  std::vector<std::string> calls;
  HRESULT DragEnter(IDataObject*, DWORD, POINTL, DWORD* e) override { return calls.push_back("enter"), *e &= 1, S_OK; }
  HRESULT DragOver(DWORD, POINTL, DWORD* e) override { return calls.push_back("over"), *e &= 1, S_OK; }
  HRESULT DragLeave() override { return calls.push_back("leave"), S_OK; }
  HRESULT Drop(IDataObject*, DWORD, POINTL, DWORD* e) override { return calls.push_back("drop"), *e &= 1, S_OK; }
};

using ZtData = fakes::DropIdData;

struct Popup : fakes::Uncounted<fakes::StubQzDropService> {
  std::vector<DWORD> asked;
  BOOL16 VERBPOPUP(DWORD* effects, DWORD, POINT) override {
    asked.push_back(*effects);
    *effects &= 1;  // the person picks copy
    return TRUE;
  }
};

class WndDropTest : public QzDriverTest {
 protected:
  void SetUp() override {
    QzDriverTest::SetUp();
    previous = CQZOBJECTDLL::SetServicesForTests({&service, &names, nullptr, &popup});
  }
  void TearDown() override {
    CQZOBJECTDLL::SetServicesForTests(previous);
    fakes::TheArena().Clear();
    QzDriverTest::TearDown();
  }
  fakes::FakeService service;
  fakes::FakeNameService names;
  Popup popup;
  QzServiceSet previous;
};

TEST_F(WndDropTest, TheWindowDecidesAndHandsOnWhatItDoesNotTake) {
  FakeObject* plain = fakes::MakeNamed("Plain");
  FakeObject* database = fakes::MakeNamed("Database");
  database->flags_ = 0x100;
  struct Case {
    const char* name;
    IQzObject* object;
    DWORD mask, offered;
    BOOL enterOk;
    bool fallback;
    DWORD enterEffect, dropEffect;
    std::vector<std::string> fallbackCalls;
    size_t popups;
  } cases[] = {
      {"one effect: no popup", plain, 0x1, 0x3, TRUE, true, 0x1, 0x1, {}, 0},
      {"two effects: the popup chooses", plain, 0x9, 0x9, TRUE, true, 0x9, 0x1, {}, 1},
      {"nothing taken: the container's target decides", plain, 0, 0x3, TRUE, true, 0x1, 0, {"enter", "drop"}, 0},
      {"a database object is never handed on", database, 0, 0x3, TRUE, true, 0, 0, {}, 0},
      {"a refusing window hands nothing on", plain, 0, 0x3, FALSE, true, 0, 0, {}, 0},
      {"without a fallback nothing is forwarded", plain, 0, 0x3, TRUE, false, 0, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    popup.asked.clear();
    Decisions d;
    d.mask = c.mask;
    d.enterOk = c.enterOk;
    Fallback* fb = new Fallback();
    ZtData* data = new ZtData();
    data->id = QzRegisterInterface(c.object);
    {
      CQzStdWndDropTarget target(&d, c.fallback ? fb : nullptr);
      DWORD e = c.offered;
      POINTL pt{3, 4};
      EXPECT_EQ(target.DragEnter(data, MK_LBUTTON, pt, &e), S_OK);
      EXPECT_EQ(e, c.enterEffect);
      e = c.offered;
      EXPECT_EQ(target.Drop(data, 0, pt, &e), S_OK);
      EXPECT_EQ(e, c.dropEffect);
      EXPECT_EQ(fb->calls, c.fallbackCalls);
      EXPECT_EQ(popup.asked.size(), c.popups);
      if (c.dropEffect) {
        EXPECT_EQ(d.calls.back(), "dropObject " + std::to_string(c.dropEffect));
      }
    }
    QzRevokeInterface(data->id);
    data->Release();
    EXPECT_EQ(fb->Release(), 0u);  // the target let go of its fallback
  }
}

TEST_F(WndDropTest, DataWithoutAnObjectGoesToTheDataDecisions) {
  Decisions d;
  ZtData* data = new ZtData();
  CQzStdWndDropTarget target(&d, nullptr);
  DWORD e = 0x3;
  EXPECT_EQ(target.DragEnter(data, 0, POINTL{0, 0}, &e), S_OK);
  EXPECT_EQ(e, 0x3u);  // unchanged
  EXPECT_EQ(target.Drop(data, 0, POINTL{0, 0}, &e), S_OK);
  EXPECT_EQ(e, 0u);
  EXPECT_EQ(d.calls, (std::vector<std::string>{"enterData", "dropData"}));
  data->Release();
}

TEST_F(WndDropTest, OverAndLeaveFollowTheForwarding) {
  FakeObject* plain = fakes::MakeNamed("Plain");
  Decisions d;
  Fallback* fb = new Fallback();
  ZtData* data = new ZtData();
  data->id = QzRegisterInterface(plain);
  {
    CQzStdWndDropTarget target(&d, fb);
    DWORD e = 0x3;
    target.DragEnter(data, MK_LBUTTON, POINTL{0, 0}, &e);  // forwarded
    EXPECT_TRUE(target.m_bForwarding);
    e = 0x3;
    target.DragOver(MK_LBUTTON, POINTL{1, 1}, &e);
    EXPECT_EQ(e, 0x1u);  // the fallback's answer
    d.remembered = 0x2;  // the window takes it now: the fallback is left
    e = 0x3;
    target.DragOver(MK_LBUTTON, POINTL{2, 2}, &e);
    EXPECT_EQ(e, 0x2u);
    EXPECT_FALSE(target.m_bForwarding);
    d.remembered = 0;  // and hands it on again: the fallback hears an enter first
    target.DragOver(MK_LBUTTON, POINTL{3, 3}, &e);
    target.DragLeave();
    EXPECT_EQ(fb->calls, (std::vector<std::string>{"enter", "over", "leave", "enter", "leave"}));
    EXPECT_EQ(d.calls.back(), "leave");
  }
  QzRevokeInterface(data->id);
  data->Release();
  fb->Release();
}

// The base decisions ---------------------------------------------------------------------------

struct Assigner : fakes::Uncounted<fakes::StubQzLangService> {
  std::vector<std::pair<IQzObject*, DWORD>> assigned;
  BOOL16 answer = TRUE;
  BOOL16 ASSIGNACTION(IQzObject*, IQzObject* action, DWORD flags) override {
    assigned.emplace_back(action, flags);
    return answer;
  }
};

TEST_F(WndDropTest, TheBaseTakesActionsOnly) {
  Assigner lang;
  CQZOBJECTDLL::SetServicesForTests({&service, &names, &lang, &popup});
  FakeObject* actionClass = fakes::MakeNamed("Action");
  actionClass->isPrototype_ = true;
  names.byId[1068] = actionClass;
  FakeObject* prototype = fakes::MakeNamed("MyAction");
  prototype->builtin_ = actionClass;
  prototype->flags_ = 0x1;
  FakeObject* instance = fakes::MakeNamed("MyAction1");
  instance->builtin_ = actionClass;
  FakeObject* other = fakes::MakeNamed("Other");
  FakeObject* window = fakes::MakeNamed("Window");
  struct Case {
    const char* name;
    IQzObject* object;
    DWORD offered, entered, over, dropped;
    size_t assigned;
  } cases[] = {{"an action prototype is only assigned", prototype, 0x1F, 0x8, 0x8, 0x8, 1},
               {"an action instance offers what the source allows", instance, 0x3, 0x3, 0x3, 0x3, 1},
               {"other objects are remembered and dropped as nothing", other, 0x3, 0x3, 0x3, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lang.assigned.clear();
    CQzWndDropBase base(window);
    DWORD e = c.offered;
    EXPECT_TRUE(base.DragEnterData(nullptr, 0, 0, 0, e));
    EXPECT_TRUE(base.DragEnterObject(c.object, 0, 0, 0, &e));
    EXPECT_EQ(e, c.entered);
    DWORD over = 0;
    EXPECT_TRUE(base.DragOverEffect(0, 0, 0, &over));
    EXPECT_EQ(over, c.over);
    EXPECT_TRUE(base.DropObject(c.object, 0, 0, 0, &e));
    EXPECT_EQ(e, c.dropped);
    ASSERT_EQ(lang.assigned.size(), c.assigned);
    if (c.assigned) {
      EXPECT_EQ(lang.assigned[0].first, c.object);
    }
  }
  lang.answer = FALSE;  // the language service's answer is the drop's
  CQzWndDropBase base(window);
  DWORD e = 0x8;
  EXPECT_FALSE(base.DropObject(prototype, 0, 0, 0, &e));
  DWORD data = 0x3;
  EXPECT_TRUE(base.DropData(nullptr, 0, 0, 0, &data));
  EXPECT_EQ(data, 0u);
}

// Dropped files -------------------------------------------------------------------------------

class PictureClass : public FakeObject {
 public:
  explicit PictureClass(const std::string& name) : FakeObject(name) {}
  BOOL16 DERIVE(tagQZCREATECONTEXT* context, IQzObject** object) override {
    if (!FakeObject::DERIVE(context, object)) return FALSE;
    static_cast<FakeObject*>(*object)->AddProp(0x30000101, "PictureFileName", VT_BSTR);
    return TRUE;
  }
};

FakeObject* g_dropTarget = nullptr;
BOOL16 g_dropResult = FALSE;
LRESULT CALLBACK TakesFiles(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DROPFILES) {
    g_dropResult = QzDropFilesOnPicture(g_dropTarget, HDROP(wp));
    return 0;
  }
  return DefWindowProc(h, msg, wp, lp);
}

TEST_F(WndDropTest, TheFirstDroppedFileBecomesThePicturesOwnFile) {
  auto pc = std::make_unique<PictureClass>("Picture");
  pc->isPrototype_ = true;
  names.byId[1063] = pc.get();
  fakes::TheArena().objects.push_back(std::move(pc));
  WNDCLASS wc{};
  wc.lpfnWndProc = TakesFiles;
  wc.lpszClassName = "TakesFiles";
  RegisterClass(&wc);
  HWND w = CreateWindow("TakesFiles", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  DragAcceptFiles(w, TRUE);

  FakeObject* shared = fakes::MakeNamed("SharedPicture");
  shared->AddProp(0x30000101, "PictureFileName", VT_BSTR);
  struct Case {
    const char* name;
    bool hasPicture;
    WORD valueFlags;
    bool newPicture;
  } cases[] = {{"its own picture takes the file", true, 0, false},
               {"an inherited picture stays the parent's", true, QZVF_INHERITED, true},
               {"an inherited member with a value of its own", true, QZVF_INHERITED | QZVF_OWNVALUE, false},
               {"no picture yet: one is made", false, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SETPROPSTRVAL(shared, QZWND_PICTUREFILE, "");
    FakeObject* object = fakes::MakeNamed("Window");
    WORD index = object->AddProp(0x30000100, "Picture", VT_UNKNOWN);
    if (c.hasPicture) {
      object->Prop(index).value.bKind = QZVK_OBJECT;
      object->Prop(index).value.var.punkVal = static_cast<IQzObject*>(shared);
      object->Prop(index).value.wFlags = c.valueFlags;
    }
    g_dropTarget = object;
    ASSERT_TRUE(QzDropFiles(w, {"C:\\PICS\\FIRST.BMP", "C:\\PICS\\SECOND.BMP", "C:\\PICS\\THIRD.BMP"}, POINT{1, 1}));
    EXPECT_TRUE(g_dropResult);
    EXPECT_EQ(QzLiveDropCount(), 0u);  // finished
    IQzObject* now = nullptr;
    ASSERT_TRUE(GETPROPOBJVAL(object, QZWND_PICTURE, &now));
    EXPECT_EQ(now != static_cast<IQzObject*>(shared), c.newPicture);
    std::string file;
    GETPROPSTRVAL(now, QZWND_PICTUREFILE, file);
    EXPECT_EQ(file, "C:\\PICS\\FIRST.BMP");
    std::string sharedFile;
    GETPROPSTRVAL(shared, QZWND_PICTUREFILE, sharedFile);
    EXPECT_EQ(sharedFile.empty(), c.newPicture) << "the shared picture is changed only when it is the object's own";
    object->Prop(index).value.var.vt = VT_EMPTY;  // the arena frees the pictures
  }
  // an empty drop is finished too
  g_dropTarget = nullptr;
  QzDropFiles(w, {}, POINT{0, 0});
  EXPECT_FALSE(g_dropResult);
  EXPECT_EQ(QzLiveDropCount(), 0u);
  DestroyWindow(w);
}

}  // namespace
