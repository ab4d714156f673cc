// The database part of the demo host.
#pragma once

#include <string>

#include "qzinterfaces.h"

// On started object services whose application answers the database object:
// derives the data cube SALES_CUBE, lists each of its dimensions with its
// value count (from the cube's edge nodes) and each measure with its
// dimensions (a SHOW command through the database object), appending the
// lines to `out`. Answers 0 on success, 1 with the reason in `out`.
int ShowSampleCube(IQzNameService* names, std::string* out);

// A data cube derived by class name and named after the sample's cube (one
// reference for the caller); false with the reason in `out`.
bool DeriveSampleCube(IQzNameService* names, IQzObject** cube, std::string* out);
