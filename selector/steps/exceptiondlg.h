// The EXCEPTION step: the values of the current dimension whose data in a
// measure passes a test, either against one number or a range of two, or
// against a second measure, with the other dimensions of the measure fixed
// at one value each. Template 210, help id 2409, step bit 0x0010.
#pragma once

#include <memory>

#include "seldlg.h"
#include "steptable.h"

// Controls of template 210 besides the base's.
inline constexpr WORD EXID_TITLE = 110;
inline constexpr WORD EXID_DROP_MISSING = 214;
inline constexpr WORD EXID_NUMBER_LABEL = 218;
inline constexpr WORD EXID_SECOND_LABEL = 219;
inline constexpr WORD EXID_FIRST = 224;
inline constexpr WORD EXID_SECOND = 225;
inline constexpr WORD EXID_OPERATOR = 226;
inline constexpr WORD EXID_COMPARISON = 227;
inline constexpr WORD EXID_COUNT = 228;
inline constexpr WORD EXID_PERCENT = 229;
inline constexpr WORD EXID_PART = 230;
inline constexpr WORD EXID_NUMERIC = 231;
inline constexpr WORD EXID_VALUE = 232;
inline constexpr WORD EXID_COMPARE_TEXT = 233;
inline constexpr WORD EXID_COMPARE_BUTTON = 234;

// Strings: the operator rows 2090-2097 (EQ LE GE NE BT GT OS LT), the
// percent rows 2098/2099, the part rows 2100-2102, the number label 2103
// (one number) and 2104 (two), the caption format 2311.
inline constexpr WORD EXSTR_OPERATORS = 2090;
inline constexpr WORD EXSTR_YES = 2098;
inline constexpr WORD EXSTR_NO = 2099;
inline constexpr WORD EXSTR_PART_A = 2100;
inline constexpr WORD EXSTR_ONE_NUMBER = 2103;
inline constexpr WORD EXSTR_TITLE = 2311;
// Input messages.
inline constexpr WORD EXMSG_NOT_A_NUMBER = 4529;
inline constexpr WORD EXMSG_SECOND_BELOW = 4530;
inline constexpr WORD EXMSG_OUT_OF_RANGE = 4531;
inline constexpr WORD EXMSG_FIRST_OUT_OF_RANGE = 4532;
inline constexpr WORD EXMSG_SECOND_OUT_OF_RANGE = 4533;

// The largest number either test takes, either sign.
inline constexpr LONG EXCEPTION_LIMIT = 2000000000;

class CExceptionDlg : public CSelDlg {
 public:
  // What the description library's _ExceptionDescFillBuf@12 reads; the
  // dimension labels come before the value labels. Texts and arrays
  // (CString* in CPtrArray) are read during the call only.
  struct DescBlock {
    LONG verb;
    LPCSTR longLabel;
    LPCSTR hierarchyLabel;  // nullptr without a hierarchy
    LONG comparison;        // numeric: operator row 0-7; value: row of 227
    LONG dropMissing;       // check 214
    LONG test;              // 0 numeric, 1 value
    LPCSTR measureLabel;
    const CPtrArray* dimensionLabels;
    const CPtrArray* valueLabels;
    LONG allLevels;
    const CPtrArray* selectedLevels;  // nullptr for none
    LONG part;              // value: row of 230
    LPCSTR compareLabel;    // value
    LONG percent;           // value: row 0 of 229
    LPCSTR count;           // value
    LPCSTR first;           // numeric
    LPCSTR second;          // numeric
  };

  CExceptionDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent = nullptr);
  ~CExceptionDlg() override;

  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL ValidateInput() override;
  BOOL UpdateDescription(BOOL fromControls) override;
  BOOL BuildCommand();
  BOOL ShowTestControls(BOOL valueTest);
  BOOL ShowSecondNumber(BOOL numericTest);
  BOOL IsRangeOperator() const;
  BOOL FillOperatorCombo();
  BOOL FillValueTestCombos();
  // The measures the database compares the chosen measure with: a new
  // index list, or 0 after a push.
  DMHANDLE ListCompareMeasures(LPCSTR measureDimension);
  BOOL InitCompareMeasure();
  BOOL ONCOMMAND(WORD id, WORD notification) override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

  CComboBox m_operators;
  CComboBox m_comparisons;
  CComboBox m_parts;
  CComboBox m_percent;
  CString m_strFirst = "0";
  CString m_strSecond = "10";
  int m_bDropMissing = 1;
  CString m_strCount = "100";
  LONG m_nTest = 0;
  WORD m_nDecimals = 0;
  // The numbers as the command writes them, set by ValidateInput: the
  // parsed value without separators, "." before the decimals.
  CString m_strFirstNumber, m_strSecondNumber, m_strCountNumber;
  DescBlock m_desc{};
  CSelQualifier m_compare;

 private:
  void OnNumericRadio();
  void OnValueRadio();
  void OnCompareButton();
  void OnMeasureButton();
  void OnQualifierButton();
  // Parses one number of the test: FALSE (with the message shown) when it
  // is none or lies outside the limit.
  BOOL CheckNumber(const CString& text, WORD edit, BOOL minus, BOOL decimals, WORD outOfRange, double* value,
                   WORD* places);
  // Gives back the compare measure's node and its list of measures.
  BOOL FreeCompareMeasure();
  BOOL ReselectMeasure();
  void Refresh(WORD location);

  // The list the compare measure chooses from; the dialog destroys it.
  DMHANDLE m_hCompareList = 0;
  // Set once the controls are filled: edits changed before only take text.
  BOOL m_bReady = FALSE;
  // The compare measure's label as the last description showed it.
  CString m_strCompareLabel;
};

std::unique_ptr<CQzStdDialog> MakeExceptionDialog(const StepDialogArgs& args);
