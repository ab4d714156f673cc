// The RANGE step: a run of neighbouring values of one level of the current
// hierarchy: the latest N (LATESTN), from a start value to the level's last
// (START), or from a start to an end value (STARTEND). Template 320, help
// id 2412, step bit 0x0200.
//
// The level's values come from a level script run in the database; both
// value lists show exactly them (the list is their dimension handle), the
// start list marks the level's first value and the end list its last.
#pragma once

#include "seldlg.h"
#include "sellistctrl.h"
#include "steptable.h"

// Controls of template 320 besides the base's.
inline constexpr WORD RANGEID_LATESTN = 321;
inline constexpr WORD RANGEID_START = 322;
inline constexpr WORD RANGEID_STARTEND = 323;
inline constexpr WORD RANGEID_LEVEL = 324;
inline constexpr WORD RANGEID_STARTLIST = 326;
inline constexpr WORD RANGEID_ENDLIST = 327;
inline constexpr WORD RANGEID_COUNT = 328;
inline constexpr WORD RANGEID_DIMENSION = 330;
inline constexpr WORD RANGEID_FROM_LABEL = 332;
inline constexpr WORD RANGEID_TO_LABEL = 333;
inline constexpr WORD RANGEID_COUNT_LABEL = 335;
inline constexpr WORD RANGEID_NOTIFY_A = 336;
inline constexpr WORD RANGEID_NOTIFY_B = 337;
inline constexpr WORD RANGEID_LAST_VALUE = 338;
inline constexpr WORD RANGESTR_TO_END = 2116;
inline constexpr WORD RANGESTR_TO_LAST = 2117;
inline constexpr WORD RANGESTR_FROM_LATEST = 2118;
inline constexpr WORD RANGESTR_FROM_START = 2119;

class CRangeDlg : public CSelDlg {
 public:
  enum Kind : LONG { kLatestN = 0, kStart = 1, kStartEnd = 2 };
  // What the description library's _RangeDescFillBuf@12 reads.
  struct DescBlock {
    LONG verb;
    LPCSTR dimensionLabel;
    LPCSTR hierarchyLabel;  // nullptr without a hierarchy
    LONG kind;
    LONG count;
    LPCSTR startLabel;  // nullptr for LATESTN
    LPCSTR endLabel;
    LPCSTR levelLabel;
  };

  CRangeDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent = nullptr);
  ~CRangeDlg() override;

  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL ValidateInput() override;
  BOOL UpdateDescription(BOOL exchange) override;
  BOOL ONCOMMAND(WORD id, WORD notification) override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

  // Levels and their values.
  BOOL FillLevelCombo();
  BOOL ReadSelectedLevel();
  BOOL RunLevelScript(DMHANDLE* list);
  BOOL FetchLevelValues(DMHANDLE* previous);
  BOOL LoadRangeLists(WORD fetchFailure, WORD fetchAt, WORD refillFailure, WORD refillAt);
  // The value lists.
  BOOL ConfigureRangeList(CSelListCtrl& list);
  BOOL FirstValueList(DMHANDLE* list);
  BOOL LastValueList(DMHANDLE* list);
  BOOL RefillStartList();
  BOOL RefillEndList();
  BOOL RefillRangeLists();
  BOOL GetChosenValueLabel(CSelListCtrl& list, CString& label);
  BOOL GetChosenValueName(CSelListCtrl& list, CString& name);
  BOOL ShowKindControls();
  BOOL BuildCommand();

  void OnKindChange();
  void OnLevelChange();
  void OnRangeHierarchyChange();
  void OnRangePreview();
  LRESULT OnListCurrent();
  void OnCountChange();

  LONG m_nKind = kStartEnd;
  long m_nCount = 1;
  CComboBox m_levelCombo;
  CSelListCtrl m_startList;
  CSelListCtrl m_endList;
  CString m_strLevelName;
  DMHANDLE m_hLevelList = 0;
  long m_nCountMax = 1;
  long m_nCountMin = 1;
  DescBlock m_desc{};
  DMHANDLE m_hStartMark = 0;
  DMHANDLE m_hEndMark = 0;
  BOOL m_bStartRedraw = FALSE;
  BOOL m_bEndRedraw = FALSE;
  BOOL m_bCountCheck = TRUE;
  // Set once initialisation is done: the edit's change notices before it
  // (its first filling) rebuild nothing.
  BOOL m_bReady = FALSE;

 private:
  // One value list's refill: its settings, its marked list, its current item.
  BOOL RefillList(CSelListCtrl& list, DMHANDLE& markList, BOOL& redraw, bool end);
  BOOL ChosenValue(CSelListCtrl& list, bool name, WORD* record, LONG* value);
  BOOL EdgeValueList(bool last, DMHANDLE* out);
  void DestroyLists();
};

inline constexpr StepDialogMaker MakeRangeDialog = &MakeStepDialog<CRangeDlg>;
