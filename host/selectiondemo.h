// The selection part of the demo host: a SELECTOR over the sample cube, run
// under a driver script as a person would run it.
#pragma once

#include <string>

#include "qzinterfaces.h"

struct SelectionDemoOptions {
  const char* scriptPath = nullptr;  // the built-in script when null
  std::string dimension = "PRODUCT";  // hierarchical: the script picks a hierarchy
  unsigned long stepKind = 0x0004;    // all values
};

// On started services with the selector library bound: derives the sample
// cube and a SELECTOR by class name, sets the step kind, the start dimension
// and the target, queues the script and runs the selector; prints the
// node's command and description, OK and changed, the selected values and
// the names of the dimension's saved selections.
// Without a script file the built-in run goes on with the main window on
// REGION: LIST from its toolbar, two values, the library's save, OK.
// Answers 0, or 1 when RUN failed (the error stack is printed) or anything
// shown was left unanswered.
int RunSelectionDemo(IQzNameService* names, const SelectionDemoOptions& options);
