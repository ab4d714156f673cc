// The drop service: its data object and descriptors, the drag end to end,
// the drop effects, the cursors and the draw-target registrations.
#include <functional>

#include "comimpl.h"
#include "qzintnat.h"
#include "drop_world.h"

namespace {

using namespace dropworld;

// Descriptors -------------------------------------------------------------------------------

TEST(ObjectDescriptor, EntriesAreWrittenByteExact) {
  using E = QzDescriptorEntry;
  struct Case {
    const char* name;
    std::vector<E> entries;
    POINT start;
    std::vector<BYTE> bytes;
  };
  const std::vector<BYTE> zero(22, 0);
  // Numbers are written low byte first. In the first case the offsets are 15 - 10 = 5 and 27 - 20
  // = 7, and the width 300 is 0x012C, hence 0x2C, 1. In the third, 5 - 10 = -5 is 0xFFFB, while
  // the y of -1 still gives 0: each axis is judged alone.
  std::vector<Case> cases = {
      {"single with a start point",
       {E{0x01020304, true, 10, 20, 300, 200}},
       POINT{15, 27},
       {1, 0, 4, 3, 2, 1, 5, 0, 7, 0, 0x2C, 1, 0xC8, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"no start point gives zero offsets",
       {E{7, true, 10, 20, 30, 40}},
       POINT{-1, -1},
       {1, 0, 7, 0, 0, 0, 0, 0, 0, 0, 30, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a start left of the object gives a negative offset",
       {E{7, true, 10, 20, 30, 40}},
       POINT{5, -1},
       {1, 0, 7, 0, 0, 0, 0xFB, 0xFF, 0, 0, 30, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a group counts down; an entry without rectangle stays zero", {E{9, true, 0, 0, 1, 2}, E{}, E{11, true, 0, 0, 3, 4}},
       POINT{-1, -1}, {}},
      {"an empty group has no bytes", {}, POINT{-1, -1}, {}},
  };
  // The group's expected bytes are three runs of 22 put together here. The first starts with 3 and
  // the last with 1. The middle one is all zero, so its place in the countdown is used up but not
  // written.
  std::vector<BYTE>& group = cases[3].bytes;
  group = {3, 0, 9, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  group.insert(group.end(), zero.begin(), zero.end());
  std::vector<BYTE> last = {1, 0, 11, 0, 0, 0, 0, 0, 0, 0, 3, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  group.insert(group.end(), last.begin(), last.end());
  for (const Case& c : cases) EXPECT_EQ(QzWriteObjectDescriptors(c.entries, c.start), c.bytes) << c.name;
}

// A window with a drop target whose steps are the test's.
class ScriptedTarget final : public QzComObject<ScriptedTarget, QzInterface<IDropTarget, IID_IDropTarget>> {
 public:
  std::function<void(IDataObject*)> onEnter, onOver;
  std::function<HRESULT(IDataObject*, DWORD*)> onDrop;
  // A mask over the offered effects, not a fixed reply: an offer of 0x9 with the answer 0x1 leaves
  // 0x1.
  DWORD answer = DROPEFFECT_COPY;
  std::vector<DWORD> drops;
  std::vector<DWORD>* log = nullptr;  // outlives the target when set
  CQZSTDDROPTARGET announcer{nullptr};
  HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override {
    // The helper sees the drag first, and with the full offer, before the test's step runs and the
    // mask narrows the effect.
    announcer.DragEnter(data, keys, pt, effect);
    if (onEnter) onEnter(data);
    *effect &= answer;
    return S_OK;
  }
  HRESULT DragOver(DWORD, POINTL, DWORD* effect) override {
    if (onOver) onOver(nullptr);
    *effect &= answer;
    return S_OK;
  }
  HRESULT DragLeave() override { return announcer.DragLeave(); }
  HRESULT Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    // announce this object (not the helper) so the service calls it back
    FORMATETC f{WORD(RegisterClipboardFormat("ZT Object")), nullptr, 0, 0, 0};
    STGMEDIUM m{};
    // The medium carries an interface id in hGlobal, not a memory handle. The id has to be issued
    // before SetData and is revoked straight after, so it is valid only during that call and
    // TearDown finds no id left.
    DWORD id = QzRegisterInterface(static_cast<IDropTarget*>(this));
    m.hGlobal = id;
    data->SetData(&f, &m, FALSE);
    QzRevokeInterface(id);
    // Recorded before onDrop runs, so the lists hold the effect as it was passed in, whatever the
    // step changes.
    drops.push_back(*effect);
    if (log) log->push_back(*effect);
    return onDrop ? onDrop(data, effect) : S_OK;
  }
};

class DropServiceTest : public DropWorldTest {
 protected:
  void SetUp() override {
    DropWorldTest::SetUp();
    // The window covers (0, 0) to (200, 200). Points such as (10, 10) hit the target, and (600,
    // 500) misses it.
    window = CreateWindow("STATIC", "target", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, 0, 0, 0, nullptr);
    // The new object starts with the fixture's own reference, and the registration holds another.
    // A test that gives up the fixture's reference must also set target to null.
    target = new ScriptedTarget();
    ASSERT_EQ(RegisterDragDrop(window, target), S_OK);
  }
  void TearDown() override {
    // A test may have destroyed the window or given up the target, so both are checked before they
    // are let go.
    if (IsWindow(window)) RevokeDragDrop(window);
    if (target) target->Release();
    DropWorldTest::TearDown();
  }
  HRESULT Drag(IQzObject* object, DWORD allowed, DWORD* effect, std::vector<QzDragStep> steps,
               POINT start = POINT{-1, -1}) {
    // The steps are handed to the driver before the call, because DODRAGDROP runs the whole drag
    // and returns only when it has ended.
    QzDriverDrag(steps);
    CQZSTDDROPSOURCE source(nullptr);
    return drop->DODRAGDROP(object, &source, allowed, effect, start);
  }
  static std::vector<QzDragStep> Over(LONG x, LONG y) {
    // The button is down at the first point and up at the second, so the drop lands 2 right and 3
    // below: Over(10, 10) releases at (12, 13).
    return {QzDragStep{POINT{x, y}, MK_LBUTTON, false}, QzDragStep{POINT{x + 2, y + 3}, 0, false}};
  }
  HWND window = 0;
  ScriptedTarget* target = nullptr;
};

TEST_F(DropServiceTest, TheDataObjectAnswersEachFormatAsItShould) {
  Thing* object = MakeThing("Dragged");
  AddDevRect(object, 0x30000120, 50, 60, 70, 80);
  WORD cfObject = WORD(RegisterClipboardFormat("ZT Object"));
  WORD cfDescriptor = WORD(RegisterClipboardFormat("ZT Object Descriptor"));
  std::vector<std::string> failures;
  // The checks run inside DragEnter, where the data object of the running drag is at hand.
  // Mismatches are collected as text and compared after the drag.
  target->onEnter = [&](IDataObject* data) {
    // The third row shows that the query does not look at the medium: a descriptor as a stream is
    // accepted by QueryGetData but refused by GetData.
    struct Case {
      WORD format;
      DWORD tymed;
      HRESULT query, get;
    } cases[] = {{cfObject, 0, S_OK, S_OK},
                 {cfDescriptor, TYMED_HGLOBAL, S_OK, S_OK},
                 {cfDescriptor, TYMED_ISTREAM, S_OK, E_INVALIDARG},
                 {CF_TEXT, TYMED_HGLOBAL, DV_E_FORMATETC, DV_E_FORMATETC}};
    for (const Case& c : cases) {
      FORMATETC f{c.format, nullptr, DVASPECT_CONTENT, -1, c.tymed};
      STGMEDIUM m{};
      if (data->QueryGetData(&f) != c.query) failures.push_back("query " + std::to_string(c.format));
      if (data->GetData(&f, &m) != c.get) failures.push_back("get " + std::to_string(c.format));
      // For this format hGlobal holds the drop id of the object itself, so it is looked up and not
      // locked.
      if (c.get == S_OK && c.format == cfObject && QzObjectFromDropId(m.hGlobal) != object)
        failures.push_back("object id");
      if (c.get == S_OK && c.format == cfDescriptor) {
        std::vector<BYTE> bytes(GlobalSize(m.hGlobal));
        std::memcpy(bytes.data(), GlobalLock(m.hGlobal), bytes.size());
        GlobalUnlock(m.hGlobal);
        // The drag starts at (55, 67) and the object lies at (50, 60), which gives the offsets 5
        // and 7. 70 is its width.
        if (bytes.size() != 22 || bytes[0] != 1 || bytes[6] != 5 || bytes[8] != 7 || bytes[10] != 70)
          failures.push_back("descriptor bytes");
        // The id is put together from bytes 2 to 5, lowest first, and must lead back to the
        // dragged object.
        if (QzObjectFromDropId(DWORD(bytes[2] | bytes[3] << 8 | bytes[4] << 16 | bytes[5] << 24)) != object)
          failures.push_back("descriptor object");
      }
      // Reached after a refused GetData too. The medium was zeroed beforehand, so there is then
      // nothing to free.
      ReleaseStgMedium(&m);
    }
    FORMATETC f{CF_TEXT, nullptr, 1, -1, 1}, canon{};
    STGMEDIUM m{};
    if (data->SetData(&f, &m, FALSE) != DV_E_FORMATETC) failures.push_back("set other");
    if (data->GetCanonicalFormatEtc(&f, &canon) != DATA_S_SAMEFORMATETC || canon.ptd) failures.push_back("canon");
    IEnumFORMATETC* e = nullptr;
    if (data->EnumFormatEtc(DATADIR_GET, &e) != OLE_S_USEREG) failures.push_back("enum");
    // Advise connections are refused both ways, so no sink is needed and the null one is enough.
    DWORD conn = 0;
    if (data->DAdvise(&f, 0, nullptr, &conn) != OLE_E_ADVISENOTSUPPORTED || data->DUnadvise(0) != OLE_E_ADVISENOTSUPPORTED)
      failures.push_back("advise");
  };
  DWORD effect = 0;
  EXPECT_EQ(Drag(object, DROPEFFECT_COPY, &effect, Over(10, 10), POINT{55, 67}), S_OK);
  EXPECT_EQ(failures, std::vector<std::string>{});
  EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
}

TEST_F(DropServiceTest, GroupsOfferTheirContentsAndAnEmptyGroupNoDescriptor) {
  // Flag 0x80 makes this a group, whose descriptor is built from its contents. A gets no rectangle
  // on purpose, to show that it still takes up an entry.
  Thing* group = MakeThing("Group", 0x80);
  Thing* a = MakeThing("A");
  Thing* b = MakeThing("B");
  AddDevRect(b, 0x30000120, 1, 2, 3, 4);
  Thing* empty = MakeThing("Empty", 0x80);
  Thing* bare = MakeThing("Bare");
  group->AddContent(a);
  group->AddContent(b);
  WORD cf = WORD(RegisterClipboardFormat("ZT Object Descriptor"));
  std::vector<HRESULT> queries;
  std::vector<size_t> sizes;
  target->onEnter = [&](IDataObject* data) {
    FORMATETC f{cf, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m{};
    queries.push_back(data->GetData(&f, &m));
    // A refused GetData leaves the zeroed medium as it was, so tymed tells whether there is a
    // handle to measure.
    sizes.push_back(m.tymed == TYMED_HGLOBAL ? GlobalSize(m.hGlobal) : 0);
    if (m.tymed == TYMED_HGLOBAL) {
      BYTE* p = static_cast<BYTE*>(GlobalLock(m.hGlobal));
      EXPECT_EQ(std::vector<BYTE>(p, p + 22), std::vector<BYTE>(22, 0));  // A has no rectangle
      EXPECT_EQ(p[22], 1);                                                // B is the last of two
      GlobalUnlock(m.hGlobal);
    }
    ReleaseStgMedium(&m);
  };
  DWORD effect = 0;
  for (Thing* o : {group, empty, bare}) Drag(o, DROPEFFECT_COPY, &effect, Over(10, 10));
  // Only the filled group has a descriptor, of 2 * 22 = 44 bytes. The empty group is refused, and
  // so is a plain object without a rectangle.
  EXPECT_EQ(queries, (std::vector<HRESULT>{S_OK, DV_E_FORMATETC, DV_E_FORMATETC}));
  EXPECT_EQ(sizes, (std::vector<size_t>{44, 0, 0}));
}

TEST_F(DropServiceTest, OneEffectDropsWithoutThePopup) {
  Thing* object = MakeThing("Dragged");
  DWORD effect = 0;
  size_t mouseHooksInLoop = 0;
  // The hook count is sampled while the drag is running, since TearDown expects no mouse hook once
  // it is over.
  target->onOver = [&](IDataObject*) { mouseHooksInLoop = QzHookCount(WH_MOUSE); };
  // Two effects are offered, but the target's answer cuts 0x9 down to 0x1. With a single effect
  // left there is nothing to choose, so one drop and no menu follow.
  EXPECT_EQ(Drag(object, DROPEFFECT_COPY | 0x8, &effect,
                 {QzDragStep{POINT{10, 10}, MK_LBUTTON, false}, QzDragStep{POINT{20, 20}, MK_LBUTTON, false},
                  QzDragStep{POINT{30, 40}, 0, false}}),
            S_OK);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
  EXPECT_EQ(target->drops, std::vector<DWORD>{DROPEFFECT_COPY});
  EXPECT_TRUE(QzDriverMenus().empty());
  EXPECT_EQ(mouseHooksInLoop, 1u);
  // The tracked point is where the button was released, not where the drag entered the window.
  EXPECT_EQ(Service()->TrackedPoint().x, 30);
  EXPECT_EQ(Service()->TrackedPoint().y, 40);
  ASSERT_FALSE(app.statusTexts.empty());
  EXPECT_EQ(app.statusTexts.back(), "");
  EXPECT_EQ(Service()->AnnouncedTarget(), nullptr);
}

TEST_F(DropServiceTest, TwoEffectsAskThePopupAtTheReleaseAndDropAgain) {
  appObject->AddProp(0x2000000D, "UserLevel", VT_I2);
  // AddProp has just put the property at the end, so its index is PropCount() - 1.
  appObject->Prop(appObject->PropCount() - 1).value.var.iVal = 200;
  Thing* object = MakeThing("Dragged");
  // Both offered effects pass the mask, which is what makes the service ask.
  target->answer = DROPEFFECT_COPY | 0x8;
  // Item 203 stands for effect 0x8 and item 200 for 0x1. With 0 nothing is chosen.
  struct Case {
    UINT chosen;
    DWORD second;
  } cases[] = {{203, 0x8}, {200, 0x1}, {0, 0}};
  for (const Case& c : cases) {
    target->drops.clear();
    QzDriverChooseMenuItem(c.chosen);
    DWORD effect = 0;
    EXPECT_EQ(Drag(object, DROPEFFECT_COPY | 0x8, &effect, Over(100, 50)), S_OK);
    // The target is dropped on twice: first with both bits, 0x1 | 0x8 = 0x9, then with the chosen
    // effect. A dismissed menu still brings the second drop, with effect 0.
    EXPECT_EQ(target->drops, (std::vector<DWORD>{0x9, c.second}));
    EXPECT_EQ(effect, c.second);
    const QzShownMenu& menu = QzDriverMenus().back();
    // Over(100, 50) releases at (102, 53), and the menu opens 4 further right and down, at (106,
    // 57).
    EXPECT_EQ(menu.x, 102 + 4);  // the release point
    EXPECT_EQ(menu.y, 53 + 4);
    ASSERT_GE(menu.items.size(), 2u);
    EXPECT_EQ(menu.items[0].first, 200u);
    EXPECT_EQ(menu.items[1].first, 203u);
  }
}

TEST_F(DropServiceTest, ErrorsPushedDuringTheDragFailIt) {
  ExpectDriverFailures();
  Thing* object = MakeThing("Dragged");
  target->onOver = [&](IDataObject*) { EH_StackPush(0, "bad", nullptr, 1, 0, 768, 0); };
  // Starts at a value the drag can't give back, so the 0 expected below shows that a failed drag
  // writes the effect.
  DWORD effect = 9;
  EXPECT_EQ(Drag(object, DROPEFFECT_COPY, &effect,
                 {QzDragStep{POINT{10, 10}, MK_LBUTTON, false}, QzDragStep{POINT{11, 11}, MK_LBUTTON, false},
                  QzDragStep{POINT{11, 11}, 0, false}}),
            E_FAIL);
  EXPECT_EQ(effect, 0u);
  // The errors are shown once for the whole drag. Displaying them also clears the stack for the
  // calls that follow.
  EXPECT_EQ(service.displayed, 1);
  // a drag that nothing scripted is cancelled and reported, not failed
  EXPECT_EQ(drop->DODRAGDROP(object, nullptr, 1, &effect), E_INVALIDARG);
  CQZSTDDROPSOURCE source(nullptr);
  // No steps were queued for this drag. It is noted as the one driver failure, yet the call
  // returns S_OK with effect 0.
  EXPECT_EQ(drop->DODRAGDROP(object, &source, 1, &effect), S_OK);
  EXPECT_EQ(effect, 0u);
  EXPECT_EQ(driverFailures.size(), 1u);
}

TEST_F(DropServiceTest, ATargetWhoseWindowGoesDuringTheDropIsStillHeldForTheSecondDrop) {
  Thing* object = MakeThing("Dragged");
  // Two effects are needed here, since only then is there a second drop after the window has gone.
  target->answer = DROPEFFECT_COPY | 0x8;
  target->onDrop = [&](IDataObject*, DWORD*) {
    // The step runs for both drops, and by the second the window no longer exists.
    if (IsWindow(window)) {
      RevokeDragDrop(window);
      DestroyWindow(window);
    }
    return S_OK;
  };
  std::vector<DWORD> log;
  // The log is a local of the test because the target may be destroyed by the end of the drag, and
  // its own list with it.
  target->log = &log;
  target->Release();  // only the registration holds it now
  // Cleared so that TearDown does not release the reference a second time.
  target = nullptr;
  QzDriverChooseMenuItem(200);
  DWORD effect = 0;
  EXPECT_EQ(Drag(object, DROPEFFECT_COPY | 0x8, &effect, Over(10, 10)), S_OK);
  // The first drop removes the registration, the last holder known to the test. That 0x1 still
  // arrives shows the target is kept alive between the two drops.
  EXPECT_EQ(log, (std::vector<DWORD>{0x9, 0x1}));
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(DropServiceTest, TheDesktopRefusesAnObjectWithoutTheDesktopFlag) {
  Thing* plain = MakeThing("Plain");
  Thing* desk = MakeThing("Desk", 0x0800);
  DWORD effect = 5;
  // far from the target window: over the desktop window
  EXPECT_EQ(Drag(plain, DROPEFFECT_COPY, &effect, Over(600, 500)), S_OK);
  EXPECT_EQ(effect, 0u);
  // Collected before the second drag, so it covers the refused one alone: a single default cursor,
  // the one for effect 0.
  std::vector<HCURSOR> defaults;
  for (const QzDragCall& c : QzDragCalls())
    if (c.kind == QzDragCallKind::DefaultCursor) defaults.push_back(c.cursor);
  EXPECT_EQ(defaults, std::vector<HCURSOR>{QzDragDefaultCursor(0)});
  // with the flag the desktop takes a copy: a new page holds it
  EXPECT_EQ(Drag(desk, DROPEFFECT_COPY, &effect, Over(600, 500)), S_OK);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
  ASSERT_EQ(project->Contents().size(), 1u);
  // The project receives the new page, not the dropped object. The copy sits inside the page.
  auto* page = static_cast<Thing*>(project->Contents()[0].content.pObject);
  EXPECT_EQ(page->initCalls, 1);
  // Over(600, 500) releases at (602, 503), and that point reaches the page's INIT as its corner.
  EXPECT_EQ(page->lastInit.left, 602);  // at the drop point
  EXPECT_EQ(page->lastInit.top, 503);
  EXPECT_EQ(page->Contents().size(), 1u);
  EXPECT_FALSE(Service()->DesktopWindow() == nullptr);
  RECT rc{};
  GetWindowRect(Service()->DesktopWindow()->m_hWnd, &rc);
  // Left and right are equal, so the hidden window has no width and lies off the left edge of the
  // screen.
  EXPECT_EQ(rc.left, -20);  // hidden again
  EXPECT_EQ(rc.right, -20);
}

// Drop effects ------------------------------------------------------------------------------

TEST_F(DropWorldTest, DropEffectsOnObjects) {
  struct Case {
    const char* name;
    DWORD objectFlags;
    DWORD effect;
    DWORD createFlags;  // ~0: no context
    bool inContainer;
    BOOL16 result;
    std::function<void(Thing* object, Thing* container, IQzObject* made)> check;
  };
  const std::vector<Case> cases = {
      {"copy goes into the object's container", 0, 0x1, ~0u, true, TRUE,
       [](Thing* o, Thing* c, IQzObject* made) {
         // The container holds the original first, and the copy is appended after it.
         EXPECT_EQ(o->copies, 1);
         ASSERT_EQ(c->Contents().size(), 2u);
         EXPECT_EQ(c->Contents()[1].content.pObject, made);
       }},
      {"derive of a prototype goes into the active project", 0x1, 0x8, ~0u, true, TRUE,
       [this](Thing* o, Thing*, IQzObject* made) {
         // Thing counts copies only in COPY, so 0 shows that the service called DERIVE directly.
         EXPECT_EQ(o->copies, 0);
         ASSERT_EQ(project->Contents().size(), 1u);
         EXPECT_EQ(project->Contents()[0].content.pObject, made);
       }},
      {"without a container the copy fails", 0, 0x1, ~0u, false, FALSE, nullptr},
      {"flag 0x8 makes a page that receives the copy and is created", 0, 0x11, 0x8, false, TRUE,
       [this](Thing*, Thing*, IQzObject* made) {
         // Effect 0x11 joins copy (0x1) and create (0x10). The object is in no container, so the
         // new page takes the copy, and the page itself goes into the active project.
         ASSERT_EQ(project->Contents().size(), 1u);
         auto* page = static_cast<Thing*>(project->Contents()[0].content.pObject);
         EXPECT_EQ(page->Contents().size(), 1u);
         EXPECT_EQ(page->initCalls, 1);
         EXPECT_EQ(page->editCalls, 1);
         BOOL16 shown = FALSE;
         EXPECT_TRUE(GETPROPBOOLVAL(page, QzMemberId(0x30000010), &shown) && shown);
         // DERIVE gave the copy a rectangle of 40 by 30 at (0, 0). Finding 100 and 300 here shows
         // that it was replaced by the one PageClass gave the page.
         tagQZDEVRECT rc{};
         EXPECT_TRUE(GETPROPQZDEVRECTVAL(made, QZID_DEVRECT, &rc));
         EXPECT_EQ(rc.x, 100);  // the page's rectangle
         EXPECT_EQ(rc.width, 300);
       }},
      {"create in place initialises and edits", 0x4000, 0x10, ~0u, true, TRUE,
       [](Thing* o, Thing*, IQzObject* made) {
         // Nothing new is made, so the out pointer is set to null although the call succeeds.
         EXPECT_EQ(made, nullptr);
         EXPECT_EQ(o->initCalls, 1);
         EXPECT_EQ(o->editCalls, 1);
       }},
      {"create without 0x4000 only edits", 0, 0x10, ~0u, true, TRUE,
       [](Thing* o, Thing*, IQzObject*) {
         EXPECT_EQ(o->initCalls, 0);
         EXPECT_EQ(o->editCalls, 1);
       }},
      {"inspect", 0, 0x20, ~0u, true, TRUE, [](Thing* o, Thing*, IQzObject*) { EXPECT_EQ(o->inspects, 1); }},
      {"assign an action", 0, 0x00040000, ~0u, true, TRUE,
       [this](Thing* o, Thing*, IQzObject*) {
         ASSERT_EQ(lang.assigned.size(), 1u);
         EXPECT_EQ(lang.assigned[0].first, o);
       }},
      {"edit code of an object without methods does nothing and succeeds", 0, 0x00080000, ~0u, true, TRUE, nullptr},
      {"move has no action", 0, 0x2, ~0u, true, TRUE,
       [](Thing* o, Thing* c, IQzObject*) {
         EXPECT_EQ(c->Contents().size(), 1u);
         EXPECT_EQ(o->editCalls, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The project and the language service are shared by all the cases, so what an earlier case
    // left would spoil the counts.
    project->Contents().clear();
    lang.assigned.clear();
    Thing* container = MakeThing("Container");
    Thing* object = MakeThing("Object", c.objectFlags);
    if (c.inContainer) container->AddContent(object);
    if (c.objectFlags & 0x1) object->isPrototype_ = true;
    // True only for the case that must fail. Without a container, a page request or an active
    // project, the copy has nowhere to go. The project is put back at the end of each round.
    if (!c.inContainer && !(c.objectFlags & 0x1) && c.createFlags == ~0u) app.active.erase(QZCLASS_ACTIVEPROJECT);
    tagQZCREATECONTEXT create{c.createFlags, 0};
    tagQZINITCONTEXT init{};
    // An invalid non-null pointer, never followed: a null afterwards proves that the call wrote
    // the result.
    IQzObject* made = reinterpret_cast<IQzObject*>(1);
    EXPECT_EQ(drop->DODROPEFFECT(object, c.effect, c.createFlags == ~0u ? nullptr : &create, &init, &made), c.result);
    if (!c.result) {
      EXPECT_EQ(made, nullptr);
    }
    if (c.check) c.check(object, container, made);
    app.active[QZCLASS_ACTIVEPROJECT] = project;
  }
}

TEST_F(DropWorldTest, APlaceWithoutSizeKeepsItsCornerAndTakesTheObjectsSize) {
  Thing* object = MakeThing("Object", 0x4000);
  AddDevRect(object, 0x30000120, 7, 9, 40, 30);
  MakeThing("Container")->AddContent(object);
  // A place without size takes the object's 40 by 30: from (50, 60) it reaches 50 + 40 = 90 and 60
  // + 30 = 90. With both corners at 0 it starts at the object's own (7, 9) and ends at (47, 39).
  struct Case {
    LONG l, t, r, b;
    RECT want;
  } cases[] = {{50, 60, 50, 60, {50, 60, 90, 90}},  // the desktop's (x, y, x, y)
               {0, 0, 0, 0, {7, 9, 47, 39}},        // both 0: the object's corner
               {5, 5, 25, 35, {5, 5, 25, 35}}};     // a full rectangle stays
  for (const Case& c : cases) {
    tagQZINITCONTEXT init{};
    init.left = c.l, init.top = c.t, init.right = c.r, init.bottom = c.b;
    // Effect 0x10 reaches INIT only because the object has flag 0x4000. Without it lastInit would
    // stay unset.
    EXPECT_TRUE(drop->DODROPEFFECT(object, 0x10, nullptr, &init, nullptr));
    EXPECT_EQ(object->lastInit.left, c.want.left);
    EXPECT_EQ(object->lastInit.top, c.want.top);
    EXPECT_EQ(object->lastInit.right, c.want.right);
    EXPECT_EQ(object->lastInit.bottom, c.want.bottom);
  }
  // no rectangle of its own: the default page rectangle
  Thing* bare = MakeThing("Bare", 0x4000);
  MakeThing("Container")->AddContent(bare);
  tagQZINITCONTEXT init{};
  EXPECT_TRUE(drop->DODROPEFFECT(bare, 0x10, nullptr, &init, nullptr));
  tagQZDEVRECT page{};
  GETDEFAULTPAGERECT(&page);
  // An all-zero place falls back to the page's corner as well as its size when the object has no
  // rectangle to offer.
  EXPECT_EQ(bare->lastInit.left, page.x);
  EXPECT_EQ(bare->lastInit.right - bare->lastInit.left, page.width);
}

TEST_F(DropWorldTest, AFailedInitDeletesWhatWasMade) {
  // INIT can fail in two ways: it returns FALSE, or it returns TRUE but leaves a value in
  // createValue. Both must undo the drop.
  for (bool leavesValue : {false, true}) {
    project->Contents().clear();
    Thing* object = MakeThing("Object");
    object->failInit = !leavesValue;
    object->initLeavesValue = leavesValue;
    // Set on the class as well, because the page is derived from it and takes over its failure
    // mode.
    pageClass->failInit = !leavesValue;
    pageClass->initLeavesValue = leavesValue;
    tagQZCREATECONTEXT create{0x8, 0};
    IQzObject* made = reinterpret_cast<IQzObject*>(1);
    // No init context is passed, yet INIT writes to one in the second round, so the service has to
    // supply its own.
    EXPECT_FALSE(drop->DODROPEFFECT(object, 0x11, &create, nullptr, &made));
    EXPECT_EQ(made, nullptr);
    EXPECT_TRUE(project->Contents().empty()) << "the page was deleted again";
  }
}

// Cursors ---------------------------------------------------------------------------------

std::vector<BYTE> Masks(HCURSOR c) {
  ICONINFO info{};
  // A monochrome cursor keeps both masks in one bitmap, the AND mask above the XOR mask. Each has
  // 32 rows of 4 bytes, so bytes 0 to 127 are AND and 128 to 255 are XOR.
  std::vector<BYTE> bits(256);
  if (!GetIconInfo(c, &info)) return {};
  GetBitmapBits(info.hbmMask, 256, bits.data());
  // GetIconInfo creates this bitmap for the caller, who has to delete it.
  DeleteObject(info.hbmMask);
  return bits;
}

TEST_F(DropWorldTest, MergedCursorsShowTheSecondInTheLowerRightQuadrant) {
  HCURSOR a = 0, b = 0;
  service.LOADCURSOR(0x11, &a);
  service.LOADCURSOR(0x22, &b);
  HCURSOR same = 0, merged = 0;
  // Merging a cursor with itself changes no bits but still gives a new cursor, which is destroyed
  // on its own below.
  ASSERT_TRUE(drop->MERGECURSORS(a, a, &same));
  EXPECT_EQ(Masks(same), Masks(a));
  ASSERT_TRUE(drop->MERGECURSORS(a, b, &merged));
  std::vector<BYTE> m = Masks(merged);
  // The XOR half starts at byte 128. Each byte covers 8 pixels, so byte 2 begins at x = 16, and
  // the second cursor shows only where x and y are both 16 or more.
  for (int row = 0; row < 32; ++row)
    for (int byte = 0; byte < 4; ++byte)
      EXPECT_EQ(m[size_t(128 + row * 4 + byte)], (row >= 16 && byte >= 2) ? 0x22 : 0x11) << row << " " << byte;
  QzCursorInfo info{};
  QzGetCursorInfo(merged, &info);
  EXPECT_EQ(info.hotX, 3);  // the first cursor's hot spot
  EXPECT_EQ(info.hotY, 4);
  DestroyCursor(merged);
  EXPECT_FALSE(drop->MERGECURSORS(a, 0, &merged));
  // A failed merge clears the result, so the handle destroyed just above is not left in it.
  EXPECT_EQ(merged, HCURSOR(0));
  for (HCURSOR c : {a, b, same}) DestroyCursor(c);
  // an object without a cursor of its own gets the default one, loaded once
  HCURSOR first = 0, second = 0;
  Thing* object = MakeThing("Object");
  // The object's cursor is 0, so its GETCURSOR answers FALSE and the service falls back to loading
  // 8106.
  EXPECT_TRUE(drop->CREATEOBJECTCURSOR(QzNameOrId(WORD(8102)), object, &first));
  EXPECT_TRUE(drop->CREATEOBJECTCURSOR(QzNameOrId(WORD(8101)), nullptr, &second));
  // The first two loads are the test's own. The first request loads 8102 and the default 8106. The
  // second has no object, so it loads just 8101.
  EXPECT_EQ(service.cursorsLoaded, (std::vector<WORD>{0x11, 0x22, 8102, 8106, 8101}));
  // The last byte of row 31 lies in the lower right quadrant, where the object's cursor shows.
  // Byte 128 is the top left corner and keeps the effect's cursor.
  EXPECT_EQ(Masks(first)[128 + 31 * 4 + 3], 8106 & 0xFF);
  EXPECT_EQ(Masks(first)[128], 8102 & 0xFF);
  DestroyCursor(first);
  DestroyCursor(second);
}

TEST_F(DropWorldTest, TheServicesCursorResourcesAreMonochrome32By32) {
  HINSTANCE res = INTGetLibHandle("qzobsres");
  ASSERT_NE(res, HINSTANCE(0));
  for (WORD id = 8100; id <= 8107; ++id) {
    // LoadCursor hands out a shared cursor, which the caller must not destroy.
    HCURSOR c = LoadCursor(res, MAKEINTRESOURCE(id));
    ASSERT_NE(c, HCURSOR(0)) << id;
    EXPECT_EQ(Masks(c).size(), 256u) << id;
  }
}

// Draw-target registrations and the mouse tracker ---------------------------------------------

TEST_F(DropWorldTest, DrawTargetsAreKeptUnderIdsInTwoWindowProperties) {
  HWND w = CreateWindow("STATIC", "w", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  CQZSTDDRAWTARGET t(nullptr);
  EXPECT_TRUE(drop->REGISTERDRAGDRAW(w, &t));
  // A 32-bit id is split over two properties of 16 bits each: 0x00012345 would be stored as Hi
  // 0x0001 and Lo 0x2345.
  DWORD id = DWORD(GetProp(w, "IQzDrawTargetHi")) << 16 | DWORD(GetProp(w, "IQzDrawTargetLo"));
  EXPECT_NE(id, 0u);
  // The window does not keep the target alive, so the target's owner has to revoke it or destroy
  // the window first.
  EXPECT_EQ(t.m_cRef, 0u);  // no reference taken
  EXPECT_EQ(Service()->DrawTargetOf(w), &t);
  // properties that name an id not issued for the window are no target
  SetProp(w, "IQzDrawTargetLo", HANDLE(LOWORD(id) + 1));
  EXPECT_EQ(Service()->DrawTargetOf(w), nullptr);
  // Revoking works although the low half was just altered, and it removes the properties. The
  // second call finds nothing and returns FALSE.
  EXPECT_TRUE(drop->REVOKEDRAGDRAW(w));
  EXPECT_EQ(GetProp(w, "IQzDrawTargetHi"), HANDLE(0));
  EXPECT_FALSE(drop->REVOKEDRAGDRAW(w));
  EXPECT_FALSE(drop->REGISTERDRAGDRAW(HWND(0x7777), &t));
  // a window that goes without revoking leaves no target behind
  EXPECT_TRUE(drop->REGISTERDRAGDRAW(w, &t));
  // The id issued for this registration has to go with the window too, as TearDown counts the ids
  // still issued.
  DestroyWindow(w);
  EXPECT_EQ(Service()->DrawTargetOf(w), nullptr);
}

TEST_F(DropWorldTest, TheTrackerShowsTheCursorOnlyWhenItHidIt) {
  EXPECT_TRUE(drop->SETMOUSETRACKER(0));
  EXPECT_FALSE(drop->SETMOUSETRACKER(0));  // one at a time
  EXPECT_TRUE(drop->CLEARMOUSETRACKER());
  // ShowCursor returns the new count, so -1 means it stood at 0 before. The TRUE call after it
  // undoes the probe.
  EXPECT_EQ(ShowCursor(FALSE), -1);  // unchanged by the pair
  ShowCursor(TRUE);
  EXPECT_TRUE(drop->SETMOUSETRACKER(0, POINT{0, 0}, TRUE));
  // With the third argument TRUE the tracker has already lowered the count to -1, so the probe
  // reads -2. Clearing the tracker has to give back exactly that one step.
  EXPECT_EQ(ShowCursor(FALSE), -2);
  ShowCursor(TRUE);
  EXPECT_TRUE(drop->CLEARMOUSETRACKER());
  EXPECT_EQ(ShowCursor(FALSE), -1);
  ShowCursor(TRUE);
  EXPECT_FALSE(drop->CLEARMOUSETRACKER());
}

}  // namespace
