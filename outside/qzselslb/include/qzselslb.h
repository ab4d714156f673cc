// QZSELSLB: the library of the selection list-box control that shows
// dimension values. Loading the library registers the control's window
// class; freeing it removes the class again.
//
// A client configures the control with private messages (WM_USER+256 to
// WM_USER+330) and reads results back as data-manager index lists. The
// control reads values, labels and hierarchies itself through the data
// manager.
#pragma once

#include "qzdm.h"
#include "win32.h"

#ifdef __cplusplus
#include <string>
#include <vector>
#endif

#define QZSELSLB_API __attribute__((visibility("default")))

// Window class of the control, as dialog templates name it.
#define QZSELSLB_CLASS "QzSelListBox"

// Messages a client sends (wParam, lParam as noted). The settings' dimension
// may be an index list: its values are shown, over its own dimension. The
// rows are those of the shown list; the settings' value count only informs.
// With display flags 3 the marked list's values carry a tick. Choice mode 1
// makes the ticked values the chosen ones at every fill; with behaviour flag
// 1 the list then holds one chosen value at a time, with 0 Ctrl adds or
// takes out one value after another (never a Shift run), whatever the
// selection style. Otherwise selection style 3 chooses runs and single
// values, any other style one value;
// style bit 0x20 with the hierarchy shown (+256), mode 1 or 2 and a first
// hierarchy variable (each value's parent) indents each value by the +267
// text of its level, in the shown list's order. The user may drag a row to
// another place: +278 then answers the new order and +311 nonzero.
// Each is answered 0
// when taken, nonzero when refused (a missing out address, a list of another
// dimension, nothing shown yet). Index lists sent to the control stay the
// caller's: a shown list is kept by handle and read while it is shown, so it
// must live that long; lists the control hands out are new lists owned by
// the owner (task or heap) of the shown list, and belong to the caller.
enum : UINT {
  SLM_SHOWHIERARCHY = WM_USER + 256,    // on, 0
  SLM_APPLYSETTINGS = WM_USER + 260,    // 0, const SelListSettings*
  SLM_SETSTYLEBIT = WM_USER + 265,      // on, style bit
  SLM_SETLEVELCOUNT = WM_USER + 266,    // count, 0
  SLM_SETLEVELINDENT = WM_USER + 267,   // level, LPCSTR
  SLM_SETCOLUMNWIDTH = WM_USER + 268,   // 0, pixels
  SLM_SETEXTENTWIDTH = WM_USER + 269,   // 0, pixels
  SLM_SETTITLE = WM_USER + 271,         // 0, LPCSTR
  SLM_SETCOLUMNA = WM_USER + 272,       // 0..3, 0
  SLM_SETCOLUMNC = WM_USER + 273,       // 0..3, 0
  SLM_SETCOLUMNB = WM_USER + 274,       // 0..3, 0
  SLM_GETSELECTED = WM_USER + 276,      // 0, DMHANDLE* (a new list, the caller's)
  SLM_SETSELECTED = WM_USER + 277,      // 0, DMHANDLE list (stays the caller's)
  SLM_GETORDERED = WM_USER + 278,       // 0, DMHANDLE* (a new list, the caller's)
  SLM_SETCONTENTS = WM_USER + 279,      // 0, DMHANDLE list (stays the caller's)
  SLM_SETLEVELNAMECOUNT = WM_USER + 288,  // count, 0
  SLM_SETLEVELNAME = WM_USER + 289,     // level, LPCSTR
  SLM_SETBEHAVIOUR = WM_USER + 297,     // flag, 0
  SLM_SETDIMENSIONNAME = WM_USER + 298, // 0, LPCSTR
  SLM_SETCURRENT = WM_USER + 302,       // 0, row of the shown list or -1
  SLM_GETORDERSTATE = WM_USER + 311,    // 0, LONG*
  SLM_SETCHOICEMODE = WM_USER + 319,    // mode, 0
  SLM_ENABLENOTIFY = WM_USER + 326,     // on, 0
  SLM_SETNOTIFYWINDOW = WM_USER + 327,  // HWND, 0
  SLM_SETDIALOGFONT = WM_USER + 330,    // HFONT, 0
};

// Notifications the control sends its notify window; wParam is always the
// control's own window handle.
enum : UINT {
  SLN_ACTIVATE = WM_USER + 262,   // lParam: const SelListActivation*
  SLN_CURRENT = WM_USER + 280,    // lParam: value position of the current item, -1 for none
  SLN_HELP = WM_USER + 304,
  SLN_FAILED = WM_USER + 324,     // filling failed (errors are on the error stack)
  SLN_FILLED = WM_USER + 325,     // filling done
  SLN_HELPDONE = WM_USER + 329,
};

// Style bit of the tree display (SLM_SETSTYLEBIT).
#define SLS_TREE 0x20

// What SLM_APPLYSETTINGS hands over. The texts are read during the call
// only; the control copies what it keeps.
struct SelListSettings {
  DMHANDLE dimension;          // whose values are shown
  DMHANDLE labelVariable;      // value labels; 0 shows value names
  DWORD reserved1;
  DWORD hierarchyMode;         // 0 flat, 1 chosen hierarchy, 2 hierarchical otherwise
  DMHANDLE hierarchyVariable;  // related variable of kind 2
  DMHANDLE hierarchyVariable2; // related variable of kind 3
  DWORD reserved2;
  DWORD hierarchyNumber;       // the dimension's default hierarchy (16 bits)
  LPCSTR hierarchyName;
  DWORD selectionStyle;        // 3 most lists, 1 single-choice lists
  DWORD reserved3;
  DMHANDLE valueList;          // index list of the values shown
  DWORD displayFlags;          // 0, or 3 with a marked list
  DWORD reserved4;
  DMHANDLE markedList;         // values shown as already chosen; 0 for none
  DWORD reserved5;
  LONG valueCount;             // values of the dimension
  LPCSTR text1;
  LPCSTR dimensionName;
  LPCSTR objectName;
};

// What SLN_ACTIVATE points to.
struct SelListActivation {
  LONG kind;       // 1: a value was activated
  LONG reserved[3];
  LONG chosen;     // 1 when a value is meant
  LONG position;   // the value's position in the dimension, from 0
};

#ifdef __cplusplus
// Inspection and the person's actions, for tests and the driver. Every
// function answers nothing useful (empty, -1, false) for a window that is
// not one of these controls.
namespace qzselslb {

// The rows as the control shows them now: texts of the visible page, the
// first visible row, the rows of a page, all rows.
QZSELSLB_API std::vector<std::string> VisibleRows(HWND control);
QZSELSLB_API LONG TopRow(HWND control);
QZSELSLB_API LONG PageSize(HWND control);
QZSELSLB_API LONG RowCount(HWND control);
// The current row (-1 for none) and the value position a row shows.
QZSELSLB_API LONG CurrentRow(HWND control);
QZSELSLB_API LONG RowPosition(HWND control, LONG row);
QZSELSLB_API LONG SelectedCount(HWND control);
QZSELSLB_API bool IsRowSelected(HWND control, LONG row);
// Names or labels the control has read since it was last filled: it reads
// those of the visible rows only.
QZSELSLB_API LONG TextReads(HWND control);
// A row of a value of the marked list (shown with a tick); the tree level a
// visible row is shown at (-1: not visible, or a flat display); whether
// the user has moved a row since the list was last filled.
QZSELSLB_API bool IsRowMarked(HWND control, LONG row);
QZSELSLB_API LONG RowLevel(HWND control, LONG row);
QZSELSLB_API bool OrderChanged(HWND control);

// What the control keeps of its configuration.
struct ControlState {
  SelListSettings settings = {};  // as last sent; the text fields are null
  std::string text1, dimensionName, objectName, hierarchyName, title;
  LONG columnWidth = 0, extentWidth = 0;
  DWORD columnA = 0, columnB = 0, columnC = 0;
  DWORD styleBits = 0, behaviour = 0, choiceMode = 0;
  bool showHierarchy = false;
  WORD levelCount = 0, levelNameCount = 0;
  std::vector<std::string> levelIndents, levelNames;
  HWND notifyWindow = 0;
  bool notifyEnabled = false;
  HFONT dialogFont = 0;
};
QZSELSLB_API bool GetState(HWND control, ControlState* out);

// A person's actions: dragging the scroll box (the current row and the
// selection stay), and, through the input queue, clicking a row (scrolled
// into view first; keys MK_SHIFT, MK_CONTROL) and double-clicking it. Keys
// go through the driver's QzDriverKey.
QZSELSLB_API bool ScrollTo(HWND control, LONG topRow);
QZSELSLB_API bool ClickRow(HWND control, LONG row, WPARAM keys = 0);
QZSELSLB_API bool ActivateRow(HWND control, LONG row);
// Drags row `from` to place `to` (the list scrolls while the button is held);
// the rows between shift by one, and the moved row is the current and only
// selected one.
QZSELSLB_API bool MoveRow(HWND control, LONG from, LONG to);
// The same actions as lines of the driver's text scripts, inside a dialog:
//   chooserow <ctl> <row> | addrow <ctl> <row> (with Ctrl) |
//   extendrow <ctl> <row> (with Shift) | activaterow <ctl> <row> |
//   moverow <ctl> <from> <to>
// They are there while the library is loaded.

// Whether every control reports the end of a filling (SLN_FILLED,
// SLN_FAILED) inside the call that started it, sent, or later, posted (the
// default). Clients must work in both orders.
QZSELSLB_API void ReportFillingInside(bool inside);

}  // namespace qzselslb
#endif
