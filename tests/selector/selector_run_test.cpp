// SELECTOR objects over the sample cube: their members, DERIVE and COPY,
// RUN with each answer and each target kind, the items read and written,
// and what a failed run leaves (nothing).
#include <gtest/gtest.h>

#include "selector.h"
#include "step_fixture.h"

namespace step_test {
namespace {

// All 22 products in the sample's own order, which is what PRODUCT shows while no limit has been
// applied.
const Names kAllProducts = {"TOTAL",   "BIKES",    "ROAD_200", "ROAD_300", "MTB_100", "MTB_150",
                            "CITY_50", "PARTS",    "CHAIN",    "PEDALS",   "SADDLE",  "TYRE",
                            "BRAKE",   "CLOTHING", "JERSEY",   "RIDER'S GLOVES", "HELMET", "SOCKS",
                            "JACKET",  "ACME",     "VELO",     "ZEPH"};

// Each test works on one SELECTOR derived from a new prototype. Configure writes its input items,
// RUN does the work, and Result and CubeSelection read what came back.
class SelectorRunTest : public StepTest {
 protected:
  void SetUp() override {
    StepTest::SetUp();
    // A failed ASSERT in the base only leaves the base's SetUp, so this one must check for it and
    // stop too.
    if (HasFatalFailure()) return;
    IUnknown* unknown = nullptr;
    ASSERT_TRUE(CSelector::MakePrototype(nullptr, 1, &unknown));
    // These services make no standard-methods part (the object services'
    // own start sets its maker): that one refusal is expected here.
    Chain made = Errors();
    EXPECT_TRUE(made.empty() || made == (Chain{{4357, 1201}})) << ::testing::PrintToString(made);
    // Takes the expected refusal off the stack, so that the last check of SetUp can demand that
    // deriving added no error.
    EH_StackReset();
    unknown->QueryInterface(IID_IQzObject, prototype.PutVoid());
    // The prototype holder has its own reference from QueryInterface, so the one MakePrototype
    // gave is released here. If the query failed, the next check finds the holder empty.
    unknown->Release();
    ASSERT_TRUE(prototype);
    ASSERT_TRUE(prototype->DERIVE(nullptr, selector.Put()));
    ASSERT_TRUE(selector);
    ASSERT_EQ(Errors(), Chain{});
  }
  void TearDown() override {
    // The derived object goes before its prototype, and both go before the base takes the services
    // down.
    selector.Reset();
    prototype.Reset();
    StepTest::TearDown();
  }
  // Finds the C++ object behind an interface, or null when the object is no SELECTOR. The
  // identity's reference is released before returning, so the result is not counted and lasts only
  // while the caller holds the object.
  static CSelector* Of(IQzObject* object) {
    void* p = nullptr;
    if (!object || FAILED(object->QUERYINTERFACE(IID_IQzSelectorIdentity, &p)) || !p) return nullptr;
    auto* identity = static_cast<CSelectorIdentity*>(static_cast<IUnknown*>(p));
    CSelector* owner = identity->GetOwner();
    identity->Release();
    return owner;
  }
  // An item that cannot be read comes back as VT_ERROR, so a type check fails instead of passing
  // on a zero. The result is a plain copy of the structure: a string in it still belongs to the
  // item and must not be freed.
  VARIANT Item(LONG id) {
    tagQZMEMBER* m = nullptr;
    VARIANT none{};
    none.vt = VT_ERROR;
    return selector->ITEMGET(QZKIND_PROPERTY, QzMemberId(id), &m) && m ? m->prop.var : none;
  }
  void Configure(DWORD kind, const char* start, IQzObject* target) {
    ASSERT_TRUE(SETPROPI4VAL(selector.Get(), QzMemberId(SELITEM_STEPKIND), LONG(kind)));
    ASSERT_TRUE(SETPROPSTRVAL(selector.Get(), QzMemberId(SELITEM_STARTDIMENSION), start));
    // The item goes on referring to the target after the run, so tests that compare counts taken
    // before this call first set it back to null.
    ASSERT_TRUE(SETPROPOBJVAL(selector.Get(), QzMemberId(SELITEM_TARGET), target));
  }
  // The OK and changed items, each checked to be VT_BOOL.
  std::pair<int, int> Result() {
    VARIANT ok = Item(SELITEM_OK), changed = Item(SELITEM_CHANGED);
    EXPECT_EQ(ok.vt, VT_BOOL);
    EXPECT_EQ(changed.vt, VT_BOOL);
    // The raw values are returned. A run stores 1 for a set result, while the option items start
    // at -1, so expected pairs are written with 1.
    return {ok.boolVal, changed.boolVal};
  }
  // The cube's nodes now, in a fresh working copy.
  QzRef<IQzObject> CubeNodes() { return QzRef<IQzObject>::Adopt(cubeIface->GETEDGENODES()); }
  Names CubeSelection(const char* dimension) {
    QzRef<IQzObject> nodes = CubeNodes();
    for (WORD i = 0; i < nodes->ITEMGETCOUNT(QZKIND_CONTENT); ++i)
      if (Text(Node(nodes.Get(), i), QZNODE_DIMENSION) == dimension) return Selected(Node(nodes.Get(), i));
    // A name no dimension has, so a missing node fails the comparison and shows in the message.
    return {"<no node>"};
  }
  // The scripted dialog's answer; a change applies two values to the
  // node the dialog binds itself, as a step dialog does.
  static INT_PTR Step(const StepDialogArgs& a, INT_PTR answer, bool change) {
    if (change) {
      IQzObject* node = nullptr;
      EXPECT_TRUE(a.model->GetCurEdgeNode(&node));
      LONG over = 0, second = 0;
      EXPECT_TRUE(Iface(node)->APPLYLIMIT("LIMIT PRODUCT TO 'CHAIN' 'HELMET'", "two", TRUE, TRUE, 1, 0, &over, &second));
      // Applying the limit changes the node; the model is told of it in a separate call.
      EXPECT_TRUE(a.model->MarkNodeChanged(node));
    }
    return answer;
  }

  QzRef<IQzObject> prototype;
  QzRef<IQzObject> selector;
};

TEST_F(SelectorRunTest, MembersStartWithTheirDefaultsAndTheIdentityIsTheObjects) {
  struct Row {
    LONG id;
    VARTYPE vt;
    LONG value;
  } rows[] = {
      {SELITEM_STEPKIND, VT_I4, 1},           {SELITEM_LABELKIND, VT_I2, 0},
      {SELITEM_ENABLEDSTEPS, VT_I4, 0xFFFC},  {SELITEM_MINVALUES, VT_I4, 0},
      {SELITEM_MAXVALUES, VT_I4, 0x7FFFFFFF}, {SELITEM_MINISTYLE, VT_I2, 0},
      {SELITEM_LISTFUNCTION, VT_BOOL, -1},    {SELITEM_RESETBUTTON, VT_BOOL, -1},
      {SELITEM_LIBRARYBUTTON, VT_BOOL, -1},   {SELITEM_SHOWVALUES, VT_BOOL, -1},
      {SELITEM_DIMSASLIST, VT_BOOL, -1},      {SELITEM_SHOWDESCRIPTION, VT_BOOL, -1},
      {SELITEM_OK, VT_BOOL, 0},               {SELITEM_CHANGED, VT_BOOL, 0},
  };
  for (const Row& r : rows) {
    VARIANT v = Item(r.id);
    // Has to stop the test on a mismatch, because the value is then read from the union member
    // that belongs to this type.
    ASSERT_EQ(v.vt, r.vt) << std::hex << r.id;
    // The 16-bit members are widened with their sign, so a true VT_BOOL compares as -1. The 0xFFFC
    // of the enabled steps is VT_I4 and stays positive.
    LONG value = r.vt == VT_I4 ? v.lVal : r.vt == VT_I2 ? v.iVal : v.boolVal;
    EXPECT_EQ(value, r.value) << std::hex << r.id;
  }
  EXPECT_EQ(Text(selector.Get(), SELITEM_STARTDIMENSION), "");
  EXPECT_EQ(Text(selector.Get(), SELITEM_MINITEXT), "");
  IQzObject* none = nullptr;
  // Passes when the read fails and also when it succeeds with a null object; either way there is
  // no target yet.
  EXPECT_FALSE(GETPROPOBJVAL(selector.Get(), QzMemberId(SELITEM_TARGET), &none) && none);

  // The identity shares the object's count and leads back to it.
  CSelector* owner = Of(selector.Get());
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(static_cast<IQzObject*>(owner), selector.Get());
  ULONG before = Refs(selector.Get());
  void* p = nullptr;
  ASSERT_EQ(selector->QUERYINTERFACE(IID_IQzSelectorIdentity, &p), S_OK);
  // A reference taken on the identity shows in the object's own count, so holding the identity
  // keeps the object alive.
  EXPECT_EQ(Refs(selector.Get()), before + 1);
  void* back = nullptr;
  static_cast<IUnknown*>(p)->QueryInterface(IID_IQzObject, &back);
  EXPECT_EQ(back, static_cast<void*>(selector.Get()));
  // The two queries gave one reference each. Both are released, and the count must be back where
  // it started.
  static_cast<IQzObject*>(back)->RELEASE();
  static_cast<IUnknown*>(p)->Release();
  EXPECT_EQ(Refs(selector.Get()), before);
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(SelectorRunTest, DeriveAndCopyMakeSelectorsWithTheItems) {
  ASSERT_TRUE(SETPROPI4VAL(selector.Get(), QzMemberId(SELITEM_STEPKIND), SELSTEP_SORT));
  QzRef<IQzObject> derived, copied;
  ASSERT_TRUE(selector->DERIVE(nullptr, derived.Put()));
  ASSERT_TRUE(selector->COPY(nullptr, copied.Put()));
  for (IQzObject* made : {derived.Get(), copied.Get()}) {
    // Checks that the new object is a SELECTOR itself and not a plain object carrying the same
    // items.
    ASSERT_NE(Of(made), nullptr);
    EXPECT_NE(made, selector.Get());
    LONG kind = 0;
    EXPECT_TRUE(GETPROPI4VAL(made, QzMemberId(SELITEM_STEPKIND), &kind));
    EXPECT_EQ(kind, LONG(SELSTEP_SORT));
  }
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(SelectorRunTest, CancelOKAndOKWithAChangeOnTheCube) {
  Scripted(SELSTEP_ALL);
  struct Row {
    INT_PTR answer;
    bool change;
    std::pair<int, int> result;
    Names product;
  } rows[] = {
      {IDCANCEL, true, {0, 0}, kAllProducts},  // a change the user cancelled is not handed back
      {IDOK, false, {1, 0}, kAllProducts},
      {IDOK, true, {1, 1}, {"CHAIN", "HELMET"}},
  };
  Configure(SELSTEP_ALL, "PRODUCT", cube.Get());
  for (const Row& r : rows) {
    // The lambda refers to the current row, which is fine because the script is called only during
    // the RUN of the same pass and is replaced in the next.
    Script().act = [&](const StepDialogArgs& a) {
      EXPECT_TRUE(a.newStep);
      // The dialog is given no node, so it has to ask the model for the current one, as Step does.
      EXPECT_EQ(a.node, nullptr);
      return Step(a, r.answer, r.change);
    };
    ASSERT_TRUE(selector->RUN(0)) << ::testing::PrintToString(Errors());
    EXPECT_EQ(Result(), r.result);
    // Reads a new copy from the cube, so it passes only if the run handed its edited nodes back,
    // or on Cancel kept them to itself.
    EXPECT_EQ(CubeSelection("PRODUCT"), r.product);
    // The node the run did not show is still the cube's.
    EXPECT_EQ(CubeSelection("CHANNEL").size(), 3u);
    CSelector* s = Of(selector.Get());
    // The model lives only as long as the run, but the target kind can still be read afterwards.
    EXPECT_EQ(s->GetModel(), nullptr);
    EXPECT_EQ(s->GetTargetKind(), CSelector::kCube);
  }
  EXPECT_EQ(Script().helpIds, (std::vector<DWORD>{2404, 2404, 2404}));
  EXPECT_EQ(Errors(), Chain{});
}

// A target that answers both the cube's and the edge's interface: a cube
// whose edge interface must never be used.
class CubeAndEdge : public CQZSTDOBJECT {
 public:
  // The parts only store the owner's pointer here, so they can be built before the object is
  // complete. Adding both to the map makes one object answer for the cube and for the edge.
  CubeAndEdge(IUnknown* outer, IUnknown** unknown, DWORD flags)
      : CQZSTDOBJECT(outer, unknown, flags), m_cube(this), m_edge(this) {
    m_map.ADDINTERFACE(&IID_IQzCube, static_cast<IQzCube*>(&m_cube));
    m_map.ADDINTERFACE(&IID_IQzEdge, static_cast<IQzEdge*>(&m_edge));
  }
  template <class I>
  struct Part : I {
    explicit Part(CubeAndEdge* o) : owner(o) {}
    HRESULT QUERYINTERFACE(REFIID iid, void** out) override { return owner->QUERYINTERFACE(iid, out); }
    ULONG ADDREF() override { return owner->ADDREF(); }
    ULONG RELEASE() override { return owner->RELEASE(); }
    CubeAndEdge* owner;
  };
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
  struct Cube : Part<IQzCube> {
    using Part::Part;
    QZ_OWN_OPS(QZ_OP_STUB, IQzCube)
  };
  struct Edge : Part<IQzEdge> {
    using Part::Part;
    QZ_OWN_OPS(QZ_OP_STUB, IQzEdge)
  };
#pragma GCC diagnostic pop
  Cube m_cube;
  Edge m_edge;
};

TEST_F(SelectorRunTest, EachTargetKindTakesTheEditedNodesBack) {
  Scripted(SELSTEP_ALL);
  Script().act = [](const StepDialogArgs& a) { return Step(a, IDOK, true); };

  // An edge-node list (an edge): it takes the edited list.
  Configure(SELSTEP_ALL, "PRODUCT", list.Get());
  ASSERT_TRUE(selector->RUN(0)) << ::testing::PrintToString(Errors());
  EXPECT_EQ(Of(selector.Get())->GetTargetKind(), CSelector::kEdge);
  EXPECT_EQ(Selected(VisibleNode("PRODUCT")), (Names{"CHAIN", "HELMET"}));
  EXPECT_EQ(Result(), (std::pair<int, int>{1, 1}));
  // Undoes the run's limit on the fixture's list, so that the next case starts from a whole
  // selection again.
  ASSERT_TRUE(Apply(VisibleNode("PRODUCT"), "LIMIT PRODUCT TO ALL"));

  // One edge node: it takes the selection of its edited copy.
  Configure(SELSTEP_ALL, "", VisibleNode("TIME"));
  Script().act = [&](const StepDialogArgs& a) {
    IQzObject* node = nullptr;
    EXPECT_TRUE(a.model->GetCurEdgeNode(&node));
    // The dialog must work on a copy. If it were given the target node itself, a cancelled edit
    // could not be dropped.
    EXPECT_NE(node, VisibleNode("TIME"));
    // With a single node as target there is no other dimension to move to, and the empty start
    // dimension is accepted.
    EXPECT_EQ(a.model->GetVisibleCount(), 1);
    EXPECT_TRUE(Apply(node, "LIMIT TIME TO '2023'"));
    a.model->MarkNodeChanged(node);
    return INT_PTR(IDOK);
  };
  ASSERT_TRUE(selector->RUN(0)) << ::testing::PrintToString(Errors());
  EXPECT_EQ(Of(selector.Get())->GetTargetKind(), CSelector::kEdgeNode);
  EXPECT_EQ(Selected(VisibleNode("TIME")), Names{"2023"});
  ASSERT_TRUE(Apply(VisibleNode("TIME"), "LIMIT TIME TO ALL"));
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(SelectorRunTest, ATargetThatIsBothCubeAndEdgeIsACube) {
  IQzObject* both = nullptr;
  ASSERT_TRUE(QzNewStdObject<CubeAndEdge>(0, &both));
  // Takes over the reference that came with the new object, so no extra release is needed at the
  // end.
  QzRef<IQzObject> held = QzRef<IQzObject>::Adopt(both);
  Scripted(SELSTEP_ALL);
  Script().act = [](const StepDialogArgs&) { return INT_PTR(IDOK); };
  Configure(SELSTEP_ALL, "", both);
  // Its cube interface has no edge nodes: the run fails as a cube's would.
  EXPECT_FALSE(selector->RUN(0));
  EXPECT_EQ(Errors(), (Chain{{4193, 1601}, {4177, 1313}, {4163, 1221}}));
  EH_StackReset();
  // The kind is settled before the edge nodes are asked for, so it can be read even though the run
  // failed.
  EXPECT_EQ(Of(selector.Get())->GetTargetKind(), CSelector::kCube);
  ASSERT_TRUE(SETPROPOBJVAL(selector.Get(), QzMemberId(SELITEM_TARGET), nullptr));
}

TEST_F(SelectorRunTest, SavedSelectionTargets) {
  Scripted(SELSTEP_ALL);
  Names seen;
  Script().act = [&](const StepDialogArgs& a) {
    IQzObject* node = nullptr;
    EXPECT_TRUE(a.model->GetCurEdgeNode(&node));
    // Noted before Step applies its own limit, so it holds what the dialog was first shown.
    seen = Selected(node);
    return Step(a, IDOK, true);
  };
  // Free-standing, in the dictionary: a node of the object's own wraps it
  // for the run and is released after it.
  IQzObject* selections = nullptr;
  ASSERT_TRUE(GETCONTENTITEM(database->Object("PRODUCT"), QzNameOrId("Selections"), &selections));
  IQzObject* roadBikes = nullptr;
  ASSERT_TRUE(GETCONTENTITEM(selections, WORD(0), &roadBikes));
  ASSERT_EQ(Text(roadBikes, 0x30000001), "Road bikes");
  // Taken before the object becomes the target, so the target item has to be emptied before the
  // counts are compared again.
  ULONG savedRefs = Refs(roadBikes);
  Configure(SELSTEP_ALL, "", roadBikes);
  ASSERT_TRUE(selector->RUN(0)) << ::testing::PrintToString(Errors());
  // The dialog opened on the values of the saved selection and not on the whole dimension.
  EXPECT_EQ(seen, (Names{"ROAD_200", "ROAD_300"}));
  EXPECT_EQ(Of(selector.Get())->GetTargetKind(), CSelector::kSavedSelection);
  EXPECT_EQ(Of(selector.Get())->GetWrappingNode(), nullptr);
  EXPECT_EQ(Result(), (std::pair<int, int>{1, 1}));
  ASSERT_TRUE(SETPROPOBJVAL(selector.Get(), QzMemberId(SELITEM_TARGET), nullptr));
  EXPECT_EQ(Refs(roadBikes), savedRefs) << "the run holds no reference after it";

  // Inside an edge node: that node takes the selection.
  IQzObject* product = VisibleNode("PRODUCT");
  IQzObject* own = nullptr;
  // The target is now the object found in the node's own item, so the run has a node to write to
  // and does not have to make one.
  ASSERT_TRUE(GETPROPOBJVAL(product, QzMemberId(0x2000003C), &own) && own);
  ULONG nodeRefs = Refs(product);
  Configure(SELSTEP_ALL, "", own);
  ASSERT_TRUE(selector->RUN(0)) << ::testing::PrintToString(Errors());
  EXPECT_EQ(seen, kAllProducts);
  // Read from the node itself: the selection went past the target object to the node that holds
  // it.
  EXPECT_EQ(Selected(product), (Names{"CHAIN", "HELMET"}));
  EXPECT_EQ(Refs(product), nodeRefs);
  ASSERT_TRUE(SETPROPOBJVAL(selector.Get(), QzMemberId(SELITEM_TARGET), nullptr));
  ASSERT_TRUE(Apply(product, "LIMIT PRODUCT TO ALL"));
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(SelectorRunTest, WriteBackOfTheMainAndTheCompactKinds) {
  // The dialog changes every option of the model and cancels.
  auto change = [](const StepDialogArgs& a) {
    a.model->SetLabelKind(2);
    a.model->SetEnabledSteps(0x0004);
    a.model->SetMaxValues(99);
    a.model->SetListFunctionButton(FALSE);
    a.model->SetResetButton(FALSE);
    a.model->SetLibraryButton(FALSE);
    a.model->SetShowValueList(FALSE);
    a.model->SetShowDescription(FALSE);
    a.model->SetDimensionsAsList(FALSE);
    // Cancel drops the edited selection but not the options: the values set above are still
    // written back to the items.
    return INT_PTR(IDCANCEL);
  };
  Scripted(SELSTEP_COMPACT);
  Scripted(SELSTEP_MAIN);
  Script().act = change;
  const LONG options[] = {SELITEM_LISTFUNCTION, SELITEM_RESETBUTTON, SELITEM_LIBRARYBUTTON,
                          SELITEM_SHOWVALUES,   SELITEM_SHOWDESCRIPTION, SELITEM_DIMSASLIST};

  Configure(SELSTEP_COMPACT, "PRODUCT", cube.Get());
  ASSERT_TRUE(selector->RUN(0)) << ::testing::PrintToString(Errors());
  EXPECT_EQ(Item(SELITEM_LABELKIND).iVal, 2);
  EXPECT_EQ(Item(SELITEM_ENABLEDSTEPS).lVal, 0x0004);
  EXPECT_EQ(Item(SELITEM_MAXVALUES).lVal, 99);
  // The compact kind wrote the label kind, the enabled steps and the maximum, but must leave these
  // six at their starting -1.
  for (LONG id : options) EXPECT_EQ(Item(id).boolVal, -1) << std::hex << id << " written by the compact kind";

  Configure(SELSTEP_MAIN, "PRODUCT", cube.Get());
  // The compact run has already stored 2 and 0x0004 here. Putting the defaults back means that the
  // 2 read after the next run comes from the main kind.
  ASSERT_TRUE(SETPROPI2VAL(selector.Get(), QzMemberId(SELITEM_LABELKIND), 0));
  ASSERT_TRUE(SETPROPI4VAL(selector.Get(), QzMemberId(SELITEM_ENABLEDSTEPS), 0xFFFC));
  ASSERT_TRUE(selector->RUN(0)) << ::testing::PrintToString(Errors());
  for (LONG id : options) {
    EXPECT_EQ(Item(id).vt, VT_BOOL);
    EXPECT_EQ(Item(id).boolVal, 0) << std::hex << id;
  }
  EXPECT_EQ(Item(SELITEM_LABELKIND).iVal, 2);
  EXPECT_EQ(Result(), (std::pair<int, int>{0, 0}));
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(SelectorRunTest, ItemsOfTheWrongTypeFailTheRunAndNothingStays) {
  Scripted(SELSTEP_COMPACT);
  Scripted(SELSTEP_MAIN);
  Script().act = [](const StepDialogArgs&) { return INT_PTR(IDOK); };
  // Writes an item with a type of the test's choice. The raw option keeps the type as given, and
  // the check at the end makes sure of it; if it were converted, the run would have nothing to
  // refuse.
  auto raw = [&](LONG id, VARTYPE vt) {
    tagQZMEMBER m{};
    INITQZPROPDATA(&m.prop);
    m.prop.bOptions = QZWO_RAW;
    m.prop.var.vt = vt;
    if (vt == VT_BSTR) m.prop.var.bstrVal = SysAllocString("x");
    ASSERT_TRUE(selector->ITEMSET(QZKIND_PROPERTY, QzMemberId(id), &m));
    VARIANT now = Item(id);
    ASSERT_EQ(now.vt, vt) << "the item keeps the type written";
  };
  struct Row {
    DWORD kind;
    LONG id;
    VARTYPE vt;
    // The first pair differs for each item and the last is the same throughout. The main kind adds
    // {4172, 1309} between them and the compact kind {4173, 1310}, so the chain also shows which
    // kind was reading.
    Chain errors;
  } rows[] = {
      {SELSTEP_ALL, SELITEM_STEPKIND, VT_I2, {{4154, 1300}, {4163, 1221}}},
      {SELSTEP_ALL, SELITEM_LABELKIND, VT_I4, {{4154, 1302}, {4163, 1221}}},
      {SELSTEP_ALL, SELITEM_STARTDIMENSION, VT_I4, {{4154, 1304}, {4163, 1221}}},
      {SELSTEP_ALL, SELITEM_MAXVALUES, VT_I2, {{4154, 1307}, {4163, 1221}}},
      {SELSTEP_MAIN, SELITEM_ENABLEDSTEPS, VT_I2, {{4154, 1401}, {4172, 1309}, {4163, 1221}}},
      {SELSTEP_COMPACT, SELITEM_MINISTYLE, VT_I4, {{4154, 1500}, {4173, 1310}, {4163, 1221}}},
      {SELSTEP_COMPACT, SELITEM_MINITEXT, VT_I4, {{4154, 1502}, {4173, 1310}, {4163, 1221}}},
  };
  for (const Row& r : rows) {
    QzRef<IQzObject> fresh;
    // A new object for each row, because the mistyped item would otherwise remain and fail the
    // rows after it.
    ASSERT_TRUE(prototype->DERIVE(nullptr, fresh.Put()));
    selector = fresh;
    Configure(r.kind, "PRODUCT", cube.Get());
    // Has to follow Configure, which writes the step kind and the start dimension and would
    // replace a mistyped one.
    raw(r.id, r.vt);
    EXPECT_FALSE(selector->RUN(0));
    EXPECT_EQ(Errors(), r.errors) << std::hex << r.id;
    EH_StackReset();
    EXPECT_EQ(Of(selector.Get())->GetModel(), nullptr);
  }
  // No dialog was made for any row: the items are checked before one is opened.
  EXPECT_TRUE(Script().made.empty());
  // The main kind does not read the compact kind's items.
  Configure(SELSTEP_MAIN, "PRODUCT", cube.Get());
  // The selector is still the one from the last row, so its mini text has the wrong type as well,
  // and the main kind must pass over both.
  raw(SELITEM_MINISTYLE, VT_I4);
  EXPECT_TRUE(selector->RUN(0)) << ::testing::PrintToString(Errors());
}

TEST_F(SelectorRunTest, AFailedRunGivesBackTheTargetListAndTheWrappingNode) {
  // The stored kind has no dialog: the run fails after the target is bound.
  IQzObject* selections = nullptr;
  ASSERT_TRUE(GETCONTENTITEM(database->Object("PRODUCT"), QzNameOrId("Selections"), &selections));
  IQzObject* roadBikes = nullptr;
  ASSERT_TRUE(GETCONTENTITEM(selections, WORD(0), &roadBikes));
  // A cube, a free-standing saved selection and a single edge node, so that each way of binding a
  // target is also undone after a failure.
  for (IQzObject* target : {cube.Get(), roadBikes, VisibleNode("REGION")}) {
    Configure(SELSTEP_SORT, "", target);
    // Counted after Configure, so the target item's hold is included and only what the run itself
    // adds could make a difference.
    ULONG targetRefs = Refs(target);
    EXPECT_FALSE(selector->RUN(0));
    EXPECT_EQ(Errors(), (Chain{{4159, 421}, {4164, 1222}}));
    EH_StackReset();
    CSelector* s = Of(selector.Get());
    EXPECT_EQ(s->GetModel(), nullptr);
    EXPECT_EQ(s->GetWrappingNode(), nullptr);
    EXPECT_EQ(Refs(target), targetRefs);
    // A second run fails the same way and holds nothing more.
    EXPECT_FALSE(selector->RUN(0));
    EH_StackReset();
    // A reference left behind by each failure would add up, so the count is compared again after
    // the second run.
    EXPECT_EQ(Refs(target), targetRefs);
  }
  ASSERT_TRUE(SETPROPOBJVAL(selector.Get(), QzMemberId(SELITEM_TARGET), nullptr));
  // No target at all.
  EXPECT_FALSE(selector->RUN(0));
  // Without a target the run stops while binding: only the first pair differs from that of the
  // target without edge nodes, 1600 instead of 1601.
  EXPECT_EQ(Errors(), (Chain{{4154, 1600}, {4177, 1313}, {4163, 1221}}));
  EH_StackReset();
}

}  // namespace
}  // namespace step_test
