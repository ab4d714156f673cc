// The project demo: a project made in a temporary folder, saved, closed,
// opened again and shown; and the display of any project file.
#pragma once

#include "qzinterfaces.h"

// Makes a project (NEW, a few objects, SAVEAS), closes it, opens it again
// and prints the objects it read and the file's streams. Answers 0, or 1
// after the first unexpected answer.
int RunProjectDemo(QZENTRYPROC entry);
// Opens the file as a project and prints its object tree, or the errors
// that refused it. Answers 0 when it opened, 1 otherwise.
int RunOpenProjectFile(QZENTRYPROC entry, const char* path);
