// The SORT step: puts the values of the current dimension's node in an
// order, by name, in the dimension's order, by a measure, by hierarchy,
// level or time, or in an order the user arranges. Six kinds write the
// node's selection object only; the user's order becomes a limit command.
// Template 170, help id 2402, step bit 0x0800.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "seldlg.h"
#include "sellistctrl.h"
#include "steptable.h"

// Controls of template 170 besides the base's.
inline constexpr WORD SORTID_TITLE = 110;
inline constexpr WORD SORTID_FLAG = 117;
inline constexpr WORD SORTID_DIRECTION_LABEL = 174;
inline constexpr WORD SORTID_KINDS = 175;
inline constexpr WORD SORTID_DIRECTIONS = 176;
inline constexpr WORD SORTID_ORDER = 177;
inline constexpr WORD SORTID_MEASURE_LABEL = 178;
inline constexpr WORD SORTID_FLAG_NOTE = 180;

// Strings: the kinds' rows by kind, the directions by kind, the caption.
inline constexpr WORD SORTSTR_TITLE = 2314;

// The node member holding its selection object, and the members of that
// object the step reads and writes.
inline constexpr LONG SORTNODE_SELECTION = 0x2000003C;
inline constexpr LONG SORTOBJ_SORTED = 0x2000000F;
inline constexpr LONG SORTOBJ_MEASURE = 0x20000012;
inline constexpr LONG SORTOBJ_UNSORTED = 0x20000013;
inline constexpr LONG SORTOBJ_DIRECTION = 0x20000014;
inline constexpr LONG SORTOBJ_DIMENSIONS = 0x20000015;
inline constexpr LONG SORTOBJ_KIND = 0x20000017;
inline constexpr LONG SORTOBJ_VALUES = 0x2000001B;
inline constexpr LONG SORTOBJ_HIERARCHY = 0x2000001C;
inline constexpr LONG SORTOBJ_LABELKIND = 0x2000001E;

class CSortDlg : public CSelDlg {
 public:
  // What the description library's _SortDescFillBuf@12 reads; the value
  // labels come before the dimension labels.
  struct DescBlock {
    LONG kind;
    LONG code;
    LPCSTR longLabel;
    LPCSTR hierarchyLabel;  // nullptr without a hierarchy
    LONG labelKind;
    LPCSTR measureLabel;                // kind 2
    const CPtrArray* valueLabels;       // kind 2
    const CPtrArray* dimensionLabels;  // kind 2
  };

  CSortDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent = nullptr);
  ~CSortDlg() override;

  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  BOOL FillKindList();
  BOOL ReadKind();
  BOOL FillDirectionList();
  BOOL ShowMeasureControls(BOOL show);
  BOOL SetUpOrderList();
  BOOL RestoreMeasureSettings();
  BOOL BuildDescription();
  // overLong: the user's order does not fit in one command; the notice
  // was shown and nothing was handed on.
  BOOL StoreSortSettings(BOOL* overLong);
  void OnKindChange();
  void OnDirectionChange();
  void OnSortHierarchyChange();
  void OnSortFlagClick();
  void OnSortPreview();
  LRESULT OnListFilled();
  BOOL ONCOMMAND(WORD id, WORD notification) override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

  LONG m_nDirection = -1;
  LONG m_nKind = -1;
  int m_bSortFlag = FALSE;
  LONG m_nStoredQualBound = 0;
  CComboBox m_kinds;
  CComboBox m_directions;
  DescBlock m_desc{};
  BOOL m_bOrderListReady = FALSE;
  CSelListCtrl m_orderList;
  LONG m_nBandHeight = 0;
  BOOL m_bHasHierarchies = FALSE;
  BOOL m_bIsMeasureDim = FALSE;
  BOOL m_bIsTimeDim = FALSE;
  BOOL m_bInitialising = FALSE;
  LONG m_nPrevKind = -1;
  BOOL m_bMeasurePrepared = FALSE;
  DMHANDLE m_hKeptOrder = 0;
  WORD m_nShownNode = 0;
  BOOL m_bShownNode = FALSE;

 private:
  // The node's selection object (borrowed), nullptr when it has none.
  IQzObject* Selection() const;
  // The members as they were when the dialog opened, and which of them the
  // dialog wrote since: Cancel writes those back.
  struct Snapshot {
    BOOL16 sorted = FALSE, unsorted = FALSE;
    SHORT direction = 0, kind = 0, labelKind = 0;
    std::string measure, hierarchy;
    VARIANT dimensions{}, values{};
    bool read = false;
  };
  void TakeSnapshot();
  BOOL RestoreSnapshot();
  BOOL WriteBool(IQzObject* selection, LONG id, BOOL16 value);
  BOOL WriteShort(IQzObject* selection, LONG id, SHORT value);
  BOOL WriteText(IQzObject* selection, LONG id, LPCSTR text);
  BOOL WriteArray(IQzObject* selection, LONG id, const VARIANT& value);
  // Moves the description by d and the dialog's bottom edge with it.
  void MoveBand(LONG d);
  LONG Top(WORD id) const;
  LONG Bottom(WORD id) const;
  void CleanUp(WORD resetAt);
  void DestroyKeptOrder();

  Snapshot m_snapshot;
  std::vector<LONG> m_written;
};

std::unique_ptr<CQzStdDialog> MakeSortDialog(const StepDialogArgs& args);
