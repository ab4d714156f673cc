// Start-up and shut-down of the object-services library.
#include "qzobsmodule.h"

namespace {
BOOL16 g_started = FALSE;
}

BOOL16 QzObjectServicesStarted() { return g_started; }

CQZOBJECTSERVICE::CQZOBJECTSERVICE() : CQZOBJECTDLL("QZOBSERV") {}
CQZOBJECTSERVICE::~CQZOBJECTSERVICE() = default;

BOOL CQZOBJECTSERVICE::InitInstance() { return TRUE; }
int CQZOBJECTSERVICE::ExitInstance() { return 0; }

WORD CQZOBJECTSERVICE::INITIALIZE(HINSTANCE) {
  if (m_nInitCount != 0) {
    if (m_nInitCount == 0xFFFF) return 0;
    return ++m_nInitCount;
  }
  if (!m_pUnknown) {
    RELEASESERVICES();
    return 0;
  }
  g_started = TRUE;
  return ++m_nInitCount;
}

WORD CQZOBJECTSERVICE::TERMINATE() {
  if (m_nInitCount == 0) return 0;
  if (--m_nInitCount == 0) RELEASESERVICES();
  return m_nInitCount;
}

BOOL16 CQZOBJECTSERVICE::RELEASESERVICES() {
  // Nothing is held beyond the module object's own fields yet.
  return CQZOBJECTDLL::RELEASESERVICES();
}

QZ_IMPLEMENT_MODULE(CQZOBJECTSERVICE, theObjectServices)
