// Reader and writer of binary dialog templates. This file depends on
// rsrc.h alone: the resource compiler builds it in as well.
#include "rsrc.h"

#include <cstring>

namespace {

constexpr DWORD kSetFont = 0x40;  // DS_SETFONT
constexpr BYTE kOrdinalMark = 0xFF;

struct Atom {
  WORD atom;
  const char* name;
};
constexpr Atom kAtoms[] = {{0x80, "BUTTON"},    {0x81, "EDIT"},      {0x82, "STATIC"},
                           {0x83, "LISTBOX"},   {0x84, "SCROLLBAR"}, {0x85, "COMBOBOX"}};

bool EqualNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// "#123" -> 123; false when the text is no ordinal.
bool OrdinalOf(const std::string& s, WORD& out) {
  if (s.size() < 2 || s.size() > 6 || s[0] != '#') return false;
  DWORD v = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + DWORD(s[i] - '0');
  }
  if (v == 0 || v > 0xFFFF) return false;
  out = WORD(v);
  return true;
}

class Reader {
 public:
  Reader(const BYTE* p, size_t n) : p_(p), n_(n) {}
  bool Ok() const { return ok_; }
  size_t Pos() const { return pos_; }
  DWORD Dword() {
    if (!Need(4)) return 0;
    DWORD v = DWORD(p_[pos_]) | DWORD(p_[pos_ + 1]) << 8 | DWORD(p_[pos_ + 2]) << 16 | DWORD(p_[pos_ + 3]) << 24;
    pos_ += 4;
    return v;
  }
  WORD Word() {
    if (!Need(2)) return 0;
    WORD v = WORD(p_[pos_] | p_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  short Short() { return short(Word()); }
  BYTE Byte() {
    if (!Need(1)) return 0;
    return p_[pos_++];
  }
  BYTE Peek() {
    if (!Need(1)) return 0;
    return p_[pos_];
  }
  std::string Text() {
    std::string s;
    for (;;) {
      if (!Need(1)) return s;
      BYTE c = p_[pos_++];
      if (c == 0) return s;
      s.push_back(char(c));
    }
  }
  // A text or an ordinal; ordinal 0 when it is a text.
  void TextOrOrdinal(std::string& text, WORD& ordinal) {
    ordinal = 0;
    text.clear();
    if (Peek() == kOrdinalMark) {
      ++pos_;
      ordinal = Word();
    } else {
      text = Text();
    }
  }
  void Align4() {
    size_t a = (pos_ + 3) & ~size_t(3);
    if (a > n_) {
      ok_ = false;
      return;
    }
    pos_ = a;
  }
  void Skip(size_t k) {
    if (Need(k)) pos_ += k;
  }

 private:
  bool Need(size_t k) {
    if (!ok_ || n_ - pos_ < k) {
      ok_ = false;
      return false;
    }
    return true;
  }
  const BYTE* p_;
  size_t n_;
  size_t pos_ = 0;
  bool ok_ = true;
};

void PutDword(std::vector<BYTE>& v, DWORD x) {
  for (int i = 0; i < 4; ++i) v.push_back(BYTE(x >> (8 * i)));
}
void PutWord(std::vector<BYTE>& v, WORD x) {
  v.push_back(BYTE(x));
  v.push_back(BYTE(x >> 8));
}
void PutText(std::vector<BYTE>& v, const std::string& s) {
  // A text ends at its first NUL; the stored form cannot hold one inside.
  for (char c : s) {
    if (c == 0) break;
    v.push_back(BYTE(c));
  }
  v.push_back(0);
}
void PutOrdinal(std::vector<BYTE>& v, WORD ord) {
  v.push_back(kOrdinalMark);
  PutWord(v, ord);
}
void PutNameOrOrdinal(std::vector<BYTE>& v, const std::string& s) {
  WORD ord;
  if (OrdinalOf(s, ord))
    PutOrdinal(v, ord);
  else
    PutText(v, s);
}

}  // namespace

bool QzParseDialogTemplate(const void* data, size_t size, QzDialogTemplate& out) {
  if (!data) return false;
  Reader r(static_cast<const BYTE*>(data), size);
  QzDialogTemplate t;
  t.style = r.Dword();
  t.exStyle = r.Dword();
  WORD count = r.Word();
  t.x = r.Short();
  t.y = r.Short();
  t.cx = r.Short();
  t.cy = r.Short();
  WORD ord;
  r.TextOrOrdinal(t.menu, ord);
  if (ord) t.menu = "#" + std::to_string(ord);
  r.TextOrOrdinal(t.className, ord);
  if (ord) t.className = "#" + std::to_string(ord);
  t.title = r.Text();
  if (t.style & kSetFont) {
    t.pointSize = r.Word();
    t.faceName = r.Text();
  }
  if (!r.Ok()) return false;
  t.items.reserve(count);
  for (WORD i = 0; i < count; ++i) {
    r.Align4();
    QzDialogItem it;
    it.style = r.Dword();
    it.exStyle = r.Dword();
    it.x = r.Short();
    it.y = r.Short();
    it.cx = r.Short();
    it.cy = r.Short();
    it.id = r.Word();
    r.TextOrOrdinal(it.className, ord);
    if (ord) {
      it.className.clear();
      for (const Atom& a : kAtoms)
        if (a.atom == ord) it.className = a.name;
      if (it.className.empty()) it.className = "#" + std::to_string(ord);
    }
    r.TextOrOrdinal(it.text, it.textOrdinal);
    WORD extra = r.Word();
    r.Skip(extra);
    if (!r.Ok()) return false;
    t.items.push_back(std::move(it));
  }
  out = std::move(t);
  return true;
}

std::vector<BYTE> QzBuildDialogTemplate(const QzDialogTemplate& t) {
  std::vector<BYTE> v;
  DWORD style = t.style;
  bool font = (style & kSetFont) || !t.faceName.empty() || t.pointSize != 0;
  if (font) style |= kSetFont;
  size_t n = t.items.size() > 0xFFFF ? 0xFFFF : t.items.size();
  PutDword(v, style);
  PutDword(v, t.exStyle);
  PutWord(v, WORD(n));
  PutWord(v, WORD(t.x));
  PutWord(v, WORD(t.y));
  PutWord(v, WORD(t.cx));
  PutWord(v, WORD(t.cy));
  PutNameOrOrdinal(v, t.menu);
  PutNameOrOrdinal(v, t.className);
  PutText(v, t.title);
  if (font) {
    PutWord(v, t.pointSize);
    PutText(v, t.faceName);
  }
  for (size_t i = 0; i < n; ++i) {
    const QzDialogItem& it = t.items[i];
    while (v.size() % 4) v.push_back(0);
    PutDword(v, it.style);
    PutDword(v, it.exStyle);
    PutWord(v, WORD(it.x));
    PutWord(v, WORD(it.y));
    PutWord(v, WORD(it.cx));
    PutWord(v, WORD(it.cy));
    PutWord(v, it.id);
    WORD atom = 0;
    for (const Atom& a : kAtoms)
      if (EqualNoCase(it.className, a.name)) atom = a.atom;
    if (atom)
      PutOrdinal(v, atom);
    else
      PutNameOrOrdinal(v, it.className);
    if (it.textOrdinal)
      PutOrdinal(v, it.textOrdinal);
    else
      PutText(v, it.text);
    PutWord(v, 0);  // no creation data
  }
  return v;
}
