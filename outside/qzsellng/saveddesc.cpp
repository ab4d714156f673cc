// SavedDescFillBuf: the one-line description of the SAVED step.
#include <new>
#include <string>

#include "block.h"

namespace {

using qzsellng::FieldText;
using qzsellng::OneLine;

BOOL Describe(const QZ_SAVEDDESC_BLOCK* block, LPSTR buffer, INT size) {
  qzsellng::DecodedBlock decoded{"SavedDescFillBuf", {{"size", std::to_string(size)}}};
  if (block) {
    decoded.fields = {{"size", std::to_string(size)},
                      {"verb", std::to_string(block->verb)},
                      {"longLabel", FieldText(block->longLabel)},
                      {"selectionText", FieldText(block->selectionText)}};
  }
  qzsellng::RecordBlock(decoded);
  if (!block || !block->longLabel || !block->selectionText || !buffer || size < 1 || !qzsellng::VerbWord(block->verb))
    return FALSE;
  std::string text = std::string(qzsellng::VerbWord(block->verb)) + " ";
  if (block->longLabel[0]) text += OneLine(block->longLabel) + " ";
  text += "values of the saved selection \"" + OneLine(block->selectionText) + "\"";
  qzsellng::CopyCut(text, buffer, size);
  return TRUE;
}

}  // namespace

extern "C" BOOL SavedDescFillBuf(const QZ_SAVEDDESC_BLOCK* block, LPSTR buffer, INT size) {
  try {
    return Describe(block, buffer, size);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
}
