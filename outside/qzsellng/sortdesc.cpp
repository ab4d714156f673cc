// SortDescFillBuf: the one-line description of the SORT step.
#include <new>
#include <string>
#include <vector>

#include "block.h"

namespace {

using qzsellng::ArrayTexts;
using qzsellng::CopyCut;
using qzsellng::JoinBars;
using qzsellng::OneLine;

std::string Text(const char* t) { return t ? t : "(none)"; }

// What a description code says after "Sort <label> values": codes go in
// pairs, ascending then descending, for kinds 0, 1, 2, 4/5 and 6.
const char* const kOrders[] = {"by name, A to Z",         "by name, Z to A",
                               "in dimension order",      "in reverse dimension order",
                               "by",                      "by",
                               "by hierarchy, top down",  "by hierarchy, bottom up",
                               "by time, earliest first", "by time, latest first",
                               "in the order given"};
const char* const kLabelKinds[] = {"long labels", "short labels", "value names"};

BOOL Describe(const QZ_SORTDESC_BLOCK* b, LPSTR buffer, INT size) {
  qzsellng::DecodedBlock decoded{"SortDescFillBuf", {{"size", std::to_string(size)}}};
  std::vector<std::string> values, dimensions;
  if (b) {
    values = ArrayTexts(b->valueLabels);
    dimensions = ArrayTexts(b->dimensionLabels);
    // In the block's own order: the value labels come before the dimension
    // labels.
    decoded.fields = {{"size", std::to_string(size)},
                      {"kind", std::to_string(b->kind)},
                      {"code", std::to_string(b->code)},
                      {"longLabel", Text(b->longLabel)},
                      {"hierarchyLabel", Text(b->hierarchyLabel)},
                      {"labelKind", std::to_string(b->labelKind)},
                      {"measureLabel", Text(b->measureLabel)},
                      {"valueLabels", b->valueLabels ? JoinBars(values) : "(none)"},
                      {"dimensionLabels", b->dimensionLabels ? JoinBars(dimensions) : "(none)"}};
  }
  qzsellng::RecordBlock(decoded);
  if (!b || !buffer || size < 1 || !b->longLabel || b->kind < 0 || b->kind > 6 || b->code < 0 || b->code > 10)
    return FALSE;
  std::string text = "Sort " + OneLine(b->longLabel) + " values " + kOrders[b->code];
  if (b->code == 4 || b->code == 5) {
    text += " " + (b->measureLabel ? OneLine(b->measureLabel) : std::string("a measure"));
    for (size_t i = 0; i < values.size(); ++i) {
      text += i ? ", " : " with ";
      text += (i < dimensions.size() ? dimensions[i] : std::string()) + " = " + values[i];
    }
    text += b->code == 4 ? ", lowest first" : ", highest first";
  }
  if (b->code == 0 || b->code == 1)
    if (b->labelKind >= 0 && b->labelKind <= 2) text += std::string(" of the ") + kLabelKinds[b->labelKind];
  if (b->hierarchyLabel && b->hierarchyLabel[0]) text += " in " + OneLine(b->hierarchyLabel);
  CopyCut(text, buffer, size);
  return TRUE;
}

}  // namespace

extern "C" BOOL SortDescFillBuf(const QZ_SORTDESC_BLOCK* block, LPSTR buffer, INT size) {
  try {
    return Describe(block, buffer, size);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
}
