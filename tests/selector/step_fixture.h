// Step runs on the sample: the model fixture, scripted step dialogs put in
// the table of step kinds, and the checks every run ends with (host input
// back where it started and never switched on more often than off, every
// window gone, no scripted dialog left in the table).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "qzstddlg.h"
#include "selinfo_fixture.h"
#include "steprunner.h"
#include "userwindow.h"

namespace step_test {

using selinfo_test::Chain;
using selinfo_test::Errors;
using selinfo_test::Names;
using selinfo_test::Pair;
using selinfo_test::Refs;
using selinfo_test::Text;

// What the scripted dialogs were made with and did.
struct StepScript {
  std::vector<StepDialogArgs> made;
  std::vector<DWORD> helpIds;
  // Acts as the user of the dialog and gives its end code; none: IDCANCEL.
  std::function<INT_PTR(const StepDialogArgs&)> act;
};
inline StepScript& Script() {
  static StepScript script;
  return script;
}

// A step dialog that shows nothing: its run is the script's act.
class ScriptedStepDialog : public CQzStdDialog {
 public:
  explicit ScriptedStepDialog(const StepDialogArgs& args) : args_(args) {}
  INT_PTR DOMODAL(DWORD helpId) override {
    Script().helpIds.push_back(helpId);
    return Script().act ? Script().act(args_) : IDCANCEL;
  }

 private:
  StepDialogArgs args_;
};

inline std::unique_ptr<CQzStdDialog> MakeScripted(const StepDialogArgs& args) {
  Script().made.push_back(args);
  return std::make_unique<ScriptedStepDialog>(args);
}

inline const DWORD kAllKinds[] = {SELSTEP_MAIN,    SELSTEP_COMPACT, SELSTEP_ALL,      SELSTEP_ATTRIBUTE,
                                  SELSTEP_EXCEPTION, SELSTEP_FAMILY, SELSTEP_LEVEL,   SELSTEP_MATCH,
                                  SELSTEP_PREVIEW, SELSTEP_RANGE,   SELSTEP_SAVED,    SELSTEP_SORT,
                                  SELSTEP_TOPBOTTOM, SELSTEP_MEASURES, SELSTEP_LIST,  SELSTEP_SAVE};

class StepTest : public selinfo_test::ModelTest {
 protected:
  void SetUp() override {
    Script() = StepScript();
    windows_ = QzLiveWindowCount();
    displays_ = QzEhDisplayCount();
    ModelTest::SetUp();
    services->app.inputOff = services->app.inputOffLowest = 0;
  }
  void TearDown() override {
    for (DWORD kind : kAllKinds) SetStepDialogMakerForTests(kind, nullptr);
    EXPECT_EQ(services->app.inputOff, 0) << "host input left off";
    EXPECT_EQ(services->app.inputOffLowest, 0) << "host input switched on more often than off";
    Script() = StepScript();
    ModelTest::TearDown();
    EXPECT_EQ(QzLiveWindowCount(), windows_) << "windows left";
  }
  static void Scripted(DWORD kind) { SetStepDialogMakerForTests(kind, &MakeScripted); }
  // The kind's row makes no dialog, as a kind without one.
  static void NoDialog(DWORD kind) {
    SetStepDialogMakerForTests(kind, [](const StepDialogArgs&) { return std::unique_ptr<CQzStdDialog>(); });
  }
  // The visible index of a dimension's node.
  WORD IndexOf(const char* dimension) {
    IQzObject* node = nullptr;
    WORD at = 0xFFFF;
    EXPECT_TRUE(model->FindNode(dimension, &node, &at)) << dimension;
    return at;
  }
  // The errors shown since the test began, in order.
  Chain Shown() const {
    Chain out;
    for (UINT d = displays_; d < QzEhDisplayCount(); ++d)
      for (UINT i = 0; i < QzEhDisplayedRecordCount(d); ++i) {
        EH_RECORD r;
        if (QzEhGetDisplayedRecord(d, i, &r)) out.push_back({r.messageId, r.code});
      }
    return out;
  }

 private:
  size_t windows_ = 0;
  UINT displays_ = 0;
};

}  // namespace step_test
