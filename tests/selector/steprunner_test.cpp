// The step runner over the sample: the steps each dimension offers, the
// kinds a selector may store, and runs of new steps and edits through
// scripted dialogs of the table.
#include <gtest/gtest.h>

#include "driver.h"
#include "step_fixture.h"

namespace step_test {
namespace {

using RunnerTest = StepTest;

// Runs the model's step runner against scripted dialogs and checks which steps it offers, stores,
// runs and refuses. Most run tests bind a dimension, script the dialog table by kind, set
// Script().act as the user's answer and call RunStep or RunStoredKind. What the dialogs were given
// is then read from Script(), and the answer from GetResult. Errors come by two routes that the
// tests keep apart: Errors() holds pairs left on the stack, Shown() those already displayed. A
// dialog must be scripted before the run that opens it, because the run returns only after the
// dialog has ended.
TEST_F(RunnerTest, AvailableStepsFollowTheTraitsOfTheCurrentDimension) {
  Bind("PRODUCT");
  struct Row {
    const char* dimension;
    DWORD enabled;
    DWORD available;
  } rows[] = {
      // Hierarchical, not time; an attribute, saved selections and measures.
      {"PRODUCT", 0xFFFC, 0x8000 | 0x1000 | 0x0800 | 0x0400 | 0x0080 | 0x0040 | 0x0020 | 0x0010 | 0x0008 | 0x0004},
      // Hierarchical and time: range too; no saved selections, no attribute.
      {"TIME", 0xFFFC, 0x8000 | 0x1000 | 0x0800 | 0x0200 | 0x0080 | 0x0040 | 0x0020 | 0x0010 | 0x0004},
      // No hierarchies: never family, level or range.
      {"REGION", 0xFFFC, 0x8000 | 0x1000 | 0x0800 | 0x0080 | 0x0010 | 0x0004},
      // No measure is dimensioned by it: no exception, no top/bottom.
      {"CITY", 0xFFFC, 0x8000 | 0x0800 | 0x0080 | 0x0004},
      // The measure dimension: its chooser and the steps open to every dimension.
      {"QZ_MEASUREDIM", 0xFFFC, 0x4000 | 0x8000 | 0x0800 | 0x0080 | 0x0004},
      {"QZ_MEASUREDIM", 0xFFFFFFFF, 0x4000 | 0x8000 | 0x0800 | 0x0080 | 0x0004},
      // Only what is enabled.
      {"PRODUCT", 0x0040 | 0x0200 | 0x4000, 0x0040},
      {"TIME", 0x0040 | 0x0200 | 0x4000, 0x0040 | 0x0200},
      {"QZ_MEASUREDIM", 0x0040 | 0x0200 | 0x4000, 0x4000},
      {"REGION", 0x0040 | 0x0200 | 0x4000, 0},
      {"PRODUCT", 0, 0},
  };
  // One model serves all rows, so each row sets both the dimension and the enabled mask before
  // asking. With 0x4240 enabled, PRODUCT gets only 0x0040: 0x0200 needs a time dimension and
  // 0x4000 the measure dimension.
  for (const Row& r : rows) {
    ASSERT_TRUE(model->SetCurDimension(IndexOf(r.dimension)));
    ASSERT_TRUE(model->SetEnabledSteps(r.enabled));
    // The start value matches no row's answer, so a call that leaves the mask untouched fails the
    // comparison below.
    DWORD mask = 0xDEAD;
    ASSERT_TRUE(model->GetAvailableSteps(&mask)) << r.dimension;
    EXPECT_EQ(mask, r.available) << r.dimension << " enabled 0x" << std::hex << r.enabled;
    DWORD enabled = 0;
    // The enabled mask must read back as it was set, even where the dimension takes none of it:
    // REGION offers 0 and still keeps 0x4240.
    EXPECT_TRUE(model->GetEnabledSteps(&enabled));
    EXPECT_EQ(enabled, r.enabled);
  }
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(RunnerTest, AvailableStepsOfAModelWithoutTargetAreNone) {
  model = std::make_unique<CSelInfo>();
  DWORD mask = 0xDEAD;
  EXPECT_FALSE(model->GetAvailableSteps(&mask));
  // A failed call clears the caller's mask instead of leaving the old value there.
  EXPECT_EQ(mask, 0u);
  // Both pairs stay on the stack in the order they were pushed; nothing is displayed for the
  // caller.
  EXPECT_EQ(Errors(), (Chain{{4133, 410}, {4142, 460}}));
  EH_StackReset();
}

TEST_F(RunnerTest, OnlyTheKindsASelectorRunsCanBeStored) {
  model = std::make_unique<CSelInfo>();
  EXPECT_EQ(model->GetStepKind(), 1u);
  // The order of kAllKinds matters to the next loop: SELSTEP_LIST is the last kind that can be
  // stored, since SELSTEP_SAVE after it is refused, so LIST is what the model holds from here on.
  for (DWORD kind : kAllKinds) {
    bool storable = kind != SELSTEP_PREVIEW && kind != SELSTEP_SAVE;
    EXPECT_EQ(model->SetStepKind(kind) != FALSE, storable) << std::hex << kind;
    if (storable) {
      EXPECT_EQ(model->GetStepKind(), kind);
    }
  }
  // Drops whatever the PREVIEW and SAVE refusals pushed, so that the six pairs counted below come
  // from the next loop alone.
  EH_StackReset();
  // Zero and a mask of two bits (0x0003) are refused like the unknown single bits, and a refusal
  // leaves the stored kind as it was.
  for (DWORD kind : {DWORD(0x0100), DWORD(0x10000), DWORD(0x2000), DWORD(0), DWORD(0x0003), DWORD(0x20000)}) {
    EXPECT_FALSE(model->SetStepKind(kind)) << std::hex << kind;
    EXPECT_EQ(model->GetStepKind(), DWORD(SELSTEP_LIST));
  }
  EXPECT_EQ(Errors(), Chain(6, Pair{4140, 70}));
  EH_StackReset();
}

TEST_F(RunnerTest, ANewStepRunsItsDialogWithTheKindsHelpIdAndKeepsTheAnswer) {
  Bind("PRODUCT");
  Scripted(SELSTEP_ALL);
  Scripted(SELSTEP_SORT);
  Script().act = [](const StepDialogArgs&) { return INT_PTR(IDOK); };
  EXPECT_TRUE(model->RunStep(SELSTEP_ALL, TRUE, nullptr, nullptr));
  BOOL result = FALSE;
  EXPECT_TRUE(model->GetResult(&result) && result);
  Script().act = [](const StepDialogArgs&) { return INT_PTR(IDCANCEL); };
  // RunStep succeeds on Cancel as well: its return value says that the dialog ran, and only
  // GetResult tells OK from Cancel. The result is still TRUE from the first run, so FALSE has to
  // come from this one.
  EXPECT_TRUE(model->RunStep(SELSTEP_SORT, TRUE, nullptr, nullptr));
  EXPECT_TRUE(model->GetResult(&result));
  EXPECT_FALSE(result);
  ASSERT_EQ(Script().made.size(), 2u);
  for (const StepDialogArgs& a : Script().made) {
    EXPECT_EQ(a.model, model.get());
    EXPECT_TRUE(a.newStep);
    EXPECT_EQ(a.node, nullptr);
    EXPECT_EQ(a.edge, nullptr);
    EXPECT_EQ(a.parent, nullptr);
  }
  // The help ids stand in the order of the runs, 2404 for ALL and then 2402 for SORT.
  EXPECT_EQ(Script().helpIds, (std::vector<DWORD>{2404, 2402}));
  EXPECT_EQ(Errors(), Chain{});
  EXPECT_EQ(Shown(), Chain{});
}

TEST_F(RunnerTest, AnEditWorksOnACopyThatTheNodeTakesOnlyOnOK) {
  Bind("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  QzRef<IQzEdgeNode> edge = Iface(node);
  const Names all = Selected(node);
  ASSERT_EQ(all.size(), 22u);
  for (DWORD kind : {DWORD(SELSTEP_ALL), DWORD(SELSTEP_FAMILY), DWORD(SELSTEP_LIST)}) {
    Scripted(kind);
    // Cancel comes before OK for each kind, so the node is first shown to keep its 22 values and
    // then to take the two of the copy.
    for (INT_PTR answer : {INT_PTR(IDCANCEL), INT_PTR(IDOK)}) {
      Script().act = [&](const StepDialogArgs& a) {
        EXPECT_FALSE(a.newStep);
        EXPECT_NE(a.node, nullptr);
        EXPECT_NE(a.node, node) << "the dialog must work on a copy";
        EXPECT_NE(a.edge, edge.Get());
        // The limit goes to the node the dialog was given. The caller's node is read straight
        // afterwards and must still have every value, as the copy is taken over only after the
        // dialog returns.
        EXPECT_TRUE(Apply(a.node, "LIMIT PRODUCT TO 'CHAIN' 'HELMET'"));
        EXPECT_EQ(Selected(node), all) << "the node changed while the dialog ran";
        return answer;
      };
      ASSERT_TRUE(model->RunStep(kind, FALSE, node, edge.Get()));
      BOOL result = FALSE;
      model->GetResult(&result);
      EXPECT_EQ(result, answer == IDOK);
      EXPECT_EQ(Selected(node), answer == IDOK ? (Names{"CHAIN", "HELMET"}) : all) << std::hex << kind;
      // Back to every value for the next row.
      ASSERT_TRUE(Apply(node, "LIMIT PRODUCT TO ALL"));
    }
  }
  EXPECT_EQ(Errors(), Chain{});
  EXPECT_EQ(Shown(), Chain{});
}

TEST_F(RunnerTest, PreviewAndSaveWorkOnTheCallersNode) {
  Bind("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  QzRef<IQzEdgeNode> edge = Iface(node);
  Scripted(SELSTEP_PREVIEW);
  Scripted(SELSTEP_SAVE);
  // For these two kinds the dialog gets the caller's own pointers, so what it does to the node
  // acts at once and Cancel has no copy to throw away.
  Script().act = [&](const StepDialogArgs& a) {
    EXPECT_FALSE(a.newStep);
    EXPECT_EQ(a.node, node);
    EXPECT_EQ(a.edge, edge.Get());
    return INT_PTR(IDOK);
  };
  EXPECT_TRUE(model->RunStep(SELSTEP_PREVIEW, FALSE, node, edge.Get()));
  EXPECT_TRUE(model->RunStep(SELSTEP_SAVE, FALSE, node, edge.Get()));
  EXPECT_EQ(Script().helpIds, (std::vector<DWORD>{2403, 2417}));
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(RunnerTest, RefusedRunsShowTheirErrorAndMakeNoCopy) {
  Bind("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  QzRef<IQzEdgeNode> edge = Iface(node);
  Scripted(SELSTEP_MAIN);
  NoDialog(SELSTEP_COMPACT);
  // Node and edge go together: an edit needs both and a new step takes neither, so each
  // half-filled pair is tried with both settings of newStep.
  struct Row {
    DWORD kind;
    BOOL newStep;
    bool withNode, withEdge;
    Pair error;
  } rows[] = {
      {SELSTEP_ALL, FALSE, true, false, {4133, 431}},
      {SELSTEP_ALL, FALSE, false, true, {4133, 431}},
      {SELSTEP_ALL, TRUE, true, false, {4098, 432}},
      {SELSTEP_ALL, TRUE, false, true, {4098, 432}},
      {SELSTEP_MAIN, FALSE, true, true, {4098, 433}},  // the main window only as a new step
      {SELSTEP_COMPACT, TRUE, false, false, {4138, 438}},  // no dialog
      {SELSTEP_COMPACT, FALSE, true, true, {4138, 438}},   // its copy goes too
      {0x2000, TRUE, false, false, {4138, 438}},
  };
  for (const Row& r : rows) {
    UINT displays = QzEhDisplayCount();
    EXPECT_FALSE(model->RunStep(r.kind, r.newStep, r.withNode ? node : nullptr, r.withEdge ? edge.Get() : nullptr))
        << std::hex << r.kind;
    EXPECT_EQ(Errors(), Chain{}) << "the error is shown, not left";
    // Without a new display, Shown().back() below could be the pair of an earlier row.
    ASSERT_GT(QzEhDisplayCount(), displays);
    EXPECT_EQ(Shown().back(), r.error) << std::hex << r.kind;
  }
  // MAIN is scripted, so an empty list also proves that its refusal came before the dialog was
  // made.
  EXPECT_TRUE(Script().made.empty());
  // A dialog that cannot be shown is a failure, not a Cancel.
  Scripted(SELSTEP_SORT);
  // The value -1 is what a modal dialog run returns when the window could not be created; it must
  // not be taken for an end code.
  Script().act = [](const StepDialogArgs&) { return INT_PTR(-1); };
  EXPECT_FALSE(model->RunStep(SELSTEP_SORT, TRUE, nullptr, nullptr));
  EXPECT_EQ(Shown().back(), (Pair{4138, 437}));
  EXPECT_FALSE(model->RunStep(SELSTEP_SORT, FALSE, node, edge.Get()));
  EXPECT_EQ(Shown().back(), (Pair{4138, 437}));
  // Starts as TRUE so that the FALSE below is known to be written by GetResult.
  BOOL result = TRUE;
  model->GetResult(&result);
  EXPECT_FALSE(result);
  // Without a target there is no step to run.
  model = std::make_unique<CSelInfo>();
  EH_StackReset();
  EXPECT_FALSE(model->RunStep(SELSTEP_ALL, TRUE, nullptr, nullptr));
  EXPECT_EQ(Shown().back(), (Pair{4133, 430}));
  // RunStep displays its own error, while RunStoredKind leaves its pair on the stack for the
  // caller, hence Errors() here and Shown() above.
  EXPECT_FALSE(model->RunStoredKind());
  EXPECT_EQ(Errors(), (Chain{{4133, 420}}));
  EH_StackReset();
}

TEST_F(RunnerTest, TheStoredKindRunsAsANewStep) {
  Bind("REGION");
  Scripted(SELSTEP_MATCH);
  Script().act = [](const StepDialogArgs&) { return INT_PTR(IDOK); };
  ASSERT_TRUE(model->SetStepKind(SELSTEP_MATCH));
  EXPECT_TRUE(model->RunStoredKind());
  ASSERT_EQ(Script().made.size(), 1u);
  EXPECT_TRUE(Script().made[0].newStep);
  EXPECT_EQ(Script().helpIds, std::vector<DWORD>{2408});
  // A kind with no dialog: the run's error is shown, the stored kind's stays.
  NoDialog(SELSTEP_LIST);
  ASSERT_TRUE(model->SetStepKind(SELSTEP_LIST));
  EXPECT_FALSE(model->RunStoredKind());
  EXPECT_EQ(Shown().back(), (Pair{4138, 438}));
  // One failure gives two errors: RunStep has displayed {4138, 438}, and RunStoredKind adds its
  // own pair to the stack.
  EXPECT_EQ(Errors(), (Chain{{4159, 421}}));
  EH_StackReset();
}

TEST_F(RunnerTest, TheMeasureStepIsTheDictionarysChooser) {
  Bind("QZ_MEASUREDIM");
  // The answer is queued before the run, since RunStep does not return until the chooser on
  // template 100 has closed.
  QzDriverOnDialog(100, 0, [](QzDialogUser& u) { u.click(IDCANCEL); });
  EXPECT_TRUE(model->RunStep(SELSTEP_MEASURES, TRUE, nullptr, nullptr));
  BOOL result = TRUE;
  model->GetResult(&result);
  EXPECT_FALSE(result);
  QzDriverOnDialog(100, 0, [](QzDialogUser& u) {
    u.selectRows(101, {1});
    u.click(IDOK);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_MEASURES, TRUE, nullptr, nullptr));
  model->GetResult(&result);
  EXPECT_TRUE(result);
  // The chosen row has to arrive in the measure dimension's own node, not just in the result flag.
  EXPECT_EQ(Selected(VisibleNode("QZ_MEASUREDIM")), Names{"UNITS"});
  EXPECT_EQ(Errors(), Chain{});
}

}  // namespace
}  // namespace step_test
