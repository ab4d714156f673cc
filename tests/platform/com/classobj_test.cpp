/*
 * Registers a hand-written class factory with the COM class table and checks lookup, object
 * creation, single use, revoking and external locks. The factory counts its references but never
 * frees itself, so each test can read from the count what the table still holds. The fixture
 * resets the COM state before and after each test and then expects the count to be back at 1. A
 * last test, without the fixture, covers nested initialisation and task memory.
 */
#include <gtest/gtest.h>

#include "comimpl.h"
#include "win32.h"

namespace {

DEFINE_GUID(kClassA, 0x00025C99, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
DEFINE_GUID(kClassB, 0x00025C98, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
DEFINE_GUID(kIidThing, 0x00025C97, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);

// An object answering IUnknown and the made-up "thing" interface.
struct Thing final : QzComObject<Thing, QzInterface<IUnknown, kIidThing>> {};

// A factory whose references are counted but never deletes itself.
struct Factory : IClassFactory {
  // The fixture's own reference, so the count never reaches 0 while the table behaves.
  ULONG refs = 1;
  int made = 0;
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
      // The caller receives a reference of its own and must release it.
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  // Nothing is deleted at 0, because the factory is a member of the fixture.
  ULONG Release() override { return --refs; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    Thing* t = new Thing;
    HRESULT hr = t->QueryInterface(riid, ppv);
    // Drops the reference from new. After a successful query the caller's reference keeps the
    // object alive; after a failed one this call destroys it.
    t->Release();
    if (SUCCEEDED(hr)) ++made;
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

class ClassTable : public ::testing::Test {
 protected:
  void SetUp() override { QzComResetForTests(); }
  void TearDown() override {
    // The reset has to come before the count is checked, since it releases registrations and locks
    // a test left behind.
    QzComResetForTests();
    EXPECT_EQ(factory.refs, 1u);  // every reference the table took was given back
  }
  Factory factory;
};

TEST_F(ClassTable, RegisterGetAndRevoke) {
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kClassA, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  EXPECT_NE(cookie, 0u);
  // One reference for the fixture and one for the table.
  EXPECT_EQ(factory.refs, 2u);
  void* p = nullptr;
  ASSERT_EQ(CoGetClassObject(kClassA, CLSCTX_ALL, nullptr, IID_IClassFactory, &p), S_OK);
  EXPECT_EQ(p, static_cast<IClassFactory*>(&factory));
  static_cast<IUnknown*>(p)->Release();
  EXPECT_EQ(CoGetClassObject(kClassA, CLSCTX_ALL, nullptr, kIidThing, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  // The class was registered as a local server only, so an in-process request does not find it,
  // while CLSCTX_ALL does.
  EXPECT_EQ(CoGetClassObject(kClassA, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoGetClassObject(kClassB, CLSCTX_ALL, nullptr, IID_IClassFactory, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(factory.refs, 1u);
  // A cookie is good for one revoke.
  EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
  EXPECT_EQ(CoGetClassObject(kClassA, CLSCTX_ALL, nullptr, IID_IClassFactory, &p), REGDB_E_CLASSNOTREG);
}

TEST_F(ClassTable, CreateInstanceThroughTheFactory) {
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kClassA, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  void* p = nullptr;
  ASSERT_EQ(CoCreateInstance(kClassA, nullptr, CLSCTX_INPROC, kIidThing, &p), S_OK);
  ASSERT_NE(p, nullptr);
  // Zero shows that the caller held the only reference to the new object.
  EXPECT_EQ(static_cast<IUnknown*>(p)->Release(), 0u);
  Thing outer;
  // The factory refuses an outer object and has cleared p by then, so the old pointer is not left
  // in it.
  EXPECT_EQ(CoCreateInstance(kClassA, &outer, CLSCTX_INPROC, kIidThing, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(CoCreateInstance(kClassB, nullptr, CLSCTX_INPROC, kIidThing, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(factory.made, 1);
  EXPECT_EQ(factory.refs, 2u);  // the table's reference only
}

TEST_F(ClassTable, SingleUseServesOnceAndBadArgumentsAreRefused) {
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kClassA, &factory, CLSCTX_INPROC_SERVER, REGCLS_SINGLEUSE, &cookie), S_OK);
  void* p = nullptr;
  ASSERT_EQ(CoGetClassObject(kClassA, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown, &p), S_OK);
  static_cast<IUnknown*>(p)->Release();
  // The first request used up the registration, so the class is now unknown without a revoke.
  EXPECT_EQ(CoGetClassObject(kClassA, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoGetClassObject(kClassA, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown, nullptr), E_INVALIDARG);
  // Starts nonzero to show that a refused registration clears the cookie.
  DWORD c2 = 7;
  EXPECT_EQ(CoRegisterClassObject(kClassB, nullptr, CLSCTX_INPROC_SERVER, 0, &c2), E_INVALIDARG);
  EXPECT_EQ(c2, 0u);
  EXPECT_EQ(CoRegisterClassObject(kClassB, &factory, 0, 0, &c2), E_INVALIDARG);
  EXPECT_EQ(CoRegisterClassObject(kClassB, &factory, CLSCTX_INPROC_SERVER, 0, nullptr), E_INVALIDARG);
}

TEST_F(ClassTable, ExternalLocksHoldAReferenceEach) {
  EXPECT_EQ(CoLockObjectExternal(&factory, TRUE, TRUE), S_OK);
  EXPECT_EQ(CoLockObjectExternal(&factory, TRUE, TRUE), S_OK);
  EXPECT_EQ(factory.refs, 3u);
  // Undoes one of the two locks, so the count goes from 3 to 2 and one lock stays held on purpose.
  EXPECT_EQ(CoLockObjectExternal(&factory, FALSE, TRUE), S_OK);
  EXPECT_EQ(factory.refs, 2u);
  // The reset gives back what is still held (checked in TearDown).
}

TEST(ComMisc, InitialiseCountsAndTaskMemory) {
  QzComResetForTests();
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  // S_FALSE means already initialised, but the call still counts and needs its own CoUninitialize.
  // Only after both are undone does the next call answer S_OK again.
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
  void* p = CoTaskMemAlloc(16);
  ASSERT_NE(p, nullptr);
  // The old pointer is invalid after a successful resize, so p is replaced.
  p = CoTaskMemRealloc(p, 4096);
  ASSERT_NE(p, nullptr);
  CoTaskMemFree(p);
  // Freeing null is allowed and does nothing.
  CoTaskMemFree(nullptr);
}

}  // namespace
