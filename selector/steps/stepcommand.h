// The action word of a step command, as every step dialog puts it in.
#pragma once

#include <functional>

#include "seldlg.h"

// Where a failure of SelStepVerbWord is pushed: (message, location) of a
// failed empty-ADD check, of a failed rebuild of the description, and of a
// verb outside 0-3.
struct SelVerbFailures {
  WORD checkMessage, checkAt, describeMessage, describeAt, verbMessage, verbAt;
};

// For an action other than SELECT the base's empty-ADD check runs first;
// when it switched the action to SELECT, `describe` rebuilds the
// description so that it and the command agree. Then the action word.
BOOL SelStepVerbWord(CSelDlg& dialog, const std::function<BOOL()>& describe, const SelVerbFailures& failures,
                     LPCSTR* word);

