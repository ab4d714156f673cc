// Saving the node's selection: each source and mode against what the saved
// selections hold afterwards (and a values command that selects the picked
// values again), values too many for a limit command, a name taken already,
// the replace confirmation and its colours, OK's enabling, and rows that
// skip unusable saved selections.
#include <gtest/gtest.h>

#include "savedlg.h"
#include "savedlg_fixture.h"

namespace seldlg_test {
namespace {

using SaveDlgTest = SavedDialogTest;

// An edge whose current values are one value listed far too often for one
// limit command.
struct OverflowEdge : ForwardingEdge {
  LPCSTR GETSELECTIONCOMMAND() override { return real->GETSELECTIONCOMMAND(); }
  DMHANDLE list = 0;
  DWORD GETSELECTEDLIST() override {
    if (!list) {
      DMHANDLE values = DMHANDLE(real->GETSELECTEDLIST());
      list = DM_IndexListCreate(DM_IndexListGetDim(values), 0, DM_ObjGetOwner(values));
      for (LONG i = 0; i < 9000; ++i) DM_IndexListInsert(list, i, 0);
    }
    return DWORD(list);
  }
  ~OverflowEdge() {
    if (list) DM_ObjDestroy(list);
  }
};

class SaveFlow : public SaveDlgTest {
 protected:
  void SetUp() override {
    SaveDlgTest::SetUp();
    BindOpen("PRODUCT");
    node = VisibleNode("PRODUCT");
    Pick(node, "PRODUCT", "CHAIN\\nROAD_300");
    model->GetDimensionNote(note);
  }
  BOOL Run() {
    if (overflow) return model->RunStep(SELSTEP_SAVE, FALSE, node, &overflowEdge);
    return model->RunStep(SELSTEP_SAVE, FALSE, node, Iface(node).Get());
  }
  IQzObject* node = nullptr;
  OverflowEdge overflowEdge;
  bool overflow = false;
  CString note;
};

TEST_F(SaveFlow, EachSourceModeAndOverflowWritesWhatItShould) {
  struct Row {
    const char* what;
    BOOL16 own;       // the node's selection has a command of its own
    bool overflow;    // the values do not fit in a limit command
    WORD source;      // 0: as the dialog starts
    bool replace;     // over saved selection 1 (Clothing), else a new one
    bool written;     // else OK stays disabled and Cancel ends
    BOOL16 kind;
    bool sourceOwnEnabled, sourceValuesEnabled;
  } rows[] = {
      {"own command, new", TRUE, false, 0, false, true, TRUE, true, true},
      {"values, new", TRUE, false, 302, false, true, FALSE, true, true},
      {"no own command: values chosen", FALSE, false, 0, false, true, FALSE, false, true},
      {"own command, values overflow", TRUE, true, 0, false, true, TRUE, true, false},
      {"no own command, values overflow", FALSE, true, 0, false, false, FALSE, false, false},
      {"own command, replace", TRUE, false, 0, true, true, TRUE, true, true},
      {"values, replace", TRUE, false, 302, true, true, FALSE, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ChangeSampleAndBind("SELECT 1", "PRODUCT");
    node = VisibleNode("PRODUCT");
    Pick(node, "PRODUCT", "CHAIN\\nROAD_300");
    overflowEdge.real = Iface(node).Get();
    overflowEdge.list = 0;  // the last row's went with its database
    overflow = r.overflow;
    SetOwnCommand(node, r.own);
    std::vector<SavedState> before = SavedStates();
    std::string ownCommand = Iface(node)->GETSELECTIONCOMMAND();
    std::string shown, replaceNow, replaceNew, replaceTitle;
    QzDriverOnDialog(149, 0, [&](QzDialogUser& u) {
      EXPECT_EQ(u.enabled(301), r.sourceOwnEnabled);
      EXPECT_EQ(u.enabled(302), r.sourceValuesEnabled);
      EXPECT_EQ(u.checked(301), r.own ? 1 : 0);
      EXPECT_EQ(u.checked(302), r.own ? 0 : 1);
      EXPECT_EQ(u.checked(307), 1);
      EXPECT_TRUE(u.enabled(306));
      if (r.source) u.click(r.source);
      EXPECT_EQ(u.text(304), u.checked(301) ? "The description of the selection's own command is stored:"
                                            : "The description of the values chosen now is stored:");
      shown = u.text(107);
      if (r.replace) {
        u.click(306);
        EXPECT_FALSE(u.visible(293));
        EXPECT_TRUE(u.visible(305));
        u.selectRow(305, 1);
        QzDriverOnDialog(410, 0, [&](QzDialogUser& c) {
          replaceTitle = c.text(411);
          replaceNow = c.text(107);
          replaceNew = c.text(412);
          c.click(IDOK);
        });
      } else {
        u.setText(293, r.what);
        u.setText(308, "My pick");
      }
      EXPECT_EQ(u.enabled(IDOK), r.written);
      u.click(r.written ? IDOK : IDCANCEL);
    });
    EXPECT_TRUE(Run());
    BOOL ok = FALSE;
    model->GetResult(&ok);
    EXPECT_EQ(ok, r.written) << ::testing::PrintToString(Shown()) << ::testing::PrintToString(Errors());
    std::vector<SavedState> after = SavedStates();
    if (!r.written) {
      EXPECT_EQ(after, before);
      EXPECT_EQ(Errors(), Chain{});
  EXPECT_EQ(Shown(), Chain{});
      continue;
    }
    SavedState expected = r.replace ? before[1] : SavedState{r.what, "My pick", "<none>", "", "", "", note.str()};
    expected.hierarchy = "STANDARD";
    expected.ownCommand = r.kind != 0;
    expected.commandDescription = shown;
    if (r.kind) {
      expected.command = ownCommand;
      EXPECT_EQ(shown, "step");
    } else {
      expected.command = after.back().command;
      if (r.replace) expected.command = after[1].command;
      EXPECT_NE(shown, "step");
      EXPECT_FALSE(shown.empty());
    }
    if (r.replace) {
      EXPECT_EQ(replaceTitle, "Replace the saved selection \"Clothing\"?");
      EXPECT_EQ(replaceNow, "Whatever is filed under clothing");
      EXPECT_EQ(replaceNew, shown);
      ASSERT_EQ(after.size(), before.size());
      EXPECT_EQ(after[1], expected);
      EXPECT_EQ(after[0], before[0]);
    } else {
      ASSERT_EQ(after.size(), before.size() + 1);
      EXPECT_EQ(after.back(), expected);
    }
    if (!r.kind) {
      // The values command selects the picked values again.
      Pick(node, "PRODUCT", "HELMET");
      ASSERT_TRUE(Apply(node, expected.command.c_str()));
      EXPECT_EQ(Sorted(Selected(node)), (Names{"CHAIN", "ROAD_300"}));
    }
    EXPECT_EQ(Errors(), Chain{});
  EXPECT_EQ(Shown(), Chain{});
  }
}

TEST_F(SaveFlow, ANameTakenAlreadyIsRefusedButTheSameNameInAnotherCaseIsNot) {
  size_t boxes = Boxes();
  QzDriverOnDialog(149, 0, [&](QzDialogUser& u) {
    u.setText(293, "Road bikes");
    u.setText(308, "Any description");
    QzDriverAnswerMessageBox(IDOK, "already has that name");
    u.click(IDOK);
    EXPECT_FALSE(u.ended());
    EXPECT_EQ(u.text(293), "Road bikes");
    EXPECT_EQ(u.text(308), "Any description");
    u.setText(293, "ROAD BIKES");
    EXPECT_EQ(u.text(293), "ROAD BIKES");
    u.click(IDOK);
  });
  EXPECT_TRUE(Run());
  EXPECT_EQ(Boxes(), boxes + 1);
  std::vector<SavedState> after = SavedStates();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].name, "Road bikes");
  // The model keeps object names apart without regard to case.
  EXPECT_EQ(after[2].name.rfind("ROAD BIKES", 0), 0u) << after[2].name;
  EXPECT_EQ(after[2].description, "Any description");
  EXPECT_EQ(Errors(), Chain{});
  EXPECT_EQ(Shown(), Chain{});
}

TEST_F(SaveFlow, ACancelledConfirmationChangesNothingAndKeepsTheDialogOpen) {
  std::vector<SavedState> before = SavedStates();
  QzDriverOnDialog(149, 0, [&](QzDialogUser& u) {
    u.click(306);
    u.selectRow(305, 0);
    QzDriverOnDialog(410, 0, [&](QzDialogUser& c) {
      // Both texts on gray, the title text as the base colours it.
      for (int id : {107, 412}) {
        HDC dc = GetDC(c.item(id));
        SetBkColor(dc, RGB(255, 255, 255));
        LRESULT brush = SendMessage(c.hwnd(), WM_CTLCOLOREDIT, WPARAM(dc), LPARAM(c.item(id)));
        EXPECT_EQ(HGDIOBJ(brush), GetStockObject(LTGRAY_BRUSH)) << id;
        EXPECT_EQ(GetBkColor(dc), RGB(0xC2, 0xC2, 0xC2)) << id;
        ReleaseDC(c.item(id), dc);
      }
      HDC dc = GetDC(c.item(411));
      SetBkColor(dc, RGB(255, 255, 255));
      LRESULT brush = SendMessage(c.hwnd(), WM_CTLCOLORSTATIC, WPARAM(dc), LPARAM(c.item(411)));
      EXPECT_NE(HGDIOBJ(brush), GetStockObject(LTGRAY_BRUSH));
      EXPECT_NE(GetBkColor(dc), RGB(0xC2, 0xC2, 0xC2));
      ReleaseDC(c.item(411), dc);
      EXPECT_EQ(c.text(411), "Replace the saved selection \"Road bikes\"?");
      c.click(IDCANCEL);
    });
    u.click(IDOK);
    EXPECT_FALSE(u.ended());
    // Back to new mode: what was typed is kept.
    u.click(307);
    u.setText(293, "Typed");
    u.click(306);
    u.click(307);
    EXPECT_EQ(u.text(293), "Typed");
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(Run());
  EXPECT_EQ(SavedStates(), before);
  EXPECT_EQ(Errors(), Chain{});
  EXPECT_EQ(Shown(), Chain{});
}

TEST_F(SaveFlow, OkNeedsBothTextsInNewModeAndARowInReplaceMode) {
  QzDriverOnDialog(149, 0, [&](QzDialogUser& u) {
    EXPECT_FALSE(u.enabled(IDOK));
    u.setText(293, "N");
    EXPECT_FALSE(u.enabled(IDOK));
    u.setText(308, "D");
    EXPECT_TRUE(u.enabled(IDOK));
    u.setText(293, "");
    EXPECT_FALSE(u.enabled(IDOK));
    u.click(306);
    EXPECT_TRUE(u.enabled(IDOK));
    EXPECT_EQ(u.curSel(305), 0);
    u.click(307);
    EXPECT_FALSE(u.enabled(IDOK));
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(Run());
  EXPECT_EQ(Errors(), Chain{});
  EXPECT_EQ(Shown(), Chain{});
}

// Saved selection 0 cannot be used now: the list shows only Clothing, and
// its row's item data, not its row number, names the saved selection.
TEST_F(SaveFlow, RowsSkipUnusableSavedSelectionsAndTheItemDataNamesTheOneReplaced) {
  MakeUnusable(0);
  std::vector<SavedState> before = SavedStates();
  QzDriverOnDialog(149, 0, [&](QzDialogUser& u) {
    EXPECT_EQ(u.items(305), (std::vector<std::string>{"Clothing\tWhatever is filed under clothing"}));
    u.click(306);
    QzDriverOnDialog(410, 0, [&](QzDialogUser& c) {
      EXPECT_EQ(c.text(411), "Replace the saved selection \"Clothing\"?");
      c.click(IDOK);
    });
    u.click(IDOK);
  });
  EXPECT_TRUE(Run());
  std::vector<SavedState> after = SavedStates();
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1].command, Iface(node)->GETSELECTIONCOMMAND());
  EXPECT_EQ(after[1].name, "Clothing");
  EXPECT_EQ(Errors(), Chain{});
  EXPECT_EQ(Shown(), Chain{});
}

TEST_F(SaveFlow, WithoutUsableSavedSelectionsReplaceIsOff) {
  MakeUnusable(0);
  MakeUnusable(1);
  QzDriverOnDialog(149, 0, [&](QzDialogUser& u) {
    EXPECT_TRUE(u.items(305).empty());
    EXPECT_FALSE(u.enabled(306));
    EXPECT_EQ(u.checked(307), 1);
    EXPECT_TRUE(u.visible(293));
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(Run());
  EXPECT_EQ(Errors(), Chain{});
  EXPECT_EQ(Shown(), Chain{});
}

}  // namespace
}  // namespace seldlg_test
