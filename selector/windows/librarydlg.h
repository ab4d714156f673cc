// The saved-selection library (template 440, help 2422): row 0 stands for
// the node's current selection, row n + 1 for saved selection n of the
// current dimension; New saves the node's selection, Rename gives a saved
// selection a new name and description, Delete removes one. Every change
// fills the list again and selects row 0.
#pragma once

#include "seldlg.h"

inline constexpr WORD LIBID_LIST = 441;
inline constexpr WORD LIBID_NEW = 442;
inline constexpr WORD LIBID_RENAME = 443;
inline constexpr WORD LIBID_DELETE = 444;
inline constexpr WORD LIBID_DIMENSION = 294;
inline constexpr WORD LIBID_HIERARCHY = 295;
inline constexpr WORD LIBID_NOTE = 296;
inline constexpr WORD LIBID_KIND = 392;
inline constexpr WORD LIBID_USABLE = 394;
inline constexpr DWORD LIBHELP_DIALOG = 2422;
inline constexpr WORD LIBSTR_DELETE_FORMAT = 2316;
inline constexpr WORD LIBSTR_DELETE_CAPTION = 2317;
inline constexpr WORD LIBSTR_CURRENT_ROW = 2361;

class CLibraryDlg : public CSelDlg {
 public:
  // The main selector window passes first row 0 and a scratch copy of its
  // step node.
  CLibraryDlg(CSelInfo* model, WORD firstRow, IQzObject* node, IQzEdgeNode* edge);

  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnCancel() override;

  BOOL FillList();
  void ShowDetails();
  void OnNew();
  void OnRename();
  void OnDelete();
  BOOL ONCOMMAND(WORD id, WORD notification) override;

  WORD m_nCurrentRow = 0;
  CListBox m_savedList;
  CString m_strHierarchyLabel;

 private:
  BOOL SetControlString(WORD id, WORD stringId, WORD location);
  void ShowCurrentRow();
  void ShowSavedRow(WORD n);
};

// The rename dialog (template 380, help 2416): new name (383) and
// description (384) of saved selection n; OK only while both hold text.
inline constexpr WORD RENAMEID_NAME = 383;
inline constexpr WORD RENAMEID_DESCRIPTION = 384;
inline constexpr DWORD RENAMEHELP_DIALOG = 2416;

class CSelRenameDlg : public CSelDlg {
 public:
  CSelRenameDlg(CSelInfo* model, WORD savedIndex, IQzObject* node, IQzEdgeNode* edge);

  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnEditChange();
  BOOL ONCOMMAND(WORD id, WORD notification) override;

  CString GetName() const { return m_strName; }
  CString GetDescription() const { return m_strNewDescription; }

  WORD m_nSaved;
  CString m_strName;
  CString m_strNewDescription;
};
