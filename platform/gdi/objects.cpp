// GDI objects: stock objects, pens, brushes, fonts, palettes, regions and
// clipping, selection into a DC and deletion.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "gdiint.h"
#include "qzref.h"

namespace qz::gdi {

Obj* LookupObject(HGDIOBJ h) {
  auto it = GdiTables().objs.find(h);
  return it == GdiTables().objs.end() ? nullptr : &it->second;
}

HGDIOBJ AddObj(Obj o) {
  Gdi& s = GdiTables();
  return AddHandle(s.objs, s.nextObj, 0x6000, 0x4000, std::move(o));
}

HGDIOBJ MakeStock(Obj o) {
  o.stock = true;
  return AddObj(std::move(o));
}

void InitStock(Gdi& s) {
  auto brush = [](COLORREF c, UINT style = BS_SOLID) {
    Obj o;
    o.kind = OBJ_BRUSH, o.style = style, o.color = c;
    return o;
  };
  auto pen = [](COLORREF c, UINT style = PS_SOLID) {
    Obj o;
    o.kind = OBJ_PEN, o.style = style, o.color = c;
    return o;
  };
  auto font = [](LONG h, const char* face, BYTE pitch) {
    Obj o;
    o.kind = OBJ_FONT;
    o.font.lfHeight = h;
    o.font.lfWeight = FW_NORMAL;
    o.font.lfPitchAndFamily = pitch;
    std::snprintf(o.font.lfFaceName, LF_FACESIZE, "%s", face);
    return o;
  };
  s.stock[WHITE_BRUSH] = MakeStock(brush(RGB(255, 255, 255)));
  s.stock[LTGRAY_BRUSH] = MakeStock(brush(RGB(192, 192, 192)));
  s.stock[GRAY_BRUSH] = MakeStock(brush(RGB(128, 128, 128)));
  s.stock[DKGRAY_BRUSH] = MakeStock(brush(RGB(64, 64, 64)));
  s.stock[BLACK_BRUSH] = MakeStock(brush(RGB(0, 0, 0)));
  s.stock[NULL_BRUSH] = MakeStock(brush(0, BS_NULL));
  s.stock[WHITE_PEN] = MakeStock(pen(RGB(255, 255, 255)));
  s.stock[BLACK_PEN] = MakeStock(pen(RGB(0, 0, 0)));
  s.stock[NULL_PEN] = MakeStock(pen(0, PS_NULL));
  s.stock[OEM_FIXED_FONT] = MakeStock(font(12, "Terminal", FIXED_PITCH | FF_MODERN));
  s.stock[ANSI_FIXED_FONT] = MakeStock(font(12, "Courier", FIXED_PITCH | FF_MODERN));
  s.stock[ANSI_VAR_FONT] = MakeStock(font(12, "MS Sans Serif", VARIABLE_PITCH | FF_SWISS));
  s.stock[SYSTEM_FONT] = MakeStock(font(16, "System", VARIABLE_PITCH | FF_SWISS));
  s.stock[DEVICE_DEFAULT_FONT] = MakeStock(font(16, "System", VARIABLE_PITCH | FF_SWISS));
  {
    Obj p;
    p.kind = OBJ_PAL;
    const BYTE base[][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},
                            {128, 0, 128},   {0, 128, 128}, {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
                            {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},
                            {255, 255, 0},   {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    for (auto& e : base) p.pal.push_back(PALETTEENTRY{e[0], e[1], e[2], 0});
    s.stock[DEFAULT_PALETTE] = MakeStock(p);
  }
  s.stock[SYSTEM_FIXED_FONT] = MakeStock(font(16, "Fixedsys", FIXED_PITCH | FF_MODERN));
  s.stock[DEFAULT_GUI_FONT] = MakeStock(font(-11, "MS Sans Serif", VARIABLE_PITCH | FF_SWISS));
  {
    // the one-pixel bitmap of a fresh memory DC
    Obj b;
    b.kind = OBJ_BITMAP;
    b.bmp.w = b.bmp.h = 1;
    b.bmp.bpp = 1;
    b.bmp.px.assign(1, 0);
    s.stock[9] = MakeStock(b);  // slot 9 is free among the stock indexes
  }
  s.printers.push_back(Printer{"Headless Printer", 300, 2550, 3300});
}

}  // namespace qz::gdi
namespace qz {

using namespace gdi;

HBRUSH GdiSystemBrush(COLORREF c) {
  Obj o;
  o.kind = OBJ_BRUSH, o.style = BS_SOLID, o.color = c, o.system = true, o.stock = true;
  return AddObj(std::move(o));
}
void GdiSetSystemBrushColor(HBRUSH b, COLORREF c) {
  if (Obj* o = LookupObject(b); o && o->system) o->color = c;
}

}  // namespace qz

using namespace qz;
using namespace qz::gdi;

// Objects ---------------------------------------------------------------------------------------
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj) {
  return OnDc<HGDIOBJ>(dc, 0, [&](Dc* d) -> HGDIOBJ {
    if (QzIsResourceImage(obj)) obj = MirrorOf(obj);
    Obj* o = LookupObject(obj);
    if (!o) return 0;
    HGDIOBJ old = 0;
    switch (o->kind) {
      case OBJ_PEN: old = d->s.pen, d->s.pen = obj; break;
      case OBJ_BRUSH: old = d->s.brush, d->s.brush = obj; break;
      case OBJ_FONT: old = d->s.font, d->s.font = obj; break;
      case OBJ_BITMAP: {
        if (d->kind != DcKind::Memory) return 0;
        if (o->bmp.selectedInto && o->bmp.selectedInto != dc && !o->stock) return 0;  // one DC at a time
        old = d->s.bmp;
        if (Obj* ob = LookupObject(old)) ob->bmp.selectedInto = 0;
        d->s.bmp = obj;
        if (!o->stock) o->bmp.selectedInto = dc;
        break;
      }
      case OBJ_REGION: {
        RECT r = o->rgn;
        d->s.clip = r;
        return HGDIOBJ(IsRectEmpty(&r) ? NULLREGION : SIMPLEREGION);
      }
      default: return 0;
    }
    if (d->kind == DcKind::Meta) Rec(dc, "SelectObject(" + Hex(obj) + ")");
    return old;
  });
}

BOOL DeleteObject(HGDIOBJ obj) {
  if (QzIsResourceImage(obj)) {
    auto& m = GdiTables().mirrors;
    if (auto it = m.find(obj); it != m.end()) {
      GdiTables().objs.erase(it->second);
      m.erase(it);
    }
    return QzDeleteResourceImage(obj);
  }
  Obj* o = LookupObject(obj);
  if (!o) return FALSE;
  if (o->stock) return TRUE;  // stock objects are never deleted
  // an object still selected into a DC cannot be deleted
  for (auto& [h, d] : GdiTables().dcs)
    if (d.s.pen == obj || d.s.brush == obj || d.s.font == obj || d.s.bmp == obj || d.s.pal == obj) return FALSE;
  if (o->kind == OBJ_METAFILE) return FALSE;
  HBITMAP pattern = o->kind == OBJ_BRUSH ? o->pattern : 0;
  GdiTables().objs.erase(obj);
  if (pattern) GdiTables().objs.erase(pattern);
  return TRUE;
}

HGDIOBJ GetStockObject(int index) {
  if (index < 0 || index > DEFAULT_GUI_FONT || index == 9) return 0;
  return GdiTables().stock[index];
}

int GetObject(HGDIOBJ obj, int size, LPVOID out) {
  return QzGuarded<int>(0, [&]() -> int {
    if (QzIsResourceImage(obj)) obj = MirrorOf(obj);
    Obj* o = LookupObject(obj);
    if (!o) return 0;
    switch (o->kind) {
      case OBJ_PEN: {
        if (!out) return sizeof(LOGPEN);
        if (size < int(sizeof(LOGPEN))) return 0;
        LOGPEN lp{o->style, POINT{o->width, 0}, o->color};
        std::memcpy(out, &lp, sizeof lp);
        return sizeof lp;
      }
      case OBJ_BRUSH: {
        if (!out) return sizeof(LOGBRUSH);
        if (size < int(sizeof(LOGBRUSH))) return 0;
        LOGBRUSH lb{o->style, o->color, ULONG_PTR(o->style == BS_PATTERN ? o->pattern : o->hatch)};
        std::memcpy(out, &lb, sizeof lb);
        return sizeof lb;
      }
      case OBJ_FONT: {
        if (!out) return sizeof(LOGFONT);
        if (size <= 0) return 0;
        int n = std::min<int>(size, sizeof(LOGFONT));
        std::memcpy(out, &o->font, size_t(n));
        return n;
      }
      case OBJ_BITMAP: {
        if (!out) return sizeof(BITMAP);
        if (size < int(sizeof(BITMAP))) return 0;
        BITMAP b{0, o->bmp.w, o->bmp.h, o->bmp.bpp == 1 ? ((o->bmp.w + 15) / 16) * 2 : o->bmp.w * 4, 1,
                 WORD(o->bmp.bpp), nullptr};
        std::memcpy(out, &b, sizeof b);
        return sizeof b;
      }
      case OBJ_PAL: {
        if (!out || size < 2) return 2;
        WORD n = WORD(o->pal.size());
        std::memcpy(out, &n, 2);
        return 2;
      }
    }
    return 0;
  });
}

DWORD GetObjectType(HGDIOBJ obj) {
  if (Obj* o = LookupObject(obj)) return o->kind;
  if (Dc* d = LookupDc(obj)) return d->kind == DcKind::Memory ? OBJ_MEMDC : d->kind == DcKind::Meta ? OBJ_METADC : OBJ_DC;
  if (QzIsResourceImage(obj)) return OBJ_BITMAP;
  return 0;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
  Dc* d = LookupDc(dc);
  if (!d) return 0;
  switch (type) {
    case OBJ_PEN: return d->s.pen;
    case OBJ_BRUSH: return d->s.brush;
    case OBJ_FONT: return d->s.font;
    case OBJ_BITMAP: return d->s.bmp;
    case OBJ_PAL: return d->s.pal;
  }
  return 0;
}
BOOL UnrealizeObject(HGDIOBJ obj) { return LookupObject(obj) ? TRUE : FALSE; }

HPEN CreatePen(int style, int width, COLORREF color) {
  return QzGuarded<HPEN>(0, [&]() -> HPEN {
    if (style < PS_SOLID || style > PS_INSIDEFRAME) return 0;
    Obj o;
    o.kind = OBJ_PEN, o.style = UINT(style), o.width = std::max(0, width), o.color = color;
    return AddObj(std::move(o));
  });
}
HPEN CreatePenIndirect(const LOGPEN* lp) { return lp ? CreatePen(int(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor) : 0; }
HBRUSH CreateSolidBrush(COLORREF color) {
  return QzGuarded<HBRUSH>(0, [&]() -> HBRUSH {
    Obj o;
    o.kind = OBJ_BRUSH, o.style = BS_SOLID, o.color = color;
    return AddObj(std::move(o));
  });
}
HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  return QzGuarded<HBRUSH>(0, [&]() -> HBRUSH {
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return 0;
    Obj o;
    o.kind = OBJ_BRUSH, o.style = BS_HATCHED, o.color = color, o.hatch = hatch;
    return AddObj(std::move(o));
  });
}
HBRUSH CreatePatternBrush(HBITMAP bmp) {
  return QzGuarded<HBRUSH>(0, [&]() -> HBRUSH {
    if (QzIsResourceImage(bmp)) bmp = MirrorOf(bmp);
    Obj* b = LookupObject(bmp);
    if (!b || b->kind != OBJ_BITMAP) return 0;
    // the brush keeps its own copy of the pattern
    Obj copy;
    copy.kind = OBJ_BITMAP;
    copy.bmp = b->bmp;
    copy.bmp.selectedInto = 0;
    copy.stock = true;  // owned by the brush
    HBITMAP own = AddObj(std::move(copy));
    Obj o;
    o.kind = OBJ_BRUSH, o.style = BS_PATTERN, o.pattern = own;
    HBRUSH h = AddObj(std::move(o));
    return h;
  });
}
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  return QzGuarded<HBRUSH>(0, [&]() -> HBRUSH {
    if (!lb) return 0;
    switch (lb->lbStyle) {
      case BS_SOLID: return CreateSolidBrush(lb->lbColor);
      case BS_NULL: {
        Obj o;
        o.kind = OBJ_BRUSH, o.style = BS_NULL;
        return AddObj(std::move(o));
      }
      case BS_HATCHED: return CreateHatchBrush(int(lb->lbHatch), lb->lbColor);
      case BS_PATTERN: return CreatePatternBrush(HBITMAP(lb->lbHatch));
    }
    return 0;
  });
}

HFONT CreateFontIndirect(const LOGFONT* lf) {
  return QzGuarded<HFONT>(0, [&]() -> HFONT {
    if (!lf) return 0;
    Obj o;
    o.kind = OBJ_FONT;
    o.font = *lf;
    o.font.lfFaceName[LF_FACESIZE - 1] = 0;
    return AddObj(std::move(o));
  });
}
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, LPCSTR face) {
  return QzGuarded<HFONT>(0, [&]() -> HFONT {
    LOGFONT lf{};
    lf.lfHeight = height, lf.lfWidth = width, lf.lfEscapement = escapement, lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = BYTE(italic), lf.lfUnderline = BYTE(underline), lf.lfStrikeOut = BYTE(strikeOut);
    lf.lfCharSet = BYTE(charSet), lf.lfOutPrecision = BYTE(outPrecision), lf.lfClipPrecision = BYTE(clipPrecision);
    lf.lfQuality = BYTE(quality), lf.lfPitchAndFamily = BYTE(pitchAndFamily);
    if (face) std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", face);
    return CreateFontIndirect(&lf);
  });
}


HPALETTE CreatePalette(const LOGPALETTE* lp) {
  return QzGuarded<HPALETTE>(0, [&]() -> HPALETTE {
    if (!lp || lp->palNumEntries == 0 || lp->palNumEntries > 1024) return 0;
    Obj o;
    o.kind = OBJ_PAL;
    o.pal.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
    return AddObj(std::move(o));
  });
}
HPALETTE SelectPalette(HDC dc, HPALETTE pal, BOOL) {
  return QzGuarded<HPALETTE>(0, [&]() -> HPALETTE {
    Dc* d = LookupDc(dc);
    Obj* o = LookupObject(pal);
    if (!d || !o || o->kind != OBJ_PAL) return 0;
    HPALETTE old = d->s.pal;
    d->s.pal = pal;
    Rec(dc, "SelectPalette(" + Hex(pal) + ")");
    return old;
  });
}
UINT RealizePalette(HDC dc) {
  return OnDc<UINT>(dc, 0, [&](Dc* d) -> UINT {
    Rec(dc, "RealizePalette()");
    Obj* o = LookupObject(d->s.pal);
    return o ? UINT(o->pal.size()) : 0;
  });
}
UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* out) {
  Obj* o = LookupObject(pal);
  if (!o || o->kind != OBJ_PAL) return 0;
  if (!out) return UINT(o->pal.size());
  UINT n = 0;
  for (UINT i = start; i < start + count && i < o->pal.size(); ++i) out[n++] = o->pal[i];
  return n;
}
UINT GetNearestPaletteIndex(HPALETTE pal, COLORREF c) {
  Obj* o = LookupObject(pal);
  if (!o || o->kind != OBJ_PAL || o->pal.empty()) return CLR_INVALID;
  UINT best = 0;
  long bestD = -1;
  for (UINT i = 0; i < o->pal.size(); ++i) {
    long dr = o->pal[i].peRed - GetRValue(c), dg = o->pal[i].peGreen - GetGValue(c), db = o->pal[i].peBlue - GetBValue(c);
    long dist = dr * dr + dg * dg + db * db;
    if (bestD < 0 || dist < bestD) bestD = dist, best = i;
  }
  return best;
}

HRGN CreateRectRgn(int l, int t, int r, int b) {
  return QzGuarded<HRGN>(0, [&]() -> HRGN {
    Obj o;
    o.kind = OBJ_REGION;
    o.rgn = RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
    return AddObj(std::move(o));
  });
}
HRGN CreateRectRgnIndirect(const RECT* rc) { return rc ? CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom) : 0; }
HRGN CreateEllipticRgn(int l, int t, int r, int b) {
  return QzGuarded<HRGN>(0, [&]() -> HRGN {
    HRGN h = CreateRectRgn(l, t, r, b);
    if (Obj* o = LookupObject(h)) o->elliptic = true;
    return h;
  });
}
// Regions are kept as their bounding rectangles.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  Obj* d = LookupObject(dst);
  Obj* x = LookupObject(a);
  Obj* y = LookupObject(b);
  if (!d || !x || (mode != RGN_COPY && !y)) return ERROR;
  RECT r{};
  switch (mode) {
    case RGN_AND: IntersectRect(&r, &x->rgn, &y->rgn); break;
    case RGN_OR: case RGN_XOR: UnionRect(&r, &x->rgn, &y->rgn); break;
    case RGN_DIFF: r = x->rgn; break;
    case RGN_COPY: r = x->rgn; break;
    default: return ERROR;
  }
  d->rgn = r;
  d->elliptic = false;
  return IsRectEmpty(&r) ? NULLREGION : SIMPLEREGION;
}
int GetRgnBox(HRGN rgn, LPRECT rc) {
  Obj* o = LookupObject(rgn);
  if (!o || !rc) return ERROR;
  *rc = o->rgn;
  return IsRectEmpty(rc) ? NULLREGION : SIMPLEREGION;
}
BOOL PtInRegion(HRGN rgn, int x, int y) {
  Obj* o = LookupObject(rgn);
  if (!o) return FALSE;
  POINT p{x, y};
  if (!PtInRect(&o->rgn, p)) return FALSE;
  if (!o->elliptic) return TRUE;
  double cx = (o->rgn.left + o->rgn.right) / 2.0, cy = (o->rgn.top + o->rgn.bottom) / 2.0;
  double rx = (o->rgn.right - o->rgn.left) / 2.0, ry = (o->rgn.bottom - o->rgn.top) / 2.0;
  double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
  return dx * dx + dy * dy <= 1.0 ? TRUE : FALSE;
}
int SelectClipRgn(HDC dc, HRGN rgn) {
  return OnDc<int>(dc, ERROR, [&](Dc* d) -> int {
    if (!rgn) {
      d->s.clip.reset();
      Rec(dc, "SelectClipRgn(0)");
      return SIMPLEREGION;
    }
    Obj* o = LookupObject(rgn);
    if (!o) return ERROR;
    d->s.clip = o->rgn;
    Rec(dc, Call("SelectClipRgn", {o->rgn.left, o->rgn.top, o->rgn.right, o->rgn.bottom}));
    return IsRectEmpty(&o->rgn) ? NULLREGION : SIMPLEREGION;
  });
}
int IntersectClipRect(HDC dc, int l, int t, int r, int b) {
  return OnDc<int>(dc, ERROR, [&](Dc* d) -> int {
    RECT n = DeviceRect(*d, l, t, r, b);
    if (d->s.clip) IntersectRect(&n, &*d->s.clip, &n);
    d->s.clip = n;
    Rec(dc, Call("IntersectClipRect", {l, t, r, b}));
    return IsRectEmpty(&n) ? NULLREGION : SIMPLEREGION;
  });
}
int ExcludeClipRect(HDC dc, int l, int t, int r, int b) {
  return OnDc<int>(dc, ERROR, [&](Dc*) -> int {
    Rec(dc, Call("ExcludeClipRect", {l, t, r, b}));
    return COMPLEXREGION;
  });
}
int GetClipBox(HDC dc, LPRECT rc) {
  return QzGuarded<int>(ERROR, [&]() -> int {
    Dc* d = LookupDc(dc);
    if (!d || !rc) return ERROR;
    RECT full{0, 0, 0, 0};
    if (Bitmap* b = Target(*d)) full = RECT{0, 0, b->w, b->h};
    else if (d->hwnd) GetClientRect(d->hwnd, &full);
    else if (d->kind == DcKind::Printer || d->kind == DcKind::Info) full = RECT{0, 0, d->pageCx, d->pageCy};
    else full = RECT{0, 0, DisplayCap(HORZRES), DisplayCap(VERTRES)};
    RECT r = full;
    if (d->s.clip) IntersectRect(&r, &full, &*d->s.clip);
    *rc = Spanned(ToLogical(*d, r.left, r.top), ToLogical(*d, r.right, r.bottom));
    return IsRectEmpty(&r) ? NULLREGION : SIMPLEREGION;
  });
}


size_t QzLiveGdiObjectCountOf(DWORD kind) {
  size_t n = 0;
  for (auto& [h, o] : GdiTables().objs)
    if (!o.stock && !o.system && o.kind == kind) ++n;
  return n;
}
size_t QzLiveGdiObjectCount() {
  size_t n = 0;
  for (auto& [h, o] : GdiTables().objs)
    if (!o.stock && o.kind != OBJ_METAFILE) ++n;
  return n;
}
