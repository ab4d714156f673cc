// What the value-picking windows (the compact selector, the LIST step and
// the main window) share: the level texts of a value list, the node's
// value-access mode, and the description and limit command of an index
// list of values.
#pragma once

#include "classlib.h"
#include "qzdm.h"

class CSelInfo;
class CSelListCtrl;
struct IQzEdgeNode;

// Level count, indents (two blanks per level) and, with names, the level
// labels. Failures push at location .. location + 5 in the order count,
// send count, labels, send name count, indent, name.
BOOL SelSendLevels(CSelListCtrl& list, CSelInfo* model, BOOL withNames, WORD location);

// Above 300 values the node reads its values in mode 5, else in mode 0;
// the mode is set only when it differs (4302 at the location).
BOOL SelSetValueAccessMode(IQzEdgeNode* edge, LONG valueCount, WORD location);

// Column width = the client width, extent = twice it (4284, 4285 at
// location and location + 1).
BOOL SelSetListWidths(CSelListCtrl& list, HWND window, WORD location);

// The readable description of an index list through the description
// library, bound for this call only (4311, 4312, 4337 at location ..
// location + 2).
BOOL SelDescribeList(DMHANDLE labelVariable, DMHANDLE list, SHORT action, LPCSTR longLabel, CString& out,
                     WORD location);

// The limit command of an index list. *overLong: the command would be too
// long and `out` is left as it was. A null answer pushes 4481.
BOOL SelMakeLimitCommand(DMHANDLE list, INT action, CString& out, BOOL* overLong, WORD location);

// Switches redraw of a control back on and repaints it when it is enabled.
void SelRedrawOn(HWND control);

// A value list being configured: redraw off from construction (when asked)
// with the dialog's flag of it set; a failure switches redraw back on,
// clears the flag and answers FALSE.
class SelListConfiguration {
 public:
  SelListConfiguration(HWND list, BOOL redrawOff, BOOL* redrawOffFlag = nullptr);
  // Pushes the message at the location.
  BOOL Fail(WORD message, WORD location);
  // The failed call has pushed its own message.
  BOOL Failed();

 private:
  HWND m_hList;
  BOOL* m_pFlag;
};
