// Text: font metrics, text output and text measurement.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "gdiint.h"
#include "qzref.h"

namespace qz::gdi {

static const std::vector<std::string> kDefaultFamilies = {"Arial",  "Courier New", "MS Sans Serif",
                                                          "Symbol", "System",      "Times New Roman"};
static std::vector<std::string>& Families() {
  static std::vector<std::string> families = kDefaultFamilies;
  return families;
}
void ResetFontFamilies() { Families() = kDefaultFamilies; }

// Font metrics (see gdi/README.md).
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
  m.internal = lf.lfHeight < 0 ? m.height + int(lf.lfHeight) : m.height / 6;
  if (m.internal < 0) m.internal = 0;
  m.avg = lf.lfWidth > 0 ? lf.lfWidth : std::max(1, (m.height + 1) / 2);
  if (lf.lfWeight >= FW_BOLD) m.avg += 1;
  m.max = m.avg * 2;
  return m;
}
Metrics DcMetrics(const Dc& d) {
  Obj* f = LookupObject(d.s.font);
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
int TextWidth(const Metrics& m, const char* t, int len) {
  int w = 0;
  for (int i = 0; i < len; ++i) w += CharWidth(m, (unsigned char)t[i]);
  return w;
}


}  // namespace qz::gdi
using namespace qz;
using namespace qz::gdi;

BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int len) {
  return OnDc<BOOL>(dc, FALSE, [&](Dc* d) -> BOOL {
    if (!text || len < 0) return FALSE;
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
      for (int i = 0; i < len; i += 2)
        w.push_back(WORD(BYTE(text[i]) | (i + 1 < len ? BYTE(text[i + 1]) << 8 : 0)));
      w.push_back(WORD(y));
      w.push_back(WORD(x));
      MetaRecWords(dc, 0x0521, w);
    }
    Rec(dc, Call("TextOut", {x, y}, Quote(text, len)));
    return TRUE;
  });
}
BOOL ExtTextOut(HDC dc, int x, int y, UINT opts, const RECT* rc, LPCSTR text, UINT len, const INT*) {
  return OnDc<BOOL>(dc, FALSE, [&](Dc* d) -> BOOL {
    if ((opts & ETO_OPAQUE) && rc)
      if (Bitmap* b = Target(*d)) {
        RECT r = DeviceRect(*d, rc->left, rc->top, rc->right, rc->bottom);
        for (int j = r.top; j < r.bottom; ++j)
          for (int i = r.left; i < r.right; ++i) Put(*b, *d, i, j, d->s.bk);
      }
    std::string tail = Quote(text ? text : "", text ? int(len) : 0);
    if (rc) tail = std::to_string(rc->left) + "," + std::to_string(rc->top) + "," + std::to_string(rc->right) + "," +
                   std::to_string(rc->bottom) + "," + tail;
    Rec(dc, Call("ExtTextOut", {x, y, long(opts)}, tail));
    return TRUE;
  });
}
int DrawText(HDC dc, LPCSTR text, int len, LPRECT rc, UINT format) {
  return OnDc<int>(dc, 0, [&](Dc* d) -> int {
    if (!text || !rc) return 0;
    if (len < 0) len = int(std::strlen(text));
    Metrics m = DcMetrics(*d);
    std::string shown;
    for (int i = 0; i < len; ++i) {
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
        width = std::max(width, TextWidth(m, part.c_str(), int(part.size())));
        if (e == std::string::npos || (format & DT_SINGLELINE)) break;
        start = e + 1;
      }
    }
    int height = lines * m.height;
    if (format & DT_CALCRECT) {
      rc->right = rc->left + width;
      rc->bottom = rc->top + height;
      return height;
    }
    Rec(dc, Call("DrawText", {rc->left, rc->top, rc->right, rc->bottom, long(format)}, Quote(shown.c_str(), int(shown.size()))));
    return height;
  });
}


// Text metrics -----------------------------------------------------------------------------------
BOOL GetTextMetrics(HDC dc, LPTEXTMETRIC tm) {
  return OnDc<BOOL>(dc, FALSE, [&](Dc* d) -> BOOL {
    if (!tm) return FALSE;
    Obj* f = LookupObject(d->s.font);
    LOGFONT lf = f ? f->font : LOGFONT{};
    Metrics m = FontMetrics(lf, d);
    std::memset(tm, 0, sizeof *tm);
    tm->tmHeight = m.height, tm->tmAscent = m.ascent, tm->tmDescent = m.descent;
    tm->tmInternalLeading = m.internal;
    tm->tmAveCharWidth = m.avg, tm->tmMaxCharWidth = m.max;
    tm->tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
    tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = Dpi(*d);
    tm->tmFirstChar = 0x20, tm->tmLastChar = 0xFF, tm->tmDefaultChar = 0x1F, tm->tmBreakChar = 0x20;
    tm->tmItalic = lf.lfItalic, tm->tmUnderlined = lf.lfUnderline, tm->tmStruckOut = lf.lfStrikeOut;
    // the platform's flag means variable pitch when set
    tm->tmPitchAndFamily = BYTE((lf.lfPitchAndFamily & 0xF0) | ((lf.lfPitchAndFamily & 3) == FIXED_PITCH ? 0 : TMPF_FIXED_PITCH) | TMPF_TRUETYPE);
    tm->tmCharSet = lf.lfCharSet;
    return TRUE;
  });
}
BOOL GetTextExtentPoint(HDC dc, LPCSTR text, int len, LPSIZE sz) {
  return OnDc<BOOL>(dc, FALSE, [&](Dc* d) -> BOOL {
    if (!sz || (len > 0 && !text)) return FALSE;
    Metrics m = DcMetrics(*d);
    sz->cx = TextWidth(m, text ? text : "", std::max(0, len));
    sz->cy = m.height;
    return TRUE;
  });
}
BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int len, LPSIZE sz) { return GetTextExtentPoint(dc, text, len, sz); }
DWORD GetTextExtent(HDC dc, LPCSTR text, int len) {
  SIZE sz{0, 0};
  if (!GetTextExtentPoint(dc, text, len, &sz)) return 0;
  return DWORD(MAKELONG(WORD(sz.cx), WORD(sz.cy)));
}
int GetTextFace(HDC dc, int size, LPSTR out) {
  return OnDc<int>(dc, 0, [&](Dc* d) -> int {
    Obj* f = LookupObject(d->s.font);
    std::string face = f ? f->font.lfFaceName : "";
    if (face.empty()) face = "System";
    if (!out) return int(face.size()) + 1;
    if (size <= 0) return 0;
    int n = std::min<int>(int(face.size()), size - 1);
    std::memcpy(out, face.data(), size_t(n));
    out[n] = 0;
    return n;
  });
}
BOOL GetCharWidth(HDC dc, UINT first, UINT last, LPINT widths) {
  Dc* d = LookupDc(dc);
  if (!d) return FALSE;
  // the fonts end at character 0xFF (tmLastChar)
  if (!widths || last < first || last > 0xFF) return FALSE;
  Metrics m = DcMetrics(*d);
  for (UINT c = first; c <= last; ++c) widths[c - first] = CharWidth(m, (unsigned char)c);
  return TRUE;
}

void QzSetFontFamilies(const std::vector<std::string>& families) {
  QzGuardedVoid([&] { Families() = families; });
}

int EnumFontFamilies(HDC dc, LPCSTR family, FONTENUMPROC proc, LPARAM value) {
  return QzGuarded<int>(0, [&]() -> int {
    if (!proc || !LookupDc(dc)) return 0;
    // a copy: the procedure may change the list
    std::vector<std::string> families = Families();
    int answer = 1;
    for (const std::string& name : families) {
      if (family && lstrcmpi(family, name.c_str()) != 0) continue;
      LOGFONT lf{};
      lf.lfHeight = 16;
      lf.lfWeight = FW_NORMAL;
      std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", name.c_str());
      TEXTMETRIC tm{};
      Metrics m = FontMetrics(lf, nullptr);
      tm.tmHeight = m.height, tm.tmAscent = m.ascent, tm.tmDescent = m.descent;
      tm.tmInternalLeading = m.internal, tm.tmAveCharWidth = m.avg, tm.tmMaxCharWidth = m.max;
      tm.tmWeight = FW_NORMAL, tm.tmLastChar = 0xFF;
      answer = proc(&lf, &tm, TRUETYPE_FONTTYPE, value);
      if (!answer) break;
    }
    return answer;
  });
}
