// The LEVEL step: the values on chosen levels of the current hierarchy, or
// on all of them. The dialog uses the base's level list and level argument.
// Template 190, help id 2405, step bit 0x0040.
#pragma once

#include <memory>

#include "seldlg.h"
#include "steptable.h"

inline constexpr WORD LEVELID_CAPTION = 119;  // formatted with the long label
inline constexpr WORD LEVELSTR_CAPTION_FORMAT = 2313;

class CLevelDlg : public CSelDlg {
 public:
  // What the description library's _LevelDescFillBuf@12 reads.
  struct DescBlock {
    LONG verb;
    LPCSTR longLabel;
    LPCSTR hierarchyLabel;     // nullptr without a hierarchy
    LONG allLevels;            // row 0 of the level list is selected
    CPtrArray* selectedLevels; // the base's texts of the selected rows, or nullptr
  };

  CLevelDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent = nullptr);

  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL BuildDescription();
  BOOL BuildCommand();
  BOOL ONCOMMAND(WORD id, WORD notification) override;

  DescBlock m_desc{};

 private:
  void OnLevelsChanged();
  void OnVerbClicked(int verb, WORD countLocation, WORD descriptionLocation);
};

std::unique_ptr<CQzStdDialog> MakeLevelDialog(const StepDialogArgs& args);
