// The description library's fill functions, called by name.
#include "stepdesc.h"

#include <vector>

#include "selerror.h"
#include "selinfo.h"

BOOL ShowStepDescription(CSelDlg& dialog, LPCSTR exportName, const void* block, int size,
                         const StepDescLocations& at) {
  CSelDescLibrary bound;
  if (!bound.Bind(exportName, at.library, at.exportFunction)) return FALSE;
  if (size < 1) return SEL_FAIL(at.failMessage, at.fail);
  std::vector<char> buffer(size_t(size), '\0');
  if (!bound.As<int (*)(const void*, LPSTR, int)>()(block, buffer.data(), size)) return SEL_FAIL(at.failMessage, at.fail);
  buffer[size_t(size) - 1] = '\0';
  dialog.m_strDescription = buffer.data();
  if (!dialog.SetControlTextStr(SELID_DESCRIPTION, dialog.m_strDescription)) return SEL_FAIL(4355, at.shown);
  return TRUE;
}

BOOL CurrentHierarchyLabel(CSelInfo* model, CString& label, LPCSTR* text, WORD location) {
  WORD hierarchy = 0;
  model->GetCurHierarchy(&hierarchy);
  *text = nullptr;
  if (hierarchy == 0) return TRUE;
  if (!model->GetHierarchyLabel(label)) return SEL_FAIL(4313, location);
  *text = label;
  return TRUE;
}
