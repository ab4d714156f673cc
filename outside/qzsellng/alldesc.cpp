// AllDescFillBuf: the one-line description of the ALL step.
#include <cstring>
#include <new>
#include <string>

#include "block.h"

namespace {

const char* const kVerbs[] = {"Select", "Add", "Keep", "Remove"};

using qzsellng::CopyCut;
using qzsellng::OneLine;

BOOL Describe(const QZ_ALLDESC_BLOCK* block, LPSTR buffer, INT size) {
  qzsellng::DecodedBlock decoded{"AllDescFillBuf", {{"size", std::to_string(size)}}};
  if (block) {
    decoded.fields.push_back({"verb", std::to_string(block->verb)});
    decoded.fields.push_back({"longLabel", block->longLabel ? block->longLabel : "(none)"});
    decoded.fields.push_back({"hierarchyLabel", block->hierarchyLabel ? block->hierarchyLabel : "(none)"});
  }
  qzsellng::RecordBlock(decoded);
  if (!block || !block->longLabel || !buffer || size < 1 || block->verb < 0 || block->verb > 3) return FALSE;
  std::string text = std::string(kVerbs[block->verb]) + " all ";
  if (block->longLabel[0]) text += OneLine(block->longLabel) + " ";
  text += "values";
  if (block->hierarchyLabel && block->hierarchyLabel[0]) text += " in " + OneLine(block->hierarchyLabel);
  CopyCut(text, buffer, size);
  return TRUE;
}

}  // namespace

extern "C" BOOL AllDescFillBuf(const QZ_ALLDESC_BLOCK* block, LPSTR buffer, INT size) {
  try {
    return Describe(block, buffer, size);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
}
