// Filling a step's description through the description library: the
// library is found by name for each use and given back on every path.
#pragma once

#include <string>

#include "seldlg.h"

enum class StepDescResult { Ok, NoLibrary, NoExport, Failed };

// Calls the export `exportName`(block, buffer, size) of QZSELLNG with a
// buffer of `size` bytes; on success `text` holds the description.
StepDescResult FillStepDescription(LPCSTR exportName, const void* block, int size, std::string& text);

// Where a dialog's description builder pushes its failures: no library
// (4311), no export (4312), the fill failed (its own message), the text
// not shown in control 107 (4355).
struct StepDescLocations {
  WORD library, exportFunction;
  WORD failMessage, fail;
  WORD shown;
};
// Fills the description, keeps it as the dialog's description text and
// shows it in control 107.
BOOL ShowStepDescription(CSelDlg& dialog, LPCSTR exportName, const void* block, int size,
                         const StepDescLocations& at);

// The current hierarchy's label into `label` and `text` (nullptr without a
// hierarchy); a label that cannot be read pushes (4313, location).
BOOL CurrentHierarchyLabel(CSelInfo* model, CString& label, LPCSTR* text, WORD location);
