// Filing of the block a describing function decoded, for LastBlock.
#pragma once

#include "qzsellng.h"

#include <string>

namespace qzsellng {
void RecordBlock(DecodedBlock block);
// The text on one line: every line break becomes a blank.
std::string OneLine(const char* text);
// Copies as much of the text as fits with its terminator, never splitting a
// UTF-8 sequence.
void CopyCut(const std::string& text, LPSTR buffer, INT size);
}  // namespace qzsellng
