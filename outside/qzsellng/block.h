// Filing of the block a describing function decoded, for LastBlock.
#pragma once

#include "qzsellng.h"

#include <string>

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
}  // namespace qzsellng
