// The TOP/BOTTOM step: the values of the current dimension with the highest
// and/or the lowest values of a measure, n of them or n percent, with the
// other dimensions of the measure fixed at one value each. Template 240,
// help id 2410, step bit 0x1000.
#pragma once

#include <memory>

#include "seldlg.h"
#include "steptable.h"

// Controls of template 240 besides the base's.
inline constexpr WORD TBID_TITLE = 110;
inline constexpr WORD TBID_OPTION_B = 214;  // missing data left out
inline constexpr WORD TBID_OPTION_A = 244;  // ties kept
inline constexpr WORD TBID_TOP_UNIT = 256;
inline constexpr WORD TBID_BOTTOM_UNIT = 257;
inline constexpr WORD TBID_TOP_COUNT = 258;
inline constexpr WORD TBID_BOTTOM_COUNT = 259;
inline constexpr WORD TBID_KEEP_SORT = 262;

// Strings.
inline constexpr WORD TBSTR_TITLE_FALLBACK = 2121;
inline constexpr WORD TBSTR_TITLE_FORMAT = 2122;
inline constexpr WORD TBSTR_PERCENT_FALLBACK = 2123;
inline constexpr WORD TBSTR_PERCENT = 2304;
inline constexpr WORD TBMSG_BOTH_ZERO = 4420;
inline constexpr WORD TBMSG_TOP_BAD = 4525;
inline constexpr WORD TBMSG_BOTTOM_BAD = 4526;
inline constexpr WORD TBMSG_TOP_OVER = 4527;
inline constexpr WORD TBMSG_BOTTOM_OVER = 4528;
inline constexpr WORD TBMSG_TOP_PERCENT_OVER = 4535;
inline constexpr WORD TBMSG_BOTTOM_PERCENT_OVER = 4536;

// Members of the node's selection object the step writes.
inline constexpr LONG SELNODE_SELECTION = 0x2000003C;
inline constexpr LONG SELOBJ_SORTED = 0x2000000F;

class CTopBottomDlg : public CSelDlg {
 public:
  // What the description library's _TopBotDescFillBuf@12 reads; the texts
  // and arrays are valid during the call only.
  struct DescBlock {
    LONG verb;
    LPCSTR topLabel;     // long label for a top count above 1, else the short one
    LPCSTR bottomLabel;  // the same for the bottom count
    LPCSTR hierarchyLabel;  // nullptr without a hierarchy
    LPCSTR topCount;
    LONG topUnit;  // 0 values, 1 percent
    LPCSTR bottomCount;
    LONG bottomUnit;
    LONG optionA;
    LONG optionB;
    LPCSTR measureLabel;
    const CPtrArray* valueLabels;      // CString*: the qualifiers' value labels
    const CPtrArray* dimensionLabels;  // CString*: their dimension labels
    LONG allLevels;
    const CPtrArray* selectedLevels;  // CString*, nullptr for none
  };

  CTopBottomDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent = nullptr);

  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL ValidateInput() override;
  BOOL UpdateDescription(BOOL fromControls) override;
  BOOL FillUnitLists();
  BOOL UpdateTitle();
  BOOL BuildCommand();
  void OnTopBottomPreview();
  BOOL ONCOMMAND(WORD id, WORD notification) override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

  CComboBox m_bottomUnits;
  CComboBox m_topUnits;
  CString m_strBottomCount = "0";
  CString m_strTopCount = "5";
  LONG m_nMaxCount = 5;
  int m_bOptionA = TRUE;
  int m_bOptionB = TRUE;
  int m_bKeepSort = FALSE;
  BOOL16 m_bNodeSorted = TRUE;
  DescBlock m_desc{};

 private:
  // Shows message `id` (formatted with `argument` when it has one), puts
  // the focus into the edit with its text selected; FALSE.
  BOOL Refuse(WORD id, WORD edit, const LONG* argument = nullptr);
  // Writes the sort flag of the node's selection object inside the node's
  // bracket; FALSE with nothing pushed when there is no selection object.
  BOOL WriteSortFlag(BOOL16 value, bool* noSelection);
  // What OK and Preview do first, with input off: the counts checked, the
  // data exchanged, the command built and the sort flag to keep written.
  // FALSE with input on again (and the error of the failed step pushed).
  BOOL PrepareStep(WORD buildMessage, WORD buildAt, WORD noSelectionAt, WORD flagAt);
  // Parses a count; FALSE when it is no whole number of 0 or more.
  BOOL ParseCount(const CString& text, double* value);
  void OnVerbClicked();
  void OnChooseMeasureClicked();
  void OnChooseQualifiersClicked();
  void OnLevelDoubleClick();
  BOOL RefreshAfter(WORD location);

  // OK wrote the sort flag and the commit was then refused: Cancel puts the
  // value read at opening back.
  BOOL m_bSortFlagWritten = FALSE;
};

std::unique_ptr<CQzStdDialog> MakeTopBottomDialog(const StepDialogArgs& args);
