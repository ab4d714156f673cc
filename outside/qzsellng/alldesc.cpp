// AllDescFillBuf: the one-line description of the ALL step.
#include <string>

#include "block.h"
#include "desctext.h"

namespace {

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
  if (!block || qzsellng::Refused(block->verb, block->longLabel, buffer, size)) return FALSE;
  std::string text = std::string(qzsellng::kVerbWords[block->verb]) + " all ";
  if (block->longLabel[0]) text += OneLine(block->longLabel) + " ";
  text += "values";
  if (block->hierarchyLabel && block->hierarchyLabel[0]) text += " in " + OneLine(block->hierarchyLabel);
  CopyCut(text, buffer, size);
  return TRUE;
}

}  // namespace

extern "C" BOOL AllDescFillBuf(const QZ_ALLDESC_BLOCK* block, LPSTR buffer, INT size) {
  return qzsellng::NoThrow([&] { return Describe(block, buffer, size); });
}
