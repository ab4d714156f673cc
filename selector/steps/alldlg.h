// The ALL step: every value of the current dimension in one hierarchy (or
// the flat list without one), combined with the node's selection by the
// action. Template 150, help id 2404, step bit 0x0004.
#pragma once

#include <memory>

#include "seldlg.h"
#include "steptable.h"

// Controls of template 150 besides the base's.
inline constexpr WORD ALLID_CAPTION = 119;  // formatted with the long label
inline constexpr WORD ALLSTR_CAPTION_FORMAT = 2313;

class CAllDlg : public CSelDlg {
 public:
  // What the description library's _AllDescFillBuf@12 reads.
  struct DescBlock {
    LONG verb;
    LPCSTR longLabel;       // the base's long label
    LPCSTR hierarchyLabel;  // nullptr without a hierarchy
  };

  CAllDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent = nullptr);

  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL BuildDescription();
  BOOL BuildCommand();
  void OnAllPreview();
  void OnHierarchySelChange();
  BOOL ONCOMMAND(WORD id, WORD notification) override;

  DescBlock m_desc{};

 private:
  // The radio handlers of this dialog, in place of the base's.
  void OnVerbClicked(int verb, WORD location);
};

inline constexpr StepDialogMaker MakeAllDialog = &MakeStepDialog<CAllDlg>;
