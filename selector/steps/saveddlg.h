// The SAVED step: one of the current dimension's saved selections applied
// to its edge node. Template 430, help id 2424, step bit 0x0400.
#pragma once

#include "seldlg.h"
#include "steptable.h"

// Controls of template 430 besides the base's.
inline constexpr WORD SAVEDID_LIST = 122;
inline constexpr WORD SAVEDID_DIMENSION = 294;
inline constexpr WORD SAVEDID_HIERARCHY = 295;
inline constexpr WORD SAVEDID_NOTE = 296;
inline constexpr WORD SAVEDID_KIND = 392;
inline constexpr WORD SAVEDID_USABLE = 394;
inline constexpr WORD SAVEDID_SELECTION = 431;
inline constexpr WORD SAVEDID_CAPTION = 432;
inline constexpr WORD SAVEDID_DISPLAY = 433;
// Strings and formats.
inline constexpr WORD SAVEDSTR_KIND_COMMAND = 2319;
inline constexpr WORD SAVEDSTR_KIND_VALUES = 2320;
inline constexpr WORD SAVEDSTR_SELECTION_FORMAT = 2358;
inline constexpr WORD SAVEDSTR_USABLE = 2359;
inline constexpr WORD SAVEDSTR_NOT_USABLE = 2360;
inline constexpr WORD SAVEDSTR_CAPTION_FORMAT = 2366;
inline constexpr WORD SAVEDSTR_ROW_FORMAT = 2367;
inline constexpr WORD SAVEDSTR_ROW_FALLBACK = 2368;

class CSavedDlg : public CSelDlg {
 public:
  // What the description library's _SavedDescFillBuf@12 reads.
  struct DescBlock {
    LONG verb;
    LPCSTR longLabel;
    LPCSTR selectionText;
  };

  CSavedDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent = nullptr);

  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL FillList();
  void ShowDetails();
  BOOL BuildDescription();
  BOOL BuildCommand();
  void OnSavedPreview();
  BOOL ONCOMMAND(WORD id, WORD notification) override;

  CListBox m_savedList;
  DescBlock m_desc{};
  CString m_strSelectionText;
  CString m_strKey;
  WORD m_nCurrentRow = 0;

 private:
  BOOL SetControlString(WORD id, WORD stringId, WORD location);
  BOOL SetFormatted(WORD id, LPCSTR fallback, WORD formatId, LPCSTR text);
  // The hierarchy of the node's selection object as it was when the dialog
  // opened, and whether OK wrote another one there.
  void ReadOpeningMembers();
  void RestoreWrittenMembers();
  CString m_strOpeningHierarchy;
  BOOL m_bHaveOpeningHierarchy = FALSE;
  BOOL m_bWroteHierarchy = FALSE;
};

inline constexpr StepDialogMaker MakeSavedDialog = &MakeStepDialog<CSavedDlg>;
