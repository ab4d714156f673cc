// A window object's OLE drop target: registered over its container's target,
// revoked with the window; files only reach objects that take them.
#include "winobj_fixture.h"

namespace winobj {
namespace {

TEST_F(WindowObjects, DropTargetsStandOnTheirContainersAndGoWithTheirWindows) {
  IQzObject* box = Make("TestContainer", "Box");
  IQzObject* kid = Make("TestControl", "Kid");
  ASSERT_TRUE(ADDCONTENTITEM(box, kid, 0xFFFF));
  auto* boxWnd = As<CQzStdWnd>(box);
  auto* kidWnd = As<CQzStdWnd>(kid);
  EXPECT_FALSE(kidWnd->RegisterDropTarget(TRUE));  // no window yet
  ASSERT_TRUE(Show(box, RECT{0, 0, 300, 200}));
  ASSERT_TRUE(Show(kid, RECT{10, 10, 60, 40}));
  ASSERT_TRUE(boxWnd->RegisterDropTarget(TRUE));
  ASSERT_TRUE(kidWnd->RegisterDropTarget(TRUE));
  EXPECT_EQ(QzDragTargetCount(), 2u);
  void* boxTarget = nullptr;
  ASSERT_TRUE(boxWnd->GetWindowInterface(IID_IDropTarget, &boxTarget));
  EXPECT_EQ(QzDragTargetOf(boxWnd->m_hWnd), boxTarget);
  auto* kidTarget = static_cast<CQzStdWndDropTarget*>(QzDragTargetOf(kidWnd->m_hWnd));
  ASSERT_NE(kidTarget, nullptr);
  EXPECT_EQ(kidTarget->m_pFallback, boxTarget) << "the container's target is the fallback";
  EXPECT_EQ(kidTarget->m_pOwner, static_cast<CQzWndDropDecisions*>(kidWnd));
  // the lock and the registration hold the target; a second registration is refused
  EXPECT_EQ(kidTarget->m_cRef, 2u);
  EXPECT_FALSE(kidWnd->RegisterDropTarget(TRUE));
  EXPECT_EQ(QzDragTargetOf(kidWnd->m_hWnd), kidTarget);
  // the window's WM_DESTROY revokes, unlocks and deletes
  ASSERT_TRUE(kid->TERM(0));
  EXPECT_EQ(QzDragTargetCount(), 1u);
  ASSERT_TRUE(boxWnd->RegisterDropTarget(FALSE));
  EXPECT_EQ(QzDragTargetCount(), 0u);
  EXPECT_FALSE(boxWnd->GetWindowInterface(IID_IDropTarget, &boxTarget));
  EXPECT_TRUE(boxWnd->RegisterDropTarget(FALSE));  // nothing left to revoke
}

TEST_F(WindowObjects, AnObjectWithoutAPictureTakesNoFiles) {
  IQzObject* c = Make("TestControl", "C");
  ASSERT_TRUE(Show(c, RECT{0, 0, 40, 20}));
  EXPECT_FALSE(QzDropFiles(As<CQzStdWnd>(c)->m_hWnd, {"C:\\A.BMP"}, POINT{1, 1}));
  EXPECT_EQ(QzLiveDropCount(), 0u);
}

}  // namespace
}  // namespace winobj
