// The selection model on the database objects: started services, a private
// copy of the sample, the sample cube's working edge-node list as target,
// and the checks every test ends with (data-manager objects, references of
// the list and its nodes, the description library's load count, fonts).
#pragma once

#include <dlfcn.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "componentobjects.h"
#include "database_fixture.h"
#include "dimension.h"
#include "gdi.h"
#include "qzeh.h"
#include "selectorapp.h"
#include "selerror.h"
#include "selinfo.h"

namespace selinfo_test {

using Pair = std::pair<int, int>;
using Chain = std::vector<Pair>;
using Names = std::vector<std::string>;

inline Chain Errors() {
  Chain r;
  EH_RECORD rec;
  for (UINT i = 0; QzEhGetRecord(i, &rec); ++i) r.push_back({rec.messageId, rec.code});
  return r;
}

inline UINT LoadCount(const char* library) {
  HMODULE h = GetModuleHandle(library);
  return h ? QzGetLibraryLoadCount(h) : 0;
}

// The count of references an object holds now.
inline ULONG Refs(IQzObject* object) {
  object->ADDREF();
  return object->RELEASE();
}

inline std::string Text(IQzObject* object, LONG id) {
  std::string s;
  return GETPROPSTRVAL(object, QzMemberId(id), s) ? s : std::string("<none>");
}

// This program holds the selector's own copy of the framework, so the
// object services' library has a second one: the started services are put
// in place there too, for the services' own lookups of names and classes.
inline void SetObjectServicesForTests(const QzServiceSet& set) {
  using Setter = QzServiceSet (*)(const QzServiceSet&);
  void* library = dlopen("libqzobserv.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr);
  auto setter = reinterpret_cast<Setter>(dlsym(library, "_ZN12CQZOBJECTDLL19SetServicesForTestsERK12QzServiceSet"));
  ASSERT_NE(setter, nullptr);
  setter(set);
  dlclose(library);
}

class ModelTest : public fakes::DatabaseTest {
 protected:
  void SetUp() override {
    // The application object and the database objects need the services'
    // library to see its services before the database fixture starts.
    SetObjectServicesForTests({services->service, services->names, nullptr, nullptr});
    if (!services->appObject && services->names) services->names->NEWAPPLICATION(&services->appObject);
    DatabaseTest::SetUp();
    if (HasFatalFailure()) return;
    SelResources().LOAD("QZSELECR");
    previous_ = SelSetDbObjects(SelComponentDbObjects());
    loads_ = LoadCount("QZSELLNG");
    gdi_ = QzLiveGdiObjectCount();
    cube = fakes::DeriveClass("DATACUBE", "SALES_CUBE");
    cubeIface = fakes::QueryAs<IQzCube>(cube.Get(), IID_IQzCube);
    ASSERT_TRUE(cubeIface);
    list = QzRef<IQzObject>::Adopt(cubeIface->GETEDGENODES());
    ASSERT_TRUE(list);
    for (WORD i = 0; i < list->ITEMGETCOUNT(QZKIND_CONTENT); ++i) nodeRefs_.push_back({Node(list.Get(), i), 0});
    for (auto& n : nodeRefs_) n.second = Refs(n.first);
    listRefs_ = Refs(list.Get());
  }
  void TearDown() override {
    model.reset();
    if (list) {
      EXPECT_EQ(Refs(list.Get()), listRefs_) << "list references";
      // Nodes the model moved to its hidden list go with it; the others
      // hold what they held before.
      for (WORD i = 0; i < list->ITEMGETCOUNT(QZKIND_CONTENT); ++i)
        for (auto& n : nodeRefs_) {
          if (n.first == Node(list.Get(), i)) {
            EXPECT_EQ(Refs(n.first), n.second) << "node references";
          }
        }
    }
    list.Reset();
    cubeIface.Reset();
    cube.Reset();
    EXPECT_EQ(LoadCount("QZSELLNG"), loads_);
    EXPECT_EQ(QzLiveGdiObjectCount(), gdi_);
    SelSetDbObjects(previous_);
    SelResources().UNLOAD();
    DatabaseTest::TearDown();
    SetObjectServicesForTests({});
  }

  // A model bound to the cube's list, with the start dimension given.
  void Bind(const char* start = "", bool expectOk = true) {
    model = std::make_unique<CSelInfo>();
    ASSERT_EQ(Errors(), Chain{});
    model->SetMode(1);
    model->SetStartDimension(start);
    qzdb::ClearLog();
    BOOL ok = model->SetTarget(list.Get());
    if (expectOk) {
      ASSERT_TRUE(ok) << ::testing::PrintToString(Errors());
    }
  }
  static IQzObject* Node(IQzObject* l, WORD i) {
    tagQZMEMBER* m = nullptr;
    return l && l->ITEMGET(QZKIND_CONTENT, i, &m) && m ? m->content.pObject : nullptr;
  }
  static Names Dimensions(IQzObject* l) {
    Names out;
    for (WORD i = 0; i < l->ITEMGETCOUNT(QZKIND_CONTENT); ++i) out.push_back(Text(Node(l, i), QZNODE_DIMENSION));
    return out;
  }
  Names Visible() const { return Dimensions(list.Get()); }
  Names Hidden() const { return Dimensions(model->GetHiddenList()); }
  WORD Current() const {
    WORD c = 0xFFFF;
    model->GetCurDimension(&c);
    return c;
  }
  IQzObject* VisibleNode(const char* dimension) {
    for (WORD i = 0; i < list->ITEMGETCOUNT(QZKIND_CONTENT); ++i)
      if (Text(Node(list.Get(), i), QZNODE_DIMENSION) == dimension) return Node(list.Get(), i);
    return nullptr;
  }
  IQzObject* AnyNode(const char* dimension) {
    if (IQzObject* n = VisibleNode(dimension)) return n;
    IQzObject* hidden = model->GetHiddenList();
    for (WORD i = 0; i < hidden->ITEMGETCOUNT(QZKIND_CONTENT); ++i)
      if (Text(Node(hidden, i), QZNODE_DIMENSION) == dimension) return Node(hidden, i);
    return nullptr;
  }
  static QzRef<IQzEdgeNode> Iface(IQzObject* node) { return fakes::QueryAs<IQzEdgeNode>(node, IID_IQzEdgeNode); }
  Names Selected(IQzObject* node) {
    return database->ListNames(Text(node, QZNODE_DIMENSION).c_str(), Iface(node)->GETSELECTEDLIST());
  }
  BOOL Apply(IQzObject* node, const char* command) {
    LONG over = 0, second = 0;
    return Iface(node)->APPLYLIMIT(command, "step", TRUE, TRUE, 1, 0, &over, &second);
  }
  std::vector<std::string> Ran(qzdb::Channel channel) const {
    std::vector<std::string> out;
    for (const auto& e : qzdb::Log())
      if (e.channel == channel) out.push_back(e.text);
    return out;
  }

  // The nodes of the first list are no longer looked at (a new cube).
  void ForgetNodes() { nodeRefs_.clear(); }
  // Opens the database copy again and binds a new model to a new cube.
  void ReopenAndBind(const char* start = "PRODUCT") {
    model.reset();
    list.Reset();
    cubeIface.Reset();
    cube.Reset();
    ForgetNodes();
    Reopen();
    cube = fakes::DeriveClass("DATACUBE", "SALES_CUBE");
    cubeIface = fakes::QueryAs<IQzCube>(cube.Get(), IID_IQzCube);
    ASSERT_TRUE(cubeIface);
    list = QzRef<IQzObject>::Adopt(cubeIface->GETEDGENODES());
    ASSERT_TRUE(list);
    Bind(start);
  }

  QzRef<IQzObject> cube;
  QzRef<IQzCube> cubeIface;
  QzRef<IQzObject> list;
  std::unique_ptr<CSelInfo> model;

 private:
  CSelDbObjects* previous_ = nullptr;
  UINT loads_ = 0;
  size_t gdi_ = 0;
  ULONG listRefs_ = 0;
  std::vector<std::pair<IQzObject*, ULONG>> nodeRefs_;
};

}  // namespace selinfo_test
