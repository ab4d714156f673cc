// Windowing: focus, activation, capture, the keyboard and mouse state, cursors,
// icons and beeps.
#pragma once

#include <cstddef>
#include <vector>

#include "wintypes.h"

// Focus, activation, capture, keyboard ----------------------------------------------
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
HWND SetCapture(HWND hwnd);
HWND GetCapture();
BOOL ReleaseCapture();
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);
BOOL GetCursorPos(LPPOINT pt);
BOOL SetCursorPos(int x, int y);
// Headless: holds a key down or lets it go without a message (the
// headless user holding Shift, Ctrl or Alt while it uses the mouse).
void QzSetKeyDown(int vk, bool down);

#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_F1 0x70
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

// Cursors, icons, beeps ----------------------------------------------------------------
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#define IDC_SIZE MAKEINTRESOURCE(32640)
#define IDC_ICON MAKEINTRESOURCE(32641)
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
// LoadCursor and LoadIcon are the resource reader's (rsrc.h); cursors and
// icons live in its image table.
// Made cursors and icons take their pixels from the masks: rows top first,
// padded to 16 bits; a set AND bit is transparent; the colour bits are 1 bit
// (cursors; icons with bits 1) or 32 bits blue, green, red, unused (icons).
HCURSOR CreateCursor(HINSTANCE inst, int hotX, int hotY, int cx, int cy, const void* andBits, const void* xorBits);
HICON CreateIcon(HINSTANCE inst, int cx, int cy, BYTE planes, BYTE bits, const BYTE* andBits, const BYTE* xorBits);
HICON CopyIcon(HICON icon);
BOOL DestroyCursor(HCURSOR cur);
BOOL DestroyIcon(HICON icon);
HCURSOR SetCursor(HCURSOR cur);  // recorded (QzGetCursorLog)
HCURSOR GetCursor();
int ShowCursor(BOOL show);
BOOL MessageBeep(UINT type);     // recorded (QzGetBeepLog)
// Headless details of a cursor or icon: size, hot spot, the id it was loaded
// under (0 for made ones) and whether it is a cursor. FALSE for a bad handle.
struct QzCursorInfo {
  int cx = 0, cy = 0, hotX = 0, hotY = 0;
  WORD resourceId = 0;
  bool isCursor = false;
  bool system = false;
  HINSTANCE module = 0;
};
BOOL QzGetCursorInfo(HANDLE cursorOrIcon, QzCursorInfo* out);
// The masks of a cursor or icon: hbmMask is a monochrome bitmap of twice the
// height, the AND mask over the XOR mask (rows padded to 16 bits, as
// GetBitmapBits reads them); hbmColor is 0. The caller deletes the bitmap.
typedef struct _ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
} ICONINFO, *PICONINFO;
BOOL GetIconInfo(HICON icon, PICONINFO info);
size_t QzLiveCursorCount();  // made or loaded from a module, not yet destroyed

const std::vector<HCURSOR>& QzGetCursorLog();
const std::vector<UINT>& QzGetBeepLog();
