// The application interface of a task, as the object model calls it.
//
// Declared here so the object handler can notify and log through the
// application; the application object implements it. Slots stand in their
// fixed order (overloads keep their own slots).
#pragma once

#include "qzinterfaces.h"

struct IDataObject;

DEFINE_OLEGUID(IID_IQzApplication, 0x00025C09, 0, 0);

#define QZOPS_IQzApplication(X, I) \
  X(I, BOOL16, ONLASTRELEASE, ()) \
  X(I, BOOL16, GETTASK, (HTASK* task)) \
  X(I, BOOL16, ISCONTENTITEM, (QzNameOrId name, IQzObject** object)) \
  X(I, BOOL16, GETCONTENTITEM, (QzNameOrId name, UINT classId, IQzObject** object)) \
  X(I, BOOL16, GETCOLLECTION, (QzNameOrId name, IQzObject** object)) \
  X(I, BOOL16, GETACTIVEITEM, (QzNameOrId name, IQzObject** object)) \
  X(I, BOOL16, SETACTIVEITEM, (QzNameOrId name, IQzObject* object)) \
  X(I, BOOL16, ADDCOLLECTIONITEM, (QzNameOrId name, IQzObject* object, WORD index)) \
  X(I, BOOL16, ADDCOLLECTIONLINK, (QzNameOrId name, IQzObject* object, WORD index)) \
  X(I, BOOL16, REMOVECOLLECTIONITEM, (QzNameOrId name, IQzObject* object)) \
  X(I, BOOL16, CLOSEALLPROJECTS, (WORD flags, WORD* outcome)) \
  X(I, BOOL16, GETSELECTEDOBJECT, (IQzObject** object)) \
  X(I, BOOL16, SETSELECTEDOBJECT, (IQzObject* object)) \
  X(I, BOOL16, DELETESELECTEDOBJECT, ()) \
  X(I, BOOL16, RUN, (WORD flags, IQzObject* unused)) \
  X(I, BOOL16, GETRUNFLAGS, (WORD* flags)) \
  X(I, BOOL16, CHECKGLOBALADVISE, ()) \
  X(I, BOOL16, GLOBALLINK, (IQzObject* object, DWORD key, DWORD mask)) \
  X(I, BOOL16, GLOBALADVISE, (tagQZADVISEDATA* data)) \
  X(I, BOOL16, ENABLEGLOBALADVISE, (BOOL16 enable, tagQZADVISEDATA* data)) \
  X(I, BOOL16, ENABLEGLOBALADVISE, (BOOL16 enable)) \
  X(I, BOOL16, ISQUELMAR, ()) \
  X(I, BOOL16, GETQUELMAR, (IQzObject** object)) \
  X(I, BOOL16, GETDICTIONARY, (IQzObject** object)) \
  X(I, BOOL16, GETHELPCONTEXT, (DWORD* context)) \
  X(I, BOOL16, SETHELPCONTEXT, (DWORD context, LPCSTR key)) \
  X(I, BOOL16, SETHELPCONTEXT, (DWORD context)) \
  X(I, BOOL16, SHOWHELP, (LPCSTR key)) \
  X(I, BOOL16, SHOWHELP, (DWORD code)) \
  X(I, BOOL16, SHOWHELP, ()) \
  X(I, BOOL16, GETMAINWINDOW, (IQzObject** object)) \
  X(I, BOOL16, SETMAINSTATUSTEXT, (QzNameOrId text)) \
  X(I, BOOL16, GETMAINHWND, (HWND* window)) \
  X(I, BOOL16, GETOWNERHWND, (HWND* window)) \
  X(I, BOOL16, GETROOTOWNERHWND, (HWND* window)) \
  X(I, BOOL16, GETZPLANEHWND, (WORD plane, HWND* window)) \
  X(I, BOOL16, ENABLEINPUT, (BOOL16 enable)) \
  X(I, BOOL16, ENABLEINPUTIMMEDIATE, (BOOL16 enable)) \
  X(I, BOOL16, ISINPUTENABLED, ()) \
  X(I, BOOL16, ENABLEWINDOWS, (BOOL16 enable)) \
  X(I, BOOL16, ENABLETOPMOST, (BOOL16 enable)) \
  X(I, BOOL16, CLIPCUT, (DWORD unused, IQzObject* object)) \
  X(I, BOOL16, CLIPCOPY, (DWORD unused, IQzObject* object)) \
  X(I, BOOL16, CLIPPASTE, (IQzObject* target)) \
  X(I, BOOL16, CLIPISPASTEAVAILABLE, (IDataObject** data)) \
  X(I, BOOL16, CLIPGETEFFECTS, (IQzObject* object, DWORD* effects)) \
  X(I, BOOL16, HANDLEACCELERATORS, (UINT key, UINT keyFlags)) \
  X(I, BOOL16, PREPAREPRINTING, (IQzObject* first, IQzObject* second, tagQZPRINTCONTEXT* context)) \
  X(I, BOOL16, PRINT, (tagQZPRINTCONTEXT* context)) \
  X(I, BOOL16, CANCELPRINTING, ()) \
  X(I, BOOL16, GETEXITFLAG, ()) \
  X(I, BOOL16, SETEXITFLAG, (BOOL16 exit)) \
  X(I, BOOL16, GETSELECTEDOBJECTS, (IQzObject** selection)) \
  X(I, BOOL16, CLEARSELECTEDOBJECTS, ()) \
  X(I, BOOL16, DELETESELECTEDOBJECTS, ()) \
  X(I, BOOL16, ADDSELECTEDOBJECT, (IQzObject* object)) \
  X(I, BOOL16, REMOVESELECTEDOBJECT, (IQzObject* object)) \
  X(I, BOOL16, TOGGLESELECTEDOBJECT, (IQzObject* object)) \
  X(I, BOOL16, ISOBJECTSELECTED, (IQzObject* object)) \
  X(I, WORD, GETSELECTEDCOUNT, ()) \
  X(I, BOOL16, GETSERVERSTRINGBINDINGFROMVOSSE, (BSTR* binding)) \
  X(I, BOOL16, ISUNDOAVAILABLE, (LPSTR* text)) \
  X(I, BOOL16, LOGUNDODELETE, (IQzObject* object)) \
  X(I, BOOL16, LOGUNDOPROPCHANGE, (IQzObject* object, QzMemberId id)) \
  X(I, BOOL16, LOGUNDONAMECHANGE, (IQzObject* object, LPCSTR newName)) \
  X(I, BOOL16, UNDO, ()) \
  X(I, BOOL16, SETHELPFILEANDCONTEXT, (LPCSTR file, DWORD context)) \
  X(I, BOOL16, ENABLEDELETIONS, (BOOL16 enable)) \
  /* The 32-bit build has one more operation here, so DEFERDELETION is its */ \
  /* slot 72; nothing calls it. */ \
  X(I, BOOL16, RESERVED32, ()) \
  X(I, BOOL16, DEFERDELETION, (IQzObject* object))

struct IQzApplication {
  QZ_PURE_OPS(IQzApplication)

 protected:
  ~IQzApplication() = default;
};

DEFINE_OLEGUID(IID_IQzProject, 0x00025C10, 0, 0);

// Project type: 0 an ordinary project, 1 a briefing project, 2 a project group.
typedef WORD QZPRJTYPE;

// The project interface of a project object, in its fixed slot order. It
// derives from IUnknown like the object interface, so a project hands it
// out through QueryInterface.
#define QZOPS_IQzProject(X, I) \
  X(I, BOOL16, NEW, (WORD flags, QZPRJTYPE type)) \
  X(I, BOOL16, NEW, (QZPRJTYPE type)) \
  /* The 32-bit interface has this one more operation before OPEN; every */ \
  /* later operation stands one slot higher than in the 16-bit interface. */ \
  X(I, BOOL16, RESERVED32, ()) \
  /* Opens the file into this project, which the application then holds. */ \
  X(I, BOOL16, OPEN, (WORD flags, LPCSTR fileName)) \
  X(I, BOOL16, SAVE, (WORD flags)) \
  X(I, BOOL16, SAVEAS, (WORD flags, LPCSTR fileName)) \
  X(I, BOOL16, CLOSE, (WORD flags, WORD* answer)) \
  X(I, BOOL16, ACTIVATE, ()) \
  X(I, BOOL16, ATTACH, (WORD position)) \
  X(I, BOOL16, DETACH, ()) \
  X(I, BOOL16, ISNEW, ()) \
  /* The project's briefing (its first content of the page-container */ \
  /* class), borrowed. */ \
  X(I, BOOL16, GETBRIEFING, (IQzObject** briefing)) \
  X(I, WORD, ONPAGECLOSE, (IQzObject* page)) \
  X(I, WORD, GETPROJECTTYPE, ()) \
  X(I, BOOL16, SETPROJECTTYPE, (WORD type)) \
  /* TRUE when an open project has this file path (case does not matter). */ \
  X(I, BOOL16, ISPROJECTOPEN, (LPCSTR fileName)) \
  X(I, BOOL16, MERGE, (WORD flags, LPCSTR fileName, IQzObject* container)) \
  /* 1 for a project that only runs (it is closed when the run ends). */ \
  X(I, WORD, ISRUNONLY, (WORD flags)) \
  X(I, WORD, SAVEINSTANCE, (WORD flags)) \
  X(I, WORD, RESTOREINSTANCE, (WORD flags)) \
  /* The project flags: 0x1 new (not yet saved under a name), 0x2 closing. */ \
  X(I, WORD, GETFLAGS, ()) \
  /* Writes the string properties of the project's objects into a text file. */ \
  X(I, BOOL16, EXTRACTSTRINGPROPERTIES, (LPCSTR fileName, LPCSTR lineTemplate, LPCSTR commentPrefix, WORD flags))

struct IQzProject : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzProject)
};
