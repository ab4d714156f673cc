// The ATTRIBUTE step dialog.
#include "attributedlg.h"

#include <string>
#include <vector>

#include "escape.h"
#include "qzdbifaces.h"
#include "qzeh.h"
#include "selerror.h"
#include "selinfo.h"
#include "stepdesc.h"

namespace {

constexpr int kDescriptionSize = 1000;
constexpr int kBytesPerChosenValue = 20;

// Wide texts of the data manager as owned texts; the wide ones are freed.
void TakeTexts(std::vector<BSTR>& wide, CPtrArray& out) {
  for (BSTR& b : wide) {
    // A missing text becomes an empty one, so that entry i of the array still belongs to value i
    // of the list. The array owns the new strings, which SelFreeTexts releases later.
    out.Add(new CString(b ? b : ""));
    SysFreeString(b);
    b = nullptr;
  }
}

// A BSTR as text, freed; false for none or an empty text.
bool TakeText(BSTR b, CString& out) {
  // For a null BSTR, out is left untouched; for an empty one it is set to empty, and the BSTR is
  // freed all the same.
  if (!b) return false;
  out = b;
  SysFreeString(b);
  return !out.IsEmpty();
}

}  // namespace

std::unique_ptr<CQzStdDialog> MakeAttributeDialog(const StepDialogArgs& args) {
  return std::make_unique<CAttributeDlg>(args.model, args.newStep, args.node, args.edge, args.parent);
}

CAttributeDlg::CAttributeDlg(CSelInfo* model, BOOL newStep, IQzObject* node, IQzEdgeNode* edge, CWnd* parent)
    : CSelDlg(model, newStep, node, edge, SELDLG_ATTRIBUTE, parent) {
  RequireStepKind(SELSTEP_ATTRIBUTE, 7470, 7471);
}

// Runs after OnOK or OnCancel may already have freed everything. That works because both helpers
// reset their pointers and handles, so a second call finds nothing to do.
CAttributeDlg::~CAttributeDlg() {
  FreeChosenValues();
  FreeHeap();
}

// Frees the two lists that are not created in the dialog's heap. m_hLabelVariable is left alone:
// this dialog borrows it and destroys it nowhere.
void CAttributeDlg::FreeAttributeLists() {
  if (m_hUniverse) DM_ObjDestroy(m_hUniverse);
  if (m_hDefaultSelection) DM_ObjDestroy(m_hDefaultSelection);
  m_hUniverse = m_hDefaultSelection = 0;
}

void CAttributeDlg::FreeHeap() {
  FreeAttributeLists();
  if (m_hHeap) DM_HeapDestroy(m_hHeap, 0);
  // The kept selection and the marked list were created in the heap, so after it is destroyed
  // their handles only need clearing.
  m_hHeap = m_hKeptSelection = m_hMarkedList = 0;
}

BOOL CAttributeDlg::FreeChosenValues() {
  if (m_pChosenValues) {
    // CPtrArray does not own what its pointers refer to, so the strings go before the array.
    SelFreeTexts(*m_pChosenValues);
    delete m_pChosenValues;
    m_pChosenValues = nullptr;
  }
  return TRUE;
}

void CAttributeDlg::DoDataExchange(CDataExchange* dx) {
  CSelDlg::DoDataExchange(dx);
  if (GetDlgItem(ATTRID_ATTRIBUTES)) DDX_Control(dx, ATTRID_ATTRIBUTES, m_attributeCombo);
}

BOOL CAttributeDlg::OnInitDialog() {
  EnableInput(FALSE);
  if (!InitStepDialog()) {
    EnableInput(TRUE);
    return SEL_FAIL(4644, 7300);
  }
  CWnd* values = GetDlgItem(ATTRID_VALUES);
  if (!values) {
    // No heap or list exists yet, so the base's cancel is enough here. Once the heap is being
    // created, failures go through the fail lambda and this class's OnCancel, which also frees the
    // dialog's own data.
    CSelDlg::OnCancel();
    EnableInput(TRUE);
    return SEL_FAIL(4243, 7301);
  }
  m_valueList.Attach(values->m_hWnd);
  if (!FormatControlText(ATTRSTR_CAPTION_FORMAT, m_strDimLongLabel, ATTRID_CAPTION)) {
    CSelDlg::OnCancel();
    EnableInput(TRUE);
    return SEL_FAIL(4511, 7302);
  }
  auto fail = [&](WORD message, WORD location) {
    OnCancel();
    EnableInput(TRUE);
    return SEL_FAIL(message, location);
  };
  // The heap must exist before the combo is filled: filling it selects the first attribute, which
  // leads through OnAttributeChange to FillValueList, and that creates its lists in this heap.
  m_hHeap = DM_HeapCreate(m_hTask, 0);
  if (!m_hHeap) return fail(4483, 7303);
  if (!FillAttributeCombo()) return fail(4373, 7304);
  if (!BuildDescription()) return fail(4374, 7305);
  if (!HasHierarchyControls()) CloseUpDescription(SELID_HIERARCHY_LABEL);
  EnableInput(TRUE);
  return TRUE;
}

BOOL CAttributeDlg::FillAttributeCombo() {
  WORD index = 0;
  if (!m_pSelInfo->GetCurDimension(&index)) return SEL_FAIL(4230, 7410);
  CPtrArray labels;
  if (!m_pSelInfo->GetAttributeLabels(index, labels)) {
    SelFreeTexts(labels);
    return SEL_FAIL(4382, 7411);
  }
  // Labels are added in the model's order, because OnAttributeChange hands the combo's row number
  // to GetAttributeName as the attribute's index.
  for (INT_PTR i = 0; i < labels.GetSize(); ++i) m_attributeCombo.AddString(*static_cast<CString*>(labels.GetAt(i)));
  SelFreeTexts(labels);
  // CB_SETCURSEL sends no CBN_SELCHANGE, so the change handler has to be called by hand below.
  m_attributeCombo.SetCurSel(0);
  // OnAttributeChange returns nothing, so its failure is detected by the error count: 2 before and
  // 3 after means that it pushed an error.
  int errors = EH_GetNumErrors();
  OnAttributeChange();
  if (EH_GetNumErrors() != errors) return SEL_FAIL(4512, 7412);
  return TRUE;
}

// Switches the dialog to the combo's attribute. The new selection is fetched before any old state
// is dropped, so a failure up to that point leaves the former attribute, its lists and its chosen
// values as they were.
void CAttributeDlg::OnAttributeChange() {
  CString remembered = m_strAttributeName;
  EnableInput(FALSE);
  // Turns input back on at every return, including the early ones.
  struct InputOn {
    CAttributeDlg* dlg;
    ~InputOn() { dlg->EnableInput(TRUE); }
  } on{this};
  int row = m_attributeCombo.GetCurSel();
  CString name;
  // CB_ERR is tested before the cast, since -1 would become row 65535 as a WORD.
  if (row == CB_ERR || !m_pSelInfo->GetAttributeName(WORD(row), name)) return (void)SEL_PUSH_ERROR(4377, 7340);
  // Picking the same attribute again must not reset the values the user has chosen.
  if (name == remembered) return;
  DMHANDLE variable = 0, selection = 0;
  if (!m_pSelInfo->GetAttributeSelection(name, &variable, &selection) || !selection) {
    if (selection) DM_ObjDestroy(selection);
    return (void)SEL_PUSH_ERROR(4370, 7341);
  }
  m_strAttributeName = name;
  // The relation variable of an attribute maps the dimension's values to
  // attribute values; it labels the attribute's own values only when it
  // answers for them. Otherwise the list and the description use names.
  DMHANDLE attributeDimension = DMGethDim(m_strAttributeName, m_hTask);
  if (variable) {
    DMHANDLE d = attributeDimension;
    // Only the label of value 1 is asked for; if there is none, the whole variable is dropped and
    // names are used.
    LONG first = 1;
    BSTR probe = DM_IsObj(d) ? DMVectorGetVal(variable, &d, &first, 1) : nullptr;
    if (!probe) variable = 0;
    SysFreeString(probe);
  }
  m_hLabelVariable = variable;
  FreeAttributeLists();
  // The dialog now owns the selection, and FreeAttributeLists destroys it.
  m_hDefaultSelection = selection;
  int length = int(::SendMessage(m_attributeCombo.m_hWnd, CB_GETLBTEXTLEN, WPARAM(row), 0));
  // CB_GETLBTEXTLEN does not count the terminating zero. CB_GETLBTEXT writes it into the string's
  // own terminator: a label of 6 characters fills 6 bytes and the zero lands in the seventh. An
  // error answer of -1 gives an empty label.
  std::string text(length > 0 ? size_t(length) : 0, '\0');
  if (length > 0) ::SendMessage(m_attributeCombo.m_hWnd, CB_GETLBTEXT, WPARAM(row), LPARAM(&text[0]));
  m_strAttributeLabel = text.c_str();
  // These texts belong to the former attribute. They must go before FillValueList, which stores a
  // new array in m_pChosenValues without looking at the old one.
  FreeChosenValues();
  if (!FillValueList()) return (void)SEL_PUSH_ERROR(4378, 7343);
  if (!BuildDescription()) SEL_PUSH_ERROR(4374, 7344);
}

// Loads the value list for the current attribute and marks its first value. Redrawing is off from
// the start and, on success, stays off when this returns: WindowProc turns it on again at
// SLN_FILLED or SLN_FAILED. A failure in here turns it on at once through the fail lambda.
BOOL CAttributeDlg::FillValueList() {
  HWND list = m_valueList.Window();
  ::SendMessage(list, WM_SETREDRAW, FALSE, 0);
  auto fail = [&](WORD message, WORD location) {
    ::SendMessage(list, WM_SETREDRAW, TRUE, 0);
    return SEL_FAIL(message, location);
  };
  RECT client{};
  ::GetClientRect(list, &client);
  LONG width = client.right - client.left;
  if (!m_valueList.SetColumnWidth(width)) return fail(4385, 7440);
  // The extent is twice the visible width, so long texts can be scrolled: a client width of 300
  // gives a column of 300 and an extent of 600.
  if (!m_valueList.SetExtentWidth(2 * width)) return fail(4386, 7441);
  m_hUniverse = DMRunSelection(m_hDefaultSelection, "", "");
  if (!m_hUniverse) return fail(4329, 7443);
  // The first value of the universe becomes the default choice; a negative answer means there is
  // none to take.
  LONG defaultValue = DM_IndexListGetNth(m_hUniverse, 0);
  if (defaultValue < 0) return fail(4127, 7444);
  DMHANDLE attributeDimension = DMGethDim(m_strAttributeName, m_hTask);
  if (!attributeDimension) return fail(4127, 7445);
  m_hMarkedList = DM_IndexListCreate(attributeDimension, DM_IL_DISTINCT, m_hHeap);
  if (!m_hMarkedList) return fail(4127, 7446);
  if (DM_IndexListInsert(m_hMarkedList, 0, defaultValue) != 0) return fail(4127, 7447);
  // The kept selection is a separate copy. It gives OnValuesChanged something to restore if the
  // user clears the list before ever choosing a single value.
  m_hKeptSelection = DM_ObjCopy(m_hMarkedList, m_hHeap);
  if (!m_hKeptSelection) return fail(4127, 7448);

  if (!m_valueList.SetDimension(m_hUniverse)) return fail(4226, 7449);
  if (!m_valueList.SetSelectionStyle(1)) return fail(4227, 7450);
  if (!m_valueList.SetDisplayFlags(3)) return fail(4228, 7451);
  if (!m_valueList.SetMarkedList(m_hMarkedList)) return fail(4228, 7452);
  if (!m_valueList.SetBehaviourFlag(0)) return fail(4254, 7453);
  if (!m_valueList.SetHierarchyMode(0)) return fail(4253, 7454);
  if (!m_valueList.SetTreeStyle(0)) return fail(4255, 7455);
  if (!m_valueList.ShowHierarchy(0)) return fail(4255, 7456);
  if (!m_valueList.SetHierarchyName("NONE")) return fail(4283, 7457);
  if (!m_valueList.SetDimensionName(m_strAttributeLabel)) return fail(4257, 7458);
  if (!m_valueList.SetLabelVariable(m_hLabelVariable)) return fail(4262, 7459);
  LONG count = 0;
  if (!m_pSelInfo->GetValueCount(&count)) return fail(4633, 7460);
  if (!m_valueList.SetValueCount(count)) return fail(4640, 7461);
  if (!m_valueList.SetChoiceMode(1)) return fail(4263, 7462);
  // The list reports to this dialog; WindowProc recognizes its messages by the window handle in
  // wp.
  if (!m_valueList.SetNotifyWindow(m_hWnd)) return fail(4264, 7463);
  if (!m_valueList.EnableNotify(1)) return fail(4269, 7464);
  if (!m_valueList.SetObjectName("DEFAULT")) return fail(4472, 7465);
  if (!m_valueList.SetCurrentIndex(-1)) return fail(4265, 7466);
  if (!m_valueList.ApplySettings()) return fail(4220, 7467);

  // The first chosen value is the marked default value, by label when the
  // attribute's values have labels.
  CString first;
  if (m_hLabelVariable) {
    DMHANDLE d = attributeDimension;
    // Index lists hold numbers from 0, while the calls that fetch a value's text count from 1, so
    // index 0 is asked for as 1.
    LONG number = defaultValue + 1;
    if (!TakeText(DMVectorGetVal(m_hLabelVariable, &d, &number, 0), first)) return fail(4331, 7468);
  } else {
    if (!DM_IsObj(attributeDimension)) return fail(4330, 7469);
    if (!TakeText(DMGetSVN(attributeDimension, defaultValue + 1), first)) return fail(4331, 7470);
  }
  m_pChosenValues = new CPtrArray;
  m_pChosenValues->Add(new CString(first));
  return TRUE;
}

BOOL CAttributeDlg::ChosenTexts(DMHANDLE chosen, LONG count, CPtrArray*& out, WORD labelLocation,
                                WORD dimensionLocation, WORD nameLocation) {
  // The extra slot means data() has a real element behind it even for a count of 0. The resize
  // below drops it again, so 3 values use 4 slots and yield 3 texts.
  std::vector<BSTR> wide(size_t(count) + 1, nullptr);
  if (m_hLabelVariable) {
    LONG n = 0, missing = 0;
    if (!DMVectorGetList(m_hLabelVariable, chosen, &n, &missing, wide.data(), 0)) return SEL_FAIL(4380, labelLocation);
  } else {
    DMHANDLE dimension = DMGethDim(m_strAttributeName, m_hTask);
    if (!DM_IsObj(dimension)) return SEL_FAIL(4330, dimensionLocation);
    if (!DMGetSVNList(dimension, chosen, wide.data())) return SEL_FAIL(4384, nameLocation);
  }
  wide.resize(size_t(count));
  // The array is created only after the texts were fetched, so out is unchanged on failure.
  out = new CPtrArray;
  TakeTexts(wide, *out);
  return TRUE;
}

// Follows a change of the marked values: refreshes the remembered single choice, the chosen texts
// and the description. The list is never left empty; clearing it brings back the last single
// choice.
BOOL CAttributeDlg::OnValuesChanged() {
  if (!m_pEdgeNode) return SEL_FAIL(4134, 7400);
  EnableInput(FALSE);
  struct InputOn {
    CAttributeDlg* dlg;
    ~InputOn() { dlg->EnableInput(TRUE); }
  } on{this};
  DMHANDLE chosen = 0;
  if (!m_valueList.GetSelectedList(&chosen) || !chosen) return SEL_FAIL(4379, 7401);
  struct Destroy {
    // Held by reference because the empty case below replaces chosen with another handle, and the
    // one current at the end must be destroyed. If that copy fails, the handle is 0 and is
    // skipped.
    DMHANDLE& h;
    ~Destroy() {
      if (h) DM_ObjDestroy(h);
    }
  } destroy{chosen};
  LONG count = DM_IndexListGetCount(chosen);
  if (count < 0) return SEL_FAIL(4097, 7402);
  // Only a choice of one value is remembered. Choosing A, then A and B, then nothing brings back
  // A. The new copy is made before the old one is destroyed, so a failed copy keeps the old one.
  if (count == 1) {
    DMHANDLE kept = DM_ObjCopy(chosen, m_hHeap);
    if (!kept) return SEL_FAIL(4127, 7403);
    if (m_hKeptSelection) DM_ObjDestroy(m_hKeptSelection);
    m_hKeptSelection = kept;
  }
  if (count == 0) {
    // The choice never empties: the last one-value choice comes back.
    DM_ObjDestroy(chosen);
    chosen = DM_ObjCopy(m_hKeptSelection, m_hHeap);
    if (!chosen) return SEL_FAIL(4127, 7404);
    if (!m_valueList.SetSelectedList(chosen)) return SEL_FAIL(4365, 7405);
    // The count must match the restored list, since ChosenTexts sizes its array by it.
    count = 1;
  }
  FreeChosenValues();
  // ChosenTexts has already pushed its error, so none is added here.
  if (!ChosenTexts(chosen, count, m_pChosenValues, 7405, 7406, 7407)) return FALSE;
  if (!BuildDescription()) return SEL_FAIL(4374, 7406);
  return TRUE;
}

// Turns the chosen values into the command's joinlines expression. It takes value names even when
// the list shows labels, unlike ChosenTexts, whose texts serve the description.
BOOL CAttributeDlg::BuildValueArgument() {
  // Cleared first, so a failure cannot leave the argument of an earlier choice behind.
  m_strValueArg = "";
  DMHANDLE chosen = 0;
  if (!m_valueList.GetSelectedList(&chosen) || !chosen) return SEL_FAIL(4379, 7430);
  struct Destroy {
    DMHANDLE h;
    ~Destroy() { DM_ObjDestroy(h); }
  } destroy{chosen};
  LONG count = DM_IndexListGetCount(chosen);
  if (count < 0) return SEL_FAIL(4097, 7431);
  std::vector<BSTR> names(size_t(count) + 1, nullptr);
  if (!DMGetSVNList(DMGethDim(m_strAttributeName, m_hTask), chosen, names.data())) return SEL_FAIL(4384, 7432);
  // Every value is followed by the separator, the last one too.
  std::string arg = "joinlines(";
  for (LONG i = 0; i < count; ++i) {
    // Each name is escaped by itself, so a quote inside a value cannot end its literal. Values RED
    // and BLUE give 'RED' and 'BLUE', each followed by the separator; a missing name gives an
    // empty literal.
    arg += "'" + EscapedLiteral(names[size_t(i)] ? names[size_t(i)] : "") + "' - \n";
    SysFreeString(names[size_t(i)]);
  }
  arg += ")";
  m_strValueArg = arg.c_str();
  return TRUE;
}

BOOL CAttributeDlg::BuildDescription() {
  CString hierarchyLabel;
  if (!CurrentHierarchyLabel(m_pSelInfo, hierarchyLabel, &m_desc.hierarchyLabel, 7424)) return FALSE;
  // After a failed attribute change there are no chosen values: the
  // description takes them as none.
  CPtrArray none;
  CPtrArray* chosen = m_pChosenValues ? m_pChosenValues : &none;
  m_desc.verb = m_nVerb;
  m_desc.longLabel = m_strDimLongLabel;
  m_desc.attributeLabel = m_strAttributeLabel;
  m_desc.chosenValues = chosen;
  // The base's level selection goes in as it stands now, so level changes must be recorded before
  // this is called.
  m_desc.allLevels = IsAllLevelsSelected() ? 1 : 0;
  m_desc.selectedLevels = m_pSelectedLevels;
  // The buffer grows with the choice: no values give 1000 bytes, 5 values give 20 * 5 + 1000 =
  // 1100.
  int size = kBytesPerChosenValue * int(chosen->GetSize()) + kDescriptionSize;
  BOOL ok = ShowStepDescription(*this, "_AttributeDescFillBuf@12", &m_desc, size, {7422, 7423, 4383, 7426, 7427});
  m_desc.longLabel = m_desc.attributeLabel = m_desc.hierarchyLabel = nullptr;  // valid during the call only
  m_desc.chosenValues = m_desc.selectedLevels = nullptr;
  return ok;
}

// Builds the call with node, 'ATTRIBUTE', verb, hierarchy, levels, attribute name and values, in
// that order. The level and value arguments are rebuilt from the controls each time, so OK and
// preview both use the current choice.
BOOL CAttributeDlg::BuildCommand() {
  if (!m_pEdgeNode) return SEL_FAIL(4134, 7390);
  CString hierarchy;
  if (!m_pSelInfo->GetHierarchyName(hierarchy)) return SEL_FAIL(4216, 7391);
  if (!BuildLevelArgument()) return SEL_FAIL(4316, 7392);
  if (!BuildValueArgument()) return SEL_FAIL(4381, 7393);
  std::string command = "call QZ_SLLIMIT('" + EscapedLiteral(m_strNodeName) + "', 'ATTRIBUTE', '";
  // Verb 0, SELECT, needs no check. For the others CheckEmptyAdd may answer that the verb is not
  // kept, and the description is then rebuilt. The verb word is looked up only after this, so that
  // it agrees with the m_nVerb the description used.
  if (m_nVerb != 0) {
    BOOL keep = TRUE;
    if (!CheckEmptyAdd(&keep)) return SEL_FAIL(4248, 7394);
    if (!keep && !BuildDescription()) return SEL_FAIL(4374, 7395);
  }
  LPCSTR verb = SelVerbWord(m_nVerb);
  if (!verb) return SEL_FAIL(4309, 7396);
  command += verb;
  // The level and value arguments are finished expressions and go in without quotes; escaping them
  // again would damage their own literals. The plain names are escaped and quoted here.
  command += "', '" + EscapedLiteral(hierarchy) + "', " + std::string(m_strLevelArg) + ", '" +
             EscapedLiteral(m_strAttributeName) + "', " + std::string(m_strValueArg) + ")";
  m_strCommand = command.c_str();
  return TRUE;
}

void CAttributeDlg::OnOK() {
  EnableInput(FALSE);
  if (!BuildCommand()) {
    SEL_PUSH_ERROR(4375, 7310);
    EnableInput(TRUE);
    return;
  }
  CSelDlg::OnOK();
  // The base's OnOK can return without committing. The dialog then stays in use and still needs
  // its heap, lists and chosen texts, so they are freed only after a commit.
  if (m_bCommitted) {
    FreeChosenValues();
    FreeHeap();
  }
  EnableInput(TRUE);
}

void CAttributeDlg::OnCancel() {
  // The dialog's own data goes before the base's cancel; the destructor later finds the handles
  // cleared.
  FreeChosenValues();
  FreeHeap();
  CSelDlg::OnCancel();
}

void CAttributeDlg::OnLevelsChanged() {
  EnableInput(FALSE);
  // The base records the new level selection first, because the description reads it.
  OnLevelSelChange();
  if (!BuildDescription()) SEL_PUSH_ERROR(4374, 7330);
  EnableInput(TRUE);
}

BOOL CAttributeDlg::ONCOMMAND(WORD id, WORD notification) {
  // SELECT, ADD, KEEP, REMOVE.
  static const WORD kVerbLocations[] = {7381, 7351, 7361, 7371};
  // The button's offset from SELID_SELECT is the verb and also the index of the error location, so
  // ADD, offset 1, reports at 7351. The ids must stay consecutive and in the order of the table.
  if (notification == BN_CLICKED && id >= SELID_SELECT && id <= SELID_REMOVE) {
    m_nVerb = id - SELID_SELECT;
    if (!BuildDescription()) SEL_PUSH_ERROR(4374, kVerbLocations[m_nVerb]);
    return TRUE;
  }
  if (notification == BN_CLICKED && id == SELID_PREVIEW) {
    PreviewBuiltCommand([this] { return BuildCommand(); }, 4338, 7450);
    return TRUE;
  }
  if (id == ATTRID_ATTRIBUTES && notification == CBN_SELCHANGE) {
    OnAttributeChange();
    return TRUE;
  }
  if (id == SELID_LEVELS && notification == LBN_SELCHANGE) {
    OnLevelsChanged();
    return TRUE;
  }
  if (id == SELID_LEVELS && notification == LBN_DBLCLK) {
    EnableInput(FALSE);
    // The double-clicked level is taken over before OnOK builds the command from the level
    // selection.
    OnLevelsChanged();
    OnOK();
    EnableInput(TRUE);
    return TRUE;
  }
  if (id == SELID_HIERARCHIES && notification == LBN_SELCHANGE) {
    OnHierarchyChangeDescribed([this] { return BuildDescription(); }, 4374, 7461);
    return TRUE;
  }
  return CSelDlg::ONCOMMAND(id, notification);
}

LRESULT CAttributeDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  // Messages arrive before OnInitDialog has attached the list, so its window is tested first. Only
  // messages carrying that window in wp are treated as the list's; the rest go to the base.
  if (m_valueList.Window() && m_valueList.IsFrom(HWND(wp))) {
    switch (msg) {
      case SLN_CURRENT:
        return OnValuesChanged();
      case SLN_ACTIVATE:
        // Activating a value in the list acts like pressing OK.
        EnableInput(FALSE);
        OnOK();
        EnableInput(TRUE);
        return TRUE;
      // Ends the redraw pause begun in FillValueList, whether the filling worked or not. Turning
      // redraw on does not repaint by itself, hence the invalidation.
      case SLN_FAILED:
      case SLN_FILLED:
        ::SendMessage(m_valueList.Window(), WM_SETREDRAW, TRUE, 0);
        ::InvalidateRect(m_valueList.Window(), nullptr, TRUE);
        return TRUE;
      default:
        break;
    }
  }
  return CSelDlg::WindowProc(msg, wp, lp);
}
