// The built-in project, picture and font classes: each constructor builds
// the standard object with its class's flags, and the prototype (flag 0x1)
// loads its member definitions and its standard methods. The classes are
// declared in qzproject.h, qzpictureclass.h and qzfontclass.h.
#pragma once

#include "qzobjhelp.h"
#include "qzproject.h"
#include "qzstdobj.h"

// The project class is QZCLASS_PROJECT (1014).
enum : WORD {
  QZCLASS_PICTURE = 1063,
  QZCLASS_FONT = 1064,
  QZRES_PROJECTMEMBERS = 9101,
  QZRES_PICTUREMEMBERS = 9105,
  QZRES_FONTMEMBERS = 9106,
};

// Flags each class adds to its caller's, and those of new instances.
inline constexpr DWORD QZOF_PROJECTFLAGS = 0x00082040;
inline constexpr DWORD QZOF_PROJECTINSTANCE = 0x0008804C;
inline constexpr DWORD QZOF_PRESENTATIONFLAGS = 0x00002000;  // pictures and fonts

// The change notice of a picture or font: to its container (with the key it
// holds the object under), then passed on to the objects linked to it.
// extra: the changed member's id, or 0.
void QzAnnounceChange(IQzObject* object, DWORD extra);

#include "qzfontclass.h"
#include "qzpictureclass.h"
