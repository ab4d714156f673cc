// The scripted-dialog part of the demo host.
#pragma once

// Runs the name dialog of the object-services resources under a driver
// script (the file at `scriptPath`, or the built-in one when it is null),
// prints what was shown and answers 0 when nothing was left unanswered.
int RunDialogDemo(const char* scriptPath);
