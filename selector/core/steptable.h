// The step kinds of the selector: one row per kind with the dialog template,
// the help id and the maker of its dialog. The step runner builds dialogs
// only through this table, so a new step dialog adds one row.
#pragma once

#include <memory>

#include "qzstddlg.h"

class CSelInfo;
struct IQzObject;
struct IQzEdgeNode;

// What every step dialog is made with.
struct StepDialogArgs {
  CSelInfo* model = nullptr;
  BOOL newStep = FALSE;
  IQzObject* node = nullptr;     // borrowed; none for a new step
  IQzEdgeNode* edge = nullptr;   // borrowed; none for a new step
  CWnd* parent = nullptr;
};
using StepDialogMaker = std::unique_ptr<CQzStdDialog> (*)(const StepDialogArgs&);

struct StepKind {
  DWORD bit;
  WORD templateId;
  DWORD helpId;
  StepDialogMaker make;  // nullptr: no dialog of this kind in the library
};

// Step bits.
inline constexpr DWORD SELSTEP_MAIN = 0x0001;
inline constexpr DWORD SELSTEP_COMPACT = 0x0002;
inline constexpr DWORD SELSTEP_ALL = 0x0004;
inline constexpr DWORD SELSTEP_ATTRIBUTE = 0x0008;
inline constexpr DWORD SELSTEP_EXCEPTION = 0x0010;
inline constexpr DWORD SELSTEP_FAMILY = 0x0020;
inline constexpr DWORD SELSTEP_LEVEL = 0x0040;
inline constexpr DWORD SELSTEP_MATCH = 0x0080;
inline constexpr DWORD SELSTEP_PREVIEW = 0x0100;
inline constexpr DWORD SELSTEP_RANGE = 0x0200;
inline constexpr DWORD SELSTEP_SAVED = 0x0400;
inline constexpr DWORD SELSTEP_SORT = 0x0800;
inline constexpr DWORD SELSTEP_TOPBOTTOM = 0x1000;
inline constexpr DWORD SELSTEP_MEASURES = 0x4000;
inline constexpr DWORD SELSTEP_LIST = 0x8000;
inline constexpr DWORD SELSTEP_SAVE = 0x10000;

// The row of a step bit, nullptr for a bit that is no kind. The maker is
// the one tests put in place, else the library's own.
const StepKind* FindStepKind(DWORD bit);
// Tests put a dialog of their own in place for a kind; nullptr gives the
// kind back its own maker.
void SetStepDialogMakerForTests(DWORD bit, StepDialogMaker maker);
