// FamilyDescFillBuf: the one-line description of the FAMILY step.
#include <string>

#include "block.h"
#include "desctext.h"

namespace {

using namespace qzsellng;

BOOL Describe(const QZ_FAMILYDESC_BLOCK* block, LPSTR buffer, INT size) {
  DecodedBlock decoded{"FamilyDescFillBuf", {{"size", std::to_string(size)}}};
  if (block) {
    decoded.fields.push_back({"hasLevels", std::to_string(block->hasLevels)});
    decoded.fields.push_back({"verb", std::to_string(block->verb)});
    decoded.fields.push_back({"shortLabel", FieldText(block->shortLabel)});
    decoded.fields.push_back({"hierarchyLabel", FieldText(block->hierarchyLabel)});
    decoded.fields.push_back({"valueLabel", FieldText(block->valueLabel)});
    decoded.fields.push_back({"allRow", std::to_string(block->allRow)});
    decoded.fields.push_back({"chosenRows", ListField(block->chosenRows)});
  }
  RecordBlock(decoded);
  if (!block || Refused(block->verb, block->shortLabel, buffer, size)) return FALSE;
  std::string text = ValuesHead(block->verb, block->shortLabel);
  std::string value = OneLine(block->valueLabel);
  auto rows = Texts(block->chosenRows);
  if (block->hasLevels) {
    text += (block->allRow ? std::string(" on all levels") : OnLevels(0, block->chosenRows)) + " related to " + value;
  } else if (block->allRow || rows.empty()) {
    text += ": all relatives of " + value;
  } else {
    text += ": " + Joined(rows) + " of " + value;
  }
  text += InHierarchy(block->hierarchyLabel);
  CopyCut(text, buffer, size);
  return TRUE;
}

}  // namespace

extern "C" BOOL FamilyDescFillBuf(const QZ_FAMILYDESC_BLOCK* block, LPSTR buffer, INT size) {
  return qzsellng::NoThrow([&] { return Describe(block, buffer, size); });
}
