// The LEVEL step dialog.
#include "leveldlg.h"

#include <string>

#include "escape.h"
#include "selerror.h"
#include "selinfo.h"
#include "stepdesc.h"

namespace {
// Turns a choice of hierarchy levels into a readable description and a LEVEL call of QZ_SLLIMIT.
// The base class keeps the level list, the verb and the selected level texts; a change of level or
// hierarchy runs the base's handling first and then BuildDescription, which lends those values to
// the description library through m_desc. OK and preview both go through BuildCommand, which
// leaves its text in m_strCommand. OnOK hands over to the base only once that text has been built.
constexpr int kDescriptionSize = 1000;
}  // namespace

std::unique_ptr<CQzStdDialog> MakeLevelDialog(const StepDialogArgs& args) {
  return std::make_unique<CLevelDlg>(args.model, args.newStep, args.node, args.edge, args.parent);
}

CLevelDlg::CLevelDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent)
    : CSelDlg(model, newStep, node, edge, SELDLG_LEVEL, parent) {
  // Levels need a hierarchy: the list offers no row for none.
  m_bHierarchyNoneRow = FALSE;
  RequireStepKind(SELSTEP_LEVEL, 5620, 5621);
}

void CLevelDlg::DoDataExchange(CDataExchange* dx) { CSelDlg::DoDataExchange(dx); }

BOOL CLevelDlg::OnInitDialog() {
  // Each return path below pairs this with EnableInput(TRUE), failures included. A new exit must
  // do the same, or the dialog stays without input.
  EnableInput(FALSE);
  if (!InitStepDialog()) {
    EnableInput(TRUE);
    return SEL_FAIL(4644, 5500);
  }
  if (!FormatControlText(LEVELSTR_CAPTION_FORMAT, m_strDimLongLabel, LEVELID_CAPTION)) {
    // Once InitStepDialog has succeeded, a later failure has to cancel the dialog itself before it
    // reports the error.
    OnCancel();
    EnableInput(TRUE);
    return SEL_FAIL(4511, 5501);
  }
  if (!BuildDescription()) {
    OnCancel();
    EnableInput(TRUE);
    return SEL_FAIL(4281, 5502);
  }
  EnableInput(TRUE);
  return TRUE;
}

BOOL CLevelDlg::BuildDescription() {
  // Lives until the method ends because m_desc.hierarchyLabel may point into it while the library
  // fills the text.
  CString hierarchyLabel;
  if (!CurrentHierarchyLabel(m_pSelInfo, hierarchyLabel, &m_desc.hierarchyLabel, 5512)) return FALSE;
  m_desc.verb = m_nVerb;
  m_desc.longLabel = m_strDimLongLabel;
  m_desc.allLevels = IsAllLevelsSelected() ? 1 : 0;
  m_desc.selectedLevels = m_pSelectedLevels;
  BOOL ok = ShowStepDescription(*this, "_LevelDescFillBuf@12", &m_desc, kDescriptionSize,
                                {5510, 5511, 4314, 5513, 5514});
  m_desc.longLabel = m_desc.hierarchyLabel = nullptr;  // valid during the call only
  m_desc.selectedLevels = nullptr;
  return ok;
}

// For node N and hierarchy H the result has the form call QZ_SLLIMIT('N', 'LEVEL', 'verb', 'H',
// levels). The level argument goes in without quotes or escaping, so BuildLevelArgument must
// deliver it ready to use.
BOOL CLevelDlg::BuildCommand() {
  if (!m_pEdgeNode) return SEL_FAIL(4134, 5530);
  CString hierarchy;
  if (!m_pSelInfo->GetHierarchyName(hierarchy)) return SEL_FAIL(4216, 5531);
  if (!BuildLevelArgument()) return SEL_FAIL(4316, 5533);
  std::string command = "call QZ_SLLIMIT('" + EscapedLiteral(m_strNodeName) + "', 'LEVEL', '";
  // Verb 0 is SELECT and needs no check. For the others CheckEmptyAdd can clear keep, and the
  // description is then rebuilt. The verb word is looked up only afterwards, so that command and
  // description use the same m_nVerb.
  if (m_nVerb != 0) {
    BOOL keep = TRUE;
    if (!CheckEmptyAdd(&keep)) return SEL_FAIL(4248, 5534);
    if (!keep && !BuildDescription()) return SEL_FAIL(4281, 5535);
  }
  LPCSTR verb = SelVerbWord(m_nVerb);
  if (!verb) return SEL_FAIL(4309, 5536);
  command += verb;
  command += "', '" + EscapedLiteral(hierarchy) + "', " + std::string(m_strLevelArg) + ")";
  m_strCommand = command.c_str();
  return TRUE;
}

void CLevelDlg::OnOK() {
  EnableInput(FALSE);
  // On failure the base's OnOK is not reached, so the dialog stays open and the user can change
  // the choice.
  if (!BuildCommand()) {
    EnableInput(TRUE);
    SEL_PUSH_ERROR(4315, 5520);
    return;
  }
  CSelDlg::OnOK();
  EnableInput(TRUE);
}

void CLevelDlg::OnCancel() { CSelDlg::OnCancel(); }

void CLevelDlg::OnLevelsChanged() {
  // The base must take in the new selection first, since BuildDescription reads m_pSelectedLevels.
  OnLevelSelChange();
  if (!BuildDescription()) SEL_PUSH_ERROR(4281, 5550);
}


void CLevelDlg::OnVerbClicked(int verb, WORD countLocation, WORD descriptionLocation) {
  m_nVerb = verb;
  // A list without a window counts as LB_ERR, the value a failed GetSelCount also gives. The new
  // verb is kept in either case.
  int selected = m_levelList.m_hWnd ? m_levelList.GetSelCount() : LB_ERR;
  if (selected == LB_ERR) {
    SEL_PUSH_ERROR(4276, countLocation);
    return;
  }
  // With nothing chosen the description stays as it was.
  if (selected > 0 && !BuildDescription()) SEL_PUSH_ERROR(4281, descriptionLocation);
}

BOOL CLevelDlg::ONCOMMAND(WORD id, WORD notification) {
  // SELECT, ADD, KEEP, REMOVE.
  static const WORD kCountLocations[] = {5590, 5560, 5570, 5580};
  static const WORD kDescriptionLocations[] = {5591, 5561, 5571, 5581};
  // The four ids are consecutive, so the difference is both the verb and the table index: REMOVE
  // gives 3 and the locations 5580 and 5581.
  if (notification == BN_CLICKED && id >= SELID_SELECT && id <= SELID_REMOVE) {
    int verb = id - SELID_SELECT;
    OnVerbClicked(verb, kCountLocations[verb], kDescriptionLocations[verb]);
    return TRUE;
  }
  if (notification == BN_CLICKED && id == SELID_PREVIEW) {
    PreviewBuiltCommand([this] { return BuildCommand(); }, 4338, 5600);
    return TRUE;
  }
  if (id == SELID_LEVELS && notification == LBN_SELCHANGE) {
    OnLevelsChanged();
    return TRUE;
  }
  // A double-click accepts the dialog, so the selection is brought up to date before OnOK builds
  // the command from it.
  if (id == SELID_LEVELS && notification == LBN_DBLCLK) {
    OnLevelsChanged();
    OnOK();
    return TRUE;
  }
  if (id == SELID_HIERARCHIES && notification == LBN_SELCHANGE) {
    OnHierarchyChangeDescribed([this] { return BuildDescription(); }, 4281, 5610);
    return TRUE;
  }
  return CSelDlg::ONCOMMAND(id, notification);
}
