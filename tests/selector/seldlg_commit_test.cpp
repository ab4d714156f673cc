// The commit of a step through the base: refusals keep the dialog open and
// leave the node as it was, the confirmation question, the hierarchy
// written only when it changed, initialisation failures and the request
// that switches host input.
#include <gtest/gtest.h>

#include <string>

#include "alldlg.h"
#include "driver.h"
#include "seldlg_fixture.h"

namespace seldlg_test {
namespace {

using CommitFixture = DialogTest;

TEST_F(CommitFixture, AResultOutsideTheValueCountsKeepsTheDialogOpenAndTheNodeAsItWas) {
  IQzObject* node = ProductUnderMinimumTwo();
  const NodeState before = State(node);
  QzDriverOnDialog(150, 0, [&](QzDialogUser& u) {
    u.selectRow(118, 1);
    u.click(106);
    u.click(IDOK);  // one value left: too few
    EXPECT_FALSE(u.ended());
    EXPECT_EQ(State(node), before);
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_ALL, TRUE, nullptr, nullptr));
  BOOL ok = TRUE;
  model->GetResult(&ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(State(node), before);
  ASSERT_EQ(QzDriverMessageBoxes().size(), 1u);
  EXPECT_EQ(QzDriverMessageBoxes()[0].text, "Every selection must hold between 2 and 2147483647 values.");
  EXPECT_EQ(Errors(), Chain{});

  // Still interactive after a refusal: a step within the limits commits.
  QzDriverAnswerMessageBox(IDOK, "between 2 and 2147483647");
  QzDriverOnDialog(150, 0, [&](QzDialogUser& u) {
    u.selectRow(118, 1);
    u.click(106);
    u.click(IDOK);
    u.click(105);
    u.click(IDOK);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_ALL, TRUE, nullptr, nullptr));
  model->GetResult(&ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Sorted(Selected(node)), Sorted({"CHAIN", "SADDLE"}));
  EXPECT_EQ(SelChanged(node), "1");
  EXPECT_TRUE(model->IsSyncPending());
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(CommitFixture, ARefusedOrOverLongStepKeepsTheDialogOpen) {
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  Pick(node, "PRODUCT", "CHAIN");
  const NodeState before = State(node);
  for (bool overLong : {false, true}) {
    SCOPED_TRACE(overLong);
    const size_t shownBefore = Shown().size();
    CAllDlg dlg(model.get(), TRUE, nullptr, nullptr);
    ForwardingEdge edge;
    edge.real = dlg.m_pEdgeNode;
    edge.refuseApply = !overLong;
    edge.overLong = overLong ? 1 : 0;
    dlg.m_pEdgeNode = &edge;
    if (overLong) {
      QzDriverOnDialog(371, 0, [](QzDialogUser& u) {
        EXPECT_EQ(u.text(372), "The result of this step is too long to be applied. Choose fewer values.");
        u.click(IDOK);
      });
    }
    QzDriverOnDialog(150, 0, [&](QzDialogUser& u) {
      u.selectRow(118, 2);
      u.click(IDOK);
      EXPECT_FALSE(u.ended());
      EXPECT_FALSE(dlg.m_bCommitted);
      u.click(IDCANCEL);
    });
    EXPECT_EQ(RunDialog(dlg, 2404), IDCANCEL);
    edge.real->RELEASE();
    EXPECT_EQ(edge.applies, 1);
    // A refusal is shown at once; an over-long result only by its notice.
    const Chain shown = Shown();
    EXPECT_EQ(Chain(shown.begin() + shownBefore, shown.end()), overLong ? Chain{} : (Chain{{4222, 4030}, {4249, 4064}}));
    EXPECT_EQ(State(node), before);
    EXPECT_FALSE(model->IsSyncPending());
    EXPECT_EQ(Errors(), Chain{});
  }
}

TEST_F(CommitFixture, TheHierarchyIsWrittenToTheNodeOnlyWhenItChanged) {
  BindOpen("PRODUCT");
  struct Row {
    int row;
    std::vector<std::pair<WORD, std::string>> written;
  } rows[] = {{1, {}}, {2, {{0, "BRAND"}}}, {0, {{0, "NONE"}}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.row);
    IQzObject* node = VisibleNode("PRODUCT");
    ASSERT_TRUE(Iface(node)->SETHIERARCHY(0, "STANDARD"));
    CAllDlg dlg(model.get(), TRUE, nullptr, nullptr);
    ForwardingEdge edge;
    edge.real = dlg.m_pEdgeNode;
    dlg.m_pEdgeNode = &edge;
    QzDriverOnDialog(150, 0, [&](QzDialogUser& u) {
      u.selectRow(118, r.row);
      u.click(IDOK);
    });
    EXPECT_EQ(RunDialog(dlg, 2404), IDOK);
    edge.real->RELEASE();
    EXPECT_EQ(edge.hierarchiesSet, r.written);
    EXPECT_EQ(Errors(), Chain{});
  }
}

TEST_F(CommitFixture, OnlyATopLevelStepAsksTheParentsQuestionAndOnlyYesConfirms) {
  BindOpen("PRODUCT");
  struct Row {
    bool topLevel, asks, quiet;
    int answer;
    bool asked, confirmed;
  } rows[] = {
      {true, true, false, IDYES, true, true},   {true, true, false, IDNO, true, false},
      {true, true, true, 0, false, false},
      {true, false, false, 0, false, false},    {false, true, false, 0, false, false},
  };
  IQzObject* real = VisibleNode("PRODUCT");
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.topLevel << r.asks << r.quiet << r.answer);
    model->SetConfirmed(FALSE);
    ASSERT_TRUE(SETPROPBOOLVAL(real, QzMemberId(QZNODE_QUIET), r.quiet ? -1 : 0));
    ForwardingEdge parentEdge;
    parentEdge.real = Iface(real).Get();
    parentEdge.asks = r.asks;
    parentEdge.question = "Carry the selection on?";
    ForwardingNode parent;
    parent.real = real;
    parent.edge = &parentEdge;
    auto realEdge = Iface(real);
    ForwardingEdge edge;
    edge.real = realEdge.Get();
    ForwardingNode node;
    node.real = real;
    node.edge = &edge;
    node.parent = &parent;
    std::unique_ptr<CAllDlg> dlg;
    if (r.topLevel) {
      dlg = std::make_unique<CAllDlg>(model.get(), TRUE, nullptr, nullptr);
      dlg->m_pEdgeNode->RELEASE();
      dlg->m_pEdgeNode = &edge;
      dlg->m_pNode = &node;
    } else {
      dlg = std::make_unique<CAllDlg>(model.get(), FALSE, &node, &edge);
    }
    if (r.asked) QzDriverAnswerMessageBox(r.answer, "Carry the selection on?");
    QzDriverOnDialog(150, 0, [](QzDialogUser& u) { u.click(IDOK); });
    size_t boxes = QzDriverMessageBoxes().size();
    EXPECT_EQ(RunDialog(*dlg, 2404), IDOK);
    EXPECT_EQ(QzDriverMessageBoxes().size() - boxes, r.asked ? 1u : 0u);
    if (r.asked) {
      EXPECT_EQ(QzDriverMessageBoxes().back().style, UINT(MB_YESNO | MB_ICONQUESTION));
    }
    EXPECT_EQ(model->IsConfirmed(), r.confirmed ? TRUE : FALSE);
    EXPECT_EQ(Errors(), Chain{});
  }
}

TEST_F(CommitFixture, WithoutNameServiceTheDialogCancelsWithOneError) {
  BindOpen("PRODUCT");
  IQzNameService* names = theSelectorApp.m_pNameService;
  theSelectorApp.m_pNameService = nullptr;
  ASSERT_EQ(CQZOBJECTDLL::SERVICES().names, nullptr);
  auto dlg = std::make_unique<CAllDlg>(model.get(), TRUE, nullptr, nullptr);
  theSelectorApp.m_pNameService = names;
  EXPECT_TRUE(dlg->m_bInitFailed);
  EXPECT_EQ(RunDialog(*dlg, 2404), IDCANCEL);
  dlg.reset();
  EXPECT_EQ(Errors(), (Chain{{4133, 4280}}));
  EH_StackReset();
  EXPECT_TRUE(QzDriverDialogs().empty() || !QzDriverDialogs().back().scripted);
}

TEST_F(CommitFixture, ANodeMissingOrGivenAgainstTheNewStepFlagFailsConstruction) {
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  auto edge = Iface(node);
  {
    CAllDlg dlg(model.get(), FALSE, node, nullptr);
    EXPECT_TRUE(dlg.m_bInitFailed);
  }
  {
    CAllDlg dlg(model.get(), TRUE, node, edge.Get());
    EXPECT_TRUE(dlg.m_bInitFailed);
  }
  EXPECT_EQ(Errors(), (Chain{{4098, 4282}, {4098, 4283}}));
  EH_StackReset();
}

TEST_F(CommitFixture, ANodeWithoutValuesOrLimitTextOffersNoAction) {
  BindOpen("PRODUCT");
  CAllDlg dlg(model.get(), TRUE, nullptr, nullptr);
  ForwardingEdge edge;
  edge.real = dlg.m_pEdgeNode;
  edge.answerCount = true;
  dlg.m_pEdgeNode = &edge;
  QzDriverOnDialog(150, 0, [&](QzDialogUser& u) {
    for (int id = 103; id <= 106; ++id) EXPECT_FALSE(u.enabled(id)) << id;
    EXPECT_EQ(dlg.m_nVerb, 0);
    u.click(IDCANCEL);
  });
  EXPECT_EQ(RunDialog(dlg, 2404), IDCANCEL);
  edge.real->RELEASE();
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(CommitFixture, TheInputRequestSwitchesHostInputAndAnswersOne) {
  BindOpen("PRODUCT");
  QzDriverOnDialog(150, 0, [&](QzDialogUser& u) {
    int start = services->app.inputOff;
    EXPECT_EQ(SendMessage(u.hwnd(), WM_USER + 349, FALSE, 0), 1);
    EXPECT_EQ(services->app.inputOff, start + 1);
    EXPECT_EQ(SendMessage(u.hwnd(), WM_USER + 349, TRUE, 0), 1);
    EXPECT_EQ(services->app.inputOff, start);
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_ALL, TRUE, nullptr, nullptr));
}


TEST_F(CommitFixture, ADialogThatNeverRanGivesBackTheNodeItBound) {
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  const ULONG refs = selinfo_test::Refs(node);
  {
    CAllDlg dlg(model.get(), TRUE, nullptr, nullptr);
    EXPECT_EQ(dlg.m_pNode, node);
    EXPECT_EQ(selinfo_test::Refs(node), refs + 1);
  }
  EXPECT_EQ(selinfo_test::Refs(node), refs);
  EXPECT_EQ(Errors(), Chain{});
}

}  // namespace
}  // namespace seldlg_test
