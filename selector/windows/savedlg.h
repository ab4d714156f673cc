// Saving the step node's selection: as a new saved selection of the current
// dimension or over an existing one (template 149, help 2417, step bit
// 0x10000), from the node's own command (radio 301) or from the values it
// holds now (radio 302). Replacing first asks in CSelReplaceDlg (template
// 410, help 2420), which shows the old and the new content.
#pragma once

#include "saveddlg.h"
#include "seldlg.h"
#include "steptable.h"

inline constexpr WORD SAVEID_SOURCE_OWN = 301;
inline constexpr WORD SAVEID_SOURCE_VALUES = 302;
inline constexpr WORD SAVEID_SOURCE_TEXT = 304;
inline constexpr WORD SAVEID_LIST = 305;
inline constexpr WORD SAVEID_REPLACE = 306;
inline constexpr WORD SAVEID_NEW = 307;
inline constexpr WORD SAVEID_NAME = 293;
inline constexpr WORD SAVEID_NAME_LABEL = 297;
inline constexpr WORD SAVEID_DESCRIPTION = 308;
inline constexpr WORD SAVEID_DESCRIPTION_LABEL = 309;
inline constexpr WORD SAVEID_DIMENSION = 294;
inline constexpr WORD SAVEID_HIERARCHY = 295;
inline constexpr WORD SAVEID_NOTE = 296;
inline constexpr DWORD SAVEHELP_DIALOG = 2417;
inline constexpr WORD SAVESTR_SOURCE_OWN = 2326;
inline constexpr WORD SAVESTR_SOURCE_VALUES = 2327;
inline constexpr WORD SAVESTR_NAME_EXISTS = 4617;

inline constexpr WORD REPLACEID_TITLE = 411;
inline constexpr WORD REPLACEID_NEW = 412;
inline constexpr DWORD REPLACEHELP_DIALOG = 2420;
inline constexpr WORD REPLACESTR_TITLE_FORMAT = 2318;

// A row of a list of saved selections: the name cut to the dialog's first
// column, a tab, the description; at most 255 characters.
CString SelSavedRowText(const CSelDlg& dialog, const CString& name, const CString& description);

// The text of string `stringId` of the selector's resources into control
// `id`; FALSE when the control is missing.
BOOL SelSetControlString(CSelDlg& dialog, WORD id, WORD stringId);
// Binds a dialog's list of saved selections: the small font and one tab
// stop at half its width; FALSE when the list is missing.
BOOL SelBindSavedList(CSelDlg& dialog, CListBox& list, WORD id);

// Enables or disables a control of a dialog, leaving it shown or hidden.
void SelEnableOnly(CWnd* dialog, WORD id, BOOL on);

// Message 4617: a saved selection of the dimension already has that name.
void SelShowNameExists();

class CSelSaveDlg : public CSelDlg {
 public:
  CSelSaveDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent = nullptr);

  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  void OnSourceOwn();
  void OnSourceValues();
  void OnNew();
  void OnReplace();
  void OnNameChange();
  void OnDescriptionChange();
  void OnListSelChange();
  BOOL ONCOMMAND(WORD id, WORD notification) override;

  CListBox m_savedList;
  CString m_strHierarchyName;
  CString m_strHierarchyLabel;
  CString m_strDimensionName;
  CString m_strNote;
  CString m_strOwnDescription;
  CString m_strValuesDescription;
  CString m_strValuesCommand;
  CString m_strName;
  CString m_strNewDescription;
  BOOL m_bNewMode = TRUE;
  BOOL m_bNameEmpty = TRUE;
  BOOL m_bDescriptionEmpty = TRUE;
  // The values fitted in a limit command: source 302 has a command.
  BOOL m_bHaveValuesCommand = FALSE;

 private:
  BOOL ReadValues();
  // Control 107 = the source's description, 304 = its string.
  void ShowSource(const CString& description, WORD stringId, WORD descriptionAt, WORD textAt);
  BOOL IsChecked(WORD id) const;
  void Check(WORD id, BOOL on);
  // OK is offered only while the chosen source has a command to store and
  // the mode has what it needs (both texts, or a chosen row).
  void UpdateOk();
};

class CSelReplaceDlg : public CSelDlg {
 public:
  CSelReplaceDlg(CSelInfo* model, WORD savedIndex, IQzObject* node, IQzEdgeNode* edge, LPCSTR description,
                 LPCSTR command);

  BOOL OnInitDialog() override;
  void OnOK() override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  LRESULT OnReplaceCtlColor(HDC dc, HWND control, UINT message);

  WORD m_nSaved;
  CString m_strNewDescriptionText;
  CString m_strNewCommand;
};

// The step runner makes the save dialog with the caller's node unchanged.
inline constexpr StepDialogMaker MakeSaveDialog = &MakeStepDialog<CSelSaveDlg>;
