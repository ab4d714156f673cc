// Interface references the demo host holds: one reference, released at the
// end of the scope.
#pragma once

#include "qzinterfaces.h"

template <class T>
struct Held {
  T* p = nullptr;
  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (p) p->RELEASE();
  }
  T* operator->() const { return p; }
};

// Asks an object for an interface; false when it has none.
template <class I>
bool Ask(IQzObject* object, REFIID iid, Held<I>* out) {
  void* p = nullptr;
  if (!object || object->QUERYINTERFACE(iid, &p) != S_OK || !p) return false;
  out->p = static_cast<I*>(p);
  return true;
}
