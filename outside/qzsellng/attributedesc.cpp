// AttributeDescFillBuf: the one-line description of the ATTRIBUTE step.
#include <string>

#include "block.h"
#include "desctext.h"

namespace {

using namespace qzsellng;

BOOL Describe(const QZ_ATTRDESC_BLOCK* block, LPSTR buffer, INT size) {
  DecodedBlock decoded{"AttributeDescFillBuf", {{"size", std::to_string(size)}}};
  if (block) {
    decoded.fields.push_back({"verb", std::to_string(block->verb)});
    decoded.fields.push_back({"longLabel", FieldText(block->longLabel)});
    decoded.fields.push_back({"attributeLabel", FieldText(block->attributeLabel)});
    decoded.fields.push_back({"hierarchyLabel", FieldText(block->hierarchyLabel)});
    decoded.fields.push_back({"chosenValues", ListField(block->chosenValues)});
    decoded.fields.push_back({"allLevels", std::to_string(block->allLevels)});
    decoded.fields.push_back({"selectedLevels", ListField(block->selectedLevels)});
  }
  RecordBlock(decoded);
  if (!block || Refused(block->verb, block->longLabel, buffer, size)) return FALSE;
  std::string text = ValuesHead(block->verb, block->longLabel);
  std::string attribute = OneLine(block->attributeLabel);
  auto values = Texts(block->chosenValues);
  if (values.empty())
    text += " by " + (attribute.empty() ? std::string("attribute") : attribute);
  else
    text += " whose " + (attribute.empty() ? std::string("attribute") : attribute) + " is " + Joined(values, " or ");
  text += OnLevels(block->allLevels, block->selectedLevels) + InHierarchy(block->hierarchyLabel);
  CopyCut(text, buffer, size);
  return TRUE;
}

}  // namespace

extern "C" BOOL AttributeDescFillBuf(const QZ_ATTRDESC_BLOCK* block, LPSTR buffer, INT size) {
  return qzsellng::NoThrow([&] { return Describe(block, buffer, size); });
}
