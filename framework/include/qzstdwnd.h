// Window objects: one object that is at once a class-library window and a
// standard object, with member tables, a container and persistence like any
// object, and a window on the screen.
//
// CQzStdWnd keeps the stock members and the window in step; CQzStdAutoWnd
// fires the stock and window-message events; CQzStdSiteWnd is a container
// window that offers IQzSite to its children; CQzStdCtlWnd is a child
// control that offers IQzControl and reports to its container's site. All
// are abstract: a concrete class supplies its member definitions (through
// LoadWindowMembers in its prototype) and CREATENEWOBJECT.
//
// A window object is deleted through its object interface (last RELEASE),
// never through its window.
#pragma once

#include <string>

#include "classlib.h"
#include "qzextifaces.h"
#include "qzmemberdata.h"
#include "qzpicture.h"
#include "qzpropacc.h"
#include "qzstdobj.h"
#include "qzstdwnddrop.h"
#include "qzunits.h"

// Stock members of window objects.
namespace qzwnd {
constexpr LONG kName = 0x30000001;
constexpr LONG kBackStyle = 0x30000040;
constexpr LONG kCaption = 0x30000050;
constexpr LONG kEnabled = 0x30000090;
constexpr LONG kLinked0A0 = 0x300000a0;
constexpr LONG kHWnd = 0x300000d0;
constexpr LONG kIcon = 0x300000e0;
constexpr LONG kMousePointer = 0x300000f0;
constexpr LONG kPicture = 0x30000100;
constexpr LONG kPicturePalette = 0x30000103;
constexpr LONG kUnitRect = 0x30000110;  // Left 0x111, Top 0x112, Width 0x113, Height 0x114
constexpr LONG kLeft = 0x30000111;
constexpr LONG kTop = 0x30000112;
constexpr LONG kWidth = 0x30000113;
constexpr LONG kHeight = 0x30000114;
constexpr LONG kPixelRect = 0x30000120;  // PixelLeft 0x121 .. PixelHeight 0x124
constexpr LONG kPixelLeft = 0x30000121;
constexpr LONG kPixelTop = 0x30000122;
constexpr LONG kPixelWidth = 0x30000123;
constexpr LONG kPixelHeight = 0x30000124;
constexpr LONG kVisible = 0x30000150;
constexpr LONG kTabIndex = 0x30000160;
constexpr LONG kColor195 = 0x30000195;
constexpr LONG kPopupOwner = 0x30000203;
constexpr LONG kHDC = 0x30000204;
constexpr LONG kMenuTarget = 0x30000206;
constexpr LONG kRebound207 = 0x30000207;
constexpr LONG kRebound209 = 0x30000209;
constexpr LONG kFont = 0x3000020a;
constexpr LONG kMnemonic = 0x30000310;
constexpr LONG kUseMnemonic = 0x30000320;
constexpr LONG kMouseIcon = 0x30000340;
constexpr LONG kOwnPalette = 0x30000350;
constexpr LONG kToolbarFlag = 0x30003000;
constexpr LONG kScaleMode = 0x28000070;
constexpr LONG kAmbient100 = 0x28000100;
constexpr LONG kBackColor = 0x38000010;
constexpr LONG kAppPalette = 0x28000130;
constexpr LONG kAppOffsetX = 0x2000006c;
constexpr LONG kAppOffsetY = 0x20000067;
// Window-message events: this plus the message number (member kind 4).
constexpr LONG kWinMsgEvents = 0x32030000;
constexpr LONG kClick = 0x32000002;
constexpr LONG kDblClick = 0x32000003;
constexpr LONG kKeyDown = 0x32000006;
constexpr LONG kKeyPress = 0x32000007;
constexpr LONG kKeyUp = 0x32000008;
constexpr LONG kMouseDown = 0x32000009;
constexpr LONG kMouseMove = 0x3200000a;
constexpr LONG kMouseUp = 0x3200000b;
// Built-in classes these windows use.
constexpr WORD kClassPage = 1006;
constexpr WORD kClassFont = 1064;
constexpr WORD kClassHost = 1065;
constexpr WORD kClassAction = 1068;
// Resources of the object services that window objects share.
constexpr WORD kBitmapSmall = 8000;
constexpr WORD kBitmapLarge = 8001;
constexpr WORD kCursor = 8122;
constexpr WORD kIconDefault = 8123;
}  // namespace qzwnd

// A device context for drawing a window object: while the object prints,
// the print context's output DC (and its attribute DC); otherwise GetDC of
// the given window or of the object's own.
class CQzStdWnd;
class CQzStdWndDC : public CDC {
 public:
  CQzStdWndDC(CQzStdWnd* object, CWnd* other = nullptr);
  ~CQzStdWndDC() override;

 private:
  HWND m_window = 0;
  bool m_printing = false;
};

// The window part's six drop decisions are CQzWndDropBase's; a window class
// overrides them to take its own kinds of objects.
class CQzStdWnd : public CWnd, public CQZSTDOBJECT, public CQzWndDropBase {
 public:
  CQzStdWnd(IUnknown* outer, IUnknown** unknown, DWORD flags);
  ~CQzStdWnd() override;

  // Window-part operations.
  virtual BOOL16 OffsetFromApplication(IQzObject* object);
  virtual BOOL16 CreateObjectWindow(tagQZINITCONTEXT* context);
  virtual HICON GetDefaultIcon();
  virtual BOOL16 GetStockProperty(LONG id, tagQZPROPDATA* out);
  // options: the kind word of the write (ITEMSET's first argument).
  virtual BOOL16 ApplyStockProperty(WORD options, LONG id, tagQZPROPDATA* value);
  virtual BOOL16 Draw(CDC* dc);
  virtual BOOL16 LoadWindowMembers(HINSTANCE module, WORD resourceId);
  virtual BOOL16 GetWindowInterface(REFIID iid, void** out);
  virtual BOOL16 SetScaleMode(SHORT unitCode);
  // A dropped object: the base takes nothing but actions.
  virtual BOOL16 DropObject(IQzObject* object, DWORD effect);
  virtual BOOL16 DropFiles(HDROP drop);
  // Registers (or revokes) the window's OLE drop target; window 0 is the
  // object's own window. What the window does not take goes to the drop
  // target its container offers it.
  BOOL16 RegisterDropTarget(BOOL16 reg, HWND window = 0);

  // Object-interface operations replaced.
  BOOL16 EDIT() override;
  BOOL16 RUN(WORD runMode) override;
  BOOL16 PRINT(tagQZPRINTCONTEXT* context) override;
  BOOL16 ADVISE(tagQZADVISEDATA* data) override;
  BOOL16 INIT(tagQZINITCONTEXT* context) override;
  BOOL16 TERM(DWORD flags) override;
  BOOL16 ONLASTRELEASE() override;
  BOOL16 GETBITMAP(QZBITMAPTYPE type, HBITMAP* bitmap) override;
  BOOL16 GETCURSOR(HCURSOR* cursor) override;
  BOOL16 SETCONTAINER(DWORD flags, IQzObject* container, DWORD key) override;
  BOOL16 LOAD(IStream* stream, tagQZSTREAMHEADER* streamHeader, tagQZOBJECTHEADER* objectHeader) override;
  BOOL16 SAVE(IStream* stream) override;
  BOOL16 ITEMGET(WORD kind, QzMemberId id, tagQZMEMBER** member) override;
  BOOL16 ITEMGET(WORD kind, WORD index, tagQZMEMBER** member) override;
  BOOL16 ITEMGET(WORD kind, QzNameOrId name, tagQZMEMBER** member) override;
  BOOL16 ITEMSET(WORD kind, QzMemberId id, tagQZMEMBER* member) override;
  BOOL16 ITEMSET(WORD kind, WORD index, tagQZMEMBER* member) override;
  BOOL16 ITEMSET(WORD kind, QzNameOrId name, tagQZMEMBER* member) override;
  BOOL16 ONNEWOBJECT(tagQZCREATECONTEXT* context, BOOL16 copy) override;

  // Helpers of the derived classes.
  BOOL16 SetDevRect(LONG groupId, const RECT& rect);
  BOOL16 GetDrawRect(RECT* out);
  BOOL16 IsRunMode();
  BOOL16 IsInitialised() { return (GETFLAGS() & 0x80000000u) != 0; }
  BOOL16 HasMember(LONG id);
  IQzObject* Object() { return static_cast<IQzObject*>(this); }
  const tagQZPRINTCONTEXT& PrintContext() const { return m_print; }
  BOOL16 IsPrinting() const { return m_bPrinting; }
  HCURSOR CurrentCursor() const { return m_hCursor; }
  COLORREF BackgroundColor() const { return m_background; }
  CQzUnitConverter* Converter() { return m_pConverter; }

  // The mnemonic of a caption: the character after the last single "&"; a
  // doubled "&&" is literal. 0 for none.
  static char MnemonicOf(const char* caption);

  // Class-wide shared resources, loaded by prototypes and freed with the last.
  static HBITMAP SharedBitmap(bool large);
  static HCURSOR SharedCursor();
  static HICON SharedIcon();
  static int SharedResourceHolders();

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void PostNcDestroy() override;
  // The handling of one message: each class handles its own and hands the
  // others to its base; this one ends in the class library's procedure.
  virtual LRESULT OnWindowMessage(UINT msg, WPARAM wp, LPARAM lp);
  void SyncConverter();
  // Rewrites a linked property with its current object so the window
  // refreshes.
  void RelinkProperty(LONG id);
  HCURSOR CursorOfKind(SHORT kind, IQzObject* picture);
  void ReapplyProperties();
  void WriteInner(WORD index, tagQZPROPDATA* value);
  // Called before a host this object made goes away (a control lets go of
  // the host's site there).
  virtual void ForgetContainerSite() {}

  WORD m_wRectGuard = 0;
  CBrush m_brush;
  BOOL m_bTransparent = FALSE;
  BOOL m_bOwnMove = FALSE;
  BOOL m_bPrinting = FALSE;
  tagQZPRINTCONTEXT m_print{};
  IQzObject* m_pHost = nullptr;
  CQzUnitConverter* m_pConverter = nullptr;
  IDropTarget* m_pDropTarget = nullptr;  // a CQzStdWndDropTarget while registered
  HWND m_hDropWindow = 0;
  HCURSOR m_hCursor = 0;
  HCURSOR m_hCustomCursor = 0;
  COLORREF m_background = 0;
  // Per object: the last window rectangle seen, and the blocks computed
  // reads hand out (valid until this object's next such read).
  RECT m_lastRect{};
  tagQZPROPDATA m_stockValue{};
  tagQZPROPDATA m_captionValue{};
  bool m_holdsResources = false;
};

class CQzStdAutoWnd : public CQzStdWnd {
 public:
  CQzStdAutoWnd(IUnknown* outer, IUnknown** unknown, DWORD flags);
  ~CQzStdAutoWnd() override;

  virtual void ButtonDblClk(WORD button, UINT keys, int x, int y);
  virtual void FireClick();
  virtual void FireDblClick();
  virtual void FireKeyDown(SHORT key, SHORT shift);
  virtual void FireKeyPress(SHORT* character);
  virtual void FireKeyUp(SHORT key, SHORT shift);
  virtual void FireMouseDown(SHORT button, SHORT shift, float x, float y);
  virtual void FireMouseMove(SHORT buttons, SHORT shift, float x, float y);
  virtual void FireMouseUp(SHORT button, SHORT shift, float x, float y);

  BOOL16 INIT(tagQZINITCONTEXT* context) override;
  BOOL16 ITEMADD(WORD kind, WORD index, tagQZMEMBERDEF* def, tagQZMEMBER* member) override;
  BOOL16 ITEMREMOVE(WORD kind, WORD index) override;

  DWORD EventMask() const { return m_eventMask; }
  // The mask bit of a window message with an event, 0 for none.
  static DWORD MessageEventBit(UINT message);
  static SHORT ShiftState();

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  LRESULT OnWindowMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  void ButtonDown(WORD button, int x, int y);
  void ButtonUp(WORD button, int x, int y);
  float ToUnits(int pixels, bool vertical);
  // FALSE when the window went away (or changed) while an event ran.
  bool StillAlive(HWND window) const { return m_hWnd == window && window && ::IsWindow(window); }

  WORD m_buttons = 0;
  DWORD m_eventMask = 0xFFF;
  BOOL m_bMaskReady = FALSE;
};

class CIQzStdSiteWnd;
class CIQzStdCtlWnd;

class CQzStdSiteWnd : public CQzStdAutoWnd {
 public:
  CQzStdSiteWnd(IUnknown* outer, IUnknown** unknown, DWORD flags);
  ~CQzStdSiteWnd() override;

  // Site operations W1 to W9 (IQzSite slots 5, 3, 6, 9, 7, 8, 4, 10, 11).
  virtual BOOL16 SitePlaceObject(IQzObject* objectClass, IQzObject** placed, DWORD a, DWORD b, WORD c);
  virtual LONG SiteValue2(DWORD a, DWORD b);
  virtual LONG SiteValue3(DWORD a);
  virtual LONG SiteControlMessage(IQzObject* control, WORD routing, UINT message, WPARAM wp, LPARAM lp);
  virtual BOOL16 SiteShow(int command);
  virtual LONG SiteValue6(DWORD a, DWORD b);
  virtual LONG SiteControlRect(IQzObject* control, const RECT* rect);
  virtual BOOL16 SiteDropTarget(IQzObject* object, IDropTarget** target);
  virtual BOOL16 SiteValue9(DWORD a);

  BOOL16 GetWindowInterface(REFIID iid, void** out) override;
  BOOL16 ONLASTRELEASE() override;
  BOOL16 ONNEWOBJECT(tagQZCREATECONTEXT* context, BOOL16 copy) override;
  BOOL16 ONAFTERITEMSET(WORD kind, WORD index, tagQZMEMBER* member) override;

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  LRESULT OnWindowMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  BOOL16 RealisePalette();

  IQzControl* m_pMenuTarget = nullptr;
  CIQzStdSiteWnd* m_pSiteInterface = nullptr;
  IQzControl* m_pOwnControl = nullptr;  // set by the control class: skipped in ambient passes
};

class CQzStdCtlWnd : public CQzStdSiteWnd {
 public:
  CQzStdCtlWnd(IUnknown* outer, IUnknown** unknown, DWORD flags, WORD keyRouting);
  ~CQzStdCtlWnd() override;

  // Control operations C1 to C10 (IQzControl slots 3, 5, 6, 7, 8, 9, 10,
  // 11, 12, 14).
  virtual HWND ControlWindow();
  virtual BOOL16 SetRect(const RECT* rect);
  virtual BOOL16 ControlValue3(DWORD a, DWORD b);
  virtual BOOL16 AssignAction(IQzObject* object);
  virtual LONG ContainerMessage(UINT message, WPARAM wp, LPARAM lp);
  virtual BOOL16 AmbientChange(LONG id, const void* value);
  virtual LONG ControlValue7(DWORD a, DWORD b);
  virtual BOOL16 CopyToClipboard();
  virtual BOOL16 DoDropEffect(DWORD effect);
  virtual BOOL16 ControlValue10(DWORD a, DWORD b);

  BOOL16 SetSite(IQzSite* site) {
    m_pSite = site;
    return TRUE;
  }
  IQzSite* Site() const { return m_pSite; }

  BOOL16 GetWindowInterface(REFIID iid, void** out) override;
  BOOL16 ApplyStockProperty(WORD options, LONG id, tagQZPROPDATA* value) override;
  BOOL16 INIT(tagQZINITCONTEXT* context) override;
  BOOL16 TERM(DWORD flags) override;
  BOOL16 RUN(WORD runMode) override;
  BOOL16 LOAD(IStream* stream, tagQZSTREAMHEADER* streamHeader, tagQZOBJECTHEADER* objectHeader) override;
  BOOL16 SETCONTAINER(DWORD flags, IQzObject* container, DWORD key) override;

 protected:
  LRESULT OnWindowMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  void TakeSite();
  LONG Notify(UINT message, WPARAM wp);
  void ForgetContainerSite() override;

  IQzSite* m_pSite = nullptr;
  CIQzStdCtlWnd* m_pControlInterface = nullptr;
  BOOL m_bReporting = FALSE;
  WORD m_wKeyRouting = 0;
};
