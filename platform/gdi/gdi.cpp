// Device contexts, drawing objects, the drawing record, memory bitmaps with
// real pixels, fonts with fixed metrics, printers and metafiles.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

#include "../user/userint.h"
#include "rsrc.h"

namespace qz {
namespace {

// Simulates GDI in memory: handles index tables of objects and device contexts, and drawing calls
// leave a text record and, where there is a bitmap to draw on, real pixels. G owns the tables and
// creates the stock objects on first use; O and D turn handles into entries. A typical drawing
// call maps logical coordinates with ToDevice, changes pixels through Target and Put, and logs
// itself through Rec, which also feeds the window record and the open print page. On a metafile
// DC, MetaRec stores binary records too, which CloseMetaFile packs and PlayMetaFile runs again as
// ordinary calls.
struct Bitmap {
  int w = 0, h = 0, bpp = 32;
  // One COLORREF per pixel, top row first and without row padding: pixel (x, y) is px[y * w + x].
  // A 1-bit bitmap uses the same storage, so bpp steers conversions and not the layout.
  std::vector<COLORREF> px;
  // The memory DC holding this bitmap, or 0. SelectObject, RestoreDC and DeleteDC have to keep it
  // in step with DcState::bmp, because SelectObject refuses a bitmap that another DC holds.
  HDC selectedInto = 0;
  HANDLE mirrorOf = 0;  // a resource image this bitmap stands for
};
struct Obj {
  DWORD kind = 0;
  // With stock set, DeleteObject reports success but removes nothing. The system flag marks the
  // brushes that GdiSetSystemBrushColor may recolour.
  bool stock = false, system = false;
  // pen / brush
  UINT style = 0;
  int width = 1;
  COLORREF color = 0;
  LONG hatch = 0;
  // Private bitmap copy of a BS_PATTERN brush, erased together with the brush in DeleteObject.
  HBITMAP pattern = 0;
  LOGFONT font{};
  Bitmap bmp;
  std::vector<PALETTEENTRY> pal;
  RECT rgn{};
  // rgn still holds the bounding rectangle; the flag only makes PtInRegion test the ellipse inside
  // it.
  bool elliptic = false;
  std::vector<BYTE> wmf;  // a metafile: the standard metafile bytes, header first
};

enum class DcKind { Screen, Window, Memory, Printer, Info, Meta };

// The part of a DC that SaveDC copies and RestoreDC puts back as a whole. What sits in Dc itself,
// such as the record, the print job and the metafile words, is not touched by a restore.
struct DcState {
  HPEN pen;
  HBRUSH brush;
  HFONT font;
  HBITMAP bmp;
  HPALETTE pal;
  COLORREF text, bk;
  int bkMode, rop2, mapMode, stretch;
  UINT align;
  // wOrg and pos are in logical units, vOrg and brushOrg in device units.
  POINT wOrg, vOrg, pos, brushOrg;
  SIZE wExt, vExt;
  // Clip rectangle in device coordinates. No value means no clipping, while an empty rectangle
  // keeps Put from writing at all.
  std::optional<RECT> clip;
};

struct Dc {
  DcKind kind = DcKind::Screen;
  HWND hwnd = 0;
  bool ownDc = false;
  DcState s{};
  std::vector<DcState> saved;
  std::vector<std::string> record;
  // printer
  std::string device;
  int dpi = 96, pageCx = 0, pageCy = 0;
  // Index into Gdi::jobs, -1 before the first StartDoc. It goes on naming a job that has ended or
  // was aborted, which Job then treats as none.
  int job = -1;
  bool inPage = false;
  ABORTPROC abort = nullptr;
  // metafile DC: the records written so far (16-bit words) and the file to write
  std::vector<WORD> wmf;
  // Size in words of the largest record so far, needed for the header that CloseMetaFile writes.
  DWORD wmfMax = 0;
  std::string metaFile;
};

struct Printer {
  std::string device;
  int dpi, cx, cy;
};

struct Gdi {
  std::map<DWORD, Obj> objs;
  DWORD nextObj = 0;
  std::map<DWORD, Dc> dcs;
  DWORD nextDc = 0;
  // Indexed by the platform's stock object numbers up to DEFAULT_GUI_FONT. GetStockObject hides
  // slot 9, which holds the default bitmap.
  HGDIOBJ stock[18] = {};
  // Kept by window and not by DC, so that what was drawn can still be read after ReleaseDC has
  // erased the DC with its own record.
  std::map<HWND, std::vector<std::string>> windowRecords;
  std::map<HWND, HDC> ownDcs;
  std::map<int, int> displayCaps;
  std::vector<Printer> printers;
  std::vector<QzPrintJob> jobs;
  std::map<HANDLE, HBITMAP> mirrors;  // resource image -> bitmap
};
Gdi* g = nullptr;
const std::vector<std::string> kEmpty;

Gdi& G();

// The pointer leads into a std::map, so it survives changes to other entries but not the erasing
// of its own. Handles start at 0x6000, so an unset handle of 0 simply gives null.
Obj* O(HGDIOBJ h) {
  auto it = G().objs.find(h);
  return it == G().objs.end() ? nullptr : &it->second;
}
// As with O, the pointer dies with the DC's entry. Code that calls back into the application has
// to look the handle up again afterwards, as EndPage does.
Dc* D(HDC h) {
  auto it = G().dcs.find(h);
  return it == G().dcs.end() ? nullptr : &it->second;
}

// Hands out the next free handle of a table's range [base, base + span), 0 when all are taken.
template <class T>
DWORD AddHandle(std::map<DWORD, T>& table, DWORD& next, DWORD base, DWORD span, T value) {
  // next keeps counting past freed handles, so a deleted handle comes back only after the rest of
  // the range was tried. That lets a stale handle fail instead of naming a newer object at once.
  for (DWORD tries = 0; tries < span; ++tries) {
    DWORD h = base + (next++ % span);
    if (!table.count(h)) {
      table.emplace(h, std::move(value));
      return h;
    }
  }
  return 0;
}

HGDIOBJ AddObj(Obj o) {
  Gdi& s = G();
  // Objects take 0x6000 to 0x9FFF and DCs 0xA000 to 0xAFFF. The ranges must not overlap, because
  // GetObjectType looks in one table after the other.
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
    // The last byte is peFlags; palette entries are stored as red, green, blue, flags.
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

Gdi& G() {
  if (!g) {
    // g has to be set before InitStock runs, because MakeStock goes through AddObj, which calls G
    // again. With g still null, that call would start building tables anew without end.
    g = new Gdi();
    InitStock(*g);
  }
  return *g;
}

// bmp starts at 0, and CreateCompatibleDC is the one that puts the default bitmap there. The
// extents are 1 by 1 so that no divisor is zero, and clip has no value, so a new DC is unclipped.
DcState FreshState() {
  Gdi& s = G();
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
  Gdi& s = G();
  return AddHandle(s.dcs, s.nextDc, 0xA000, 0x1000, std::move(d));
}

int DisplayCap(int i) {
  // Overrides from QzSetDisplayCaps come first. The defaults describe a 1024 by 768 display at 96
  // dpi and 32 bits, and an index without a default gives 0.
  auto& c = G().displayCaps;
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

// Record ----------------------------------------------------------------------------------
std::string Quote(const char* t, int len) {
  std::string s = "\"";
  // A negative len means the text ends at its NUL; otherwise exactly len bytes are taken.
  // Quotation marks within the text are not escaped.
  if (t) s.append(t, size_t(len < 0 ? int(std::strlen(t)) : len));
  return s + "\"";
}

// One line can land in three places: the record of the DC, that of its window and the current page
// of its print job. The page gets only lines logged between StartPage and EndPage.
void Rec(HDC h, const std::string& line) {
  Dc* d = D(h);
  if (!d) return;
  d->record.push_back(line);
  if (d->hwnd) G().windowRecords[d->hwnd].push_back(line);
  if (d->kind == DcKind::Printer && d->job >= 0 && d->inPage) {
    auto& job = G().jobs[size_t(d->job)];
    if (!job.pages.empty()) job.pages.back().push_back(line);
  }
}

// Builds op(a,b,...) with tail as last argument, and drops the comma when there are no numbers.
// PatBlt with 0, 0, 8, 8 and the tail 0x00F00021 gives PatBlt(0,0,8,8,0x00F00021).
std::string Call(const char* op, std::initializer_list<long> args, const std::string& tail = "") {
  std::string s = op;
  s += "(";
  bool first = true;
  for (long a : args) {
    if (!first) s += ",";
    s += std::to_string(a);
    first = false;
  }
  if (!tail.empty()) s += (first ? "" : ",") + tail;
  return s + ")";
}

std::string Hex(DWORD v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

// Metafile records: size in words (DWORD), function, parameters in the
// platform's order (the last argument first).
void MetaRecWords(HDC h, WORD func, const std::vector<WORD>& params) {
  Dc* d = D(h);
  if (!d || d->kind != DcKind::Meta) return;
  // The size counts its own two words and the function word: LineTo with two parameters has size 5
  // and is stored as 5, 0, 0x0213, y, x.
  DWORD size = DWORD(3 + params.size());
  d->wmf.push_back(WORD(size & 0xFFFF));
  d->wmf.push_back(WORD(size >> 16));
  d->wmf.push_back(func);
  d->wmf.insert(d->wmf.end(), params.begin(), params.end());
  d->wmfMax = std::max(d->wmfMax, size);
}
void MetaRec(HDC h, WORD func, std::initializer_list<long> params) {
  Dc* d = D(h);
  if (!d || d->kind != DcKind::Meta) return;
  std::vector<WORD> words;
  words.reserve(params.size());
  // Each value is cut to its low 16 bits, so coordinates outside -32768 to 32767 do not survive a
  // metafile. Colours and raster operations are therefore split with Lo and Hi first.
  for (long v : params) words.push_back(WORD(v));
  MetaRecWords(h, func, words);
}
long Lo(DWORD v) { return long(v & 0xFFFF); }
long Hi(DWORD v) { return long(v >> 16); }

WORD RdW(const BYTE* p) { return WORD(p[0] | (p[1] << 8)); }
DWORD RdD(const BYTE* p) { return DWORD(p[0] | (p[1] << 8) | (p[2] << 16) | (DWORD(p[3]) << 24)); }

// A standard metafile: 18-byte header (type 1 or 2, header size 9 words),
// then records whose sizes stay inside the data, ended by the end record.
bool ValidMetafile(const BYTE* p, size_t n) {
  if (!p || n < 18) return false;
  WORD type = RdW(p), header = RdW(p + 2);
  if ((type != 1 && type != 2) || header != 9) return false;
  // The size field counts 16-bit words, hence the doubling. Extra bytes after the declared size
  // are allowed, but a declared size beyond the data is not.
  size_t total = size_t(RdD(p + 6)) * 2;
  if (total < 18 || total > n) return false;
  size_t pos = 18;
  while (pos + 6 <= total) {
    DWORD size = RdD(p + pos);
    WORD func = RdW(p + pos + 4);
    // A size below 3 could not cover the record's own head, and 0 would hold the loop in place for
    // ever. PlayMetaFile relies on this check when it subtracts 3 from the size and when it reads
    // parameters.
    if (size < 3 || size_t(size) * 2 > total - pos) return false;
    if (func == 0) return true;
    pos += size_t(size) * 2;
  }
  // Records that fill the declared size exactly are accepted even when no end record closes them.
  return pos == total;
}

// Mapping -----------------------------------------------------------------------------------
// One space to the other: relative to the source origin, scaled by the extents
// (MM_TEXT is always one to one), then placed at the target origin.
POINT MapSpace(int mapMode, POINT from, SIZE fromExt, POINT to, SIZE toExt, int x, int y) {
  long long dx = x - from.x, dy = y - from.y;
  if (mapMode != MM_TEXT && fromExt.cx && fromExt.cy) {
    // The products are formed in 64 bits so that a large coordinate times an extent can't
    // overflow, and the division truncates toward zero. In MM_LOMETRIC at 96 dpi, y = 254 becomes
    // 254 * -96 / 254 = -96, one inch upwards.
    dx = dx * toExt.cx / fromExt.cx;
    dy = dy * toExt.cy / fromExt.cy;
  }
  return POINT{LONG(dx + to.x), LONG(dy + to.y)};
}
POINT ToDevice(const Dc& d, int x, int y) {
  return MapSpace(d.s.mapMode, d.s.wOrg, d.s.wExt, d.s.vOrg, d.s.vExt, x, y);
}
// The same calculation with viewport and window exchanged. Going there and back may be off by a
// little, because both divisions truncate.
POINT ToLogical(const Dc& d, int x, int y) {
  return MapSpace(d.s.mapMode, d.s.vOrg, d.s.vExt, d.s.wOrg, d.s.wExt, x, y);
}
// The rectangle two corners span, whichever way round they come.
RECT Spanned(POINT a, POINT c) {
  return RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
}
// A mapping whose y axis points up turns top and bottom round, so the corners are sorted after
// mapping. The fill loops need left <= right and top <= bottom.
RECT DeviceRect(const Dc& d, int l, int t, int r, int b) { return Spanned(ToDevice(d, l, t), ToDevice(d, r, b)); }

int Dpi(const Dc& d) { return d.kind == DcKind::Printer || d.kind == DcKind::Info ? d.dpi : DisplayCap(LOGPIXELSX); }

// Pixels ---------------------------------------------------------------------------------------
Bitmap* Target(const Dc& d) {
  // Pixels exist only for a memory DC with a bitmap of the application's own. Window, printer and
  // metafile DCs give null, and so does a memory DC still holding the default bitmap; drawing
  // calls then leave just their records.
  if (d.kind != DcKind::Memory || !d.s.bmp) return nullptr;
  Obj* o = O(d.s.bmp);
  return (o && o->kind == OBJ_BITMAP && !o->stock) ? &o->bmp : nullptr;
}

COLORREF ToMono(COLORREF c) {
  // The weights add up to 100, so the scale ends at 25500 and 12750 is its middle. Grey 128 gives
  // 12800 and turns white, grey 127 gives 12700 and turns black.
  int lum = GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11;
  return lum >= 12750 ? RGB(255, 255, 255) : RGB(0, 0, 0);
}

// Applies the bitmap's bounds and the clip to pixels written through a DC, so drawing loops may
// run outside either. x and y are device coordinates. The top byte of the colour is dropped, which
// keeps a stored pixel from looking like CLR_INVALID.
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

// The third byte of the operation is a truth table: bit i is the result for pattern bit i & 4,
// source bit i & 2 and destination bit i & 1. SRCCOPY has 0xCC there, bits 2, 3, 6 and 7, just the
// rows where the source bit is set, so the result is s. All colour bits are worked out at once.
DWORD Rop3(DWORD rop, DWORD p, DWORD s, DWORD dd) {
  BYTE code = BYTE(rop >> 16);
  DWORD r = 0;
  for (int i = 0; i < 8; ++i)
    if (code & (1 << i)) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? dd : ~dd);
  return r & 0x00FFFFFF;
}
// The same truth table with pen and destination only, for mode numbers that start at 1. R2_XORPEN
// is 7, so the table is 6, bits 1 and 2, which are the rows where pen and destination differ.
DWORD Rop2(int rop, DWORD p, DWORD dd) {
  int code = std::clamp(rop, 1, 16) - 1;
  DWORD r = 0;
  for (int i = 0; i < 4; ++i)
    if (code & (1 << i)) r |= ((i & 2) ? p : ~p) & ((i & 1) ? dd : ~dd);
  return r & 0x00FFFFFF;
}

// The colour a brush gives at a device point; nullopt for a hollow brush.
std::optional<COLORREF> BrushAt(const Dc& d, HBRUSH br, int x, int y) {
  Obj* o = O(br);
  if (!o || o->kind != OBJ_BRUSH || o->style == BS_NULL) return std::nullopt;
  if (o->style == BS_PATTERN || o->style == BS_DIBPATTERN) {
    Obj* pb = O(o->pattern);
    if (pb && pb->kind == OBJ_BITMAP && pb->bmp.w > 0 && pb->bmp.h > 0) {
      // The second remainder brings negative values back into the pattern: three pixels left of
      // the origin, an 8-wide pattern gives (-3 + 8) % 8 = 5.
      int px = ((x - d.s.brushOrg.x) % pb->bmp.w + pb->bmp.w) % pb->bmp.w;
      int py = ((y - d.s.brushOrg.y) % pb->bmp.h + pb->bmp.h) % pb->bmp.h;
      COLORREF c = Get(pb->bmp, px, py);
      // A monochrome pattern has no colours of its own. Its set pixels take the DC's background
      // colour and its black ones the text colour.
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
    // Between hatch lines an opaque DC shows its background colour, while a transparent one gives
    // nullopt, so FillDevice leaves that point alone.
    if (!on) return d.s.bkMode == OPAQUE ? std::optional<COLORREF>(d.s.bk) : std::nullopt;
  }
  return o->color & 0x00FFFFFF;
}

void FillDevice(Dc& d, const RECT& r, HBRUSH br, DWORD rop = PATCOPY) {
  Bitmap* b = Target(d);
  if (!b) return;
  // Both loops are cut to the bitmap first, so that a huge rectangle costs no more than the
  // bitmap's own size.
  for (int y = std::max(0L, (long)r.top); y < std::min<long>(r.bottom, b->h); ++y)
    for (int x = std::max(0L, (long)r.left); x < std::min<long>(r.right, b->w); ++x) {
      auto c = BrushAt(d, br, x, y);
      // A hollow brush leaves the pixel alone, except for the three operations whose result does
      // not depend on the pattern.
      if (!c && rop != DSTINVERT && rop != BLACKNESS && rop != WHITENESS) continue;
      Put(*b, d, x, y, Rop3(rop, c.value_or(0), 0, Get(*b, x, y)));
    }
}

COLORREF PenColor(const Dc& d) {
  Obj* o = O(d.s.pen);
  return o ? o->color & 0x00FFFFFF : 0;
}
bool PenVisible(const Dc& d) {
  Obj* o = O(d.s.pen);
  return o && o->style != PS_NULL;
}
void PenPixel(Dc& d, Bitmap& b, int x, int y) {
  // Checked before the raster operation, because that reads the present pixel and Get would answer
  // CLR_INVALID outside the bitmap.
  if (x < 0 || y < 0 || x >= b.w || y >= b.h) return;
  Put(b, d, x, y, Rop2(d.s.rop2, PenColor(d), Get(b, x, y)));
}
// Draws a line in device space, last point excluded as the platform does.
void LineDevice(Dc& d, POINT a, POINT c) {
  Bitmap* b = Target(d);
  if (!b || !PenVisible(d)) return;
  // Bresenham's algorithm for all directions: err follows the distance from the ideal line, and
  // each round steps in x, in y or in both. From (0, 0) to (3, 1) it draws (0, 0), (1, 0) and (2,
  // 1). Equal end points draw nothing.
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
  // Each edge leaves its end point to the next one, so in a frame at least two pixels wide and
  // high no corner is drawn twice. With an inverting pen a second pass would undo the pixel. Right
  // and bottom lie outside the frame, hence the - 1.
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
  // Monochrome to colour uses the destination's colours: set pixels take its background colour,
  // black ones its text colour.
  if (sb.bpp == 1 && db && db->bpp != 1) return c ? dst.s.bk : dst.s.text;
  // Colour to monochrome uses the source DC's background colour: pixels equal to it become white
  // and others black, which is how an application makes a mask from a coloured bitmap.
  if (sb.bpp != 1 && db && db->bpp == 1) return c == (src.s.bk & 0x00FFFFFF) ? RGB(255, 255, 255) : RGB(0, 0, 0);
  return c;
}

bool NeedsSource(DWORD rop) {
  BYTE c = BYTE(rop >> 16);
  // Compares the truth table rows with the source bit set to those with it clear; if they agree,
  // the source has no effect. SRCCOPY's 0xCC gives 0x33 against 0 and needs a source, while
  // PATCOPY's 0xF0 gives 0x30 both times and does not.
  return ((c >> 2) & 0x33) != (c & 0x33);
}

HBITMAP MirrorOf(HANDLE image) {
  Gdi& s = G();
  auto it = s.mirrors.find(image);
  // The same bitmap is returned on later calls, so drawing done on it persists. If it has been
  // erased meanwhile, it is built again from the image.
  if (it != s.mirrors.end() && O(it->second)) return it->second;
  QzImageData img;
  if (!QzGetResourceImage(image, img) || img.width <= 0 || img.height <= 0) return 0;
  Obj o;
  o.kind = OBJ_BITMAP;
  o.bmp.w = img.width, o.bmp.h = img.height, o.bmp.bpp = img.bitCount == 1 ? 1 : 32;
  o.bmp.px.resize(size_t(img.width) * size_t(img.height));
  for (size_t i = 0; i < o.bmp.px.size() && i < img.pixels.size(); ++i) {
    DWORD p = img.pixels[i];
    // The image keeps red in bits 16 to 23 and blue in the lowest byte. A COLORREF has them the
    // other way round, so the channels are exchanged here.
    o.bmp.px[i] = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }
  o.bmp.mirrorOf = image;
  HBITMAP h = AddObj(std::move(o));
  s.mirrors[image] = h;
  return h;
}

// Font metrics (see gdi/README.md).
struct Metrics {
  int height, ascent, descent, internal, avg, max;
};
Metrics FontMetrics(const LOGFONT& lf, const Dc* d) {
  int cell;
  if (lf.lfHeight > 0) cell = lf.lfHeight;
  else if (lf.lfHeight < 0) cell = (-lf.lfHeight * 6 + 4) / 5;
  else cell = 16;
  (void)d;
  Metrics m;
  m.height = std::max(1, cell);
  m.ascent = m.height * 4 / 5;
  m.descent = m.height - m.ascent;
  // For a negative height the leading is what the cell added, 14 - 11 = 3 for -11. Otherwise it is
  // a sixth of the cell.
  m.internal = lf.lfHeight < 0 ? m.height + int(lf.lfHeight) : m.height / 6;
  if (m.internal < 0) m.internal = 0;
  // An explicit width wins. Otherwise it is half the cell height, rounded up, so a 16-pixel cell
  // gives 8; bold then adds one pixel.
  m.avg = lf.lfWidth > 0 ? lf.lfWidth : std::max(1, (m.height + 1) / 2);
  if (lf.lfWeight >= FW_BOLD) m.avg += 1;
  m.max = m.avg * 2;
  return m;
}
Metrics DcMetrics(const Dc& d) {
  Obj* f = O(d.s.font);
  // If the font handle no longer resolves, lf stays zeroed, and FontMetrics turns that into its
  // 16-pixel default cell.
  LOGFONT lf{};
  if (f && f->kind == OBJ_FONT) lf = f->font;
  return FontMetrics(lf, &d);
}
// Width of one character: every character has the average width, except
// that "i", "l", "!", "." and "'" are half as wide and "m", "w", "M", "W" twice.
int CharWidth(const Metrics& m, unsigned char c) {
  switch (c) {
    case 'i': case 'l': case '!': case '.': case '\'': case ',': case '|': return std::max(1, m.avg / 2);
    case 'm': case 'w': case 'M': case 'W': return m.avg * 2;
  }
  return m.avg;
}
// Adds up the single widths, with no kerning: with an average of 8, "Will" is 16 + 4 + 4 + 4 = 28
// pixels. len must not exceed the text.
int TextWidth(const Metrics& m, const char* t, int len) {
  int w = 0;
  for (int i = 0; i < len; ++i) w += CharWidth(m, (unsigned char)t[i]);
  return w;
}

}  // namespace

HBRUSH GdiSystemBrush(COLORREF c) {
  Obj o;
  // Marked stock so that an application's DeleteObject succeeds without effect, and system so that
  // the colour can be changed later and the brush survives a reset.
  o.kind = OBJ_BRUSH, o.style = BS_SOLID, o.color = c, o.system = true, o.stock = true;
  return AddObj(std::move(o));
}
// Changes the brush in place, so handles already given out and DCs that have it selected draw with
// the new colour from the next call on. A brush without the system flag is left alone.
void GdiSetSystemBrushColor(HBRUSH b, COLORREF c) {
  if (Obj* o = O(b); o && o->system) o->color = c;
}
void GdiWindowDestroyed(HWND h) {
  Gdi& s = G();
  auto it = s.ownDcs.find(h);
  if (it != s.ownDcs.end()) {
    // The DC is erased first because its handle is read from the entry that goes next.
    s.dcs.erase(it->second);
    s.ownDcs.erase(it);
  }
  for (auto& [k, d] : s.dcs)
    if (d.hwnd == h) d.hwnd = 0;
}

}  // namespace qz

using namespace qz;

// Device contexts -----------------------------------------------------------------------------
static HDC WindowDc(HWND hwnd) {
  if (hwnd && !IsWindow(hwnd)) return 0;
  Gdi& s = G();
  bool own = false;
  if (hwnd) {
    own = (GetClassLong(hwnd, GCL_STYLE) & CS_OWNDC) != 0;
    if (own) {
      auto it = s.ownDcs.find(hwnd);
      if (it != s.ownDcs.end() && D(it->second)) return it->second;
    }
  }
  Dc d;
  d.kind = hwnd ? DcKind::Window : DcKind::Screen;
  d.hwnd = hwnd;
  d.ownDc = own;
  d.s = FreshState();
  HDC h = AddDc(std::move(d));
  // AddDc gives 0 when all 4096 DC handles are taken. That result is not remembered, so the next
  // call for the window tries again.
  if (own && h) s.ownDcs[hwnd] = h;
  return h;
}

HDC GetDC(HWND hwnd) { return WindowDc(hwnd); }
HDC GetWindowDC(HWND hwnd) { return WindowDc(hwnd); }
int ReleaseDC(HWND hwnd, HDC dc) {
  Dc* d = D(dc);
  if (!d || (d->kind != DcKind::Window && d->kind != DcKind::Screen)) return 0;
  (void)hwnd;
  if (d->ownDc) return 1;
  G().dcs.erase(dc);
  return 1;
}

HDC BeginPaint(HWND hwnd, tagPAINTSTRUCT* ps) {
  Wnd* w = W(hwnd);
  if (!w || !ps) return 0;
  std::memset(ps, 0, sizeof *ps);
  RECT c = ClientRect(w);
  // Without a pending update the paint rectangle is empty, and so is the clip set from it below;
  // GetClipBox then reports NULLREGION.
  ps->rcPaint = w->hasUpdate ? w->update : RECT{0, 0, 0, 0};
  bool erase = w->hasUpdate && w->eraseUpdate;
  // The update is moved into ps and cleared before WM_ERASEBKGND goes out, so an area invalidated
  // by that handler counts as new and is not wiped here.
  w->hasUpdate = false;
  w->eraseUpdate = false;
  w->update = RECT{0, 0, 0, 0};
  HDC dc = WindowDc(hwnd);
  ps->hdc = dc;
  if (Dc* d = D(dc)) {
    RECT clip = ps->rcPaint;
    IntersectRect(&clip, &clip, &c);
    d->s.clip = clip;
  }
  ps->fErase = FALSE;
  // Sent after the clip is in place, so that erasing is clipped as well. fErase tells the
  // application whether it still has to erase: a nonzero answer from the handler means the
  // background is done.
  if (erase) ps->fErase = SendMessage(hwnd, WM_ERASEBKGND, WPARAM(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND hwnd, const tagPAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  if (Dc* d = D(ps->hdc)) {
    // An own DC outlives the paint, so the clip from BeginPaint has to be lifted or it would limit
    // later drawing too.
    d->s.clip.reset();
    if (d->ownDc) return TRUE;
  }
  ReleaseDC(hwnd, ps->hdc);
  return TRUE;
}

HDC CreateCompatibleDC(HDC dc) {
  if (dc && !D(dc)) return 0;
  Dc d;
  d.kind = DcKind::Memory;
  d.s = FreshState();
  d.s.bmp = G().stock[9];
  // A memory DC made for a printer copies its resolution, page and device name. The non-empty name
  // is what makes GetDeviceCaps answer for it as for a printer.
  if (Dc* src = D(dc); src && (src->kind == DcKind::Printer || src->kind == DcKind::Info)) {
    d.dpi = src->dpi, d.pageCx = src->pageCx, d.pageCy = src->pageCy, d.device = src->device;
  }
  return AddDc(std::move(d));
}

static HDC MakeDeviceDc(LPCSTR driver, LPCSTR device, const DEVMODE* init, DcKind kind) {
  auto isDisplay = [](LPCSTR s) { return s && EqualNoCase(s, "DISPLAY"); };
  // Asking for the display gives a screen DC whatever kind the caller wanted, and ReleaseDC
  // accepts it like one from GetDC(0).
  if (isDisplay(driver) || isDisplay(device)) {
    Dc d;
    d.kind = DcKind::Screen;
    d.s = FreshState();
    return AddDc(std::move(d));
  }
  std::string name = device ? device : "";
  if (name.empty() && init) name.assign(init->dmDeviceName, strnlen(init->dmDeviceName, CCHDEVICENAME));
  const Printer* p = nullptr;
  for (auto& x : G().printers)
    if (name.empty() || EqualNoCase(x.device, name)) {
      p = &x;
      break;
    }
  if (!p) return 0;
  Dc d;
  d.kind = kind;
  d.s = FreshState();
  d.device = p->device;
  d.dpi = p->dpi, d.pageCx = p->cx, d.pageCy = p->cy;
  // Printers are listed in portrait, so landscape exchanges the sides.
  if (init && (init->dmFields & DM_ORIENTATION) && init->dmOrientation == DMORIENT_LANDSCAPE)
    std::swap(d.pageCx, d.pageCy);
  return AddDc(std::move(d));
}

HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR, const DEVMODE* init) {
  return MakeDeviceDc(driver, device, init, DcKind::Printer);
}
HDC CreateIC(LPCSTR driver, LPCSTR device, LPCSTR, const DEVMODE* init) {
  return MakeDeviceDc(driver, device, init, DcKind::Info);
}
HDC ResetDC(HDC dc, const DEVMODE* init) {
  Dc* d = D(dc);
  if (!d || d->kind != DcKind::Printer || d->inPage) return 0;
  for (auto& x : G().printers)
    if (EqualNoCase(x.device, d->device)) {
      // The sides are loaded again from the printer before any exchange. Swapping the DC's present
      // values instead would turn a second landscape reset back into portrait.
      d->pageCx = x.cx, d->pageCy = x.cy;
      if (init && (init->dmFields & DM_ORIENTATION) && init->dmOrientation == DMORIENT_LANDSCAPE)
        std::swap(d->pageCx, d->pageCy);
    }
  return dc;
}

BOOL DeleteDC(HDC dc) {
  Dc* d = D(dc);
  if (!d) return FALSE;
  if (d->kind == DcKind::Window || d->kind == DcKind::Screen) {
    if (d->ownDc) return FALSE;
  }
  // Frees the bitmap for other DCs. Otherwise SelectObject would go on refusing it, since
  // selectedInto would name a DC that no longer exists.
  if (Obj* b = O(d->s.bmp); b && b->kind == OBJ_BITMAP) b->bmp.selectedInto = 0;
  if (d->job >= 0 && !G().jobs[size_t(d->job)].ended) G().jobs[size_t(d->job)].aborted = true;
  G().dcs.erase(dc);
  return TRUE;
}

int SaveDC(HDC dc) {
  Dc* d = D(dc);
  if (!d) return 0;
  // The level returned is the depth after the push, so the first save gives 1, and RestoreDC takes
  // the same number.
  d->saved.push_back(d->s);
  return int(d->saved.size());
}
BOOL RestoreDC(HDC dc, int saved) {
  Dc* d = D(dc);
  if (!d || d->saved.empty()) return FALSE;
  int n = int(d->saved.size());
  int idx = saved < 0 ? n + saved : saved - 1;
  if (idx < 0 || idx >= n) return FALSE;
  HBITMAP before = d->s.bmp;
  d->s = d->saved[size_t(idx)];
  d->saved.resize(size_t(idx));
  // If the restore changes the bitmap, selectedInto has to follow: the one held until now is
  // released and the restored one is marked as held by this DC.
  if (before != d->s.bmp) {
    if (Obj* b = O(before)) b->bmp.selectedInto = 0;
    if (Obj* b = O(d->s.bmp)) b->bmp.selectedInto = dc;
  }
  return TRUE;
}
HWND WindowFromDC(HDC dc) {
  Dc* d = D(dc);
  return d ? d->hwnd : 0;
}

int GetDeviceCaps(HDC dc, int index) {
  Dc* d = D(dc);
  if (!d) return 0;
  bool printer = d->kind == DcKind::Printer || d->kind == DcKind::Info ||
                 (d->kind == DcKind::Memory && !d->device.empty());
  int dpi = printer ? d->dpi : DisplayCap(LOGPIXELSX);
  int dpiY = printer ? d->dpi : DisplayCap(LOGPIXELSY);
  int cx = printer ? d->pageCx : DisplayCap(HORZRES), cy = printer ? d->pageCy : DisplayCap(VERTRES);
  if (!printer) {
    auto& c = G().displayCaps;
    if (auto it = c.find(index); it != c.end()) return it->second;
  }
  switch (index) {
    case DRIVERVERSION: return 0x0400;
    case TECHNOLOGY: return printer ? DT_RASPRINTER : (d->kind == DcKind::Meta ? DT_METAFILE : DT_RASDISPLAY);
    // Pixels to millimetres at 25.4 per inch, both sides times ten to stay in integers: 1024
    // pixels at 96 dpi are 1024 * 254 / 960, which MulDiv rounds to 271.
    case HORZSIZE: return MulDiv(cx, 254, dpi * 10);
    case VERTSIZE: return MulDiv(cy, 254, dpiY * 10);
    case HORZRES: return cx;
    case VERTRES: return cy;
    case BITSPIXEL: {
      if (d->kind == DcKind::Memory)
        if (Obj* b = O(d->s.bmp); b && !b->stock) return b->bmp.bpp;
      return printer ? 24 : DisplayCap(BITSPIXEL);
    }
    case PLANES: return 1;
    case NUMBRUSHES: case NUMPENS: return -1;
    case NUMFONTS: return 0;
    case NUMCOLORS: return -1;
    case RASTERCAPS: {
      int r = RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
      // The palette answers follow from the depth. Setting BITSPIXEL to 8 with QzSetDisplayCaps
      // also switches on RC_PALETTE, 256 palette entries and 20 reserved ones.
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
    case PHYSICALWIDTH: return printer ? cx : 0;
    case PHYSICALHEIGHT: return printer ? cy : 0;
    case PHYSICALOFFSETX: case PHYSICALOFFSETY: return 0;
  }
  return 0;
}

void QzSetDisplayCaps(int index, int value) { G().displayCaps[index] = value; }
void QzAddPrinter(LPCSTR device, int dpi, int pageCx, int pageCy) {
  if (!device || dpi <= 0) return;
  // A device already listed is updated in place, so a name stays unique regardless of case. DCs
  // made earlier keep the resolution they copied.
  for (auto& p : G().printers)
    if (EqualNoCase(p.device, device)) {
      p.dpi = dpi, p.cx = pageCx, p.cy = pageCy;
      return;
    }
  G().printers.push_back(Printer{device, dpi, pageCx, pageCy});
}

// Objects ---------------------------------------------------------------------------------------
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj) {
  Dc* d = D(dc);
  if (!d) return 0;
  // A resource image is replaced by its mirror bitmap, so the handle kept in the state, and
  // returned later as the old object, is the mirror's.
  if (QzIsResourceImage(obj)) obj = MirrorOf(obj);
  Obj* o = O(obj);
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
      // The old bitmap is released before the new one is marked. The other way round, a bitmap
      // selected a second time into the same DC would end up marked as free.
      if (Obj* ob = O(old)) ob->bmp.selectedInto = 0;
      d->s.bmp = obj;
      if (!o->stock) o->bmp.selectedInto = dc;
      break;
    }
    case OBJ_REGION: {
      // The rectangle is copied, so the region may be deleted straight afterwards. Selecting a
      // region returns its type and not a previous handle.
      RECT r = o->rgn;
      d->s.clip = r;
      return HGDIOBJ(IsRectEmpty(&r) ? NULLREGION : SIMPLEREGION);
    }
    default: return 0;
  }
  if (d->kind == DcKind::Meta) Rec(dc, "SelectObject(" + Hex(obj) + ")");
  return old;
}

BOOL DeleteObject(HGDIOBJ obj) {
  if (QzIsResourceImage(obj)) {
    auto& m = G().mirrors;
    // The mirror goes with the image it stands for; if the handle were given to another image
    // later, MirrorOf would otherwise return the old pixels.
    if (auto it = m.find(obj); it != m.end()) {
      G().objs.erase(it->second);
      m.erase(it);
    }
    return QzDeleteResourceImage(obj);
  }
  Obj* o = O(obj);
  if (!o) return FALSE;
  if (o->stock) return TRUE;  // stock objects are never deleted
  // an object still selected into a DC cannot be deleted
  for (auto& [h, d] : G().dcs)
    if (d.s.pen == obj || d.s.brush == obj || d.s.font == obj || d.s.bmp == obj || d.s.pal == obj) return FALSE;
  // Metafiles have their own DeleteMetaFile and are refused here.
  if (o->kind == OBJ_METAFILE) return FALSE;
  HBITMAP pattern = o->kind == OBJ_BRUSH ? o->pattern : 0;
  G().objs.erase(obj);
  // The copy is marked stock, so a DeleteObject call on it would remove nothing; it has to go
  // along with its brush.
  if (pattern) G().objs.erase(pattern);
  return TRUE;
}

HGDIOBJ GetStockObject(int index) {
  // Slot 9 holds the default bitmap of memory DCs, which the platform does not offer as a stock
  // object.
  if (index < 0 || index > DEFAULT_GUI_FONT || index == 9) return 0;
  return G().stock[index];
}

// A null buffer asks for the size needed. Pens, brushes and bitmaps are copied whole or not at
// all, while a font is cut to the buffer.
int GetObject(HGDIOBJ obj, int size, LPVOID out) {
  if (QzIsResourceImage(obj)) obj = MirrorOf(obj);
  Obj* o = O(obj);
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
      // Monochrome rows are padded to 16 bits: 17 pixels take ((17 + 15) / 16) * 2 = 4 bytes. The
      // pointer to the bits stays null.
      BITMAP b{0, o->bmp.w, o->bmp.h, o->bmp.bpp == 1 ? ((o->bmp.w + 15) / 16) * 2 : o->bmp.w * 4, 1,
               WORD(o->bmp.bpp), nullptr};
      std::memcpy(out, &b, sizeof b);
      return sizeof b;
    }
    case OBJ_PAL: {
      if (!out || size < 2) return 2;
      // For a palette the answer is the number of its entries as a 16-bit value; the entries come
      // from GetPaletteEntries.
      WORD n = WORD(o->pal.size());
      std::memcpy(out, &n, 2);
      return 2;
    }
  }
  return 0;
}

DWORD GetObjectType(HGDIOBJ obj) {
  // The object's own kind is the answer, since Obj::kind uses the platform's OBJ_ constants. DCs
  // have their kinds translated on the next line.
  if (Obj* o = O(obj)) return o->kind;
  if (Dc* d = D(obj)) return d->kind == DcKind::Memory ? OBJ_MEMDC : d->kind == DcKind::Meta ? OBJ_METADC : OBJ_DC;
  if (QzIsResourceImage(obj)) return OBJ_BITMAP;
  return 0;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
  Dc* d = D(dc);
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
BOOL UnrealizeObject(HGDIOBJ obj) { return O(obj) ? TRUE : FALSE; }

HPEN CreatePen(int style, int width, COLORREF color) {
  if (style < PS_SOLID || style > PS_INSIDEFRAME) return 0;
  Obj o;
  o.kind = OBJ_PEN, o.style = UINT(style), o.width = std::max(0, width), o.color = color;
  return AddObj(std::move(o));
}
HPEN CreatePenIndirect(const LOGPEN* lp) { return lp ? CreatePen(int(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor) : 0; }
HBRUSH CreateSolidBrush(COLORREF color) {
  Obj o;
  o.kind = OBJ_BRUSH, o.style = BS_SOLID, o.color = color;
  return AddObj(std::move(o));
}
HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return 0;
  Obj o;
  o.kind = OBJ_BRUSH, o.style = BS_HATCHED, o.color = color, o.hatch = hatch;
  return AddObj(std::move(o));
}
HBRUSH CreatePatternBrush(HBITMAP bmp) {
  if (QzIsResourceImage(bmp)) bmp = MirrorOf(bmp);
  Obj* b = O(bmp);
  if (!b || b->kind != OBJ_BITMAP) return 0;
  // the brush keeps its own copy of the pattern
  Obj copy;
  copy.kind = OBJ_BITMAP;
  copy.bmp = b->bmp;
  // The copy is held by no DC, even when the bitmap it was taken from is selected somewhere.
  copy.bmp.selectedInto = 0;
  copy.stock = true;  // owned by the brush
  HBITMAP own = AddObj(std::move(copy));
  Obj o;
  o.kind = OBJ_BRUSH, o.style = BS_PATTERN, o.pattern = own;
  HBRUSH h = AddObj(std::move(o));
  return h;
}
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return 0;
  // lbHatch means the hatch style for BS_HATCHED and the bitmap handle for BS_PATTERN. A style
  // without a case gives 0.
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
}

HFONT CreateFontIndirect(const LOGFONT* lf) {
  if (!lf) return 0;
  Obj o;
  o.kind = OBJ_FONT;
  o.font = *lf;
  // The caller's face name may fill the whole array, so the last byte is forced to zero to end
  // later string reads within it.
  o.font.lfFaceName[LF_FACESIZE - 1] = 0;
  return AddObj(std::move(o));
}
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, LPCSTR face) {
  LOGFONT lf{};
  lf.lfHeight = height, lf.lfWidth = width, lf.lfEscapement = escapement, lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = BYTE(italic), lf.lfUnderline = BYTE(underline), lf.lfStrikeOut = BYTE(strikeOut);
  lf.lfCharSet = BYTE(charSet), lf.lfOutPrecision = BYTE(outPrecision), lf.lfClipPrecision = BYTE(clipPrecision);
  lf.lfQuality = BYTE(quality), lf.lfPitchAndFamily = BYTE(pitchAndFamily);
  if (face) std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", face);
  return CreateFontIndirect(&lf);
}

static HBITMAP NewBitmap(int cx, int cy, int bpp) {
  // The limit keeps a bitmap at no more than 16384 * 16384 = 268435456 pixels. A side of 0 is
  // allowed and gives a bitmap without pixels.
  if (cx < 0 || cy < 0 || cx > 16384 || cy > 16384) return 0;
  Obj o;
  o.kind = OBJ_BITMAP;
  // A depth other than 1 is stored as 32 bits, whatever the caller asked for.
  o.bmp.w = cx, o.bmp.h = cy, o.bmp.bpp = bpp == 1 ? 1 : 32;
  o.bmp.px.assign(size_t(cx) * size_t(cy), 0);
  return AddObj(std::move(o));
}

HBITMAP CreateBitmap(int cx, int cy, UINT planes, UINT bits, const void* data) {
  if (planes != 1) return 0;
  HBITMAP h = NewBitmap(cx, cy, int(bits));
  if (h && data) {
    LONG stride = bits == 1 ? ((cx + 15) / 16) * 2 : cx * LONG(bits) / 8;
    SetBitmapBits(h, DWORD(stride * cy), data);
  }
  return h;
}
HBITMAP CreateCompatibleBitmap(HDC dc, int cx, int cy) {
  Dc* d = D(dc);
  if (!d) return 0;
  int bpp = 32;
  if (d->kind == DcKind::Memory)
    if (Obj* b = O(d->s.bmp)) bpp = b->bmp.bpp;  // a fresh memory DC gives monochrome, as on the platform
  return NewBitmap(cx, cy, bpp);
}

// Bitmap bits: 1 bit per pixel rows padded to 16 bits, or 32-bit BGRX.
LONG GetBitmapBits(HBITMAP bmp, LONG size, LPVOID out) {
  Obj* o = O(bmp);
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
          // The leftmost pixel is the highest bit of its byte, and a pixel that isn't black counts
          // as set. Padding bits beyond the width stay 0.
          if (x < b.w && Get(b, x, y)) v |= BYTE(0x80 >> k);
        }
        p[written++] = v;
      }
  } else {
    for (int y = 0; y < b.h; ++y)
      for (int x = 0; x < b.w; ++x) {
        // Stops at a whole pixel: a buffer of 10 bytes receives two pixels and the call returns 8.
        if (written + 4 > size) return written;
        COLORREF c = Get(b, x, y);
        p[written++] = GetBValue(c), p[written++] = GetGValue(c), p[written++] = GetRValue(c), p[written++] = 0;
      }
  }
  return written;
}
// Reads the layout GetBitmapBits writes. Data that ends early changes the pixels it covers and
// leaves the others, and the result is the number of bytes used.
LONG SetBitmapBits(HBITMAP bmp, DWORD size, const void* bits) {
  Obj* o = O(bmp);
  if (!o || o->kind != OBJ_BITMAP || !bits) return 0;
  Bitmap& b = o->bmp;
  const BYTE* p = (const BYTE*)bits;
  DWORD read = 0;
  if (b.bpp == 1) {
    DWORD stride = DWORD(((b.w + 15) / 16) * 2);
    for (int y = 0; y < b.h; ++y)
      for (DWORD i = 0; i < stride; ++i) {
        if (read >= size) return LONG(read);
        BYTE v = p[read++];
        for (int k = 0; k < 8; ++k) {
          int x = int(i) * 8 + k;
          if (x < b.w) b.px[size_t(y) * size_t(b.w) + size_t(x)] = (v & (0x80 >> k)) ? RGB(255, 255, 255) : 0;
        }
      }
  } else {
    for (int y = 0; y < b.h; ++y)
      for (int x = 0; x < b.w; ++x) {
        if (read + 4 > size) return LONG(read);
        b.px[size_t(y) * size_t(b.w) + size_t(x)] = RGB(p[read + 2], p[read + 1], p[read]);
        read += 4;
      }
  }
  return LONG(read);
}

// Reads a DIB row by row (bottom-up unless the height is negative).
static bool ReadDib(const BITMAPINFO* bmi, const void* bits, std::vector<COLORREF>& out, int& w, int& h) {
  if (!bmi || !bits || bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return false;
  const BITMAPINFOHEADER& hd = bmi->bmiHeader;
  if (hd.biCompression != BI_RGB || hd.biWidth <= 0 || hd.biWidth > 16384 || hd.biHeight == 0 ||
      std::abs(hd.biHeight) > 16384)
    return false;
  int bpp = hd.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  w = hd.biWidth, h = std::abs(hd.biHeight);
  bool topDown = hd.biHeight < 0;
  // DIB rows are padded to 32 bits: three pixels of 24 bits are 72 bits and take 12 bytes.
  size_t stride = ((size_t(w) * size_t(bpp) + 31) / 32) * 4;
  const RGBQUAD* colors = (const RGBQUAD*)((const BYTE*)bmi + hd.biSize);
  // A biClrUsed of 0 means a full table for the depth, 256 colours at 8 bits. From 24 bits up,
  // pixels carry their colour and no table is read.
  size_t ncolors = bpp <= 8 ? (hd.biClrUsed ? hd.biClrUsed : (1u << bpp)) : 0;
  out.assign(size_t(w) * size_t(h), 0);
  const BYTE* src = (const BYTE*)bits;
  for (int row = 0; row < h; ++row) {
    const BYTE* r = src + size_t(row) * stride;
    // out always has the top row first, so callers need not know which way the DIB was stored.
    int y = topDown ? row : h - 1 - row;
    for (int x = 0; x < w; ++x) {
      COLORREF c = 0;
      if (bpp >= 24) {
        const BYTE* q = r + size_t(x) * size_t(bpp / 8);
        c = RGB(q[2], q[1], q[0]);
      } else {
        size_t bit = size_t(x) * size_t(bpp);
        // Pixels are packed from the high bits down: at 4 bits, pixel 1 begins at bit 4 and the
        // shift is 8 - 4 - 4 = 0, the low half of the byte. An index beyond the colour table stays
        // black.
        unsigned idx = (r[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        if (idx < ncolors) c = RGB(colors[idx].rgbRed, colors[idx].rgbGreen, colors[idx].rgbBlue);
      }
      out[size_t(y) * size_t(w) + size_t(x)] = c;
    }
  }
  return true;
}

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* hdr, DWORD init, const void* bits, const BITMAPINFO* bmi,
                       UINT usage) {
  (void)dc;
  (void)usage;
  if (!hdr) return 0;
  HBITMAP h = NewBitmap(hdr->biWidth, std::abs(hdr->biHeight), 32);
  // The size came from hdr, while bmi describes the pixels. Without CBM_INIT the bitmap stays
  // black.
  if (h && (init & CBM_INIT)) SetDIBits(dc, h, 0, UINT(std::abs(hdr->biHeight)), bits, bmi, usage);
  return h;
}
HBITMAP CreateDIBSection(HDC, const BITMAPINFO*, UINT, void** bits, HANDLE, DWORD) {
  if (bits) *bits = nullptr;
  return 0;  // direct access to pixel memory is not offered
}
int GetDIBits(HDC dc, HBITMAP bmp, UINT start, UINT lines, LPVOID bits, BITMAPINFO* bmi, UINT usage) {
  (void)dc;
  (void)usage;
  Obj* o = O(bmp);
  if (!o || o->kind != OBJ_BITMAP || !bmi) return 0;
  Bitmap& b = o->bmp;
  BITMAPINFOHEADER& hd = bmi->bmiHeader;
  if (!bits) {
    // Without a buffer only the header is filled in, so that the caller can allocate the right
    // size and call again.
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
}
int SetDIBits(HDC, HBITMAP bmp, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi, UINT) {
  Obj* o = O(bmp);
  if (!o || o->kind != OBJ_BITMAP) return 0;
  std::vector<COLORREF> px;
  int w, h;
  if (!ReadDib(bmi, bits, px, w, h)) return 0;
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
}

static void BlitPixels(Dc& d, int x, int y, int cx, int cy, const std::vector<COLORREF>& src, int sw, int sh, int sx,
                       int sy, int scx, int scy, DWORD rop) {
  Bitmap* b = Target(d);
  if (!b || cx == 0 || cy == 0 || scx == 0 || scy == 0) return;
  // Only the corner goes through the mapping; cx and cy count device pixels.
  POINT o = ToDevice(d, x, y);
  for (int j = 0; j < std::abs(cy); ++j)
    for (int i = 0; i < std::abs(cx); ++i) {
      int px = o.x + (cx < 0 ? -i - 1 : i), py = o.y + (cy < 0 ? -j - 1 : j);
      // Takes the source pixel at the same proportion, without blending: stretching 2 columns to 4
      // reads columns 0, 0, 1, 1.
      int qx = sx + i * scx / cx, qy = sy + j * scy / cy;
      // Points that fall outside the source leave the destination as it was.
      if (qx < 0 || qy < 0 || qx >= sw || qy >= sh) continue;
      COLORREF s = src[size_t(qy) * size_t(sw) + size_t(qx)];
      auto p = BrushAt(d, d.s.brush, px, py).value_or(0);
      Put(*b, d, px, py, Rop3(rop, p, s, Get(*b, px, py)));
    }
}

int SetDIBitsToDevice(HDC dc, int x, int y, DWORD cx, DWORD cy, int sx, int sy, UINT start, UINT lines,
                      const void* bits, const BITMAPINFO* bmi, UINT) {
  Dc* d = D(dc);
  if (!d) return 0;
  std::vector<COLORREF> px;
  int w, h;
  if (!ReadDib(bmi, bits, px, w, h)) return 0;
  (void)start;
  Rec(dc, Call("SetDIBitsToDevice", {x, y, long(cx), long(cy), sx, sy}));
  // sy counts from the bottom of the DIB, but ReadDib delivers the top row first: with 10 rows, sy
  // 0 and cy 4 the copy starts at row 6.
  BlitPixels(*d, x, y, int(cx), int(cy), px, w, h, sx, h - sy - int(cy), int(cx), int(cy), SRCCOPY);
  return int(lines);
}
int StretchDIBits(HDC dc, int x, int y, int cx, int cy, int sx, int sy, int scx, int scy, const void* bits,
                  const BITMAPINFO* bmi, UINT, DWORD rop) {
  Dc* d = D(dc);
  if (!d) return 0;
  std::vector<COLORREF> px;
  int w, h;
  if (!ReadDib(bmi, bits, px, w, h)) return 0;
  Rec(dc, Call("StretchDIBits", {x, y, cx, cy, sx, sy, scx, scy}, Hex(rop)));
  // source rows count from the bottom of the DIB
  BlitPixels(*d, x, y, cx, cy, px, w, h, sx, h - sy - scy, scx, scy, rop);
  return scy;
}

HPALETTE CreatePalette(const LOGPALETTE* lp) {
  if (!lp || lp->palNumEntries == 0 || lp->palNumEntries > 1024) return 0;
  Obj o;
  o.kind = OBJ_PAL;
  o.pal.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  return AddObj(std::move(o));
}
HPALETTE SelectPalette(HDC dc, HPALETTE pal, BOOL) {
  Dc* d = D(dc);
  Obj* o = O(pal);
  if (!d || !o || o->kind != OBJ_PAL) return 0;
  HPALETTE old = d->s.pal;
  d->s.pal = pal;
  Rec(dc, "SelectPalette(" + Hex(pal) + ")");
  return old;
}
UINT RealizePalette(HDC dc) {
  Dc* d = D(dc);
  if (!d) return 0;
  Rec(dc, "RealizePalette()");
  Obj* o = O(d->s.pal);
  // The whole palette counts as realized on each call, whether or not anything changed since the
  // last one.
  return o ? UINT(o->pal.size()) : 0;
}
UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* out) {
  Obj* o = O(pal);
  if (!o || o->kind != OBJ_PAL) return 0;
  if (!out) return UINT(o->pal.size());
  UINT n = 0;
  for (UINT i = start; i < start + count && i < o->pal.size(); ++i) out[n++] = o->pal[i];
  return n;
}
UINT GetNearestPaletteIndex(HPALETTE pal, COLORREF c) {
  Obj* o = O(pal);
  if (!o || o->kind != OBJ_PAL || o->pal.empty()) return CLR_INVALID;
  UINT best = 0;
  long bestD = -1;
  for (UINT i = 0; i < o->pal.size(); ++i) {
    long dr = o->pal[i].peRed - GetRValue(c), dg = o->pal[i].peGreen - GetGValue(c), db = o->pal[i].peBlue - GetBValue(c);
    long dist = dr * dr + dg * dg + db * db;
    // A negative bestD marks the first round. The strict comparison keeps the lowest index when
    // two entries are equally near.
    if (bestD < 0 || dist < bestD) bestD = dist, best = i;
  }
  return best;
}

HRGN CreateRectRgn(int l, int t, int r, int b) {
  Obj o;
  o.kind = OBJ_REGION;
  // The corners may come in either order; sorting them here lets later code rely on left <= right
  // and top <= bottom.
  o.rgn = RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
  return AddObj(std::move(o));
}
HRGN CreateRectRgnIndirect(const RECT* rc) { return rc ? CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom) : 0; }
HRGN CreateEllipticRgn(int l, int t, int r, int b) {
  HRGN h = CreateRectRgn(l, t, r, b);
  if (Obj* o = O(h)) o->elliptic = true;
  return h;
}
// Regions are kept as their bounding rectangles.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  Obj* d = O(dst);
  Obj* x = O(a);
  Obj* y = O(b);
  // RGN_COPY reads only the first source, so b may be invalid for it.
  if (!d || !x || (mode != RGN_COPY && !y)) return ERROR;
  RECT r{};
  switch (mode) {
    case RGN_AND: IntersectRect(&r, &x->rgn, &y->rgn); break;
    case RGN_OR: case RGN_XOR: UnionRect(&r, &x->rgn, &y->rgn); break;
    case RGN_DIFF: r = x->rgn; break;
    case RGN_COPY: r = x->rgn; break;
    default: return ERROR;
  }
  // Written after the result is complete, because the target may also be one of the sources.
  d->rgn = r;
  d->elliptic = false;
  return IsRectEmpty(&r) ? NULLREGION : SIMPLEREGION;
}
int GetRgnBox(HRGN rgn, LPRECT rc) {
  Obj* o = O(rgn);
  if (!o || !rc) return ERROR;
  *rc = o->rgn;
  return IsRectEmpty(rc) ? NULLREGION : SIMPLEREGION;
}
BOOL PtInRegion(HRGN rgn, int x, int y) {
  Obj* o = O(rgn);
  if (!o) return FALSE;
  POINT p{x, y};
  if (!PtInRect(&o->rgn, p)) return FALSE;
  if (!o->elliptic) return TRUE;
  double cx = (o->rgn.left + o->rgn.right) / 2.0, cy = (o->rgn.top + o->rgn.bottom) / 2.0;
  double rx = (o->rgn.right - o->rgn.left) / 2.0, ry = (o->rgn.bottom - o->rgn.top) / 2.0;
  // The centre of the pixel is tested against the ellipse. In a 4 by 4 box, (0, 0) gives 0.75 *
  // 0.75 twice, 1.125, and is outside, while (1, 0) gives 0.0625 + 0.5625 = 0.625 and is inside.
  // Empty boxes failed PtInRect above, so neither radius is zero.
  double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
  return dx * dx + dy * dy <= 1.0 ? TRUE : FALSE;
}
int SelectClipRgn(HDC dc, HRGN rgn) {
  Dc* d = D(dc);
  if (!d) return ERROR;
  if (!rgn) {
    d->s.clip.reset();
    Rec(dc, "SelectClipRgn(0)");
    return SIMPLEREGION;
  }
  Obj* o = O(rgn);
  if (!o) return ERROR;
  // The region is taken as device coordinates and copied, so later changes to it don't affect the
  // DC.
  d->s.clip = o->rgn;
  Rec(dc, Call("SelectClipRgn", {o->rgn.left, o->rgn.top, o->rgn.right, o->rgn.bottom}));
  return IsRectEmpty(&o->rgn) ? NULLREGION : SIMPLEREGION;
}
int IntersectClipRect(HDC dc, int l, int t, int r, int b) {
  Dc* d = D(dc);
  if (!d) return ERROR;
  // Unlike SelectClipRgn, this takes logical coordinates, so they are mapped before they meet the
  // device-space clip. With no clip set, the rectangle becomes the clip itself.
  RECT n = DeviceRect(*d, l, t, r, b);
  if (d->s.clip) IntersectRect(&n, &*d->s.clip, &n);
  d->s.clip = n;
  Rec(dc, Call("IntersectClipRect", {l, t, r, b}));
  return IsRectEmpty(&n) ? NULLREGION : SIMPLEREGION;
}
int ExcludeClipRect(HDC dc, int l, int t, int r, int b) {
  Dc* d = D(dc);
  if (!d) return ERROR;
  Rec(dc, Call("ExcludeClipRect", {l, t, r, b}));
  return COMPLEXREGION;
}
int GetClipBox(HDC dc, LPRECT rc) {
  Dc* d = D(dc);
  if (!d || !rc) return ERROR;
  RECT full{0, 0, 0, 0};
  // The box begins as the whole surface: the bitmap, the client area of the window, the printer
  // page or else the display. It is then cut to the clip and given back in logical coordinates.
  if (Bitmap* b = Target(*d)) full = RECT{0, 0, b->w, b->h};
  else if (d->hwnd) GetClientRect(d->hwnd, &full);
  else if (d->kind == DcKind::Printer || d->kind == DcKind::Info) full = RECT{0, 0, d->pageCx, d->pageCy};
  else full = RECT{0, 0, DisplayCap(HORZRES), DisplayCap(VERTRES)};
  RECT r = full;
  if (d->s.clip) IntersectRect(&r, &full, &*d->s.clip);
  *rc = Spanned(ToLogical(*d, r.left, r.top), ToLogical(*d, r.right, r.bottom));
  return IsRectEmpty(&r) ? NULLREGION : SIMPLEREGION;
}

// Attributes -----------------------------------------------------------------------------------
#define QZ_DC_OR(dc, fail) \
  Dc* d = D(dc);           \
  if (!d) return fail
COLORREF SetTextColor(HDC dc, COLORREF c) {
  // QZ_DC_OR declares d and returns the failure value for an unknown handle. The functions below
  // that use it can take d as valid from here on.
  QZ_DC_OR(dc, CLR_INVALID);
  MetaRec(dc, 0x0209, {Lo(c), Hi(c)});
  return std::exchange(d->s.text, c);
}
COLORREF GetTextColor(HDC dc) {
  QZ_DC_OR(dc, CLR_INVALID);
  return d->s.text;
}
COLORREF SetBkColor(HDC dc, COLORREF c) {
  QZ_DC_OR(dc, CLR_INVALID);
  MetaRec(dc, 0x0201, {Lo(c), Hi(c)});
  return std::exchange(d->s.bk, c);
}
COLORREF GetBkColor(HDC dc) {
  QZ_DC_OR(dc, CLR_INVALID);
  return d->s.bk;
}
int SetBkMode(HDC dc, int mode) {
  QZ_DC_OR(dc, 0);
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  MetaRec(dc, 0x0102, {mode});
  return std::exchange(d->s.bkMode, mode);
}
int GetBkMode(HDC dc) {
  QZ_DC_OR(dc, 0);
  return d->s.bkMode;
}
int SetROP2(HDC dc, int rop) {
  QZ_DC_OR(dc, 0);
  // These are the modes Rop2 can decode, so the stored value needs no further check when drawing.
  if (rop < 1 || rop > 16) return 0;
  MetaRec(dc, 0x0104, {rop});
  return std::exchange(d->s.rop2, rop);
}
int GetROP2(HDC dc) {
  QZ_DC_OR(dc, 0);
  return d->s.rop2;
}
int SetStretchBltMode(HDC dc, int mode) {
  QZ_DC_OR(dc, 0);
  return std::exchange(d->s.stretch, mode);
}
UINT SetTextAlign(HDC dc, UINT align) {
  QZ_DC_OR(dc, 0xFFFFFFFFu);
  return std::exchange(d->s.align, align);
}
int SetMapMode(HDC dc, int mode) {
  QZ_DC_OR(dc, 0);
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  // Recorded for a metafile as the mode alone, since the extents depend on the DC on which it is
  // played.
  MetaRec(dc, 0x0103, {mode});
  int old = d->s.mapMode;
  d->s.mapMode = mode;
  int dpi = Dpi(*d);
  // fixed modes: logical units per inch, y growing upwards
  int per = 0;
  switch (mode) {
    case MM_LOMETRIC: per = 254; break;
    case MM_HIMETRIC: per = 2540; break;
    case MM_LOENGLISH: per = 100; break;
    case MM_HIENGLISH: per = 1000; break;
    case MM_TWIPS: per = 1440; break;
  }
  if (per) {
    // per logical units span one inch, which is dpi pixels, and the negative height makes y grow
    // upwards. MM_LOENGLISH at 96 dpi maps y = 50 to 50 * -96 / 100 = -48.
    d->s.wExt = SIZE{per, per};
    d->s.vExt = SIZE{dpi, -dpi};
  } else if (mode == MM_TEXT || old == MM_TEXT || (old >= MM_LOMETRIC && old <= MM_TWIPS)) {
    // MM_TEXT gets 1 by 1, and so does a scalable mode entered from MM_TEXT or a metric or English
    // one. Between MM_ISOTROPIC and MM_ANISOTROPIC the extents set by the application are kept.
    d->s.wExt = SIZE{1, 1};
    d->s.vExt = SIZE{1, 1};
  }
  return old;
}
int GetMapMode(HDC dc) {
  QZ_DC_OR(dc, 0);
  return d->s.mapMode;
}
BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT old) {
  QZ_DC_OR(dc, FALSE);
  if (old) *old = d->s.wOrg;
  // Records store the last argument first, so y comes before x, and PlayMetaFile reads them back
  // in that order.
  MetaRec(dc, 0x020B, {y, x});
  d->s.wOrg = POINT{x, y};
  return TRUE;
}
BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT old) {
  QZ_DC_OR(dc, FALSE);
  if (old) *old = d->s.vOrg;
  MetaRec(dc, 0x020D, {y, x});
  d->s.vOrg = POINT{x, y};
  return TRUE;
}
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT old) {
  QZ_DC_OR(dc, FALSE);
  if (old) *old = d->s.vOrg;
  d->s.vOrg.x += dx, d->s.vOrg.y += dy;
  return TRUE;
}
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, LPPOINT old) {
  QZ_DC_OR(dc, FALSE);
  if (old) *old = d->s.wOrg;
  d->s.wOrg.x += dx, d->s.wOrg.y += dy;
  return TRUE;
}
BOOL SetWindowExtEx(HDC dc, int x, int y, LPSIZE old) {
  QZ_DC_OR(dc, FALSE);
  if (old) *old = d->s.wExt;
  MetaRec(dc, 0x020C, {y, x});
  if (d->s.mapMode != MM_ISOTROPIC && d->s.mapMode != MM_ANISOTROPIC) return TRUE;  // fixed by the mode
  // Keeps wExt free of zeros, on which SetViewportExtEx relies when it divides by it.
  if (x == 0 || y == 0) return FALSE;
  d->s.wExt = SIZE{x, y};
  return TRUE;
}
BOOL SetViewportExtEx(HDC dc, int x, int y, LPSIZE old) {
  QZ_DC_OR(dc, FALSE);
  if (old) *old = d->s.vExt;
  MetaRec(dc, 0x020E, {y, x});
  if (d->s.mapMode != MM_ISOTROPIC && d->s.mapMode != MM_ANISOTROPIC) return TRUE;
  if (x == 0 || y == 0) return FALSE;
  d->s.vExt = SIZE{x, y};
  if (d->s.mapMode == MM_ISOTROPIC) {
    // both axes keep one scale: the smaller one wins
    double sx = double(d->s.vExt.cx) / d->s.wExt.cx, sy = double(d->s.vExt.cy) / d->s.wExt.cy;
    if (std::fabs(sx) < std::fabs(sy))
      d->s.vExt.cy = LONG(std::lround(d->s.wExt.cy * std::fabs(sx) * (sy < 0 ? -1 : 1)));
    else
      d->s.vExt.cx = LONG(std::lround(d->s.wExt.cx * std::fabs(sy) * (sx < 0 ? -1 : 1)));
  }
  return TRUE;
}
BOOL GetWindowOrgEx(HDC dc, LPPOINT pt) {
  QZ_DC_OR(dc, FALSE);
  if (pt) *pt = d->s.wOrg;
  return TRUE;
}
BOOL GetViewportOrgEx(HDC dc, LPPOINT pt) {
  QZ_DC_OR(dc, FALSE);
  if (pt) *pt = d->s.vOrg;
  return TRUE;
}
BOOL GetWindowExtEx(HDC dc, LPSIZE sz) {
  QZ_DC_OR(dc, FALSE);
  if (sz) *sz = d->s.wExt;
  return TRUE;
}
BOOL GetViewportExtEx(HDC dc, LPSIZE sz) {
  QZ_DC_OR(dc, FALSE);
  if (sz) *sz = d->s.vExt;
  return TRUE;
}
BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT old) {
  QZ_DC_OR(dc, FALSE);
  if (old) *old = d->s.brushOrg;
  d->s.brushOrg = POINT{x, y};
  Rec(dc, Call("SetBrushOrgEx", {x, y}));
  return TRUE;
}
BOOL LPtoDP(HDC dc, LPPOINT pts, int count) {
  QZ_DC_OR(dc, FALSE);
  // The points are converted in place. With a null array the loop doesn't run and the call still
  // succeeds.
  for (int i = 0; pts && i < count; ++i) pts[i] = ToDevice(*d, pts[i].x, pts[i].y);
  return TRUE;
}
BOOL DPtoLP(HDC dc, LPPOINT pts, int count) {
  QZ_DC_OR(dc, FALSE);
  for (int i = 0; pts && i < count; ++i) pts[i] = ToLogical(*d, pts[i].x, pts[i].y);
  return TRUE;
}

// Drawing ---------------------------------------------------------------------------------------
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT old) {
  QZ_DC_OR(dc, FALSE);
  if (old) *old = d->s.pos;
  // The position is kept in logical units and mapped only in LineTo, so a change of mapping in
  // between moves the start of the line too.
  d->s.pos = POINT{x, y};
  MetaRec(dc, 0x0214, {y, x});
  Rec(dc, Call("MoveTo", {x, y}));
  return TRUE;
}
BOOL LineTo(HDC dc, int x, int y) {
  QZ_DC_OR(dc, FALSE);
  LineDevice(*d, ToDevice(*d, d->s.pos.x, d->s.pos.y), ToDevice(*d, x, y));
  // The end becomes the new position even on a DC without pixels, so that a chain of LineTo calls
  // stays connected in either case.
  d->s.pos = POINT{x, y};
  MetaRec(dc, 0x0213, {y, x});
  Rec(dc, Call("LineTo", {x, y}));
  return TRUE;
}
namespace {
// A run of points drawn edge by edge (closed back to the first one when asked),
// written to a metafile as count then x,y pairs and recorded as "op(x,y,...)".
BOOL DrawPoints(HDC dc, const char* op, WORD metaFunc, const POINT* pts, int count, bool closed) {
  QZ_DC_OR(dc, FALSE);
  if (!pts || count < 2) return FALSE;
  std::string s;
  for (int i = 0; i < count; ++i) {
    if (closed) {
      // The remainder leads from the last point back to the first, which closes the figure.
      const POINT& n = pts[(i + 1) % count];
      LineDevice(*d, ToDevice(*d, pts[i].x, pts[i].y), ToDevice(*d, n.x, n.y));
    } else if (i) {
      LineDevice(*d, ToDevice(*d, pts[i - 1].x, pts[i - 1].y), ToDevice(*d, pts[i].x, pts[i].y));
    }
    s += (i ? "," : "") + std::to_string(pts[i].x) + "," + std::to_string(pts[i].y);
  }
  if (d->kind == DcKind::Meta) {
    std::vector<WORD> w{WORD(count)};
    // Points are stored forwards, x before y, unlike the arguments of the other records, which go
    // last first.
    for (int i = 0; i < count; ++i) w.push_back(WORD(pts[i].x)), w.push_back(WORD(pts[i].y));
    MetaRecWords(dc, metaFunc, w);
  }
  Rec(dc, std::string(op) + "(" + s + ")");
  return TRUE;
}
}  // namespace
BOOL Polyline(HDC dc, const POINT* pts, int count) { return DrawPoints(dc, "Polyline", 0x0325, pts, count, false); }
BOOL Polygon(HDC dc, const POINT* pts, int count) { return DrawPoints(dc, "Polygon", 0x0324, pts, count, true); }
BOOL Rectangle(HDC dc, int l, int t, int r, int b) {
  QZ_DC_OR(dc, FALSE);
  RECT rc = DeviceRect(*d, l, t, r, b);
  RECT inner = rc;
  // A visible pen covers the outermost pixels, so the brush fills only what lies inside them: a 4
  // by 4 rectangle has a 2 by 2 interior. With a null pen the brush fills the whole rectangle.
  if (PenVisible(*d)) InflateRect(&inner, -1, -1);
  FillDevice(*d, inner, d->s.brush);
  FrameDevice(*d, rc);
  MetaRec(dc, 0x041B, {b, r, t, l});
  Rec(dc, Call("Rectangle", {l, t, r, b}));
  return TRUE;
}
BOOL RoundRect(HDC dc, int l, int t, int r, int b, int w, int h) {
  QZ_DC_OR(dc, FALSE);
  RECT rc = DeviceRect(*d, l, t, r, b);
  FillDevice(*d, rc, d->s.brush);
  MetaRec(dc, 0x061C, {h, w, b, r, t, l});
  Rec(dc, Call("RoundRect", {l, t, r, b, w, h}));
  return TRUE;
}
BOOL Ellipse(HDC dc, int l, int t, int r, int b) {
  QZ_DC_OR(dc, FALSE);
  RECT rc = DeviceRect(*d, l, t, r, b);
  if (Bitmap* bm = Target(*d)) {
    double cx = (rc.left + rc.right) / 2.0, cy = (rc.top + rc.bottom) / 2.0;
    double rx = (rc.right - rc.left) / 2.0, ry = (rc.bottom - rc.top) / 2.0;
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x) {
        // Uses the same test at pixel centres as PtInRegion. With a width or height of zero the
        // loops don't run, so nothing is divided by zero.
        double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
        if (dx * dx + dy * dy > 1.0) continue;
        if (auto c = BrushAt(*d, d->s.brush, x, y)) Put(*bm, *d, x, y, *c);
      }
  }
  MetaRec(dc, 0x0418, {b, r, t, l});
  Rec(dc, Call("Ellipse", {l, t, r, b}));
  return TRUE;
}
BOOL Arc(HDC dc, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
  QZ_DC_OR(dc, FALSE);
  Rec(dc, Call("Arc", {l, t, r, b, x1, y1, x2, y2}));
  return TRUE;
}
BOOL Pie(HDC dc, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
  QZ_DC_OR(dc, FALSE);
  Rec(dc, Call("Pie", {l, t, r, b, x1, y1, x2, y2}));
  return TRUE;
}
int FillRect(HDC dc, const RECT* rc, HBRUSH br) {
  QZ_DC_OR(dc, 0);
  if (!rc) return 0;
  // Small numbers are system colours plus one, so COLOR_WINDOW + 1, which is 6, becomes the brush
  // for colour 5. They can't clash with real brushes, whose handles start at 0x6000.
  if (br > 0 && br <= COLOR_INFOBK + 1) br = GetSysColorBrush(int(br) - 1);  // COLOR_x + 1 form
  if (!O(br)) return 0;
  FillDevice(*d, DeviceRect(*d, rc->left, rc->top, rc->right, rc->bottom), br);
  Rec(dc, Call("FillRect", {rc->left, rc->top, rc->right, rc->bottom}, Hex(O(br)->color)));
  return 1;
}
int FrameRect(HDC dc, const RECT* rc, HBRUSH br) {
  QZ_DC_OR(dc, 0);
  if (!rc || !O(br)) return 0;
  RECT r = DeviceRect(*d, rc->left, rc->top, rc->right, rc->bottom);
  // Four strips, one device pixel thick, along the inner side of the edges. They are filled with
  // the brush, so the DC's pen plays no part.
  FillDevice(*d, RECT{r.left, r.top, r.right, r.top + 1}, br);
  FillDevice(*d, RECT{r.left, r.bottom - 1, r.right, r.bottom}, br);
  FillDevice(*d, RECT{r.left, r.top, r.left + 1, r.bottom}, br);
  FillDevice(*d, RECT{r.right - 1, r.top, r.right, r.bottom}, br);
  Rec(dc, Call("FrameRect", {rc->left, rc->top, rc->right, rc->bottom}));
  return 1;
}
BOOL InvertRect(HDC dc, const RECT* rc) {
  QZ_DC_OR(dc, FALSE);
  if (!rc) return FALSE;
  // DSTINVERT ignores the brush, and FillDevice lets it through even when the DC's brush is
  // hollow. Inverting the same area twice restores it.
  FillDevice(*d, DeviceRect(*d, rc->left, rc->top, rc->right, rc->bottom), d->s.brush, DSTINVERT);
  Rec(dc, Call("InvertRect", {rc->left, rc->top, rc->right, rc->bottom}));
  return TRUE;
}
BOOL DrawFocusRect(HDC dc, const RECT* rc) {
  QZ_DC_OR(dc, FALSE);
  if (!rc) return FALSE;
  Rec(dc, Call("DrawFocusRect", {rc->left, rc->top, rc->right, rc->bottom}));
  return TRUE;
}
BOOL FillRgn(HDC dc, HRGN rgn, HBRUSH br) {
  Obj* o = O(rgn);
  if (!o) return FALSE;
  return FillRect(dc, &o->rgn, br) ? TRUE : FALSE;
}
BOOL FrameRgn(HDC dc, HRGN rgn, HBRUSH br, int, int) {
  Obj* o = O(rgn);
  if (!o) return FALSE;
  return FrameRect(dc, &o->rgn, br) ? TRUE : FALSE;
}
COLORREF SetPixel(HDC dc, int x, int y, COLORREF c) {
  QZ_DC_OR(dc, CLR_INVALID);
  MetaRec(dc, 0x041F, {Lo(c), Hi(c), y, x});
  Rec(dc, Call("SetPixel", {x, y}, Hex(c)));
  Bitmap* b = Target(*d);
  // A DC without pixels only records the call and reports the colour as set.
  if (!b) return c;
  POINT p = ToDevice(*d, x, y);
  if (p.x < 0 || p.y < 0 || p.x >= b->w || p.y >= b->h) return CLR_INVALID;
  Put(*b, *d, p.x, p.y, c);
  // Reads the pixel back, so the caller learns what is stored: black or white on a monochrome
  // bitmap, and the previous colour where the clip kept Put from writing.
  return Get(*b, p.x, p.y);
}
COLORREF GetPixel(HDC dc, int x, int y) {
  QZ_DC_OR(dc, CLR_INVALID);
  Bitmap* b = Target(*d);
  if (!b) return CLR_INVALID;
  POINT p = ToDevice(*d, x, y);
  return Get(*b, p.x, p.y);
}
BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int len) {
  QZ_DC_OR(dc, FALSE);
  if (!text || len < 0) return FALSE;
  // The characters themselves go only into the records. Of the pixels, just the background box is
  // painted, as wide as TextWidth says and one cell high, and only in opaque mode.
  if (d->s.bkMode == OPAQUE) {
    Metrics m = DcMetrics(*d);
    if (Bitmap* b = Target(*d)) {
      POINT p = ToDevice(*d, x, y);
      int w = TextWidth(m, text, len);
      for (int j = 0; j < m.height; ++j)
        for (int i = 0; i < w; ++i) Put(*b, *d, p.x + i, p.y + j, d->s.bk);
    }
  }
  if (d->kind == DcKind::Meta) {
    std::vector<WORD> w{WORD(len)};
    // Two characters go into each word, the first in the low byte, and an odd last one is padded
    // with zero: "abc" gives the length 3, then 'a' with 'b', then 'c' alone. PlayMetaFile expects
    // y and x after the text.
    for (int i = 0; i < len; i += 2)
      w.push_back(WORD(BYTE(text[i]) | (i + 1 < len ? BYTE(text[i + 1]) << 8 : 0)));
    w.push_back(WORD(y));
    w.push_back(WORD(x));
    MetaRecWords(dc, 0x0521, w);
  }
  Rec(dc, Call("TextOut", {x, y}, Quote(text, len)));
  return TRUE;
}
BOOL ExtTextOut(HDC dc, int x, int y, UINT opts, const RECT* rc, LPCSTR text, UINT len, const INT*) {
  QZ_DC_OR(dc, FALSE);
  if ((opts & ETO_OPAQUE) && rc)
    if (Bitmap* b = Target(*d)) {
      RECT r = DeviceRect(*d, rc->left, rc->top, rc->right, rc->bottom);
      for (int j = r.top; j < r.bottom; ++j)
        for (int i = r.left; i < r.right; ++i) Put(*b, *d, i, j, d->s.bk);
    }
  std::string tail = Quote(text ? text : "", text ? int(len) : 0);
  // The record lists x, y and the options, then the rectangle if there is one, and the quoted text
  // last.
  if (rc) tail = std::to_string(rc->left) + "," + std::to_string(rc->top) + "," + std::to_string(rc->right) + "," +
                 std::to_string(rc->bottom) + "," + tail;
  Rec(dc, Call("ExtTextOut", {x, y, long(opts)}, tail));
  return TRUE;
}
int DrawText(HDC dc, LPCSTR text, int len, LPRECT rc, UINT format) {
  QZ_DC_OR(dc, 0);
  if (!text || !rc) return 0;
  if (len < 0) len = int(std::strlen(text));
  Metrics m = DcMetrics(*d);
  std::string shown;
  for (int i = 0; i < len; ++i) {
    // A single & marks a shortcut letter and takes no room, and a doubled one stands for the
    // character: "&File" is measured as "File" and "A&&B" as "A&B". DT_NOPREFIX keeps the text as
    // it is.
    if (text[i] == '&' && !(format & DT_NOPREFIX)) {
      if (i + 1 < len && text[i + 1] == '&') shown += '&', ++i;
      continue;
    }
    shown += text[i];
  }
  int lines = 1;
  if (!(format & DT_SINGLELINE)) lines = int(std::count(shown.begin(), shown.end(), '\n')) + 1;
  int width = 0;
  {
    size_t start = 0;
    for (;;) {
      size_t e = shown.find('\n', start);
      std::string part = shown.substr(start, e == std::string::npos ? std::string::npos : e - start);
      // Lines are measured one by one and the widest decides.
      width = std::max(width, TextWidth(m, part.c_str(), int(part.size())));
      if (e == std::string::npos || (format & DT_SINGLELINE)) break;
      start = e + 1;
    }
  }
  int height = lines * m.height;
  if (format & DT_CALCRECT) {
    // Only measures: the rectangle grows from its left and top corner, and nothing is recorded.
    // Two lines in the 16-pixel System font give a height of 32.
    rc->right = rc->left + width;
    rc->bottom = rc->top + height;
    return height;
  }
  Rec(dc, Call("DrawText", {rc->left, rc->top, rc->right, rc->bottom, long(format)}, Quote(shown.c_str(), int(shown.size()))));
  return height;
}

BOOL PatBlt(HDC dc, int x, int y, int cx, int cy, DWORD rop) {
  QZ_DC_OR(dc, FALSE);
  // DeviceRect sorts the corners, so a negative width or height covers the area on the other side
  // of the starting point.
  FillDevice(*d, DeviceRect(*d, x, y, x + cx, y + cy), d->s.brush, rop);
  MetaRec(dc, 0x061D, {Lo(rop), Hi(rop), cy, cx, y, x});
  Rec(dc, Call("PatBlt", {x, y, cx, cy}, Hex(rop)));
  return TRUE;
}

BOOL StretchBlt(HDC dc, int x, int y, int cx, int cy, HDC src, int sx, int sy, int scx, int scy, DWORD rop) {
  QZ_DC_OR(dc, FALSE);
  Dc* s = D(src);
  // A source DC is required only when the operation reads source pixels, so PATCOPY and BLACKNESS
  // work with a src of 0.
  if (NeedsSource(rop) && !s) return FALSE;
  // Equal sizes are recorded as BitBlt, because BitBlt comes through here with its width and
  // height passed twice.
  Rec(dc, Call(cx == scx && cy == scy ? "BitBlt" : "StretchBlt",
               cx == scx && cy == scy ? std::initializer_list<long>{x, y, cx, cy, sx, sy}
                                      : std::initializer_list<long>{x, y, cx, cy, sx, sy, scx, scy},
               Hex(rop)));
  if (!NeedsSource(rop)) {
    FillDevice(*d, DeviceRect(*d, x, y, x + cx, y + cy), d->s.brush, rop);
    return TRUE;
  }
  Bitmap* sb = s ? Target(*s) : nullptr;
  Bitmap* db = Target(*d);
  // When either side has no pixels the call still succeeds, and the line recorded above is its
  // only trace.
  if (!sb || !db || cx == 0 || cy == 0 || scx == 0 || scy == 0) return TRUE;
  POINT o = ToDevice(*d, x, y);
  POINT so = ToDevice(*s, sx, sy);
  // copy the source first: source and destination may be the same bitmap
  Bitmap snapshot = *sb;
  for (int j = 0; j < std::abs(cy); ++j)
    for (int i = 0; i < std::abs(cx); ++i) {
      int px = o.x + (cx < 0 ? -i - 1 : i), py = o.y + (cy < 0 ? -j - 1 : j);
      int qx = so.x + int((long long)i * scx / cx), qy = so.y + int((long long)j * scy / cy);
      if (qx < 0 || qy < 0 || qx >= snapshot.w || qy >= snapshot.h) continue;
      if (px < 0 || py < 0 || px >= db->w || py >= db->h) continue;
      COLORREF sp = SourcePixel(*d, *s, snapshot, qx, qy);
      auto pp = BrushAt(*d, d->s.brush, px, py).value_or(0);
      Put(*db, *d, px, py, Rop3(rop, pp, sp, Get(*db, px, py)));
    }
  return TRUE;
}

BOOL BitBlt(HDC dc, int x, int y, int cx, int cy, HDC src, int sx, int sy, DWORD rop) {
  return StretchBlt(dc, x, y, cx, cy, src, sx, sy, cx, cy, rop);
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
  QZ_DC_OR(dc, FALSE);
  QzImageData img;
  if (!QzGetResourceImage(icon, img)) return FALSE;
  Rec(dc, Call("DrawIcon", {x, y}, Hex(icon)));
  if (Bitmap* b = Target(*d)) {
    POINT o = ToDevice(*d, x, y);
    for (LONG j = 0; j < img.height; ++j)
      for (LONG i = 0; i < img.width; ++i) {
        size_t k = size_t(j) * size_t(img.width) + size_t(i);
        // The list of pixels may be shorter than width times height; positions beyond it are not
        // drawn.
        if (k >= img.pixels.size()) continue;
        DWORD p = img.pixels[k];
        // There is no blending: a top byte of zero skips the pixel, and another value draws it in
        // full.
        if ((p >> 24) == 0) continue;  // transparent
        Put(*b, *d, o.x + i, o.y + j, RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
      }
  }
  return TRUE;
}
BOOL GdiFlush() { return TRUE; }

// Text metrics -----------------------------------------------------------------------------------
BOOL GetTextMetrics(HDC dc, LPTEXTMETRIC tm) {
  QZ_DC_OR(dc, FALSE);
  if (!tm) return FALSE;
  Obj* f = O(d->s.font);
  LOGFONT lf = f ? f->font : LOGFONT{};
  Metrics m = FontMetrics(lf, d);
  std::memset(tm, 0, sizeof *tm);
  tm->tmHeight = m.height, tm->tmAscent = m.ascent, tm->tmDescent = m.descent;
  tm->tmInternalLeading = m.internal;
  tm->tmAveCharWidth = m.avg, tm->tmMaxCharWidth = m.max;
  // A weight of 0 in a LOGFONT means "don't care" and is reported as normal.
  tm->tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = Dpi(*d);
  tm->tmFirstChar = 0x20, tm->tmLastChar = 0xFF, tm->tmDefaultChar = 0x1F, tm->tmBreakChar = 0x20;
  tm->tmItalic = lf.lfItalic, tm->tmUnderlined = lf.lfUnderline, tm->tmStruckOut = lf.lfStrikeOut;
  // the platform's flag means variable pitch when set
  tm->tmPitchAndFamily = BYTE((lf.lfPitchAndFamily & 0xF0) | ((lf.lfPitchAndFamily & 3) == FIXED_PITCH ? 0 : TMPF_FIXED_PITCH) | TMPF_TRUETYPE);
  tm->tmCharSet = lf.lfCharSet;
  return TRUE;
}
BOOL GetTextExtentPoint(HDC dc, LPCSTR text, int len, LPSIZE sz) {
  QZ_DC_OR(dc, FALSE);
  if (!sz || (len > 0 && !text)) return FALSE;
  Metrics m = DcMetrics(*d);
  sz->cx = TextWidth(m, text ? text : "", std::max(0, len));
  sz->cy = m.height;
  return TRUE;
}
BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int len, LPSIZE sz) { return GetTextExtentPoint(dc, text, len, sz); }
DWORD GetTextExtent(HDC dc, LPCSTR text, int len) {
  SIZE sz{0, 0};
  if (!GetTextExtentPoint(dc, text, len, &sz)) return 0;
  // Width in the low word and height in the high word: 28 by 16 gives 0x0010001C. The result 0
  // stands for failure.
  return DWORD(MAKELONG(WORD(sz.cx), WORD(sz.cy)));
}
int GetTextFace(HDC dc, int size, LPSTR out) {
  QZ_DC_OR(dc, 0);
  Obj* f = O(d->s.font);
  std::string face = f ? f->font.lfFaceName : "";
  if (face.empty()) face = "System";
  if (!out) return int(face.size()) + 1;
  if (size <= 0) return 0;
  // One byte is kept for the terminator, so a size of 4 gives three letters. The result leaves the
  // terminator out, while the size query above includes it.
  int n = std::min<int>(int(face.size()), size - 1);
  std::memcpy(out, face.data(), size_t(n));
  out[n] = 0;
  return n;
}
BOOL GetCharWidth(HDC dc, UINT first, UINT last, LPINT widths) {
  QZ_DC_OR(dc, FALSE);
  // the fonts end at character 0xFF (tmLastChar)
  if (!widths || last < first || last > 0xFF) return FALSE;
  Metrics m = DcMetrics(*d);
  for (UINT c = first; c <= last; ++c) widths[c - first] = CharWidth(m, (unsigned char)c);
  return TRUE;
}

// Metafiles ------------------------------------------------------------------------------------------
// A metafile is its standard bytes. A metafile DC writes records for the
// calls that have one (lines, shapes, pixels, text, PatBlt, attributes,
// mapping); playing runs the records it knows on the target DC and notes
// the others in the record as "MetaRecord(0x....)".
HDC CreateMetaFile(LPCSTR file) {
  Dc d;
  d.kind = DcKind::Meta;
  d.s = FreshState();
  // Only the name is kept for now; CloseMetaFile writes the file.
  if (file) d.metaFile = file;
  return AddDc(std::move(d));
}

static std::string MappedPath(LPCSTR path) {
  char buf[4096];
  size_t n = path ? QzMapDosPath(path, buf, sizeof buf) : 0;
  return n ? std::string(buf, n) : std::string();
}
static bool WriteBytes(LPCSTR path, const std::vector<BYTE>& bytes) {
  std::string real = MappedPath(path);
  // MappedPath gives an empty string for a null path or one it couldn't map, which counts as a
  // failed write.
  if (real.empty()) return false;
  std::FILE* f = std::fopen(real.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the condition so that the file is closed even when writing fell short.
  // Its own result counts too, since buffered data may be written only then.
  return std::fclose(f) == 0 && ok;
}

HMETAFILE CloseMetaFile(HDC dc) {
  Dc* d = D(dc);
  if (!d || d->kind != DcKind::Meta) return 0;
  std::vector<WORD> words = d->wmf;
  words.insert(words.end(), {3, 0, 0});  // the end record
  // The size includes the header's 9 words. A metafile without drawing has 9 + 3 = 12 words, 24
  // bytes.
  DWORD total = DWORD(9 + words.size());
  std::vector<BYTE> bytes;
  auto w16 = [&](WORD v) { bytes.push_back(BYTE(v)), bytes.push_back(BYTE(v >> 8)); };
  auto w32 = [&](DWORD v) { w16(WORD(v & 0xFFFF)), w16(WORD(v >> 16)); };
  // Type 1 is a metafile in memory and 2 one on disk. The order of the fields matters, since
  // ValidMetafile and PlayMetaFile read the total size at byte 6.
  w16(d->metaFile.empty() ? 1 : 2);
  w16(9);
  w16(0x0300);
  w32(total);
  w16(0);
  // The end record was added without MetaRecWords, so its 3 words are the least that the largest
  // record can be.
  w32(std::max<DWORD>(d->wmfMax, 3));
  w16(0);
  for (WORD v : words) w16(v);
  // The name is copied because erasing the DC also ends d. The DC handle is gone from then on,
  // even if writing the file fails.
  std::string file = d->metaFile;
  G().dcs.erase(dc);
  if (!file.empty() && !WriteBytes(file.c_str(), bytes)) return 0;
  Obj o;
  o.kind = OBJ_METAFILE;
  o.wmf = std::move(bytes);
  return AddObj(std::move(o));
}

BOOL PlayMetaFile(HDC dc, HMETAFILE mf) {
  Obj* o = O(mf);
  if (!D(dc) || !o || o->kind != OBJ_METAFILE) return FALSE;
  std::vector<BYTE> b = o->wmf;  // playing may delete objects: work on a copy
  if (!ValidMetafile(b.data(), b.size())) return FALSE;
  size_t total = size_t(RdD(&b[6])) * 2, pos = 18;
  while (pos + 6 <= total) {
    DWORD size = RdD(&b[pos]);
    WORD func = RdW(&b[pos + 4]);
    if (func == 0) break;
    // ValidMetafile has made sure that size is at least 3, so this can't wrap round.
    size_t n = size - 3;  // parameter words
    const BYTE* p = &b[pos + 6];
    // Reads parameter i as a signed word, or 0 when the record is too short to have it, so that a
    // short record is not read past its end.
    auto P = [&](size_t i) { return i < n ? SHORT(RdW(p + 2 * i)) : SHORT(0); };
    // Joins two words with the low one first, the order in which Lo and Hi were written.
    auto PD = [&](size_t i) { return DWORD(WORD(P(i))) | (DWORD(WORD(P(i + 1))) << 16); };
    switch (func) {
      // Parameters lie last argument first: a move to (10, 20) is stored as 20, 10, so P(1) is x
      // and P(0) is y.
      case 0x0214: MoveToEx(dc, P(1), P(0), nullptr); break;
      case 0x0213: LineTo(dc, P(1), P(0)); break;
      case 0x041B: Rectangle(dc, P(3), P(2), P(1), P(0)); break;
      case 0x0418: Ellipse(dc, P(3), P(2), P(1), P(0)); break;
      case 0x061C: RoundRect(dc, P(5), P(4), P(3), P(2), P(1), P(0)); break;
      case 0x041F: SetPixel(dc, P(3), P(2), PD(0)); break;
      case 0x061D: PatBlt(dc, P(5), P(4), P(3), P(2), PD(0)); break;
      case 0x0209: SetTextColor(dc, PD(0)); break;
      case 0x0201: SetBkColor(dc, PD(0)); break;
      case 0x0102: SetBkMode(dc, P(0)); break;
      case 0x0104: SetROP2(dc, P(0)); break;
      case 0x0103: SetMapMode(dc, P(0)); break;
      case 0x020B: SetWindowOrgEx(dc, P(1), P(0), nullptr); break;
      case 0x020C: SetWindowExtEx(dc, P(1), P(0), nullptr); break;
      case 0x020D: SetViewportOrgEx(dc, P(1), P(0), nullptr); break;
      case 0x020E: SetViewportExtEx(dc, P(1), P(0), nullptr); break;
      case 0x0521: {
        size_t len = size_t(std::max<SHORT>(P(0), 0));
        // An odd length takes a whole word for its last character. Together with the length, y and
        // x the record needs words + 3 parameters.
        size_t words = (len + 1) / 2;
        if (1 + words + 2 > n) break;  // short record: skipped
        std::string t((const char*)p + 2, len);
        TextOut(dc, P(1 + words + 1), P(1 + words), t.c_str(), int(len));
        break;
      }
      case 0x0325:
      case 0x0324: {
        size_t count = size_t(std::max<SHORT>(P(0), 0));
        // The count and two words per point must be there in full; otherwise the record is
        // skipped, so pts never holds points that weren't in the file.
        if (1 + 2 * count > n) break;
        std::vector<POINT> pts(count);
        for (size_t i = 0; i < count; ++i) pts[i] = POINT{P(1 + 2 * i), P(2 + 2 * i)};
        if (func == 0x0325) Polyline(dc, pts.data(), int(count));
        else Polygon(dc, pts.data(), int(count));
        break;
      }
      default: {
        char name[32];
        std::snprintf(name, sizeof name, "MetaRecord(0x%04X)", func);
        Rec(dc, name);
      }
    }
    // The calls above get the handle and not a pointer, and playing stops as a failure once the DC
    // no longer exists.
    if (!D(dc)) return FALSE;
    pos += size_t(size) * 2;
  }
  return TRUE;
}

BOOL DeleteMetaFile(HMETAFILE mf) {
  Obj* o = O(mf);
  if (!o || o->kind != OBJ_METAFILE) return FALSE;
  G().objs.erase(mf);
  return TRUE;
}
HMETAFILE CopyMetaFile(HMETAFILE mf, LPCSTR file) {
  Obj* o = O(mf);
  if (!o || o->kind != OBJ_METAFILE) return 0;
  Obj c;
  c.kind = OBJ_METAFILE;
  c.wmf = o->wmf;
  if (file) {
    // The type is the first word, low byte first. A metafile object always holds at least its
    // 18-byte header, so these bytes exist.
    c.wmf[0] = 2;  // a disk metafile
    c.wmf[1] = 0;
    if (!WriteBytes(file, c.wmf)) return 0;
  }
  return AddObj(std::move(c));
}
UINT GetMetaFileBitsEx(HMETAFILE mf, UINT size, LPVOID out) {
  Obj* o = O(mf);
  if (!o || o->kind != OBJ_METAFILE) return 0;
  if (!out) return UINT(o->wmf.size());
  // A buffer that is too small receives nothing, not a part.
  if (size < o->wmf.size()) return 0;
  std::memcpy(out, o->wmf.data(), o->wmf.size());
  return UINT(o->wmf.size());
}
HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data) {
  if (!ValidMetafile(data, size)) return 0;
  Obj o;
  o.kind = OBJ_METAFILE;
  // Only the declared size is kept, so bytes after the end of the metafile are dropped.
  o.wmf.assign(data, data + size_t(RdD(data + 6)) * 2);
  return AddObj(std::move(o));
}
HMETAFILE GetMetaFile(LPCSTR file) {
  std::string real = MappedPath(file);
  std::FILE* f = real.empty() ? nullptr : std::fopen(real.c_str(), "rb");
  if (!f) return 0;
  std::vector<BYTE> bytes;
  BYTE buf[4096];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
    bytes.insert(bytes.end(), buf, buf + got);
    if (bytes.size() > (64u << 20)) break;  // far beyond any metafile's 32-bit word count we accept
  }
  std::fclose(f);
  // An empty file fails in ValidMetafile like other bad data, so it needs no check of its own
  // here.
  return SetMetaFileBitsEx(UINT(bytes.size()), bytes.data());
}

// Printing ----------------------------------------------------------------------------------------
int StartDoc(HDC dc, const DOCINFO* di) {
  Dc* d = D(dc);
  if (!d || d->kind != DcKind::Printer) return SP_ERROR;
  // A DC can have one open job at a time. After EndDoc or AbortDoc it may start another.
  if (d->job >= 0 && !G().jobs[size_t(d->job)].ended && !G().jobs[size_t(d->job)].aborted) return SP_ERROR;
  QzPrintJob j;
  j.device = d->device;
  j.docName = (di && di->lpszDocName) ? di->lpszDocName : "";
  G().jobs.push_back(j);
  d->job = int(G().jobs.size()) - 1;
  // Job numbers are the index plus one, so success is always positive. Jobs are only appended
  // while DCs exist, which keeps the index in Dc::job valid.
  return d->job + 1;
}
// Gives the DC's job only while it is open. The pointer leads into a vector that StartDoc extends,
// so it has to be fetched again after application code has run.
static QzPrintJob* Job(Dc* d) {
  if (!d || d->job < 0) return nullptr;
  QzPrintJob& j = G().jobs[size_t(d->job)];
  return (j.ended || j.aborted) ? nullptr : &j;
}
int StartPage(HDC dc) {
  Dc* d = D(dc);
  QzPrintJob* j = Job(d);
  if (!j || d->inPage) return SP_ERROR;
  // Adds the page to which Rec appends lines from now on, until EndPage clears inPage.
  j->pages.emplace_back();
  d->inPage = true;
  return 1;
}
int EndPage(HDC dc) {
  Dc* d = D(dc);
  QzPrintJob* j = Job(d);
  if (!j || !d->inPage) return SP_ERROR;
  // Cleared before the abort procedure is called, so the page is closed whatever that procedure
  // does.
  d->inPage = false;
  // the spooler gives the application's abort procedure its chance here
  if (d->abort) {
    ABORTPROC p = d->abort;
    if (!p(dc, 0)) {
      // The procedure may have deleted the DC or started other jobs, so both pointers are looked
      // up again before the job is marked.
      if ((d = D(dc)) != nullptr && (j = Job(d)) != nullptr) j->aborted = true;
      return SP_APPABORT;
    }
  }
  return 1;
}
int EndDoc(HDC dc) {
  Dc* d = D(dc);
  QzPrintJob* j = Job(d);
  if (!j) return SP_ERROR;
  if (d->inPage) EndPage(dc);
  // EndPage may have run the abort procedure, so the job is fetched again. If it was aborted
  // there, the document does not count as ended.
  if ((j = Job(D(dc))) == nullptr) return SP_ERROR;
  j->ended = true;
  return 1;
}
int AbortDoc(HDC dc) {
  Dc* d = D(dc);
  QzPrintJob* j = Job(d);
  if (!j) return SP_ERROR;
  j->aborted = true;
  // Without this a later StartDoc on the same DC could not open a page, because StartPage refuses
  // while inPage is set.
  d->inPage = false;
  return 1;
}
int SetAbortProc(HDC dc, ABORTPROC proc) {
  Dc* d = D(dc);
  if (!d || d->kind != DcKind::Printer) return SP_ERROR;
  d->abort = proc;
  return 1;
}
int Escape(HDC dc, int escape, int inSize, LPCSTR in, LPVOID out) {
  Dc* d = D(dc);
  if (!d) return 0;
  switch (escape) {
    case QUERYESCSUPPORT: {
      if (!in || inSize < int(sizeof(int))) return 0;
      int code;
      std::memcpy(&code, in, sizeof code);
      switch (code) {
        // Has to list the escapes handled below, since applications ask here before they use one.
        case QUERYESCSUPPORT: case NEWFRAME: case ABORTDOC: case SETABORTPROC: case STARTDOC: case ENDDOC:
        case GETPHYSPAGESIZE: case GETPRINTINGOFFSET: return 1;
      }
      return 0;
    }
    case NEWFRAME: {
      // Ends the present page and opens the next. If the abort procedure stopped the job, its
      // error is returned and no page is opened.
      int r = EndPage(dc);
      if (r <= 0) return r;
      return StartPage(dc);
    }
    case STARTDOC: {
      std::string name = in ? std::string(in, size_t(std::max(0, inSize))) : "";
      // The input may hold a terminator before inSize; the name is cut there so that the job's
      // name has no zero bytes in it.
      name = name.c_str();
      DOCINFO di{sizeof(DOCINFO), name.c_str(), nullptr, nullptr, 0};
      int r = StartDoc(dc, &di);
      // The first page is opened at once, because this interface has no escape for starting a
      // page; NEWFRAME moves on from there.
      return r > 0 ? StartPage(dc) : r;
    }
    case ENDDOC: return EndDoc(dc);
    case ABORTDOC: return AbortDoc(dc);
    case SETABORTPROC: return SetAbortProc(dc, (ABORTPROC)in);
    case GETPHYSPAGESIZE:
      if (out) *(POINT*)out = POINT{d->pageCx, d->pageCy};
      return 1;
    case GETPRINTINGOFFSET:
      if (out) *(POINT*)out = POINT{0, 0};
      return 1;
  }
  return 0;
}

// Records and tests ---------------------------------------------------------------------------------
const std::vector<std::string>& QzGetDCRecord(HDC dc) {
  Dc* d = D(dc);
  // The reference leads into the DC and is valid only until that DC is released or deleted. An
  // unknown handle gives the shared empty list.
  return d ? d->record : kEmpty;
}
const std::vector<std::string>& QzGetWindowRecord(HWND hwnd) {
  auto& m = G().windowRecords;
  auto it = m.find(hwnd);
  // Also the shared empty list for a window that was not drawn on. A reference to a real record
  // ends with QzClearWindowRecord.
  return it == m.end() ? kEmpty : it->second;
}
void QzClearWindowRecord(HWND hwnd) { G().windowRecords.erase(hwnd); }
COLORREF QzGetBitmapPixel(HBITMAP bmp, int x, int y) {
  if (QzIsResourceImage(bmp)) bmp = MirrorOf(bmp);
  Obj* o = O(bmp);
  if (!o || o->kind != OBJ_BITMAP) return CLR_INVALID;
  return Get(o->bmp, x, y);
}
BOOL QzSetBitmapPixel(HBITMAP bmp, int x, int y, COLORREF c) {
  Obj* o = O(bmp);
  if (!o || o->kind != OBJ_BITMAP || x < 0 || y < 0 || x >= o->bmp.w || y >= o->bmp.h) return FALSE;
  // Writes into the bitmap directly, so no DC is needed and neither a clip nor a raster operation
  // applies. The depth is respected as in Put.
  o->bmp.px[size_t(y) * size_t(o->bmp.w) + size_t(x)] = o->bmp.bpp == 1 ? ToMono(c) : (c & 0x00FFFFFF);
  return TRUE;
}
HBITMAP QzGetSelectedBitmap(HDC dc) {
  Dc* d = D(dc);
  return (d && d->kind == DcKind::Memory) ? d->s.bmp : 0;
}
const std::vector<QzPrintJob>& QzGetPrintJobs() { return G().jobs; }
size_t QzLiveGdiObjectCount() {
  size_t n = 0;
  // System brushes and the pattern copies of brushes carry the stock flag, so a pattern brush
  // counts as one object. Metafiles are not counted.
  for (auto& [h, o] : G().objs)
    if (!o.stock && o.kind != OBJ_METAFILE) ++n;
  return n;
}
size_t QzLiveDCCount() {
  size_t n = 0;
  for (auto& [h, d] : G().dcs)
    if (!d.ownDc) ++n;
  return n;
}
void QzGdiResetForTests() {
  Gdi& s = G();
  // system-colour brushes survive: the windowing layer hands them out for ever
  std::map<DWORD, Obj> keep;
  // Looks in the stock table and not at the stock flag, because pattern copies carry that flag too
  // and have to go with their brushes.
  for (auto& [h, o] : s.objs)
    if (o.system || std::find(std::begin(s.stock), std::end(s.stock), h) != std::end(s.stock)) keep.emplace(h, o);
  // The handle counters run on, so a handle from before the reset is not given to a new object
  // straight away.
  s.objs = std::move(keep);
  s.dcs.clear();
  s.windowRecords.clear();
  s.ownDcs.clear();
  s.displayCaps.clear();
  s.printers.clear();
  s.printers.push_back(Printer{"Headless Printer", 300, 2550, 3300});
  s.jobs.clear();
  s.mirrors.clear();
}
