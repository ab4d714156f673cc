// TopBotDescFillBuf: the one-line description of the TOP/BOTTOM step.
#include <new>
#include <string>
#include <vector>

#include "block.h"
#include "classlib.h"
#include "desctext.h"

namespace {

using qzsellng::CopyCut;
using qzsellng::OneLine;

std::vector<std::string> Texts(const void* array) {
  std::vector<std::string> out;
  const auto* a = static_cast<const CPtrArray*>(array);
  if (!a) return out;
  for (INT_PTR i = 0; i < a->GetSize(); ++i) {
    const auto* text = static_cast<const CString*>(a->GetAt(i));
    out.push_back(text ? OneLine(*text) : "");
  }
  return out;
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) out += (i ? "|" : "") + texts[i];
  return out;
}

// A count is left out when it holds no digit above 0 ("0", "00", "").
bool IsZero(const char* count) {
  for (const char* c = count; *c; ++c)
    if (*c >= '1' && *c <= '9') return false;
  return true;
}

bool IsOne(const char* count) {
  std::string digits;
  for (const char* c = count; *c; ++c)
    if (*c >= '0' && *c <= '9' && !(digits.empty() && *c == '0')) digits += *c;
  return digits == "1";
}

std::string Part(const char* which, const char* count, LONG unit, const char* label) {
  std::string text = std::string("the ") + which + " " + OneLine(count);
  if (unit == 1) return text + "% of " + OneLine(label) + " values";
  return text + " " + OneLine(label) + (IsOne(count) ? " value" : " values");
}

BOOL Describe(const QZ_TOPBOTDESC_BLOCK* b, LPSTR buffer, INT size) {
  qzsellng::DecodedBlock decoded{"TopBotDescFillBuf", {{"size", std::to_string(size)}}};
  std::vector<std::string> values, dimensions, levels;
  if (b) {
    values = Texts(b->valueLabels);
    dimensions = Texts(b->dimensionLabels);
    levels = Texts(b->selectedLevels);
    auto text = [](const char* t) { return std::string(t ? t : "(none)"); };
    decoded.fields = {{"size", std::to_string(size)},
                      {"verb", std::to_string(b->verb)},
                      {"topLabel", text(b->topLabel)},
                      {"bottomLabel", text(b->bottomLabel)},
                      {"hierarchyLabel", text(b->hierarchyLabel)},
                      {"topCount", text(b->topCount)},
                      {"topUnit", std::to_string(b->topUnit)},
                      {"bottomCount", text(b->bottomCount)},
                      {"bottomUnit", std::to_string(b->bottomUnit)},
                      {"optionA", std::to_string(b->optionA)},
                      {"optionB", std::to_string(b->optionB)},
                      {"measureLabel", text(b->measureLabel)},
                      {"valueLabels", b->valueLabels ? Joined(values) : "(none)"},
                      {"dimensionLabels", b->dimensionLabels ? Joined(dimensions) : "(none)"},
                      {"allLevels", std::to_string(b->allLevels)},
                      {"selectedLevels", b->selectedLevels ? Joined(levels) : "(none)"}};
  }
  qzsellng::RecordBlock(decoded);
  if (!b || !buffer || size < 1 || b->verb < 0 || b->verb > 3 || !b->topLabel || !b->bottomLabel || !b->topCount ||
      !b->bottomCount || !b->measureLabel || b->topUnit < 0 || b->topUnit > 1 || b->bottomUnit < 0 ||
      b->bottomUnit > 1)
    return FALSE;
  bool top = !IsZero(b->topCount), bottom = !IsZero(b->bottomCount);
  if (!top && !bottom) return FALSE;
  std::string text = std::string(qzsellng::kVerbWords[b->verb]) + " ";
  if (top) text += Part("top", b->topCount, b->topUnit, b->topLabel);
  if (top && bottom) text += " and ";
  if (bottom) text += Part("bottom", b->bottomCount, b->bottomUnit, b->bottomLabel);
  text += " by " + OneLine(b->measureLabel);
  for (size_t i = 0; i < values.size(); ++i) {
    text += i ? ", " : " with ";
    text += (i < dimensions.size() ? dimensions[i] : std::string()) + " = " + values[i];
  }
  if (b->hierarchyLabel && b->hierarchyLabel[0]) text += " in " + OneLine(b->hierarchyLabel);
  if (!b->allLevels && !levels.empty()) {
    text += levels.size() == 1 ? " at level " : " at levels ";
    for (size_t i = 0; i < levels.size(); ++i) text += (i ? ", " : "") + levels[i];
  }
  CopyCut(text, buffer, size);
  return TRUE;
}

}  // namespace

extern "C" BOOL TopBotDescFillBuf(const QZ_TOPBOTDESC_BLOCK* block, LPSTR buffer, INT size) {
  try {
    return Describe(block, buffer, size);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
}
