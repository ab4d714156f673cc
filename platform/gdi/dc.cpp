// Device contexts: the GDI tables, window, memory, device and information DCs,
// saved states, device capabilities and the drawing attributes of a DC.
#include <algorithm>
#include <cstring>
#include <utility>

#include "gdiint.h"
#include "qzref.h"

namespace qz::gdi {

namespace {
// Keeps one process-wide set of GDI tables and builds, looks up, saves and destroys device
// contexts in it. GdiTables creates the tables on first use; each DC made here starts from
// FreshState and gets its handle from AddDc, and later calls find it again through LookupDc. A
// CS_OWNDC window gets one DC that is remembered in ownDcs, while other window and screen DCs live
// until ReleaseDC or DeleteDC drops them. Printer and information DCs copy resolution and page
// from a Printer entry, which GetDeviceCaps then reports instead of display values. The attribute
// setters swap one value in the DC's state and return the previous one.
Gdi* g = nullptr;
}  // namespace

Dc* LookupDc(HDC h) {
  auto it = GdiTables().dcs.find(h);
  return it == GdiTables().dcs.end() ? nullptr : &it->second;
}

Gdi& GdiTables() {
  if (!g) {
    g = new Gdi();
    InitStock(*g);
  }
  return *g;
}

DcState FreshState() {
  Gdi& s = GdiTables();
  DcState st{};
  st.pen = s.stock[BLACK_PEN];
  st.brush = s.stock[WHITE_BRUSH];
  st.font = s.stock[SYSTEM_FONT];
  st.bmp = 0;
  st.pal = s.stock[DEFAULT_PALETTE];
  st.text = RGB(0, 0, 0);
  st.bk = RGB(255, 255, 255);
  st.bkMode = OPAQUE;
  st.rop2 = R2_COPYPEN;
  st.mapMode = MM_TEXT;
  st.stretch = BLACKONWHITE;
  st.align = 0;
  st.wExt = SIZE{1, 1};
  st.vExt = SIZE{1, 1};
  return st;
}

HDC AddDc(Dc d) {
  Gdi& s = GdiTables();
  return AddHandle(s.dcs, s.nextDc, 0xA000, 0x1000, std::move(d));
}

int DisplayCap(int i) {
  auto& c = GdiTables().displayCaps;
  auto it = c.find(i);
  if (it != c.end()) return it->second;
  switch (i) {
    case HORZRES: return 1024;
    case VERTRES: return 768;
    case LOGPIXELSX: case LOGPIXELSY: return 96;
    case BITSPIXEL: return 32;
  }
  return 0;
}

int Dpi(const Dc& d) { return d.kind == DcKind::Printer || d.kind == DcKind::Info ? d.dpi : DisplayCap(LOGPIXELSX); }

}  // namespace qz::gdi
namespace qz {

using namespace gdi;

// The window's own DC disappears at once, but other DCs taken for it only lose their hwnd. Their
// handles stay valid, ReleaseDC still accepts them because the kind remains Window, and
// WindowFromDC then answers 0.
void GdiWindowDestroyed(HWND h) {
  Gdi& s = GdiTables();
  auto it = s.ownDcs.find(h);
  if (it != s.ownDcs.end()) {
    s.dcs.erase(it->second);
    s.ownDcs.erase(it);
  }
  for (auto& [k, d] : s.dcs)
    if (d.hwnd == h) d.hwnd = 0;
}


}  // namespace qz

using namespace qz;
using namespace qz::gdi;

// Device contexts -----------------------------------------------------------------------------
HDC qz::gdi::WindowDc(HWND hwnd) {
  if (hwnd && !IsWindow(hwnd)) return 0;
  Gdi& s = GdiTables();
  bool own = false;
  if (hwnd) {
    own = (GetClassLong(hwnd, GCL_STYLE) & CS_OWNDC) != 0;
    if (own) {
      auto it = s.ownDcs.find(hwnd);
      // A remembered handle counts only while it still resolves. A stale entry falls through to a
      // new DC, which replaces it in ownDcs.
      if (it != s.ownDcs.end() && LookupDc(it->second)) return it->second;
    }
  }
  Dc d;
  d.kind = hwnd ? DcKind::Window : DcKind::Screen;
  d.hwnd = hwnd;
  d.ownDc = own;
  d.s = FreshState();
  HDC h = AddDc(std::move(d));
  if (own && h) s.ownDcs[hwnd] = h;
  return h;
}

HDC GetDC(HWND hwnd) {
  return QzGuarded<HDC>(0, [&]() -> HDC { return WindowDc(hwnd); });
}
HDC GetWindowDC(HWND hwnd) {
  return QzGuarded<HDC>(0, [&]() -> HDC { return WindowDc(hwnd); });
}
int ReleaseDC(HWND hwnd, HDC dc) {
  Dc* d = LookupDc(dc);
  if (!d || (d->kind != DcKind::Window && d->kind != DcKind::Screen)) return 0;
  (void)hwnd;
  // An own DC is reported as released but stays in the table, so the attributes set on it are
  // still there at the window's next GetDC.
  if (d->ownDc) return 1;
  GdiTables().dcs.erase(dc);
  return 1;
}


HDC CreateCompatibleDC(HDC dc) {
  return QzGuarded<HDC>(0, [&]() -> HDC {
    if (dc && !LookupDc(dc)) return 0;
    Dc d;
    d.kind = DcKind::Memory;
    d.s = FreshState();
    d.s.bmp = GdiTables().stock[9];
    if (Dc* src = LookupDc(dc); src && (src->kind == DcKind::Printer || src->kind == DcKind::Info)) {
      d.dpi = src->dpi, d.pageCx = src->pageCx, d.pageCy = src->pageCy, d.device = src->device;
    }
    return AddDc(std::move(d));
  });
}

// The printable page of a printer in the orientation the DEVMODE asks for.
static void ApplyPrinter(Dc& d, const Printer& p, const DEVMODE* init) {
  // The orientation counts only when dmFields flags it as set; a null DEVMODE or one without the
  // flag means portrait. Landscape exchanges the sides and the borders together, so a 2550 by 3300
  // page becomes 3300 by 2550.
  bool landscape = init && (init->dmFields & DM_ORIENTATION) && init->dmOrientation == DMORIENT_LANDSCAPE;
  d.pageCx = landscape ? p.cy : p.cx, d.pageCy = landscape ? p.cx : p.cy;
  d.borderX = landscape ? p.borderY : p.borderX, d.borderY = landscape ? p.borderX : p.borderY;
  d.orientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
}

static HDC MakeDeviceDc(LPCSTR driver, LPCSTR device, const DEVMODE* init, DcKind kind) {
  auto isDisplay = [](LPCSTR s) { return s && EqualNoCase(s, "DISPLAY"); };
  if (isDisplay(driver) || isDisplay(device)) {
    Dc d;
    d.kind = DcKind::Screen;
    d.s = FreshState();
    return AddDc(std::move(d));
  }
  std::string name = device ? device : "";
  // An empty device name falls back to the name in the DEVMODE, read with strnlen because it may
  // fill its array without a terminator. If both are empty, the loop takes the first printer.
  if (name.empty() && init) name.assign(init->dmDeviceName, strnlen(init->dmDeviceName, CCHDEVICENAME));
  const Printer* p = nullptr;
  for (auto& x : GdiTables().printers)
    if (name.empty() || EqualNoCase(x.device, name)) {
      p = &x;
      break;
    }
  if (!p) return 0;
  Dc d;
  d.kind = kind;
  d.s = FreshState();
  d.device = p->device;
  d.dpi = p->dpi;
  ApplyPrinter(d, *p, init);
  return AddDc(std::move(d));
}

HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR, const DEVMODE* init) {
  return QzGuarded<HDC>(0, [&]() -> HDC {
    return MakeDeviceDc(driver, device, init, DcKind::Printer);
  });
}
HDC CreateIC(LPCSTR driver, LPCSTR device, LPCSTR, const DEVMODE* init) {
  return QzGuarded<HDC>(0, [&]() -> HDC {
    return MakeDeviceDc(driver, device, init, DcKind::Info);
  });
}
HDC ResetDC(HDC dc, const DEVMODE* init) {
  return QzGuarded<HDC>(0, [&]() -> HDC {
    Dc* d = LookupDc(dc);
    // Refused between StartPage and EndPage, so that a page keeps one geometry from start to end.
    if (!d || d->kind != DcKind::Printer || d->inPage) return 0;
    for (auto& x : GdiTables().printers)
      if (EqualNoCase(x.device, d->device)) ApplyPrinter(*d, x, init);
    return dc;
  });
}

BOOL DeleteDC(HDC dc) {
  Dc* d = LookupDc(dc);
  if (!d) return FALSE;
  if (d->kind == DcKind::Window || d->kind == DcKind::Screen) {
    if (d->ownDc) return FALSE;
  }
  if (Obj* b = LookupObject(d->s.bmp); b && b->kind == OBJ_BITMAP) b->bmp.selectedInto = 0;
  // A print job still open when its DC goes is marked aborted, since the DC handle was the way to
  // end it.
  if (d->job >= 0 && !GdiTables().jobs[size_t(d->job)].ended) GdiTables().jobs[size_t(d->job)].aborted = true;
  GdiTables().dcs.erase(dc);
  return TRUE;
}

int SaveDC(HDC dc) {
  return OnDc<int>(dc, 0, [&](Dc* d) -> int {
    d->saved.push_back(d->s);
    return int(d->saved.size());
  });
}
BOOL RestoreDC(HDC dc, int saved) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    Dc* d = LookupDc(dc);
    if (!d || d->saved.empty()) return FALSE;
    int n = int(d->saved.size());
    // Positive numbers count levels from 1 and negative ones from the top: with three saved
    // states, 1 gives index 0 and -1 gives index 2. The resize below drops the restored level and
    // those saved after it.
    int idx = saved < 0 ? n + saved : saved - 1;
    if (idx < 0 || idx >= n) return FALSE;
    HBITMAP before = d->s.bmp;
    d->s = d->saved[size_t(idx)];
    d->saved.resize(size_t(idx));
    if (before != d->s.bmp) {
      if (Obj* b = LookupObject(before)) b->bmp.selectedInto = 0;
      if (Obj* b = LookupObject(d->s.bmp)) b->bmp.selectedInto = dc;
    }
    return TRUE;
  });
}
HWND WindowFromDC(HDC dc) {
  Dc* d = LookupDc(dc);
  return d ? d->hwnd : 0;
}

int GetDeviceCaps(HDC dc, int index) {
  Dc* d = LookupDc(dc);
  if (!d) return 0;
  bool printer = d->kind == DcKind::Printer || d->kind == DcKind::Info ||
                 (d->kind == DcKind::Memory && !d->device.empty());
  int dpi = printer ? d->dpi : DisplayCap(LOGPIXELSX);
  int dpiY = printer ? d->dpi : DisplayCap(LOGPIXELSY);
  int cx = printer ? d->pageCx : DisplayCap(HORZRES), cy = printer ? d->pageCy : DisplayCap(VERTRES);
  if (!printer) {
    auto& c = GdiTables().displayCaps;
    // Values from QzSetDisplayCaps win over the computed answers below, but not for printer-like
    // DCs, which keep their own figures.
    if (auto it = c.find(index); it != c.end()) return it->second;
  }
  switch (index) {
    case DRIVERVERSION: return 0x0400;
    case TECHNOLOGY: return printer ? DT_RASPRINTER : (d->kind == DcKind::Meta ? DT_METAFILE : DT_RASDISPLAY);
    case HORZSIZE: return MulDiv(cx, 254, dpi * 10);
    case VERTSIZE: return MulDiv(cy, 254, dpiY * 10);
    case HORZRES: return cx;
    case VERTRES: return cy;
    case BITSPIXEL: {
      if (d->kind == DcKind::Memory)
        if (Obj* b = LookupObject(d->s.bmp); b && !b->stock) return b->bmp.bpp;
      return printer ? 24 : DisplayCap(BITSPIXEL);
    }
    case PLANES: return 1;
    case NUMBRUSHES: case NUMPENS: return -1;
    case NUMFONTS: return 0;
    case NUMCOLORS: return -1;
    case RASTERCAPS: {
      int r = RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
      if (!printer && DisplayCap(BITSPIXEL) <= 8) r |= RC_PALETTE;
      if (printer) r |= RC_BANDING;
      return r;
    }
    case ASPECTX: case ASPECTY: return 36;
    case LOGPIXELSX: return dpi;
    case LOGPIXELSY: return dpiY;
    case SIZEPALETTE: return (!printer && DisplayCap(BITSPIXEL) <= 8) ? 256 : 0;
    case NUMRESERVED: return (!printer && DisplayCap(BITSPIXEL) <= 8) ? 20 : 0;
    case COLORRES: return 24;
    // The sheet is the printable page plus a border on both sides: 2550 pixels with a borderX of
    // 75 give 2700, and printing then starts at offset 75.
    case PHYSICALWIDTH: return printer ? cx + 2 * d->borderX : 0;
    case PHYSICALHEIGHT: return printer ? cy + 2 * d->borderY : 0;
    case PHYSICALOFFSETX: return printer ? d->borderX : 0;
    case PHYSICALOFFSETY: return printer ? d->borderY : 0;
  }
  return 0;
}

void QzSetDisplayCaps(int index, int value) {
  QzGuardedVoid([&] { GdiTables().displayCaps[index] = value; });
}

// Attributes -----------------------------------------------------------------------------------
COLORREF SetTextColor(HDC dc, COLORREF c) {
  return OnDc<COLORREF>(dc, CLR_INVALID, [&](Dc* d) -> COLORREF {
    MetaRec(dc, 0x0209, {Lo(c), Hi(c)});
    return std::exchange(d->s.text, c);
  });
}
COLORREF GetTextColor(HDC dc) { return DcStateField(dc, &DcState::text, COLORREF(CLR_INVALID)); }
COLORREF SetBkColor(HDC dc, COLORREF c) {
  return OnDc<COLORREF>(dc, CLR_INVALID, [&](Dc* d) -> COLORREF {
    MetaRec(dc, 0x0201, {Lo(c), Hi(c)});
    return std::exchange(d->s.bk, c);
  });
}
COLORREF GetBkColor(HDC dc) { return DcStateField(dc, &DcState::bk, COLORREF(CLR_INVALID)); }
int SetBkMode(HDC dc, int mode) {
  return OnDc<int>(dc, 0, [&](Dc* d) -> int {
    // An invalid mode returns before anything is recorded. The 0 can't be mistaken for an old
    // mode, because TRANSPARENT is 1 and OPAQUE is 2.
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    MetaRec(dc, 0x0102, {mode});
    return std::exchange(d->s.bkMode, mode);
  });
}
int GetBkMode(HDC dc) { return DcStateField(dc, &DcState::bkMode, 0); }
int SetROP2(HDC dc, int rop) {
  return OnDc<int>(dc, 0, [&](Dc* d) -> int {
    if (rop < 1 || rop > 16) return 0;
    MetaRec(dc, 0x0104, {rop});
    return std::exchange(d->s.rop2, rop);
  });
}
int GetROP2(HDC dc) { return DcStateField(dc, &DcState::rop2, 0); }
int SetStretchBltMode(HDC dc, int mode) {
  return OnDc<int>(dc, 0, [&](Dc* d) -> int {
    return std::exchange(d->s.stretch, mode);
  });
}
UINT SetTextAlign(HDC dc, UINT align) {
  return OnDc<UINT>(dc, 0xFFFFFFFFu, [&](Dc* d) -> UINT {
    return std::exchange(d->s.align, align);
  });
}

size_t QzLiveDCCount() {
  size_t n = 0;
  // Own DCs are left out because they last as long as their window, so they don't point to a
  // forgotten ReleaseDC.
  for (auto& [h, d] : GdiTables().dcs)
    if (!d.ownDc) ++n;
  return n;
}
void QzGdiResetForTests() {
  Gdi& s = GdiTables();
  // system-colour brushes survive: the windowing layer hands them out for ever
  std::map<DWORD, Obj> keep;
  // Membership in the stock table decides, together with the system flag; objects an application
  // created match neither and are dropped.
  for (auto& [h, o] : s.objs)
    if (o.system || std::find(std::begin(s.stock), std::end(s.stock), h) != std::end(s.stock)) keep.emplace(h, o);
  s.objs = std::move(keep);
  s.dcs.clear();
  s.windowRecords.clear();
  s.ownDcs.clear();
  s.displayCaps.clear();
  s.printers.clear();
  s.printers.push_back(Printer{"Headless Printer", 300, 2550, 3300});
  s.jobs.clear();
  s.mirrors.clear();
  ResetFontFamilies();
}
