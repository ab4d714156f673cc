// The base of the selector's dialogs: the model and the step node, the
// action radios, the description, the hierarchy and level lists, the commit
// of a step to the node, the cancel path, the preview on a scratch copy,
// small control helpers and the look of the description control.
//
// Every failure pushes one (message, location) pair with SelPushError and
// the operation answers FALSE; only the preview and a refused commit show
// the pending errors at once, everywhere else the step runner shows them.
#pragma once

#include "qzdm.h"
#include <memory>

#include "qzstddlg.h"
#include "selerror.h"
#include "selqualifier.h"
#include "steptable.h"

class CSelInfo;
struct IQzEdgeNode;
struct IQzApplication;

// Control ids the base knows; a template that lacks one simply does not use it.
inline constexpr WORD SELID_PREVIEW = 102;
inline constexpr WORD SELID_SELECT = 103;  // radios 103..106: SELECT, ADD, KEEP, REMOVE
inline constexpr WORD SELID_ADD = 104;
inline constexpr WORD SELID_KEEP = 105;
inline constexpr WORD SELID_REMOVE = 106;
inline constexpr WORD SELID_DESCRIPTION = 107;
inline constexpr WORD SELID_LEVELS = 108;
inline constexpr WORD SELID_LEVELS_LABEL = 109;
inline constexpr WORD SELID_MEASURE_TEXT = 112;
inline constexpr WORD SELID_MEASURE_BUTTON = 113;
inline constexpr WORD SELID_QUALIFIERS = 114;
inline constexpr WORD SELID_QUALIFIER_BUTTON = 115;
inline constexpr WORD SELID_HIERARCHIES = 118;
inline constexpr WORD SELID_HIERARCHY_LABEL = 119;

// Dialog templates of the dialogs built on the base.
inline constexpr WORD SELDLG_MAIN = 130;
inline constexpr WORD SELDLG_SAVE = 149;
inline constexpr WORD SELDLG_ALL = 150;
inline constexpr WORD SELDLG_LIST = 160;
inline constexpr WORD SELDLG_SORT = 170;
inline constexpr WORD SELDLG_LEVEL = 190;
inline constexpr WORD SELDLG_ATTRIBUTE = 200;
inline constexpr WORD SELDLG_EXCEPTION = 210;
inline constexpr WORD SELDLG_TOPBOTTOM = 240;
inline constexpr WORD SELDLG_FAMILY = 270;
inline constexpr WORD SELDLG_PREVIEW = 281;
inline constexpr WORD SELDLG_MATCH = 310;
inline constexpr WORD SELDLG_RANGE = 320;
inline constexpr WORD SELDLG_COMPACT = 340;
inline constexpr WORD SELDLG_EMPTYADD_NOTICE = 369;
inline constexpr WORD SELDLG_TOOLONG_NOTICE = 371;
inline constexpr WORD SELDLG_RENAME = 380;
inline constexpr WORD SELDLG_SAVEDINFO = 390;
inline constexpr WORD SELDLG_REPLACE = 410;
inline constexpr WORD SELDLG_QUALIFIER = 420;
inline constexpr WORD SELDLG_SAVED = 430;
inline constexpr WORD SELDLG_LIBRARY = 440;

// Strings of the base.
inline constexpr WORD SELSTR_ALL_LEVELS = 540;
inline constexpr WORD SELSTR_EMPTYADD_TEXT = 2113;
inline constexpr WORD SELSTR_TOOLONG_TEXT = 2114;
inline constexpr WORD SELSTR_CONTROL_FORMAT = 2308;
inline constexpr WORD SELSTR_COUNT_FALLBACK = 2364;
inline constexpr WORD SELSTR_COUNT_FORMAT = 2365;
// A row of the qualifier list: dimension label, tab, value label.
inline constexpr WORD SELSTR_QUALIFIER_ROW_FALLBACK = 2331;
inline constexpr WORD SELSTR_QUALIFIER_ROW_FORMAT = 2332;
// The label of the qualifier list: 179 in SORT, 220 elsewhere.
inline constexpr WORD SELID_QUALIFIER_LABEL = 220;
inline constexpr WORD SELID_SORT_QUALIFIER_LABEL = 179;
// The help id of the qualifier dialog.
inline constexpr DWORD SELHELP_QUALIFIER = 2421;

// The private message another window sends to switch host input through a
// step dialog (wParam: on).
inline constexpr UINT SELWM_ENABLEINPUT = WM_USER + 349;
// The three-dimensional control library's subclass request.
inline constexpr UINT SELWM_DLGSUBCLASS = 0x11F0;
// The notification the measure text and the qualifier list send on focus.
inline constexpr WORD SELN_QUALIFIER_FOCUS = 0x0100;

// The action word of a verb value 0..3, nullptr for another value.
LPCSTR SelVerbWord(int verb);

// The text of the value-count message (strings 2364/2365) naming the limits.
CString SelValueCountMessage(LONG minimum, LONG maximum);

class CSelDlg : public CQzStdDialog {
 public:
  CSelDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, WORD templateId, CWnd* parent);
  ~CSelDlg() override;

  // Every derived dialog implements it and calls InitStepDialog first.
  BOOL OnInitDialog() override = 0;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;

  // The base's own virtual operations, in this order.
  virtual BOOL ValidateInput();
  virtual BOOL UpdateDescription(BOOL fromControls);
  virtual BOOL ApplyToModel();
  virtual BOOL ApplyCommand(LPCSTR command, LPCSTR description, BOOL replace, WORD immediate, BOOL keepCommand);

  // FALSE: the dialog has been cancelled; the derived OnInitDialog returns.
  BOOL InitStepDialog();
  BOOL BindStepNode(WORD index);
  BOOL BindCurrentStepNode();
  // Called while a command is built for an action other than SELECT.
  BOOL CheckEmptyAdd(BOOL* keepAction);
  void OnVerbRadio();
  LRESULT OnEnableInputRequest(WPARAM on, LPARAM);

  // Controls.
  BOOL EnableControl(WORD id, BOOL on);
  BOOL SetControlText(WORD id, LPCSTR text);
  BOOL SetControlTextStr(WORD id, CString text);
  BOOL AddStringToCombo(WORD stringId, CComboBox& combo);
  void UpdateDataFromFocus(BOOL* changed);
  BOOL HasVerbRadios() const { return HasControl(SELID_SELECT); }
  BOOL HasDescription() const { return HasControl(SELID_DESCRIPTION); }
  BOOL HasLevelList() const { return HasControl(SELID_LEVELS); }
  BOOL HasQualifierList() const { return HasControl(SELID_QUALIFIERS); }
  BOOL HasHierarchyList() const { return HasControl(SELID_HIERARCHIES) && m_bShowHierarchy; }
  BOOL HasQualifierControls() const;
  BOOL HasHierarchyControls() const { return m_bShowHierarchy; }
  BOOL HasLevels() const { return m_bHasLevels; }
  BOOL IsAllLevelsSelected() const;
  // Without hierarchy controls: the description moves up so that its top
  // stands where the control `anchor` began, and the dialog gets shorter by
  // the same distance.
  void CloseUpDescription(WORD anchor);
  // A dialog whose step depends on the dimension: without its bit in the
  // model's mask of steps (or without the mask) it will not open.
  void RequireStepKind(DWORD bit, WORD maskLocation, WORD missingLocation);
  // Builds the command with input off and previews it; a failed build
  // pushes (message, location) once input is back on.
  template <class Build>
  void PreviewBuiltCommand(Build build, WORD message, WORD location) {
    EnableInput(FALSE);
    BOOL built = build();
    if (built) OnPreview();
    EnableInput(TRUE);
    if (!built) SelPushError(message, __FILE__, __LINE__, location);
  }
  // The hierarchy list's change with input off, then the dialog's
  // description; a failed one pushes (message, location).
  template <class Describe>
  void OnHierarchyChangeDescribed(Describe describe, WORD message, WORD location) {
    EnableInput(FALSE);
    OnHierarchyChange();
    if (!describe()) SelPushError(message, __FILE__, __LINE__, location);
    EnableInput(TRUE);
  }

  // Hierarchy and level lists, preview.
  BOOL InitHierarchyList();
  void OnHierarchyChange();
  BOOL FillLevelList();
  BOOL RefillLevelList();
  void OnLevelSelChange();
  BOOL AddSelectedLevel(int row);
  BOOL FreeSelectedLevels();
  void SelectAllLevelsRow();
  BOOL BuildLevelArgument();
  void OnPreview();

  // Texts and numbers.
  BOOL ParseNumber(CString text, double* value, WORD* decimals, BOOL allowMinus, BOOL allowDecimals);
  BOOL StripThousands(CString text, CString& out);
  BOOL FormatControlText(WORD stringId, CString text, WORD controlId);
  BOOL SetListTabStops(WORD controlId);
  void FitColumnText(CString text, CString& out) const;
  void ShowTooLongNotice();

  // Look and focus of the description and qualifier controls.
  LRESULT OnCtlColor(HDC dc, HWND control, UINT message);
  void OnDescriptionSetFocus();
  void OnDescriptionUpdate();
  void OnQualifierSetFocus();

  // The measure and its related-dimension qualifiers (seldlg_qualifiers.cpp).
  // FALSE without an error when the template lacks 112 to 115.
  BOOL InitMeasureQualifiers(DMHANDLE measures);
  BOOL BuildQualifierList();
  BOOL FillQualifierList(CPtrArray* entries);
  BOOL AppendQualifierTail(CString& command);
  // Buttons 113 and 115; the model's result tells whether the user confirmed.
  void OnChooseMeasure();
  void OnChooseQualifiers();
  BOOL ChooseQualifierValue(CSelQualifier* entry, WORD controlId);
  BOOL ReleaseQualifierNodes();
  BOOL ResetQualifiers(BOOL measureToo);
  // Frees the entries from the last to the first; with hide the model hides
  // their nodes, else their nodes are released.
  BOOL FreeQualifiers(CPtrArray* entries, BOOL hide);
  // The row of list 114 for an entry: its fitted dimension label and its
  // value label.
  CString QualifierRowText(const CSelQualifier& entry) const;
  // Entry i of the base's qualifier array, nullptr when there is none.
  CSelQualifier* QualifierAt(int i) const;
  int QualifierCount() const { return m_pQualifiers ? int(m_pQualifiers->GetSize()) : 0; }

  // The base's message map: derived dialogs handle their own commands
  // first and pass the rest on.
  BOOL ONCOMMAND(WORD id, WORD notification) override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

  int m_nVerb = 0;
  CSelInfo* m_pSelInfo;
  IQzObject* m_pNode = nullptr;
  IQzEdgeNode* m_pEdgeNode = nullptr;
  BOOL m_bNodeSupplied;
  CString m_strCommand;
  CString m_strLevelArg;
  CString m_strDescription;
  CSelQualifier m_measure;
  CPtrArray* m_pQualifiers = nullptr;
  BOOL m_bPreviewBusy = FALSE;
  WORD m_nTemplate;
  CString m_strSavedQualDims;
  CString m_strSavedQualValues;
  BOOL m_bSortCommandReady = FALSE;
  int m_nFirstColumnChars = 0;
  BOOL m_bModeOne = FALSE;
  BOOL m_bMeasureDimension = FALSE;
  CString m_strDimName;
  CString m_strNodeName;
  CString m_strDimLongLabel;
  CString m_strDimLabel;
  BOOL m_bHasLevels = FALSE;
  BOOL m_bShowHierarchy = TRUE;
  HFONT m_hSmallFont = 0;
  DMHANDLE m_hDatabase = 0;
  DMHANDLE m_hTask = 0;
  BOOL m_bInitFailed = FALSE;
  BOOL m_bCommitted = TRUE;
  BOOL m_bHierarchyNoneRow = TRUE;
  WORD m_nLastLevelRow = 0;
  CListBox m_levelList;
  CListBox m_hierarchyList;
  CListBox m_qualifierList;
  CPtrArray* m_pSelectedLevels = nullptr;
  WORD m_nQualifierCount = 0;
  IQzApplication* m_pApp = nullptr;
  WORD m_nInitialHierarchy = 0;
  WORD m_nHierarchy = 0;
  // Set by ApplyCommand when the node found the result too long: nothing
  // was applied, so OK keeps the dialog open.
  BOOL m_bOverLong = FALSE;

 protected:
  BOOL HasControl(WORD id) const { return GetDlgItem(id) != nullptr; }
  void EnableInput(BOOL on);
  // Runs a notice (template 369 or 371) with the data manager's input
  // capture on and host input on; its end code, or 0 after a failure.
  INT_PTR RunNotice(CQzStdDialog& notice, WORD captureAt, WORD restoreAt);
  // The hierarchy-limit group: these dialogs limit the hierarchy dimension
  // themselves.
  BOOL LimitsHierarchyItself() const;
  // Shows the value-count message when count lies outside the model's
  // limits; TRUE when it was shown.
  BOOL ShowValueCountMessage(LONG minimum, LONG maximum);
  // Shows the pending errors of the model's task.
  void ShowErrors();
  // The replace flag of a step: FALSE when the radios exist and the
  // action is not SELECT.
  BOOL ReplaceFlag() const;
  // Sets radio 103 and clears 104 to 106.
  void CheckSelectRadio();
  // Moves the focus to a control; a missing one pushes 4243 at the location.
  BOOL FocusControl(WORD id, WORD missingAt);

 private:
  void ReleaseOwnedEdgeNode();
  // OK refused: the node takes back the selection it had when OK began.
  void RestoreNode(IQzObject* saved, const BOOL16* wasChanged);
};

// The notices: static 370 gets string 2113, static 372 string 2114.
class CSelEmptyAddNoticeDlg : public CQzStdDialog {
 public:
  explicit CSelEmptyAddNoticeDlg(CWnd* parent = nullptr) : CQzStdDialog(SELDLG_EMPTYADD_NOTICE, parent) {}
  BOOL OnInitDialog() override;
};
class CSelTooLongNoticeDlg : public CQzStdDialog {
 public:
  explicit CSelTooLongNoticeDlg(CWnd* parent = nullptr) : CQzStdDialog(SELDLG_TOOLONG_NOTICE, parent) {}
  BOOL OnInitDialog() override;
};

// The maker of a step dialog class for the table of step kinds.
template <class Dialog>
std::unique_ptr<CQzStdDialog> MakeStepDialog(const StepDialogArgs& args) {
  return std::make_unique<Dialog>(args.model, args.newStep, args.node, args.edge, args.parent);
}
