// What the built-in classes share: the change notice of pictures and fonts.
// The classes live in project*.cpp, picture*.cpp and font*.cpp.
#include "qzbuiltinclasses.h"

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
