// The qualifier dialog, run from TOP/BOTTOM's button 115 over the sample:
// a value chosen rewrites only the current row and the working node, OK and
// Cancel make the starting dimension current again, Cancel leaves the
// entries as they were, the value list's configuration for a flat and a
// tree display, and the dialog's own ends.
#include <gtest/gtest.h>

#include <string>

#include "driver.h"
#include "qdrdlg.h"
#include "qzselslb.h"
#include "sample_facts.h"
#include "seldlg_fixture.h"
#include "value_list_test.h"
#include "topbottomdlg.h"

namespace seldlg_test {
namespace {

std::vector<Sent>& Recorded() {
  static std::vector<Sent> sent;
  return sent;
}
WNDPROC g_listProc = nullptr;

LRESULT CALLBACK RecordList(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  bool text = msg == SLM_SETDIMENSIONNAME || msg == SLM_SETLEVELINDENT || msg == SLM_SETLEVELNAME;
  // Three of the messages carry a string in the lParam, the others a number. SLM_APPLYSETTINGS is
  // left out of the log because its lParam is an address that no expected value could name.
  if (msg >= WM_USER + 256 && msg <= WM_USER + 330 && msg != SLM_APPLYSETTINGS)
    Recorded().push_back({msg, wp, text ? std::string(reinterpret_cast<LPCSTR>(lp)) : std::to_string(LONG(lp))});
  return CallWindowProc(g_listProc, h, msg, wp, lp);
}

class QdrTest : public ValueListTest {
 protected:
  // A person goes through the list with its keys (Home, then Down) until
  // the value is the chosen one; answers the errors pushed meanwhile.
  LRESULT Choose(QzDialogUser& u, const char* dimension, const char* value) {
    HWND list = u.item(QDRID_VALUES);
    QzDriverPump();  // the list's fill notice
    int before = EH_GetNumErrors();
    const LONG at = LONG(database->Value(dimension, value));
    // Asks the list for its selection as an index list and accepts it only if the value's position
    // is the sole entry. The index list handed back is destroyed before answering, as the loop
    // below asks again after every key.
    auto chosen = [&] {
      DMHANDLE out = 0;
      if (SendMessage(list, SLM_GETSELECTED, 0, LPARAM(&out)) != 0 || !out) return false;
      bool is = DM_IndexListGetCount(out) == 1 && DM_IndexListGetNth(out, 0) == at;
      DM_ObjDestroy(out);
      return is;
    };
    SetFocus(list);
    QzDriverKey(list, VK_HOME);
    // The limit of 100 keys ends the loop for a value the list does not hold; the check after it
    // then fails with the value's name. A value in the third row takes Home and two Downs.
    for (int keys = 0; !chosen() && keys < 100; ++keys) QzDriverKey(list, VK_DOWN);
    EXPECT_TRUE(chosen()) << value;
    return LRESULT(EH_GetNumErrors() - before);
  }
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (const auto& a : Applied())
      if (a.first.rfind("call QZ_SLLIMIT", 0) == 0) out.push_back(a.first);
    return out;
  }
};

TEST_F(QdrTest, AChosenValueRewritesOnlyItsRowAndOkKeepsItAndRestoresTheDimension) {
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  const WORD product = IndexOf("PRODUCT"), region = IndexOf("REGION"), time = IndexOf("TIME");
  QzDriverOnDialog(240, 0, [&](QzDialogUser& t) {
    t.selectRow(118, 0);
    // The handler for 420 must be in place before 115 is clicked, since the click returns only
    // once the qualifier dialog has ended; the checks after the click see what OK left behind.
    QzDriverOnDialog(420, 0, [&](QzDialogUser& u) {
      EXPECT_EQ(u.items(114), (std::vector<std::string>{"Time: Year 2023", "Region: North"}));
      EXPECT_EQ(u.text(421), "Values of Time");
      // While a row is chosen its dimension is the model's current one, which is why the way out
      // has to put PRODUCT back.
      EXPECT_EQ(Current(), time);
      u.selectRow(114, 1);
      EXPECT_EQ(u.text(421), "Values of Region");
      EXPECT_EQ(Current(), region);
      EXPECT_EQ(Choose(u, "REGION", "SOUTH"), 0);
      EXPECT_EQ(u.items(114), (std::vector<std::string>{"Time: Year 2023", "Region: South"}));
      EXPECT_EQ(u.curSel(114), 1);
      u.click(IDOK);
      EXPECT_TRUE(u.ended());
    });
    t.click(115);
    EXPECT_EQ(Current(), product);
    EXPECT_EQ(t.items(114), (std::vector<std::string>{"Time: Year 2023", "Region: South"}));
    EXPECT_NE(t.text(107).find("Region = South"), std::string::npos) << t.text(107);
    t.click(IDOK);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_TOPBOTTOM, TRUE, nullptr, nullptr));
  // The entries show labels, while the command carries the values' names: "Region: South" becomes
  // SOUTH.
  EXPECT_EQ(Commands(), std::vector<std::string>{"call QZ_SLLIMIT('PRODUCT','EXTREME','SELECT','NONE','ALL','TOP','5',"
                                                 "'NO','NA','NO','YES','YES','SALES', 'TIME\\nREGION', "
                                                 "'2023\\nSOUTH')"});
  // The expected values are worked out from the database file, not read back from the model. Both
  // sides are sorted because order is not what is tested here.
  EXPECT_EQ(Sorted(Selected(node)),
            Sorted(facts::Extreme(facts::Universe(database->file, false), facts::Sales(database->file, "2023", "SOUTH"),
                                  {5, false}, {0, false}, true, true)));
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(QdrTest, CancelLeavesTheEntriesAndTheListAsTheyWere) {
  BindOpen("PRODUCT");
  const WORD product = IndexOf("PRODUCT");
  WORD hierarchy = 0;
  QzDriverOnDialog(240, 0, [&](QzDialogUser& t) {
    t.selectRow(118, 1);
    model->GetCurHierarchy(&hierarchy);
    const std::string description = t.text(107);
    QzDriverOnDialog(420, 0, [&](QzDialogUser& u) {
      // Both entries are changed, so that Cancel also has to undo a row that is no longer the
      // selected one.
      u.selectRow(114, 1);
      EXPECT_EQ(Choose(u, "REGION", "EAST"), 0);
      u.selectRow(114, 0);
      EXPECT_EQ(Choose(u, "TIME", "2024"), 0);
      EXPECT_EQ(u.items(114), (std::vector<std::string>{"Time: Year 2024", "Region: East"}));
      u.click(IDCANCEL);
    });
    t.click(115);
    EXPECT_EQ(Current(), product);
    WORD now = 0xFFFF;
    model->GetCurHierarchy(&now);
    EXPECT_EQ(now, hierarchy);
    EXPECT_EQ(t.items(114), (std::vector<std::string>{"Time: Year 2023", "Region: North"}));
    EXPECT_EQ(t.text(107), description);
    t.click(IDOK);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_TOPBOTTOM, TRUE, nullptr, nullptr));
  EXPECT_EQ(Commands(), std::vector<std::string>{"call QZ_SLLIMIT('PRODUCT','EXTREME','SELECT','STANDARD','ALL','TOP',"
                                                 "'5','NO','NA','NO','YES','YES','SALES', 'TIME\\nREGION', "
                                                 "'2023\\nNORTH')"});
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(QdrTest, TheValueListIsFlatWithoutAHierarchyAndATreeWithIndentedLevelsWithOne) {
  // On TIME the other dimensions of SALES are PRODUCT, in its STANDARD
  // hierarchy, and REGION, which has none.
  BindOpen("TIME");
  std::vector<Sent> flat, tree;
  QzDriverOnDialog(240, 0, [&](QzDialogUser& t) {
    QzDriverOnDialog(420, 0, [&](QzDialogUser& u) {
      EXPECT_EQ(u.items(114), (std::vector<std::string>{"Product: All products", "Region: North"}));
      // Hooked only after the dialog has opened, so the log holds what a change of row sends and
      // not the first set-up.
      g_listProc =
          reinterpret_cast<WNDPROC>(SetWindowLongPtr(u.item(QDRID_VALUES), GWLP_WNDPROC, LONG_PTR(&RecordList)));
      Recorded().clear();
      // The dialog opens on row 0, so row 1 is taken first: going to 1 and back to 0 makes both
      // selections a change.
      u.selectRow(114, 1);
      flat = Recorded();
      Recorded().clear();
      u.selectRow(114, 0);
      tree = Recorded();
      u.click(IDCANCEL);
    });
    t.click(115);
    t.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_TOPBOTTOM, TRUE, nullptr, nullptr));
  auto has = [](const std::vector<Sent>& sent, const Sent& s) {
    return std::find(sent.begin(), sent.end(), s) != sent.end();
  };
  EXPECT_TRUE(has(flat, {SLM_SHOWHIERARCHY, 0, "0"})) << ::testing::PrintToString(flat);
  EXPECT_TRUE(has(flat, {SLM_SETDIMENSIONNAME, 0, "Region"}));
  EXPECT_FALSE(has(flat, {SLM_SETLEVELCOUNT, 3, "0"}));
  // The tree: three levels, two blanks more indent each, their labels.
  std::vector<Sent> levels;
  for (const Sent& s : tree)
    if (s.msg == SLM_SETLEVELCOUNT || s.msg == SLM_SETLEVELINDENT || s.msg == SLM_SETLEVELNAME ||
        s.msg == SLM_SETLEVELNAMECOUNT)
      levels.push_back(s);
  // Order counts here: both counts come first, then each level's indent before its name, with the
  // wParam running from 0 to 2 for three levels.
  EXPECT_EQ(levels, (std::vector<Sent>{{SLM_SETLEVELCOUNT, 3, "0"},
                                       {SLM_SETLEVELNAMECOUNT, 3, "0"},
                                       {SLM_SETLEVELINDENT, 0, ""},
                                       {SLM_SETLEVELNAME, 0, "Total"},
                                       {SLM_SETLEVELINDENT, 1, "  "},
                                       {SLM_SETLEVELNAME, 1, "Category"},
                                       {SLM_SETLEVELINDENT, 2, "    "},
                                       {SLM_SETLEVELNAME, 2, "Item"}}))
      << ::testing::PrintToString(tree);
  EXPECT_TRUE(has(tree, {SLM_SHOWHIERARCHY, 1, "0"})) << ::testing::PrintToString(tree);
  EXPECT_TRUE(has(tree, {SLM_SETDIMENSIONNAME, 0, "Product"}));
  EXPECT_EQ(Errors(), Chain{});
}

// Entries over the sample's TIME and REGION, as a measure step keeps them.
class Entries {
 public:
  Entries(CSelInfo* model, std::initializer_list<const char*> dimensions) {
    for (const char* d : dimensions) {
      auto* e = new CSelQualifier;
      EXPECT_TRUE(e->Init(model, d, FALSE, 0, nullptr)) << d;
      // Added even when Init failed, so the destructor still frees it.
      array.Add(e);
    }
  }
  // CPtrArray holds bare pointers and does not delete what they point to, so the entries are owned
  // here. Each node is hidden before its entry is deleted. A dialog given the array's address must
  // be gone by then.
  ~Entries() {
    for (INT_PTR i = array.GetSize() - 1; i >= 0; --i) {
      auto* e = static_cast<CSelQualifier*>(array.GetAt(i));
      e->HideNode();
      delete e;
    }
  }
  CPtrArray array;
};

// A qualifier dialog whose starting dimension cannot be made current again.
class LostStartDlg : public CQdrDlg {
 public:
  using CQdrDlg::CQdrDlg;
  BOOL OnInitDialog() override {
    BOOL ok = CQdrDlg::OnInitDialog();
    // Set after the base class has done its own set-up, so that set-up cannot overwrite it. From
    // here on OK and Cancel both try to return to dimension 999, and fail.
    m_nStartDimension = 999;
    return ok;
  }
};

TEST_F(QdrTest, CancelEndsTheDialogEvenWhenTheStartingDimensionCannotComeBackAndOkStaysOpen) {
  BindOpen("PRODUCT");
  Entries entries(model.get(), {"TIME", "REGION"});
  QzDriverOnDialog(420, 0, [&](QzDialogUser& u) {
    EH_StackReset();
    u.click(IDOK);
    EXPECT_FALSE(u.ended());
    EXPECT_EQ(Errors(), (Chain{{4135, 1}, {4231, 11150}}));
    u.click(IDCANCEL);
    EXPECT_TRUE(u.ended());
  });
  {
    // Built directly, as only this subclass loses its start. The inner block destroys the dialog
    // object before the errors are compared and before the entries are freed.
    LostStartDlg dialog(model.get(), &entries.array);
    EXPECT_EQ(dialog.DOMODAL(SELHELP_QUALIFIER), IDCANCEL);
  }
  // Cancel's two errors sit on top of those from OK, which were not cleared. The number beside
  // 4231 tells the two ways apart: 11150 for OK, 11160 for Cancel.
  EXPECT_EQ(Errors(), (Chain{{4135, 1}, {4231, 11150}, {4135, 1}, {4231, 11160}}));
  EH_StackReset();
}

TEST_F(QdrTest, AnEmptyArrayCancelsTheDialogAtOnce) {
  BindOpen("PRODUCT");
  CPtrArray none;
  {
    CQdrDlg dialog(model.get(), &none);
    // No handler waits for this dialog: with no entry to show it has to end by itself, and the
    // empty array is reported as an error.
    EXPECT_EQ(dialog.DOMODAL(SELHELP_QUALIFIER), IDCANCEL);
  }
  EXPECT_EQ(Errors(), (Chain{{4153, 11141}}));
  EH_StackReset();
}

}  // namespace
}  // namespace seldlg_test
