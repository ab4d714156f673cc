// The selector library's module object.
#pragma once

#include "qzobjdll.h"

class CSelectorApp : public CQZOBJECTDLL {
 public:
  CSelectorApp();
  ~CSelectorApp() override;
};

extern CSelectorApp theSelectorApp;
