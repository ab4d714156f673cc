// The selector toolbar's step buttons and the applicability of a step.
#include "seltoolbar.h"

// Answers two questions for a pressed button: which table entry belongs to its step bit, by an
// exact match on the whole value, and whether the step suits a dimension, by testing the
// dimension-free steps first, then the measure rule, then the counts and flags.
const SelToolbarButton* SelToolbarButtonOf(DWORD step) {
  for (const SelToolbarButton& button : g_selToolbarButtons)
    if (button.step == step) return &button;
  return nullptr;
}

BOOL SelToolbarStepAlwaysApplies(DWORD step) {
  switch (step) {
    case 0x0001:
    case 0x0004:
    case 0x0080:
    case 0x0800:
    case 0x8000:
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL SelToolbarStepApplies(DWORD step, const SelDimensionTraits& d) {
  if (SelToolbarStepAlwaysApplies(step)) return TRUE;
  // The measure dimension has only its measures step.
  if (d.measure) return step == 0x4000;
  switch (step) {
    case 0x0010:
    case 0x1000:
      return TRUE;
    case 0x0008:
      return d.attributes > 0;
    case 0x0400:
      return d.savedSelections > 0;
    case 0x0020:
      return d.hierarchies > 0;
    case 0x0040:
      // A dimension with hierarchies = 2 but hierarchical FALSE passes 0x0020 and fails here.
      return d.hierarchies > 0 && d.hierarchical;
    case 0x0200:
      return d.hierarchies > 0 && d.hierarchical && d.time;
    default:
      return FALSE;
  }
}
