// RangeDescFillBuf: the one-line description of the RANGE step.
#include <new>
#include <string>

#include "block.h"

namespace {

using qzsellng::FieldText;
using qzsellng::OneLine;

BOOL Describe(const QZ_RANGEDESC_BLOCK* block, LPSTR buffer, INT size) {
  qzsellng::DecodedBlock decoded{"RangeDescFillBuf", {{"size", std::to_string(size)}}};
  if (block) {
    decoded.fields = {{"size", std::to_string(size)},
                      {"verb", std::to_string(block->verb)},
                      {"dimensionLabel", FieldText(block->dimensionLabel)},
                      {"hierarchyLabel", FieldText(block->hierarchyLabel)},
                      {"kind", std::to_string(block->kind)},
                      {"count", std::to_string(block->count)},
                      {"startLabel", FieldText(block->startLabel)},
                      {"endLabel", FieldText(block->endLabel)},
                      {"levelLabel", FieldText(block->levelLabel)}};
  }
  qzsellng::RecordBlock(decoded);
  if (!block || !block->dimensionLabel || !block->levelLabel || !buffer || size < 1 ||
      !qzsellng::VerbWord(block->verb) || block->kind < 0 || block->kind > 2)
    return FALSE;
  if (block->kind != 0 && (!block->startLabel || !block->endLabel)) return FALSE;
  std::string dimension = block->dimensionLabel[0] ? OneLine(block->dimensionLabel) + " " : "";
  std::string text = std::string(qzsellng::VerbWord(block->verb)) + " ";
  if (block->kind == 0) {
    text += "the latest " + std::to_string(block->count) + " " + dimension + (block->count == 1 ? "value" : "values");
  } else {
    text += dimension + "values from " + OneLine(block->startLabel) + " to " +
            (block->kind == 1 ? "the last, " : "") + OneLine(block->endLabel);
  }
  text += " on level " + OneLine(block->levelLabel);
  if (block->hierarchyLabel && block->hierarchyLabel[0]) text += " of " + OneLine(block->hierarchyLabel);
  qzsellng::CopyCut(text, buffer, size);
  return TRUE;
}

}  // namespace

extern "C" BOOL RangeDescFillBuf(const QZ_RANGEDESC_BLOCK* block, LPSTR buffer, INT size) {
  try {
    return Describe(block, buffer, size);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
}
