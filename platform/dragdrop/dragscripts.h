// Where the drag loop gets its input: the driver (platform/driver) registers
// itself when the library loads. The loop never sees the driver's tables.
#pragma once

#include <string>
#include <vector>

#include "dragdrop.h"

namespace qz {

class DragScriptSource {
 public:
  // The next queued drag script; false when none is queued.
  virtual bool TakeDragScript(std::vector<QzDragStep>& steps) = 0;
  // A drag that nothing (or too little) scripted.
  virtual void DragFailed(const std::string& what) = 0;

 protected:
  ~DragScriptSource() = default;
};

void RegisterDragScriptSource(DragScriptSource* source);

}  // namespace qz
