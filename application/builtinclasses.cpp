// The picture and font classes: construction and new objects (the project
// class lives in project.cpp).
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

CQZSTDPICTURE::CQZSTDPICTURE(IUnknown* outer, IUnknown** unknown, DWORD flags)
    : CQZSTDOBJECT(outer, unknown, flags | QZOF_PRESENTATIONFLAGS) {
  ATTACHDISPATCH();
  LoadPrototype(this, flags, QZRES_PICTUREMEMBERS);
}

BOOL16 CQZSTDPICTURE::CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) {
  return QzNewStdObject<CQZSTDPICTURE>(0, object);
}

CQZSTDFONT::CQZSTDFONT(IUnknown* outer, IUnknown** unknown, DWORD flags)
    : CQZSTDOBJECT(outer, unknown, flags | QZOF_PRESENTATIONFLAGS) {
  ATTACHDISPATCH();
  LoadPrototype(this, flags, QZRES_FONTMEMBERS);
}

BOOL16 CQZSTDFONT::CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) {
  return QzNewStdObject<CQZSTDFONT>(0, object);
}
