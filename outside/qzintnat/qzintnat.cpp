// The international library.
#include "qzintnat.h"

#include <cstring>
#include <string>

namespace {

constexpr int kMaxFormat = 1024;  // room LoadString gets for one format text

// Appends s to out, keeping at most limit bytes in out.
void Append(std::string& out, const char* s, size_t n, size_t limit) {
  if (out.size() >= limit) return;
  size_t room = limit - out.size();
  out.append(s, n < room ? n : room);
}

int Deliver(const std::string& text, LPSTR buf, int size) {
  if (!buf || size <= 0) return 0;
  size_t n = text.size();
  if (n > size_t(size - 1)) {
    n = size_t(size - 1);
    // Never cut inside a UTF-8 sequence.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(buf, text.data(), n);
  buf[n] = 0;
  return int(n);
}

// Formats into a string of at most limit bytes.
std::string Format(const char* fmt, const LPCSTR* args, int count, size_t limit) {
  std::string out;
  for (const char* p = fmt; *p && out.size() < limit;) {
    if (p[0] == '%' && p[1] == '%') {
      Append(out, "%", 1, limit);
      p += 2;
    } else if (p[0] == '%' && (p[1] == 'V' || p[1] == 'v') && p[2] >= '1' && p[2] <= '9') {
      int index = p[2] - '1';
      if (args && index < count && args[index]) Append(out, args[index], std::strlen(args[index]), limit);
      p += 3;
    } else {
      Append(out, p, 1, limit);
      ++p;
    }
  }
  return out;
}

bool LoadFormat(HINSTANCE module, UINT id, char* buf) { return LoadString(module, id, buf, kMaxFormat) > 0; }

struct FontDesc {
  LONG height;
  LONG weight;
  BYTE italic;
  BYTE pitchAndFamily;
  const char* face;
};
// Heights are character heights in pixels at the platform's 96 dots per inch.
constexpr FontDesc kFonts[INT_LOGFONT_COUNT] = {
    {-11, 400, 0, 0x22, "MS Sans Serif"},  // 0 dialog text
    {-11, 700, 0, 0x22, "MS Sans Serif"},  // 1 dialog text, bold
    {-13, 400, 0, 0x22, "Arial"},          // 2 body text
    {-13, 700, 0, 0x22, "Arial"},          // 3 body text, bold
    {-16, 700, 0, 0x22, "Arial"},          // 4 headings
    {-13, 400, 0, 0x31, "Courier New"},    // 5 fixed pitch
    {-11, 400, 0, 0x31, "Courier New"},    // 6 fixed pitch, small
    {-13, 400, 1, 0x12, "Times New Roman"},// 7 italic
    {-9, 400, 0, 0x22, "Small Fonts"},     // 8 small text
    {-11, 400, 0, 0x22, "Arial"},          // 9 status text
};

}  // namespace

extern "C" {

HINSTANCE INTGetLibHandle(LPCSTR name) {
  if (!name || !*name) return 0;
  return LoadLibrary(name);
}

int StrFmtArgs(LPCSTR format, LPSTR buf, int size, const LPCSTR* args, int count) {
  if (!buf || size <= 0) return 0;
  if (!format) {
    buf[0] = 0;
    return 0;
  }
  return Deliver(Format(format, args, count, size_t(size) * 4 + 8), buf, size);
}

int StrGetFmtStrArgs(HINSTANCE module, LPCSTR fallback, UINT formatId, LPSTR buf, int size, const LPCSTR* args,
                     int count) {
  if (!buf || size <= 0) return 0;
  buf[0] = 0;
  char fmt[kMaxFormat];
  const char* format = nullptr;
  if (LoadFormat(module, formatId, fmt)) {
    format = fmt;
  } else if (fallback && IS_INTRESOURCE(fallback)) {
    if (LoadFormat(module, LOWORD(reinterpret_cast<ULONG_PTR>(fallback)), fmt)) format = fmt;
  } else if (fallback) {
    format = fallback;
  }
  if (!format) return 0;
  return StrFmtArgs(format, buf, size, args, count);
}

int StrGetFmtStrEx(HINSTANCE module, LPCSTR fallback, UINT formatId, LPSTR buf, int size, LPCSTR arg1, LPCSTR arg2,
                   LPCSTR arg3, LPCSTR arg4) {
  const LPCSTR args[4] = {arg1, arg2, arg3, arg4};
  return StrGetFmtStrArgs(module, fallback, formatId, buf, size, args, 4);
}

int StrGetFmtStr(HINSTANCE module, UINT formatId, LPSTR buf, int size, LPCSTR arg1, LPCSTR arg2, LPCSTR arg3,
                 LPCSTR arg4) {
  const LPCSTR args[4] = {arg1, arg2, arg3, arg4};
  return StrGetFmtStrArgs(module, nullptr, formatId, buf, size, args, 4);
}

BOOL INTGetLogFont(int number, LOGFONT* out) {
  if (!out || number < 0 || number >= INT_LOGFONT_COUNT) return FALSE;
  const FontDesc& f = kFonts[number];
  LOGFONT lf;
  std::memset(&lf, 0, sizeof lf);
  lf.lfHeight = f.height;
  lf.lfWeight = f.weight;
  lf.lfItalic = f.italic;
  lf.lfPitchAndFamily = f.pitchAndFamily;
  std::strncpy(lf.lfFaceName, f.face, sizeof lf.lfFaceName - 1);
  *out = lf;
  return TRUE;
}

void INTResetForTests() {}

}  // extern "C"
