// Drag-draw through the screen-point input, the verb popup and its
// commands, and the desktop's drop and draw targets.
#include <functional>

#include "comimpl.h"
#include "drop_data.h"
#include "drop_world.h"
#include "stubs.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {

using namespace dropworld;

// An object with member tables of its own (properties with definitions,
// methods and events), for the popup's member items.
class MemberThing : public Thing {
 public:
  explicit MemberThing(const std::string& name) : Thing(name) {}
  using Thing::ITEMGET;
  using Thing::ITEMGETDEF;
  using Thing::ITEMINDEX;
  using Thing::ITEMSET;
  struct Member {
    tagQZMEMBERDEF def{};
    std::string name;
    tagQZMEMBER value{};
  };
  std::vector<Member> members[3];  // properties, methods, events
  WORD runMode = 0;
  std::vector<std::pair<WORD, VARIANT>> sets;

  static int Slot(WORD kind) { return (kind & QZKIND_PROPERTY) ? 0 : (kind & QZKIND_METHOD) ? 1 : (kind & QZKIND_EVENT) ? 2 : -1; }
  Member& Add(WORD kind, LONG id, const char* name, WORD defFlags, DWORD propFlags = 0, VARTYPE vt = VT_EMPTY) {
    auto& list = members[Slot(kind)];
    list.emplace_back();
    Member& m = list.back();
    m.name = name;
    m.def.wFlags = defFlags;
    m.def.head.lMemberId = id;
    if (kind == QZKIND_PROPERTY) m.def.prop.dwValidation = propFlags, m.def.prop.vt = vt;
    m.value.prop.var.vt = vt;
    return m;
  }
  void Fix() {  // names point into the members once the tables stop growing
    for (auto& list : members)
      for (Member& m : list) m.def.prop.pszName = m.def.method.pszName = const_cast<char*>(m.name.c_str());
  }
  WORD GETRUNMODE() override { return runMode; }
  WORD ITEMGETCOUNT(WORD kind) override {
    int s = Slot(kind);
    return s < 0 ? Thing::ITEMGETCOUNT(kind) : WORD(members[s].size());
  }
  BOOL16 ITEMINDEX(WORD kind, QzMemberId id, WORD* index) override {
    int s = Slot(kind);
    if (s < 0) return FALSE;
    for (WORD i = 0; i < members[s].size(); ++i)
      if (members[s][i].def.head.lMemberId == id.value) return *index = i, TRUE;
    return FALSE;
  }
  BOOL16 ITEMINDEX(WORD kind, QzNameOrId name, WORD* index) override {
    int s = Slot(kind);
    if (s < 0 || !name.text()) return FALSE;
    for (WORD i = 0; i < members[s].size(); ++i)
      if (members[s][i].name == name.text()) return *index = i, TRUE;
    return FALSE;
  }
  BOOL16 ITEMGETDEF(WORD kind, WORD index, tagQZMEMBERDEF** def) override {
    int s = Slot(kind);
    if (s < 0 || index >= members[s].size()) return FALSE;
    *def = &members[s][index].def;
    return TRUE;
  }
  BOOL16 ITEMGET(WORD kind, WORD index, tagQZMEMBER** member) override {
    int s = Slot(kind);
    if (s != 0 || index >= members[0].size()) return FALSE;
    *member = &members[0][index].value;
    return TRUE;
  }
  BOOL16 ITEMSET(WORD kind, WORD index, tagQZMEMBER* member) override {
    if (Slot(kind) != 0 || index >= members[0].size()) return FALSE;
    sets.emplace_back(kind, member->prop.var);
    members[0][index].value.prop.var = member->prop.var;
    return TRUE;
  }
};

struct EnumValidator : fakes::StubQzValidate {
  HRESULT QUERYINTERFACE(REFIID, void** out) override { return *out = nullptr, E_NOINTERFACE; }
  ULONG ADDREF() override { return 1; }
  ULONG RELEASE() override { return 1; }
  char a[4] = "Low", b[5] = "High";
  LPSTR texts[2] = {a, b};
  std::vector<LONG> inspected;
  BOOL16 GETSTRINGLIST(LPSTR** out, WORD* count) override { return *out = texts, *count = 2, TRUE; }
  BOOL16 INSPECT(IQzObject*, QzMemberId id) override { return inspected.push_back(id.value), TRUE; }
};

struct Invoked final : QzComObject<Invoked, QzInterface<IDispatch, IID_IDispatch>> {
  std::vector<std::pair<DISPID, WORD>> calls;
  HRESULT GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    EXPECT_EQ(lcid, 0x0800u);
    EXPECT_EQ(p->cArgs, 0u);
    calls.emplace_back(id, flags);
    return S_OK;
  }
};

struct CodeEditor : fakes::Uncounted<IQzCodeModuleEditor> {
  std::vector<std::string> pasted;
  BOOL16 REGISTER(IQzObject*) override { return TRUE; }
  BOOL16 PASTETEXT(LPCSTR text) override { return pasted.push_back(text), TRUE; }
  BOOL16 RESERVED5() override { return FALSE; }
  BOOL16 BUILDCODE(IQzObject*, WORD) override { return TRUE; }
  BOOL16 UNREGISTER(IQzObject*) override { return TRUE; }
  BOOL16 NEEDSBRACKETS(LPCSTR) override { return FALSE; }
  BOOL16 RESERVED9() override { return FALSE; }
  BOOL16 PROJECTLOADED(IQzObject*) override { return TRUE; }
};

class VerbTest : public DropWorldTest {
 protected:
  void SetUp() override {
    DropWorldTest::SetUp();
    level = appObject->AddProp(0x2000000D, "UserLevel", VT_I2);
    SetLevel(200);
  }
  void SetLevel(SHORT v) { appObject->Prop(level).value.var.iVal = v; }
  MemberThing* MakeMembers(DWORD flags = 0) {
    auto t = std::make_unique<MemberThing>("Members");
    t->flags_ = flags;
    MemberThing* raw = t.get();
    fakes::TheArena().objects.push_back(std::move(t));
    return raw;
  }
  // The popup's items for the effects and the object; nothing is chosen.
  std::vector<UINT> Items(DWORD effects, IQzObject* object, DWORD* chosen = nullptr, POINT pt = POINT{100, 100}) {
    size_t before = QzDriverMenus().size();
    QzDriverChooseMenuItem(0);
    DWORD e = effects;
    EXPECT_TRUE(drop->VERBPOPUP(&e, 0, pt, object));
    if (chosen) *chosen = e;
    if (QzDriverMenus().size() == before) return {};
    std::vector<UINT> ids;
    for (auto& [id, text] : QzDriverMenus().back().items) ids.push_back(id);
    return ids;
  }
  WORD level = 0;
};

TEST_F(VerbTest, EffectsShownByUserLevelKindAndMembers) {
  MemberThing* plain = MakeMembers();
  MemberThing* withEvents = MakeMembers();
  withEvents->Add(QZKIND_EVENT, 0x50, "Click", 0);
  withEvents->Add(QZKIND_METHOD, 0x60, "Run", 0);
  withEvents->Fix();
  MemberThing* prototype = MakeMembers(0x1);
  prototype->Add(QZKIND_EVENT, 0x50, "Click", 0);
  prototype->Fix();
  const DWORD all = 0x1 | 0x8 | 0x10 | 0x00040000 | 0x00080000 | 0x80000000u;
  struct Case {
    const char* name;
    SHORT level;
    IQzObject* object;
    std::vector<UINT> items;
  } cases[] = {
      {"a user loses derive, edit code and assign", 100, withEvents, {200, 204}},
      {"a developer keeps all for an object with events", 200, withEvents, {200, 203, 204, 218, 219, 0}},
      {"no events: no assign; no methods either: no edit code", 200, plain, {200, 203, 204, 0}},
      {"a prototype loses assign and edit code", 200, prototype, {200, 203, 204, 0}},
      {"no object: only the user level counts", 200, nullptr, {200, 203, 204, 218, 219}},
  };
  for (const Case& c : cases) {
    SetLevel(c.level);
    std::vector<UINT> got = Items(all, c.object);
    // the developer submenu (id 0) stands after the verbs in design mode
    EXPECT_EQ(got, c.items) << c.name;
  }
}

TEST_F(VerbTest, ALinkObjectShowsItsTarget) {
  MemberThing* target = MakeMembers();
  target->Add(QZKIND_METHOD, 0x70, "Refresh", 0x0100);
  target->Fix();
  MemberThing* link = MakeMembers(0x0200);
  auto& held = link->Add(QZKIND_PROPERTY, 0x20000002, "Target", 0, 0, VT_UNKNOWN);
  link->Fix();
  held.value.prop.bKind = QZVK_OBJECT;
  held.value.prop.var.punkVal = static_cast<IQzObject*>(target);
  // the link's own members would be its property; the target's method shows
  EXPECT_EQ(Items(0x1, link), (std::vector<UINT>{200, 0, 0, 1501}));
}

TEST_F(VerbTest, RunModeObjectsMayHideThePopup) {
  MemberThing* object = MakeMembers();
  object->Add(QZKIND_PROPERTY, 0x28000140, "ShowPopup", 0, 0, VT_BOOL);
  object->Fix();
  object->runMode = 1;
  DWORD chosen = 0x9;
  EXPECT_TRUE(drop->VERBPOPUP(&chosen, 0, POINT{5, 5}, object));
  EXPECT_EQ(chosen, 0u);
  EXPECT_TRUE(QzDriverMenus().empty());
  object->members[0][0].value.prop.var.boolVal = VARIANT_TRUE;
  EXPECT_EQ(Items(0x9, object), (std::vector<UINT>{200, 203}));  // run mode: no developer names
}

TEST_F(VerbTest, MembersFollowTheVerbsWithSeparators) {
  EnumValidator validator;
  MemberThing* object = MakeMembers();
  object->Add(QZKIND_METHOD, 0x70, "Refresh", 0x0100);
  object->Add(QZKIND_METHOD, 0x71, "Hidden", 0x0200);  // run mode only
  object->Add(QZKIND_PROPERTY, 0x80, "Visible", 0x0100, 0, VT_BOOL).value.prop.var.boolVal = VARIANT_TRUE;
  object->Add(QZKIND_PROPERTY, 0x81, "Colour", 0x0100, 0x8000, VT_I4).def.prop.pValidate = &validator;
  object->Add(QZKIND_PROPERTY, 0x82, "Size", 0x0100, 0x0002, VT_I2).def.prop.pValidate = &validator;
  object->members[0][2].value.prop.var.iVal = 1;
  object->Fix();
  std::vector<UINT> got = Items(0x1, object);
  // copy, developer names, separator, Refresh, separator, Visible, Colour..., Size (submenu)
  EXPECT_EQ(got, (std::vector<UINT>{200, 0, 0, 1501, 0, 1003, 1004, 0}));
  const QzShownMenu& menu = QzDriverMenus().back();
  EXPECT_EQ(menu.items[6].second, "Colour...");
  EXPECT_TRUE(menu.itemFlags[5] & MF_CHECKED);
  ASSERT_EQ(menu.submenus.size(), 2u);
  EXPECT_EQ(menu.submenus[1].position, 7);
  EXPECT_EQ(menu.submenus[1].items[1], (std::pair<UINT, std::string>{2001, "High"}));
  EXPECT_TRUE(menu.submenus[1].itemFlags[1] & MF_CHECKED);
  EXPECT_TRUE(menu.itemFlags[2] & MF_SEPARATOR);
  // the developer names are the object's three lines
  EXPECT_EQ(menu.submenus[0].items[0].first, 2501u);

  // commands: the boolean turns off, the enumerated value is set through its submenu
  Invoked* dispatch = new Invoked();
  object->dispatch = dispatch;
  DWORD e = 0x1;
  for (UINT id : {1003u, 2000u, 1501u, 1004u}) {
    QzDriverChooseMenuItem(id);
    e = 0x1;
    drop->VERBPOPUP(&e, 0, POINT{10, 10}, object);
    EXPECT_EQ(e, 0u);
  }
  ASSERT_EQ(object->sets.size(), 2u);
  EXPECT_EQ(object->sets[0].first, 0x0801);
  EXPECT_EQ(object->sets[0].second.vt, VT_BOOL);
  EXPECT_EQ(object->sets[0].second.boolVal, VARIANT_FALSE);
  EXPECT_EQ(object->sets[1].second.vt, VT_I2);
  EXPECT_EQ(object->sets[1].second.iVal, 0);
  EXPECT_EQ(dispatch->calls, (std::vector<std::pair<DISPID, WORD>>{{0x70, WORD(DISPATCH_METHOD)}}));
  EXPECT_EQ(validator.inspected, std::vector<LONG>{0x81});
  object->dispatch = nullptr;
  dispatch->Release();
}

TEST_F(VerbTest, ThePopupMemberListHandsOutTheChosenMembersId) {
  MemberThing* object = MakeMembers();
  object->Add(QZKIND_PROPERTY, 0x80, "Left", 0);
  object->Add(QZKIND_PROPERTY, 0x81, "Top", 0);
  object->Add(QZKIND_METHOD, 0x90, "Refresh", 0);
  object->Add(QZKIND_EVENT, 0xA0, "Click", 0);
  object->Add(QZKIND_EVENT, 0xA1, "Unknown", 0);
  object->Fix();
  tagQZMEMBERDEF clicked{};
  char clickName[] = "Click";
  clicked.head.lMemberId = 0xA0;
  clicked.method.pszName = clickName;
  lang.eventDefs[0xA0] = &clicked;
  struct Case {
    WORD kind;
    int row;
    std::vector<std::string> rows;
    BOOL16 result;
    LONG id;
  } cases[] = {{QZKIND_PROPERTY, 1, {"Left", "Top"}, TRUE, 0x81},
               {QZKIND_METHOD, 0, {"Refresh"}, TRUE, 0x90},
               {QZKIND_EVENT, 0, {"Click"}, TRUE, 0xA0},  // the language service does not know the other
               {QZKIND_PROPERTY, -1, {"Left", "Top"}, FALSE, -1}};
  for (const Case& c : cases) {
    std::vector<std::string> rows;
    QzDriverOnDialog(QZPOPUPLIST_TEMPLATE, 0, [&](QzDialogUser& u) {
      rows = u.items(QZPOPUPLIST_LIST);
      if (c.row < 0) {
        u.pressEscape();
        return;
      }
      u.selectRow(QZPOPUPLIST_LIST, c.row);
      u.pressEnter();
    });
    QzMemberId id = QZMEMBERID_NONE;
    EXPECT_EQ(drop->POPUPMEMBERLIST(object, c.kind, &id), c.result);
    EXPECT_EQ(id.value, c.id);
    EXPECT_EQ(rows, c.rows);
  }
  QzMemberId id = QZMEMBERID_NONE;
  EXPECT_FALSE(drop->POPUPMEMBERLIST(object, QZKIND_CONTENT, &id));
}

TEST_F(VerbTest, AtMost500MembersSoIdsNeverReachTheMethods) {
  MemberThing* object = MakeMembers();
  for (LONG i = 0; i < 600; ++i) object->Add(QZKIND_PROPERTY, 0x1000 + i, "P", 0x0100);
  object->Fix();
  std::vector<UINT> ids = Items(0x1, object);
  size_t properties = 0;
  for (UINT id : ids) {
    EXPECT_LT(id, 1500u);
    properties += id >= 1000;
  }
  EXPECT_EQ(properties, 500u);
}

TEST_F(VerbTest, ThePopupSitsRightOfThePointUnlessFarRight) {
  for (LONG x : {100L, 767L, 768L, 1000L}) {
    Items(0x9, nullptr, nullptr, POINT{x, 50});
    const QzShownMenu& m = QzDriverMenus().back();
    bool right = x >= 768;
    EXPECT_EQ(m.x, right ? x - 4 : x + 4) << x;
    EXPECT_EQ(bool(m.flags & TPM_RIGHTALIGN), right) << x;
    EXPECT_EQ(m.y, 54);
    ASSERT_TRUE(m.hasExclude);
    EXPECT_EQ(m.exclude.left, x - 20);
    EXPECT_EQ(m.exclude.bottom, 70);
  }
}

TEST_F(VerbTest, ADeveloperNameIsCopiedAndHandedToTheCodeModule) {
  CodeEditor editor;
  Thing* codeClass = MakeThing("CodeModule");
  codeClass->interfaces[fakes::FakeObject::Key(IID_IQzCodeModuleEditor)] = &editor;
  names.byId[QZCLASS_CODEMODULE] = codeClass;
  MemberThing* object = MakeMembers();
  object->Fix();
  QzDriverChooseMenuItem(2501);
  DWORD e = 0x1;
  EXPECT_TRUE(drop->VERBPOPUP(&e, 0, POINT{10, 10}, object));
  ASSERT_EQ(editor.pasted.size(), 1u);
  EXPECT_EQ(editor.pasted[0], "Members");
  ASSERT_TRUE(OpenClipboard(0));
  HANDLE text = GetClipboardData(CF_TEXT);
  ASSERT_NE(text, HANDLE(0));
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(text)), "Members");
  GlobalUnlock(text);
  CloseClipboard();
}

TEST(PickLine, LinesOfAText) {
  std::string line;
  struct Case {
    const char* text;
    size_t j;
    bool found;
    const char* line;
  } cases[] = {{"a\nb\nc", 0, true, "a"}, {"a\nb\nc", 2, true, "c"}, {"a\nb\nc", 3, false, ""},
               {"a\nb\n", 2, false, ""},   {"", 0, false, ""},        {"one", 0, true, "one"}};
  for (const Case& c : cases) {
    line.clear();
    EXPECT_EQ(QzPickLine(c.text, c.j, &line), c.found) << c.text << " " << c.j;
    if (c.found) {
      EXPECT_EQ(line, c.line);
    }
  }
}

// Drag-draw -----------------------------------------------------------------------------------

class RecordingDraw : public CQZSTDDRAWTARGET {
 public:
  RecordingDraw() : CQZSTDDRAWTARGET(nullptr) {}
  DWORD enterAnswer = 0x9, startAnswer = 0x9, endAnswer = ~0u;
  BOOL16 endResult = TRUE;
  std::vector<std::string> calls;
  std::vector<RECT> ends;
  std::vector<DWORD> endEffects;
  BOOL16 DRAWENTER(IQzObject* o, DWORD f, POINT p, DWORD* e) override {
    calls.push_back("enter");
    *e &= enterAnswer;
    return CQZSTDDRAWTARGET::DRAWENTER(o, f, p, e);
  }
  BOOL16 DRAWSTART(IQzObject* o, DWORD f, POINT p, DWORD* e) override {
    calls.push_back("start");
    *e &= startAnswer;
    return CQZSTDDRAWTARGET::DRAWSTART(o, f, p, e);
  }
  BOOL16 DRAWMOVE(DWORD f, POINT p, DWORD* e) override {
    calls.push_back("move");
    return CQZSTDDRAWTARGET::DRAWMOVE(f, p, e);
  }
  BOOL16 DRAWEND(DWORD, RECT* rc, DWORD* e) override {
    calls.push_back("end");
    ends.push_back(*rc);
    endEffects.push_back(*e);
    if (endAnswer != ~0u) *e &= endAnswer;
    return endResult;
  }
};

class DragDrawTest : public VerbTest {
 protected:
  void SetUp() override {
    VerbTest::SetUp();
    window = CreateWindow("STATIC", "w", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, 0, 0, 0, nullptr);
    ASSERT_TRUE(drop->REGISTERDRAGDRAW(window, &target));
    object = MakeThing("Drawn");
    AddDevRect(object, 0x30000120, 0, 0, 40, 30);
  }
  void TearDown() override {
    drop->REVOKEDRAGDRAW(window);
    DestroyWindow(window);
    VerbTest::TearDown();
  }
  void At(LONG x, LONG y, UINT msg) { QzDriverMouseAt(POINT{x, y}, msg, msg == WM_LBUTTONDOWN ? MK_LBUTTON : 0); }
  HWND window = 0;
  RecordingDraw target;
  Thing* object = nullptr;
};

TEST_F(DragDrawTest, EnteringAWindowShowsTheAllowedOrRefusedCursor) {
  ASSERT_TRUE(drop->DODRAGDRAW(object, 0x9));
  CQzDragDrawWnd* w = Service()->DragDrawWindow();
  EXPECT_EQ(GetCapture(), w->m_hWnd);
  EXPECT_EQ(QzHookCount(WH_KEYBOARD), 1u);
  At(10, 10, WM_MOUSEMOVE);
  EXPECT_EQ(GetCursor(), w->m_hcurAllowedMerged);
  At(12, 12, WM_MOUSEMOVE);  // same window: asked once
  EXPECT_EQ(target.calls, std::vector<std::string>{"enter"});
  target.enterAnswer = 0;
  At(500, 500, WM_MOUSEMOVE);  // the desktop: this object lacks the desktop flag
  EXPECT_EQ(GetCursor(), w->m_hcurRefusedMerged);
  At(20, 20, WM_MOUSEMOVE);
  EXPECT_EQ(GetCursor(), w->m_hcurRefusedMerged);
  QzDriverKey(window, VK_ESCAPE);  // Escape ends it without a DRAWEND
  EXPECT_EQ(w->m_bState, 0);
  EXPECT_EQ(GetCapture(), HWND(0));
  EXPECT_EQ(QzHookCount(WH_KEYBOARD), 0u);
  EXPECT_EQ(std::count(target.calls.begin(), target.calls.end(), "end"), 0);
  EXPECT_EQ(GetCursor(), LoadCursor(0, IDC_ARROW));
}

TEST_F(DragDrawTest, ARefusedStartBeepsAndTheReleaseOnlyEnds) {
  target.startAnswer = 0;
  size_t beeps = QzGetBeepLog().size();
  drop->DODRAGDRAW(object, 0x9);
  At(50, 50, WM_LBUTTONDOWN);
  EXPECT_EQ(QzGetBeepLog().size(), beeps + 1);
  At(90, 90, WM_MOUSEMOVE);
  At(90, 90, WM_LBUTTONUP);
  EXPECT_EQ(target.calls, (std::vector<std::string>{"start", "move"}));
  EXPECT_EQ(Service()->DragDrawWindow()->m_bState, 0);
}

TEST_F(DragDrawTest, AClickTakesTheObjectsSizeAndTwoEffectsAskThePopup) {
  drop->DODRAGDRAW(object, 0x9);
  QzDriverChooseMenuItem(203);
  At(50, 60, WM_LBUTTONDOWN);
  At(52, 63, WM_MOUSEMOVE);
  At(53, 64, WM_LBUTTONUP);
  ASSERT_EQ(target.ends.size(), 2u);
  EXPECT_EQ(target.ends[0].left, 50);
  EXPECT_EQ(target.ends[0].top, 60);
  EXPECT_EQ(target.ends[0].right, 90);  // the object's own 40 x 30
  EXPECT_EQ(target.ends[0].bottom, 90);
  EXPECT_EQ(target.endEffects, (std::vector<DWORD>{0x9, 0x8}));
  EXPECT_EQ(QzDriverMenus().back().x, 57);
  // the rectangle was drawn twice per position as two nested focus rectangles
  size_t focus = 0;
  for (const std::string& r : QzGetWindowRecord(window)) focus += r.rfind("DrawFocusRect", 0) == 0;
  EXPECT_EQ(focus % 2, 0u);
  EXPECT_GE(focus, 4u);
}

TEST_F(DragDrawTest, AFailedEndShowsTheErrors) {
  target.endResult = FALSE;
  drop->DODRAGDRAW(object, 0x1);
  At(10, 10, WM_LBUTTONDOWN);
  At(80, 90, WM_MOUSEMOVE);
  At(80, 90, WM_LBUTTONUP);
  ASSERT_EQ(target.ends.size(), 1u);
  EXPECT_EQ(target.ends[0].right, 80);  // a real rectangle keeps its size
  EXPECT_EQ(service.displayed, 1);
}

TEST_F(DragDrawTest, DrawingOnTheDesktopMakesAPageInTheRectangle) {
  Thing* desk = MakeThing("Desk", 0x0800);
  drop->DODRAGDRAW(desk, 0x1);
  At(400, 400, WM_LBUTTONDOWN);
  At(480, 460, WM_MOUSEMOVE);
  At(480, 460, WM_LBUTTONUP);
  ASSERT_EQ(project->Contents().size(), 1u);
  auto* page = static_cast<Thing*>(project->Contents()[0].content.pObject);
  EXPECT_EQ(page->lastInit.left, 400);
  EXPECT_EQ(page->lastInit.bottom, 460);
}

// The desktop targets -------------------------------------------------------------------------

using ZtData = fakes::DropIdData;

TEST_F(DropWorldTest, TheDesktopsEffectsForEnterOverAndDrop) {
  Thing* desk = MakeThing("Desk", 0x0800);
  Thing* server = MakeThing("Server", 0x0100);
  Thing* other = MakeThing("Other");
  CQZDESKTOPDROPTARGET t;
  struct Case {
    const char* name;
    Thing* object;
    DWORD keys, allowed, enter, over;
    HRESULT drop;
    DWORD dropped;
  } cases[] = {
      {"no object", nullptr, 0, 0x19, 0, 0, E_FAIL, 0},
      {"Ctrl offers copy only and copies", desk, MK_CONTROL, 0x19, 0x1, 0x1, S_OK, 0x1},
      {"acceptable: the desktop's effects, two of them deferred", desk, 0, 0x1F, 0x19, 0x19, S_OK, 0x19},
      {"a server asked to create gets the view effects", server, 0, 0x10, 0x10, 0x10, S_OK, 0x600},
      {"other objects are refused", other, 0, 0x19, 0, 0, E_INVALIDARG, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZtData* data = new ZtData();
    data->id = c.object ? QzRegisterInterface(static_cast<IQzObject*>(c.object)) : 0;
    DWORD e = c.allowed;
    POINTL pt{5, 6};
    t.m_bLooping = true;
    EXPECT_EQ(t.DragEnter(data, c.keys, pt, &e), S_OK);
    EXPECT_EQ(e, c.enter);
    e = c.allowed;
    EXPECT_EQ(t.DragOver(c.keys, pt, &e), S_OK);
    EXPECT_EQ(e, c.over);
    e = 0;
    EXPECT_EQ(t.Drop(data, c.keys, pt, &e), c.drop);
    EXPECT_EQ(e, c.dropped);
    t.m_bLooping = false;
    if (data->id) QzRevokeInterface(data->id);
    data->Release();
  }
}

TEST_F(DropWorldTest, TheSecondDesktopDropUsesTheChosenEffect) {
  Thing* desk = MakeThing("Desk", 0x0800);
  CQZDESKTOPDROPTARGET t;
  ZtData* data = new ZtData();
  data->id = QzRegisterInterface(static_cast<IQzObject*>(desk));
  DWORD e = 0x8;  // after the loop: the effect the popup gave
  EXPECT_EQ(t.Drop(data, 0, POINTL{7, 8}, &e), S_OK);
  EXPECT_EQ(e, 0x8u);
  ASSERT_EQ(project->Contents().size(), 1u);
  EXPECT_EQ(desk->copies, 0);  // derived, not copied
  auto* page = static_cast<Thing*>(project->Contents()[0].content.pObject);
  EXPECT_EQ(page->lastInit.left, 7);
  e = 0;  // nothing chosen: nothing made
  EXPECT_EQ(t.Drop(data, 0, POINTL{7, 8}, &e), E_INVALIDARG);
  EXPECT_EQ(project->Contents().size(), 1u);
  QzRevokeInterface(data->id);
  data->Release();
}

struct RefusingControl : fakes::Uncounted<fakes::StubQzControl> {
  BOOL16 answer = FALSE;
  std::vector<IQzObject*> given;
  BOOL16 ASSIGNOBJECT(IQzObject* o) override { return given.push_back(o), answer; }
};

// A view class whose views answer the control interface.
class ViewClass : public Thing {
 public:
  explicit ViewClass(const std::string& name) : Thing(name) {}
  RefusingControl* control = nullptr;
  BOOL16 DERIVE(tagQZCREATECONTEXT* context, IQzObject** object) override {
    if (!Thing::DERIVE(context, object)) return FALSE;
    static_cast<Thing*>(*object)->interfaces[Key(IID_IQzControl)] = control;
    return TRUE;
  }
};

TEST_F(DropWorldTest, AServerMakesAViewOrLeavesNoPageWhenTheViewRefuses) {
  Thing* server = MakeThing("Server", 0x0100);
  RefusingControl control;
  for (WORD cls : {QZCLASS_VIEWSITE, QZCLASS_VIEWSITE2}) {
    auto vc = std::make_unique<ViewClass>("View");
    vc->isPrototype_ = true;
    vc->control = &control;
    names.byId[cls] = vc.get();
    fakes::TheArena().objects.push_back(std::move(vc));
  }
  CQZDESKTOPDROPTARGET t;
  ZtData* data = new ZtData();
  data->id = QzRegisterInterface(static_cast<IQzObject*>(server));
  for (BOOL16 takes : {TRUE, FALSE}) {
    project->Contents().clear();
    control.answer = takes;
    DWORD e = 0x400;
    EXPECT_EQ(t.Drop(data, 0, POINTL{1, 2}, &e), takes ? S_OK : E_FAIL);
    EXPECT_EQ(e, takes ? 0x400u : 0u);
    EXPECT_EQ(control.given.back(), static_cast<IQzObject*>(server));
    EXPECT_EQ(project->Contents().size(), takes ? 1u : 0u) << "a refused view leaves no page";
  }
  EXPECT_EQ(service.displayed, 1);
  QzRevokeInterface(data->id);
  data->Release();
}

TEST_F(DropWorldTest, TheDesktopDrawTargetNarrowsAndCreates) {
  Thing* desk = MakeThing("Desk", 0x0800);
  Thing* other = MakeThing("Other");
  CQZDESKTOPDRAWTARGET t;
  DWORD e = 0x9;
  EXPECT_TRUE(t.DRAWSTART(other, 0, POINT{1, 1}, &e));
  EXPECT_EQ(e, 0u);
  e = 0x9;
  EXPECT_TRUE(t.DRAWENTER(desk, 0, POINT{1, 1}, &e));
  EXPECT_EQ(e, 0x9u);
  RECT rc{10, 20, 110, 220};
  e = 0x19;
  EXPECT_TRUE(t.DRAWEND(0, &rc, &e));  // two effects: narrowed and deferred
  EXPECT_EQ(e, 0x9u);
  EXPECT_TRUE(project->Contents().empty());
  e = 0x9;
  EXPECT_TRUE(t.DRAWEND(MK_CONTROL, &rc, &e));  // Ctrl copies at once
  EXPECT_EQ(e, 0x1u);
  EXPECT_EQ(desk->copies, 1);
  e = 0x20;
  EXPECT_TRUE(t.DRAWEND(0, &rc, &e));
  EXPECT_EQ(e, 0u);
}

}  // namespace
