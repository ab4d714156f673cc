// The table of step kinds.
#include "steptable.h"

#include <map>

#include "alldlg.h"
#include "attributedlg.h"
#include "exceptiondlg.h"
#include "familydlg.h"
#include "leveldlg.h"
#include "listdlg.h"
#include "maindlg.h"
#include "matchdlg.h"
#include "minidlg.h"
#include "previewdlg.h"
#include "rangedlg.h"
#include "saveddlg.h"
#include "sortdlg.h"
#include "savedlg.h"
#include "topbottomdlg.h"

namespace {

// Bit, dialog template, help id, dialog maker.
StepKind g_kinds[] = {
    {SELSTEP_MAIN, 130, 2401, MakeMainDialog},
    {SELSTEP_COMPACT, 340, 2413, MakeCompactDialog},
    {SELSTEP_ALL, 150, 2404, MakeAllDialog},
    {SELSTEP_ATTRIBUTE, 200, 2407, MakeAttributeDialog},
    {SELSTEP_EXCEPTION, 210, 2409, MakeExceptionDialog},
    {SELSTEP_FAMILY, 270, 2406, MakeFamilyDialog},
    {SELSTEP_LEVEL, 190, 2405, MakeLevelDialog},
    {SELSTEP_MATCH, 310, 2408, MakeMatchDialog},
    {SELSTEP_PREVIEW, 281, 2403, MakePreviewDialog},
    {SELSTEP_RANGE, 320, 2412, MakeRangeDialog},
    {SELSTEP_SAVED, 430, 2424, MakeSavedDialog},
    {SELSTEP_SORT, 170, 2402, MakeSortDialog},
    {SELSTEP_TOPBOTTOM, 240, 2410, MakeTopBottomDialog},
    {SELSTEP_LIST, 160, 2423, MakeListDialog},
    {SELSTEP_SAVE, 149, 2417, MakeSaveDialog},
};

// The map is built on the first call, so a test can set a row during static initialization without
// depending on the order of source files.
std::map<DWORD, StepKind>& TestRows() {
  static std::map<DWORD, StepKind> rows;
  return rows;
}

}  // namespace

// Test rows are searched first, so they hide the library's row for the same bit. The match is by
// equality: a mask of two kinds such as 0x0005 finds nothing, and neither does 0x4000, which has
// no row. A pointer to a test row dies when that bit is set again.
const StepKind* FindStepKind(DWORD bit) {
  auto test = TestRows().find(bit);
  if (test != TestRows().end()) return &test->second;
  for (const StepKind& kind : g_kinds)
    if (kind.bit == bit) return &kind;
  return nullptr;
}

void SetStepDialogMakerForTests(DWORD bit, StepDialogMaker maker) {
  // Erasing first makes nullptr restore the library's maker.
  TestRows().erase(bit);
  if (!maker) return;
  for (const StepKind& kind : g_kinds)
    if (kind.bit == bit) {
      // The copy keeps the template and help id; only the maker differs.
      StepKind row = kind;
      row.make = maker;
      TestRows()[bit] = row;
    }
}
