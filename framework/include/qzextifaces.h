// Interfaces that other component libraries serve and the framework calls:
// the code module of the scripting language (class 1040), the site of a
// container window (a page) and the control interface of a window object.
//
// Only the operations the framework calls carry their argument lists; the
// slots before them are held by RESERVEDn operations so that every called
// operation stands in its fixed place. Like the object interfaces, each
// derives from IUnknown (whose three operations forward to the upper-case
// ones), so an object can hand one out through a plain QueryInterface.
#pragma once

#include "win32.h"
#include "qzinterfaces.h"

// The host main window object's interface.
DEFINE_OLEGUID(IID_IQzMainWindow, 0x00025C3C, 0, 0);
// The code module's own interface.
DEFINE_OLEGUID(IID_IQzCodeModule, 0x00025C24, 0, 0);
// The code-module class's object registration and editing interface.
DEFINE_OLEGUID(IID_IQzCodeModuleEditor, 0x00025C25, 0, 0);
// The site a container window offers its children.
DEFINE_OLEGUID(IID_IQzSite, 0x00025C39, 0, 0);
// The control interface of a window object. Its fourth group is 0000, not
// C000: the id is used exactly so.
DEFINE_GUID(IID_IQzControl, 0x00025C12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x46);

struct IQzMainWindow : IUnknown {
  QZ_FORWARD_IUNKNOWN
  virtual HRESULT QUERYINTERFACE(REFIID iid, void** out) = 0;
  virtual ULONG ADDREF() = 0;
  virtual ULONG RELEASE() = 0;
  virtual BOOL16 RESERVED3() = 0;
  virtual BOOL16 RESERVED4() = 0;
  virtual BOOL16 RESERVED5() = 0;
  virtual BOOL16 RESERVED6() = 0;
  virtual BOOL16 RESERVED7() = 0;
  // Opens the host's inspector on what the argument names (4: the selection).
  virtual BOOL16 INSPECT(WORD what) = 0;

 protected:
  ~IQzMainWindow() = default;
};

struct IQzCodeModule : IUnknown {
  QZ_FORWARD_IUNKNOWN
  virtual HRESULT QUERYINTERFACE(REFIID iid, void** out) = 0;
  virtual ULONG ADDREF() = 0;
  virtual ULONG RELEASE() = 0;
  // Opens the module's code for the object's member (no object: the whole
  // module); flag 1 asks for the module itself.
  virtual BOOL16 EDITCODE(IQzObject* object, QzMemberId id, WORD flag) = 0;

 protected:
  ~IQzCodeModule() = default;
};

struct IQzCodeModuleEditor : IUnknown {
  QZ_FORWARD_IUNKNOWN
  virtual HRESULT QUERYINTERFACE(REFIID iid, void** out) = 0;
  virtual ULONG ADDREF() = 0;
  virtual ULONG RELEASE() = 0;
  // Makes the object known to the scripting language.
  virtual BOOL16 REGISTER(IQzObject* object) = 0;
  virtual BOOL16 RESERVED4() = 0;
  virtual BOOL16 RESERVED5() = 0;
  // Builds the object's code.
  virtual BOOL16 BUILDCODE(IQzObject* object, WORD flags) = 0;
  // Forgets an object made known by REGISTER.
  virtual BOOL16 UNREGISTER(IQzObject* object) = 0;

 protected:
  ~IQzCodeModuleEditor() = default;
};

struct IQzSite : IUnknown {
  QZ_FORWARD_IUNKNOWN
  virtual HRESULT QUERYINTERFACE(REFIID iid, void** out) = 0;
  virtual ULONG ADDREF() = 0;
  virtual ULONG RELEASE() = 0;
  virtual BOOL16 RESERVED3() = 0;
  virtual BOOL16 RESERVED4() = 0;
  // Places a new object of the class inside the container; *placed gets
  // the object made (borrowed). Nonzero when one was placed.
  virtual BOOL16 PLACEOBJECT(IQzObject* objectClass, IQzObject** placed, DWORD a, DWORD b, WORD c) = 0;

 protected:
  ~IQzSite() = default;
};

struct IQzControl : IUnknown {
  QZ_FORWARD_IUNKNOWN
  virtual HRESULT QUERYINTERFACE(REFIID iid, void** out) = 0;
  virtual ULONG ADDREF() = 0;
  virtual ULONG RELEASE() = 0;
  virtual BOOL16 RESERVED3() = 0;
  virtual BOOL16 RESERVED4() = 0;
  virtual BOOL16 RESERVED5() = 0;
  virtual BOOL16 RESERVED6() = 0;
  // Hands the control an object (a dropped database server, an action);
  // FALSE when the control does not take it.
  virtual BOOL16 ASSIGNOBJECT(IQzObject* object) = 0;

 protected:
  ~IQzControl() = default;
};
