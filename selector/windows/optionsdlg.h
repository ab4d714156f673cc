// The selector's options (template 450, help 2419): what the main selector
// window shows, the enabled steps, the kind of value labels and the maximum
// number of values. A plain host-modal dialog; the model changes only when
// OK is accepted.
#pragma once

#include "qzstddlg.h"

class CSelInfo;

inline constexpr WORD OPTID_SHOW_VALUES = 451;
inline constexpr WORD OPTID_SHOW_DESCRIPTION = 474;
inline constexpr WORD OPTID_DIMENSIONS_LIST = 467;
inline constexpr WORD OPTID_LIBRARY_BUTTON = 471;
inline constexpr WORD OPTID_LIST_FUNCTION = 466;
inline constexpr WORD OPTID_LABEL_LONG = 464;
inline constexpr WORD OPTID_LABEL_SHORT = 463;
inline constexpr WORD OPTID_LABEL_NAME = 462;
inline constexpr WORD OPTID_MAXIMUM = 473;
inline constexpr WORD OPTDLG_TEMPLATE = 450;
inline constexpr DWORD OPTHELP_DIALOG = 2419;
inline constexpr WORD OPTSTR_MAXIMUM_TOO_SMALL = 4623;

// A step check box and the bit of the enabled-step mask it stands for.
struct OptionStepBox {
  WORD id;
  DWORD bit;
};
extern const OptionStepBox g_optionStepBoxes[11];

// The maximum's text read as a decimal number: leading blanks, an optional
// sign, digits up to the first other character; no digits give 0 and
// digits past the 32-bit range saturate.
LONG OptionsReadMaximum(LPCSTR text);

class COptionsDlg : public CQzStdDialog {
 public:
  explicit COptionsDlg(CSelInfo* model);

  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnLabelKind();
  BOOL ValidateMaximum();
  BOOL ONCOMMAND(WORD id, WORD notification) override;

  CSelInfo* m_pSelInfo;
  BOOL m_bShowValueList = FALSE;
  BOOL m_bShowDescription = FALSE;
  BOOL m_bDimensionsAsList = FALSE;
  WORD m_nLabelKind = 0;
  LONG m_lMaximum = 0;
  CString m_strMaximum;
};
