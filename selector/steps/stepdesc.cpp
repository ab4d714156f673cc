// The description library's fill functions, called by name.
#include "stepdesc.h"

#include <vector>

#include "descfill.h"
#include "selerror.h"
#include "selinfo.h"

// Turns a block of dialog data into readable text through a library export found by name, and
// shows it in the dialog. FillStepDescription only reports how far it got and leaves the text
// untouched on failure. ShowStepDescription turns that result into a pushed error or a stored and
// displayed text.
StepDescResult FillStepDescription(LPCSTR exportName, const void* block, int size, std::string& text) {
  SelDescExport bound(exportName);
  if (!bound.HasLibrary()) return StepDescResult::NoLibrary;
  if (!bound.HasExport()) return StepDescResult::NoExport;
  if (size < 1) return StepDescResult::Failed;
  std::vector<char> buffer(size_t(size), '\0');
  if (!bound.Fill(block, buffer.data(), size)) return StepDescResult::Failed;
  // Ends the text inside the buffer even when the export filled the last byte, so the assignment
  // below cannot read past it.
  buffer[size_t(size) - 1] = '\0';
  text = buffer.data();
  return StepDescResult::Ok;
}

BOOL ShowStepDescription(CSelDlg& dialog, LPCSTR exportName, const void* block, int size,
                         const StepDescLocations& at) {
  std::string text;
  switch (FillStepDescription(exportName, block, size, text)) {
    case StepDescResult::NoLibrary:
      return SEL_FAIL(4311, at.library);
    case StepDescResult::NoExport:
      return SEL_FAIL(4312, at.exportFunction);
    case StepDescResult::Failed:
      return SEL_FAIL(at.failMessage, at.fail);
    case StepDescResult::Ok:
      break;
  }
  dialog.m_strDescription = text.c_str();
  if (!dialog.SetControlTextStr(SELID_DESCRIPTION, dialog.m_strDescription)) return SEL_FAIL(4355, at.shown);
  return TRUE;
}

// On success with a hierarchy, text points into label, so label must outlive text and stay
// unchanged while it is used.
BOOL CurrentHierarchyLabel(CSelInfo* model, CString& label, LPCSTR* text, WORD location) {
  WORD hierarchy = 0;
  model->GetCurHierarchy(&hierarchy);
  *text = nullptr;
  if (hierarchy == 0) return TRUE;
  if (!model->GetHierarchyLabel(label)) return SEL_FAIL(4313, location);
  *text = label;
  return TRUE;
}
