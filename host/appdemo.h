// The application demo: the host's own application object of its task, its
// main window, content items, the selection and the owner window.
#pragma once

#include <functional>

#include "qzinterfaces.h"

// Runs the demo on started services (entry: qzobserv's QzEntry; library:
// its handle), then `then` while the application and its database objects
// are still there. Answers 0, or 1 after the first unexpected answer, or
// what `then` answers.
int RunApplicationDemo(QZENTRYPROC entry, HINSTANCE library, const std::function<int(IQzNameService*)>& then);
