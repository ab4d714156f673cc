/*
 * Sets up and takes down the surroundings of each window object test, and fails a test that leaks.
 * SetUp resets the headless user, counts the process's resources, then registers the test classes
 * and opens a parent window. Make derives objects from those classes and Show gives them windows
 * under the parent. TearDown undoes this in reverse and compares the counts, so the order of its
 * steps matters.
 */
#include "winobj_fixture.h"

#include <cstdio>

#include "qztsbar.h"

namespace winobj {

namespace {

LRESULT CALLBACK ParentProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == QZWM_TOOLBAREVENT) {
    // The block is copied because the sender's pointer need not outlive the message.
    if (lp) ParentWindow::Events().push_back(*reinterpret_cast<const TBEVBLOCK*>(lp));
    return 77;
  }
  return DefWindowProc(h, msg, wp, lp);
}

}  // namespace

std::vector<TBEVBLOCK>& ParentWindow::Events() {
  static std::vector<TBEVBLOCK> e;
  return e;
}

ParentWindow::ParentWindow() {
  WNDCLASS wc{};
  wc.lpfnWndProc = ParentProc;
  wc.lpszClassName = "QzTestParent";
  RegisterClass(&wc);
  hwnd = CreateWindowEx(0, "QzTestParent", "Parent", WS_OVERLAPPED | WS_VISIBLE, 100, 100, 600, 400, 0, 0, 0, nullptr);
  Events().clear();
}

ParentWindow::~ParentWindow() {
  // The window must go first: a class cannot be unregistered while a window of it exists.
  if (IsWindow(hwnd)) DestroyWindow(hwnd);
  UnregisterClass("QzTestParent", 0);
  Events().clear();
}

void WindowObjects::SetUp() {
  QzResetHeadlessUser();
  QzDriverFailuresFailTests();
  TBResetForTests();
  // Counted before the resource library, classes and parent exist, so all of them must be gone at
  // the second count.
  before = fakes::ProcessResources::Now();
  cursorsBefore = QzLiveCursorCount();
  previous = CQZOBJECTDLL::SetServicesForTests(QzServiceSet{nullptr, nullptr, &lang, nullptr});
  resources = LoadLibrary("qzwintestres");
  ASSERT_NE(resources, HINSTANCE(0));
  ASSERT_NE(AddClass<CTestControl>("TestControl"), nullptr);
  ASSERT_NE(AddClass<CTestContainer>("TestContainer"), nullptr);
  // Registered last because a test takes prototypes.back() as the toolbar's prototype.
  ASSERT_NE(AddClass<CTestToolbar>("TestToolbar"), nullptr);
  parent = new ParentWindow;
}

void WindowObjects::TearDown() {
  // Newest first, so an object made after its container is released before it.
  for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->RELEASE();
  made.clear();
  for (IQzObject* p : prototypes) p->RELEASE();
  prototypes.clear();
  // The libraries the name service bound (the host objects') go with their
  // prototypes before anything is counted.
  services->names->FREELIBRARIES();
  delete parent;
  parent = nullptr;
  EXPECT_EQ(CQzStdWnd::SharedResourceHolders(), 0);
  EXPECT_EQ(CQzStdWnd::SharedCursor(), HCURSOR(0)) << "shared cursor left";
  CQZOBJECTDLL::SetServicesForTests(previous);
  if (resources) FreeLibrary(resources);
  fakes::ProcessResources after = fakes::ProcessResources::Now();
  EXPECT_EQ(after.windows, before.windows) << "windows left";
  EXPECT_EQ(after.gdiObjects, before.gdiObjects) << "GDI objects left";
  EXPECT_EQ(after.handlers, before.handlers) << "object handlers left";
  EXPECT_EQ(QzLiveCursorCount(), cursorsBefore) << "cursors or icons left";
  for (const std::string& p : QzDriverPending()) ADD_FAILURE() << "not used by the test: " << p;
  fakes::ServicesTest::TearDown();
  TBResetForTests();
  QzResetHeadlessUser();
}

// The fixture keeps ownership; callers must not release the result, which is null on failure.
IQzObject* WindowObjects::Make(const char* className, const char* name) {
  IQzObject* object = nullptr;
  if (!DERIVEFROMBUILTIN(className, name, nullptr, &object) || !object) return nullptr;
  made.push_back(object);
  return object;
}

bool WindowObjects::Show(IQzObject* object, RECT rect, DWORD flags) {
  tagQZINITCONTEXT context{};
  context.flags = flags;
  context.parent = parent->hwnd;
  context.left = rect.left, context.top = rect.top, context.right = rect.right, context.bottom = rect.bottom;
  context.controlId = 10;
  return object->INIT(&context) != FALSE;
}

RECT WindowObjects::WindowRect(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  POINT p[2] = {{r.left, r.top}, {r.right, r.bottom}};
  // Gives parent client coordinates, comparable with the Left and Top members. A top-level window
  // has no parent, so its rectangle stays in screen coordinates.
  MapWindowPoints(0, GetParent(h), p, 2);
  return RECT{p[0].x, p[0].y, p[1].x, p[1].y};
}

}  // namespace winobj
