// MatchDescFillBuf: the one-line description of the MATCH step.
#include <new>
#include <string>

#include "block.h"
#include "classlib.h"

namespace {

using qzsellng::FieldText;
using qzsellng::OneLine;

// The level rows of the block's array, joined with ", "; "" without one.
std::string LevelList(const void* levels) {
  const CPtrArray* rows = static_cast<const CPtrArray*>(levels);
  std::string out;
  for (INT_PTR i = 0; rows && i < rows->GetSize(); ++i) {
    const CString* row = static_cast<const CString*>(rows->GetAt(i));
    if (!row) continue;
    if (!out.empty()) out += ", ";
    out += OneLine(*row);
  }
  return out;
}

BOOL Describe(const QZ_MATCHDESC_BLOCK* block, LPSTR buffer, INT size) {
  qzsellng::DecodedBlock decoded{"MatchDescFillBuf", {{"size", std::to_string(size)}}};
  if (block) {
    decoded.fields = {{"size", std::to_string(size)},
                      {"verb", std::to_string(block->verb)},
                      {"kind", std::to_string(block->kind)},
                      {"longLabel", FieldText(block->longLabel)},
                      {"hierarchyLabel", FieldText(block->hierarchyLabel)},
                      {"text", FieldText(block->text)},
                      {"option", std::to_string(block->option)},
                      {"labelKind", std::to_string(block->labelKind)},
                      {"allLevels", std::to_string(block->allLevels)},
                      {"levels", block->levels ? LevelList(block->levels) : "(none)"}};
  }
  qzsellng::RecordBlock(decoded);
  if (!block || !block->longLabel || !block->text || !buffer || size < 1 || !qzsellng::VerbWord(block->verb) ||
      block->kind < 0 || block->kind > 3)
    return FALSE;
  static const char* const kKinds[] = {"contain", "start with", "end with", "equal"};
  const char* names = block->labelKind == 1 ? "short labels" : block->labelKind == 2 ? "names" : "long labels";
  std::string text = std::string(qzsellng::VerbWord(block->verb)) + " ";
  if (block->longLabel[0]) text += OneLine(block->longLabel) + " ";
  text += std::string("values whose ") + names + " " + kKinds[block->kind] + " \"" + OneLine(block->text) + "\"";
  if (block->option) text += " in any case";
  if (block->hierarchyLabel && block->hierarchyLabel[0]) text += " in " + OneLine(block->hierarchyLabel);
  std::string levels = block->allLevels ? "" : LevelList(block->levels);
  if (!levels.empty()) text += " on " + levels;
  qzsellng::CopyCut(text, buffer, size);
  return TRUE;
}

}  // namespace

extern "C" BOOL MatchDescFillBuf(const QZ_MATCHDESC_BLOCK* block, LPSTR buffer, INT size) {
  try {
    return Describe(block, buffer, size);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
}
