// The compact selector (step kind 0x0002, template 340, help 2413): one
// value list of one dimension; OK applies the values picked there to the
// node at once as a SELECT step. The label style chooses one of five
// variants of the list (341 to 345); a caller that supplies its node always
// gets 341.
#pragma once

#include <memory>

#include "seldlg.h"
#include "sellistctrl.h"
#include "steptable.h"

inline constexpr WORD MINIID_FIRST_LIST = 341;  // 341..345
inline constexpr WORD MINIID_LAST_LIST = 345;
inline constexpr WORD MINIID_CAPTION = 346;
inline constexpr DWORD MINIHELP_LIST = 2414;  // the value list's own help
inline constexpr DWORD MINIHELP_DIALOG = 2413;

class CMiniDlg : public CSelDlg {
 public:
  CMiniDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent = nullptr);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;

  BOOL ConfigureList();
  BOOL SendLevels(BOOL withNames);
  BOOL BuildCommand();
  BOOL BuildDescription();
  BOOL ApplyUserOrder();
  void OnMiniPreview();
  LRESULT OnListReady();
  LRESULT OnListActivate();
  LRESULT OnListHelp();
  LRESULT OnListHelpDone();

  BOOL ONCOMMAND(WORD id, WORD notification) override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

  DMHANDLE m_hMarkedList = 0;
  CSelListCtrl m_valueList;
  DMHANDLE m_hLabelVariable = 0;
  BOOL m_bHelpShown = FALSE;
  BOOL m_bOwnMarkedList = FALSE;
  BOOL m_bOrderedVariant = FALSE;
  WORD m_nListId = 0;
  // The last BuildCommand met a command too long to send: m_strCommand is
  // not the user's pick, so nothing may be applied or previewed with it.
  BOOL m_bCommandTooLong = FALSE;

 private:
  // The list of values the command and description are made from: a new
  // list the caller destroys.
  BOOL PickedList(DMHANDLE* list, WORD location);
  void FreeMarkedList();
};

inline constexpr StepDialogMaker MakeCompactDialog = &MakeStepDialog<CMiniDlg>;
