// The selector toolbar's step table and whether a step applies to a
// dimension, by its traits.
#include <gtest/gtest.h>

#include <set>

#include "seltoolbar.h"

namespace {

TEST(SelToolbarSteps, EveryStepHasOneButtonOneImageAndTheMaskOrderLeavesOutTheMainButton) {
  std::set<WORD> images, strings;
  for (const SelToolbarButton& b : g_selToolbarButtons) {
    images.insert(b.image);
    strings.insert(b.stringBase);
    // Comparing addresses proves that each step is unique, since a repeated step would make the
    // lookup return the same row for both.
    EXPECT_EQ(SelToolbarButtonOf(b.step), &b);
  }
  EXPECT_EQ(images.size(), 12u);
  // Twelve different unsigned numbers with 11 as the largest can only be 0 to 11, so the image
  // strip has no gaps.
  EXPECT_EQ(*images.rbegin(), 11);
  EXPECT_EQ(strings.size(), 12u);
  EXPECT_EQ(SelToolbarButtonOf(0x0002), nullptr);
  EXPECT_EQ(SelToolbarButtonOf(0x4000), nullptr);
  std::set<DWORD> masked(std::begin(g_selToolbarMaskOrder), std::end(g_selToolbarMaskOrder));
  EXPECT_EQ(masked.size(), 11u);
  // The mask order holds the 12 steps less 0x0001, which leaves 11, and the loop below shows that
  // each has a button.
  EXPECT_EQ(masked.count(0x0001), 0u);
  for (DWORD step : masked) EXPECT_NE(SelToolbarButtonOf(step), nullptr) << step;
}

TEST(SelToolbarSteps, ApplicabilityByDimensionTraits) {
  SelDimensionTraits flat{};                                      // no hierarchy, attribute or saved selection
  SelDimensionTraits product{2, 1, FALSE, FALSE, FALSE, 2};       // hierarchies, not hierarchical
  SelDimensionTraits tree{1, 0, TRUE, FALSE, FALSE, 0};           // hierarchical
  SelDimensionTraits time{1, 0, TRUE, TRUE, FALSE, 0};            // hierarchical time
  SelDimensionTraits flatTime{0, 0, TRUE, TRUE, FALSE, 0};        // time without a hierarchy
  SelDimensionTraits measure{1, 1, TRUE, TRUE, TRUE, 1};
  struct Row {
    DWORD step;
    bool flat, product, tree, time, flatTime, measure;
  } rows[] = {
      {0x0001, 1, 1, 1, 1, 1, 1}, {0x0004, 1, 1, 1, 1, 1, 1}, {0x8000, 1, 1, 1, 1, 1, 1},
      {0x0080, 1, 1, 1, 1, 1, 1}, {0x0800, 1, 1, 1, 1, 1, 1}, {0x0010, 1, 1, 1, 1, 1, 0},
      {0x1000, 1, 1, 1, 1, 1, 0}, {0x0008, 0, 1, 0, 0, 0, 0}, {0x0400, 0, 1, 0, 0, 0, 0},
      {0x0020, 0, 1, 1, 1, 0, 0}, {0x0040, 0, 0, 1, 1, 0, 0}, {0x0200, 0, 0, 0, 1, 0, 0},
      {0x4000, 0, 0, 0, 0, 0, 1}, {0x0002, 0, 0, 0, 0, 0, 0}, {0x0100, 0, 0, 0, 0, 0, 0},
  };
  // Each row checks one step against all six dimensions. Step 0x0200 needs both time and a
  // hierarchy, so flatTime is refused. The measure dimension refuses 0x0020 and 0x0040 although
  // its traits include a hierarchy, and it alone takes 0x4000, a step that has no button in the
  // table.
  for (const Row& r : rows) {
    EXPECT_EQ(SelToolbarStepApplies(r.step, flat) != 0, r.flat) << std::hex << r.step;
    EXPECT_EQ(SelToolbarStepApplies(r.step, product) != 0, r.product) << std::hex << r.step;
    EXPECT_EQ(SelToolbarStepApplies(r.step, tree) != 0, r.tree) << std::hex << r.step;
    EXPECT_EQ(SelToolbarStepApplies(r.step, time) != 0, r.time) << std::hex << r.step;
    EXPECT_EQ(SelToolbarStepApplies(r.step, flatTime) != 0, r.flatTime) << std::hex << r.step;
    EXPECT_EQ(SelToolbarStepApplies(r.step, measure) != 0, r.measure) << std::hex << r.step;
  }
}

}  // namespace
