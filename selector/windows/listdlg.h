// The LIST step (step kind 0x8000, template 160, help 2423): all values of
// the dimension on the left (165), the node's chosen values on the right
// (120); SELECT and ADD act on the values picked on the left, KEEP and
// REMOVE on those picked on the right, each applied to the node at once.
//
// Host input: a button action or a hierarchy change keeps input off until
// the list it refills reports that it is filled, which may happen inside
// the call that started the filling or later. Each busy flag stands for
// exactly one switch-off of this dialog, so the report switches on only
// what the dialog switched off, and the end of the dialog gives back what
// is still held when a list never reported.
#pragma once

#include <memory>

#include "seldlg.h"
#include "sellistctrl.h"
#include "steptable.h"

inline constexpr WORD LISTID_AVAILABLE = 165;
inline constexpr WORD LISTID_CHOSEN = 120;
inline constexpr WORD LISTID_SELECT = 161;  // 161..164: SELECT, ADD, KEEP, REMOVE
inline constexpr WORD LISTID_REMOVE = 164;
inline constexpr WORD LISTID_AVAILABLE_CAPTION = 166;
inline constexpr WORD LISTID_CHOSEN_CAPTION = 167;
inline constexpr DWORD LISTHELP_LIST = 2414;
inline constexpr DWORD LISTHELP_DIALOG = 2423;

class CListDlg : public CSelDlg {
 public:
  CListDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent = nullptr);
  ~CListDlg() override;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;

  BOOL LoadLists();
  BOOL FillAvailableList();
  BOOL FillChosenList();
  BOOL SendLevels(BOOL withNames);
  // Action 0 SELECT, 1 ADD, 2 KEEP, 3 REMOVE.
  BOOL ApplyListStep(DMHANDLE list, int action);
  BOOL RefreshChosenList();
  BOOL ApplyUserOrder();

  void OnAction(int action);
  void OnListHierarchyChange();
  LRESULT OnListActivate(HWND from, const SelListActivation* record);
  LRESULT OnListSelChange(HWND from, LPARAM position);
  LRESULT OnListReady(HWND from);
  LRESULT OnListFailed(HWND from);
  LRESULT OnListHelp();
  LRESULT OnListHelpDone();

  BOOL ONCOMMAND(WORD id, WORD notification) override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

  CSelListCtrl m_availableList;
  CSelListCtrl m_chosenList;
  DMHANDLE m_hDimension = 0;
  DMHANDLE m_hLabelVariable = 0;
  CString m_strNodeText;
  BOOL m_bHelpShown = FALSE;
  HFONT m_hDialogFont = 0;
  BOOL m_bAvailableLoading = FALSE;
  BOOL m_bChosenLoading = FALSE;
  BOOL m_bHierarchyBusy = FALSE;  // holds one switch-off while set
  BOOL m_bActionBusy = FALSE;     // holds one switch-off while set
  BOOL m_bChosenRedrawOff = FALSE;
  BOOL m_bAvailableRedrawOff = FALSE;

 private:
  // Sets a busy flag with its switch-off; ends it with its switch-on, once.
  void BeginBusy(BOOL& busy);
  void EndBusy(BOOL& busy);
  // What is still held when the dialog ends.
  void GiveBackInput();
  BOOL SetChosenTitle(WORD location);
  void DisableButtons(WORD first);
  BOOL EnableOk(WORD location);
  BOOL FormatCaption(WORD format, WORD control);
};

inline constexpr StepDialogMaker MakeListDialog = &MakeStepDialog<CListDlg>;
