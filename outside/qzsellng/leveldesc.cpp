// LevelDescFillBuf: the one-line description of the LEVEL step.
#include <string>

#include "block.h"
#include "desctext.h"

namespace {

using namespace qzsellng;

BOOL Describe(const QZ_LEVELDESC_BLOCK* block, LPSTR buffer, INT size) {
  DecodedBlock decoded{"LevelDescFillBuf", {{"size", std::to_string(size)}}};
  if (block) {
    decoded.fields.push_back({"verb", std::to_string(block->verb)});
    decoded.fields.push_back({"longLabel", FieldText(block->longLabel)});
    decoded.fields.push_back({"hierarchyLabel", FieldText(block->hierarchyLabel)});
    decoded.fields.push_back({"allLevels", std::to_string(block->allLevels)});
    decoded.fields.push_back({"selectedLevels", ListField(block->selectedLevels)});
  }
  RecordBlock(decoded);
  if (!block || Refused(block->verb, block->longLabel, buffer, size)) return FALSE;
  std::string text = ValuesHead(block->verb, block->longLabel) + OnLevels(block->allLevels, block->selectedLevels) + InHierarchy(block->hierarchyLabel);
  CopyCut(text, buffer, size);
  return TRUE;
}

}  // namespace

extern "C" BOOL LevelDescFillBuf(const QZ_LEVELDESC_BLOCK* block, LPSTR buffer, INT size) {
  return qzsellng::NoThrow([&] { return Describe(block, buffer, size); });
}
