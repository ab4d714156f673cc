// The two deliverables loaded side by side: each answers from its own
// module object.
#include <gtest/gtest.h>

#include "qzobjdll.h"

namespace {

struct Loaded {
  explicit Loaded(const char* name) : lib(LoadLibrary(name)) {
    if (lib) entry = reinterpret_cast<QZENTRYPROC>(GetProcAddress(lib, "_QzEntry@8"));
    void* p = nullptr;
    if (entry && entry(IID_IQzObjectDll, &p) == S_OK) module = static_cast<IQzObjectDll*>(p);
  }
  ~Loaded() {
    if (module) module->RELEASE();
    if (lib) FreeLibrary(lib);
  }
  HINSTANCE lib = 0;
  QZENTRYPROC entry = nullptr;
  IQzObjectDll* module = nullptr;
};

TEST(Libraries, EachAnswersFromItsOwnModuleObject) {
  Loaded obs("qzobserv");
  Loaded sel("QZSELECT.DLL");
  ASSERT_TRUE(obs.module);
  ASSERT_TRUE(sel.module);
  EXPECT_NE(obs.lib, sel.lib);
  EXPECT_NE(reinterpret_cast<void*>(obs.entry), reinterpret_cast<void*>(sel.entry));
  EXPECT_NE(static_cast<void*>(obs.module), static_cast<void*>(sel.module));

  // qzobserv's entry is the module object this process sees through the
  // exported framework; the selector's is its own hidden copy.
  ASSERT_NE(QzGetModule(), nullptr);
  EXPECT_EQ(static_cast<IQzObjectDll*>(QzGetModule()->m_pIObjectDll), obs.module);

  // No root object before a start-up.
  void* p = nullptr;
  EXPECT_EQ(sel.entry(IID_IQzObject, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);

  // Counts are kept apart.
  EXPECT_EQ(obs.module->INITIALIZE(obs.lib), 1);
  EXPECT_EQ(sel.module->GETINITCOUNT(), 0);
  EXPECT_EQ(obs.module->GETINITCOUNT(), 1);
  EXPECT_EQ(obs.module->TERMINATE(), 0);
  EXPECT_EQ(sel.module->TERMINATE(), 0);
}

TEST(Libraries, SelectorKeepsItsFrameworkToItself) {
  Loaded obs("qzobserv");
  Loaded sel("qzselect");
  ASSERT_TRUE(obs.lib && sel.lib);
  // The framework's functions: exported by qzobserv, hidden in the selector.
  const char* mangled = "_Z11QzGetModulev";
  EXPECT_NE(GetProcAddress(obs.lib, mangled), nullptr);
  EXPECT_EQ(GetProcAddress(sel.lib, mangled), nullptr);
  EXPECT_NE(GetProcAddress(sel.lib, "QzEntry"), nullptr);
}

TEST(Libraries, SelectorStartUpCountsOnTheServicesModule) {
  Loaded obs("qzobserv");
  Loaded sel("qzselect");
  ASSERT_TRUE(obs.module && sel.module);
  ASSERT_EQ(obs.module->INITIALIZE(obs.lib), 1);

  // The selector reaches qzobserv's module through the handle. Whether its
  // start-up succeeds depends on the services qzobserv offers; either way
  // the count it takes on qzobserv is given back by its last TERMINATE or
  // by its failure.
  if (sel.module->INITIALIZE(obs.lib) != 0) {
    EXPECT_EQ(obs.module->GETINITCOUNT(), 2);
    EXPECT_EQ(sel.module->TERMINATE(), 0);
  }
  EXPECT_EQ(sel.module->GETINITCOUNT(), 0);
  EXPECT_EQ(obs.module->GETINITCOUNT(), 1);
  EXPECT_EQ(obs.module->TERMINATE(), 0);
}

}  // namespace
