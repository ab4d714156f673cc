// The FAMILY step: relatives of one chosen value in the current hierarchy.
// Without levels the user picks relations from a fixed list of six; with
// levels the rows are the levels, each showing how it relates to the value.
// The value is chosen with the compact selector on a working copy of the
// step node. Template 270, help id 2406, step bit 0x0020.
#pragma once

#include <memory>

#include "seldlg.h"
#include "steptable.h"

// Controls of template 270 besides the base's.
inline constexpr WORD FAMILYID_CAPTION = 110;
inline constexpr WORD FAMILYID_VALUE = 112;
inline constexpr WORD FAMILYID_CHOOSE = 113;
inline constexpr WORD FAMILYID_RELATIONS = 271;

// Strings: the caption format, the display texts of the rows and the six
// command words.
inline constexpr WORD FAMILYSTR_CAPTION_FORMAT = 2312;
inline constexpr WORD FAMILYSTR_PARENT = 2076;
inline constexpr WORD FAMILYSTR_CHILDREN = 2077;
inline constexpr WORD FAMILYSTR_SIBLINGS = 2078;
inline constexpr WORD FAMILYSTR_DESCENDANTS = 2079;
inline constexpr WORD FAMILYSTR_ANCESTOR_LEVEL = 2080;
inline constexpr WORD FAMILYSTR_ANCESTORS = 2081;
inline constexpr WORD FAMILYSTR_ALL = 2082;
inline constexpr WORD FAMILYSTR_LEAVES = 2083;

class CFamilyDlg : public CSelDlg {
 public:
  // What the description library's _FamilyDescFillBuf@12 reads.
  struct DescBlock {
    LONG hasLevels;
    LONG verb;
    LPCSTR shortLabel;
    LPCSTR hierarchyLabel;  // nullptr without a hierarchy
    LPCSTR valueLabel;
    LONG allRow;            // row 0 of the relation list is selected
    CPtrArray* chosenRows;  // texts of the selected rows, or nullptr
  };

  CFamilyDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent = nullptr);
  ~CFamilyDlg() override;

  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL ONCOMMAND(WORD id, WORD notification) override;

  BOOL PrepareWorkingNode();
  BOOL LoadRelationWords();
  BOOL FillRelationList();
  void OnRelationChange();
  void OnChooseValue();
  void OnFamilyHierarchyChange();
  BOOL BuildRelationArgument();
  BOOL BuildDescription();
  BOOL BuildCommand();

  CListBox m_relationList;
  CPtrArray m_relationWords;
  WORD m_nLastSingleRow = 0;
  WORD m_nDimension = 0;
  CString m_strHierarchy;
  CString m_strValueName;
  CString m_strValueLabel;
  IQzObject* m_pWorkingNode = nullptr;
  IQzEdgeNode* m_pWorkingEdge = nullptr;
  LONG m_lValue = 0;
  WORD m_nValueLevel = 0;
  CString m_strRelationArg;
  CPtrArray* m_pChosenRows = nullptr;
  DescBlock m_desc{};

 private:
  BOOL GetRelationRows(CPtrArray& rows);
  // The relation text of level `level` (0-based) to the chosen value's level.
  CString RelationText(WORD level) const;
  BOOL RelabelLevelRows();
  BOOL SetValueText();
  BOOL GetRelationWord(int index, CString& word);
  void FreeChosenRows();
  void FreeWorkingNode();
  void FreeAll();
};

std::unique_ptr<CQzStdDialog> MakeFamilyDialog(const StepDialogArgs& args);
