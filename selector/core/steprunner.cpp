// The step runner of the selection model.
#include "steprunner.h"

#include "dimension.h"
#include "selectorapp.h"
#include "selerror.h"
#include "selinfo_util.h"

using namespace selinfo;

namespace {

// The kinds a selector can be asked to run; preview and save selection are
// opened only by other dialogs.
bool IsStorableKind(DWORD kind) {
  switch (kind) {
    case SELSTEP_MAIN: case SELSTEP_COMPACT: case SELSTEP_ALL: case SELSTEP_ATTRIBUTE:
    case SELSTEP_EXCEPTION: case SELSTEP_FAMILY: case SELSTEP_LEVEL: case SELSTEP_MATCH:
    case SELSTEP_RANGE: case SELSTEP_SAVED: case SELSTEP_SORT: case SELSTEP_TOPBOTTOM:
    case SELSTEP_MEASURES: case SELSTEP_LIST:
      return true;
    default:
      return false;
  }
}

// Dialogs that act on the caller's node itself, never on a working copy:
// the preview shows a scratch node it is given, and saving reads the node.
bool WorksOnCallersNode(DWORD kind) { return kind == SELSTEP_PREVIEW || kind == SELSTEP_SAVE; }

// The working copy of an edited node and its interface, released on every
// way out of the run.
struct WorkingCopy {
  IQzObject* node = nullptr;
  IQzEdgeNode* edge = nullptr;
  ~WorkingCopy() {
    if (edge) edge->RELEASE();
    if (node) node->RELEASE();
  }
};

}  // namespace

BOOL CSelInfo::SetStepKind(DWORD kind) {
  if (!IsStorableKind(kind)) return SEL_FAIL(4140, 70);
  m_dwStepKind = kind;
  return TRUE;
}

BOOL CSelInfo::GetAvailableSteps(DWORD* mask) {
  if (mask) *mask = 0;
  CDimension* dim = nullptr;
  if (!GetDimension(m_nCurDimension, &dim)) return SEL_FAIL(4142, 460);
  WORD hierarchies = 0, attributes = 0, saved = 0, measures = 0;
  LONG time = 0, measure = 0;
  if (!dim->GetHierarchyCount(&hierarchies) || hierarchies == 0) return SEL_FAIL(4149, 461);
  if (!dim->GetAttributeCount(&attributes)) return SEL_FAIL(4439, 462);
  const bool hierarchical = dim->IsHierarchical() != FALSE;
  if (!dim->IsTimeDimension(&time)) return SEL_FAIL(4148, 463);
  if (!dim->IsMeasureDimension(&measure)) return SEL_FAIL(4147, 464);
  if (!dim->GetSavedSelectionCount(&saved)) return SEL_FAIL(4582, 465);
  saved = SavedCount(dim);  // with the ones this run filed or deleted
  if (measure) {
    measures = 0;
  } else if (!dim->GetRelatedMeasureCount(&measures)) {
    return SEL_FAIL(4632, 466);
  }

  const DWORD enabled = m_dwEnabledSteps;
  DWORD out = enabled & (SELSTEP_LIST | SELSTEP_ALL | SELSTEP_MATCH | SELSTEP_SORT);
  if (saved) out |= enabled & SELSTEP_SAVED;
  if (!measure) {
    if (measures) out |= enabled & (SELSTEP_EXCEPTION | SELSTEP_TOPBOTTOM);
    if (attributes) out |= enabled & SELSTEP_ATTRIBUTE;
    if (hierarchies > 1) {
      out |= enabled & SELSTEP_FAMILY;
      if (hierarchical) {
        out |= enabled & SELSTEP_LEVEL;
        if (time) out |= enabled & SELSTEP_RANGE;
      }
    }
  } else {
    out |= enabled & SELSTEP_MEASURES;
  }
  if (mask) *mask = out;
  return TRUE;
}

BOOL CSelInfo::RunStoredKind() {
  if (!m_pVisibleList || !m_pHiddenList) return SEL_FAIL(4133, 420);
  if (!RunStep(m_dwStepKind, TRUE, nullptr, nullptr)) return SEL_FAIL(4159, 421);
  return TRUE;
}

BOOL CSelInfo::RunStep(DWORD kind, BOOL newStep, IQzObject* node, IQzEdgeNode* edge) {
  // The errors of a dialog show when it closes; what is pending shows now.
  SelShowErrors(m_hTask);
  auto failShown = [this](WORD message, WORD location) {
    SEL_PUSH_ERROR(message, location);
    SelShowErrors(m_hTask);
    return FALSE;
  };
  if (!m_pVisibleList) return failShown(4133, 430);
  if (!newStep && (!node || !edge)) return failShown(4133, 431);
  if (newStep && (node || edge)) return failShown(4098, 432);
  // The main selector window is only ever opened as a new step.
  if (!newStep && kind == SELSTEP_MAIN) return failShown(4098, 433);

  const bool onCopy = !newStep && !WorksOnCallersNode(kind);
  WorkingCopy copy;
  if (onCopy) {
    if (kind == SELSTEP_FAMILY || kind == SELSTEP_LIST) {
      copy.node = edge->CLONE(nullptr);
    } else if (!node->DERIVE(nullptr, &copy.node)) {
      copy.node = nullptr;
    }
    if (!copy.node) return failShown(4168, 433);
    copy.edge = NodeInterface(copy.node);
    if (!copy.edge) return failShown(4194, 434);
  }

  AfxSetResourceHandle(SelResources().GetHandle());
  BOOL result = FALSE;
  if (kind == SELSTEP_MEASURES) {
    // No dialog of this library: the data dictionary chooses the measures.
    // These failures stay on the stack for the caller.
    if (!m_pApplication) return SEL_FAIL(4133, 434);
    IQzObject* dictionaryObject = nullptr;
    if (!m_pApplication->GETDICTIONARY(&dictionaryObject) || !dictionaryObject) return SEL_FAIL(4133, 435);
    IQzDictionary* dictionary = Query<IQzDictionary>(dictionaryObject, IID_IQzDictionary);
    if (!dictionary) return SEL_FAIL(4194, 436);
    CString databases, first;
    GetDatabaseNames(databases, first);
    result = dictionary->CHOOSEMEASURES(1, first) != 0;
    dictionary->RELEASE();
    SetResult(result);
  } else {
    const StepKind* row = FindStepKind(kind);
    std::unique_ptr<CQzStdDialog> dialog;
    if (row && row->make) {
      StepDialogArgs args;
      args.model = this;
      args.newStep = newStep;
      if (onCopy) {
        args.node = copy.node;
        args.edge = copy.edge;
      } else if (!newStep) {
        args.node = node;
        args.edge = edge;
      }
      dialog = row->make(args);
    }
    if (!dialog) return failShown(4138, 438);
    INT_PTR answer = dialog->DOMODAL(row->helpId);
    result = answer == IDOK;
    SetResult(result);
    dialog.reset();
    // A dialog that could not be shown was not cancelled by anyone.
    if (answer == -1) return failShown(4138, 437);
  }

  if (onCopy) {
    if (!m_pApplication) return SEL_FAIL(4133, 439);
    m_pApplication->ENABLEINPUT(FALSE);
    if (result && !edge->TAKESELECTION(copy.node, 0)) {
      m_pApplication->ENABLEINPUT(TRUE);
      return SEL_FAIL(4205, 440);
    }
    m_pApplication->ENABLEINPUT(TRUE);
  }
  SelShowErrors(m_hTask);
  return TRUE;
}
