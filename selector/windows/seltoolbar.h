// The step buttons of the SELECTORTOOLBAR object and the rule that decides
// whether a pressed step applies to a dimension. The toolbar object itself
// (CSelectorToolBar) builds on these.
#pragma once

#include "classlib.h"

// One step button: control id (the step bit), the resource string with its
// label (base + 1 is its tip, base + 2 its status-line text) and its image
// in the button strips 500 and 510.
struct SelToolbarButton {
  DWORD step;
  WORD stringBase;
  WORD image;
};

// In the order the buttons are added; the main-selector button comes first.
inline constexpr SelToolbarButton g_selToolbarButtons[12] = {
    {0x0001, 520, 6},  {0x0004, 540, 0},  {0x8000, 530, 5}, {0x0080, 560, 7},
    {0x0040, 550, 4},  {0x0020, 580, 3},  {0x0008, 590, 1}, {0x0010, 570, 2},
    {0x1000, 600, 11}, {0x0200, 610, 8},  {0x0400, 620, 9}, {0x0800, 630, 10},
};
// The buttons a write of the shown or enabled mask shows, hides, enables or
// disables, in this order; the main-selector button is never touched.
inline constexpr DWORD g_selToolbarMaskOrder[11] = {0x8000, 0x0004, 0x0040, 0x0020, 0x0008, 0x0080,
                                                   0x0200, 0x0010, 0x1000, 0x0400, 0x0800};
// The strips and the member-definition resource of the toolbar.
inline constexpr WORD SELTB_DEFAULT_STRIP = 500;
inline constexpr WORD SELTB_SIZED_STRIP = 510;
inline constexpr WORD SELTB_MEMBERS = 5001;
inline constexpr WORD SELTB_NOT_APPLICABLE = 2352;

// The button of a step bit, nullptr for a bit that has none.
const SelToolbarButton* SelToolbarButtonOf(DWORD step);

// What the applicability of a step needs to know of a dimension.
struct SelDimensionTraits {
  WORD hierarchies = 0;  // hierarchy count, the "none" entry not counted
  WORD attributes = 0;
  BOOL hierarchical = FALSE;
  BOOL time = FALSE;
  BOOL measure = FALSE;
  WORD savedSelections = 0;
};

// Steps that need no dimension record: they always apply.
BOOL SelToolbarStepAlwaysApplies(DWORD step);
// Whether the step applies to a dimension with these traits.
BOOL SelToolbarStepApplies(DWORD step, const SelDimensionTraits& dimension);
