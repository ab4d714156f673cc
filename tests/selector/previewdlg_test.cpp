// The preview from the ALL step: it shows the scratch copy's values and
// the description handed to it, leaves the node and the model's flags as
// they were, ignores a second click while it runs, is not shown for a
// result outside the value counts, and configures its list in one fixed
// sequence.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "alldlg.h"
#include "driver.h"
#include "previewdlg.h"
#include "qzselslb.h"
#include "seldlg_fixture.h"
#include "value_list_test.h"

namespace seldlg_test {
namespace {

using PreviewTest = DialogTest;

// A window procedure is a plain function with no test object to write to, so the log is a static.
// It outlives a test, and a test that compares it must clear it first.
std::vector<Sent>& Recorded() {
  static std::vector<Sent> sent;
  return sent;
}
WNDPROC g_listProc = nullptr;
SelListSettings g_applied{};

// Logs a message before passing it on, so the log keeps the order of arrival. The lParam is read
// as a string only for the two messages that carry text; elsewhere it is logged as a signed
// number, so an lParam of -1 reads "-1".
LRESULT CALLBACK RecordList(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  bool text = msg == SLM_SETTITLE || msg == SLM_SETDIMENSIONNAME;
  if ((msg >= WM_USER + 256 && msg <= WM_USER + 330) || msg == WM_SETFONT || msg == WM_SETREDRAW) {
    std::string arg = text ? std::string(reinterpret_cast<LPCSTR>(lp)) : std::to_string(LONG(lp));
    // The lParam is an address here, which no expected value could name. The log gets a fixed word
    // instead, and the struct is copied so that its fields can be checked after the message has
    // returned.
    if (msg == SLM_APPLYSETTINGS) {
      g_applied = *reinterpret_cast<const SelListSettings*>(lp);
      arg = "settings";
    }
    Recorded().push_back({msg, wp, arg});
  }
  return CallWindowProc(g_listProc, h, msg, wp, lp);
}

// The preview with its value list watched from the start.
class WatchedPreview : public CPreviewDlg {
 public:
  using CPreviewDlg::CPreviewDlg;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    // The dialog's controls already exist when WM_INITDIALOG arrives. Hooking the list before the
    // base class handles the message is what gets the base's own set-up messages into the log.
    if (msg == WM_INITDIALOG) {
      HWND list = ::GetDlgItem(m_hWnd, PREVIEWID_LIST);
      g_listProc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(list, GWLP_WNDPROC, LONG_PTR(&RecordList)));
    }
    return CPreviewDlg::WindowProc(msg, wp, lp);
  }
};

class PreviewFixture : public ValueListTest {
 protected:
  // The node's state and the model's changed and sync-pending flags.
  std::pair<NodeState, std::pair<BOOL, BOOL>> Now(IQzObject* node) {
    // Now sets the result itself, so the states before and after a run are read under the same
    // result.
    model->SetResult(TRUE);  // the changed flag reads through the result
    BOOL changed = FALSE;
    model->IsChanged(&changed);
    return {State(node), {changed, model->IsSyncPending()}};
  }
};

TEST_F(PreviewFixture, ThePreviewShowsTheCopysValuesAndDescriptionAndChangesNothing) {
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  Pick(node, "PRODUCT", "CHAIN\\nSADDLE\\nACME");
  const auto before = Now(node);
  // Neither way of closing the preview may commit anything, so both are run against the same
  // earlier state.
  for (int end : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(end);
    std::vector<LONG> shown;
    std::string description;
    QzDriverOnDialog(150, 0, [&](QzDialogUser& u) {
      u.selectRow(118, 1);
      u.click(106);
      // Registered before the click on 102: that click runs the preview and comes back only when
      // the preview has ended.
      QzDriverOnDialog(281, 0, [&](QzDialogUser& p) {
        shown = ShownPositions(p.item(282));
        description = p.text(107);
        p.click(end);
      });
      u.click(102);
      u.click(IDCANCEL);
    });
    EXPECT_TRUE(model->RunStep(SELSTEP_ALL, TRUE, nullptr, nullptr));
    // REMOVE all of Standard from CHAIN, SADDLE, ACME on the copy: ACME.
    EXPECT_EQ(shown, (std::vector<LONG>{19}));
    // The copy's description: the one the node had and the step's.
    EXPECT_EQ(description, "step\nRemove all Product values in Standard");
    EXPECT_EQ(Applied(), (std::vector<std::pair<std::string, bool>>{
                             {"call QZ_SLLIMIT('PRODUCT', 'ALL', 'REMOVE', 'STANDARD')", true}}));
    // Cleared so that the second pass finds only its own command in Applied().
    qzdb::ClearLog();
    EXPECT_EQ(Now(node), before);
    EXPECT_EQ(Errors(), Chain{});
  }
}

TEST_F(PreviewFixture, ASecondClickWhileThePreviewRunsDoesNothing) {
  BindOpen("PRODUCT");
  int previews = 0;
  QzDriverOnDialog(150, 0, [&](QzDialogUser& u) {
    HWND all = u.hwnd();
    QzDriverOnDialog(281, 0, [&](QzDialogUser& p) {
      ++previews;
      // Sent to the ALL dialog's window while its first click on 102 is still being handled, so
      // the second click arrives before the first has returned.
      SendMessage(all, WM_COMMAND, MAKEWPARAM(102, BN_CLICKED), LPARAM(GetDlgItem(all, 102)));
      p.click(IDCANCEL);
    });
    u.click(102);
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_ALL, TRUE, nullptr, nullptr));
  EXPECT_EQ(previews, 1);
  EXPECT_EQ(Shown(), Chain{});
  // One command for two clicks: the second one did not even run the step on a copy.
  EXPECT_EQ(Applied().size(), 1u);
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(PreviewFixture, AResultOutsideTheValueCountsShowsTheLimitsAndNoPreview) {
  IQzObject* node = ProductUnderMinimumTwo();
  const auto before = Now(node);
  QzDriverOnDialog(150, 0, [&](QzDialogUser& u) {
    u.selectRow(118, 1);
    u.click(106);
    u.click(102);
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_ALL, TRUE, nullptr, nullptr));
  EXPECT_EQ(ShownDialog(281), nullptr);
  EXPECT_EQ(QzDriverMessageBoxes().size(), 1u);
  EXPECT_EQ(Now(node), before);
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(PreviewFixture, TheListIsConfiguredInOneSequence) {
  BindOpen("PRODUCT");
  SetStepDialogMakerForTests(SELSTEP_PREVIEW, &MakeStepDialog<WatchedPreview>);
  Recorded().clear();
  HWND previewWindow = 0;
  RECT client{};
  DMHANDLE dimension = 0, labels = 0;
  LONG count = -5;
  CString label;
  ASSERT_TRUE(model->GetDimensionLabel(label, FALSE));
  ASSERT_TRUE(model->GetRelatedVariable(1, &labels));
  HFONT font = 0;
  ASSERT_TRUE(model->GetSmallFont(&font));
  QzDriverOnDialog(150, 0, [&](QzDialogUser& u) {
    u.selectRow(118, 2);
    QzDriverOnDialog(281, 0, [&](QzDialogUser& p) {
      // Taken while the preview is open, since its window and list are gone by the time the
      // expected messages are put together.
      previewWindow = p.hwnd();
      GetClientRect(p.item(282), &client);
      dimension = g_applied.dimension;
      EXPECT_TRUE(model->GetValueCount(&count));
      EXPECT_EQ(ShownPositions(p.item(282)).size(), 18u);
      p.click(IDOK);
    });
    u.click(102);
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_ALL, TRUE, nullptr, nullptr));
  // The column is as wide as the list's client area and the extent twice that: a width of 200
  // would give "200" and "400".
  const LONG width = client.right - client.left;
  const std::vector<Sent> expected = {
      {SLM_SETCOLUMNWIDTH, 0, std::to_string(width)},
      {SLM_SETEXTENTWIDTH, 0, std::to_string(2 * width)},
      {SLM_SETBEHAVIOUR, 0, "0"},
      {SLM_SETSTYLEBIT, 0, std::to_string(SLS_TREE)},
      {SLM_SHOWHIERARCHY, 0, "0"},
      {SLM_SETTITLE, 0, "Values of the step"},
      {SLM_SETCOLUMNA, 0, "0"},
      {SLM_SETCOLUMNB, 1, "0"},
      {SLM_SETCOLUMNC, 0, "0"},
      {SLM_SETDIMENSIONNAME, 0, label.str()},
      {SLM_SETCHOICEMODE, 0, "0"},
      {SLM_SETNOTIFYWINDOW, WPARAM(previewWindow), "0"},
      {SLM_ENABLENOTIFY, 1, "0"},
      {WM_SETFONT, WPARAM(font), "0"},
      {SLM_SETCURRENT, 0, "-1"},
      {SLM_APPLYSETTINGS, 0, "settings"},
      {WM_SETREDRAW, 1, "0"},
  };
  // Compared as a whole, so a watched message that is added, dropped, repeated or moved fails the
  // test.
  EXPECT_EQ(Recorded(), expected);
  EXPECT_NE(dimension, 0u);
  EXPECT_EQ(g_applied.labelVariable, labels);
  EXPECT_EQ(g_applied.hierarchyMode, 0u);
  EXPECT_EQ(g_applied.selectionStyle, 3u);
  EXPECT_NE(g_applied.valueList, 0u);
  EXPECT_EQ(g_applied.displayFlags, 0u);
  EXPECT_EQ(g_applied.valueCount, count);
  EXPECT_EQ(Errors(), Chain{});
}

}  // namespace
}  // namespace seldlg_test
