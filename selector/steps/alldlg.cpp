// The ALL step dialog.
#include "alldlg.h"

#include <string>

#include "escape.h"
#include "qzdbifaces.h"
#include "selerror.h"
#include "selinfo.h"
#include "stepdesc.h"
#include "stepcommand.h"

namespace {
constexpr int kDescriptionSize = 1000;
}  // namespace

CAllDlg::CAllDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent)
    : CSelDlg(model, newStep, node, edge, SELDLG_ALL, parent) {}

void CAllDlg::DoDataExchange(CDataExchange* dx) { CSelDlg::DoDataExchange(dx); }

BOOL CAllDlg::OnInitDialog() {
  if (!InitStepDialog()) return FALSE;
  if (HasHierarchyControls()) {
    // With hierarchy controls, the template keeps its layout and only the caption is formatted.
    // Every failure from here on cancels the dialog before it reports the error.
    if (!FormatControlText(ALLSTR_CAPTION_FORMAT, m_strDimLongLabel, ALLID_CAPTION)) {
      OnCancel();
      return SEL_FAIL(4511, 6400);
    }
  } else {
    CWnd* caption = GetDlgItem(ALLID_CAPTION);
    if (!caption) {
      OnCancel();
      return SEL_FAIL(4243, 6401);
    }
    caption->SetWindowText(m_strDimLongLabel);
    // Close up: the description takes the place of the hidden hierarchy
    // list and the dialog gets shorter by the same distance.
    CloseUpDescription(SELID_HIERARCHIES);
  }
  if (!BuildDescription()) {
    OnCancel();
    return SEL_FAIL(4340, 6403);
  }
  return TRUE;
}

BOOL CAllDlg::BuildDescription() {
  // This text has to outlive the ShowStepDescription call, because the block carries plain
  // pointers and no copies.
  CString hierarchyLabel;
  if (!CurrentHierarchyLabel(m_pSelInfo, hierarchyLabel, &m_desc.hierarchyLabel, 6413)) return FALSE;
  m_desc.verb = m_nVerb;
  m_desc.longLabel = m_strDimLongLabel;
  BOOL ok = ShowStepDescription(*this, "_AllDescFillBuf@12", &m_desc, kDescriptionSize, {6411, 6412, 4337, 6414, 6415});
  m_desc.longLabel = m_desc.hierarchyLabel = nullptr;  // valid during the call only
  return ok;
}

// Builds the call with the arguments in the order node, 'ALL', verb, hierarchy. m_strCommand is
// assigned only at the end, so a failure leaves the previous command in place.
BOOL CAllDlg::BuildCommand() {
  if (!m_pEdgeNode) return SEL_FAIL(4134, 6430);
  CString hierarchy;
  if (!m_pSelInfo->GetHierarchyName(hierarchy)) return SEL_FAIL(4216, 6431);
  // The node name comes from an item scripts and projects can set: it is
  // escaped like every other text inside a literal.
  std::string command = "call QZ_SLLIMIT('" + EscapedLiteral(m_strNodeName) + "', 'ALL', '";
  LPCSTR verb = nullptr;
  // The verb word is appended only after success, since verb is still nullptr before that and
  // cannot be added to a std::string.
  if (!SelStepVerbWord(*this, [this] { return BuildDescription(); }, {4248, 6432, 4340, 6433, 4309, 6434}, &verb))
    return FALSE;
  command += verb;
  command += "', '" + EscapedLiteral(hierarchy) + "')";
  m_strCommand = command.c_str();
  return TRUE;
}

void CAllDlg::OnOK() {
  EnableInput(FALSE);
  // The base's OnOK runs only with a finished command; a failed build leaves the dialog open with
  // the error pushed.
  if (BuildCommand()) CSelDlg::OnOK();
  else SEL_PUSH_ERROR(4338, 6420);
  EnableInput(TRUE);
}

void CAllDlg::OnCancel() { CSelDlg::OnCancel(); }

void CAllDlg::OnAllPreview() {
  // The preview uses the same builder as OnOK, so both work from the same command text.
  PreviewBuiltCommand([this] { return BuildCommand(); }, 4338, 6480);
}

void CAllDlg::OnVerbClicked(int verb, WORD location) {
  // The verb is stored first because BuildDescription reads m_nVerb.
  m_nVerb = verb;
  if (!BuildDescription()) SEL_PUSH_ERROR(4340, location);
}

void CAllDlg::OnHierarchySelChange() {
  OnHierarchyChangeDescribed([this] { return BuildDescription(); }, 4340, 6491);
}

BOOL CAllDlg::ONCOMMAND(WORD id, WORD notification) {
  static const WORD kVerbLocations[] = {6470, 6440, 6450, 6460};
  // The four action buttons must keep consecutive ids, as the offset from SELID_SELECT is both the
  // verb and the index of the error location: offset 2 gives verb 2 and location 6450.
  if (notification == BN_CLICKED && id >= SELID_SELECT && id <= SELID_REMOVE) {
    OnVerbClicked(id - SELID_SELECT, kVerbLocations[id - SELID_SELECT]);
    return TRUE;
  }
  if (notification == BN_CLICKED && id == SELID_PREVIEW) {
    OnAllPreview();
    return TRUE;
  }
  if (id == SELID_HIERARCHIES && notification == LBN_SELCHANGE) {
    OnHierarchySelChange();
    return TRUE;
  }
  if (id == SELID_LEVELS && notification == LBN_DBLCLK) {
    // The description is brought up to date before OK builds the command.
    OnHierarchySelChange();
    OnOK();
    return TRUE;
  }
  return CSelDlg::ONCOMMAND(id, notification);
}
