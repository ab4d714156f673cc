// QZTSBAR: the toolbar control library. A toolbar is a window of the class
// "qztsbar" that holds an ordered row (or column) of buttons, stock
// buttons, gaps, separators, text panes and control slots, draws them and
// reports what the user does through a callback. Every call takes the
// toolbar's window first; a call on a window that is no toolbar, or on a
// control id the toolbar does not hold, answers failure (0, or -1 where 0
// is a valid answer). See README.md for the codes and the size table.
#pragma once

#include <string>
#include <vector>

#include "win32.h"

#if defined(QZTSBAR_BUILD)
#define QZTSBAR_API extern "C" __attribute__((visibility("default")))
#else
#define QZTSBAR_API extern "C"
#endif

#define QZTSBAR_CLASS "qztoolbar"

// The creation parameter of a toolbar window (CREATESTRUCT lpCreateParams):
// the window that owns it and the creation value (bit 0x20 and 0x40 belong
// to the window objects that create toolbars; the library reads bit 0x01:
// vertical layout).
struct ToolbarCreateParams {
  DWORD owner;        // a window handle
  DWORD createValue;  // low 16 bits of the window's creation parameter
};

// The event block the library hands its callback. The user data and the
// callback's answer are pointer-sized; every other field is 32-bit.
struct TBEVBLOCK {
  DWORD ctlId;      // the control the event is about; TB_NOCTL for none
  DWORD index;      // the control's position in the toolbar
  void* userData;   // as given to TBSetCallback
  LONG code;        // the event code (also the callback's first argument)
  LONG value;       // the event's value
  LONG x, y;        // the mouse position in client coordinates, when any
};

constexpr DWORD TB_NOCTL = 0x1FFFF;

// Event codes.
enum : int {
  TBN_ENTER = 1,        // the mouse entered a button
  TBN_CLICK = 3,        // a click on an enabled, shown button (value: the id)
  TBN_PRESS = 7,        // left button pressed on an enabled button
  TBN_RCLICK = 8,       // right button released over a button
  TBN_DBLCLK = 9,       // double-click on an enabled button
  TBN_LEAVE = 10,       // the mouse left the buttons
  TBN_TOOLTIP = 18,     // the tooltip text is asked: answer a text address or 0
  TBN_ORIENTED = 22,    // the orientation changed (value: the new one)
  TBN_SHOWN = 25,       // the toolbar was shown or hidden (value: 1 shown, 0 hidden)
};

typedef ULONG_PTR (*TBCALLBACK)(int code, TBEVBLOCK* block);

// Orientations (TBSetOrientation, TBGetOrientation).
enum : LONG {
  TBO_TOP = 1, TBO_LEFT = 2, TBO_RIGHT = 4, TBO_BOTTOM = 8, TBO_FLOAT = 16, TBO_HIDDEN = 32,
};

// Kinds of control (inspection).
enum TBKind : int { TBK_BUTTON = 1, TBK_STOCKBUTTON, TBK_GAP, TBK_SEPARATOR, TBK_TEXTPANE, TBK_CTL };

// Registers the window class (again, after the windowing layer was reset);
// TRUE when it is registered.
QZTSBAR_API BOOL TBRegisterClass();

QZTSBAR_API BOOL TBSetCallback(HWND tb, TBCALLBACK callback, void* userData);
QZTSBAR_API LONG TBActivate(HWND tb);
// enabled, shown: 0 or 1; style 1 plain, 2 check button.
QZTSBAR_API LONG TBAddButton(HWND tb, LONG id, HBITMAP bitmap, WORD image, WORD enabled, WORD shown, WORD style,
                             LPCSTR text);
QZTSBAR_API LONG TBAddCtl(HWND tb, WORD kind, LONG id, LONG width);
QZTSBAR_API LONG TBAddSeparator(HWND tb, LONG id, WORD width);
QZTSBAR_API LONG TBAddStockButton(HWND tb, LONG id, WORD stock, WORD enabled, WORD shown);
QZTSBAR_API LONG TBAddStockGap(HWND tb, WORD count, LONG width);
QZTSBAR_API LONG TBAddStockGapEx(HWND tb, LONG id, WORD count, LONG width);
QZTSBAR_API LONG TBAddTextPane(HWND tb, LONG id, LONG width, WORD align, WORD shown);
QZTSBAR_API LONG TBDestroyCtl(HWND tb, LONG id);
QZTSBAR_API LONG TBEnableCtl(HWND tb, LONG id, LONG enable);
QZTSBAR_API LONG TBEnable(HWND tb, LONG enable);
// delay in milliseconds; -1 switches tooltips off.
QZTSBAR_API LONG TBEnableToolTips(HWND tb, LONG delay);
// which 0: MAKELONG(width, height) of a button; 1 width; 2 height.
QZTSBAR_API LONG TBGetBtnSize(HWND tb, LONG which);
QZTSBAR_API LONG TBGetCtlFromIndex(HWND tb, LONG index);
QZTSBAR_API LONG TBGetCtlUnderPt(HWND tb, LONG x, LONG y);
QZTSBAR_API LONG TBGetIndexFromCtl(HWND tb, LONG id);
QZTSBAR_API LONG TBGetLock(HWND tb);
// The orientation; rect (when given) gets the toolbar's window rectangle
// in its parent's client coordinates.
QZTSBAR_API LONG TBGetOrientation(HWND tb, RECT* rect, LONG flags);
QZTSBAR_API LONG TBGetExtent(HWND tb);  // MAKELONG(width, height) of the laid-out controls
QZTSBAR_API LONG TBIsEnabled(HWND tb);
QZTSBAR_API LONG TBIsVisible(HWND tb);
QZTSBAR_API LONG TBMoveCtlPos(HWND tb, LONG from, LONG to);
QZTSBAR_API LONG TBMoveCtl(HWND tb, LONG id, LONG index, LONG flags);
QZTSBAR_API LONG TBReposition(HWND tb);
QZTSBAR_API LONG TBSelect(HWND tb, LONG id, LONG on);
QZTSBAR_API LONG TBSetBorders(HWND tb, LONG x, LONG y, LONG between);
QZTSBAR_API LONG TBSetBtnBitmap(HWND tb, LONG id, HBITMAP bitmap, WORD image);
// A size of the table (README.md); index 0 takes width and height from a, b.
QZTSBAR_API LONG TBSetBtnSize(HWND tb, LONG index, LONG a, LONG b, LONG c, LONG d);
QZTSBAR_API LONG TBSetBtnText(HWND tb, LONG id, LPCSTR text);
QZTSBAR_API LONG TBSetCtlLock(HWND tb, LONG lock);
QZTSBAR_API LONG TBSetCtlState(HWND tb, LONG id, WORD state);
QZTSBAR_API LONG TBSetCtlText(HWND tb, LONG id, LPCSTR text);
QZTSBAR_API LONG TBSetGapCount(HWND tb, LONG id, WORD count);
QZTSBAR_API LONG TBSetLock(HWND tb, LONG lock);
// Answers the previous orientation (0 on failure).
QZTSBAR_API LONG TBSetOrientation(HWND tb, LONG value, LONG orientation);
QZTSBAR_API LONG TBSetStayOnTop(HWND tb, LONG on, LONG value);
QZTSBAR_API LONG TBSetStyle(HWND tb, LONG style, WORD on);
QZTSBAR_API LONG TBShow(HWND tb, LONG show);
QZTSBAR_API LONG TBShowCtl(HWND tb, LONG id, LONG show);

// Inspection for tests --------------------------------------------------------------------
struct TBControlInfo {
  LONG id = 0;
  int kind = 0;
  RECT rect{};
  HBITMAP bitmap = 0;
  WORD image = 0;
  std::string text;
  bool enabled = true, shown = true, selected = false;
  WORD state = 0;
};
struct TBCall {
  HWND toolbar = 0;
  std::string name;
  std::vector<LONG_PTR> args;  // the arguments after the window, as numbers
  std::string text;            // a text argument, when the call has one
};
QZTSBAR_API BOOL TBInspectControls(HWND tb, std::vector<TBControlInfo>* out);
// The tooltip text kept from the last TBN_TOOLTIP answer ("" for none).
QZTSBAR_API BOOL TBInspectTooltip(HWND tb, std::string* out);
QZTSBAR_API LONG TBInspectLock(HWND tb);
QZTSBAR_API LONG TBInspectSizeIndex(HWND tb);
QZTSBAR_API const std::vector<TBCall>* TBCallRecord();
QZTSBAR_API void TBClearCallRecord();
// Forgets every toolbar and the call record.
QZTSBAR_API void TBResetForTests();
