// EDIT of window objects with the host objects library's real page and
// window-host classes, bound through the name service's class section.
#include "winobj_fixture.h"

namespace winobj {
namespace {

using namespace qzwnd;

class HostEdit : public WindowObjects {
 protected:
  void SetUp() override {
    WindowObjects::SetUp();
    ASSERT_TRUE(services->BindHostObjects());
  }
  static HWND WindowOf(IQzObject* o) { return As<CQzStdWnd>(o)->m_hWnd; }
  static IQzObject* ContainerOf(IQzObject* o) {
    IQzObject* container = nullptr;
    return o->GETCONTAINER(&container) ? container : nullptr;
  }
  bool Resident(const char* className) {
    IQzObject* prototype = nullptr;
    return services->names->GETRESIDENTBUILTIN(QzNameOrId(className), &prototype) && prototype;
  }
  // A control with its own pixel rectangle.
  IQzObject* Control(const char* name, RECT rect) {
    IQzObject* c = Make("TestControl", name);
    if (c) SETPROPDEVRECTVAL(c, QzMemberId(kPixelRect), &rect);
    return c;
  }
};

TEST_F(HostEdit, OutsideAPageTheObjectIsShownInANewHost) {
  IQzObject* c = Control("Loose", RECT{10, 20, 110, 70});
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(Resident("WindowHost")) << "made only when asked for";
  ASSERT_TRUE(c->EDIT());
  IQzObject* host = ContainerOf(c);
  ASSERT_NE(host, nullptr);
  EXPECT_TRUE(ISDERIVEDFROM(host, QzNameOrId(kClassHost)));
  EXPECT_TRUE(Resident("WindowHost"));
  // the object is a child window of the shown host, at its own place, with
  // the host's site; the host's client area just holds it
  HWND window = WindowOf(c), hostWindow = WindowOf(host);
  ASSERT_TRUE(IsWindow(hostWindow));
  EXPECT_EQ(GetParent(window), hostWindow);
  EXPECT_TRUE(IsWindowVisible(hostWindow));
  EXPECT_TRUE(IsWindowVisible(window));
  RECT at = WindowRect(window), client{};
  EXPECT_EQ(at.left, 10);
  EXPECT_EQ(at.top, 20);
  GetClientRect(hostWindow, &client);
  EXPECT_EQ(client.right, 110);
  EXPECT_EQ(client.bottom, 70);
  EXPECT_NE(As<CTestControl>(c)->Site(), nullptr);
  ASSERT_FALSE(services->app.selections.empty());
  EXPECT_EQ(services->app.selections.back(), c);
  // a second EDIT goes to the host
  EXPECT_TRUE(c->EDIT());
  EXPECT_EQ(services->app.selections.back(), host);
  EXPECT_EQ(ContainerOf(c), host) << "no second host";
  // TERM lets go of the host, and the host of the object
  ASSERT_TRUE(c->TERM(0));
  EXPECT_FALSE(IsWindow(hostWindow));
  EXPECT_EQ(ContainerOf(c), nullptr);
  EXPECT_EQ(As<CTestControl>(c)->Site(), nullptr);
}

TEST_F(HostEdit, InsideAPageThePageIsEditedWithTheObjectInIt) {
  IQzObject* page = Make("Page", "P");
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(ISDERIVEDFROM(page, QzNameOrId(kClassPage)));
  IQzObject* c = Control("Inside", RECT{5, 5, 45, 25});
  ASSERT_TRUE(ADDCONTENTITEM(page, c, 0xFFFF));
  ASSERT_TRUE(c->EDIT());
  EXPECT_TRUE(As<CQzStdWnd>(page)->IsInitialised()) << "the page was edited";
  EXPECT_EQ(ContainerOf(c), page) << "no host made";
  EXPECT_FALSE(Resident("WindowHost"));
  ASSERT_TRUE(As<CQzStdWnd>(c)->IsInitialised());
  EXPECT_EQ(GetParent(WindowOf(c)), WindowOf(page));
  EXPECT_NE(As<CTestControl>(c)->Site(), nullptr) << "the page is the object's site";
  // the page's own EDIT selects the page, then the object is selected
  const auto& selected = services->app.selections;
  ASSERT_GE(selected.size(), 2u);
  EXPECT_EQ(selected[selected.size() - 2], page);
  EXPECT_EQ(selected.back(), c);
  page->TERM(0);
  c->TERM(0);
}

TEST_F(HostEdit, ClosingTheHostEndsTheObjectsEditAndANewEditMakesAnother) {
  IQzObject* c = Control("Closed", RECT{0, 0, 40, 30});
  ASSERT_TRUE(c->EDIT());
  HWND hostWindow = WindowOf(ContainerOf(c));
  SendMessage(hostWindow, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(hostWindow));
  EXPECT_FALSE(As<CQzStdWnd>(c)->IsInitialised());
  EXPECT_EQ(ContainerOf(c), nullptr) << "the host went with its window";
  ASSERT_TRUE(c->EDIT());
  ASSERT_NE(ContainerOf(c), nullptr);
  EXPECT_TRUE(IsWindowVisible(WindowOf(ContainerOf(c))));
  ASSERT_TRUE(c->TERM(0));
}

// The prototypes live while their library is bound: FREELIBRARIES forgets
// and releases them before the library goes, and the next EDIT binds it again.
TEST_F(HostEdit, ThePrototypesGoWithTheLibraryAndComeBackWithIt) {
  IQzObject* c = Control("Again", RECT{0, 0, 20, 20});
  ASSERT_TRUE(c->EDIT());
  ASSERT_TRUE(c->TERM(0));
  ASSERT_TRUE(Resident("WindowHost"));
  ASSERT_TRUE(services->names->FREELIBRARIES());
  EXPECT_FALSE(Resident("WindowHost"));
  EXPECT_FALSE(Resident("Page"));
  EXPECT_EQ(fakes::StartedServices::ServicesInitCount(), 0) << "the library let go of the services";
  ASSERT_TRUE(c->EDIT());
  EXPECT_TRUE(Resident("WindowHost"));
  ASSERT_TRUE(c->TERM(0));
}

// A host that starts the library itself (for its frame and main window) gets
// no prototypes from it; when the name service binds it too, the prototypes
// it made stay until the last TERMINATE.
TEST_F(HostEdit, AHostsOwnStartMakesNoPrototypes) {
  HINSTANCE library = LoadLibrary("qzhostobj");
  ASSERT_NE(library, HINSTANCE(0));
  auto entry = reinterpret_cast<QZENTRYPROC>(GetProcAddress(library, "_QzEntry@8"));
  ASSERT_NE(entry, nullptr);
  void* p = nullptr;
  ASSERT_EQ(entry(IID_IQzObjectDll, &p), S_OK);
  auto* module = static_cast<IQzObjectDll*>(p);
  ASSERT_EQ(module->INITIALIZE(0), 1);
  auto rootCount = [&]() -> int {
    void* r = nullptr;
    if (entry(IID_IQzObject, &r) != S_OK || !r) return -1;
    auto* root = static_cast<IQzObject*>(r);
    int n = root->ITEMGETCOUNT(QZKIND_CONTENT);
    root->RELEASE();
    return n;
  };
  EXPECT_EQ(rootCount(), 0);
  EXPECT_FALSE(Resident("WindowHost"));
  // the name service binds the same library for the class
  IQzObject* c = Control("Shared", RECT{0, 0, 20, 20});
  ASSERT_TRUE(c->EDIT());
  EXPECT_EQ(module->GETINITCOUNT(), 2);
  ASSERT_TRUE(c->TERM(0));
  ASSERT_TRUE(services->names->FREELIBRARIES());
  EXPECT_FALSE(Resident("WindowHost")) << "the name service forgot them";
  EXPECT_EQ(module->GETINITCOUNT(), 1);
  EXPECT_GE(rootCount(), 1) << "still held by the library the host keeps";
  EXPECT_EQ(module->TERMINATE(), 0);
  module->RELEASE();
  FreeLibrary(library);
}

}  // namespace
}  // namespace winobj
