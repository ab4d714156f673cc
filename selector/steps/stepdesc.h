// Filling a step's description through the description library: the
// library is found by name for each use and given back on every path.
#pragma once

#include <string>

#include "win32.h"

enum class StepDescResult { Ok, NoLibrary, NoExport, Failed };

// Calls the export `exportName`(block, buffer, size) of QZSELLNG with a
// buffer of `size` bytes; on success `text` holds the description.
StepDescResult FillStepDescription(LPCSTR exportName, const void* block, int size, std::string& text);
