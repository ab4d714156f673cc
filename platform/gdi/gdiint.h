// Private tables and helpers of GDI, shared by its files.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qzref.h"
#include "usergdi.h"
#include "rsrc.h"
#include "win32.h"

namespace qz::gdi {

struct Bitmap {
  int w = 0, h = 0, bpp = 32;
  std::vector<COLORREF> px;
  HDC selectedInto = 0;
  HANDLE mirrorOf = 0;  // a resource image this bitmap stands for
};
struct Obj {
  DWORD kind = 0;
  bool stock = false, system = false;
  // pen / brush
  UINT style = 0;
  int width = 1;
  COLORREF color = 0;
  LONG hatch = 0;
  HBITMAP pattern = 0;
  LOGFONT font{};
  Bitmap bmp;
  std::vector<PALETTEENTRY> pal;
  RECT rgn{};
  bool elliptic = false;
  std::vector<BYTE> wmf;  // a metafile: the standard metafile bytes, header first
};

enum class DcKind { Screen, Window, Memory, Printer, Info, Meta };

struct DcState {
  HPEN pen;
  HBRUSH brush;
  HFONT font;
  HBITMAP bmp;
  HPALETTE pal;
  COLORREF text, bk;
  int bkMode, rop2, mapMode, stretch;
  UINT align;
  POINT wOrg, vOrg, pos, brushOrg;
  SIZE wExt, vExt;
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
  int borderX = 0, borderY = 0;  // unprintable border on each side, in pixels
  short orientation = DMORIENT_PORTRAIT;
  int job = -1;
  bool inPage = false;
  ABORTPROC abort = nullptr;
  // metafile DC: the records written so far (16-bit words) and the file to write
  std::vector<WORD> wmf;
  DWORD wmfMax = 0;
  std::string metaFile;
};

struct Printer {
  std::string device;
  int dpi, cx, cy;
  int borderX = 0, borderY = 0;
};

struct Gdi {
  std::map<DWORD, Obj> objs;
  DWORD nextObj = 0;
  std::map<DWORD, Dc> dcs;
  DWORD nextDc = 0;
  HGDIOBJ stock[18] = {};
  std::map<HWND, std::vector<std::string>> windowRecords;
  std::map<HWND, HDC> ownDcs;
  std::map<int, int> displayCaps;
  std::vector<Printer> printers;
  std::vector<QzPrintJob> jobs;
  std::map<HANDLE, HBITMAP> mirrors;  // resource image -> bitmap
};

// Tables (dc.cpp, objects.cpp) ----------------------------------------------------------------
Gdi& GdiTables();  // made with the stock objects on first use
Obj* LookupObject(HGDIOBJ h);  // null for a stale or unknown handle
Dc* LookupDc(HDC h);           // null for a stale or unknown handle

// Runs body(d) on the DC's record, guarded as every entry point is; the failure
// value when the handle names no DC (or the body throws).
template <class R, class F>
R OnDc(HDC dc, R failure, F&& body) noexcept {
  return QzGuarded<R>(failure, [&]() -> R {
    Dc* d = LookupDc(dc);
    if (!d) return failure;
    return body(d);
  });
}
// One field of the DC's current state, or `missing` for an unknown handle.
template <class T>
T DcStateField(HDC dc, T DcState::*field, T missing) {
  Dc* d = LookupDc(dc);
  return d ? d->s.*field : missing;
}
// The same copied to `out` when given; FALSE for an unknown handle.
template <class T>
BOOL CopyDcState(HDC dc, T DcState::*field, T* out) {
  Dc* d = LookupDc(dc);
  if (!d) return FALSE;
  if (out) *out = d->s.*field;
  return TRUE;
}

// Hands out the next free handle of a table's range [base, base + span), 0 when all are taken.
template <class T>
DWORD AddHandle(std::map<DWORD, T>& table, DWORD& next, DWORD base, DWORD span, T value) {
  for (DWORD tries = 0; tries < span; ++tries) {
    DWORD h = base + (next++ % span);
    if (!table.count(h)) {
      table.emplace(h, std::move(value));
      return h;
    }
  }
  return 0;
}
HGDIOBJ AddObj(Obj o);
HGDIOBJ MakeStock(Obj o);
void InitStock(Gdi& s);
DcState FreshState();
HDC AddDc(Dc d);
HDC WindowDc(HWND hwnd);  // a window's (or, for 0, the screen's) DC
int DisplayCap(int i);
int Dpi(const Dc& d);

// The drawing record (record.cpp) -------------------------------------------------------------
extern const std::vector<std::string> kEmpty;
std::string Quote(const char* t, int len);
void Rec(HDC h, const std::string& line);
std::string Call(const char* op, std::initializer_list<long> args, const std::string& tail = "");
std::string Hex(DWORD v);
inline long Lo(DWORD v) { return long(v & 0xFFFF); }
inline long Hi(DWORD v) { return long(v >> 16); }

// Metafile records (metafile.cpp): size in words (DWORD), function, parameters
// in the platform's order (the last argument first). Nothing on other DCs.
void MetaRecWords(HDC h, WORD func, const std::vector<WORD>& params);
void MetaRec(HDC h, WORD func, std::initializer_list<long> params);
bool ValidMetafile(const BYTE* p, size_t n);
size_t MetafileBytes(const BYTE* p, size_t n);  // 0 when the header is cut short

// Mapping (mapping.cpp) ---------------------------------------------------------------------------
POINT MapSpace(int mapMode, POINT from, SIZE fromExt, POINT to, SIZE toExt, int x, int y);
POINT ToDevice(const Dc& d, int x, int y);
POINT ToLogical(const Dc& d, int x, int y);
RECT Spanned(POINT a, POINT c);
RECT DeviceRect(const Dc& d, int l, int t, int r, int b);

// Pixels (pixels.cpp) ------------------------------------------------------------------------------
Bitmap* Target(const Dc& d);  // the pixels a DC draws into, null when it has none
COLORREF ToMono(COLORREF c);
void Put(Bitmap& b, const Dc& d, int x, int y, COLORREF c);
COLORREF Get(const Bitmap& b, int x, int y);
DWORD Rop3(DWORD rop, DWORD p, DWORD s, DWORD dd);
DWORD Rop2(int rop, DWORD p, DWORD dd);
std::optional<COLORREF> BrushAt(const Dc& d, HBRUSH br, int x, int y);
void FillDevice(Dc& d, const RECT& r, HBRUSH br, DWORD rop = PATCOPY);
COLORREF PenColor(const Dc& d);
bool PenVisible(const Dc& d);
void PenPixel(Dc& d, Bitmap& b, int x, int y);
void LineDevice(Dc& d, POINT a, POINT c);
void FrameDevice(Dc& d, const RECT& r);
COLORREF SourcePixel(const Dc& dst, const Dc& src, const Bitmap& sb, int x, int y);
bool NeedsSource(DWORD rop);
HBITMAP MirrorOf(HANDLE image);  // the bitmap that stands for a resource image

// Text (text.cpp) -------------------------------------------------------------------------------------
struct Metrics {
  int height, ascent, descent, internal, avg, max;
};
Metrics FontMetrics(const LOGFONT& lf, const Dc* d);
Metrics DcMetrics(const Dc& d);
int CharWidth(const Metrics& m, unsigned char c);
void ResetFontFamilies();
int TextWidth(const Metrics& m, const char* t, int len);

}  // namespace qz::gdi
