// The built-in project, picture and font classes, as far as start-up needs
// them: each constructor builds the standard object with its class's flags,
// and the prototype (flag 0x1) loads its member definitions and its
// standard methods. Their own operations come with the projects and the
// pictures-and-fonts work.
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

class CQZSTDPICTURE : public CQZSTDOBJECT {
 public:
  CQZSTDPICTURE(IUnknown* outer, IUnknown** unknown, DWORD flags);
  BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT* context, BOOL16 copy, IQzObject** object) override;
};

class CQZSTDFONT : public CQZSTDOBJECT {
 public:
  CQZSTDFONT(IUnknown* outer, IUnknown** unknown, DWORD flags);
  BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT* context, BOOL16 copy, IQzObject** object) override;
};
