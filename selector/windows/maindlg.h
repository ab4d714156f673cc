// The main selector window (step kind 0x0001, template 130, help 2401):
// a chooser of the current dimension (radios 137..145 or list 131), the
// values and description of that dimension's node, an embedded step
// toolbar whose buttons run the steps, and the library, options and custom
// list buttons. It applies no command of its own.
#pragma once

#include <memory>

#include "seldlg.h"
#include "sellistctrl.h"
#include "steptable.h"

struct IQzQuelmar;
struct TBEVBLOCK;

inline constexpr WORD MAINID_DIMENSION_LIST = 131;
inline constexpr WORD MAINID_DESCRIPTION_CAPTION = 132;
inline constexpr WORD MAINID_VALUES_CAPTION = 133;
inline constexpr WORD MAINID_LIBRARY = 134;
inline constexpr WORD MAINID_OPTIONS = 135;
inline constexpr WORD MAINID_CUSTOM_LIST = 136;
inline constexpr WORD MAINID_FIRST_RADIO = 137;  // 137..145
inline constexpr WORD MAINID_RADIO_COUNT = 9;
inline constexpr WORD MAINID_VALUES = 120;
// Members of the step toolbar the window writes.
inline constexpr LONG SELTB_SHOWN_STEPS = 0x20000001;
inline constexpr LONG SELTB_ENABLED_STEPS = 0x20000002;
inline constexpr LONG SELTB_EMBEDDED = 0x20000003;
// The longest custom-list command the window sends.
inline constexpr size_t MAIN_MAX_CUSTOM_COMMAND = 31995;

class CMainDlg : public CSelDlg {
 public:
  CMainDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent = nullptr);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;

  BOOL CreateStepToolBar();
  // One reference to a new step toolbar object; FALSE without one.
  virtual BOOL DeriveStepToolBar(IQzObject** toolbar);
  BOOL ApplyOptions();
  BOOL FillDimensionChooser();
  void OnDimensionListChange();
  void OnDimensionRadio();
  BOOL OnDimensionChanged();
  BOOL FillValueList();
  LRESULT OnToolBarEvent(const TBEVBLOCK* block);
  BOOL RefreshAfterStep();
  BOOL UpdateToolBarEnabled();
  BOOL UpdateToolBarShown();
  void OnOptions();
  void OnLibrary();
  void OnCustomList();
  BOOL RunCustomListFunction();
  // The custom list's command for the output lines, as it is sent; FALSE
  // when it would pass MAIN_MAX_CUSTOM_COMMAND characters.
  static BOOL BuildCustomListCommand(const CString& node, const CString& output, CString& command);
  static WORD GetStepStringBase(DWORD step);

  BOOL ONCOMMAND(WORD id, WORD notification) override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

  CListBox m_dimensionList;
  CSelListCtrl m_valueList;
  DMHANDLE m_hDimension = 0;
  DMHANDLE m_hLabelVariable = 0;
  HFONT m_hDialogFont = 0;
  BOOL m_bBusy = FALSE;
  IQzObject* m_pToolBar = nullptr;
  BOOL m_bDimensionPending = TRUE;
  BOOL m_bDimensionsAsList = FALSE;
  WORD m_nLabelKind = 0;
  BOOL m_bShowValueList = FALSE;
  RECT m_rcDescription{}, m_rcDescriptionCaption{}, m_rcValueList{}, m_rcValueListCaption{};

 private:
  // The chosen index is read; the rest of a change is common.
  void ChooseDimension(WORD chosen, BOOL fromList);
  BOOL SetDescriptionFromNode(WORD noneAt, WORD failAt);
  BOOL RunCustomOutput(IQzQuelmar* quelmar, const CString& command, CString* output, WORD location);
  void ReleaseToolBar();
};

inline constexpr StepDialogMaker MakeMainDialog = &MakeStepDialog<CMainDlg>;
