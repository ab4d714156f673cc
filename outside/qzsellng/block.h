// Filing of the block a describing function decoded, for LastBlock.
#pragma once

#include "qzsellng.h"

#include <string>
#include <vector>

namespace qzsellng {
void RecordBlock(DecodedBlock block);

// One line: every line break of a label becomes a blank.
std::string OneLine(const char* text);
// Copies as much of the text as fits with its terminator into the buffer of
// `size` bytes (at least 1), never splitting a UTF-8 sequence.
void CopyCut(const std::string& text, LPSTR buffer, INT size);
// A text field as a decoded block shows it: "(none)" for null.
inline std::string FieldText(const char* text) { return text ? text : "(none)"; }
// The action word of a description, capitalised; nullptr outside 0-3.
const char* VerbWord(LONG verb);
// The texts of a class-library pointer array of CString objects, each on
// one line; none for a null array.
std::vector<std::string> ArrayTexts(const void* array);
// The texts joined by "|", the form the decoded blocks show lists in.
std::string JoinBars(const std::vector<std::string>& texts);
}  // namespace qzsellng
