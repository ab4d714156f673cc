// A stand-in for the compact selector (step 0x0002) in the table of step
// kinds: it chooses the given values, by name, on the node it is run on and
// ends with OK (or ends with Cancel when asked to). Tests of dialogs whose
// buttons run the compact selector put it in place with Use() and take it
// out again with Stop() (the step fixture's teardown also takes it out).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "qzdbifaces.h"
#include "qzdm.h"
#include "qzstddlg.h"
#include "selinfo.h"
#include "selinfo_util.h"
#include "steptable.h"

namespace compact_test {

struct CompactScript {
  std::vector<std::string> values;  // names as the dimension stores them
  bool cancel = false;
  int runs = 0;
  std::vector<std::string> dimensions;  // of the nodes it was run on
};
inline CompactScript& Compact() {
  static CompactScript script;
  return script;
}

class CompactStandIn : public CQzStdDialog {
 public:
  explicit CompactStandIn(const StepDialogArgs& args) : args_(args) {}
  INT_PTR DOMODAL(DWORD) override {
    CompactScript& s = Compact();
    ++s.runs;
    IQzEdgeNode* edge = args_.edge;
    if (!edge) return IDCANCEL;
    LPCSTR name = edge->GETDIMENSIONNAME();
    s.dimensions.push_back(name ? name : "");
    if (s.cancel) return IDCANCEL;
    DMHANDLE task = args_.model->GetTask();
    DMHANDLE dim = DM_DimRegister(args_.model->GetDbHandle(), name ? name : "", 0);
    DMHANDLE list = DM_IndexListCreate(dim, 0, task);
    for (const std::string& v : s.values) {
      DMHANDLE text = DM_TextLineCreate(v.c_str(), 0, 0, task);
      LONG at = DM_DimElLookup(dim, text, 1);
      DM_ObjDestroy(text);
      if (at >= 0) DM_IndexListInsert(list, -1, at);
    }
    BOOL ok = edge->SELECTVALUES(list);
    DM_ObjDestroy(list);
    return ok ? IDOK : IDCANCEL;
  }

 private:
  StepDialogArgs args_;
};

inline std::unique_ptr<CQzStdDialog> MakeCompactStandIn(const StepDialogArgs& args) {
  return std::make_unique<CompactStandIn>(args);
}

// The compact selector chooses these values from now on.
inline void Use(std::vector<std::string> values, bool cancel = false) {
  Compact() = CompactScript();
  Compact().values = std::move(values);
  Compact().cancel = cancel;
  SetStepDialogMakerForTests(SELSTEP_COMPACT, &MakeCompactStandIn);
}
inline void Stop() {
  SetStepDialogMakerForTests(SELSTEP_COMPACT, nullptr);
  Compact() = CompactScript();
}

}  // namespace compact_test
