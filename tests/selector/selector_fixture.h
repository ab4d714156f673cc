// SELECTOR objects on the sample: a prototype made by the class's factory
// and a SELECTOR derived from it, with helpers to set its items and to read
// its result and the cube's nodes.
#pragma once

#include <utility>

#include "selector.h"
#include "step_fixture.h"

namespace step_test {

inline const Names kAllProducts = {"TOTAL",   "BIKES",    "ROAD_200", "ROAD_300", "MTB_100", "MTB_150",
                            "CITY_50", "PARTS",    "CHAIN",    "PEDALS",   "SADDLE",  "TYRE",
                            "BRAKE",   "CLOTHING", "JERSEY",   "RIDER'S GLOVES", "HELMET", "SOCKS",
                            "JACKET",  "ACME",     "VELO",     "ZEPH"};

class SelectorRunTest : public StepTest {
 protected:
  void SetUp() override {
    StepTest::SetUp();
    if (HasFatalFailure()) return;
    IUnknown* unknown = nullptr;
    ASSERT_TRUE(CSelector::MakePrototype(nullptr, 1, &unknown));
    // These services make no standard-methods part (the object services'
    // own start sets its maker): that one refusal is expected here.
    Chain made = Errors();
    EXPECT_TRUE(made.empty() || made == (Chain{{4357, 1201}})) << ::testing::PrintToString(made);
    EH_StackReset();
    unknown->QueryInterface(IID_IQzObject, prototype.PutVoid());
    unknown->Release();
    ASSERT_TRUE(prototype);
    ASSERT_TRUE(prototype->DERIVE(nullptr, selector.Put()));
    ASSERT_TRUE(selector);
    ASSERT_EQ(Errors(), Chain{});
  }
  void TearDown() override {
    selector.Reset();
    prototype.Reset();
    StepTest::TearDown();
  }
  static CSelector* Of(IQzObject* object) {
    void* p = nullptr;
    if (!object || FAILED(object->QUERYINTERFACE(IID_IQzSelectorIdentity, &p)) || !p) return nullptr;
    auto* identity = static_cast<CSelectorIdentity*>(static_cast<IUnknown*>(p));
    CSelector* owner = identity->GetOwner();
    identity->Release();
    return owner;
  }
  VARIANT Item(LONG id) {
    tagQZMEMBER* m = nullptr;
    VARIANT none{};
    none.vt = VT_ERROR;
    return selector->ITEMGET(QZKIND_PROPERTY, QzMemberId(id), &m) && m ? m->prop.var : none;
  }
  void Configure(DWORD kind, const char* start, IQzObject* target) {
    ASSERT_TRUE(SETPROPI4VAL(selector.Get(), QzMemberId(SELITEM_STEPKIND), LONG(kind)));
    ASSERT_TRUE(SETPROPSTRVAL(selector.Get(), QzMemberId(SELITEM_STARTDIMENSION), start));
    ASSERT_TRUE(SETPROPOBJVAL(selector.Get(), QzMemberId(SELITEM_TARGET), target));
  }
  // The OK and changed items, each checked to be VT_BOOL.
  std::pair<int, int> Result() {
    VARIANT ok = Item(SELITEM_OK), changed = Item(SELITEM_CHANGED);
    EXPECT_EQ(ok.vt, VT_BOOL);
    EXPECT_EQ(changed.vt, VT_BOOL);
    return {ok.boolVal, changed.boolVal};
  }
  // The cube's nodes now, in a fresh working copy.
  QzRef<IQzObject> CubeNodes() { return QzRef<IQzObject>::Adopt(cubeIface->GETEDGENODES()); }
  Names CubeSelection(const char* dimension) {
    QzRef<IQzObject> nodes = CubeNodes();
    for (WORD i = 0; i < nodes->ITEMGETCOUNT(QZKIND_CONTENT); ++i)
      if (Text(Node(nodes.Get(), i), QZNODE_DIMENSION) == dimension) return Selected(Node(nodes.Get(), i));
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
      EXPECT_TRUE(a.model->MarkNodeChanged(node));
    }
    return answer;
  }

  QzRef<IQzObject> prototype;
  QzRef<IQzObject> selector;
};

}  // namespace step_test
