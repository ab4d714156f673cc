// Filing of the block a describing function decoded, for LastBlock.
#pragma once

#include "qzsellng.h"

#include <string>
#include <vector>

namespace qzsellng {
void RecordBlock(DecodedBlock block);
// The text on one line: every line break becomes a blank.
std::string OneLine(const char* text);
// Copies as much of the text as fits with its terminator, never splitting a
// UTF-8 sequence.
void CopyCut(const std::string& text, LPSTR buffer, INT size);
// The texts of a class-library pointer array of CString objects, each on
// one line; none for a null array.
std::vector<std::string> ArrayTexts(const void* array);
// The texts joined by "|", the form the decoded blocks show lists in.
std::string JoinBars(const std::vector<std::string>& texts);
}  // namespace qzsellng
