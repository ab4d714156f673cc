// The drag-and-drop demo: the popup member list of the SELECTOR prototype
// and a drag of it onto the desktop, both answered by a driver script.
#pragma once

#include "qzinterfaces.h"

// Runs on started services. Answers 0, or 1 after the first unexpected answer.
int RunDropDemo(QZENTRYPROC entry);
