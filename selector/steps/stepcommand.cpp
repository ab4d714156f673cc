// The action word of a step command.
#include "stepcommand.h"

#include "selerror.h"

// Leaves *word null on each failure, so a caller may use it only after TRUE. The word is looked up
// last because the check may have changed m_nVerb.
BOOL SelStepVerbWord(CSelDlg& dialog, const std::function<BOOL()>& describe, const SelVerbFailures& failures,
                     LPCSTR* word) {
  *word = nullptr;
  if (dialog.m_nVerb != 0) {
    BOOL keep = TRUE;
    if (!dialog.CheckEmptyAdd(&keep)) return SEL_FAIL(failures.checkMessage, failures.checkAt);
    if (!keep && !describe()) return SEL_FAIL(failures.describeMessage, failures.describeAt);
  }
  *word = SelVerbWord(dialog.m_nVerb);
  if (!*word) return SEL_FAIL(failures.verbMessage, failures.verbAt);
  return TRUE;
}

