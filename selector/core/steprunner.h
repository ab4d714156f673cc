// The step runner of the selection model: turns a step-kind bit into its
// dialog (through the table of step kinds), runs it modally with the
// selector's resources current and keeps whether it ended with OK.
//
//   CSelInfo::SetStepKind(kind)        the kind RUN opens; only the kinds a
//                                      selector can be asked to run (not
//                                      preview 0x0100, save 0x10000): 4140.
//   CSelInfo::Set/GetEnabledSteps      the enabled-step mask, kept as given.
//   CSelInfo::GetAvailableSteps(mask)  the enabled steps the current
//                                      dimension supports; 0 on failure.
//   CSelInfo::RunStoredKind()          the stored kind as a new step.
//   CSelInfo::RunStep(kind, newStep, node, edge)
//       newStep TRUE: works on the current dimension, node and edge none.
//       newStep FALSE: node and its IQzEdgeNode are both given; the dialog
//       works on a derived copy (family and list: the node's clone) that the
//       node takes back only on OK, so Cancel leaves the node as it was.
//       The preview (0x0100) and save (0x10000) dialogs work on the caller's
//       node itself. Kind 0x4000 runs the data dictionary's measure chooser.
//   CSelInfo::Set/GetResult            TRUE when the last run ended with OK.
#pragma once

#include "selinfo.h"
#include "steptable.h"
