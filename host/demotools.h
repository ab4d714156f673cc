// Small helpers the demos share: checked answers, object names and the
// interfaces the object-services library's entry offers.
#pragma once

#include <cstdio>
#include <string>

#include "qzinterfaces.h"

inline bool Check(bool ok, const char* what) {
  if (!ok) std::fprintf(stderr, "qzhost: unexpected answer: %s\n", what);
  return ok;
}

inline std::string NameOf(IQzObject* object) {
  LPSTR name = nullptr;
  if (!object || !object->GETNAME(QZNAME_NAME, &name) || !name) return "(no name)";
  return name;
}

template <class I>
I* Entry(QZENTRYPROC entry, REFIID iid) {
  void* p = nullptr;
  return entry(iid, &p) == S_OK ? static_cast<I*>(p) : nullptr;
}
