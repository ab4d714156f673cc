// The module object and its module interface, without any services.
#include <gtest/gtest.h>

#include <string>

#include "qzobjdll.h"

namespace {

// Records what the module interface forwards.
class RecordingModule : public CQZOBJECTDLL {
 public:
  WORD INITIALIZE(HINSTANCE services) override {
    lastArg = services;
    return 7;
  }
  WORD TERMINATE() override { return 5; }
  BOOL16 INSTANTIATEBUILTIN(LPCSTR className) override {
    lastClass = className ? className : "";
    return TRUE;
  }
  WORD GETINITCOUNT() override { return 3; }
  HINSTANCE lastArg = 0;
  std::string lastClass;
};

IQzObjectDll* ModuleInterface(CQZOBJECTDLL& m) {
  void* p = nullptr;
  return m.Entry(IID_IQzObjectDll, &p) == S_OK ? static_cast<IQzObjectDll*>(p) : nullptr;
}

TEST(ObjectDll, AnswersTheModuleInterfaceFromConstruction) {
  CQZOBJECTDLL m;
  EXPECT_EQ(m.GETINITCOUNT(), 0);
  EXPECT_FALSE(m.m_pService || m.m_pDropService || m.m_pNameService || m.m_pLangService || m.m_pRootObject ||
               m.m_pServicesModule || m.m_hServices);

  IQzObjectDll* dll = ModuleInterface(m);
  ASSERT_NE(dll, nullptr);
  EXPECT_EQ(dll, static_cast<IQzObjectDll*>(m.m_pIObjectDll));

  // No root object before a successful start-up.
  void* p = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(m.Entry(IID_IQzObject, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(m.Entry(IID_IQzService, &p), E_NOINTERFACE);
  dll->RELEASE();
}

TEST(ObjectDll, ModuleInterfaceSharesTheMapCount) {
  CQZOBJECTDLL m;
  EXPECT_EQ(m.m_pUnknown->GetRefCount(), 1u);
  IQzObjectDll* dll = ModuleInterface(m);
  ASSERT_NE(dll, nullptr);
  EXPECT_EQ(m.m_pUnknown->GetRefCount(), 2u);
  EXPECT_EQ(dll->ADDREF(), 3u);
  EXPECT_EQ(dll->RELEASE(), 2u);

  void* p = nullptr;
  ASSERT_EQ(dll->QUERYINTERFACE(IID_IUnknown, &p), S_OK);
  EXPECT_EQ(p, m.m_pUnknown->GetUnknown());
  m.m_pUnknown->RELEASE();
  EXPECT_EQ(dll->RELEASE(), 1u);  // the module's own reference remains
}

TEST(ObjectDll, ModuleInterfaceForwardsToTheVirtualOperations) {
  RecordingModule m;
  IQzObjectDll* dll = ModuleInterface(m);
  ASSERT_NE(dll, nullptr);
  EXPECT_EQ(dll->INITIALIZE(42), 7);
  EXPECT_EQ(m.lastArg, 42u);
  EXPECT_EQ(dll->TERMINATE(), 5);
  EXPECT_TRUE(dll->INSTANTIATEBUILTIN("SELECTOR"));
  EXPECT_EQ(m.lastClass, "SELECTOR");
  EXPECT_EQ(dll->GETINITCOUNT(), 3);
  dll->RELEASE();
}

TEST(ObjectDll, BaseOperationsWithoutServices) {
  CQZOBJECTDLL m;
  EXPECT_FALSE(m.INSTANTIATEBUILTIN("ANY"));
  EXPECT_FALSE(m.INSTANTIATEBUILTIN(""));
  EXPECT_EQ(m.TERMINATE(), 0);
  EXPECT_EQ(m.GETINITCOUNT(), 0);
  EXPECT_TRUE(m.RELEASESERVICES());
  EXPECT_FALSE(m.CLEARROOTOBJECT());  // no root
  EXPECT_TRUE(m.InitInstance());
}

TEST(ObjectDll, HandleWithoutEntryPointFailsAndIsKept) {
  HINSTANCE lib = QzRegisterInProcessLibrary("QZNOENTRY", [](const char*, void*) -> void* { return nullptr; }, nullptr);
  ASSERT_NE(lib, 0u);
  ASSERT_NE(LoadLibrary("QZNOENTRY"), 0u);
  CQZOBJECTDLL m;
  EXPECT_EQ(m.INITIALIZE(lib), 0);
  EXPECT_EQ(m.GETINITCOUNT(), 0);
  EXPECT_EQ(m.m_hServices, 0u);
  EXPECT_EQ(QzGetLibraryLoadCount(lib), 1u);  // a handed handle is not freed
  FreeLibrary(lib);
  QzUnregisterInProcessLibrary("QZNOENTRY");
}

TEST(ObjectDll, EntryOfTheServicesLibraryIsItsModuleObject) {
  CQZOBJECTDLL* module = QzGetModule();
  ASSERT_NE(module, nullptr);
  HINSTANCE lib = LoadLibrary("qzobserv");
  ASSERT_NE(lib, 0u);
  auto entry = reinterpret_cast<QZENTRYPROC>(GetProcAddress(lib, "_QzEntry@8"));
  ASSERT_NE(entry, nullptr);
  void* p = nullptr;
  ASSERT_EQ(entry(IID_IQzObjectDll, &p), S_OK);
  EXPECT_EQ(p, static_cast<IQzObjectDll*>(module->m_pIObjectDll));
  static_cast<IQzObjectDll*>(p)->RELEASE();
  FreeLibrary(lib);
}

}  // namespace
