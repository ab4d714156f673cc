// A stand-in object-services library for module start-up tests: it answers
// the module interface and the four services through its QzEntry, counts
// what is made and released, and can be told to fail.
#pragma once

#include "qzinterfaces.h"

struct QzStandInState {
  // Knobs, set by the test.
  bool failInitialize;     // the module's INITIALIZE answers 0
  bool failObjectHandler;  // CREATEOBJECTHANDLER answers FALSE
  bool hideDropService;    // QzEntry does not answer the drop service

  // Observations.
  WORD initCount;          // the stand-in module's own init count
  int initializeCalls;
  int terminateCalls;
  int unmatchedTerminates; // TERMINATE calls at init count 0
  HINSTANCE lastInitializeArg;
  int liveServices;
  int liveObjects;
  int removeAllCalls;      // ITEMREMOVEALL(contents) on a made object
};

// Exported by the stand-in under these plain names.
typedef QzStandInState* (*QzStandInStateProc)();
typedef void (*QzStandInResetProc)();
