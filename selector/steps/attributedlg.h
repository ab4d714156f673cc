// The ATTRIBUTE step: the values whose attribute (a related attribute
// dimension) has one of the chosen attribute values, optionally only on
// chosen levels. The attribute values are shown in a value-list control
// and kept in a data-manager heap the dialog owns. Template 200, help id
// 2407, step bit 0x0008.
#pragma once

#include <memory>

#include "seldlg.h"
#include "sellistctrl.h"
#include "steptable.h"

// Controls of template 200 besides the base's.
inline constexpr WORD ATTRID_CAPTION = 110;
inline constexpr WORD ATTRID_ATTRIBUTES = 201;
inline constexpr WORD ATTRID_VALUES = 202;
inline constexpr WORD ATTRSTR_CAPTION_FORMAT = 2309;

class CAttributeDlg : public CSelDlg {
 public:
  // What the description library's _AttributeDescFillBuf@12 reads.
  struct DescBlock {
    LONG verb;
    LPCSTR longLabel;
    LPCSTR attributeLabel;
    LPCSTR hierarchyLabel;     // nullptr without a hierarchy
    CPtrArray* chosenValues;   // labels (or names) of the chosen values; never nullptr
    LONG allLevels;
    CPtrArray* selectedLevels; // the base's texts of the selected level rows, or nullptr
  };

  CAttributeDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent = nullptr);
  ~CAttributeDlg() override;

  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL ONCOMMAND(WORD id, WORD notification) override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

  BOOL FillAttributeCombo();
  void OnAttributeChange();
  BOOL FillValueList();
  BOOL OnValuesChanged();
  BOOL BuildValueArgument();
  BOOL BuildDescription();
  BOOL BuildCommand();
  BOOL FreeChosenValues();

  CComboBox m_attributeCombo;
  DMHANDLE m_hHeap = 0;
  DMHANDLE m_hKeptSelection = 0;
  CSelListCtrl m_valueList;
  CString m_strValueArg;
  CString m_strAttributeName;
  CString m_strAttributeLabel;
  DMHANDLE m_hLabelVariable = 0;
  DMHANDLE m_hDefaultSelection = 0;
  CPtrArray* m_pChosenValues = nullptr;
  DescBlock m_desc{};

 private:
  DMHANDLE m_hUniverse = 0;    // shown by the value list while it lives
  DMHANDLE m_hMarkedList = 0;  // the same
  void FreeHeap();
  void FreeAttributeLists();
  // The chosen values' texts (labels through the label variable, else
  // names) as a new array of owned texts.
  BOOL ChosenTexts(DMHANDLE chosen, LONG count, CPtrArray*& out, WORD labelLocation, WORD dimensionLocation,
                   WORD nameLocation);
  void OnLevelsChanged();
};

std::unique_ptr<CQzStdDialog> MakeAttributeDialog(const StepDialogArgs& args);
