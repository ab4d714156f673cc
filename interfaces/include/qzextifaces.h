// Interfaces that other component libraries serve and the framework calls:
// the host's main window, the code module of the scripting language (class
// 1040), the action object (class 1068), the site of a container window (a
// page), the control interface of a window object, the toolbar's scripting
// interface, the z-order of a page,
// the OLE class registration (class 1032) and the property inspector (class
// 1036).
//
// Only the operations the framework calls or serves carry their argument
// lists; the slots before them are held by RESERVEDn operations so that
// every called operation stands in its fixed place. Like the object interfaces, each
// derives from IUnknown (whose three operations forward to the upper-case
// ones), so an object can hand one out through a plain QueryInterface.
#pragma once

#include "win32.h"
#include "qzinterfaces.h"

// The OLE drop target, taken here by pointer only.
struct IDropTarget;

// The host main window object's interface.
DEFINE_OLEGUID(IID_IQzMainWindow, 0x00025C3C, 0, 0);
// The code module's own interface.
DEFINE_OLEGUID(IID_IQzCodeModule, 0x00025C24, 0, 0);
// The code-module class's object registration and editing interface.
DEFINE_OLEGUID(IID_IQzCodeModuleEditor, 0x00025C25, 0, 0);
// The action object's interface (class 1068).
DEFINE_OLEGUID(IID_IQzAction, 0x00025C49, 0, 0);
// The site a container window offers its children.
DEFINE_OLEGUID(IID_IQzSite, 0x00025C39, 0, 0);
// The control interface of a window object. Its fourth group is 0000, not
// C000: the id is used exactly so.
DEFINE_GUID(IID_IQzControl, 0x00025C12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x46);

#define QZOPS_IQzMainWindow(X, I) \
  X(I, BOOL16, RESERVED3, ()) \
  X(I, BOOL16, RESERVED4, ()) \
  X(I, BOOL16, RESERVED5, ()) \
  X(I, BOOL16, RESERVED6, ()) \
  /* The host main window's handle. */ \
  X(I, HWND, GETWINDOWHANDLE, ()) \
  /* Opens the host's inspector on what the argument names (4: the selection). */ \
  X(I, BOOL16, INSPECT, (WORD what)) \
  /* Shows the text in the host's status line. */ \
  X(I, BOOL16, SETSTATUSTEXT, (LPCSTR text)) \
  X(I, BOOL16, RESERVED10, ()) \
  X(I, BOOL16, RESERVED11, ()) \
  /* TRUE when restoring the environment is to show the host maximised. */ \
  X(I, BOOL16, QUERYRESTOREMAXIMIZED, ())

struct IQzMainWindow : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzMainWindow)
};

#define QZOPS_IQzCodeModule(X, I) \
  /* Opens the module's code for the object's member (no object: the whole */ \
  /* module); flag 1 asks for the module itself. */ \
  X(I, BOOL16, EDITCODE, (IQzObject* object, QzMemberId id, WORD flag)) \
  /* Called before the module's owner is saved: the module brings what it */ \
  /* keeps in its owner's properties up to date. */ \
  X(I, BOOL16, PREPARESAVE, ()) \
  X(I, BOOL16, RESERVED5, ()) \
  X(I, BOOL16, RESERVED6, ()) \
  /* Runs the module's procedure for the object's member with the call's */ \
  /* arguments (source order: the object, for events the raising object, */ \
  /* then the caller's). argErr gets the position of a bad argument. */ \
  X(I, HRESULT, RUNPROCEDURE, (IQzObject* object, QzMemberId id, DISPPARAMS* params, VARIANT* result, \
                               UINT* argErr, DWORD reserved)) \
  X(I, BOOL16, RESERVED8, ()) \
  X(I, BOOL16, RESERVED9, ()) \
  X(I, BOOL16, RESERVED10, ()) \
  X(I, BOOL16, RESERVED11, ()) \
  X(I, BOOL16, RESERVED12, ()) \
  X(I, BOOL16, RESERVED13, ()) \
  X(I, BOOL16, RESERVED14, ()) \
  X(I, BOOL16, RESERVED15, ()) \
  X(I, BOOL16, RESERVED16, ()) \
  X(I, BOOL16, RESERVED17, ()) \
  X(I, BOOL16, RESERVED18, ()) \
  /* The length of the module's code text; reading starts again at its */ \
  /* beginning. */ \
  X(I, DWORD, GETTEXTLENGTH, ()) \
  /* Copies up to count characters of the code text that follow what was */ \
  /* read before into dest (no terminator); answers how many. */ \
  X(I, DWORD, READTEXT, (LPSTR dest, DWORD count)) \
  /* The module's title, cut to size - 1 and terminated; answers the full */ \
  /* length. */ \
  X(I, DWORD, GETTITLE, (LPSTR dest, DWORD size))

struct IQzCodeModule : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzCodeModule)
};

#define QZOPS_IQzCodeModuleEditor(X, I) \
  /* Makes the object known to the scripting language. */ \
  X(I, BOOL16, REGISTER, (IQzObject* object)) \
  /* Takes a text the user copied for the code (an object's name or path); */ \
  /* the text stays the caller's. */ \
  X(I, BOOL16, PASTETEXT, (LPCSTR text)) \
  X(I, BOOL16, RESERVED5, ()) \
  /* Builds the object's code. */ \
  X(I, BOOL16, BUILDCODE, (IQzObject* object, WORD flags)) \
  /* Forgets an object made known by REGISTER. */ \
  X(I, BOOL16, UNREGISTER, (IQzObject* object)) \
  /* TRUE when the name must be written in brackets: it is no identifier */ \
  /* of the language, or it is one of its keywords. */ \
  X(I, BOOL16, NEEDSBRACKETS, (LPCSTR name)) \
  X(I, BOOL16, RESERVED9, ()) \
  /* A project finished loading: its code may be brought up to date. */ \
  X(I, BOOL16, PROJECTLOADED, (IQzObject* project))

struct IQzCodeModuleEditor : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzCodeModuleEditor)
};

#define QZOPS_IQzAction(X, I) \
  X(I, BOOL16, RESERVED3, ()) \
  /* Hands the action the argument record of the call that is about to run */ \
  /* it (the record stays the caller's). */ \
  X(I, BOOL16, SETARGUMENTS, (DISPPARAMS* params))

struct IQzAction : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzAction)
};

// The site a container offers its child controls. Slots 3, 6, 8 and 11 carry
// values that each container gives its own meaning; a plain container
// answers them with 0 (11: TRUE).
#define QZOPS_IQzSite(X, I) \
  X(I, LONG, SITEVALUE2, (DWORD a, DWORD b)) \
  /* The control's new or proposed rectangle in pixels; null after the */ \
  /* control's window was shown or hidden. */ \
  X(I, LONG, ONCONTROLRECT, (IQzObject* control, const RECT* rect)) \
  /* Places a new object of the class inside the container; *placed gets */ \
  /* the object made (borrowed). Nonzero when one was placed. */ \
  X(I, BOOL16, PLACEOBJECT, (IQzObject* objectClass, IQzObject** placed, DWORD a, DWORD b, WORD c)) \
  X(I, LONG, SITEVALUE3, (DWORD a)) \
  /* Shows the container window (a ShowWindow command). */ \
  X(I, BOOL16, SHOWSITE, (int command)) \
  X(I, LONG, SITEVALUE6, (DWORD a, DWORD b)) \
  /* A control's message offered to the container first (routing 1: a */ \
  /* notification or mouse message, 0: a key the control wants itself */ \
  /* unless taken); nonzero when the container handled it. */ \
  X(I, LONG, ONCONTROLMESSAGE, (IQzObject* control, WORD routing, UINT message, WPARAM wParam, LPARAM lParam)) \
  /* For one of the container's contents: the container's own drop target */ \
  /* (borrowed). */ \
  X(I, BOOL16, GETDROPTARGET, (IQzObject* object, IDropTarget** target)) \
  X(I, BOOL16, SITEVALUE9, (DWORD a))

struct IQzSite : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzSite)
};

// Notifications a control sends its site through ONCONTROLMESSAGE (routing
// 1, lParam 0).
enum : UINT {
  QZSITE_CONTROLTERM = WM_USER + 102,   // the control terminates
  QZSITE_TABINDEX = WM_USER + 103,      // wParam: the new TabIndex
  QZSITE_MNEMONIC = WM_USER + 104,      // wParam: the new mnemonic character
};

// The control interface of a window object. Slots 6 and 14 carry values
// of a container's own meaning (the base control answers TRUE, TRUE).
#define QZOPS_IQzControl(X, I) \
  X(I, HWND, GETWINDOW, ()) \
  /* The control's drawing rectangle in pixels. */ \
  X(I, BOOL16, GETRECT, (RECT* rect)) \
  /* Moves the control's window; its pixel members follow. */ \
  X(I, BOOL16, SETRECT, (const RECT* rect)) \
  X(I, BOOL16, CONTROLVALUE3, (DWORD a, DWORD b)) \
  /* Hands the control an object (a dropped database server, an action); */ \
  /* FALSE when the control does not take it. */ \
  X(I, BOOL16, ASSIGNOBJECT, (IQzObject* object)) \
  /* A message of the container for the control (menus, activation). */ \
  X(I, LONG, ONCONTAINERMESSAGE, (UINT message, WPARAM wParam, LPARAM lParam)) \
  /* An ambient property of the container changed: value is the */ \
  /* tagQZPROPDATA* of the member, or for id -1 (settings changed) the */ \
  /* section text. */ \
  X(I, BOOL16, AMBIENTCHANGE, (LONG id, const void* value)) \
  /* The number of printer pages the control prints (a and b are 0); */ \
  /* the base control answers 1. */ \
  X(I, LONG, GETPRINTPAGECOUNT, (DWORD a, DWORD b)) \
  /* Puts the control's own text form on the clipboard. */ \
  X(I, BOOL16, COPYTOCLIPBOARD, ()) \
  /* Carries out a drop effect on the control. */ \
  X(I, BOOL16, DODROPEFFECT, (DWORD effect)) \
  /* The container's site (borrowed; null: none). */ \
  X(I, BOOL16, SETSITE, (IQzSite* site)) \
  X(I, BOOL16, CONTROLVALUE10, (DWORD a, DWORD b)) \
  /* Kept for the interface's last slot; the interface part lives and dies */ \
  /* with its window object, so this changes nothing. */ \
  X(I, BOOL16, DETACH, ())

struct IQzControl : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzControl)
};

// The z-order of a container's objects (a page).
DEFINE_OLEGUID(IID_IQzZOrderSite, 0x00025C3A, 0, 0);

// Directions of the z-order operations.
enum : WORD { QZZORDER_CANFRONT = 2, QZZORDER_CANBACK = 3, QZZORDER_FRONT = 1, QZZORDER_BACK = 2 };

#define QZOPS_IQzZOrderSite(X, I) \
  X(I, BOOL16, RESERVED3, ()) \
  /* Whether the selection can go to the front (2) or the back (3). */ \
  X(I, BOOL16, CANZORDER, (WORD direction)) \
  X(I, BOOL16, RESERVED5, ()) \
  X(I, BOOL16, RESERVED6, ()) \
  X(I, BOOL16, RESERVED7, ()) \
  X(I, BOOL16, RESERVED8, ()) \
  /* Moves the object (null: the selection) to the front (1) or back (2). */ \
  X(I, BOOL16, ZORDER, (IQzObject* object, WORD direction))

struct IQzZOrderSite : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzZOrderSite)
};

// The OLE class registration of the built-in class 1032: an INI class entry
// "name,{class id}" is handed to it. Its fourth group is 0000, not C000.
DEFINE_GUID(IID_IQzOleClassRegistrar, 0x00025C13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x46);

#define QZOPS_IQzOleClassRegistrar(X, I) \
  /* Registers the OLE class under the name; *result is the class's own. */ \
  X(I, BOOL16, REGISTERCLASS, (LPCSTR name, REFCLSID classId, DWORD* result))

struct IQzOleClassRegistrar : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzOleClassRegistrar)
};

// The property inspector (class 1036): the validation handler hands it the
// inspector kind (0, 1, 2, 6 or 7), the object and the property to edit.
DEFINE_OLEGUID(IID_IQzInspector, 0x00025C3B, 0, 0);

#define QZOPS_IQzInspector(X, I) \
  /* Shows the inspector of the given kind for one member of the object. */ \
  X(I, BOOL16, INSPECTMEMBER, (WORD kind, IQzObject* object, QzMemberId id))

struct IQzInspector : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzInspector)
};

// The target of drag-draw creation: the user draws a rectangle over a window
// to create an object there. Effects are drop-effect masks that the target
// narrows; a FALSE answer is a failure with its reason on the error stack.
#define QZOPS_IQzDrawTarget(X, I) \
  X(I, BOOL16, DRAWSTART, (IQzObject* object, DWORD flags, POINT point, DWORD* effect)) \
  X(I, BOOL16, DRAWMOVE, (DWORD flags, POINT point, DWORD* effect)) \
  /* Fills the caller's rectangle (left, top, right, bottom) as drawn. */ \
  X(I, BOOL16, DRAWEND, (DWORD flags, RECT* rect, DWORD* effect)) \
  X(I, BOOL16, DRAWENTER, (IQzObject* object, DWORD flags, POINT point, DWORD* effect))

struct IQzDrawTarget : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzDrawTarget)
};

// The scripting interface of a toolbar window object: the toolbar library's
// operations on the toolbar's window. Values are the library's; texts and
// bitmaps stay the caller's.
DEFINE_OLEGUID(IID_IQzToolbar, 0x00025C36, 0, 0);

#define QZOPS_IQzToolbar(X, I) \
  X(I, LONG, ACTIVATE, ()) \
  /* A plain button: enabled, shown, style 1. */ \
  X(I, LONG, ADDBUTTON, (LONG id, HBITMAP bitmap, WORD image, LPCSTR text)) \
  X(I, LONG, ADDBUTTON, (LONG id, HBITMAP bitmap, WORD image, WORD enabled, WORD shown, WORD style, LPCSTR text)) \
  X(I, LONG, ADDCTL, (WORD kind, LONG id, LONG width)) \
  X(I, LONG, ADDSEPARATOR, (LONG id, WORD width)) \
  X(I, LONG, ADDSTOCKBUTTON, (LONG id, WORD stock, WORD enabled, WORD shown)) \
  /* The first value is not used: one gap is added. */ \
  X(I, LONG, ADDSTOCKGAP, (WORD unused, LONG width)) \
  X(I, LONG, ADDSTOCKGAPEX, (LONG id, WORD count, LONG width)) \
  X(I, LONG, ADDTEXTPANE, (LONG id, LONG width, WORD align, WORD shown)) \
  X(I, LONG, DESTROYCTL, (LONG id)) \
  X(I, LONG, ENABLECTL, (LONG id, LONG enable)) \
  X(I, LONG, ENABLE, (LONG enable)) \
  X(I, LONG, ENABLETOOLTIPS, (LONG delay)) \
  X(I, LONG, GETBTNSIZE, (LONG which)) \
  X(I, LONG, GETCTLFROMINDEX, (LONG index)) \
  X(I, LONG, GETCTLUNDERPT, (LONG x, LONG y)) \
  X(I, LONG, GETINDEXFROMCTL, (LONG id)) \
  X(I, LONG, GETLOCK, ()) \
  X(I, LONG, GETORIENTATION, (RECT* rect, LONG flags)) \
  X(I, LONG, GETEXTENT, ()) \
  /* The extent's high word in both halves. */ \
  X(I, LONG, GETEXTENTHIGH, ()) \
  X(I, HWND, GETHWND, ()) \
  X(I, LONG, TOOLBARVALUE22, ()) \
  X(I, LONG, ISENABLED, ()) \
  X(I, LONG, ISVISIBLE, ()) \
  X(I, LONG, MOVECTLPOS, (LONG from, LONG to)) \
  X(I, LONG, MOVECTL, (LONG id, LONG index, LONG flags)) \
  X(I, LONG, REPOSITION, ()) \
  X(I, LONG, SELECT, (LONG id, LONG on)) \
  X(I, LONG, SETBORDERS, (LONG x, LONG y, LONG between)) \
  X(I, LONG, SETBTNBITMAP, (LONG id, HBITMAP bitmap, WORD image)) \
  X(I, LONG, SETBTNSIZE, (LONG index, LONG a, LONG b, LONG c, LONG d)) \
  X(I, LONG, SETBTNTEXT, (LONG id, LPCSTR text)) \
  X(I, LONG, SETCTLLOCK, (LONG lock)) \
  X(I, LONG, SETCTLSTATE, (LONG id, WORD state)) \
  X(I, LONG, SETCTLTEXT, (LONG id, LPCSTR text)) \
  X(I, LONG, SETGAPCOUNT, (LONG id, WORD count)) \
  X(I, LONG, SETLOCK, (LONG lock)) \
  X(I, LONG, SETORIENTATION, (LONG value, LONG orientation)) \
  X(I, LONG, SETSTAYONTOP, (LONG on, LONG value)) \
  X(I, LONG, SETSTYLE, (LONG style, WORD on)) \
  X(I, LONG, SHOW, (LONG show)) \
  X(I, LONG, SHOWCTL, (LONG id, LONG show)) \
  /* Kept for the interface's last slot; the interface part lives and dies */ \
  /* with its toolbar, so this changes nothing. */ \
  X(I, LONG, DETACH, ())

struct IQzToolbar : IUnknown {
  QZ_UNKNOWN_INTERFACE(IQzToolbar)
};
