// The standard drop source, drop target and draw target.
#include <gtest/gtest.h>

#include <vector>

#include "comimpl.h"
#include "driver_fixture.h"
#include "fake_table_object.h"
#include "qzobjdll.h"
#include "qzstddrop.h"
#include "stubs.h"

namespace {

using fakes::Uncounted;

// A drop service that makes one cursor per request and records the ids.
struct CursorMaker : Uncounted<fakes::StubQzDropService> {
  std::vector<WORD> requested;
  bool fail = false;
  BOOL16 CREATEOBJECTCURSOR(QzNameOrId id, IQzObject*, HCURSOR* out) override {
    requested.push_back(id.id());
    if (fail) return FALSE;
    *out = CreateCursor(0, 0, 0, 32, 32, nullptr, nullptr);
    return *out ? TRUE : FALSE;
  }
};

// A data object that resolves the "ZT Object" ids it is handed, as the drop
// service's does, and offers one id of its own.
class ExchangeData final : public QzComObject<ExchangeData, QzInterface<IDataObject, IID_IDataObject>> {
 public:
  std::vector<IUnknown*> announced;  // resolved at the call; nullptr for none
  DWORD offered = 0;
  WORD format = WORD(RegisterClipboardFormat("ZT Object"));
  HRESULT GetData(FORMATETC* f, STGMEDIUM* m) override {
    if (f->cfFormat != format) return DV_E_FORMATETC;
    m->hGlobal = offered;
    return offered ? S_OK : DV_E_FORMATETC;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC*) override { return S_OK; }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC* f, STGMEDIUM* m, BOOL) override {
    if (f->cfFormat != format) return DV_E_FORMATETC;
    announced.push_back(m->hGlobal ? QzInterfaceFromId(m->hGlobal) : nullptr);
    return S_OK;
  }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
};

class StdDropTest : public QzDriverTest {
 protected:
  void SetUp() override {
    QzDriverTest::SetUp();
    previous = CQZOBJECTDLL::SetServicesForTests({nullptr, nullptr, nullptr, &drop});
  }
  void TearDown() override {
    CQZOBJECTDLL::SetServicesForTests(previous);
    fakes::TheArena().Clear();
    QzDriverTest::TearDown();
  }
  CursorMaker drop;
  QzServiceSet previous;
};

TEST_F(StdDropTest, QueryContinueDrag) {
  CQZSTDDROPSOURCE source(nullptr);
  struct Case {
    BOOL escape;
    DWORD keys;
    HRESULT want;
  } cases[] = {{TRUE, MK_LBUTTON, DRAGDROP_S_CANCEL}, {TRUE, 0, DRAGDROP_S_CANCEL}, {FALSE, 0, DRAGDROP_S_DROP},
               {FALSE, MK_CONTROL, DRAGDROP_S_DROP}, {FALSE, MK_LBUTTON, S_OK}, {FALSE, MK_RBUTTON | MK_SHIFT, S_OK}};
  for (const Case& c : cases) EXPECT_EQ(source.QueryContinueDrag(c.escape, c.keys), c.want) << c.escape << " " << c.keys;
}

TEST_F(StdDropTest, FeedbackWithoutAnObjectAsksForTheDefaultCursors) {
  CQZSTDDROPSOURCE source(nullptr);
  struct Case {
    DWORD effect;
    HRESULT want;
  } cases[] = {{0, DRAGDROP_S_USEDEFAULTCURSORS}, {1, DRAGDROP_S_USEDEFAULTCURSORS}, {2, DRAGDROP_S_USEDEFAULTCURSORS},
               {4, DRAGDROP_S_USEDEFAULTCURSORS}, {0x10, S_OK}, {0x00040000, S_OK}};
  for (const Case& c : cases) EXPECT_EQ(source.GiveFeedback(c.effect), c.want) << c.effect;
  EXPECT_EQ(GetCursor(), LoadCursor(0, IDC_ARROW));
  EXPECT_TRUE(drop.requested.empty());
}

TEST_F(StdDropTest, FeedbackWithAnObjectShowsTheCursorOfTheEffectsSlot) {
  fakes::FakeObject* object = fakes::MakeNamed("Dragged");
  size_t liveBefore = QzLiveCursorCount();
  {
    CQZSTDDROPSOURCE source(nullptr, object);
    struct Case {
      DWORD effect;
      WORD cursor;
    } cases[] = {{0, 8100}, {3, 8102}, {2, 8101}, {4, 8103}, {0x18, 8107}, {1, 8102}};
    for (const Case& c : cases) {
      EXPECT_EQ(source.GiveFeedback(c.effect), S_OK);
      EXPECT_EQ(GetCursor(), source.GETEFFECTCURSOR(c.effect)) << c.effect;
    }
    // every slot is made once (copy was asked twice)
    EXPECT_EQ(drop.requested, (std::vector<WORD>{8100, 8102, 8101, 8103, 8107}));
    EXPECT_EQ(QzLiveCursorCount(), liveBefore + 5);
  }
  EXPECT_EQ(QzLiveCursorCount(), liveBefore);  // the destructor destroys them
  drop.fail = true;
  CQZSTDDROPSOURCE failing(nullptr, object);
  SetCursor(0);
  EXPECT_EQ(failing.GiveFeedback(1), S_OK);
  EXPECT_EQ(GetCursor(), HCURSOR(0));  // no cursor set, the slot stays empty
  EXPECT_EQ(failing.m_hCursor[3], HCURSOR(0));
}

TEST_F(StdDropTest, TheTargetAnnouncesItselfAndFetchesTheDraggedObject) {
  fakes::FakeObject* object = fakes::MakeNamed("Dragged");
  ExchangeData* data = new ExchangeData();
  CQZSTDDROPTARGET target(nullptr);
  POINTL pt{1, 2};
  DWORD effect = 7;
  // DragLeave without DragEnter does nothing
  EXPECT_EQ(target.DragLeave(), S_OK);
  EXPECT_TRUE(data->announced.empty());
  EXPECT_EQ(target.DragEnter(data, 0, pt, &effect), S_OK);
  EXPECT_EQ(effect, 7u);
  EXPECT_EQ(target.DragOver(0, pt, &effect), S_OK);
  EXPECT_EQ(target.DragLeave(), S_OK);
  EXPECT_EQ(target.DragLeave(), S_OK);  // forgotten: no second announcement
  DWORD id = QzRegisterInterface(object);
  data->offered = id;
  EXPECT_EQ(target.Drop(data, 0, pt, &effect), S_OK);
  IUnknown* self = static_cast<IDropTarget*>(&target);
  EXPECT_EQ(data->announced, (std::vector<IUnknown*>{self, nullptr, self}));
  EXPECT_EQ(target.m_hDropped, id);
  EXPECT_EQ(target.GETDRAGGEDOBJECT(data), static_cast<IQzObject*>(object));
  // the target's own ids lived only for the calls
  EXPECT_EQ(QzInterfaceIdCountForTests(), 1u);
  QzRevokeInterface(id);
  // a foreign id, or one withdrawn, is no object
  EXPECT_EQ(target.GETDRAGGEDOBJECT(data), nullptr);
  data->offered = 0x12345;
  EXPECT_EQ(target.GETDRAGGEDOBJECT(data), nullptr);
  data->offered = 0;
  target.GETDROPPEDDATA(data);
  EXPECT_EQ(target.m_hDropped, 0u);
  EXPECT_EQ(target.m_cRef, 0u);
  data->Release();
}

TEST_F(StdDropTest, IdentityAndCountingGoToTheOuterUnknown) {
  fakes::FakeObject* outer = fakes::MakeNamed("Outer");
  CQZSTDDROPTARGET target(outer);
  CQZSTDDROPSOURCE source(outer);
  CQZSTDDRAWTARGET draw(outer);
  ULONG before = outer->refs_;
  EXPECT_EQ(target.AddRef(), before + 1);
  EXPECT_EQ(source.AddRef(), before + 2);
  EXPECT_EQ(draw.ADDREF(), before + 3);
  draw.RELEASE(), source.Release(), target.Release();
  EXPECT_EQ(outer->refs_, before);
  void* out = nullptr;
  EXPECT_EQ(target.QueryInterface(IID_IQzObject, &out), S_OK);
  EXPECT_EQ(out, static_cast<IQzObject*>(outer));
  outer->RELEASE();
  // alone: the target answers for itself, the others answer nothing
  CQZSTDDROPTARGET alone(nullptr);
  EXPECT_EQ(alone.QueryInterface(IID_IDropTarget, &out), S_OK);
  EXPECT_EQ(alone.m_cRef, 1u);
  EXPECT_EQ(alone.Release(), 0u);
  EXPECT_EQ(alone.QueryInterface(IID_IQzObject, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  CQZSTDDRAWTARGET drawAlone(nullptr);
  EXPECT_EQ(drawAlone.QUERYINTERFACE(IID_IUnknown, &out), E_NOINTERFACE);
}

TEST_F(StdDropTest, TheDrawTargetRecordsItsRectangle) {
  fakes::FakeObject* object = fakes::MakeNamed("Drawn");
  CQZSTDDRAWTARGET draw(nullptr);
  DWORD effect = 0x9;
  EXPECT_TRUE(draw.DRAWSTART(object, 0, POINT{10, 20}, &effect));
  EXPECT_EQ(draw.m_pObject, static_cast<IQzObject*>(object));
  EXPECT_TRUE(draw.DRAWMOVE(0, POINT{50, 60}, &effect));
  RECT rc{};
  EXPECT_TRUE(draw.DRAWEND(0, &rc, &effect));
  EXPECT_EQ(rc.left, 10);
  EXPECT_EQ(rc.top, 20);
  EXPECT_EQ(rc.right, 50);
  EXPECT_EQ(rc.bottom, 60);
  EXPECT_EQ(effect, 0x9u);
  EXPECT_TRUE(draw.DRAWENTER(nullptr, 0, POINT{0, 0}, &effect));
  EXPECT_EQ(draw.m_pObject, nullptr);
}

TEST(MultipleEffect, CountsTheEffectBitsWithoutTheScrollBit) {
  struct Case {
    DWORD effects;
    BOOL16 want;
  } cases[] = {{0, FALSE}, {1, FALSE}, {0x80000001u, FALSE}, {0x5, TRUE}, {0x80000000u, FALSE},
               {0x40000000u, FALSE}, {0x40000001u, TRUE}, {0x00080000u | 0x8, TRUE}};
  for (const Case& c : cases) EXPECT_EQ(ISMULTIPLEEFFECT(c.effects), c.want) << std::hex << c.effects;
}

}  // namespace
