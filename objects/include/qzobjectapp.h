// The application interface of a task, as the object model calls it.
//
// Declared here so the object handler can notify and log through the
// application; the application object implements it. Slots stand in their
// fixed order (overloads keep their own slots).
#pragma once

#include "qzinterfaces.h"

struct IDataObject;

DEFINE_OLEGUID(IID_IQzApplication, 0x00025C09, 0, 0);

struct IQzApplication {
  virtual HRESULT QUERYINTERFACE(REFIID iid, void** out) = 0;
  virtual ULONG ADDREF() = 0;
  virtual ULONG RELEASE() = 0;
  virtual BOOL16 ONLASTRELEASE() = 0;
  virtual BOOL16 GETTASK(HTASK* task) = 0;
  virtual BOOL16 ISCONTENTITEM(QzNameOrId name, IQzObject** object) = 0;
  virtual BOOL16 GETCONTENTITEM(QzNameOrId name, UINT classId, IQzObject** object) = 0;
  virtual BOOL16 GETCOLLECTION(QzNameOrId name, IQzObject** object) = 0;
  virtual BOOL16 GETACTIVEITEM(QzNameOrId name, IQzObject** object) = 0;
  virtual BOOL16 SETACTIVEITEM(QzNameOrId name, IQzObject* object) = 0;
  virtual BOOL16 ADDCOLLECTIONITEM(QzNameOrId name, IQzObject* object, WORD index) = 0;
  virtual BOOL16 ADDCOLLECTIONLINK(QzNameOrId name, IQzObject* object, WORD index) = 0;
  virtual BOOL16 REMOVECOLLECTIONITEM(QzNameOrId name, IQzObject* object) = 0;
  virtual BOOL16 CLOSEALLPROJECTS(WORD flags, WORD* outcome) = 0;
  virtual BOOL16 GETSELECTEDOBJECT(IQzObject** object) = 0;
  virtual BOOL16 SETSELECTEDOBJECT(IQzObject* object) = 0;
  virtual BOOL16 DELETESELECTEDOBJECT() = 0;
  virtual BOOL16 RUN(WORD flags, IQzObject* unused) = 0;
  virtual BOOL16 GETRUNFLAGS(WORD* flags) = 0;
  virtual BOOL16 CHECKGLOBALADVISE() = 0;
  virtual BOOL16 GLOBALLINK(IQzObject* object, DWORD key, DWORD mask) = 0;
  virtual BOOL16 GLOBALADVISE(tagQZADVISEDATA* data) = 0;
  virtual BOOL16 ENABLEGLOBALADVISE(BOOL16 enable, tagQZADVISEDATA* data) = 0;
  virtual BOOL16 ENABLEGLOBALADVISE(BOOL16 enable) = 0;
  virtual BOOL16 ISQUELMAR() = 0;
  virtual BOOL16 GETQUELMAR(IQzObject** object) = 0;
  virtual BOOL16 GETDICTIONARY(IQzObject** object) = 0;
  virtual BOOL16 GETHELPCONTEXT(DWORD* context) = 0;
  virtual BOOL16 SETHELPCONTEXT(DWORD context, LPCSTR key) = 0;
  virtual BOOL16 SETHELPCONTEXT(DWORD context) = 0;
  virtual BOOL16 SHOWHELP(LPCSTR key) = 0;
  virtual BOOL16 SHOWHELP(DWORD code) = 0;
  virtual BOOL16 SHOWHELP() = 0;
  virtual BOOL16 GETMAINWINDOW(IQzObject** object) = 0;
  virtual BOOL16 SETMAINSTATUSTEXT(QzNameOrId text) = 0;
  virtual BOOL16 GETMAINHWND(HWND* window) = 0;
  virtual BOOL16 GETOWNERHWND(HWND* window) = 0;
  virtual BOOL16 GETROOTOWNERHWND(HWND* window) = 0;
  virtual BOOL16 GETZPLANEHWND(WORD plane, HWND* window) = 0;
  virtual BOOL16 ENABLEINPUT(BOOL16 enable) = 0;
  virtual BOOL16 ENABLEINPUTIMMEDIATE(BOOL16 enable) = 0;
  virtual BOOL16 ISINPUTENABLED() = 0;
  virtual BOOL16 ENABLEWINDOWS(BOOL16 enable) = 0;
  virtual BOOL16 ENABLETOPMOST(BOOL16 enable) = 0;
  virtual BOOL16 CLIPCUT(DWORD unused, IQzObject* object) = 0;
  virtual BOOL16 CLIPCOPY(DWORD unused, IQzObject* object) = 0;
  virtual BOOL16 CLIPPASTE(IQzObject* target) = 0;
  virtual BOOL16 CLIPISPASTEAVAILABLE(IDataObject** data) = 0;
  virtual BOOL16 CLIPGETEFFECTS(IQzObject* object, DWORD* effects) = 0;
  virtual BOOL16 HANDLEACCELERATORS(UINT key, UINT keyFlags) = 0;
  virtual BOOL16 PREPAREPRINTING(IQzObject* first, IQzObject* second, tagQZPRINTCONTEXT* context) = 0;
  virtual BOOL16 PRINT(tagQZPRINTCONTEXT* context) = 0;
  virtual BOOL16 CANCELPRINTING() = 0;
  virtual BOOL16 GETEXITFLAG() = 0;
  virtual BOOL16 SETEXITFLAG(BOOL16 exit) = 0;
  virtual BOOL16 GETSELECTEDOBJECTS(IQzObject** selection) = 0;
  virtual BOOL16 CLEARSELECTEDOBJECTS() = 0;
  virtual BOOL16 DELETESELECTEDOBJECTS() = 0;
  virtual BOOL16 ADDSELECTEDOBJECT(IQzObject* object) = 0;
  virtual BOOL16 REMOVESELECTEDOBJECT(IQzObject* object) = 0;
  virtual BOOL16 TOGGLESELECTEDOBJECT(IQzObject* object) = 0;
  virtual BOOL16 ISOBJECTSELECTED(IQzObject* object) = 0;
  virtual WORD GETSELECTEDCOUNT() = 0;
  virtual BOOL16 GETSERVERSTRINGBINDINGFROMVOSSE(BSTR* binding) = 0;
  virtual BOOL16 ISUNDOAVAILABLE(LPSTR* text) = 0;
  virtual BOOL16 LOGUNDODELETE(IQzObject* object) = 0;
  virtual BOOL16 LOGUNDOPROPCHANGE(IQzObject* object, QzMemberId id) = 0;
  virtual BOOL16 LOGUNDONAMECHANGE(IQzObject* object, LPCSTR newName) = 0;
  virtual BOOL16 UNDO() = 0;
  virtual BOOL16 SETHELPFILEANDCONTEXT(LPCSTR file, DWORD context) = 0;
  virtual BOOL16 ENABLEDELETIONS(BOOL16 enable) = 0;
  // The 32-bit build has one more operation here, so DEFERDELETION is its
  // slot 72; nothing calls it.
  virtual BOOL16 RESERVED32() = 0;
  virtual BOOL16 DEFERDELETION(IQzObject* object) = 0;

 protected:
  ~IQzApplication() = default;
};

DEFINE_OLEGUID(IID_IQzProject, 0x00025C10, 0, 0);

// Project type: 0 an ordinary project, 1 a briefing project, 2 a project group.
typedef WORD QZPRJTYPE;

// The project interface of a project object, in its fixed slot order up to
// the last operation the object model calls. It derives from IUnknown like
// the object interface, so a project hands it out through QueryInterface.
struct IQzProject : IUnknown {
  QZ_FORWARD_IUNKNOWN
  virtual HRESULT QUERYINTERFACE(REFIID iid, void** out) = 0;
  virtual ULONG ADDREF() = 0;
  virtual ULONG RELEASE() = 0;
  virtual BOOL16 NEW(WORD flags, QZPRJTYPE type) = 0;
  virtual BOOL16 NEW(QZPRJTYPE type) = 0;
  // The 32-bit interface has this one more operation before OPEN; every
  // later operation stands one slot higher than in the 16-bit interface.
  virtual BOOL16 RESERVED32() = 0;
  // Opens the file into this project, which the application then holds.
  virtual BOOL16 OPEN(WORD flags, LPCSTR fileName) = 0;
  virtual BOOL16 SAVE(WORD flags) = 0;
  virtual BOOL16 SAVEAS(WORD flags, LPCSTR fileName) = 0;
  virtual BOOL16 CLOSE(WORD flags, WORD* answer) = 0;
  virtual BOOL16 ACTIVATE() = 0;
  virtual BOOL16 ATTACH(WORD position) = 0;
  virtual BOOL16 DETACH() = 0;
  virtual BOOL16 ISNEW() = 0;
  // The project's briefing (its first content of the page-container
  // class), borrowed.
  virtual BOOL16 GETBRIEFING(IQzObject** briefing) = 0;
  virtual WORD ONPAGECLOSE(IQzObject* page) = 0;
  virtual WORD GETPROJECTTYPE() = 0;
  virtual BOOL16 SETPROJECTTYPE(WORD type) = 0;
  // TRUE when an open project has this file path (case does not matter).
  virtual BOOL16 ISPROJECTOPEN(LPCSTR fileName) = 0;

 protected:
  ~IQzProject() = default;
};
