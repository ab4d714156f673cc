// The qualifier dialog: walks through the related-dimension qualifiers of a
// measure step and lets the user choose one value for each. It works on an
// array of entries whose nodes are working copies; the caller owns both and
// takes the chosen values back after OK. Template 420, help id 2421.
#pragma once

#include "seldlg.h"
#include "sellistctrl.h"

inline constexpr WORD QDRID_CAPTION = 421;
inline constexpr WORD QDRID_VALUES = 422;
inline constexpr WORD QDRSTR_CAPTION = 2333;

class CQdrDlg : public CSelDlg {
 public:
  // The entries stay the caller's.
  CQdrDlg(CSelInfo* model, CPtrArray* qualifiers, CWnd* parent = nullptr);
  ~CQdrDlg() override;

  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL OnQualifierChange();
  BOOL FillValueList();
  BOOL SetLevelDisplay(BOOL levels);
  // The control chose value `value`: the number of errors it pushed.
  LRESULT OnValueChosen(LPARAM value);
  BOOL ONCOMMAND(WORD id, WORD notification) override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

  CSelListCtrl m_valueList;
  WORD m_nCurrentRow = 0;
  LONG m_nCount = 0;
  CSelQualifier* m_pCurrent = nullptr;
  WORD m_nStartDimension = 0;
  BOOL m_bHaveStartDimension = FALSE;
  BOOL m_bCancelled = FALSE;
};
