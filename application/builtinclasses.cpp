// The project class: construction and new objects. The picture and font
// classes live in picture*.cpp and font*.cpp.
#include "qzbuiltinclasses.h"

#include "qzobjdll.h"

namespace {

// A prototype takes its member definitions from the library's resources;
// the others inherit them from their parent.
void LoadPrototype(CQZSTDOBJECT* object, DWORD flags, WORD resource) {
  if (!(flags & QZOF_BUILTIN)) return;
  if (IQzService* service = CQZOBJECTDLL::SERVICES().service) service->LOADMEMBERS(object, resource);
  object->ATTACHMETHODS();
}

}  // namespace

CQZPROJECT::CQZPROJECT(IUnknown* outer, IUnknown** unknown, DWORD flags)
    : CQZSTDOBJECT(outer, unknown, flags | QZOF_PROJECTFLAGS) {
  LoadPrototype(this, flags, QZRES_PROJECTMEMBERS);
  ATTACHDISPATCH();
}

BOOL16 CQZPROJECT::CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) {
  return QzNewStdObject<CQZPROJECT>(QZOF_PROJECTINSTANCE, object);
}

void QzAnnounceChange(IQzObject* object, DWORD extra) {
  tagQZADVISEDATA data{};
  data.code = QZADVISE_ASSOURCE;
  data.source = object;
  data.extra = extra;
  IQzObject* container = nullptr;
  DWORD key = 0;
  if (object->GETCONTAINER(&container, &key) && container) {
    data.key = key;
    container->ADVISE(&data);
  }
  data.code |= QZADVISE_PASSON;
  data.key = 0;
  object->ADVISE(&data);
}
