// The interface map: lookup, delegates, removal and lifetime.
#include <gtest/gtest.h>

#include <vector>

#include "qzstdunk.h"

namespace {

DEFINE_OLEGUID(IID_TestA, 0x00025CA1, 0, 0);
DEFINE_OLEGUID(IID_TestB, 0x00025CA2, 0, 0);
// Differs from IID_TestA only in the last byte.
DEFINE_GUID(IID_TestA2, 0x00025CA1, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x47);

// An interface part that records its counting and answers delegate queries
// as configured.
struct FakePart : IUnknown {
  explicit FakePart(HRESULT answer = E_NOINTERFACE, const IID* answers = nullptr, std::vector<FakePart*>* log = nullptr)
      : answer(answer), answers(answers), log(log) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    ++queries;
    if (answers && IsEqualGUID(iid, *answers)) {
      *out = this;
      AddRef();
      return answer;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    if (log) log->push_back(this);
    return --refs;
  }
  HRESULT answer;
  const IID* answers;
  std::vector<FakePart*>* log;
  ULONG refs = 1;
  int queries = 0;
};

// Releases the creator's reference at the end of each test.
struct MapHolder {
  explicit MapHolder(IUnknown* outer = nullptr) : map(new CQZSTDUNKNOWN(outer)) {}
  ~MapHolder() { map->RELEASE(); }
  CQZSTDUNKNOWN* operator->() { return map; }
  CQZSTDUNKNOWN* map;
};

void* Query(CQZSTDUNKNOWN* map, REFIID iid, HRESULT* hr = nullptr) {
  void* out = reinterpret_cast<void*>(0x1);  // must be cleared
  HRESULT r = map->QUERYINTERFACE(iid, &out);
  if (hr) *hr = r;
  return out;
}

TEST(StdUnknown, UnknownIdAnswersTheMapItselfEvenWithAnOuter) {
  FakePart outer;
  MapHolder m(&outer);
  EXPECT_EQ(m->GetOuter(), &outer);
  HRESULT hr;
  EXPECT_EQ(Query(m.map, IID_IUnknown, &hr), m->GetUnknown());
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(m->GetRefCount(), 2u);
  EXPECT_EQ(outer.refs, 1u);  // the outer is stored, never called
  EXPECT_EQ(outer.queries, 0);
  m->RELEASE();

  MapHolder own;
  EXPECT_EQ(own->GetOuter(), own->GetUnknown());
}

TEST(StdUnknown, LookupCases) {
  FakePart a, b, dup;
  MapHolder m;
  ASSERT_TRUE(m->ADDINTERFACE(&IID_TestA, &a));
  ASSERT_TRUE(m->ADDINTERFACE(&IID_TestB, &b));
  ASSERT_TRUE(m->ADDINTERFACE(&IID_TestA, &dup));  // behind the first: never found

  struct Case {
    const IID* iid;
    void* expected;
    HRESULT hr;
  } cases[] = {
      {&IID_TestA, &a, S_OK},
      {&IID_TestB, &b, S_OK},
      {&IID_TestA2, nullptr, E_NOINTERFACE},  // all 16 bytes compare
      {&IID_IQzObject, nullptr, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    HRESULT hr;
    EXPECT_EQ(Query(m.map, *c.iid, &hr), c.expected);
    EXPECT_EQ(hr, c.hr);
  }
  // The answer counts through its own operations; the map's count is untouched.
  EXPECT_EQ(a.refs, 2u);
  EXPECT_EQ(b.refs, 2u);
  EXPECT_EQ(dup.refs, 1u);
  EXPECT_EQ(m->GetRefCount(), 1u);

  EXPECT_EQ(m->QUERYINTERFACE(IID_TestA, nullptr), E_POINTER);
}

TEST(StdUnknown, RemoveInterface) {
  FakePart a, second;
  MapHolder m;
  m->ADDINTERFACE(&IID_TestA, &a);
  m->ADDINTERFACE(&IID_TestA, &second);

  EXPECT_FALSE(m->REMOVEINTERFACE(IID_IUnknown));
  EXPECT_EQ(Query(m.map, IID_IUnknown), m->GetUnknown());
  m->RELEASE();
  EXPECT_FALSE(m->REMOVEINTERFACE(IID_TestB));
  EXPECT_EQ(m->GetInterfaceCount(), 2);

  // Only the first entry goes, without a release; the second now answers.
  EXPECT_TRUE(m->REMOVEINTERFACE(IID_TestA));
  EXPECT_EQ(a.refs, 1u);
  EXPECT_EQ(Query(m.map, IID_TestA), &second);
  EXPECT_TRUE(m->REMOVEINTERFACE(IID_TestA));
  EXPECT_EQ(Query(m.map, IID_TestA), nullptr);
}

TEST(StdUnknown, DelegatesAreAskedInOrderAndOnlyZeroEndsTheSearch) {
  FakePart notMine;                              // knows nothing
  FakePart sFalse(S_FALSE, &IID_TestB);          // a success other than 0
  FakePart answers(S_OK, &IID_TestB);
  FakePart late(S_OK, &IID_TestB);
  MapHolder m;
  for (FakePart* d : {&notMine, &sFalse, &answers, &late}) ASSERT_TRUE(m->ADDDELEGATE(d));
  EXPECT_EQ(notMine.refs, 2u);  // one reference each

  HRESULT hr;
  EXPECT_EQ(Query(m.map, IID_TestB, &hr), &answers);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(notMine.queries, 1);
  EXPECT_EQ(sFalse.queries, 1);
  EXPECT_EQ(late.queries, 0);

  // An empty table entry falls through to the delegates.
  m->ADDINTERFACE(&IID_TestA, static_cast<IUnknown*>(nullptr));
  EXPECT_EQ(Query(m.map, IID_TestA, &hr), nullptr);
  EXPECT_EQ(hr, E_NOINTERFACE);
  EXPECT_EQ(late.queries, 1);

  // Table entries win over delegates.
  FakePart inTable;
  m->ADDINTERFACE(&IID_TestB, &inTable);
  EXPECT_EQ(Query(m.map, IID_TestB), &inTable);
}

TEST(StdUnknown, SuccessOtherThanZeroAloneIsNotSupported) {
  FakePart sFalse(S_FALSE, &IID_TestB);
  MapHolder m;
  m->ADDDELEGATE(&sFalse);
  HRESULT hr;
  EXPECT_EQ(Query(m.map, IID_TestB, &hr), nullptr);
  EXPECT_EQ(hr, E_NOINTERFACE);
}

TEST(StdUnknown, DestructionReleasesDelegatesOnceInOrderAndNotTheTable) {
  std::vector<FakePart*> log;
  FakePart d1(E_NOINTERFACE, nullptr, &log), d2(E_NOINTERFACE, nullptr, &log), part(E_NOINTERFACE, nullptr, &log);
  auto* map = new CQZSTDUNKNOWN();
  map->ADDDELEGATE(&d1);
  map->ADDDELEGATE(&d2);
  map->ADDINTERFACE(&IID_TestA, &part);
  EXPECT_EQ(map->RELEASE(), 0u);  // made and released once: deleted
  EXPECT_EQ(log, (std::vector<FakePart*>{&d1, &d2}));
  EXPECT_EQ(d1.refs, 1u);
  EXPECT_EQ(part.refs, 1u);
}

TEST(StdUnknown, CountsAndDeletesThroughTheVirtualDestructor) {
  static int destroyed = 0;
  struct Derived : CQZSTDUNKNOWN {
    ~Derived() override { ++destroyed; }
  };
  destroyed = 0;
  CQZSTDUNKNOWN* map = new Derived;
  EXPECT_EQ(map->ADDREF(), 2u);
  EXPECT_EQ(map->RELEASE(), 1u);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(map->RELEASE(), 0u);
  EXPECT_EQ(destroyed, 1);
}

TEST(StdUnknown, WorksAsAnIUnknown) {
  MapHolder m;
  IUnknown* unk = m->GetUnknown();
  EXPECT_EQ(unk->AddRef(), 2u);
  void* out = nullptr;
  EXPECT_EQ(unk->QueryInterface(IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, unk);
  EXPECT_EQ(unk->Release(), 2u);
  EXPECT_EQ(unk->Release(), 1u);
}

TEST(StdUnknown, NullArgumentsAreRefused) {
  MapHolder m;
  FakePart a;
  EXPECT_FALSE(m->ADDINTERFACE(nullptr, &a));
  EXPECT_FALSE(m->ADDDELEGATE(nullptr));
  EXPECT_EQ(m->GetInterfaceCount(), 0);
  EXPECT_EQ(m->GetDelegateCount(), 0);
}

}  // namespace
