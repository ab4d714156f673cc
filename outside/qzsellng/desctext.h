// Text helpers of the describing functions.
#pragma once

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "block.h"
#include "classlib.h"
#include "qzsellng.h"

namespace qzsellng {

inline const char* const kVerbWords[] = {"Select", "Add", "Keep", "Remove"};

// A describing function's body: running out of memory is a failure.
template <class Describe>
BOOL NoThrow(Describe describe) {
  try {
    return describe();
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
}

// What the describing functions refuse: no block, label or buffer, no
// room, a verb outside 0-3.
inline bool Refused(LONG verb, const char* label, LPSTR buffer, INT size) {
  return !label || !buffer || size < 1 || verb < 0 || verb > 3;
}

// The texts of a pointer array of CString (none for a null array).
inline std::vector<std::string> Texts(const void* array) {
  std::vector<std::string> out;
  auto* a = static_cast<const CPtrArray*>(array);
  if (!a) return out;
  for (INT_PTR i = 0; i < a->GetSize(); ++i) {
    auto* t = static_cast<const CString*>(a->GetAt(i));
    out.push_back(OneLine(t ? static_cast<const char*>(*t) : ""));
  }
  return out;
}

// "a, b" or, with `last` given, "a, b or c".
inline std::string Joined(const std::vector<std::string>& texts, const char* last = nullptr) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i) out += last && i + 1 == texts.size() ? last : ", ";
    out += texts[i];
  }
  return out;
}

// How a decoded list reads: its texts joined by "|", "(none)" for no list.
inline std::string ListField(const void* array) {
  if (!array) return "(none)";
  std::string out;
  for (const auto& t : Texts(array)) out += (out.empty() ? "" : "|") + t;
  return out;
}

// "<Verb> <label> values", the label left out when empty.
inline std::string ValuesHead(LONG verb, const char* label) {
  std::string text = std::string(kVerbWords[verb]) + " ";
  if (label[0]) text += OneLine(label) + " ";
  return text + "values";
}

// " in <hierarchy>" or "".
inline std::string InHierarchy(const char* label) {
  return label && label[0] ? " in " + OneLine(label) : std::string();
}

// " on all levels", " on level X", " on levels X, Y"; "" when no levels are named.
inline std::string OnLevels(LONG all, const void* levels) {
  if (all) return " on all levels";
  auto names = Texts(levels);
  if (names.empty()) return "";
  return (names.size() == 1 ? " on level " : " on levels ") + Joined(names);
}

}  // namespace qzsellng
