// Rectangles, system colours and metrics, cursors and icons, beeps, help,
// dropped files and the reset of the windowing layer.
#include <algorithm>
#include <cstring>
#include <set>

#include "rsrc.h"
#include "qzref.h"
#include "userint.h"

namespace qz {
void ResetWindows();
void ResetMessages();
void ResetDialogs();
void ResetCommonDialogs();

namespace {
// Indexed by the COLOR_ constants, so the order matters: entry 5, COLOR_WINDOW, is white and entry
// 15, COLOR_BTNFACE, is light grey.
const COLORREF kDefaultColors[25] = {
    RGB(192, 192, 192), RGB(0, 128, 128), RGB(0, 0, 128),     RGB(128, 128, 128), RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),     RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 128),   RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),     RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),     RGB(223, 223, 223), RGB(0, 0, 0),       RGB(255, 255, 225)};
COLORREF g_colors[25];
// Filled on first request by GetSysColorBrush; a zero entry means that no brush has been made yet.
HBRUSH g_colorBrushes[25];
// Holds just the values that were set explicitly. A missing index falls back to DefaultMetric.
std::map<int, int> g_metrics;
std::vector<QzHelpCall> g_help;
std::vector<HCURSOR> g_cursorLog;
std::vector<UINT> g_beeps;
HCURSOR g_cursor = 0;
int g_cursorShow = 0;
// Handles created at run time. DestroyCursor frees just these, and QzGetCursorInfo reports other
// images as system ones.
std::set<HANDLE> g_madeCursors;
struct Drop {
  std::vector<std::string> files;
  POINT pt;
};
// Drops that DragFinish has not released yet. An entry keeps its handle occupied for as long as it
// stays here.
std::map<HDROP, Drop> g_drops;
DWORD g_nextDrop = 0;
bool g_colorsReady = false;

// Fills the colour table once. Functions that read or change colours call it first, because the
// tables start out as zeros, which would read as black.
void EnsureColors() {
  if (g_colorsReady) return;
  std::copy(std::begin(kDefaultColors), std::end(kDefaultColors), g_colors);
  std::fill(std::begin(g_colorBrushes), std::end(g_colorBrushes), HBRUSH(0));
  g_colorsReady = true;
}

// The full-screen height is the screen height less a caption of 19, so 749. Metrics that are not
// listed give 0.
int DefaultMetric(int i) {
  switch (i) {
    case SM_CXSCREEN: return 1024;
    case SM_CYSCREEN: return 768;
    case SM_CXVSCROLL: case SM_CYHSCROLL: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 19;
    case SM_CXFULLSCREEN: return 1024;
    case SM_CYFULLSCREEN: return 768 - 19;
    case SM_MOUSEPRESENT: return 1;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CXDRAG: case SM_CYDRAG: return 4;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
  }
  return 0;
}
}  // namespace

}  // namespace qz

using namespace qz;

// Rectangles ----------------------------------------------------------------------------------
BOOL SetRect(LPRECT rc, int l, int t, int r, int b) {
  if (!rc) return FALSE;
  *rc = RECT{l, t, r, b};
  return TRUE;
}
BOOL SetRectEmpty(LPRECT rc) { return SetRect(rc, 0, 0, 0, 0); }
BOOL CopyRect(LPRECT dst, const RECT* src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}
// A null pointer counts as empty, and so does a rectangle of zero or negative width or height.
BOOL IsRectEmpty(const RECT* rc) { return (!rc || rc->right <= rc->left || rc->bottom <= rc->top) ? TRUE : FALSE; }
// The right and bottom edges lie outside: {0, 0, 10, 10} contains (9, 9) but not (10, 10).
// Neighbouring rectangles therefore do not share a point.
BOOL PtInRect(const RECT* rc, POINT pt) {
  return (rc && pt.x >= rc->left && pt.x < rc->right && pt.y >= rc->top && pt.y < rc->bottom) ? TRUE : FALSE;
}
BOOL OffsetRect(LPRECT rc, int dx, int dy) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!rc) return FALSE;
    rc->left += dx, rc->right += dx, rc->top += dy, rc->bottom += dy;
    return TRUE;
  });
}
// Moves each side by the given amount, so the width grows by twice dx: 0 to 10 with dx 2 becomes
// -2 to 12. Negative values shrink the rectangle and can turn it inside out, which IsRectEmpty
// reports as empty.
BOOL InflateRect(LPRECT rc, int dx, int dy) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!rc) return FALSE;
    rc->left -= dx, rc->right += dx, rc->top -= dy, rc->bottom += dy;
    return TRUE;
  });
}
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!dst || !a || !b) return FALSE;
    // Built in a local first, so dst may be the same object as a or b; InvalidateRect relies on
    // this. {0, 0, 10, 10} with {5, 5, 20, 20} gives {5, 5, 10, 10}, while rectangles that just
    // touch count as having no overlap.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
      *dst = RECT{0, 0, 0, 0};
      return FALSE;
    }
    *dst = r;
    return TRUE;
  });
}
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!dst || !a || !b) return FALSE;
    // An empty input is left out instead of stretching the result: {0, 0, 0, 0} joined with {50,
    // 50, 60, 60} stays {50, 50, 60, 60}.
    if (IsRectEmpty(a)) {
      *dst = *b;
    } else if (IsRectEmpty(b)) {
      *dst = *a;
    } else {
      *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                  std::max(a->bottom, b->bottom)};
    }
    return IsRectEmpty(dst) ? FALSE : TRUE;
  });
}
BOOL EqualRect(const RECT* a, const RECT* b) {
  return (a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom)
             ? TRUE
             : FALSE;
}
// The product is taken in 64 bits, so a * b may exceed an int as long as the quotient fits. 7 * 1
// / 2 gives 4 and -7 * 1 / 2 gives -4. A zero divisor or a result out of range returns -1, which a
// caller can't tell from a real -1.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  long long p = (long long)a * b, d = c;
  // Moves the sign of the divisor into the product, so the rounding below has to deal with one
  // sign alone.
  if (d < 0) p = -p, d = -d;
  // rounds half away from zero, as the platform does
  long long q = p >= 0 ? (p + d / 2) / d : -((-p + d / 2) / d);
  if (q > 0x7FFFFFFF || q < -0x7FFFFFFFLL - 1) return -1;
  return int(q);
}

// Painting requests ------------------------------------------------------------------------------
BOOL InvalidateRect(HWND hwnd, LPCRECT rc, BOOL erase) {
  Wnd* w = LookupWindow(hwnd);
  if (!w) return FALSE;
  RECT c = ClientRect(w);
  RECT r = rc ? *rc : c;
  // The request is clipped to the client area. If nothing remains, no paint is recorded and the
  // call still succeeds.
  if (!IntersectRect(&r, &r, &c)) return TRUE;
  // Pending areas merge into one bounding box, so {0, 0, 10, 10} and {90, 90, 100, 100} repaint
  // the whole of {0, 0, 100, 100}.
  if (w->hasUpdate) UnionRect(&w->update, &w->update, &r);
  else w->update = r;
  w->hasUpdate = true;
  // The erase wish accumulates: a later call without erase does not cancel an earlier one.
  if (erase) w->eraseUpdate = true;
  return TRUE;
}
BOOL ValidateRect(HWND hwnd, LPCRECT rc) {
  Wnd* w = LookupWindow(hwnd);
  if (!w) return FALSE;
  RECT c = ClientRect(w);
  // Validation is all or nothing. The request is dropped for a null rc or one that covers the
  // whole pending box; with {10, 10, 50, 50} pending, validating {0, 0, 40, 60} leaves it
  // unchanged.
  if (!rc || (rc->left <= w->update.left && rc->top <= w->update.top && rc->right >= w->update.right &&
              rc->bottom >= w->update.bottom) || EqualRect(rc, &c)) {
    w->hasUpdate = false;
    w->eraseUpdate = false;
    w->update = RECT{0, 0, 0, 0};
  }
  return TRUE;
}
BOOL GetUpdateRect(HWND hwnd, LPRECT rc, BOOL erase) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    Wnd* w = LookupWindow(hwnd);
    if (!w) return FALSE;
    if (rc) *rc = w->hasUpdate ? w->update : RECT{0, 0, 0, 0};
    if (erase && w->hasUpdate && w->eraseUpdate) {
      HDC dc = GetDC(hwnd);
      w->eraseUpdate = !SendMessage(hwnd, WM_ERASEBKGND, WPARAM(dc), 0);
      ReleaseDC(hwnd, dc);
    }
    return (LookupWindow(hwnd) && LookupWindow(hwnd)->hasUpdate) ? TRUE : FALSE;
  });
}
// Sends WM_PAINT at once instead of waiting for the message loop. The flag is cleared afterwards,
// so a window that did not paint is not asked again, and the lookup covers a handler that
// destroyed the window.
BOOL UpdateWindow(HWND hwnd) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    Wnd* w = LookupWindow(hwnd);
    if (!w) return FALSE;
    if (w->hasUpdate && IsWindowVisible(hwnd)) {
      SendMessage(hwnd, WM_PAINT, 0, 0);
      if ((w = LookupWindow(hwnd))) w->hasUpdate = false;
    }
    return TRUE;
  });
}
BOOL RedrawWindow(HWND hwnd, LPCRECT rc, HRGN rgn, UINT flags) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    (void)rgn;
    if (!LookupWindow(hwnd)) return FALSE;
    if (flags & RDW_INVALIDATE) InvalidateRect(hwnd, rc, (flags & RDW_ERASE) ? TRUE : FALSE);
    if (flags & RDW_VALIDATE) ValidateRect(hwnd, rc);
    // Walks over a copy of the child list. Children are invalidated or validated as a whole, since
    // rc is in the parent's coordinates, and the flag is passed on so that deeper levels follow.
    if (flags & RDW_ALLCHILDREN)
      for (HWND c : std::vector<HWND>(LookupWindow(hwnd)->children)) RedrawWindow(c, nullptr, 0, flags & ~RDW_UPDATENOW);
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(hwnd);
    return TRUE;
  });
}
BOOL LockWindowUpdate(HWND hwnd) { return hwnd == 0 || IsWindow(hwnd); }
// Hands the pending request to the caller and clears it in one step. The values are copied out
// before the fields are reset, and erase is reported just together with a pending update.
bool qz::UserTakePaintRequest(HWND hwnd, RECT& client, RECT& update, bool& erase) {
  Wnd* w = LookupWindow(hwnd);
  if (!w) return false;
  client = ClientRect(w);
  update = w->hasUpdate ? w->update : RECT{0, 0, 0, 0};
  erase = w->hasUpdate && w->eraseUpdate;
  w->hasUpdate = false;
  w->eraseUpdate = false;
  w->update = RECT{0, 0, 0, 0};
  return true;
}

// Colours and metrics ------------------------------------------------------------------------------
DWORD GetSysColor(int index) {
  EnsureColors();
  return (index >= 0 && index < 25) ? g_colors[index] : 0;
}
// Brushes are made on first use and then shared. The object type is checked each time, because a
// program may have deleted the handle or the number may now belong to another kind of object.
HBRUSH GetSysColorBrush(int index) {
  return QzGuarded<HBRUSH>(0, [&]() -> HBRUSH {
    EnsureColors();
    if (index < 0 || index >= 25) return 0;
    if (!g_colorBrushes[index] || GetObjectType(g_colorBrushes[index]) != OBJ_BRUSH)
      g_colorBrushes[index] = GdiSystemBrush(g_colors[index]);
    return g_colorBrushes[index];
  });
}
void QzSetSysColor(int index, COLORREF value) {
  QzGuardedVoid([&] {
    EnsureColors();
    if (index < 0 || index >= 25) return;
    g_colors[index] = value;
    // the system brush follows its colour
    if (g_colorBrushes[index]) GdiSetSystemBrushColor(g_colorBrushes[index], value);
  });
}
int GetSystemMetrics(int index) {
  auto it = g_metrics.find(index);
  return it != g_metrics.end() ? it->second : DefaultMetric(index);
}
void QzSetSystemMetric(int index, int value) {
  QzGuardedVoid([&] { g_metrics[index] = value; });
}
void QzSetScreenSize(int cx, int cy) {
  QzGuardedVoid([&] {
    g_metrics[SM_CXSCREEN] = cx;
    g_metrics[SM_CYSCREEN] = cy;
    g_metrics[SM_CXFULLSCREEN] = cx;
    // Takes the caption height through GetSystemMetrics so that an override counts. With the
    // default caption, a height of 600 leaves 581.
    g_metrics[SM_CYFULLSCREEN] = cy - GetSystemMetrics(SM_CYCAPTION);
    // The display capabilities have to agree with the metrics, since programs may read the screen
    // size from either.
    QzSetDisplayCaps(HORZRES, cx);
    QzSetDisplayCaps(VERTRES, cy);
  });
}
UINT GetDoubleClickTime() { return 500; }

// Cursors and icons ------------------------------------------------------------------------------------
// The pixels of a made cursor or icon from its masks, both rows top first and
// padded to 16 bits as bitmap bits are: a set AND bit is transparent, and
// the colour bits give the pixel (1 bit: set is white; 32 bits: blue, green,
// red, unused). Without bits, or with another depth, the image stays clear.
static HANDLE MakeImageFromBits(WORD kind, int cx, int cy, int hx, int hy, int bits, const BYTE* andBits,
                                const BYTE* xorBits) {
  QzImageData d;
  d.kind = kind;
  d.width = cx, d.height = cy, d.bitCount = 32, d.hotspotX = hx, d.hotspotY = hy;
  // Zero pixels are fully transparent, which is the result when the bits are missing or have
  // another depth.
  d.pixels.assign(size_t(cx) * size_t(cy), 0);
  if (andBits && xorBits && (bits == 1 || bits == 32)) {
    // Rows are padded to whole 16-bit words: a width of 10 needs 2 bytes and a width of 17 needs
    // 4.
    size_t maskStride = size_t((cx + 15) / 16) * 2;
    size_t colorStride = bits == 1 ? maskStride : size_t(cx) * 4;
    for (int y = 0; y < cy; ++y)
      for (int x = 0; x < cx; ++x) {
        // The leftmost pixel is the highest bit. For x = 10 this tests byte 1 of the row with mask
        // 0x20.
        bool clear = (andBits[size_t(y) * maskStride + size_t(x) / 8] & (0x80 >> (x % 8))) != 0;
        DWORD rgb;
        if (bits == 1) {
          rgb = (xorBits[size_t(y) * colorStride + size_t(x) / 8] & (0x80 >> (x % 8))) ? 0xFFFFFF : 0;
        } else {
          const BYTE* q = xorBits + size_t(y) * colorStride + size_t(x) * 4;
          rgb = (DWORD(q[2]) << 16) | (DWORD(q[1]) << 8) | q[0];
        }
        // A clear pixel keeps its colour bits (an inverting pixel of a
        // cursor), so the masks can be read back as they were made.
        d.pixels[size_t(y) * size_t(cx) + size_t(x)] = (clear ? 0 : 0xFF000000u) | rgb;
      }
  }
  HANDLE h = QzCreateResourceImage(d);
  // Registering the handle makes DestroyCursor really free it and lets the reset clean it up.
  if (h) g_madeCursors.insert(h);
  return h;
}
HCURSOR CreateCursor(HINSTANCE, int hotX, int hotY, int cx, int cy, const void* andBits, const void* xorBits) {
  return QzGuarded<HCURSOR>(0, [&]() -> HCURSOR {
    // Limits the size before the pixel buffer is allocated. Negative sizes would turn into huge
    // values when cast to size_t.
    if (cx <= 0 || cy <= 0 || cx > 256 || cy > 256) return 0;
    return MakeImageFromBits(QZ_IMAGE_CURSOR, cx, cy, hotX, hotY, 1, (const BYTE*)andBits, (const BYTE*)xorBits);
  });
}
HICON CreateIcon(HINSTANCE, int cx, int cy, BYTE planes, BYTE bits, const BYTE* andBits, const BYTE* xorBits) {
  return QzGuarded<HICON>(0, [&]() -> HICON {
    if (cx <= 0 || cy <= 0 || cx > 256 || cy > 256) return 0;
    // With more than one plane the depth is passed as 0, which MakeImageFromBits treats as
    // unsupported, so the icon is created fully transparent.
    return MakeImageFromBits(QZ_IMAGE_ICON, cx, cy, 0, 0, planes == 1 ? bits : 0, andBits, xorBits);
  });
}
// The copy is an image of its own and is registered as made at run time, even when the source is a
// shared one, so the caller has to destroy it.
HICON CopyIcon(HICON icon) {
  return QzGuarded<HICON>(0, [&]() -> HICON {
    QzImageData d;
    if (!QzGetResourceImage(icon, d)) return 0;
    HANDLE h = QzCreateResourceImage(d);
    if (h) g_madeCursors.insert(h);
    return h;
  });
}
BOOL DestroyCursor(HCURSOR cur) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    auto it = g_madeCursors.find(cur);
    // Destroying a shared image reports success and leaves it in place, because others may still
    // use it.
    if (it == g_madeCursors.end()) return QzIsResourceImage(cur) ? TRUE : FALSE;  // shared ones stay
    g_madeCursors.erase(it);
    QzDeleteResourceImage(cur);
    // The current cursor must not keep a handle that was just deleted.
    if (g_cursor == cur) g_cursor = 0;
    return TRUE;
  });
}
BOOL DestroyIcon(HICON icon) { return DestroyCursor(icon); }
BOOL QzGetCursorInfo(HANDLE h, QzCursorInfo* out) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    QzImageData d;
    if (!out || !QzGetResourceImage(h, d)) return FALSE;
    out->cx = d.width, out->cy = d.height, out->hotX = d.hotspotX, out->hotY = d.hotspotY;
    out->isCursor = d.kind == QZ_IMAGE_CURSOR;
    out->system = !g_madeCursors.count(h);
    return TRUE;
  });
}
size_t QzLiveCursorCount() { return g_madeCursors.size(); }
HCURSOR SetCursor(HCURSOR cur) {
  return QzGuarded<HCURSOR>(0, [&]() -> HCURSOR {
    HCURSOR old = g_cursor;
    g_cursor = cur;
    // Every call is logged, also one that sets the same cursor again.
    g_cursorLog.push_back(cur);
    return old;
  });
}
HCURSOR GetCursor() { return g_cursor; }
// A counter, not a switch: after two hides it stands at -2, and two shows are needed to return to
// 0.
int ShowCursor(BOOL show) { return show ? ++g_cursorShow : --g_cursorShow; }
BOOL MessageBeep(UINT type) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    g_beeps.push_back(type);
    return TRUE;
  });
}

// Help -------------------------------------------------------------------------------------------------
BOOL WinHelp(HWND hwnd, LPCSTR file, UINT command, ULONG_PTR data) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    QzHelpCall c;
    c.hwnd = hwnd;
    c.file = file ? file : "";
    c.command = command;
    c.data = data;
    // Just these commands pass a string in data. For others the value may be a number, and reading
    // it as text would access a wrong address.
    if ((command == HELP_KEY || command == HELP_PARTIALKEY || command == HELP_COMMAND) && data)
      c.text = (const char*)data;
    g_help.push_back(c);
    return TRUE;
  });
}
const std::vector<QzHelpCall>& QzGetHelpLog() { return g_help; }
const std::vector<HCURSOR>& QzGetCursorLog() { return g_cursorLog; }
const std::vector<UINT>& QzGetBeepLog() { return g_beeps; }

// Dropped files -----------------------------------------------------------------------------------------
void DragAcceptFiles(HWND hwnd, BOOL accept) {
  Wnd* w = LookupWindow(hwnd);
  if (!w) return;
  // The flag and the extended style bit are kept in step; QzDropFiles goes by the flag.
  w->acceptFiles = accept != 0;
  if (accept) w->exStyle |= WS_EX_ACCEPTFILES;
  else w->exStyle &= ~WS_EX_ACCEPTFILES;
}
UINT DragQueryFile(HDROP drop, UINT index, LPSTR buf, UINT size) {
  return QzGuarded<UINT>(0, [&]() -> UINT {
    auto it = g_drops.find(drop);
    if (it == g_drops.end()) return 0;
    const auto& f = it->second.files;
    // The index 0xFFFFFFFF asks for the number of files, so it has to be handled before the range
    // check.
    if (index == 0xFFFFFFFFu) return UINT(f.size());
    if (index >= f.size()) return 0;
    const std::string& s = f[index];
    // A null buffer asks for the length, without the terminator; a caller needs one byte more.
    if (!buf) return UINT(s.size());
    if (size == 0) return 0;
    // Leaves room for the terminator: an 8-character path with size 5 stores 4 characters and a
    // zero and returns 4.
    size_t n = std::min<size_t>(s.size(), size - 1);
    std::memcpy(buf, s.data(), n);
    buf[n] = 0;
    return UINT(n);
  });
}
BOOL DragQueryPoint(HDROP drop, LPPOINT pt) {
  auto it = g_drops.find(drop);
  if (it == g_drops.end() || !pt) return FALSE;
  *pt = it->second.pt;
  return TRUE;
}
void DragFinish(HDROP drop) { g_drops.erase(drop); }
BOOL QzDropFiles(HWND hwnd, const std::vector<std::string>& paths, POINT pt) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    // the nearest window up the parent chain that accepts files gets the drop
    HWND target = hwnd;
    while (Wnd* w = LookupWindow(target)) {
      if (w->acceptFiles) break;
      // A top-level window that does not accept files ends the walk with a null target, and the
      // drop is refused.
      target = (w->style & WS_CHILD) ? w->parent : 0;
    }
    if (!LookupWindow(target)) return FALSE;
    // DragQueryPoint should give the point relative to the window that gets the message, so it is
    // converted when a parent takes the drop.
    if (target != hwnd) MapWindowPoints(hwnd, target, &pt, 1);
    HDROP d = 0;
    // Handles run from 0xC100 to 0xC1FF and are reused after a wrap. Those still in g_drops are
    // passed over, and with all 256 in use the drop fails.
    for (int tries = 0; tries < 256 && !d; ++tries) {
      HDROP c = 0xC100 + (g_nextDrop++ & 0xFF);
      if (!g_drops.count(c)) d = c;
    }
    if (!d) return FALSE;
    // Stored before the message is sent, because the handler queries the files through the handle.
    // The entry stays after the call until DragFinish removes it.
    g_drops[d] = Drop{paths, pt};
    SendMessage(target, WM_DROPFILES, WPARAM(d), 0);
    return TRUE;
  });
}
size_t QzLiveDropCount() { return g_drops.size(); }

void QzUserResetForTests() {
  ResetWindows();
  ResetMessages();
  ResetMenus();
  ResetClipboard();
  ResetCommonDialogs();
  // The images are deleted before the set is cleared, since the set holds the handles needed to
  // find them.
  for (HANDLE h : g_madeCursors) QzDeleteResourceImage(h);
  g_madeCursors.clear();
  EnsureColors();
  std::copy(std::begin(kDefaultColors), std::end(kDefaultColors), g_colors);
  // Existing system brushes keep their handles and get the default colours back.
  for (int i = 0; i < 25; ++i)
    if (g_colorBrushes[i]) GdiSetSystemBrushColor(g_colorBrushes[i], g_colors[i]);
  g_metrics.clear();
  g_help.clear();
  g_cursorLog.clear();
  g_beeps.clear();
  g_cursor = 0;
  g_cursorShow = 0;
  g_drops.clear();
  g_nextDrop = 0;
  // Matches the default screen metrics, which apply again once the overrides are cleared.
  QzSetDisplayCaps(HORZRES, 1024);
  QzSetDisplayCaps(VERTRES, 768);
}
