#include "comimpl.h"

#include <gtest/gtest.h>

namespace {

DEFINE_GUID(kIidFirst, 0x00025C91, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
DEFINE_GUID(kIidSecond, 0x00025C92, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
DEFINE_GUID(kIidExtra, 0x00025C93, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
DEFINE_GUID(kIidNone, 0x00025C94, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);

struct IFirst : IUnknown {
  virtual int First() = 0;
 protected:
  ~IFirst() = default;
};
struct ISecond : IUnknown {
  virtual int Second() = 0;
 protected:
  ~ISecond() = default;
};

struct Events {
  int finalReleases = 0;
  int destroyed = 0;
};

// Two interfaces and the default hooks.
class Pair final : public QzComObject<Pair, QzInterface<IFirst, kIidFirst>, QzInterface<ISecond, kIidSecond>> {
 public:
  explicit Pair(Events* e) : e_(e) {}
  ~Pair() { ++e_->destroyed; }
  int First() override { return 1; }
  int Second() override { return 2; }

 private:
  Events* e_;
};

// One interface with both hooks in use: an extra id answered without a
// reference, and a step before deletion.
class Hooked final : public QzComObject<Hooked, QzInterface<IFirst, kIidFirst>> {
 public:
  explicit Hooked(Events* e) : e_(e) {}
  ~Hooked() { ++e_->destroyed; }
  int First() override { return 7; }
  HRESULT queryMore(REFIID riid, void** ppv) {
    if (!IsEqualIID(riid, kIidExtra)) return E_NOINTERFACE;
    *ppv = this;
    return S_OK;
  }
  void onFinalRelease() {
    EXPECT_EQ(e_->destroyed, 0);
    ++e_->finalReleases;
  }

 private:
  Events* e_;
};

template <class I>
I* Query(IUnknown* unk, REFIID iid) {
  void* p = nullptr;
  EXPECT_EQ(unk->QueryInterface(iid, &p), S_OK);
  return static_cast<I*>(p);
}

TEST(ComObject, AnswersEachListedInterfaceAndCountsReferences) {
  Events e;
  auto* pair = new Pair(&e);
  IFirst* first = Query<IFirst>(static_cast<IFirst*>(pair), kIidFirst);
  ISecond* second = Query<ISecond>(first, kIidSecond);
  EXPECT_EQ(first->First(), 1);
  EXPECT_EQ(second->Second(), 2);
  EXPECT_EQ(static_cast<void*>(first), static_cast<void*>(static_cast<IFirst*>(pair)));
  EXPECT_EQ(static_cast<void*>(second), static_cast<void*>(static_cast<ISecond*>(pair)));

  // IUnknown is the first interface, whichever interface is asked.
  IUnknown* a = Query<IUnknown>(first, IID_IUnknown);
  IUnknown* b = Query<IUnknown>(second, IID_IUnknown);
  EXPECT_EQ(a, b);
  EXPECT_EQ(static_cast<void*>(a), static_cast<void*>(first));

  EXPECT_EQ(first->AddRef(), 6u);
  EXPECT_EQ(second->Release(), 5u);
  for (IUnknown* u : {a, b, static_cast<IUnknown*>(second), static_cast<IUnknown*>(first)}) u->Release();
  EXPECT_EQ(e.destroyed, 0);
  EXPECT_EQ(static_cast<IFirst*>(pair)->Release(), 0u);
  EXPECT_EQ(e.destroyed, 1);
}

TEST(ComObject, RefusesUnknownIdsAndNullOut) {
  Events e;
  auto* pair = new Pair(&e);
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(pair->QueryInterface(kIidNone, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(pair->QueryInterface(kIidFirst, nullptr), E_POINTER);
  // Neither refusal took a reference.
  EXPECT_EQ(static_cast<IFirst*>(pair)->Release(), 0u);
  EXPECT_EQ(e.destroyed, 1);
}

TEST(ComObject, HooksExtendQueryAndRunBeforeDeletion) {
  Events e;
  auto* h = new Hooked(&e);
  void* p = nullptr;
  EXPECT_EQ(h->QueryInterface(kIidExtra, &p), S_OK);
  EXPECT_EQ(p, static_cast<void*>(h));
  p = reinterpret_cast<void*>(1);
  EXPECT_EQ(h->QueryInterface(kIidNone, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(Query<IFirst>(h, kIidFirst)->First(), 7);
  EXPECT_EQ(h->Release(), 1u);
  EXPECT_EQ(e.finalReleases, 0);
  EXPECT_EQ(h->Release(), 0u);
  EXPECT_EQ(e.finalReleases, 1);
  EXPECT_EQ(e.destroyed, 1);
}

}  // namespace
