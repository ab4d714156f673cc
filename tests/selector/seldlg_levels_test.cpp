// The hierarchy and level lists of the base: rows with and without the
// no-hierarchy row, hierarchy changes, the all-levels row, and the level
// argument of a command.
#include <gtest/gtest.h>

#include <string>

#include "componentobjects.h"
#include "dbobjects.h"
#include "driver.h"
#include "seldlg_fixture.h"

namespace seldlg_test {
namespace {

using LevelsTest = DialogTest;

std::vector<std::string> Rows(QzDialogUser& u, int id) { return u.items(id); }

// Hierarchy numbers start at 1 and 0 stands for none. With the no-hierarchy row the list row
// equals the number: STANDARD is 1 at row 1. Without it the row is one less: BRAND is 2 at row 1.
TEST_F(LevelsTest, TheHierarchyListHasTheNoHierarchyRowUnlessTheDialogNeedsAHierarchy) {
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  struct Row {
    bool noneRow;
    const char* nodeHierarchy;
    std::vector<std::string> rows;
    int selected;
    WORD initial, current;
  } rows[] = {
      {true, "STANDARD", {"(No hierarchy)", "Standard", "By brand"}, 1, 1, 1},
      {true, "NONE", {"(No hierarchy)", "Standard", "By brand"}, 0, 0, 0},
      {false, "BRAND", {"Standard", "By brand"}, 1, 2, 2},
      // Without a chosen hierarchy the first one becomes current: OK writes it.
      {false, "NONE", {"Standard", "By brand"}, 0, 0, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.noneRow << r.nodeHierarchy);
    // The rows share one node, so each pass writes its own starting hierarchy before the dialog is
    // built.
    ASSERT_TRUE(Iface(node)->SETHIERARCHY(0, r.nodeHierarchy));
    ProbeDlg dlg(model.get(), r.noneRow);
    // This runs inside OnInitDialog, once InitStepDialog has succeeded, so it sees the lists as
    // first filled, before the scripted click.
    dlg.onInit = [&](ProbeDlg& d) {
      QzDialogUser u(d.m_hWnd);
      EXPECT_EQ(Rows(u, 118), r.rows);
      EXPECT_EQ(u.curSel(118), r.selected);
      EXPECT_EQ(d.m_nInitialHierarchy, r.initial);
      // Seeded with a number no row expects, so a getter that writes nothing cannot pass for
      // hierarchy 0.
      WORD current = 0xFFFF;
      model->GetCurHierarchy(&current);
      EXPECT_EQ(current, r.current);
      EXPECT_TRUE(d.HasHierarchyControls());
      EXPECT_EQ(d.HasLevels(), current != 0 ? TRUE : FALSE);
    };
    // RunDialog is modal and returns only when the dialog ends, so the closing click has to be
    // queued beforehand.
    QzDriverOnDialog(150, 0, [](QzDialogUser& u) { u.click(IDCANCEL); });
    EXPECT_EQ(RunDialog(dlg, 0), IDCANCEL);
    EXPECT_EQ(Errors(), Chain{});
  }
}

TEST_F(LevelsTest, ADimensionWithoutHierarchiesHidesTheListsOrFailsWhereOneIsNeeded) {
  BindOpen("REGION");
  {
    ProbeDlg dlg(model.get(), true);
    dlg.onInit = [](ProbeDlg& d) {
      QzDialogUser u(d.m_hWnd);
      // The check fails if a control is visible or enabled; hiding alone is not enough, since a
      // hidden control left enabled would fail too.
      for (int id : {118, 119, 108, 109}) EXPECT_FALSE(u.visible(id) || u.enabled(id)) << id;
      EXPECT_FALSE(d.HasHierarchyControls());
      EXPECT_FALSE(d.HasLevels());
      EXPECT_FALSE(d.IsAllLevelsSelected());
    };
    QzDriverOnDialog(150, 0, [](QzDialogUser& u) { u.click(IDCANCEL); });
    EXPECT_EQ(RunDialog(dlg, 0), IDCANCEL);
    EXPECT_EQ(Errors(), Chain{});
  }
  // The same dimension with noneRow false: initialisation fails, and RunDialog gives IDCANCEL
  // without any script having been queued to close the dialog.
  ProbeDlg dlg(model.get(), false);
  EXPECT_EQ(RunDialog(dlg, 0), IDCANCEL);
  EXPECT_EQ(Errors(), (Chain{{4153, 2556}, {4209, 4104}}));
  EH_StackReset();
}

TEST_F(LevelsTest, AHierarchyChangeRefillsTheLevelsAndOnlyAChangeSetsTheHostFlag) {
  BindOpen("PRODUCT");
  ASSERT_TRUE(Iface(VisibleNode("PRODUCT"))->SETHIERARCHY(0, "STANDARD"));
  // A known starting value, so that the later 1 can only come from the hierarchy change.
  model->SetHostFlag(0);
  ProbeDlg dlg(model.get());
  QzDriverOnDialog(150, 0, [&](QzDialogUser& u) {
    EXPECT_EQ(Rows(u, 108), (std::vector<std::string>{"(All levels)", "Total", "Category", "Item"}));
    EXPECT_EQ(u.selected(108), std::vector<int>{0});
    EXPECT_TRUE(dlg.IsAllLevelsSelected());
    // Row 1 is Standard, which the node already has. Choosing it again still notifies the dialog,
    // but the flag must stay 0.
    u.selectRow(118, 1);  // the current one
    LONG flag = -1;
    model->GetHostFlag(&flag);
    EXPECT_EQ(flag, 0);
    // The value is compared before and after the change, so input switched off during the refill
    // has to be switched on again by its end.
    int start = services->app.inputOff;
    u.selectRow(118, 2);
    EXPECT_EQ(services->app.inputOff, start);
    model->GetHostFlag(&flag);
    EXPECT_EQ(flag, 1);
    WORD current = 0;
    model->GetCurHierarchy(&current);
    EXPECT_EQ(current, 2);
    EXPECT_EQ(Rows(u, 108), (std::vector<std::string>{"(All levels)", "Brand", "Item"}));
    // Row 0 is the no-hierarchy row. The level list must end up empty and disabled, and the
    // all-levels answer must turn false although it was true at the start.
    u.selectRow(118, 0);
    EXPECT_TRUE(Rows(u, 108).empty());
    EXPECT_FALSE(u.enabled(108));
    EXPECT_FALSE(dlg.HasLevels());
    EXPECT_FALSE(dlg.IsAllLevelsSelected());
    u.click(IDCANCEL);
  });
  EXPECT_EQ(RunDialog(dlg, 0), IDCANCEL);
  // Nothing reached the node before OK.
  EXPECT_EQ(Iface(VisibleNode("PRODUCT"))->GETHIERARCHY(), std::string("STANDARD"));
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(LevelsTest, TheAllLevelsRowIsExclusiveAndTheSelectionNeverEmpties) {
  BindOpen("PRODUCT");
  ASSERT_TRUE(Iface(VisibleNode("PRODUCT"))->SETHIERARCHY(0, "STANDARD"));
  ProbeDlg dlg(model.get());
  // Reads the dialog's own record of the chosen levels, to compare with the rows the list box
  // shows. A null list gives an empty result, and the untyped elements are CString pointers.
  auto texts = [&] {
    std::vector<std::string> out;
    if (dlg.m_pSelectedLevels)
      for (INT_PTR i = 0; i < dlg.m_pSelectedLevels->GetSize(); ++i)
        out.push_back(static_cast<CString*>(dlg.m_pSelectedLevels->GetAt(i))->str());
    return out;
  };
  QzDriverOnDialog(150, 0, [&](QzDialogUser& u) {
    u.selectRows(108, {1, 3});
    EXPECT_EQ(u.selected(108), (std::vector<int>{1, 3}));
    EXPECT_EQ(texts(), (std::vector<std::string>{"Total", "Item"}));
    // Rows 0 and 2 are chosen together. The all-levels row wins, and row 2 is dropped from both
    // the list box and the stored texts.
    u.selectRows(108, {0, 2});
    EXPECT_EQ(u.selected(108), std::vector<int>{0});
    EXPECT_EQ(texts(), std::vector<std::string>{"(All levels)"});
    u.selectRows(108, {2});
    EXPECT_EQ(dlg.m_nLastLevelRow, 2);
    // LB_SETSEL with FALSE and -1 clears every row but sends no LBN_SELCHANGE, so the notification
    // follows by hand. The dialog then puts back the row kept in m_nLastLevelRow, here 2.
    SendMessage(u.item(108), LB_SETSEL, FALSE, -1);
    u.notify(108, LBN_SELCHANGE);
    EXPECT_EQ(u.selected(108), std::vector<int>{2});
    u.click(IDCANCEL);
  });
  EXPECT_EQ(RunDialog(dlg, 0), IDCANCEL);
  EXPECT_EQ(dlg.m_pSelectedLevels, nullptr);  // Cancel frees them
  EXPECT_EQ(Errors(), Chain{});
}

// The components' database objects with one level name changed.
class RenamedLevel : public CSelDbObjects {
 public:
  // The wrapped object is only borrowed: there is no destructor to free it, and it must outlive
  // this one.
  explicit RenamedLevel(CSelDbObjects* real) : real_(real) {}
  IUnknown* QueryDictionary(IQzObject* o) override { return real_->QueryDictionary(o); }
  BOOL GetObject(IUnknown* d, LPCSTR n, IQzObject** o) override { return real_->GetObject(d, n, o); }
  IUnknown* QueryDimension(IQzObject* o) override { return real_->QueryDimension(o); }
  BOOL GetHierarchyName(IUnknown* d, WORD i, LPCSTR* t) override { return real_->GetHierarchyName(d, i, t); }
  BOOL GetHierarchyLabel(IUnknown* d, WORD i, LPCSTR* t) override { return real_->GetHierarchyLabel(d, i, t); }
  BOOL SelectHierarchy(IUnknown* d, WORD i) override { return real_->SelectHierarchy(d, i); }
  BOOL GetLevelCount(IUnknown* d, WORD* c) override { return real_->GetLevelCount(d, c); }
  // The one call that alters an answer. The new name holds a quote and a backslash so that
  // escaping shows in the argument, and as a literal it stays valid after the call. Failures pass
  // through, and a null name is left alone.
  BOOL GetLevelName(IUnknown* d, WORD i, LPCSTR* t) override {
    if (!real_->GetLevelName(d, i, t)) return FALSE;
    if (*t && std::string(*t) == "CATEGORY") *t = "CAT'S \\ KIND";
    return TRUE;
  }
  BOOL GetLevelLabel(IUnknown* d, WORD i, LPCSTR* t) override { return real_->GetLevelLabel(d, i, t); }
  BOOL GetAttributeCount(IUnknown* d, WORD* c) override { return real_->GetAttributeCount(d, c); }
  BOOL GetAttributeName(IUnknown* d, WORD i, LPCSTR* t) override { return real_->GetAttributeName(d, i, t); }
  BOOL GetAttributeLabel(IUnknown* d, WORD i, LPCSTR* t) override { return real_->GetAttributeLabel(d, i, t); }
  BOOL GetAttributeRelation(IUnknown* d, WORD i, LPCSTR* t) override { return real_->GetAttributeRelation(d, i, t); }
  BOOL GetValueLevel(IUnknown* d, LPCSTR v, LPCSTR h, WORD* l) override { return real_->GetValueLevel(d, v, h, l); }

 private:
  CSelDbObjects* real_;
};

TEST_F(LevelsTest, TheLevelArgumentOfEachSelection) {
  RenamedLevel renamed(SelComponentDbObjects());
  // The replacement is installed for the whole program, so the earlier object is kept to be put
  // back at the end. This comes before BindOpen, so the model is bound with the changed level name
  // in place.
  CSelDbObjects* previous = SelSetDbObjects(&renamed);
  BindOpen("PRODUCT");
  ASSERT_TRUE(Iface(VisibleNode("PRODUCT"))->SETHIERARCHY(0, "STANDARD"));
  // One level gives a quoted name, several are wrapped in joinlines with a dash and a line break
  // between them. Quotes and backslashes each gain a backslash. The last row has a hierarchy but
  // no selected level, so building fails.
  struct Row {
    int hierarchyRow;
    std::vector<int> levels;
    bool ok;
    const char* argument;
  } rows[] = {
      {0, {}, true, "'ALL'"},  // no hierarchy: no levels
      {1, {0}, true, "'ALL'"},
      {1, {1}, true, "'TOTAL'"},
      {1, {1, 3}, true, "joinlines('TOTAL' -\n'ITEM')"},
      {1, {1, 2, 3}, true, "joinlines('TOTAL' -\n'CAT\\'S \\\\ KIND' -\n'ITEM')"},
      {1, {2}, true, "'CAT\\'S \\\\ KIND'"},
      {1, {}, false, "unchanged"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.argument);
    ProbeDlg dlg(model.get());
    QzDriverOnDialog(150, 0, [&](QzDialogUser& u) {
      u.selectRow(118, r.hierarchyRow);
      if (!r.levels.empty()) u.selectRows(108, r.levels);
      // No notification is sent here, so the dialog gets no chance to restore its last row and
      // BuildLevelArgument meets an empty selection. Hierarchy row 0 needs no such step, having no
      // levels.
      if (r.levels.empty() && r.hierarchyRow) SendMessage(u.item(108), LB_SETSEL, FALSE, -1);
      // A marker text: it shows that a failed build leaves the argument as it was, and that a
      // successful one really wrote it.
      dlg.m_strLevelArg = "unchanged";
      EXPECT_EQ(dlg.BuildLevelArgument(), r.ok ? TRUE : FALSE);
      EXPECT_EQ(dlg.m_strLevelArg.str(), r.argument);
      u.click(IDCANCEL);
    });
    EXPECT_EQ(RunDialog(dlg, 0), IDCANCEL);
    EXPECT_EQ(Errors(), r.ok ? Chain{} : (Chain{{4097, 4092}}));
    EH_StackReset();
  }
  // The model was bound while the replacement was installed, so it goes first, before the earlier
  // object returns and the local one leaves scope.
  model.reset();
  SelSetDbObjects(previous);
}


// The commands that limited a dimension through the database object.
std::vector<std::string> Limits() {
  std::vector<std::string> out;
  // Commands run through a node are left out by their channel. The rfind test at position 0
  // accepts only a text that starts with LIMIT and a blank, so a call of QZ_SLLIMIT does not
  // count.
  for (const auto& e : qzdb::Log())
    if (e.channel != qzdb::Channel::ApplyLimit && e.text.rfind("LIMIT ", 0) == 0) out.push_back(e.text);
  return out;
}

TEST_F(LevelsTest, DialogsOfTheLimitingGroupLimitTheHierarchyDimensionThemselves) {
  BindOpen("PRODUCT");
  ASSERT_TRUE(Iface(VisibleNode("PRODUCT"))->SETHIERARCHY(0, "STANDARD"));
  struct Row {
    WORD templateId;
    bool limits;
  } rows[] = {{SELDLG_ATTRIBUTE, true}, {SELDLG_FAMILY, true}, {SELDLG_ALL, false}, {SELDLG_LEVEL, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.templateId);
    // Marks a limit as pending before the dialog opens. A dialog of the limiting group carries it
    // out and sets the flag back to 0; the others leave it at 1.
    model->SetHostFlag(1);
    // Cleared on each pass, so that the counts below cover this dialog alone.
    qzdb::ClearLog();
    ProbeDlg dlg(model.get());
    dlg.m_nTemplate = r.templateId;  // the behaviour of that dialog over template 150
    QzDriverOnDialog(150, 0, [&](QzDialogUser& u) {
      LONG flag = -1;
      model->GetHostFlag(&flag);
      // At initialisation: a pending limit is carried out by the group.
      EXPECT_EQ(flag, r.limits ? 0 : 1);
      EXPECT_EQ(Limits(), r.limits ? std::vector<std::string>{"LIMIT PRODUCT_HIER TO 'STANDARD'"}
                                   : std::vector<std::string>{});
      u.selectRow(118, 2);
      model->GetHostFlag(&flag);
      EXPECT_EQ(flag, r.limits ? 0 : 1);
      // One command came from initialisation and one from the change to row 2, which makes two for
      // the limiting group.
      EXPECT_EQ(Limits().size(), r.limits ? 2u : 0u);
      if (r.limits) {
        EXPECT_EQ(Limits().back(), "LIMIT PRODUCT_HIER TO 'BRAND'");
      }
      // Cancel leaves the node at STANDARD, which is why each later pass can expect the same first
      // command.
      u.click(IDCANCEL);
    });
    EXPECT_EQ(RunDialog(dlg, 0), IDCANCEL);
    EXPECT_EQ(Errors(), Chain{});
  }
}

}  // namespace
}  // namespace seldlg_test
