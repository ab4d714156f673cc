// ExceptionDescFillBuf: the one-line description of the EXCEPTION step.
#include <new>
#include <string>
#include <vector>

#include "block.h"

namespace {

const char* const kVerbs[] = {"Select", "Add", "Keep", "Remove"};
// The numeric operators by row: EQ LE GE NE BT GT OS LT.
const char* const kOperators[] = {"equal to", "at most", "at least", "not equal to",
                                  "between",  "above",   "outside",  "below"};
const char* const kComparisons[] = {"below", "above"};

using qzsellng::ArrayTexts;
using qzsellng::CopyCut;
using qzsellng::JoinBars;
using qzsellng::OneLine;

std::string Text(const char* t) { return t ? t : "(none)"; }

BOOL Describe(const QZ_EXCDESC_BLOCK* b, LPSTR buffer, INT size) {
  qzsellng::DecodedBlock decoded{"ExceptionDescFillBuf", {{"size", std::to_string(size)}}};
  std::vector<std::string> dimensions, values, levels;
  if (b) {
    dimensions = ArrayTexts(b->dimensionLabels);
    values = ArrayTexts(b->valueLabels);
    levels = ArrayTexts(b->selectedLevels);
    // In the block's own order: the dimension labels come before the value
    // labels.
    decoded.fields = {{"size", std::to_string(size)},
                      {"verb", std::to_string(b->verb)},
                      {"longLabel", Text(b->longLabel)},
                      {"hierarchyLabel", Text(b->hierarchyLabel)},
                      {"comparison", std::to_string(b->comparison)},
                      {"dropMissing", std::to_string(b->dropMissing)},
                      {"test", std::to_string(b->test)},
                      {"measureLabel", Text(b->measureLabel)},
                      {"dimensionLabels", b->dimensionLabels ? JoinBars(dimensions) : "(none)"},
                      {"valueLabels", b->valueLabels ? JoinBars(values) : "(none)"},
                      {"allLevels", std::to_string(b->allLevels)},
                      {"selectedLevels", b->selectedLevels ? JoinBars(levels) : "(none)"},
                      {"part", std::to_string(b->part)},
                      {"compareLabel", Text(b->compareLabel)},
                      {"percent", std::to_string(b->percent)},
                      {"count", Text(b->count)},
                      {"first", Text(b->first)},
                      {"second", Text(b->second)}};
  }
  qzsellng::RecordBlock(decoded);
  if (!b || !buffer || size < 1 || b->verb < 0 || b->verb > 3 || !b->longLabel || !b->measureLabel) return FALSE;
  std::string measure = OneLine(b->measureLabel);
  for (size_t i = 0; i < values.size(); ++i) {
    measure += i ? ", " : " with ";
    measure += (i < dimensions.size() ? dimensions[i] : std::string()) + " = " + values[i];
  }
  std::string text = std::string(kVerbs[b->verb]) + " " + OneLine(b->longLabel) + " values where ";
  if (b->test == 0) {
    if (b->comparison < 0 || b->comparison > 7 || !b->first) return FALSE;
    bool range = b->comparison == 4 || b->comparison == 6;
    if (range && !b->second) return FALSE;
    text += measure + " is " + kOperators[b->comparison] + " " + OneLine(b->first);
    if (range) text += " and " + OneLine(b->second);
  } else if (b->test == 1) {
    if (b->comparison < 0 || b->comparison > 1 || b->part < 0 || b->part > 2 || !b->count || !b->compareLabel)
      return FALSE;
    std::string other = OneLine(b->compareLabel);
    auto bound = [&](const std::string& base) {
      return b->percent ? OneLine(b->count) + "% of " + base : base + " plus " + OneLine(b->count);
    };
    const char* word = kComparisons[b->comparison];
    if (b->part != 1) text += measure + " is " + word + " " + bound(other);
    if (b->part == 2) text += " and ";
    if (b->part != 0) text += other + " is " + word + " " + bound(measure);
  } else {
    return FALSE;
  }
  if (b->hierarchyLabel && b->hierarchyLabel[0]) text += " in " + OneLine(b->hierarchyLabel);
  if (!b->allLevels && !levels.empty()) {
    text += levels.size() == 1 ? " at level " : " at levels ";
    for (size_t i = 0; i < levels.size(); ++i) text += (i ? ", " : "") + levels[i];
  }
  if (b->dropMissing) text += ", values without data left out";
  CopyCut(text, buffer, size);
  return TRUE;
}

}  // namespace

extern "C" BOOL ExceptionDescFillBuf(const QZ_EXCDESC_BLOCK* block, LPSTR buffer, INT size) {
  try {
    return Describe(block, buffer, size);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
}
