// The preview: shows, read-only, the values a step would select, on the
// scratch copy the step dialog derived and applied the step to. Template
// 281, help id 2403, step bit 0x0100.
#pragma once

#include <memory>

#include "seldlg.h"
#include "sellistctrl.h"
#include "steptable.h"

inline constexpr WORD PREVIEWID_LIST = 282;
inline constexpr WORD PREVIEWSTR_TITLE = 2340;

class CPreviewDlg : public CSelDlg {
 public:
  CPreviewDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent = nullptr);

  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  // OK only ends the preview: nothing is committed to the scratch copy,
  // and the model's changed and sync-pending flags stay as they were.
  void OnOK() override;
  void OnCancel() override;
  BOOL ConfigureList();

  CSelListCtrl m_valueList;
};

inline constexpr StepDialogMaker MakePreviewDialog = &MakeStepDialog<CPreviewDlg>;
