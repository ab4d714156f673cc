// The object-services library's module object. Its INITIALIZE starts what
// the library has to offer; the services themselves are made here as they
// come into being.
#pragma once

#include "qzobjdll.h"

class CQZOBJECTSERVICE : public CQZOBJECTDLL {
 public:
  CQZOBJECTSERVICE();
  ~CQZOBJECTSERVICE() override;

  // The argument is ignored: this library is the object-services library.
  // TERMINATE and RELEASESERVICES are the module object's own.
  WORD INITIALIZE(HINSTANCE services) override;

  BOOL InitInstance() override;
  int ExitInstance() override;
};

// Set once the first INITIALIZE has finished; never reset.
BOOL16 QzObjectServicesStarted();

extern CQZOBJECTSERVICE theObjectServices;
