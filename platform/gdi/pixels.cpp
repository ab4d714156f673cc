// Pixels: memory bitmaps, bitmap bits and DIBs, raster operations and the
// pixel drawing that memory DCs do.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gdiint.h"
#include "qzbytes.h"
#include "qzref.h"

namespace qz::gdi {

// Pixels ---------------------------------------------------------------------------------------
Bitmap* Target(const Dc& d) {
  if (d.kind != DcKind::Memory || !d.s.bmp) return nullptr;
  Obj* o = LookupObject(d.s.bmp);
  return (o && o->kind == OBJ_BITMAP && !o->stock) ? &o->bmp : nullptr;
}

COLORREF ToMono(COLORREF c) {
  int lum = GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11;
  return lum >= 12750 ? RGB(255, 255, 255) : RGB(0, 0, 0);
}

void Put(Bitmap& b, const Dc& d, int x, int y, COLORREF c) {
  if (x < 0 || y < 0 || x >= b.w || y >= b.h) return;
  if (d.s.clip) {
    POINT p{x, y};
    if (!PtInRect(&*d.s.clip, p)) return;
  }
  b.px[size_t(y) * size_t(b.w) + size_t(x)] = b.bpp == 1 ? ToMono(c) : (c & 0x00FFFFFF);
}
COLORREF Get(const Bitmap& b, int x, int y) {
  if (x < 0 || y < 0 || x >= b.w || y >= b.h) return CLR_INVALID;
  return b.px[size_t(y) * size_t(b.w) + size_t(x)];
}

DWORD Rop3(DWORD rop, DWORD p, DWORD s, DWORD dd) {
  BYTE code = BYTE(rop >> 16);
  DWORD r = 0;
  for (int i = 0; i < 8; ++i)
    if (code & (1 << i)) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? dd : ~dd);
  return r & 0x00FFFFFF;
}
DWORD Rop2(int rop, DWORD p, DWORD dd) {
  int code = std::clamp(rop, 1, 16) - 1;
  DWORD r = 0;
  for (int i = 0; i < 4; ++i)
    if (code & (1 << i)) r |= ((i & 2) ? p : ~p) & ((i & 1) ? dd : ~dd);
  return r & 0x00FFFFFF;
}

// The colour a brush gives at a device point; nullopt for a hollow brush.
std::optional<COLORREF> BrushAt(const Dc& d, HBRUSH br, int x, int y) {
  Obj* o = LookupObject(br);
  if (!o || o->kind != OBJ_BRUSH || o->style == BS_NULL) return std::nullopt;
  if (o->style == BS_PATTERN || o->style == BS_DIBPATTERN) {
    Obj* pb = LookupObject(o->pattern);
    if (pb && pb->kind == OBJ_BITMAP && pb->bmp.w > 0 && pb->bmp.h > 0) {
      int px = ((x - d.s.brushOrg.x) % pb->bmp.w + pb->bmp.w) % pb->bmp.w;
      int py = ((y - d.s.brushOrg.y) % pb->bmp.h + pb->bmp.h) % pb->bmp.h;
      COLORREF c = Get(pb->bmp, px, py);
      if (pb->bmp.bpp == 1) return c ? d.s.bk : d.s.text;
      return c;
    }
  }
  if (o->style == BS_HATCHED) {
    // hatch lines in the brush colour over the background colour
    int px = ((x - d.s.brushOrg.x) % 8 + 8) % 8, py = ((y - d.s.brushOrg.y) % 8 + 8) % 8;
    bool on = false;
    switch (o->hatch) {
      case HS_HORIZONTAL: on = py == 4; break;
      case HS_VERTICAL: on = px == 4; break;
      case HS_FDIAGONAL: on = px == py; break;
      case HS_BDIAGONAL: on = px == 7 - py; break;
      case HS_CROSS: on = px == 4 || py == 4; break;
      default: on = px == py || px == 7 - py; break;
    }
    if (!on) return d.s.bkMode == OPAQUE ? std::optional<COLORREF>(d.s.bk) : std::nullopt;
  }
  return o->color & 0x00FFFFFF;
}

void FillDevice(Dc& d, const RECT& r, HBRUSH br, DWORD rop) {
  Bitmap* b = Target(d);
  if (!b) return;
  for (int y = std::max(0L, (long)r.top); y < std::min<long>(r.bottom, b->h); ++y)
    for (int x = std::max(0L, (long)r.left); x < std::min<long>(r.right, b->w); ++x) {
      auto c = BrushAt(d, br, x, y);
      if (!c && rop != DSTINVERT && rop != BLACKNESS && rop != WHITENESS) continue;
      Put(*b, d, x, y, Rop3(rop, c.value_or(0), 0, Get(*b, x, y)));
    }
}

COLORREF PenColor(const Dc& d) {
  Obj* o = LookupObject(d.s.pen);
  return o ? o->color & 0x00FFFFFF : 0;
}
bool PenVisible(const Dc& d) {
  Obj* o = LookupObject(d.s.pen);
  return o && o->style != PS_NULL;
}
void PenPixel(Dc& d, Bitmap& b, int x, int y) {
  if (x < 0 || y < 0 || x >= b.w || y >= b.h) return;
  Put(b, d, x, y, Rop2(d.s.rop2, PenColor(d), Get(b, x, y)));
}
// Draws a line in device space, last point excluded as the platform does.
void LineDevice(Dc& d, POINT a, POINT c) {
  Bitmap* b = Target(d);
  if (!b || !PenVisible(d)) return;
  int dx = std::abs(c.x - a.x), dy = -std::abs(c.y - a.y);
  int sx = a.x < c.x ? 1 : -1, sy = a.y < c.y ? 1 : -1, err = dx + dy;
  int x = a.x, y = a.y;
  while (!(x == c.x && y == c.y)) {
    PenPixel(d, *b, x, y);
    int e2 = 2 * err;
    if (e2 >= dy) err += dy, x += sx;
    if (e2 <= dx) err += dx, y += sy;
  }
}
void FrameDevice(Dc& d, const RECT& r) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  LineDevice(d, POINT{r.left, r.top}, POINT{r.right - 1, r.top});
  LineDevice(d, POINT{r.right - 1, r.top}, POINT{r.right - 1, r.bottom - 1});
  LineDevice(d, POINT{r.right - 1, r.bottom - 1}, POINT{r.left, r.bottom - 1});
  LineDevice(d, POINT{r.left, r.bottom - 1}, POINT{r.left, r.top});
}

// Source pixel of a blit, converted between monochrome and colour as the platform does.
COLORREF SourcePixel(const Dc& dst, const Dc& src, const Bitmap& sb, int x, int y) {
  COLORREF c = Get(sb, x, y);
  if (c == CLR_INVALID) return 0;
  Bitmap* db = Target(dst);
  if (sb.bpp == 1 && db && db->bpp != 1) return c ? dst.s.bk : dst.s.text;
  if (sb.bpp != 1 && db && db->bpp == 1) return c == (src.s.bk & 0x00FFFFFF) ? RGB(255, 255, 255) : RGB(0, 0, 0);
  return c;
}

bool NeedsSource(DWORD rop) {
  BYTE c = BYTE(rop >> 16);
  return ((c >> 2) & 0x33) != (c & 0x33);
}

HBITMAP MirrorOf(HANDLE image) {
  Gdi& s = GdiTables();
  auto it = s.mirrors.find(image);
  if (it != s.mirrors.end() && LookupObject(it->second)) return it->second;
  QzImageData img;
  if (!QzGetResourceImage(image, img) || img.width <= 0 || img.height <= 0) return 0;
  Obj o;
  o.kind = OBJ_BITMAP;
  o.bmp.w = img.width, o.bmp.h = img.height, o.bmp.bpp = img.bitCount == 1 ? 1 : 32;
  o.bmp.px.resize(size_t(img.width) * size_t(img.height));
  for (size_t i = 0; i < o.bmp.px.size() && i < img.pixels.size(); ++i) {
    DWORD p = img.pixels[i];
    o.bmp.px[i] = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }
  o.bmp.mirrorOf = image;
  HBITMAP h = AddObj(std::move(o));
  s.mirrors[image] = h;
  return h;
}

}  // namespace qz::gdi
using namespace qz;
using namespace qz::gdi;

static HBITMAP NewBitmap(int cx, int cy, int bpp) {
  if (cx < 0 || cy < 0 || cx > 16384 || cy > 16384) return 0;
  Obj o;
  o.kind = OBJ_BITMAP;
  o.bmp.w = cx, o.bmp.h = cy, o.bmp.bpp = bpp == 1 ? 1 : 32;
  o.bmp.px.assign(size_t(cx) * size_t(cy), 0);
  return AddObj(std::move(o));
}

HBITMAP CreateBitmap(int cx, int cy, UINT planes, UINT bits, const void* data) {
  return QzGuarded<HBITMAP>(0, [&]() -> HBITMAP {
    if (planes != 1) return 0;
    HBITMAP h = NewBitmap(cx, cy, int(bits));
    if (h && data) {
      LONG stride = bits == 1 ? ((cx + 15) / 16) * 2 : cx * LONG(bits) / 8;
      SetBitmapBits(h, DWORD(stride * cy), data);
    }
    return h;
  });
}
HBITMAP CreateCompatibleBitmap(HDC dc, int cx, int cy) {
  return OnDc<HBITMAP>(dc, 0, [&](Dc* d) -> HBITMAP {
    int bpp = 32;
    if (d->kind == DcKind::Memory)
      if (Obj* b = LookupObject(d->s.bmp)) bpp = b->bmp.bpp;  // a fresh memory DC gives monochrome, as on the platform
    return NewBitmap(cx, cy, bpp);
  });
}

// Bitmap bits: 1 bit per pixel rows padded to 16 bits, or 32-bit BGRX.
LONG GetBitmapBits(HBITMAP bmp, LONG size, LPVOID out) {
  return QzGuarded<LONG>(0, [&]() -> LONG {
    Obj* o = LookupObject(bmp);
    if (!o || o->kind != OBJ_BITMAP || !out || size <= 0) return 0;
    Bitmap& b = o->bmp;
    BYTE* p = (BYTE*)out;
    LONG written = 0;
    if (b.bpp == 1) {
      LONG stride = ((b.w + 15) / 16) * 2;
      for (int y = 0; y < b.h; ++y)
        for (LONG i = 0; i < stride; ++i) {
          if (written >= size) return written;
          BYTE v = 0;
          for (int k = 0; k < 8; ++k) {
            int x = int(i) * 8 + k;
            if (x < b.w && Get(b, x, y)) v |= BYTE(0x80 >> k);
          }
          p[written++] = v;
        }
    } else {
      for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x) {
          if (written + 4 > size) return written;
          COLORREF c = Get(b, x, y);
          p[written++] = GetBValue(c), p[written++] = GetGValue(c), p[written++] = GetRValue(c), p[written++] = 0;
        }
    }
    return written;
  });
}
LONG SetBitmapBits(HBITMAP bmp, DWORD size, const void* bits) {
  return QzGuarded<LONG>(0, [&]() -> LONG {
    Obj* o = LookupObject(bmp);
    if (!o || o->kind != OBJ_BITMAP || !bits) return 0;
    Bitmap& b = o->bmp;
    qzbytes::ByteReader r(bits, size);
    if (b.bpp == 1) {
      DWORD stride = DWORD(((b.w + 15) / 16) * 2);
      for (int y = 0; y < b.h; ++y)
        for (DWORD i = 0; i < stride; ++i) {
          if (!r.Need(1)) return LONG(r.Pos());
          BYTE v = r.U8();
          for (int k = 0; k < 8; ++k) {
            int x = int(i) * 8 + k;
            if (x < b.w) b.px[size_t(y) * size_t(b.w) + size_t(x)] = (v & (0x80 >> k)) ? RGB(255, 255, 255) : 0;
          }
        }
    } else {
      for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x) {
          const BYTE* q = r.Take(4);  // blue, green, red, unused
          if (!q) return LONG(r.Pos());
          b.px[size_t(y) * size_t(b.w) + size_t(x)] = RGB(q[2], q[1], q[0]);
        }
    }
    return LONG(r.Pos());
  });
}

// The colour of entry idx of a DIB's colour table: RGBQUADs, or with
// DIB_PAL_COLORS 16-bit indexes into the palette selected into the DC (black
// without one or past its end).
static COLORREF DibColor(const BITMAPINFO* bmi, size_t idx, UINT usage, const Dc* d) {
  const BYTE* table = (const BYTE*)bmi + bmi->bmiHeader.biSize;
  if (usage == DIB_PAL_COLORS) {
    WORD entry = WORD(table[idx * 2] | (table[idx * 2 + 1] << 8));
    Obj* pal = d ? LookupObject(d->s.pal) : nullptr;
    if (!pal || pal->kind != OBJ_PAL || entry >= pal->pal.size()) return 0;
    const PALETTEENTRY& e = pal->pal[entry];
    return RGB(e.peRed, e.peGreen, e.peBlue);
  }
  const RGBQUAD& q = ((const RGBQUAD*)table)[idx];
  return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// Reads a DIB row by row (bottom-up unless the height is negative).
static bool ReadDib(const BITMAPINFO* bmi, const void* bits, std::vector<COLORREF>& out, int& w, int& h,
                    UINT usage = DIB_RGB_COLORS, const Dc* d = nullptr) {
  if (!bmi || !bits || bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return false;
  const BITMAPINFOHEADER& hd = bmi->bmiHeader;
  if (hd.biCompression != BI_RGB || hd.biWidth <= 0 || hd.biWidth > 16384 || hd.biHeight == 0 ||
      std::abs(hd.biHeight) > 16384)
    return false;
  int bpp = hd.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  w = hd.biWidth, h = std::abs(hd.biHeight);
  bool topDown = hd.biHeight < 0;
  size_t stride = ((size_t(w) * size_t(bpp) + 31) / 32) * 4;
  size_t ncolors = bpp <= 8 ? (hd.biClrUsed ? hd.biClrUsed : (1u << bpp)) : 0;
  out.assign(size_t(w) * size_t(h), 0);
  const BYTE* src = (const BYTE*)bits;
  for (int row = 0; row < h; ++row) {
    const BYTE* r = src + size_t(row) * stride;
    int y = topDown ? row : h - 1 - row;
    for (int x = 0; x < w; ++x) {
      COLORREF c = 0;
      if (bpp >= 24) {
        const BYTE* q = r + size_t(x) * size_t(bpp / 8);
        c = RGB(q[2], q[1], q[0]);
      } else {
        size_t bit = size_t(x) * size_t(bpp);
        unsigned idx = (r[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        if (idx < ncolors) c = DibColor(bmi, idx, usage, d);
      }
      out[size_t(y) * size_t(w) + size_t(x)] = c;
    }
  }
  return true;
}

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* hdr, DWORD init, const void* bits, const BITMAPINFO* bmi,
                       UINT usage) {
  return QzGuarded<HBITMAP>(0, [&]() -> HBITMAP {
    (void)dc;
    (void)usage;
    if (!hdr) return 0;
    HBITMAP h = NewBitmap(hdr->biWidth, std::abs(hdr->biHeight), 32);
    if (h && (init & CBM_INIT)) SetDIBits(dc, h, 0, UINT(std::abs(hdr->biHeight)), bits, bmi, usage);
    return h;
  });
}
HBITMAP CreateDIBSection(HDC, const BITMAPINFO*, UINT, void** bits, HANDLE, DWORD) {
  if (bits) *bits = nullptr;
  return 0;  // direct access to pixel memory is not offered
}
int GetDIBits(HDC dc, HBITMAP bmp, UINT start, UINT lines, LPVOID bits, BITMAPINFO* bmi, UINT usage) {
  return QzGuarded<int>(0, [&]() -> int {
    (void)dc;
    (void)usage;
    Obj* o = LookupObject(bmp);
    if (!o || o->kind != OBJ_BITMAP || !bmi) return 0;
    Bitmap& b = o->bmp;
    BITMAPINFOHEADER& hd = bmi->bmiHeader;
    if (!bits) {
      hd.biWidth = b.w, hd.biHeight = b.h, hd.biPlanes = 1, hd.biBitCount = 32, hd.biCompression = BI_RGB;
      hd.biSizeImage = DWORD(b.w * b.h * 4);
      return b.h;
    }
    if (hd.biBitCount != 32 && hd.biBitCount != 24) return 0;
    size_t bpp = hd.biBitCount / 8;
    size_t stride = ((size_t(b.w) * bpp * 8 + 31) / 32) * 4;
    BYTE* out = (BYTE*)bits;
    // rows are counted in 64 bits so that no start or count can wrap
    long long height = b.h > 0 ? b.h : 0;
    if ((long long)start >= height) return 0;
    long long end = std::min<long long>((long long)start + (long long)lines, height);
    UINT done = 0;
    for (long long row = start; row < end; ++row, ++done) {
      int y = int(height - 1 - row);
      BYTE* r = out + size_t(row - start) * stride;
      for (int x = 0; x < b.w; ++x) {
        COLORREF c = Get(b, x, y);
        BYTE* q = r + size_t(x) * bpp;
        q[0] = GetBValue(c), q[1] = GetGValue(c), q[2] = GetRValue(c);
        if (bpp == 4) q[3] = 0;
      }
    }
    return int(done);
  });
}
int SetDIBits(HDC dc, HBITMAP bmp, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi, UINT usage) {
  return QzGuarded<int>(0, [&]() -> int {
    Obj* o = LookupObject(bmp);
    if (!o || o->kind != OBJ_BITMAP) return 0;
    std::vector<COLORREF> px;
    int w, h;
    if (!ReadDib(bmi, bits, px, w, h, usage, LookupDc(dc))) return 0;
    Bitmap& b = o->bmp;
    // rows are counted in 64 bits so that no start or count can wrap
    if ((long long)start >= (long long)h) return 0;
    long long end = (long long)start + (long long)lines;
    int done = 0;
    for (int y = 0; y < h && y < b.h; ++y) {
      int row = h - 1 - y;  // scan lines count from the bottom
      if (row < (long long)start || row >= end) continue;
      for (int x = 0; x < w && x < b.w; ++x)
        b.px[size_t(y) * size_t(b.w) + size_t(x)] = b.bpp == 1 ? ToMono(px[size_t(y) * size_t(w) + size_t(x)])
                                                              : px[size_t(y) * size_t(w) + size_t(x)];
      ++done;
    }
    return done;
  });
}

static void BlitPixels(Dc& d, int x, int y, int cx, int cy, const std::vector<COLORREF>& src, int sw, int sh, int sx,
                       int sy, int scx, int scy, DWORD rop) {
  Bitmap* b = Target(d);
  if (!b || cx == 0 || cy == 0 || scx == 0 || scy == 0) return;
  POINT o = ToDevice(d, x, y);
  for (int j = 0; j < std::abs(cy); ++j)
    for (int i = 0; i < std::abs(cx); ++i) {
      int px = o.x + (cx < 0 ? -i - 1 : i), py = o.y + (cy < 0 ? -j - 1 : j);
      int qx = sx + i * scx / cx, qy = sy + j * scy / cy;
      if (qx < 0 || qy < 0 || qx >= sw || qy >= sh) continue;
      COLORREF s = src[size_t(qy) * size_t(sw) + size_t(qx)];
      auto p = BrushAt(d, d.s.brush, px, py).value_or(0);
      Put(*b, d, px, py, Rop3(rop, p, s, Get(*b, px, py)));
    }
}

// Draws the DIB rectangle (sx, sy, scx, scy), its rows counted from the
// bottom of the DIB, stretched onto (x, y, cx, cy); false for a bad DC or DIB.
static bool DrawDib(HDC dc, const BITMAPINFO* bmi, const void* bits, UINT usage, const std::string& line, int x,
                    int y, int cx, int cy, int sx, int sy, int scx, int scy, DWORD rop) {
  Dc* d = LookupDc(dc);
  if (!d) return false;
  std::vector<COLORREF> px;
  int w, h;
  if (!ReadDib(bmi, bits, px, w, h, usage, d)) return false;
  Rec(dc, line);
  BlitPixels(*d, x, y, cx, cy, px, w, h, sx, h - sy - scy, scx, scy, rop);
  return true;
}

int SetDIBitsToDevice(HDC dc, int x, int y, DWORD cx, DWORD cy, int sx, int sy, UINT start, UINT lines,
                      const void* bits, const BITMAPINFO* bmi, UINT usage) {
  (void)start;
  return QzGuarded<int>(0, [&]() -> int {
    std::string line = Call("SetDIBitsToDevice", {x, y, long(cx), long(cy), sx, sy});
    return DrawDib(dc, bmi, bits, usage, line, x, y, int(cx), int(cy), sx, sy, int(cx), int(cy), SRCCOPY) ? int(lines)
                                                                                                : 0;
  });
}
int StretchDIBits(HDC dc, int x, int y, int cx, int cy, int sx, int sy, int scx, int scy, const void* bits,
                  const BITMAPINFO* bmi, UINT usage, DWORD rop) {
  return QzGuarded<int>(0, [&]() -> int {
    std::string line = Call("StretchDIBits", {x, y, cx, cy, sx, sy, scx, scy}, Hex(rop));
    return DrawDib(dc, bmi, bits, usage, line, x, y, cx, cy, sx, sy, scx, scy, rop) ? scy : 0;
  });
}


COLORREF QzGetBitmapPixel(HBITMAP bmp, int x, int y) {
  return QzGuarded<COLORREF>(CLR_INVALID, [&]() -> COLORREF {
    if (QzIsResourceImage(bmp)) bmp = MirrorOf(bmp);
    Obj* o = LookupObject(bmp);
    if (!o || o->kind != OBJ_BITMAP) return CLR_INVALID;
    return Get(o->bmp, x, y);
  });
}
BOOL QzSetBitmapPixel(HBITMAP bmp, int x, int y, COLORREF c) {
  Obj* o = LookupObject(bmp);
  if (!o || o->kind != OBJ_BITMAP || x < 0 || y < 0 || x >= o->bmp.w || y >= o->bmp.h) return FALSE;
  o->bmp.px[size_t(y) * size_t(o->bmp.w) + size_t(x)] = o->bmp.bpp == 1 ? ToMono(c) : (c & 0x00FFFFFF);
  return TRUE;
}
HBITMAP QzGetSelectedBitmap(HDC dc) {
  Dc* d = LookupDc(dc);
  return (d && d->kind == DcKind::Memory) ? d->s.bmp : 0;
}
