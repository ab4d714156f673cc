// The SELECTORTOOLBAR object on the sample: the buttons INIT adds (placed
// on a page and embedded in the main window), the two masks showing and
// enabling buttons, the strips after a size change, whether a step applies
// to a dimension, and presses that run a step on the selected object
// through its class's interface with a SELECTOR kept for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qztsbar.h"
#include "selector_fixture.h"
#include "selectorapp.h"
#include "seltoolbarobj.h"

namespace seltb_test {
namespace {

using step_test::Chain;
using step_test::Errors;

struct Control {
  LONG id;
  int kind;
  bool operator==(const Control& o) const { return id == o.id && kind == o.kind; }
};
void PrintTo(const Control& c, std::ostream* os) { *os << "{" << c.id << "," << c.kind << "}"; }

LRESULT CALLBACK ParentProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == QZWM_TOOLBAREVENT) return 55;
  return DefWindowProc(h, msg, wp, lp);
}

constexpr LONG kAllSteps = 0x9EFD;

CSelectorToolBar* AsBar(IQzObject* object) {
  return static_cast<CSelectorToolBar*>(static_cast<CQZSTDOBJECT*>(object));
}

class ToolBarTest : public step_test::StepTest {
 protected:
  void SetUp() override {
    StepTest::SetUp();
    if (HasFatalFailure()) return;
    TBResetForTests();
    WNDCLASS wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = "QzSelTbParent";
    RegisterClass(&wc);
    parent_ = CreateWindowEx(0, "QzSelTbParent", "Page", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 600, 400, 0, 0, 0,
                             nullptr);
    IUnknown* unknown = nullptr;
    ASSERT_TRUE(CSelector::MakePrototype(nullptr, 1, &unknown));
    unknown->QueryInterface(IID_IQzObject, selectorClass_.PutVoid());
    unknown->Release();
    ASSERT_TRUE(selectorClass_);
    ASSERT_TRUE(services->names->ADDBUILTIN(selectorClass_.Get()));
    ASSERT_TRUE(CSelectorToolBar::MakePrototype(nullptr, 1, &unknown));
    unknown->QueryInterface(IID_IQzObject, toolbarClass_.PutVoid());
    unknown->Release();
    ASSERT_TRUE(toolbarClass_);
    EH_StackReset();
  }
  void TearDown() override {
    services->app.selected = nullptr;
    bars_.clear();
    toolbarClass_.Reset();
    selectorClass_.Reset();
    if (IsWindow(parent_)) DestroyWindow(parent_);
    UnregisterClass("QzSelTbParent", 0);
    TBResetForTests();
    StepTest::TearDown();
  }
  // A toolbar derived from the class, with the masks and the embedded flag
  // written before INIT.
  CSelectorToolBar* Make(LONG shown, bool embedded, LONG enabled = kAllSteps) {
    QzRef<IQzObject> bar;
    EXPECT_TRUE(toolbarClass_->DERIVE(nullptr, bar.Put()));
    if (!bar) return nullptr;
    EXPECT_TRUE(SETPROPI4VAL(bar.Get(), QzMemberId(SELTB_MEMBER_SHOWN), shown));
    EXPECT_TRUE(SETPROPI4VAL(bar.Get(), QzMemberId(SELTB_MEMBER_ENABLED), enabled));
    EXPECT_TRUE(SETPROPBOOLVAL(bar.Get(), QzMemberId(SELTB_MEMBER_EMBEDDED), embedded ? TRUE : FALSE));
    tagQZINITCONTEXT context{};
    context.flags = 0x100;
    context.parent = parent_;
    context.right = 400;
    context.bottom = 30;
    context.controlId = 9;
    EXPECT_TRUE(bar->INIT(&context));
    bars_.push_back(bar);
    return AsBar(bar.Get());
  }
  static std::vector<TBControlInfo> Controls(CSelectorToolBar* bar) {
    std::vector<TBControlInfo> out;
    EXPECT_TRUE(TBInspectControls(bar->m_hWnd, &out));
    return out;
  }
  static std::vector<Control> Layout(CSelectorToolBar* bar) {
    std::vector<Control> out;
    for (const TBControlInfo& c : Controls(bar)) out.push_back({c.kind == TBK_GAP ? 0 : c.id, c.kind});
    return out;
  }
  static const TBControlInfo* Find(const std::vector<TBControlInfo>& controls, LONG id) {
    for (const TBControlInfo& c : controls)
      if (c.kind == TBK_BUTTON && c.id == id) return &c;
    return nullptr;
  }
  // A press of the step button as the library reports it.
  static ULONG_PTR Event(CSelectorToolBar* bar, int code, DWORD id) {
    TBEVBLOCK block{};
    block.ctlId = id;
    block.userData = bar;
    block.code = code;
    block.value = LONG(id);
    return bar->OnToolbarEvent(code, &block);
  }
  static IQzObject* Selector(IQzObject* holder) {
    IQzObject* s = nullptr;
    return GETPROPOBJVAL(holder, QzMemberId(SELTB_MEMBER_SELECTOR), &s) ? s : nullptr;
  }
  static std::string Dimension(IQzObject* selector) {
    std::string text = "<none>";
    GETPROPSTRVAL(selector, QzMemberId(SELITEM_STARTDIMENSION), text);
    return text;
  }
  static LONG StepKind(IQzObject* selector) {
    LONG kind = -1;
    GETPROPI4VAL(selector, QzMemberId(SELITEM_STEPKIND), &kind);
    return kind;
  }

  HWND parent_ = 0;
  QzRef<IQzObject> selectorClass_, toolbarClass_;
  std::vector<QzRef<IQzObject>> bars_;
};

TEST_F(ToolBarTest, ThePrototypeIsTheModulesAndNamesItself) {
  SelPrototypeFactory factory = SelSetPrototypeFactory(SEL_CLASS_TOOLBAR, nullptr);
  EXPECT_EQ(factory, &CSelectorToolBar::MakePrototype);
  SelSetPrototypeFactory(SEL_CLASS_TOOLBAR, factory);
  std::string name;
  ASSERT_TRUE(GETPROPSTRVAL(toolbarClass_.Get(), QzNameOrId("Name"), name));
  EXPECT_EQ(name, "SelectorToolBar");
  // Every step button shown and enabled by default; not embedded.
  LONG shown = 0, enabled = 0;
  BOOL16 embedded = TRUE;
  ASSERT_TRUE(GETPROPI4VAL(toolbarClass_.Get(), QzMemberId(SELTB_MEMBER_SHOWN), &shown));
  ASSERT_TRUE(GETPROPI4VAL(toolbarClass_.Get(), QzMemberId(SELTB_MEMBER_ENABLED), &enabled));
  ASSERT_TRUE(GETPROPBOOLVAL(toolbarClass_.Get(), QzMemberId(SELTB_MEMBER_EMBEDDED), &embedded));
  EXPECT_EQ(shown, kAllSteps);
  EXPECT_EQ(enabled, kAllSteps);
  EXPECT_FALSE(embedded);
  auto* bar = AsBar(toolbarClass_.Get());
  ASSERT_NE(bar, nullptr);
  EXPECT_NE(bar->DefaultStrip(), HBITMAP(0));
  EXPECT_NE(bar->SizedStrip(), HBITMAP(0));
  EXPECT_EQ(bar->CurrentStrip(), bar->DefaultStrip());
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(ToolBarTest, InitAddsTheShownButtonsInOrderPlacedAndEmbedded) {
  CSelectorToolBar* placed = Make(0x8005, false);
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(Layout(placed), (std::vector<Control>{{0, TBK_GAP}, {1, TBK_BUTTON}, {0, TBK_GAP},
                                                  {4, TBK_BUTTON}, {0x8000, TBK_BUTTON}}));
  std::vector<TBControlInfo> controls = Controls(placed);
  const TBControlInfo* list = Find(controls, 0x8000);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->image, 5);
  EXPECT_EQ(list->bitmap, placed->DefaultStrip());
  char label[256] = {};
  LoadString(SelResources().GetHandle(), 530, label, sizeof label);
  EXPECT_EQ(list->text, label);
  EXPECT_TRUE(IsWindowVisible(placed->m_hWnd));
  EXPECT_EQ(TBInspectLock(placed->m_hWnd), 0);

  CSelectorToolBar* embedded = Make(0x8005, true);
  ASSERT_NE(embedded, nullptr);
  EXPECT_EQ(Layout(embedded), (std::vector<Control>{{0, TBK_GAP}, {0, TBK_GAP}, {4, TBK_BUTTON},
                                                    {0x8000, TBK_BUTTON}}));
  EXPECT_EQ(TBInspectLock(embedded->m_hWnd), 2);

  // Every step: the table's order.
  CSelectorToolBar* all = Make(kAllSteps, false);
  std::vector<LONG> ids;
  for (const TBControlInfo& c : Controls(all))
    if (c.kind == TBK_BUTTON) ids.push_back(c.id);
  EXPECT_EQ(ids, (std::vector<LONG>{1, 4, 0x8000, 0x80, 0x40, 0x20, 8, 0x10, 0x1000, 0x200, 0x400, 0x800}));
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(ToolBarTest, TheMasksShowAndEnableTheStepButtonsButNotTheMainOne) {
  CSelectorToolBar* bar = Make(kAllSteps, false);
  ASSERT_NE(bar, nullptr);
  IQzObject* object = bar->Object();
  ASSERT_TRUE(SETPROPI4VAL(object, QzMemberId(SELTB_MEMBER_ENABLED), kAllSteps & ~0x0040));
  for (const TBControlInfo& c : Controls(bar))
    if (c.kind == TBK_BUTTON) {
      EXPECT_EQ(c.enabled, c.id != 0x0040) << c.id;
    }
  ASSERT_TRUE(SETPROPI4VAL(object, QzMemberId(SELTB_MEMBER_SHOWN), kAllSteps & ~0x0401));
  ASSERT_TRUE(SETPROPI4VAL(object, QzMemberId(SELTB_MEMBER_ENABLED), kAllSteps & ~0x0001));
  for (const TBControlInfo& c : Controls(bar)) {
    if (c.kind != TBK_BUTTON) continue;
    EXPECT_EQ(c.shown, c.id != 0x0400) << c.id;  // bit 1 cleared: the main button stays
    EXPECT_TRUE(c.enabled) << c.id;
  }
}

TEST_F(ToolBarTest, ASizeChangeGivesTheShownButtonsTheSizedStrip) {
  for (bool embedded : {false, true}) {
    SCOPED_TRACE(embedded);
    CSelectorToolBar* bar = Make(kAllSteps, embedded);
    ASSERT_NE(bar, nullptr);
    // Embedded, the main button was never added: the library's refusal
    // to give it an image is no failure.
    EXPECT_TRUE(bar->ToolbarInterface()->SETBTNSIZE(-3, 0, 0, 0, 0));
    EXPECT_EQ(bar->CurrentStrip(), bar->SizedStrip());
    for (const TBControlInfo& c : Controls(bar)) {
      if (c.kind != TBK_BUTTON) continue;
      EXPECT_EQ(c.bitmap, bar->SizedStrip()) << c.id;
      EXPECT_EQ(c.image, SelToolbarButtonOf(DWORD(c.id))->image) << c.id;
    }
  }
}

TEST_F(ToolBarTest, AStepAppliesByTheDimensionsTraits) {
  CSelectorToolBar* bar = Make(kAllSteps, false);
  ASSERT_NE(bar, nullptr);
  struct Row {
    const char* dimension;
    DWORD step;
    BOOL applies;
  } rows[] = {
      {"PRODUCT", 0x0040, TRUE},        {"PRODUCT", 0x0020, TRUE},        {"PRODUCT", 0x0008, TRUE},
      {"PRODUCT", 0x0010, TRUE},        {"PRODUCT", 0x0200, FALSE},       {"REGION", 0x0040, FALSE},
      {"REGION", 0x0020, FALSE},        {"REGION", 0x1000, TRUE},         {"QZ_MEASUREDIM", 0x0010, FALSE},
      {"QZ_MEASUREDIM", 0x0040, FALSE}, {"QZ_MEASUREDIM", 0x1000, FALSE}, {"QZ_MEASUREDIM", 0x0004, TRUE},
      {"QZ_MEASUREDIM", 0x8000, TRUE},  {"NO_SUCH_DIMENSION", 0x0010, FALSE},
      {"NO_SUCH_DIMENSION", 0x0800, TRUE},
  };
  for (const Row& r : rows) {
    bar->SetDimensionName(r.dimension);
    EXPECT_EQ(bar->StepApplies(r.step), r.applies) << r.dimension << " " << r.step;
    EH_StackReset();
  }
}

TEST_F(ToolBarTest, APressOnTheCubeRunsTheStepWithTheToolbarsOwnSelector) {
  CSelectorToolBar* bar = Make(kAllSteps, false);
  ASSERT_NE(bar, nullptr);
  services->app.selected = cube.Get();
  Scripted(SELSTEP_ALL);
  ASSERT_EQ(Event(bar, TBN_CLICK, 0x0004), 1u);
  ASSERT_EQ(step_test::Script().made.size(), 1u);
  // The cube holds no selector: the toolbar keeps it, with its items as
  // they were before the press.
  IQzObject* selector = Selector(bar->Object());
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(StepKind(selector), 1);
  EXPECT_EQ(Dimension(selector), "");
  EXPECT_EQ(bar->DimensionName(), "");
  // A second press reuses it, and a changed step kind and dimension come
  // back as they were.
  ASSERT_TRUE(SETPROPI4VAL(selector, QzMemberId(SELITEM_STEPKIND), 0x0800));
  ASSERT_TRUE(SETPROPSTRVAL(selector, QzMemberId(SELITEM_STARTDIMENSION), "PRODUCT"));
  ASSERT_EQ(Event(bar, TBN_CLICK, 0x8000), 1u);
  EXPECT_EQ(Selector(bar->Object()), selector);
  EXPECT_EQ(StepKind(selector), 0x0800);
  EXPECT_EQ(Dimension(selector), "PRODUCT");
  EXPECT_TRUE(QzGetBeepLog().empty());
}

TEST_F(ToolBarTest, AStepThatDoesNotApplyOrNoTargetBeepsAndSaysSo) {
  CSelectorToolBar* bar = Make(kAllSteps, false);
  ASSERT_NE(bar, nullptr);
  char notice[256] = {};
  LoadString(SelResources().GetHandle(), SELTB_NOT_APPLICABLE, notice, sizeof notice);
  ASSERT_NE(notice[0], 0);
  // Nothing selected.
  size_t beeps = QzGetBeepLog().size();
  services->app.statusTexts.clear();
  ASSERT_EQ(Event(bar, TBN_CLICK, 0x0004), 1u);
  EXPECT_EQ(QzGetBeepLog().size(), beeps + 1);
  EXPECT_EQ(services->app.statusTexts, (std::vector<std::string>{notice}));
  // The cube stands for the measure dimension: level does not apply.
  services->app.selected = cube.Get();
  ASSERT_EQ(Event(bar, TBN_CLICK, 0x0040), 1u);
  EXPECT_EQ(QzGetBeepLog().size(), beeps + 2);
  EXPECT_EQ(services->app.statusTexts.size(), 2u);
  EXPECT_TRUE(step_test::Script().made.empty());
  EXPECT_EQ(bar->DimensionName(), "");
  EH_StackReset();
}

TEST_F(ToolBarTest, StatusAndTipTextsOrThePassOnWhenEmbedded) {
  CSelectorToolBar* placed = Make(kAllSteps, false);
  ASSERT_NE(placed, nullptr);
  char text[256] = {};
  services->app.statusTexts.clear();
  EXPECT_EQ(Event(placed, TBN_ENTER, 0x0040), 1u);
  LoadString(SelResources().GetHandle(), 552, text, sizeof text);
  EXPECT_EQ(services->app.statusTexts, (std::vector<std::string>{text}));
  LoadString(SelResources().GetHandle(), 551, text, sizeof text);
  ULONG_PTR tip = Event(placed, TBN_TOOLTIP, 0x0040);
  ASSERT_NE(tip, 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(tip), text);
  // No control: the parent hears of it.
  EXPECT_EQ(Event(placed, TBN_ENTER, TB_NOCTL), 55u);
  CSelectorToolBar* embedded = Make(kAllSteps, true);
  services->app.statusTexts.clear();
  EXPECT_EQ(Event(embedded, TBN_ENTER, 0x0040), 55u);
  EXPECT_EQ(Event(embedded, TBN_CLICK, 0x0004), 55u);
  EXPECT_TRUE(services->app.statusTexts.empty());
}

}  // namespace
}  // namespace seltb_test
