// The SELECTORTOOLBAR object on the sample: the buttons INIT adds (placed
// on a page and embedded in the main window), the two masks showing and
// enabling buttons, the strips after a size change, whether a step applies
// to a dimension, and presses that run a step on the selected object
// through its class's interface with a SELECTOR kept for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_objects.h"
#include "qzobjectflags.h"
#include "qztsbar.h"
#include "stubs.h"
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


#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
struct StubTarget48 : IQzSelTarget48 {
  QZ_OWN_OPS(QZ_OP_STUB, IQzSelTarget48)
};
#pragma GCC diagnostic pop

// What a recording target was asked, with the selector's items as the
// selector stood at the call.
struct TargetRecord {
  std::vector<std::string> calls;
  IQzObject* edgeNode = nullptr;  // GETEDGENODE answers it
  BOOL answer = TRUE;
};
TargetRecord g_record;

// A target of a class no stand-in serves: it names an edge node and takes
// the selector through {00025C48}.
class CRecordingTarget : public CQZSTDOBJECT {
 public:
  CRecordingTarget(IUnknown* outer, IUnknown** unknown, DWORD flags) : CQZSTDOBJECT(outer, unknown, flags) {
    m_map.ADDINTERFACE(&IID_IQzSelTarget48, static_cast<IQzSelTarget48*>(&m_finder));
  }
  ~CRecordingTarget() override { m_map.REMOVEINTERFACE(IID_IQzSelTarget48); }
  BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) override {
    return QzNewStdObject<CRecordingTarget>(0, object);
  }

 private:
  struct Finder : fakes::Uncounted<StubTarget48> {
    IQzObject* GETEDGENODE(IQzObject*) override {
      g_record.calls.push_back("GETEDGENODE");
      return g_record.edgeNode;
    }
    BOOL RUNSELECTOR(IQzObject* object, VARIANT selector) override {
      IQzObject* s = nullptr;
      if (selector.vt == VT_DISPATCH && selector.pdispVal)
        selector.pdispVal->QueryInterface(IID_IQzObject, reinterpret_cast<void**>(&s));
      LONG kind = -1;
      std::string dimension = "<none>";
      if (s) {
        GETPROPI4VAL(s, QzMemberId(SELITEM_STEPKIND), &kind);
        GETPROPSTRVAL(s, QzMemberId(SELITEM_STARTDIMENSION), dimension);
        s->RELEASE();
      }
      g_record.calls.push_back("RUNSELECTOR " + std::to_string(kind) + " " + dimension +
                               (object ? "" : " no target"));
      return g_record.answer;
    }
  } m_finder;
};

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
    beeps_ = QzGetBeepLog().size();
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
    g_record = TargetRecord();
    bars_.clear();
    toolbarClass_.Reset();
    selectorClass_.Reset();
    targetClasses_.clear();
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

  // A prototype of the recording class under the name, and a usable
  // target derived from it.
  QzRef<IQzObject> RecordingTarget(const char* className, bool holdsSelector) {
    IQzObject* prototype = nullptr;
    EXPECT_TRUE(QzNewStdObject<CRecordingTarget>(QZOF_BUILTIN, &prototype));
    if (!prototype) return {};
    for (const fakes::PropertyDef& p : fakes::kStockProperties) fakes::AddProperty(prototype, p.id, p.name, p.vt);
    SETOBJECTNAME(prototype, className);
    EXPECT_TRUE(services->names->ADDBUILTIN(prototype));
    targetClasses_.push_back(QzRef<IQzObject>::Adopt(prototype));
    IQzObject* target = nullptr;
    EXPECT_TRUE(DERIVEFROMBUILTIN(QzNameOrId(className), nullptr, nullptr, &target));
    if (!target) return {};
    tagQZPROPDATA usable{};
    usable.var.vt = VT_BOOL;
    usable.var.boolVal = VARIANT_TRUE;
    fakes::AddProperty(target, SELTB_MEMBER_USABLE, "Usable", VT_BOOL, &usable);
    if (holdsSelector) fakes::AddProperty(target, SELTB_MEMBER_SELECTOR, "Selector", VT_UNKNOWN);
    return QzRef<IQzObject>::Adopt(target);
  }

  HWND parent_ = 0;
  size_t beeps_ = 0;
  QzRef<IQzObject> selectorClass_, toolbarClass_;
  std::vector<QzRef<IQzObject>> targetClasses_;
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
  EXPECT_EQ(QzGetBeepLog().size(), beeps_) << "beeped";
}

TEST_F(ToolBarTest, AStepThatDoesNotApplyOrNoTargetBeepsAndSaysSo) {
  CSelectorToolBar* bar = Make(kAllSteps, false);
  ASSERT_NE(bar, nullptr);
  char notice[256] = {};
  LoadString(SelResources().GetHandle(), SELTB_NOT_APPLICABLE, notice, sizeof notice);
  ASSERT_NE(notice[0], 0);
  // Nothing selected.
  size_t beeps = beeps_;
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

// A View (class 1024) names its edge node; the step works on the node's
// dimension and the selector goes to the view through {00025C48} slot 27
// with the step kind and dimension swapped in for the call only.
TEST_F(ToolBarTest, AViewTakesTheSelectorThroughItsOwnInterface) {
  CSelectorToolBar* bar = Make(kAllSteps, false);
  ASSERT_NE(bar, nullptr);
  QzRef<IQzObject> view = RecordingTarget("View", true);
  ASSERT_TRUE(view);
  g_record.edgeNode = VisibleNode("PRODUCT");
  ASSERT_NE(g_record.edgeNode, nullptr);
  services->app.selected = view.Get();
  // Exception searches without the edge-node option: the view is the target.
  ASSERT_EQ(Event(bar, TBN_CLICK, 0x0010), 1u);
  EXPECT_EQ(g_record.calls, (std::vector<std::string>{"GETEDGENODE", "RUNSELECTOR 16 PRODUCT"}));
  // The view holds its selector itself; its items are back as they were.
  IQzObject* selector = Selector(view.Get());
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(Selector(bar->Object()), nullptr);
  EXPECT_EQ(StepKind(selector), 1);
  EXPECT_EQ(Dimension(selector), "");
  // A second press reuses it; a refused run without errors is silent.
  g_record.calls.clear();
  g_record.answer = FALSE;
  UINT displays = QzEhDisplayCount();
  ASSERT_EQ(Event(bar, TBN_CLICK, 0x1000), 1u);
  EXPECT_EQ(g_record.calls, (std::vector<std::string>{"GETEDGENODE", "RUNSELECTOR 4096 PRODUCT"}));
  EXPECT_EQ(Selector(view.Get()), selector);
  EXPECT_EQ(QzEhDisplayCount(), displays);
  EXPECT_EQ(QzGetBeepLog().size(), beeps_) << "beeped";
}

// With the edge-node option (family) the node itself becomes the target and
// runs the selector; the object that named it keeps no selector of its own
// here, so the toolbar's member holds it.
TEST_F(ToolBarTest, AnObjectOfAnotherClassHandsOverToItsEdgeNode) {
  CSelectorToolBar* bar = Make(kAllSteps, false);
  ASSERT_NE(bar, nullptr);
  QzRef<IQzObject> chart = RecordingTarget("TESTCHART", false);
  ASSERT_TRUE(chart);
  g_record.edgeNode = VisibleNode("PRODUCT");
  services->app.selected = chart.Get();
  Scripted(SELSTEP_FAMILY);
  ASSERT_EQ(Event(bar, TBN_CLICK, 0x0020), 1u);
  EXPECT_EQ(g_record.calls, (std::vector<std::string>{"GETEDGENODE"}));
  ASSERT_EQ(step_test::Script().made.size(), 1u);
  IQzObject* selector = Selector(bar->Object());
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(StepKind(selector), 1);
  EXPECT_EQ(Dimension(selector), "");
  // Without the option the chart is the target, and its class gets nothing.
  g_record.calls.clear();
  ASSERT_EQ(Event(bar, TBN_CLICK, 0x0010), 1u);
  EXPECT_EQ(g_record.calls, (std::vector<std::string>{"GETEDGENODE"}));
  EXPECT_EQ(step_test::Script().made.size(), 1u);
  EXPECT_EQ(Selector(bar->Object()), selector);
  EXPECT_EQ(QzGetBeepLog().size(), beeps_) << "beeped";
  EH_StackReset();
}

// A selected edge node (class 1004) works on its own dimension and runs the
// selector through IQzEdgeNode slot 102.
TEST_F(ToolBarTest, ASelectedEdgeNodeRunsTheStepOnItsDimension) {
  CSelectorToolBar* bar = Make(kAllSteps, false);
  ASSERT_NE(bar, nullptr);
  IQzObject* node = VisibleNode("PRODUCT");
  ASSERT_NE(node, nullptr);
  services->app.selected = node;
  Scripted(SELSTEP_LEVEL);
  ASSERT_EQ(Event(bar, TBN_CLICK, 0x0040), 1u);
  ASSERT_EQ(step_test::Script().made.size(), 1u);
  EXPECT_EQ(QzGetBeepLog().size(), beeps_) << "beeped";
  // REGION has no hierarchy: level does not apply there.
  IQzObject* region = VisibleNode("REGION");
  ASSERT_NE(region, nullptr);
  services->app.selected = region;
  ASSERT_EQ(Event(bar, TBN_CLICK, 0x0040), 1u);
  EXPECT_EQ(step_test::Script().made.size(), 1u);
  EXPECT_EQ(QzGetBeepLog().size(), beeps_ + 1);
  EH_StackReset();
}

// A selector whose dimension cannot be read is not handed on, and only the
// step kind, which was read, is written back; one whose step kind cannot be
// read is left alone.
TEST_F(ToolBarTest, OnlyWhatWasReadIsWrittenBack) {
  CSelectorToolBar* bar = Make(kAllSteps, false);
  ASSERT_NE(bar, nullptr);
  QzRef<IQzObject> view = RecordingTarget("View", false);
  ASSERT_TRUE(view);
  QzRef<IQzObject> noDimension = QzRef<IQzObject>::Adopt(fakes::MakeObject("sel"));
  WORD kindAt = fakes::AddProperty(noDimension.Get(), SELITEM_STEPKIND, "StepKind", VT_I4);
  ASSERT_TRUE(fakes::SetI4(noDimension.Get(), kindAt, 0x0800));
  bar->SetDimensionName("PRODUCT");
  EXPECT_FALSE(bar->RunStep(view.Get(), noDimension.Get(), 0x0010));
  EXPECT_TRUE(g_record.calls.empty());
  EXPECT_EQ(fakes::GetI4(noDimension.Get(), kindAt), 0x0800);
  EXPECT_EQ(noDimension->ITEMGETCOUNT(QZKIND_PROPERTY), WORD(6)) << "a member was added";

  QzRef<IQzObject> noKind = QzRef<IQzObject>::Adopt(fakes::MakeObject("sel"));
  WORD dimensionAt = fakes::AddProperty(noKind.Get(), SELITEM_STARTDIMENSION, "StartDimension", VT_BSTR);
  ASSERT_TRUE(fakes::SetText(noKind.Get(), dimensionAt, "TIME"));
  EXPECT_FALSE(bar->RunStep(view.Get(), noKind.Get(), 0x0010));
  EXPECT_TRUE(g_record.calls.empty());
  EXPECT_EQ(fakes::GetText(noKind.Get(), dimensionAt), "TIME");
  EXPECT_EQ(noKind->ITEMGETCOUNT(QZKIND_PROPERTY), WORD(6));
  EH_StackReset();
}

}  // namespace
}  // namespace seltb_test
