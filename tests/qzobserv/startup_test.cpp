// Start-up and shut-down of the object-services library, for real.
#include <gtest/gtest.h>

#include <string>

#include "qzapplication.h"
#include "qzdropservice.h"
#include "qzmemberdata.h"
#include "qzobsmodule.h"
#include "started_library.h"

namespace {

using fakes::ProcessResources;
using fakes::StartedLibrary;

// The library's module object. Reached through its lookup: a program that
// named the object itself would get a copy of its own.
CQZOBJECTSERVICE* Services() { return static_cast<CQZOBJECTSERVICE*>(QzGetModule()); }

// What QzEntry answers for one id: S_OK gives a reference that is dropped.
HRESULT Ask(REFIID iid, IUnknown** answered = nullptr) {
  void* p = nullptr;
  HRESULT hr = Services()->Entry(iid, &p);
  if (p) {
    if (answered) *answered = static_cast<IUnknown*>(p);
    static_cast<IUnknown*>(p)->Release();
  }
  return hr;
}

class StartUp : public ::testing::Test {
 protected:
  void SetUp() override { before_ = ProcessResources::Now(); }
  void TearDown() override {
    QzFailStartupStepForTests(0);
    EXPECT_EQ(Services()->m_nInitCount, 0);
    EXPECT_EQ(ProcessResources::Now(), before_);
  }
  IQzObjectDll* Module() { return Services()->m_pIObjectDll; }
  ProcessResources before_{};
};

TEST_F(StartUp, CountsAndWhatTheEntryAnswers) {
  const IID* const services[] = {&IID_IQzService, &IID_IQzDropService, &IID_IQzNameService, &IID_IQzLangService,
                                 &IID_IQzObject};
  for (const IID* iid : services) EXPECT_EQ(Ask(*iid), E_NOINTERFACE);

  ASSERT_EQ(Module()->INITIALIZE(0), 1);
  EXPECT_TRUE(QzObjectServicesStarted());
  IUnknown* answered[5] = {};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Ask(*services[i], &answered[i]), S_OK);
  EXPECT_EQ(answered[0], static_cast<IUnknown*>(Services()->m_pService));
  EXPECT_EQ(answered[3], static_cast<IUnknown*>(Services()->m_pLangService));
  EXPECT_EQ(answered[4], static_cast<IUnknown*>(Services()->m_pRootObject));

  // Later calls only count.
  IQzService* service = Services()->m_pService;
  EXPECT_EQ(Module()->INITIALIZE(0), 2);
  EXPECT_EQ(Services()->m_pService, service);
  EXPECT_EQ(Module()->TERMINATE(), 1);
  EXPECT_EQ(Ask(IID_IQzObject), S_OK);
  EXPECT_EQ(Module()->TERMINATE(), 0);
  for (const IID* iid : services) EXPECT_EQ(Ask(*iid), E_NOINTERFACE);
  EXPECT_EQ(Services()->m_pNameService, nullptr);
  // The flag stays set once the services have started.
  EXPECT_TRUE(QzObjectServicesStarted());
}

TEST_F(StartUp, ModuleContentsAreTheSevenPrototypesInOrder) {
  ASSERT_EQ(Module()->INITIALIZE(0), 1);
  struct Expected {
    const char* name;
    DWORD flags;  // those start-up gives, before the classes add theirs
  };
  const Expected table[] = {{"Application", 0x04000007}, {"BaseObject", 0x00000001}, {"LinkObject", 0x00000001},
                            {"Collection", 0x00000005},  {"Project", 0x0008804D},    {"Picture", 0x00000001},
                            {"Font", 0x00000001}};
  IQzObject* root = Services()->m_pRootObject;
  ASSERT_EQ(root->ITEMGETCOUNT(QZKIND_CONTENT), 7);
  for (WORD i = 0; i < 7; ++i) {
    tagQZMEMBER* member = nullptr;
    ASSERT_TRUE(root->ITEMGET(QZKIND_CONTENT, i, &member) && member && member->content.pObject);
    IQzObject* prototype = member->content.pObject;
    LPSTR name = nullptr;
    ASSERT_TRUE(prototype->GETNAME(QZNAME_NAME, &name) && name);
    EXPECT_STREQ(name, table[i].name) << "place " << i;
    EXPECT_EQ(prototype->GETFLAGS() & table[i].flags, table[i].flags) << name;
    // Registered as a built-in class under its name.
    IQzObject* found = nullptr;
    EXPECT_TRUE(Services()->m_pNameService->GETRESIDENTBUILTIN(QzNameOrId(name), &found));
    EXPECT_EQ(found, prototype);
  }
  // The application prototype answers its interface; the module object is bare.
  tagQZMEMBER* first = nullptr;
  root->ITEMGET(QZKIND_CONTENT, WORD(0), &first);
  void* p = nullptr;
  ASSERT_EQ(first->content.pObject->QUERYINTERFACE(IID_IQzApplication, &p), S_OK);
  static_cast<IQzApplication*>(p)->RELEASE();
  EXPECT_EQ(Module()->TERMINATE(), 0);
}

// Every step failing in turn: the start-up answers 0, nothing made so far is
// left, and the next start-up succeeds.
TEST_F(StartUp, FailureAtEachStepRollsBack) {
  const WORD steps = QzStartupStepCount();
  ASSERT_EQ(steps, 18);
  for (WORD step = 1; step <= steps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    QzFailStartupStepForTests(step);
    EXPECT_EQ(Module()->INITIALIZE(0), 0);
    EXPECT_EQ(Services()->m_nInitCount, 0);
    EXPECT_EQ(Services()->m_pService, nullptr);
    EXPECT_EQ(Services()->m_pDropService, nullptr);
    EXPECT_EQ(Services()->m_pNameService, nullptr);
    EXPECT_EQ(Services()->m_pLangService, nullptr);
    EXPECT_EQ(Services()->m_pRootObject, nullptr);
    EXPECT_EQ(Ask(IID_IQzService), E_NOINTERFACE);
    EXPECT_EQ(Ask(IID_IQzObject), E_NOINTERFACE);
    EXPECT_EQ(ProcessResources::Now(), before_);
    IClassFactory* factory = nullptr;
    EXPECT_NE(CoGetClassObject(CLSID_QzApplication, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
  }
  QzFailStartupStepForTests(0);
  ASSERT_EQ(Module()->INITIALIZE(0), 1);
  EXPECT_EQ(Services()->m_pRootObject->ITEMGETCOUNT(QZKIND_CONTENT), 7);
  EXPECT_EQ(Module()->TERMINATE(), 0);
}

// A restart binds the resource library again: strings and the module's
// contents are all there.
TEST_F(StartUp, RestartAfterTheLastTerminate) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(Module()->INITIALIZE(0), 1);
    EXPECT_NE(GETRESOURCELIBRARY().GetHandle(), HINSTANCE(0));
    LPSTR text = nullptr;
    ASSERT_TRUE(Services()->m_pService->LOADSTRING(1042, &text) && text);
    EXPECT_STREQ(text, "Selection");
    EXPECT_EQ(Services()->m_pRootObject->ITEMGETCOUNT(QZKIND_CONTENT), 7);
    EXPECT_EQ(Module()->TERMINATE(), 0);
    EXPECT_EQ(GETRESOURCELIBRARY().GetHandle(), HINSTANCE(0));
  }
}

TEST_F(StartUp, ClassObjectGivesTheTasksApplicationOnly) {
  ASSERT_EQ(Module()->INITIALIZE(0), 1);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(CoGetClassObject(CLSID_QzApplication, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  void* out = reinterpret_cast<void*>(1);
  IUnknown* outer = Services()->m_pRootObject;
  EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IQzApplication, &out), E_UNEXPECTED);

  IQzObject* app = nullptr;
  ASSERT_TRUE(Services()->m_pNameService->NEWAPPLICATION(&app));
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IQzObject, &out), S_OK);
  EXPECT_EQ(out, static_cast<void*>(app));
  static_cast<IQzObject*>(out)->RELEASE();
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
  // Another task has no application of its own.
  QzSetCurrentTask(7);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IQzObject, &out), E_UNEXPECTED);
  QzSetCurrentTask(0);

  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(Services()->m_factory.LockCount(), 1);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(Services()->m_factory.LockCount(), 0);
  factory->Release();
  EXPECT_TRUE(Services()->m_pNameService->FREEAPPLICATION(0));
  EXPECT_EQ(Module()->TERMINATE(), 0);
  EXPECT_NE(CoGetClassObject(CLSID_QzApplication, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
}

TEST_F(StartUp, DropServiceIdentityAndFormats) {
  ASSERT_EQ(Module()->INITIALIZE(0), 1);
  auto* drop = static_cast<CQZDROPSERVICE*>(Services()->m_pDropService);
  const WORD held = drop->refCount();
  void* p = nullptr;
  ASSERT_EQ(drop->QUERYINTERFACE(IID_IUnknown, &p), S_OK);
  EXPECT_EQ(p, static_cast<void*>(static_cast<IQzDropService*>(drop)));
  EXPECT_EQ(drop->refCount(), held + 1);
  drop->RELEASE();
  EXPECT_EQ(drop->QUERYINTERFACE(IID_IQzService, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_NE(drop->ObjectFormat(), 0u);
  EXPECT_NE(drop->DescriptorFormat(), 0u);
  EXPECT_NE(drop->ObjectFormat(), drop->DescriptorFormat());
  EXPECT_EQ(drop->ObjectFormat(), RegisterClipboardFormat("ZT Object"));
  EXPECT_EQ(drop->DescriptorFormat(), RegisterClipboardFormat("ZT Object Descriptor"));
  DWORD effect = 7;
  EXPECT_EQ(drop->DODRAGDROP(nullptr, nullptr, 1, &effect), E_INVALIDARG);
  EXPECT_EQ(effect, 0u);
  EXPECT_EQ(Module()->TERMINATE(), 0);
}

// The fixture of the application tests starts the same way.
TEST_F(StartUp, FixtureStartsAndStopsTheLibrary) {
  {
    StartedLibrary lib;
    EXPECT_EQ(lib.startCount, 1);
    ASSERT_NE(lib.app, nullptr);
    HTASK task = 0;
    EXPECT_TRUE(lib.app->GETTASK(&task));
    EXPECT_EQ(task, GetCurrentTask());
  }
  EXPECT_EQ(Services()->m_nInitCount, 0);
}

}  // namespace
