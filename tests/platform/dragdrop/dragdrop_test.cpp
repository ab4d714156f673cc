// The drag loop played from driver scripts: the order of the calls to the
// source and the targets, hooks and key states, registration and references.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "comimpl.h"
#include "driver_fixture.h"
#include "offered_data.h"
#include "win32.h"

namespace {

using K = QzDragCallKind;

// A source as the platform's documentation describes the usual one.
class Source final : public QzComObject<Source, QzInterface<IDropSource, IID_IDropSource>> {
 public:
  std::function<void(DWORD keys)> onQuery;
  HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override {
    if (onQuery) onQuery(keys);
    if (escape) return DRAGDROP_S_CANCEL;
    if (!(keys & (MK_LBUTTON | MK_RBUTTON))) return DRAGDROP_S_DROP;
    return S_OK;
  }
  HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

class Target final : public QzComObject<Target, QzInterface<IDropTarget, IID_IDropTarget>> {
 public:
  explicit Target(DWORD answer, int* live) : answer_(answer), live_(live) { ++*live_; }
  void onFinalRelease() { --*live_; }
  ULONG refs() {
    AddRef();
    return Release();
  }
  std::vector<SHORT> ctrlSeen;
  std::function<void()> onOver;
  HRESULT DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    EXPECT_NE(data, nullptr);
    *effect &= answer_;
    return S_OK;
  }
  HRESULT DragOver(DWORD, POINTL, DWORD* effect) override {
    ctrlSeen.push_back(SHORT(GetKeyState(VK_CONTROL) & 0x8000 ? 1 : 0));
    if (onOver) onOver();
    *effect &= answer_;
    return S_OK;
  }
  HRESULT DragLeave() override { return S_OK; }
  HRESULT Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    *effect &= answer_;
    return S_OK;
  }

 private:
  DWORD answer_;
  int* live_;
};

class DragDropTest : public QzDriverTest {
 protected:
  void SetUp() override {
    QzDriverTest::SetUp();
    left = CreateWindow("STATIC", "left", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, 0, 0, 0, nullptr);
    child = CreateWindow("STATIC", "child", WS_CHILD | WS_VISIBLE, 50, 50, 100, 100, left, 0, 0, nullptr);
    right = CreateWindow("STATIC", "right", WS_POPUP | WS_VISIBLE, 300, 0, 200, 200, 0, 0, 0, nullptr);
    data = new fakes::OfferedData({CF_TEXT}, &dataLive);
    source = new Source();
  }
  void TearDown() override {
    source->Release();
    data->Release();
    EXPECT_EQ(dataLive, 0);
    QzDriverTest::TearDown();
  }
  std::vector<K> Kinds() const {
    std::vector<K> k;
    for (const QzDragCall& c : QzDragCalls())
      if (c.kind != K::QueryContinueDrag && c.kind != K::GiveFeedback && c.kind != K::DefaultCursor) k.push_back(c.kind);
    return k;
  }
  static QzDragStep Move(LONG x, LONG y, DWORD keys = MK_LBUTTON) { return QzDragStep{POINT{x, y}, keys, false}; }
  static QzDragStep Up(LONG x, LONG y) { return QzDragStep{POINT{x, y}, 0, false}; }
  static QzDragStep Esc(LONG x, LONG y) { return QzDragStep{POINT{x, y}, MK_LBUTTON, true}; }

  HWND left = 0, child = 0, right = 0;
  int dataLive = 0, targetsLive = 0;
  fakes::OfferedData* data = nullptr;
  Source* source = nullptr;
};

TEST_F(DragDropTest, CallsFollowTheCursorAcrossWindowsAndTheirParents) {
  struct Case {
    const char* name;
    std::vector<QzDragStep> steps;
    DWORD leftAnswer;
    HRESULT result;
    DWORD effect;
    std::vector<K> calls;
  };
  const std::vector<Case> cases = {
      {"over a child its parent's target answers, then the other window takes the drop",
       {Move(10, 10), Move(60, 60), Move(310, 10), Up(310, 10)},
       DROPEFFECT_COPY, DRAGDROP_S_DROP, DROPEFFECT_MOVE,
       {K::DragEnter, K::DragOver, K::DragLeave, K::DragEnter, K::Drop}},
      {"Escape cancels and the target hears DragLeave",
       {Move(10, 10), Esc(12, 12)}, DROPEFFECT_COPY, DRAGDROP_S_CANCEL, 0, {K::DragEnter, K::DragLeave}},
      {"a release over no window cancels without a drop",
       {Move(10, 10), Move(700, 700), Up(700, 700)}, DROPEFFECT_COPY, DRAGDROP_S_CANCEL, 0,
       {K::DragEnter, K::DragLeave}},
      {"a release where the last effect was 0 leaves the target",
       {Move(10, 10), Up(10, 10)}, 0, DRAGDROP_S_CANCEL, 0, {K::DragEnter, K::DragLeave}},
      {"a release on the left window drops with its effect",
       {Move(10, 10), Up(10, 10)}, DROPEFFECT_COPY, DRAGDROP_S_DROP, DROPEFFECT_COPY, {K::DragEnter, K::Drop}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QzDragDropResetForTests();
    Target* a = new Target(c.leftAnswer, &targetsLive);
    Target* b = new Target(DROPEFFECT_MOVE, &targetsLive);
    ASSERT_EQ(RegisterDragDrop(left, a), S_OK);
    ASSERT_EQ(RegisterDragDrop(right, b), S_OK);
    QzDriverDrag(c.steps);
    DWORD effect = 99;
    EXPECT_EQ(DoDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect), c.result);
    EXPECT_EQ(effect, c.effect);
    EXPECT_EQ(Kinds(), c.calls);
    EXPECT_EQ(a->refs(), 2u);  // the test's and the registration's
    EXPECT_EQ(RevokeDragDrop(left), S_OK);
    EXPECT_EQ(RevokeDragDrop(right), S_OK);
    a->Release();
    b->Release();
    EXPECT_EQ(targetsLive, 0);
  }
}

TEST_F(DragDropTest, EveryStepAsksTheSourceAndShowsItsFeedback) {
  Target* a = new Target(DROPEFFECT_COPY, &targetsLive);
  RegisterDragDrop(left, a);
  QzDriverDrag({Move(10, 10), Move(700, 700), Up(700, 700)});
  DWORD effect = 0;
  DoDragDrop(data, source, DROPEFFECT_COPY, &effect);
  std::vector<std::pair<K, DWORD>> seen;
  for (const QzDragCall& c : QzDragCalls())
    if (c.kind == K::GiveFeedback || c.kind == K::DefaultCursor) seen.emplace_back(c.kind, c.effectIn);
  std::vector<std::pair<K, DWORD>> want = {{K::GiveFeedback, DROPEFFECT_COPY}, {K::DefaultCursor, DROPEFFECT_COPY},
                                           {K::GiveFeedback, 0}, {K::DefaultCursor, 0}};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(QzGetCursorLog().back(), QzDragDefaultCursor(0));
  size_t queries = 0;
  for (const QzDragCall& c : QzDragCalls()) queries += c.kind == K::QueryContinueDrag;
  EXPECT_EQ(queries, 3u);
  RevokeDragDrop(left);
  a->Release();
}

LRESULT CALLBACK RecordMouse(int code, WPARAM wp, LPARAM lp);
std::vector<std::pair<UINT, POINT>> g_hookSeen;
HHOOK g_hook = 0;
LRESULT CALLBACK RecordMouse(int code, WPARAM wp, LPARAM lp) {
  if (code >= 0) g_hookSeen.emplace_back(UINT(wp), reinterpret_cast<MOUSEHOOKSTRUCT*>(lp)->pt);
  return CallNextHookEx(g_hook, code, wp, lp);
}

TEST_F(DragDropTest, MouseHooksSeeTheMovesAndTheReleaseAndKeysFollowTheSteps) {
  g_hookSeen.clear();
  g_hook = SetWindowsHookEx(WH_MOUSE, RecordMouse, 0, 0);
  Target* a = new Target(DROPEFFECT_COPY, &targetsLive);
  RegisterDragDrop(left, a);
  POINT cursorAtQuery{};
  source->onQuery = [&](DWORD) { GetCursorPos(&cursorAtQuery); };
  QzDriverDrag({Move(10, 10), Move(20, 20, MK_LBUTTON | MK_CONTROL), Move(30, 30), Up(40, 40)});
  DWORD effect = 0;
  EXPECT_EQ(DoDragDrop(data, source, DROPEFFECT_COPY, &effect), DRAGDROP_S_DROP);
  UnhookWindowsHookEx(g_hook);
  ASSERT_EQ(g_hookSeen.size(), 4u);
  EXPECT_EQ(g_hookSeen[0].first, UINT(WM_MOUSEMOVE));
  EXPECT_EQ(g_hookSeen[3].first, UINT(WM_LBUTTONUP));
  EXPECT_EQ(g_hookSeen[3].second.x, 40);
  EXPECT_EQ(cursorAtQuery.x, 40);
  EXPECT_EQ(a->ctrlSeen, (std::vector<SHORT>{1, 0}));
  EXPECT_EQ(GetKeyState(VK_LBUTTON) & 0x8000, 0);
  RevokeDragDrop(left);
  a->Release();
}

TEST_F(DragDropTest, RegistrationRefusals) {
  Target* a = new Target(0, &targetsLive);
  EXPECT_EQ(RegisterDragDrop(HWND(0x7777), a), DRAGDROP_E_INVALIDHWND);
  EXPECT_EQ(RegisterDragDrop(left, nullptr), E_INVALIDARG);
  EXPECT_EQ(RegisterDragDrop(left, a), S_OK);
  EXPECT_EQ(RegisterDragDrop(left, a), DRAGDROP_E_ALREADYREGISTERED);
  EXPECT_EQ(a->refs(), 2u);
  EXPECT_EQ(QzDragTargetOf(left), a);
  EXPECT_EQ(RevokeDragDrop(right), DRAGDROP_E_NOTREGISTERED);
  EXPECT_EQ(RevokeDragDrop(HWND(0x7777)), DRAGDROP_E_INVALIDHWND);
  EXPECT_EQ(RevokeDragDrop(left), S_OK);
  EXPECT_EQ(RevokeDragDrop(left), DRAGDROP_E_NOTREGISTERED);
  EXPECT_EQ(a->refs(), 1u);
  // a window that goes away lets go of its target
  RegisterDragDrop(right, a);
  DestroyWindow(right);
  EXPECT_EQ(QzDragTargetCount(), 0u);
  EXPECT_EQ(a->refs(), 1u);
  a->Release();
  DWORD effect = 0;
  EXPECT_EQ(DoDragDrop(nullptr, source, 1, &effect), E_INVALIDARG);
  EXPECT_EQ(DoDragDrop(data, nullptr, 1, &effect), E_INVALIDARG);
}

TEST_F(DragDropTest, AnUnscriptedDragIsReportedAndCancelled) {
  ExpectDriverFailures();
  DWORD effect = 5;
  EXPECT_EQ(DoDragDrop(data, source, DROPEFFECT_COPY, &effect), DRAGDROP_S_CANCEL);
  EXPECT_EQ(effect, 0u);
  ASSERT_EQ(driverFailures.size(), 1u);
  EXPECT_NE(driverFailures[0].find("unscripted drag"), std::string::npos);
  // a script that never lets go is reported too
  QzDriverDrag({Move(10, 10)});
  EXPECT_EQ(DoDragDrop(data, source, DROPEFFECT_COPY, &effect), DRAGDROP_S_CANCEL);
  EXPECT_EQ(driverFailures.size(), 2u);
}

TEST_F(DragDropTest, ATargetWhoseWindowIsDestroyedDuringTheDragStaysAliveUntilLeft) {
  Target* a = new Target(DROPEFFECT_COPY, &targetsLive);
  RegisterDragDrop(left, a);
  a->onOver = [&] { DestroyWindow(left); };
  a->Release();  // only the registration holds it now
  QzDriverDrag({Move(10, 10), Move(12, 12), Move(14, 14), Up(14, 14)});
  DWORD effect = 9;
  EXPECT_EQ(DoDragDrop(data, source, DROPEFFECT_COPY, &effect), DRAGDROP_S_CANCEL);
  EXPECT_EQ(Kinds(), (std::vector<K>{K::DragEnter, K::DragOver, K::DragLeave}));
  EXPECT_EQ(targetsLive, 0);
  EXPECT_EQ(QzDragTargetCount(), 0u);
}

TEST_F(DragDropTest, TextScriptsQueueDrags) {
  std::string error;
  ASSERT_TRUE(QzDriverLoadScript("drag\n  move 10 10\n  move 20 20 ctrl\n  release 20 20 ctrl\n", &error)) << error;
  Target* a = new Target(DROPEFFECT_COPY, &targetsLive);
  RegisterDragDrop(left, a);
  DWORD effect = 0;
  EXPECT_EQ(DoDragDrop(data, source, DROPEFFECT_COPY, &effect), DRAGDROP_S_DROP);
  EXPECT_EQ(a->ctrlSeen, (std::vector<SHORT>{1}));
  EXPECT_EQ(QzDragCalls().back().keys, DWORD(MK_CONTROL));
  RevokeDragDrop(left);
  a->Release();
  for (const char* bad : {"drag\n  move 10\n", "drag\n  hop 1 2\n", "drag\n  move 1 2 meta\n"})
    EXPECT_FALSE(QzDriverLoadScript(bad, &error)) << bad;
  EXPECT_TRUE(QzDriverPending().empty());
}

}  // namespace
