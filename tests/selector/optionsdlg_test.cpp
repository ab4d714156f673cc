// The selector's options: the controls as the model gives them, what OK
// writes, the maximum's text (digits past the 32-bit range saturate), a
// refused maximum that leaves the model untouched, and a label-kind click
// that does not come from a label radio.
#include <gtest/gtest.h>

#include <cstdint>

#include "optionsdlg.h"
#include "savedlg_fixture.h"

namespace seldlg_test {
namespace {

TEST(OptionsMaximumText, ReadsLeadingDigitsAndSaturates) {
  struct Row {
    const char* text;
    LONG value;
  } rows[] = {
      {"12abc", 12},       {"x", 0},           {"", 0},           {"-5", -5},          {"  +7", 7},
      {"\t 42 ", 42},      {"99999999999", INT32_MAX},             {"-99999999999", INT32_MIN},
      {"2147483647", INT32_MAX},                {"2147483648", INT32_MAX},               {"-2147483648", INT32_MIN},
      {"- 5", 0},          {"0012", 12},
  };
  for (const Row& r : rows) EXPECT_EQ(OptionsReadMaximum(r.text), r.value) << r.text;
  EXPECT_EQ(OptionsReadMaximum(nullptr), 0);
}

class OptionsFlow : public SavedDialogTest {
 protected:
  void SetUp() override {
    SavedDialogTest::SetUp();
    BindOpen("PRODUCT");
    model->SetMinValues(3);
    model->SetMaxValues(50);
    model->SetEnabledSteps(0xFFFF);
    model->SetShowValueList(TRUE);
    model->SetShowDescription(FALSE);
    model->SetDimensionsAsList(TRUE);
    model->SetLibraryButton(FALSE);
    model->SetListFunctionButton(TRUE);
    model->SetLabelKind(1);
  }
  struct Options {
    BOOL values, description, asList, library, listFunction;
    WORD labels;
    DWORD steps;
    LONG maximum;
    bool operator==(const Options& o) const {
      return values == o.values && description == o.description && asList == o.asList && library == o.library &&
             listFunction == o.listFunction && labels == o.labels && steps == o.steps && maximum == o.maximum;
    }
  };
  Options Read() {
    Options o{};
    model->GetShowValueList(&o.values);
    model->GetShowDescription(&o.description);
    model->GetDimensionsAsList(&o.asList);
    model->GetLibraryButton(&o.library);
    model->GetListFunctionButton(&o.listFunction);
    o.labels = model->GetLabelKind();
    model->GetEnabledSteps(&o.steps);
    o.maximum = model->GetMaxValues();
    return o;
  }
  BOOL Result() {
    BOOL ok = FALSE;
    model->GetResult(&ok);
    return ok;
  }
};

TEST_F(OptionsFlow, TheControlsShowTheModelAndOkWritesThemBack) {
  QzDriverOnDialog(450, 0, [&](QzDialogUser& u) {
    EXPECT_EQ(u.checked(451), 1);
    EXPECT_EQ(u.checked(474), 0);
    EXPECT_EQ(u.checked(467), 1);
    EXPECT_EQ(u.checked(471), 0);
    EXPECT_EQ(u.checked(466), 1);
    EXPECT_EQ(u.checked(463), 1);
    EXPECT_EQ(u.checked(464), 0);
    for (const OptionStepBox& box : g_optionStepBoxes) EXPECT_EQ(u.checked(box.id), 1) << box.id;
    EXPECT_EQ(u.text(473), "50");
    u.setCheck(451, 0);
    u.setCheck(474, 1);
    u.setCheck(471, 1);
    u.setCheck(466, 0);
    u.focus(462);
    u.click(462);
    u.setCheck(454, 0);  // LEVEL
    u.setText(473, "12abc");
    u.click(IDOK);
  });
  EXPECT_TRUE(model->RunOptionsDialog());
  EXPECT_TRUE(Result());
  // Only the eleven bits of the boxes: 0x9EFC without LEVEL.
  EXPECT_EQ(Read(), (Options{FALSE, TRUE, TRUE, TRUE, FALSE, 2, 0x9EFC & ~0x0040u, 12}));
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(OptionsFlow, StepMasksHoldOnlyTheElevenBits) {
  struct Row {
    bool check;
    DWORD mask;
  } rows[] = {{false, 0}, {true, 0x9EFC}};
  for (const Row& r : rows) {
    QzDriverOnDialog(450, 0, [&](QzDialogUser& u) {
      for (const OptionStepBox& box : g_optionStepBoxes) u.setCheck(box.id, r.check ? 1 : 0);
      u.click(IDOK);
    });
    EXPECT_TRUE(model->RunOptionsDialog());
    DWORD mask = 7;
    model->GetEnabledSteps(&mask);
    EXPECT_EQ(mask, r.mask);
  }
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(OptionsFlow, MaximumTexts) {
  struct Row {
    const char* text;
    bool accepted;
    LONG stored;
  } rows[] = {
      {"3", true, 3}, {"12abc", true, 12}, {"99999999999", true, INT32_MAX}, {"x", false, 0}, {"-5", false, 0},
      {"2", false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    model->SetMaxValues(50);
    size_t boxes = Boxes();
    QzDriverOnDialog(450, 0, [&](QzDialogUser& u) {
      u.setText(473, r.text);
      if (!r.accepted) QzDriverAnswerMessageBox(IDOK, "less than 3");
      u.click(IDOK);
      EXPECT_EQ(u.ended(), r.accepted);
      if (!r.accepted) u.click(IDCANCEL);
    });
    EXPECT_TRUE(model->RunOptionsDialog());
    EXPECT_EQ(Result(), r.accepted);
    EXPECT_EQ(model->GetMaxValues(), r.accepted ? r.stored : 50);
    EXPECT_EQ(Boxes(), boxes + (r.accepted ? 0 : 1));
  }
  EXPECT_EQ(Errors(), Chain{});
}

// A refused maximum writes nothing, so Cancel after it leaves the model as
// it was.
TEST_F(OptionsFlow, ARefusedMaximumThenCancelLeavesTheModelUnchanged) {
  Options before = Read();
  QzDriverOnDialog(450, 0, [&](QzDialogUser& u) {
    u.setCheck(451, 0);
    u.setCheck(453, 0);
    u.focus(464);
    u.click(464);
    u.setText(473, "1");
    QzDriverAnswerMessageBox(IDOK, "cannot be less than 3");
    u.click(IDOK);
    EXPECT_FALSE(u.ended());
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunOptionsDialog());
  EXPECT_FALSE(Result());
  EXPECT_EQ(Read(), before);
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(OptionsFlow, ALabelClickFromAnotherControlPushesAnErrorAndKeepsTheKind) {
  QzDriverOnDialog(450, 0, [&](QzDialogUser& u) {
    u.focus(473);
    SendMessage(u.hwnd(), WM_COMMAND, MAKEWPARAM(462, BN_CLICKED), LPARAM(u.item(462)));
    EXPECT_EQ(Errors(), (Chain{{4309, 11520}}));
    EH_StackReset();
    u.click(IDOK);
  });
  EXPECT_TRUE(model->RunOptionsDialog());
  EXPECT_EQ(model->GetLabelKind(), 1);
  EXPECT_EQ(Errors(), Chain{});
}

}  // namespace
}  // namespace seldlg_test
