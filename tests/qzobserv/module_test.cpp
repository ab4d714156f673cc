// Start-up and shut-down of a component's module object against the
// stand-in object-services library.
#include <gtest/gtest.h>

#include <string>

#include "qzobjdll.h"
#include "standin/standin.h"

namespace {

// A component module as a library would derive it; counts RELEASESERVICES
// to show the virtual operation runs.
class TestModule : public CQZOBJECTDLL {
 public:
  // Counts the call, then forwards to the base class so the real release still happens; without
  // forwarding, the live-object and live-service checks could not reach zero.
  BOOL16 RELEASESERVICES() override {
    ++releaseServicesCalls;
    return CQZOBJECTDLL::RELEASESERVICES();
  }
  int releaseServicesCalls = 0;
};

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lib = LoadLibrary("qzstandin");
    ASSERT_NE(lib, 0u);
    auto get = reinterpret_cast<QzStandInStateProc>(GetProcAddress(lib, "QzStandInGetState"));
    reset = reinterpret_cast<QzStandInResetProc>(GetProcAddress(lib, "QzStandInReset"));
    ASSERT_TRUE(get && reset);
    reset();
    state = get();
  }
  void TearDown() override {
    // Runs before FreeLibrary because the registered name hands out an entry address that lies
    // inside lib. Tests that never registered the name pass through here too.
    QzUnregisterInProcessLibrary("QZOBSERV.DLL");
    // The checks matter because TearDown also runs after a failed assertion in SetUp, when reset
    // or lib may still be empty.
    if (reset) reset();
    if (lib) FreeLibrary(lib);
  }

  // Serves the name QZOBSERV.DLL from the stand-in, so loading by name
  // reaches it; answers the handle of that name.
  HINSTANCE ServeServicesByName() {
    entry = reinterpret_cast<void*>(GetProcAddress(lib, "QzEntry"));
    // The lambda captures nothing, so the entry address travels as the context argument. Only
    // "QzEntry" resolves; any other name gives null.
    return QzRegisterInProcessLibrary(
        "QZOBSERV.DLL",
        [](const char* name, void* ctx) -> void* {
          return std::string(name) == "QzEntry" ? ctx : nullptr;
        },
        entry);
  }

  // On success the caller holds a reference in *out and must RELEASE it, or the live-object count
  // stays above zero after the last TERMINATE.
  bool Answers(TestModule& m, REFIID iid, void** out) { return m.Entry(iid, out) == S_OK; }

  HINSTANCE lib = 0;
  QzStandInResetProc reset = nullptr;
  QzStandInState* state = nullptr;
  // Null until ServeServicesByName has run.
  void* entry = nullptr;
};

TEST_F(ModuleTest, CountsInitializeAndTerminate) {
  TestModule m;
  EXPECT_EQ(m.INITIALIZE(lib), 1);
  EXPECT_EQ(state->initCount, 1);
  EXPECT_EQ(state->lastInitializeArg, lib);  // the handle is passed on
  EXPECT_TRUE(m.m_pService && m.m_pDropService && m.m_pNameService && m.m_pLangService);
  EXPECT_EQ(state->liveObjects, 1);  // the root

  void* p = nullptr;
  ASSERT_TRUE(Answers(m, IID_IQzObject, &p));
  EXPECT_EQ(p, m.m_pRootObject);
  static_cast<IQzObject*>(p)->RELEASE();

  // Further calls only count.
  EXPECT_EQ(m.INITIALIZE(lib), 2);
  // The module's count went from 1 to 2, yet the services saw a single INITIALIZE; likewise the
  // TERMINATE from 2 to 1 below does not reach them.
  EXPECT_EQ(state->initializeCalls, 1);
  EXPECT_EQ(m.TERMINATE(), 1);
  EXPECT_EQ(state->terminateCalls, 0);
  EXPECT_EQ(state->liveObjects, 1);

  // The last one releases everything.
  EXPECT_EQ(m.TERMINATE(), 0);
  EXPECT_EQ(state->terminateCalls, 1);
  EXPECT_EQ(state->initCount, 0);
  EXPECT_EQ(state->removeAllCalls, 1);  // the prototypes went first
  EXPECT_EQ(state->liveObjects, 0);
  EXPECT_EQ(state->liveServices, 0);
  EXPECT_FALSE(m.m_pService || m.m_pRootObject || m.m_pServicesModule || m.m_hServices);
  EXPECT_EQ(m.GETINITCOUNT(), 0);
}

TEST_F(ModuleTest, HandedLibraryIsNeverFreed) {
  // Compared with a starting value rather than zero, since the fixture holds a load of its own.
  UINT loads = QzGetLibraryLoadCount(lib);
  TestModule m;
  ASSERT_EQ(m.INITIALIZE(lib), 1);
  EXPECT_EQ(QzGetLibraryLoadCount(lib), loads);  // nothing loaded
  EXPECT_EQ(m.TERMINATE(), 0);
  EXPECT_EQ(QzGetLibraryLoadCount(lib), loads);  // and nothing freed
}

TEST_F(ModuleTest, LoadsByNameAndFreesItsOwnLoad) {
  HINSTANCE named = ServeServicesByName();
  ASSERT_NE(named, 0u);
  TestModule m;
  ASSERT_EQ(m.INITIALIZE(0), 1);
  // Registering the name is not itself a load, so the count is 1 from the module's start-up alone
  // and drops to 0 after its TERMINATE.
  EXPECT_EQ(QzGetLibraryLoadCount(named), 1u);
  EXPECT_EQ(state->lastInitializeArg, 0u);
  EXPECT_EQ(m.TERMINATE(), 0);
  EXPECT_EQ(QzGetLibraryLoadCount(named), 0u);
}

TEST_F(ModuleTest, KeepsItsLoadWhileTheServicesStayInitialised) {
  HINSTANCE named = ServeServicesByName();
  void* p = nullptr;
  ASSERT_EQ(reinterpret_cast<QZENTRYPROC>(entry)(IID_IQzObjectDll, &p), S_OK);
  auto* services = static_cast<IQzObjectDll*>(p);
  ASSERT_EQ(services->INITIALIZE(0), 1);  // someone else's start-up

  TestModule m;
  ASSERT_EQ(m.INITIALIZE(0), 1);
  // One count from the direct call and one from the module. The module's TERMINATE brings it from
  // 2 to 1, so the services are still in use and the load must stay.
  EXPECT_EQ(state->initCount, 2);
  EXPECT_EQ(m.TERMINATE(), 0);
  EXPECT_EQ(state->initCount, 1);
  EXPECT_EQ(QzGetLibraryLoadCount(named), 1u);

  // Gives back the direct start-up and the reference obtained from the entry.
  services->TERMINATE();
  services->RELEASE();
}

TEST_F(ModuleTest, RootEntryGoesWithTheRoot) {
  TestModule m;
  ASSERT_EQ(m.INITIALIZE(lib), 1);
  ASSERT_EQ(m.TERMINATE(), 0);
  void* p = nullptr;
  EXPECT_EQ(m.Entry(IID_IQzObject, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);

  // A later start-up serves its new root, and only that one.
  ASSERT_EQ(m.INITIALIZE(lib), 1);
  ASSERT_TRUE(Answers(m, IID_IQzObject, &p));
  EXPECT_EQ(p, m.m_pRootObject);
  static_cast<IQzObject*>(p)->RELEASE();
  EXPECT_EQ(m.TERMINATE(), 0);
  EXPECT_EQ(state->liveObjects, 0);
}

// A failed INITIALIZE took no count, so a TERMINATE to match it would be one too many.
// RELEASESERVICES still runs once to clear the fields.
TEST_F(ModuleTest, FailedServicesInitializeIsNotTerminated) {
  state->failInitialize = true;
  TestModule m;
  EXPECT_EQ(m.INITIALIZE(lib), 0);
  EXPECT_EQ(state->terminateCalls, 0);
  EXPECT_EQ(m.releaseServicesCalls, 1);
  EXPECT_FALSE(m.m_pServicesModule || m.m_hServices);

  // The next start-up tries again from the start.
  state->failInitialize = false;
  EXPECT_EQ(m.INITIALIZE(lib), 1);
  // The failed attempt and the successful one.
  EXPECT_EQ(state->initializeCalls, 2);
  EXPECT_EQ(m.TERMINATE(), 0);
  EXPECT_EQ(state->unmatchedTerminates, 0);
}

TEST_F(ModuleTest, FailedServicesInitializeFreesItsOwnLoad) {
  HINSTANCE named = ServeServicesByName();
  state->failInitialize = true;
  TestModule m;
  EXPECT_EQ(m.INITIALIZE(0), 0);
  EXPECT_EQ(QzGetLibraryLoadCount(named), 0u);
}

TEST_F(ModuleTest, TerminateWithoutInitializeChangesNothing) {
  TestModule m;
  EXPECT_EQ(m.TERMINATE(), 0);
  EXPECT_EQ(m.releaseServicesCalls, 0);

  ASSERT_EQ(m.INITIALIZE(lib), 1);
  ASSERT_EQ(m.TERMINATE(), 0);
  // The matched TERMINATE may already have raised the counter, so the extra call is measured
  // against this value.
  int releases = m.releaseServicesCalls;
  EXPECT_EQ(m.TERMINATE(), 0);
  EXPECT_EQ(m.releaseServicesCalls, releases);
  EXPECT_EQ(state->terminateCalls, 1);
  EXPECT_EQ(state->unmatchedTerminates, 0);
}

// Here the services did start before the root failed, so undoing needs a matching TERMINATE,
// unlike a failed services INITIALIZE.
TEST_F(ModuleTest, MissingRootUndoesTheStartUp) {
  state->failObjectHandler = true;
  TestModule m;
  EXPECT_EQ(m.INITIALIZE(lib), 0);
  EXPECT_EQ(m.releaseServicesCalls, 1);
  EXPECT_EQ(state->initCount, 0);  // the services' INITIALIZE was matched
  EXPECT_EQ(state->liveServices, 0);
  void* p = nullptr;
  EXPECT_EQ(m.Entry(IID_IQzObject, &p), E_NOINTERFACE);
}

// A missing service is tolerated and start-up still returns 1, whereas a missing root makes it
// return 0.
TEST_F(ModuleTest, MissingServiceLeavesItsFieldEmpty) {
  state->hideDropService = true;
  TestModule m;
  ASSERT_EQ(m.INITIALIZE(lib), 1);
  EXPECT_EQ(m.m_pDropService, nullptr);
  EXPECT_NE(m.m_pNameService, nullptr);
  EXPECT_EQ(m.TERMINATE(), 0);
  EXPECT_EQ(state->liveServices, 0);
}

TEST_F(ModuleTest, LibraryWithoutEntryFails) {
  // The handle is valid but every name resolves to null, so start-up fails at the entry lookup
  // rather than at loading.
  HINSTANCE bare = QzRegisterInProcessLibrary("QZBARE", [](const char*, void*) -> void* { return nullptr; }, nullptr);
  ASSERT_NE(bare, 0u);
  TestModule m;
  EXPECT_EQ(m.INITIALIZE(bare), 0);
  EXPECT_EQ(m.releaseServicesCalls, 1);
  EXPECT_EQ(m.m_hServices, 0u);
  QzUnregisterInProcessLibrary("QZBARE");
}

TEST_F(ModuleTest, MissingServicesLibraryFails) {
  // Kept as a string so the directory can be put back at the end; later tests load libraries by
  // name too.
  std::string dir = QzGetLibraryDirectory();
  QzSetLibraryDirectory(testing::TempDir().c_str());
  TestModule m;
  EXPECT_EQ(m.INITIALIZE(0), 0);
  EXPECT_EQ(m.GETINITCOUNT(), 0);
  QzSetLibraryDirectory(dir.c_str());
}

}  // namespace
