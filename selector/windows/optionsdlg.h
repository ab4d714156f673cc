// The selector's options (template 450, help 2419), as the main window runs
// it. A stand-in until the options dialog itself is in this folder: it has
// the dialog's constructor form and runs the template as it is.
#pragma once

#include "qzstddlg.h"

class CSelInfo;

inline constexpr WORD SELDLG_OPTIONS = 450;
inline constexpr DWORD SELHELP_OPTIONS = 2419;

class COptionsDlg : public CQzStdDialog {
 public:
  explicit COptionsDlg(CSelInfo* model, CWnd* parent = nullptr) : CQzStdDialog(SELDLG_OPTIONS, parent), m_pSelInfo(model) {}

  CSelInfo* m_pSelInfo;
};
