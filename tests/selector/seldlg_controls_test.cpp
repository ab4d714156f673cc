// The base's control helpers and the look of the description control: the
// action radios read from the focus, formatted control texts, tab stops and
// column fitting, the gray description with its scroll bar, the focus that
// passes on to OK, and the three-dimensional library's requests.
#include <gtest/gtest.h>

#include <string>

#include "driver.h"
#include "seldlg_fixture.h"

namespace seldlg_test {
namespace {

using ControlsTest = DialogTest;

TEST_F(ControlsTest, TheFocusedRadioTellsTheAction) {
  BindOpen("PRODUCT");
  ProbeDlg dlg(model.get());
  QzDriverOnDialog(150, 0, [&](QzDialogUser& u) {
    u.click(105);
    EXPECT_EQ(dlg.m_nVerb, 2);
    u.click(106);
    EXPECT_EQ(dlg.m_nVerb, 3);
    EXPECT_EQ(dlg.descriptionUpdates, 2);
    // A click that leaves the focus elsewhere tells no action.
    u.focus(IDCANCEL);
    u.notify(104, BN_CLICKED);
    EXPECT_EQ(dlg.m_nVerb, 3);
    EXPECT_EQ(dlg.descriptionUpdates, 2);
    u.click(IDCANCEL);
  });
  EXPECT_EQ(RunDialog(dlg, 0), IDCANCEL);
  EXPECT_EQ(Errors(), (Chain{{4309, 4210}}));
  EH_StackReset();
}

TEST_F(ControlsTest, ControlTextsAreFormattedSetOrRefusedForMissingControls) {
  BindOpen("PRODUCT");
  ProbeDlg dlg(model.get());
  QzDriverOnDialog(150, 0, [&](QzDialogUser& u) {
    EXPECT_TRUE(dlg.FormatControlText(2313, "Product", 119));
    EXPECT_EQ(u.text(119), "Product hierarchies:");
    EXPECT_FALSE(dlg.FormatControlText(2313, "Product", 999));
    EXPECT_FALSE(dlg.SetControlText(999, "x"));
    EXPECT_FALSE(dlg.EnableControl(999, FALSE));
    EXPECT_TRUE(dlg.EnableControl(102, FALSE));
    EXPECT_FALSE(u.visible(102) || u.enabled(102));
    EXPECT_TRUE(dlg.EnableControl(102, TRUE));
    EXPECT_TRUE(u.visible(102) && u.enabled(102));
    EXPECT_TRUE(dlg.HasVerbRadios() && dlg.HasDescription() && dlg.HasLevelList() && dlg.HasHierarchyList());
    EXPECT_FALSE(dlg.HasQualifierList() || dlg.HasQualifierControls());
    u.click(IDCANCEL);
  });
  EXPECT_EQ(RunDialog(dlg, 0), IDCANCEL);
  EXPECT_EQ(Errors(), (Chain{{4243, 4290}, {4243, 4140}, {4243, 4130}}));
  EH_StackReset();
}

TEST_F(ControlsTest, TabStopsKeepHalfTheListWidthForFittingTheFirstColumn) {
  BindOpen("PRODUCT");
  ProbeDlg dlg(model.get());
  QzDriverOnDialog(150, 0, [&](QzDialogUser& u) {
    RECT client{};
    GetClientRect(u.item(118), &client);
    HDC dc = GetDC(u.item(118));
    HGDIOBJ old = SelectObject(dc, HFONT(SendMessage(u.item(118), WM_GETFONT, 0, 0)));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(u.item(118), dc);
    ASSERT_GT(tm.tmAveCharWidth, 0);
    // Only a list made for tab stops takes them.
    EXPECT_FALSE(dlg.SetListTabStops(118));
    SetWindowLong(u.item(118), GWL_STYLE, GetWindowLong(u.item(118), GWL_STYLE) | LBS_USETABSTOPS);
    EXPECT_TRUE(dlg.SetListTabStops(118));
    EXPECT_EQ(dlg.m_nFirstColumnChars, (client.right / 2) / tm.tmAveCharWidth);
    EXPECT_FALSE(dlg.SetListTabStops(999));
    dlg.m_nFirstColumnChars = 10;
    struct {
      const char* text;
      const char* fitted;
    } rows[] = {{"Population total", "Population"},
                {"Net sales and more", "Net sales"},
                {"Sales quantity", "Sales quan"},
                {"Units", "Units"}};
    for (const auto& r : rows) {
      CString out;
      dlg.FitColumnText(r.text, out);
      EXPECT_EQ(out.str(), r.fitted);
    }
    u.click(IDCANCEL);
  });
  EXPECT_EQ(RunDialog(dlg, 0), IDCANCEL);
  EXPECT_EQ(Errors(), (Chain{{4406, 4400}, {4406, 4400}}));
  EH_StackReset();
}

TEST_F(ControlsTest, TheDescriptionIsGrayGetsAScrollBarWhenLongAndPassesTheFocusOn) {
  BindOpen("PRODUCT");
  ProbeDlg dlg(model.get());
  QzDriverOnDialog(150, 0, [&](QzDialogUser& u) {
    HWND description = u.item(107);
    HDC dc = GetDC(description);
    LRESULT brush = SendMessage(u.hwnd(), WM_CTLCOLOREDIT, WPARAM(dc), LPARAM(description));
    EXPECT_EQ(HGDIOBJ(brush), GetStockObject(LTGRAY_BRUSH));
    EXPECT_EQ(GetBkColor(dc), RGB(0xC2, 0xC2, 0xC2));
    SetBkColor(dc, RGB(255, 255, 255));
    SendMessage(u.hwnd(), WM_CTLCOLOREDIT, WPARAM(dc), LPARAM(u.item(118)));
    EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
    ReleaseDC(description, dc);

    EXPECT_TRUE(dlg.SetControlText(107, "One line"));
    EXPECT_FALSE(GetWindowLong(description, GWL_STYLE) & WS_VSCROLL);
    std::string lines;
    for (int i = 0; i < 40; ++i) lines += "line " + std::to_string(i) + "\r\n";
    EXPECT_TRUE(dlg.SetControlTextStr(107, lines.c_str()));
    EXPECT_TRUE(GetWindowLong(description, GWL_STYLE) & WS_VSCROLL);
    EXPECT_TRUE(dlg.SetControlText(107, "Short again"));
    EXPECT_FALSE(GetWindowLong(description, GWL_STYLE) & WS_VSCROLL);

    u.focus(107);
    EXPECT_EQ(GetFocus(), u.item(IDOK));
    EnableWindow(u.item(IDOK), FALSE);
    u.focus(107);
    EXPECT_EQ(GetFocus(), u.item(IDCANCEL));
    EnableWindow(u.item(IDOK), TRUE);

    // The three-dimensional library's subclass request is answered with 0.
    DWORD answer = 5;
    EXPECT_EQ(SendMessage(u.hwnd(), 0x11F0, 0, LPARAM(&answer)), 0);
    EXPECT_EQ(answer, 0u);
    u.click(IDCANCEL);
  });
  EXPECT_EQ(RunDialog(dlg, 0), IDCANCEL);
  EXPECT_EQ(Errors(), Chain{});
}


TEST_F(ControlsTest, TheQualifierTextAndListPassTheFocusToTheirButtons) {
  BindOpen("PRODUCT");
  ProbeDlg dlg(model.get());
  QzDriverOnDialog(150, 0, [&](QzDialogUser& u) {
    // Controls the qualifier templates have, added to this one.
    auto add = [&](const char* cls, int id, DWORD style) {
      return CreateWindowEx(0, cls, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 0, 0, 40, 12, u.hwnd(),
                            HMENU(UINT_PTR(id)), 0, nullptr);
    };
    add("EDIT", 112, ES_READONLY);
    add("BUTTON", 113, BS_PUSHBUTTON);
    HWND list = add("LISTBOX", 114, LBS_NOTIFY);
    add("BUTTON", 115, BS_PUSHBUTTON);
    EXPECT_TRUE(dlg.HasQualifierList() && dlg.HasQualifierControls());
    u.focus(112);
    EXPECT_EQ(GetFocus(), u.item(113));
    SetFocus(list);
    u.notify(114, 0x0100);
    EXPECT_EQ(GetFocus(), u.item(115));
    // A report from a control that no longer has the focus.
    u.notify(114, 0x0100);
    u.click(IDCANCEL);
  });
  EXPECT_EQ(RunDialog(dlg, 0), IDCANCEL);
  EXPECT_EQ(Errors(), (Chain{{4504, 4271}}));
  EH_StackReset();
}

TEST_F(ControlsTest, ACombosRowComesFromTheSelectorsStrings) {
  BindOpen("PRODUCT");
  ProbeDlg dlg(model.get());
  QzDriverOnDialog(150, 0, [&](QzDialogUser& u) {
    HWND combo = CreateWindowEx(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 0, 40, 60, u.hwnd(),
                                HMENU(UINT_PTR(230)), 0, nullptr);
    CComboBox box;
    box.Attach(combo);
    EXPECT_TRUE(dlg.AddStringToCombo(540, box));
    EXPECT_FALSE(dlg.AddStringToCombo(9, box));
    EXPECT_EQ(u.items(230), std::vector<std::string>{"(All levels)"});
    box.Detach();
    u.click(IDCANCEL);
  });
  EXPECT_EQ(RunDialog(dlg, 0), IDCANCEL);
  EXPECT_EQ(Errors(), (Chain{{4425, 4170}}));
  EH_StackReset();
}

}  // namespace
}  // namespace seldlg_test
