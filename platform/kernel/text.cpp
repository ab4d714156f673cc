// Text helpers and the truncating wsprintf subset. Case folds ASCII letters only.
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "kernel.h"

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Appends to a fixed buffer, dropping whatever does not fit.
struct Out {
  char* buf;
  size_t cap;  // characters that fit before the terminator
  size_t len = 0;
  void put(char c) {
    if (len < cap) buf[len++] = c;
  }
  void put(const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i) put(s[i]);
  }
  void pad(char c, size_t n) {
    for (size_t i = 0; i < n; ++i) put(c);
  }
};

// Writes a converted field with its width, alignment and fill.
void field(Out& out, const char* text, size_t len, size_t width, bool left, bool zero, bool numeric) {
  size_t fill = width > len ? width - len : 0;
  if (left) {
    out.put(text, len);
    out.pad(' ', fill);
  } else if (zero && numeric) {
    // The sign stays in front of the zeros.
    if (len > 0 && text[0] == '-') {
      out.put('-');
      ++text;
      --len;
    }
    out.pad('0', fill);
    out.put(text, len);
  } else {
    out.pad(' ', fill);
    out.put(text, len);
  }
}

size_t toText(char* tmp, uint32_t v, unsigned base, bool upperCase) {
  const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  char rev[16];
  size_t n = 0;
  do {
    rev[n++] = digits[v % base];
    v /= base;
  } while (v != 0);
  for (size_t i = 0; i < n; ++i) tmp[i] = rev[n - 1 - i];
  return n;
}

}  // namespace

int lstrlen(LPCSTR s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

LPSTR lstrcpy(LPSTR dst, LPCSTR src) {
  if (dst == nullptr) return nullptr;
  if (src == nullptr) src = "";
  std::memmove(dst, src, std::strlen(src) + 1);
  return dst;
}

LPSTR lstrcpyn(LPSTR dst, LPCSTR src, int max) {
  if (dst == nullptr || max <= 0) return dst;
  if (src == nullptr) src = "";
  size_t n = 0;
  while (n + 1 < static_cast<size_t>(max) && src[n] != '\0') ++n;
  std::memmove(dst, src, n);
  dst[n] = '\0';
  return dst;
}

LPSTR lstrcat(LPSTR dst, LPCSTR src) {
  if (dst == nullptr) return nullptr;
  if (src == nullptr) return dst;
  std::memmove(dst + std::strlen(dst), src, std::strlen(src) + 1);
  return dst;
}

int lstrcmp(LPCSTR a, LPCSTR b) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  return sign(std::strcmp(a, b));
}

int lstrcmpi(LPCSTR a, LPCSTR b) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(lower(*a)), y = static_cast<unsigned char>(lower(*b));
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

LPSTR AnsiUpper(LPSTR s) {
  // A pointer whose high word is 0 carries one character in its low byte.
  if (IS_INTRESOURCE(s)) return reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<BYTE>(upper(static_cast<char>(reinterpret_cast<ULONG_PTR>(s))))));
  for (char* p = s; *p; ++p) *p = upper(*p);
  return s;
}

LPSTR AnsiLower(LPSTR s) {
  if (IS_INTRESOURCE(s)) return reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<BYTE>(lower(static_cast<char>(reinterpret_cast<ULONG_PTR>(s))))));
  for (char* p = s; *p; ++p) *p = lower(*p);
  return s;
}

LPSTR CharUpper(LPSTR s) { return AnsiUpper(s); }
LPSTR CharLower(LPSTR s) { return AnsiLower(s); }

BOOL IsCharUpper(CHAR c) { return c >= 'A' && c <= 'Z'; }
BOOL IsCharLower(CHAR c) { return c >= 'a' && c <= 'z'; }
BOOL IsCharAlpha(CHAR c) { return IsCharUpper(c) || IsCharLower(c); }
BOOL IsCharAlphaNumeric(CHAR c) { return IsCharAlpha(c) || (c >= '0' && c <= '9'); }

int QzVFormatN(LPSTR buf, size_t size, LPCSTR fmt, va_list args) {
  if (buf == nullptr || size == 0) return 0;
  Out out{buf, size - 1};
  if (fmt == nullptr) fmt = "";
  for (const char* p = fmt; *p; ++p) {
    if (*p != '%') {
      out.put(*p);
      continue;
    }
    const char* start = p++;
    bool left = false, zero = false;
    for (;; ++p) {
      if (*p == '-')
        left = true;
      else if (*p == '0')
        zero = true;
      else
        break;
    }
    size_t width = 0;
    while (*p >= '0' && *p <= '9') width = width * 10 + static_cast<size_t>(*p++ - '0');
    if (width > WSPRINTF_LIMIT) width = WSPRINTF_LIMIT;
    bool hasPrec = false;
    size_t prec = 0;
    if (*p == '.') {
      hasPrec = true;
      ++p;
      while (*p >= '0' && *p <= '9') prec = prec * 10 + static_cast<size_t>(*p++ - '0');
    }
    // 'l' and 'h' change nothing: LONG and int have the same width here.
    while (*p == 'l' || *p == 'h') ++p;
    char tmp[24];
    switch (*p) {
      case '%':
        out.put('%');
        break;
      case 'c': {
        char c = static_cast<char>(va_arg(args, int));
        field(out, &c, 1, width, left, false, false);
        break;
      }
      case 's': {
        const char* s = va_arg(args, const char*);
        if (s == nullptr) s = "(null)";
        size_t n = hasPrec ? strnlen(s, prec) : std::strlen(s);
        field(out, s, n, width, left, false, false);
        break;
      }
      case 'd':
      case 'i': {
        int32_t v = va_arg(args, int32_t);
        size_t n = 0;
        uint32_t mag = static_cast<uint32_t>(v);
        if (v < 0) {
          tmp[n++] = '-';
          mag = 0u - mag;
        }
        n += toText(tmp + n, mag, 10, false);
        field(out, tmp, n, width, left, zero, true);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        uint32_t v = va_arg(args, uint32_t);
        size_t n = toText(tmp, v, *p == 'u' ? 10 : 16, *p == 'X');
        field(out, tmp, n, width, left, zero, true);
        break;
      }
      case '\0':
        // A lone '%' at the end is written as it stands.
        out.put(start, static_cast<size_t>(p - start));
        --p;
        break;
      default:
        // Not part of the subset: the sequence is copied as written.
        out.put(start, static_cast<size_t>(p - start + 1));
        break;
    }
  }
  buf[out.len] = '\0';
  return static_cast<int>(out.len);
}

int QzFormatN(LPSTR buf, size_t size, LPCSTR fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = QzVFormatN(buf, size, fmt, args);
  va_end(args);
  return n;
}

int wvsprintf(LPSTR buf, LPCSTR fmt, va_list args) { return QzVFormatN(buf, WSPRINTF_LIMIT, fmt, args); }

int wsprintf(LPSTR buf, LPCSTR fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = QzVFormatN(buf, WSPRINTF_LIMIT, fmt, args);
  va_end(args);
  return n;
}
