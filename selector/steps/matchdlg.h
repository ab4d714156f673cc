// The MATCH step: the values whose names or labels contain, begin, end or
// equal a typed text, on chosen levels of the current hierarchy. Template
// 310, help id 2408, step bit 0x0080; its preview button is 314.
#pragma once

#include "seldlg.h"
#include "steptable.h"

// Controls of template 310 besides the base's.
inline constexpr WORD MATCHID_CAPTION = 110;
inline constexpr WORD MATCHID_TEXT = 312;
inline constexpr WORD MATCHID_PREVIEW = 314;
inline constexpr WORD MATCHID_KIND = 315;
inline constexpr WORD MATCHID_OPTION = 316;
inline constexpr WORD MATCHSTR_CAPTION_FORMAT = 2310;
inline constexpr WORD MATCHSTR_FIRST_KIND = 2070;  // 2070..2073: contains, starts, ends, equals
inline constexpr int MATCH_MAX_TEXT = 50;

class CMatchDlg : public CSelDlg {
 public:
  // What the description library's _MatchDescFillBuf@12 reads.
  struct DescBlock {
    LONG verb;
    LONG kind;
    LPCSTR longLabel;
    LPCSTR hierarchyLabel;  // nullptr without a hierarchy
    LPCSTR text;
    LONG option;
    LONG labelKind;
    LONG allLevels;
    const CPtrArray* levels;  // the base's selected levels, or nullptr
  };

  CMatchDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent = nullptr);

  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL FillMatchKinds();
  BOOL BuildDescription();
  BOOL BuildCommand();
  void OnTextUpdate();
  void OnMatchPreview();
  BOOL ONCOMMAND(WORD id, WORD notification) override;

  CComboBox m_kindCombo;
  int m_nOption = 1;
  CString m_strText;
  CString m_strDescriptionCopy;
  DescBlock m_desc{};

 private:
  void CloseUpLayout();
  // Data exchange, then the description; a failure pushes 4399 at the location.
  void Redescribe(WORD location, BOOL exchange);
};

inline constexpr StepDialogMaker MakeMatchDialog = &MakeStepDialog<CMatchDlg>;
