// The resource compiler. See README.md beside this file for the script format.
#include "qzrc.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "rsrc.h"

namespace qzrc {
namespace {

// Limits of the stored forms ------------------------------------------------------
constexpr size_t kMaxStringBytes = 1023;  // string readers keep room for 1024 characters with the terminator
constexpr size_t kMaxFaceName = 31;       // the face-name field of a logical font
constexpr WORD kEndOfList = 0x00FF;
constexpr WORD kNoDefault = 0x00FE;

struct Failure {
  int line;
  std::string message;
};
[[noreturn]] void Fail(int line, const std::string& msg) { throw Failure{line, msg}; }

// Tokens --------------------------------------------------------------------------
struct Token {
  enum Kind { Word, String } kind;
  std::string text;
  std::string key;  // for key=value tokens; empty otherwise
};

struct Line {
  int number = 0;
  std::vector<Token> tokens;
};

bool IsWordChar(char c) {
  return c && !std::isspace(static_cast<unsigned char>(c)) && c != '"' && c != '=';
}

std::string ParseQuoted(const std::string& s, size_t& i, int line) {
  ++i;  // opening quote
  std::string out;
  for (;;) {
    if (i >= s.size()) Fail(line, "unterminated text");
    char c = s[i++];
    if (c == '"') return out;
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (i >= s.size()) Fail(line, "unterminated text");
    char e = s[i++];
    switch (e) {
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case '\\': out.push_back('\\'); break;
      case '"': out.push_back('"'); break;
      case 'x': {
        int v = 0, n = 0;
        while (n < 2 && i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i]))) {
          char h = s[i++];
          v = v * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
          ++n;
        }
        if (n == 0) Fail(line, "\\x needs hex digits");
        if (v == 0) Fail(line, "a text cannot hold a NUL character");
        out.push_back(char(v));
        break;
      }
      default: Fail(line, std::string("unknown escape \\") + e);
    }
  }
}

std::vector<Line> Tokenize(const std::string& script) {
  std::vector<Line> lines;
  std::istringstream in(script);
  std::string s;
  int number = 0;
  while (std::getline(in, s)) {
    ++number;
    if (!s.empty() && s.back() == '\r') s.pop_back();
    Line line;
    line.number = number;
    size_t i = 0;
    while (i < s.size()) {
      char c = s[i];
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++i;
        continue;
      }
      if (c == '#' && line.tokens.empty()) break;  // comment line
      Token t;
      if (c == '"') {
        t.kind = Token::String;
        t.text = ParseQuoted(s, i, number);
      } else if (c == '=') {
        Fail(number, "'=' without a key");
      } else {
        size_t start = i;
        while (i < s.size() && IsWordChar(s[i])) ++i;
        t.kind = Token::Word;
        t.text = s.substr(start, i - start);
        if (i < s.size() && s[i] == '=') {
          ++i;
          t.key = t.text;
          if (i < s.size() && s[i] == '"') {
            t.kind = Token::String;
            t.text = ParseQuoted(s, i, number);
          } else {
            size_t vs = i;
            while (i < s.size() && IsWordChar(s[i])) ++i;
            if (vs == i) Fail(number, "no value after " + t.key + "=");
            t.text = s.substr(vs, i - vs);
          }
        }
      }
      line.tokens.push_back(std::move(t));
    }
    if (!line.tokens.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

// Numbers and named constants -------------------------------------------------------
struct Named {
  const char* name;
  uint32_t value;
};
constexpr Named kNames[] = {
    // VARIANT types
    {"VT_EMPTY", 0}, {"VT_NULL", 1}, {"VT_I2", 2}, {"VT_I4", 3}, {"VT_R4", 4}, {"VT_R8", 5}, {"VT_CY", 6},
    {"VT_DATE", 7}, {"VT_BSTR", 8}, {"VT_DISPATCH", 9}, {"VT_ERROR", 10}, {"VT_BOOL", 11}, {"VT_VARIANT", 12},
    {"VT_UNKNOWN", 13}, {"VT_I1", 16}, {"VT_UI1", 17}, {"VT_UI2", 18}, {"VT_UI4", 19}, {"VT_I8", 20}, {"VT_UI8", 21}, {"VT_INT", 22},
    {"VT_UINT", 23}, {"VT_VOID", 24}, {"VT_ARRAY", 0x2000}, {"VT_BYREF", 0x4000},
    // window styles
    {"WS_OVERLAPPED", 0}, {"WS_POPUP", 0x80000000u}, {"WS_CHILD", 0x40000000u}, {"WS_MINIMIZE", 0x20000000u},
    {"WS_VISIBLE", 0x10000000u}, {"WS_DISABLED", 0x08000000u}, {"WS_CLIPSIBLINGS", 0x04000000u},
    {"WS_CLIPCHILDREN", 0x02000000u}, {"WS_MAXIMIZE", 0x01000000u}, {"WS_CAPTION", 0x00C00000u},
    {"WS_BORDER", 0x00800000u}, {"WS_DLGFRAME", 0x00400000u}, {"WS_VSCROLL", 0x00200000u},
    {"WS_HSCROLL", 0x00100000u}, {"WS_SYSMENU", 0x00080000u}, {"WS_THICKFRAME", 0x00040000u},
    {"WS_GROUP", 0x00020000u}, {"WS_TABSTOP", 0x00010000u}, {"WS_MINIMIZEBOX", 0x00020000u},
    {"WS_MAXIMIZEBOX", 0x00010000u},
    {"WS_EX_DLGMODALFRAME", 0x1}, {"WS_EX_NOPARENTNOTIFY", 0x4}, {"WS_EX_TOPMOST", 0x8},
    {"WS_EX_ACCEPTFILES", 0x10}, {"WS_EX_TRANSPARENT", 0x20}, {"WS_EX_CLIENTEDGE", 0x200},
    // dialog styles
    {"DS_ABSALIGN", 0x01}, {"DS_SYSMODAL", 0x02}, {"DS_LOCALEDIT", 0x20}, {"DS_SETFONT", 0x40},
    {"DS_MODALFRAME", 0x80}, {"DS_NOIDLEMSG", 0x100}, {"DS_SETFOREGROUND", 0x200}, {"DS_CENTER", 0x800},
    // buttons
    {"BS_PUSHBUTTON", 0}, {"BS_DEFPUSHBUTTON", 1}, {"BS_CHECKBOX", 2}, {"BS_AUTOCHECKBOX", 3},
    {"BS_RADIOBUTTON", 4}, {"BS_3STATE", 5}, {"BS_AUTO3STATE", 6}, {"BS_GROUPBOX", 7},
    {"BS_OWNERDRAW", 0xB}, {"BS_AUTORADIOBUTTON", 9}, {"BS_LEFTTEXT", 0x20},
    // edits
    {"ES_LEFT", 0}, {"ES_CENTER", 1}, {"ES_RIGHT", 2}, {"ES_MULTILINE", 4}, {"ES_UPPERCASE", 8},
    {"ES_LOWERCASE", 0x10}, {"ES_PASSWORD", 0x20}, {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80},
    {"ES_NOHIDESEL", 0x100}, {"ES_READONLY", 0x800}, {"ES_WANTRETURN", 0x1000}, {"ES_NUMBER", 0x2000},
    // statics
    {"SS_LEFT", 0}, {"SS_CENTER", 1}, {"SS_RIGHT", 2}, {"SS_ICON", 3}, {"SS_BLACKRECT", 4},
    {"SS_GRAYRECT", 5}, {"SS_WHITERECT", 6}, {"SS_BLACKFRAME", 7}, {"SS_GRAYFRAME", 8},
    {"SS_WHITEFRAME", 9}, {"SS_SIMPLE", 0xB}, {"SS_LEFTNOWORDWRAP", 0xC}, {"SS_NOPREFIX", 0x80},
    // list boxes
    {"LBS_NOTIFY", 1}, {"LBS_SORT", 2}, {"LBS_NOREDRAW", 4}, {"LBS_MULTIPLESEL", 8},
    {"LBS_OWNERDRAWFIXED", 0x10}, {"LBS_OWNERDRAWVARIABLE", 0x20}, {"LBS_HASSTRINGS", 0x40},
    {"LBS_USETABSTOPS", 0x80}, {"LBS_NOINTEGRALHEIGHT", 0x100}, {"LBS_MULTICOLUMN", 0x200},
    {"LBS_WANTKEYBOARDINPUT", 0x400}, {"LBS_EXTENDEDSEL", 0x800}, {"LBS_DISABLENOSCROLL", 0x1000},
    {"LBS_STANDARD", 0x00A00003u},
    // combo boxes
    {"CBS_SIMPLE", 1}, {"CBS_DROPDOWN", 2}, {"CBS_DROPDOWNLIST", 3}, {"CBS_OWNERDRAWFIXED", 0x10},
    {"CBS_AUTOHSCROLL", 0x40}, {"CBS_SORT", 0x100}, {"CBS_HASSTRINGS", 0x200},
    {"CBS_NOINTEGRALHEIGHT", 0x400}, {"CBS_DISABLENOSCROLL", 0x800},
    // scroll bars
    {"SBS_HORZ", 0}, {"SBS_VERT", 1},
};

std::optional<int64_t> ParseInteger(const std::string& s) {
  if (s.empty()) return std::nullopt;
  size_t i = 0;
  bool neg = false;
  if (s[0] == '-' || s[0] == '+') {
    neg = s[0] == '-';
    i = 1;
  }
  if (i >= s.size()) return std::nullopt;
  int base = 10;
  if (s.size() - i > 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
      d = std::tolower(c) - 'a' + 10;
    else
      return std::nullopt;
    v = v * base + d;
    if (v > 0xFFFFFFFFll) return std::nullopt;
  }
  return neg ? -v : v;
}

// An integer, a named constant, or several of them joined by '|'.
int64_t Value(const std::string& text, int line) {
  int64_t result = 0;
  size_t start = 0;
  bool any = false;
  for (;;) {
    size_t bar = text.find('|', start);
    std::string part = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    std::optional<int64_t> v = ParseInteger(part);
    if (!v) {
      for (const Named& n : kNames)
        if (part == n.name) v = n.value;
    }
    if (!v) Fail(line, "not a number: \"" + part + "\"");
    if (any && *v < 0) Fail(line, "negative value in \"" + text + "\"");
    result = any ? (result | *v) : *v;
    any = true;
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return result;
}

// Range-checked integers for fields of a given width.
int64_t Ranged(const std::string& text, int line, int64_t lo, int64_t hi, const char* what) {
  int64_t v = Value(text, line);
  if (v < lo || v > hi)
    Fail(line, std::string(what) + " " + text + " does not fit its field (" + std::to_string(lo) + ".." +
                   std::to_string(hi) + ")");
  return v;
}
WORD Word16(const std::string& t, int line, const char* what) { return WORD(Ranged(t, line, -32768, 0xFFFF, what)); }
DWORD Word32(const std::string& t, int line, const char* what) {
  return DWORD(Ranged(t, line, -2147483648ll, 0xFFFFFFFFll, what));
}
BYTE Byte8(const std::string& t, int line, const char* what) { return BYTE(Ranged(t, line, 0, 0xFF, what)); }

// A decimal pair: integer part and fraction digits, both carrying the sign.
struct DecimalPair {
  int64_t integer = 0, fraction = 0;
};
DecimalPair ParseDecimal(const std::string& text, int line, int bits) {
  size_t i = 0;
  bool neg = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    neg = text[0] == '-';
    i = 1;
  }
  size_t dot = text.find('.', i);
  std::string ip = text.substr(i, dot == std::string::npos ? std::string::npos : dot - i);
  std::string fp = dot == std::string::npos ? "" : text.substr(dot + 1);
  auto digits = [](const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
      if (c < '0' || c > '9') return false;
    return true;
  };
  if (!digits(ip) || (dot != std::string::npos && !digits(fp))) Fail(line, "not a decimal number: \"" + text + "\"");
  if (fp.size() > 1 && fp[0] == '0' && fp.find_first_not_of('0') != std::string::npos)
    Fail(line, "the fraction of " + text + " has leading zeros, which a decimal pair cannot hold");
  const int64_t limit = bits == 16 ? 32767 : 2147483647ll;
  auto number = [&](const std::string& s) {
    if (s.size() > 10) Fail(line, "decimal part of " + text + " does not fit its field");
    int64_t v = std::stoll(s);
    if (v > limit + (neg ? 1 : 0)) Fail(line, "decimal part of " + text + " does not fit its field");
    return v;
  };
  DecimalPair p;
  p.integer = number(ip);
  p.fraction = fp.empty() ? 0 : number(fp);
  if (p.fraction > limit) Fail(line, "fraction of " + text + " does not fit its field");
  if (neg) {
    p.integer = -p.integer;
    p.fraction = -p.fraction;
  }
  return p;
}

// Byte writer ---------------------------------------------------------------------
struct Bytes {
  std::vector<BYTE> v;
  void B(BYTE x) { v.push_back(x); }
  void W(WORD x) {
    v.push_back(BYTE(x));
    v.push_back(BYTE(x >> 8));
  }
  void D(DWORD x) {
    for (int i = 0; i < 4; ++i) v.push_back(BYTE(x >> (8 * i)));
  }
  void T(const std::string& s) {
    v.insert(v.end(), s.begin(), s.end());
    v.push_back(0);
  }
  void Append(const std::vector<BYTE>& o) { v.insert(v.end(), o.begin(), o.end()); }
};

// Arguments of one line: positional words/texts and key=value pairs.
struct Args {
  const Line& line;
  size_t first;
  std::vector<const Token*> positional;
  std::map<std::string, const Token*> keys;
  std::set<std::string> used;

  Args(const Line& l, size_t from) : line(l), first(from) {
    for (size_t i = from; i < l.tokens.size(); ++i) {
      const Token& t = l.tokens[i];
      if (t.key.empty()) {
        positional.push_back(&t);
      } else {
        if (keys.count(t.key)) Fail(l.number, "key " + t.key + " given twice");
        keys[t.key] = &t;
      }
    }
  }
  int N() const { return line.number; }
  size_t Count() const { return positional.size(); }
  const Token& At(size_t i) const {
    if (i >= positional.size()) Fail(line.number, "missing argument");
    return *positional[i];
  }
  std::string Word(size_t i) const {
    const Token& t = At(i);
    if (t.kind != Token::Word) Fail(line.number, "expected a word, found a text");
    return t.text;
  }
  std::string Text(size_t i) const {
    const Token& t = At(i);
    if (t.kind != Token::String) Fail(line.number, "expected a quoted text");
    return t.text;
  }
  const Token* Key(const std::string& k) {
    auto it = keys.find(k);
    if (it == keys.end()) return nullptr;
    used.insert(k);
    return it->second;
  }
  std::string KeyText(const std::string& k, const std::string& def = "") {
    const Token* t = Key(k);
    if (!t) return def;
    if (t->kind != Token::String) Fail(line.number, k + "= needs a quoted text");
    return t->text;
  }
  std::optional<std::string> KeyWord(const std::string& k) {
    const Token* t = Key(k);
    if (!t) return std::nullopt;
    if (t->kind != Token::Word) Fail(line.number, k + "= needs a value, not a text");
    return t->text;
  }
  void Done(size_t maxPositional) {
    if (positional.size() > maxPositional) Fail(line.number, "unexpected \"" + positional[maxPositional]->text + "\"");
    for (auto& [k, t] : keys)
      if (!used.count(k)) Fail(line.number, "unknown key " + k + "=");
  }
};

// Resource names --------------------------------------------------------------------
struct ResName {
  std::string name;
  WORD id = 0;
};
ResName ParseResName(const Token& t, int line) {
  ResName r;
  if (t.kind == Token::String) {
    if (t.text.empty()) Fail(line, "empty resource name");
    if (t.text[0] == '#') Fail(line, "a resource name cannot start with '#'");
    r.name = t.text;
  } else {
    r.id = WORD(Ranged(t.text, line, 1, 0xFFFF, "resource id"));
  }
  return r;
}

// File access -----------------------------------------------------------------------
std::vector<BYTE> ReadFile(const std::string& baseDir, const std::string& rel, int line) {
  if (rel.empty() || rel[0] == '/' || rel.find('\\') != std::string::npos) Fail(line, "file path must be relative: " + rel);
  std::istringstream parts(rel);
  std::string part;
  while (std::getline(parts, part, '/'))
    if (part == "..") Fail(line, "file path leaves the script's folder: " + rel);
  if (baseDir.empty()) Fail(line, "no folder to read files from");
  std::ifstream f(baseDir + "/" + rel, std::ios::binary);
  if (!f) Fail(line, "cannot read " + rel);
  return std::vector<BYTE>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

DWORD GetD(const std::vector<BYTE>& v, size_t at) {
  return DWORD(v[at]) | DWORD(v[at + 1]) << 8 | DWORD(v[at + 2]) << 16 | DWORD(v[at + 3]) << 24;
}
WORD GetW(const std::vector<BYTE>& v, size_t at) { return WORD(v[at] | v[at + 1] << 8); }

// Checks a DIB (info header, colour table, bits) and returns its byte count
// up to the end of the bits; fails the line for anything the loader refuses.
size_t CheckDib(const std::vector<BYTE>& v, size_t at, size_t avail, int line, bool icon, const std::string& what) {
  if (avail < 40 || v.size() < at + 40) Fail(line, what + ": too short for a bitmap header");
  DWORD hs = GetD(v, at);
  if (hs < 40 || hs > avail) Fail(line, what + ": unsupported bitmap header size " + std::to_string(hs));
  LONG w = LONG(GetD(v, at + 4)), h = LONG(GetD(v, at + 8));
  WORD bits = GetW(v, at + 14);
  DWORD comp = GetD(v, at + 16), used = GetD(v, at + 32);
  if (comp != 0) Fail(line, what + ": compressed bitmaps are not supported");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    Fail(line, what + ": unsupported bit count " + std::to_string(bits));
  if (w <= 0 || w > 16384 || h == 0 || h > 32768 || h < -16384) Fail(line, what + ": bad size");
  if (icon && (h < 0 || h % 2)) Fail(line, what + ": bad icon image height");
  DWORD colours = bits <= 8 ? (used ? used : (1u << bits)) : used;
  if (bits <= 8 && used > (1u << bits)) Fail(line, what + ": more colours than the bit count allows");
  if (colours > 256) Fail(line, what + ": colour table too large");
  size_t stride = (size_t(w) * bits + 31) / 32 * 4;
  size_t rows = size_t(h < 0 ? -h : h);
  size_t need = hs + colours * 4 + stride * (icon ? rows / 2 : rows);
  if (icon) need += (size_t(w) + 31) / 32 * 4 * (rows / 2);
  if (need > avail) Fail(line, what + ": image data runs past its end");
  return need;
}

// Script compiler -------------------------------------------------------------------
class Compiler {
 public:
  Compiler(const std::string& baseDir, std::vector<Resource>& out) : base_(baseDir), out_(out) {}

  void Run(const std::vector<Line>& lines) {
    lines_ = &lines;
    while (pos_ < lines.size()) {
      const Line& l = lines[pos_++];
      const std::string& kw = l.tokens[0].text;
      if (l.tokens[0].kind != Token::Word) Fail(l.number, "expected a statement");
      if (kw == "stringtable") StringTable(l);
      else if (kw == "dialog") Dialog(l);
      else if (kw == "rcdata") RcData(l);
      else if (kw == "members") Members(l);
      else if (kw == "bitmap") Image(l, Kind::Bitmap);
      else if (kw == "icon") Image(l, Kind::Icon);
      else if (kw == "cursor") Image(l, Kind::Cursor);
      else if (kw == "typelib") TypeLib(l);
      else Fail(l.number, "unknown statement \"" + kw + "\"");
    }
    FlushStrings();
  }

 private:
  enum class Kind { Bitmap, Icon, Cursor };

  // The lines of a block up to its "end".
  std::vector<const Line*> Block(const Line& head) {
    std::vector<const Line*> body;
    while (pos_ < lines_->size()) {
      const Line& l = (*lines_)[pos_++];
      if (l.tokens.size() == 1 && l.tokens[0].kind == Token::Word && l.tokens[0].text == "end") return body;
      body.push_back(&l);
    }
    Fail(head.number, "block has no \"end\"");
  }

  void Add(const std::string& typeName, WORD typeId, const ResName& n, std::vector<BYTE> data, int line) {
    for (const Resource& r : out_)
      if (r.typeName == typeName && r.typeId == typeId && r.name == n.name && r.id == n.id)
        Fail(line, "resource defined twice (first on line " + std::to_string(r.line) + ")");
    Resource r;
    r.typeName = typeName;
    r.typeId = typeId;
    r.name = n.name;
    r.id = n.id;
    r.data = std::move(data);
    r.line = line;
    out_.push_back(std::move(r));
  }

  // stringtable ------------------------------------------------------------------------
  void StringTable(const Line& head) {
    Args(head, 1).Done(0);
    for (const Line* l : Block(head)) {
      Args a(*l, 0);
      WORD id = WORD(Ranged(a.Word(0), l->number, 0, 0xFFFF, "string id"));
      std::string text = a.Text(1);
      a.Done(2);
      if (text.size() > kMaxStringBytes)
        Fail(l->number, "string " + std::to_string(id) + " is longer than its field (" +
                            std::to_string(kMaxStringBytes) + " bytes)");
      if (strings_.count(id))
        Fail(l->number, "string " + std::to_string(id) + " defined twice (first on line " +
                            std::to_string(stringLines_[id]) + ")");
      strings_[id] = text;
      stringLines_[id] = l->number;
    }
  }

  void FlushStrings() {
    std::map<WORD, std::vector<const std::string*>> blocks;
    for (auto& [id, text] : strings_) {
      auto& b = blocks[WORD(id >> 4)];
      b.resize(16, nullptr);
      b[id & 15] = &text;
    }
    for (auto& [block, slots] : blocks) {
      Bytes b;
      for (const std::string* s : slots) {
        b.W(WORD(s ? s->size() : 0));
        if (s) b.v.insert(b.v.end(), s->begin(), s->end());
      }
      int line = 0;
      for (int i = 0; i < 16 && !line; ++i)
        if (slots[i]) line = stringLines_[WORD(block << 4 | i)];
      ResName n;
      n.id = WORD(block + 1);
      Add("", 6, n, std::move(b.v), line);
    }
  }

  // dialog ----------------------------------------------------------------------------
  struct ControlKind {
    const char* name;
    const char* cls;
    DWORD style;
  };
  static constexpr DWORD kChild = 0x50000000u;  // WS_CHILD | WS_VISIBLE
  static constexpr DWORD kTab = 0x00010000u;
  static constexpr ControlKind kControls[] = {
      {"button", "BUTTON", kChild | kTab | 0x0},
      {"defbutton", "BUTTON", kChild | kTab | 0x1},
      {"checkbox", "BUTTON", kChild | kTab | 0x3},
      {"radio", "BUTTON", kChild | 0x9},
      {"groupbox", "BUTTON", kChild | 0x7},
      {"static", "STATIC", kChild | 0x0},
      {"edit", "EDIT", kChild | kTab | 0x00800000u | 0x80},
      {"listbox", "LISTBOX", kChild | kTab | 0x00800000u | 0x00200000u | 0x1},
      {"combobox", "COMBOBOX", kChild | kTab | 0x00200000u | 0x3},
      {"scrollbar", "SCROLLBAR", kChild | 0x0},
      {"custom", nullptr, kChild | kTab},
  };

  short Coord(const Args& a, size_t i) { return short(Ranged(a.Word(i), a.N(), -32768, 32767, "coordinate")); }

  void Dialog(const Line& head) {
    Args h(head, 1);
    ResName name = ParseResName(h.At(0), head.number);
    QzDialogTemplate t;
    t.x = Coord(h, 1);
    t.y = Coord(h, 2);
    t.cx = Coord(h, 3);
    t.cy = Coord(h, 4);
    h.Done(5);
    t.style = 0x80000000u | 0x00C00000u | 0x00080000u | 0x80;  // popup, caption, system menu, modal frame
    for (const Line* l : Block(head)) {
      Args a(*l, 1);
      const std::string& kw = l->tokens[0].text;
      int n = l->number;
      if (kw == "title") {
        t.title = a.Text(0);
        a.Done(1);
      } else if (kw == "style") {
        t.style = Word32(a.Word(0), n, "style");
        a.Done(1);
      } else if (kw == "exstyle") {
        t.exStyle = Word32(a.Word(0), n, "extended style");
        a.Done(1);
      } else if (kw == "font") {
        t.pointSize = WORD(Ranged(a.Word(0), n, 1, 0xFFFF, "point size"));
        t.faceName = a.Text(1);
        a.Done(2);
        if (t.faceName.empty()) Fail(n, "font needs a face name");
        if (t.faceName.size() > kMaxFaceName)
          Fail(n, "face name is longer than its field (" + std::to_string(kMaxFaceName) + " characters)");
        t.style |= 0x40;
      } else if (kw == "menu" || kw == "class") {
        const Token& v = a.At(0);
        std::string s = v.kind == Token::String ? v.text
                                                : "#" + std::to_string(Ranged(v.text, n, 1, 0xFFFF, kw.c_str()));
        if (v.kind == Token::String && (s.empty() || s[0] == '#')) Fail(n, kw + " name must not be empty or start with '#'");
        (kw == "menu" ? t.menu : t.className) = s;
        a.Done(1);
      } else if (kw == "control") {
        t.items.push_back(Control(a));
        if (t.items.size() > 0xFFFF) Fail(n, "too many controls");
      } else {
        Fail(n, "unknown dialog entry \"" + kw + "\"");
      }
    }
    if (t.pointSize && t.faceName.empty()) Fail(head.number, "font needs a face name");
    Add("", 5, name, QzBuildDialogTemplate(t), head.number);
  }

  QzDialogItem Control(Args& a) {
    int n = a.N();
    std::string kind = a.Word(0);
    const ControlKind* ck = nullptr;
    for (const ControlKind& k : kControls)
      if (kind == k.name) ck = &k;
    if (!ck) Fail(n, "unknown control kind \"" + kind + "\"");
    QzDialogItem it;
    it.id = WORD(Ranged(a.Word(1), n, -1, 0xFFFF, "control id"));
    it.x = Coord(a, 2);
    it.y = Coord(a, 3);
    it.cx = Coord(a, 4);
    it.cy = Coord(a, 5);
    it.style = ck->style;
    if (ck->cls) {
      it.className = ck->cls;
      if (a.Key("class")) Fail(n, "class= is only for custom controls");
    } else {
      it.className = a.KeyText("class");
      if (it.className.empty() || it.className[0] == '#') Fail(n, "a custom control needs class=\"NAME\"");
    }
    it.text = a.KeyText("text");
    if (auto icon = a.KeyWord("icon")) {
      if (!it.text.empty()) Fail(n, "a control has either text= or icon=");
      it.textOrdinal = WORD(Ranged(*icon, n, 1, 0xFFFF, "icon id"));
      if (kind == "static") it.style |= 0x3;  // SS_ICON
    }
    if (!it.text.empty() && it.text[0] == '#') Fail(n, "a control text cannot start with '#'; use icon=");
    if (auto s = a.KeyWord("style")) it.style |= Word32(*s, n, "style");
    if (auto s = a.KeyWord("notstyle")) it.style &= ~Word32(*s, n, "style");
    if (auto s = a.KeyWord("exstyle")) it.exStyle = Word32(*s, n, "extended style");
    a.Done(6);
    return it;
  }

  // rcdata -----------------------------------------------------------------------------
  void RcData(const Line& head) {
    Args h(head, 1);
    ResName name = ParseResName(h.At(0), head.number);
    h.Done(1);
    Bytes b;
    for (const Line* l : Block(head)) {
      Args a(*l, 1);
      const std::string& kw = l->tokens[0].text;
      int n = l->number;
      if (kw == "bytes" || kw == "word" || kw == "dword") {
        if (!a.Count()) Fail(n, kw + " needs values");
        for (size_t i = 0; i < a.Count(); ++i) {
          std::string v = a.Word(i);
          if (kw == "bytes") b.B(BYTE(Ranged(v, n, -128, 0xFF, "byte")));
          else if (kw == "word") b.W(Word16(v, n, "word"));
          else b.D(Word32(v, n, "dword"));
        }
      } else if (kw == "text" || kw == "chars") {
        for (size_t i = 0; i < a.Count(); ++i) {
          std::string s = a.Text(i);
          if (kw == "text") b.T(s);
          else b.v.insert(b.v.end(), s.begin(), s.end());
        }
      } else if (kw == "file") {
        b.Append(ReadFile(base_, a.Text(0), n));
      } else {
        Fail(n, "unknown rcdata entry \"" + kw + "\"");
      }
      a.Done(a.Count());
    }
    Add("", 10, name, std::move(b.v), head.number);
  }

  // typelib ---------------------------------------------------------------------------
  static GUID ParseGuid(const std::string& t, int line) {
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    auto bad = [&]() { Fail(line, "not a GUID: \"" + t + "\" (write {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX})"); };
    if (t.size() != 38 || t.front() != '{' || t.back() != '}') bad();
    for (size_t i = 1; i < 37; ++i) {
      bool dash = i == 9 || i == 14 || i == 19 || i == 24;
      if (dash ? t[i] != '-' : !std::isxdigit(static_cast<unsigned char>(t[i]))) bad();
    }
    auto hex = [&](size_t at, size_t len) { return std::stoul(t.substr(at, len), nullptr, 16); };
    GUID g;
    g.Data1 = DWORD(hex(1, 8));
    g.Data2 = WORD(hex(10, 4));
    g.Data3 = WORD(hex(15, 4));
    g.Data4[0] = BYTE(hex(20, 2));
    g.Data4[1] = BYTE(hex(22, 2));
    for (int i = 0; i < 6; ++i) g.Data4[2 + i] = BYTE(hex(25 + 2 * size_t(i), 2));
    return g;
  }

  static WORD InvokeKindOf(const std::string& w) {
    if (w == "method") return 1;
    if (w == "propget") return 2;
    if (w == "propput") return 4;
    if (w == "propputref") return 8;
    return 0;
  }

  void TypeLib(const Line& head) {
    Args h(head, 1);
    ResName name = ParseResName(h.At(0), head.number);
    if (h.Count() > 1 && h.At(1).kind == Token::Word && h.At(1).text == "file")
      Fail(head.number, "a type library is written as a table in the script, not read from a file");
    QzTypeLibTable table;
    table.libid = ParseGuid(h.Word(1), head.number);
    h.Done(2);
    std::string why;
    QzTypeLibInterface* itf = nullptr;
    QzTypeLibMember member;
    int memberLine = 0;
    auto finishMember = [&]() {
      if (!memberLine) return;
      if (!QzTypeLibCheckMember(*itf, member, &why)) Fail(memberLine, why);
      itf->members.push_back(std::move(member));
      member = QzTypeLibMember();
      memberLine = 0;
    };
    for (const Line* l : Block(head)) {
      Args a(*l, 1);
      const std::string& kw = l->tokens[0].text;
      int n = l->number;
      if (l->tokens[0].kind != Token::Word) Fail(n, "expected a type-library entry");
      if (kw == "interface") {
        finishMember();
        QzTypeLibInterface next;
        next.iid = ParseGuid(a.Word(0), n);
        next.name = a.Text(1);
        a.Done(2);
        if (!QzTypeLibCheckInterface(table, next, &why)) Fail(n, why);
        table.interfaces.push_back(std::move(next));
        itf = &table.interfaces.back();
      } else if (WORD kind = InvokeKindOf(kw)) {
        finishMember();
        if (!itf) Fail(n, "a member needs an interface line first");
        member.invokeKind = kind;
        member.id = LONG(Word32(a.Word(0), n, "member id"));
        member.name = a.Text(1);
        if (auto r = a.KeyWord("ret")) member.returnType = Word16(*r, n, "return type");
        a.Done(2);
        memberLine = n;
      } else if (kw == "param") {
        if (!memberLine) Fail(n, "param belongs right after a member (method, propget, propput, propputref)");
        QzTypeLibParam p;
        p.vt = Word16(a.Word(0), n, "parameter type");
        p.name = a.Text(1);
        if (a.Count() > 2) {
          if (a.Word(2) != "optional") Fail(n, "param takes: param TYPE \"name\" [optional]");
          p.optional = true;
        }
        a.Done(3);
        member.params.push_back(std::move(p));
        // Each parameter is checked as it comes, so a fault names its own line.
        // The rules on the new value of a put wait for the member's end.
        QzTypeLibMember partial = member;
        if (partial.invokeKind == 4 || partial.invokeKind == 8) {
          partial.invokeKind = 1;
          for (QzTypeLibParam& q : partial.params) q.optional = false;
        }
        partial.returnType = 0;
        if (!QzTypeLibCheckMember(QzTypeLibInterface(), partial, &why)) Fail(n, why);
      } else {
        Fail(n, "unknown type-library entry \"" + kw + "\"");
      }
    }
    finishMember();
    Add("TYPELIB", 0, name, QzBuildTypeLibResource(table), head.number);
  }

  // members ----------------------------------------------------------------------------
  struct Ddx {
    DWORD member;
    WORD type, control, flags;
  };
  struct Member {
    int line = 0;
    WORD kind = 0;
    bool stock = false;
    bool validationSeen = false;
    bool extensionsSeen = false;
    Bytes head;     // header and kind part, parameters excluded
    std::vector<std::pair<WORD, std::string>> params;
    Bytes ext;      // extension records
    // an inspector record waiting for its exchange records
    bool inspectorOpen = false;
    WORD inspTemplate = 0;
    DWORD inspHelp = 0;
    std::vector<Ddx> ddx;
  };

  static WORD KindOf(const std::string& w) {
    if (w == "property") return 1;
    if (w == "method") return 2;
    if (w == "event") return 4;
    return 0;
  }

  void CloseInspector(Member& m) {
    if (!m.inspectorOpen) return;
    m.ext.W(0x0304);
    m.ext.W(m.inspTemplate);
    m.ext.D(m.inspHelp);
    m.ext.W(WORD(m.ddx.size()));
    for (const Ddx& d : m.ddx) {
      m.ext.D(d.member);
      m.ext.W(d.type);
      m.ext.W(d.control);
      m.ext.W(d.flags);
    }
    m.inspectorOpen = false;
    m.ddx.clear();
  }

  void FinishMember(Member& m, Bytes& out) {
    CloseInspector(m);
    out.Append(m.head.v);
    if (m.kind == 2 && !m.stock) {
      out.W(WORD(m.params.size()));
      for (auto& [type, name] : m.params) {
        out.W(type);
        out.T(name);
      }
    }
    out.Append(m.ext.v);
  }

  Member Header(Args& a, bool stock) {
    int n = a.N();
    size_t k = 0;
    Member m;
    m.line = n;
    m.stock = stock;
    m.kind = KindOf(a.Word(k));
    if (!m.kind) Fail(n, "unknown member kind \"" + a.Word(k) + "\"");
    DWORD id = Word32(a.Word(k + 1), n, "member id");
    WORD flags = 0;
    if (auto f = a.KeyWord("flags")) flags = Word16(*f, n, "flags");
    if (stock) {
      a.Done(k + 2);
      m.head.W(WORD(0x8000 | 0x0100 | m.kind));  // record type 1 keeps the word a header
      m.head.W(flags);
      m.head.D(id);
      return m;
    }
    std::optional<std::string> ext = a.KeyWord("extid");
    WORD record = ext ? 6 : 1;
    if (auto r = a.KeyWord("record")) {
      record = WORD(Ranged(*r, n, 0, 0x7F, "record type"));
      if (record != 1 && record != 4 && record != 5 && record != 6)
        Fail(n, "record type " + *r + " is not one of 1, 4, 5, 6");
    }
    if (ext && record != 6) Fail(n, "extid= needs record type 6");
    WORD words[3] = {0, 0, 0};
    if (auto w = a.KeyWord("words")) {
      std::vector<std::string> parts;
      std::stringstream ss(*w);
      std::string p;
      while (std::getline(ss, p, ',')) parts.push_back(p);
      if (parts.size() != 3) Fail(n, "words= takes three values: words=A,B,C");
      for (int i = 0; i < 3; ++i) words[i] = Word16(parts[i], n, "word");
    }
    m.head.W(WORD(record << 8 | m.kind));
    m.head.W(flags);
    m.head.D(id);
    if (record == 6) m.head.D(ext ? Word32(*ext, n, "external id") : 0);
    for (WORD w : words) m.head.W(w);
    if (m.kind == 4) {
      for (const char* key : {"name", "second", "third"})
        if (a.Key(key)) Fail(n, "an event record holds no texts; its name comes from the stock event table");
      a.Done(k + 2);
      return m;
    }
    m.head.T(a.KeyText("name"));
    m.head.T(a.KeyText("second"));
    m.head.T(a.KeyText("third"));
    if (m.kind == 1) {
      auto vk = a.KeyWord("valuekind");
      auto vt = a.KeyWord("vt");
      auto grp = a.KeyWord("group");
      auto vf = a.KeyWord("vflags");
      m.head.W(vk ? Byte8(*vk, n, "value kind") : 0);
      m.head.W(vt ? Word16(*vt, n, "VARIANT type") : 0);
      m.head.W(grp ? Byte8(*grp, n, "group") : 0);
      m.head.D(vf ? Word32(*vf, n, "validation flags") : 0);
    } else {
      auto ret = a.KeyWord("ret");
      auto f2 = a.KeyWord("f2");
      auto f3 = a.KeyWord("f3");
      m.head.W(ret ? Word16(*ret, n, "return type") : 0);
      m.head.W(f2 ? Word16(*f2, n, "field") : 0);
      m.head.W(f3 ? Word16(*f3, n, "field") : 0);
    }
    a.Done(k + 2);
    return m;
  }

  void DefaultValue(Member& m, Args& a) {
    int n = a.N();
    WORD sub = 1;
    if (auto s = a.KeyWord("sub")) sub = WORD(Ranged(*s, n, 0, 0xFF, "default sub-kind"));
    if (sub != 1 && sub != 2 && sub != 4) Fail(n, "default sub-kind " + std::to_string(sub) + " is not 1, 2 or 4");
    WORD flags = 0;
    if (auto f = a.KeyWord("flags")) flags = Word16(*f, n, "value flags");
    m.ext.W(WORD(0x0200 | sub));
    m.ext.W(flags);
    if (sub != 1) {
      auto w = a.KeyWord("word");
      if (!w) Fail(n, "a default of sub-kind 2 or 4 needs word=");
      m.ext.W(Word16(*w, n, "word"));
      a.Done(0);
      return;
    }
    BYTE kind = 0, options = 0;
    if (auto k = a.KeyWord("kind")) kind = Byte8(*k, n, "value kind");
    if (auto o = a.KeyWord("options")) options = Byte8(*o, n, "write options");
    auto vtText = a.KeyWord("vt");
    if (!vtText) Fail(n, "default needs vt=");
    WORD vt = Word16(*vtText, n, "VARIANT type");
    m.ext.W(WORD(kind | options << 8));
    m.ext.W(vt);
    const Token* value = a.Key("value");
    auto need = [&](bool text) -> const std::string& {
      if (!value) Fail(n, "default needs value=");
      if (text != (value->kind == Token::String))
        Fail(n, text ? "value= needs a quoted text for VT_BSTR" : "value= needs a number");
      return value->text;
    };
    switch (vt) {
      case 2: m.ext.W(WORD(Ranged(need(false), n, -32768, 32767, "VT_I2 value"))); break;
      case 3: m.ext.D(DWORD(Ranged(need(false), n, -2147483648ll, 2147483647ll, "VT_I4 value"))); break;
      case 4: {
        DecimalPair p = ParseDecimal(need(false), n, 16);
        m.ext.W(WORD(p.fraction));
        m.ext.W(WORD(p.integer));
        break;
      }
      case 5: {
        DecimalPair p = ParseDecimal(need(false), n, 32);
        m.ext.D(DWORD(p.integer));
        m.ext.D(DWORD(p.fraction));
        break;
      }
      case 8: m.ext.T(need(true)); break;
      case 11: {
        const std::string& v = need(false);
        WORD w = v == "true" ? 0xFFFF : v == "false" ? 0 : Word16(v, n, "VT_BOOL value");
        m.ext.W(w);
        break;
      }
      default:
        if (value) Fail(n, "a default of VARIANT type " + std::to_string(vt) + " holds no value");
    }
    a.Done(0);
  }

  void PutDecimalRecord(Member& m, WORD word, const std::string& text, int n) {
    DecimalPair p = ParseDecimal(text, n, 32);
    m.ext.W(word);
    m.ext.D(DWORD(p.integer));
    m.ext.D(DWORD(p.fraction));
  }

  void Extension(Member& m, const Line& l) {
    Args a(l, 1);
    int n = l.number;
    const std::string& kw = l.tokens[0].text;
    if (kw == "param") {
      if (m.kind != 2 || m.stock) Fail(n, "param belongs to a method record");
      if (m.extensionsSeen) Fail(n, "param must come before the member's other entries");
      WORD type = Word16(a.Word(0), n, "parameter type");
      m.params.emplace_back(type, a.Text(1));
      if (m.params.size() > 0xFFFF) Fail(n, "too many parameters");
      a.Done(2);
      return;
    }
    if (kw == "ddx") {
      if (!m.inspectorOpen) Fail(n, "ddx belongs right after an inspector entry");
      Ddx d{Word32(a.Word(0), n, "member id"), Word16(a.Word(1), n, "control type"), Word16(a.Word(2), n, "control id"),
            Word16(a.Word(3), n, "flags")};
      m.ddx.push_back(d);
      if (m.ddx.size() > 0xFFFF) Fail(n, "too many exchange records");
      a.Done(4);
      return;
    }
    CloseInspector(m);
    m.extensionsSeen = true;
    static const std::set<std::string> kValidation = {"strings", "inspector", "filedialog", "min", "max",
                                                      "enumbase", "maxlen"};
    bool validation = kValidation.count(kw) > 0;
    if ((validation || kw == "vflags") && m.kind != 1)
      Fail(n, kw + " belongs to property records only");
    if (kw == "nodefault") {
      m.ext.W(kNoDefault);
      a.Done(0);
    } else if (kw == "default") {
      DefaultValue(m, a);
    } else if (kw == "vflags") {
      if (m.validationSeen)
        Fail(n, "vflags must come before the member's validation records (inside a run it reads as a bare word)");
      m.ext.W(0x0306);
      m.ext.D(Word32(a.Word(0), n, "validation flags"));
      a.Done(1);
    } else if (kw == "strings") {
      m.ext.W(0x0301);
      m.ext.W(WORD(a.Count()));
      if (a.Count() > 0xFFFF) Fail(n, "too many strings");
      for (size_t i = 0; i < a.Count(); ++i) m.ext.T(a.Text(i));
      a.Done(a.Count());
    } else if (kw == "inspector") {
      auto t = a.KeyWord("template");
      if (!t) Fail(n, "inspector needs template=");
      m.inspTemplate = Word16(*t, n, "template id");
      auto h = a.KeyWord("help");
      m.inspHelp = h ? Word32(*h, n, "help context") : 0;
      m.inspectorOpen = true;
      a.Done(0);
    } else if (kw == "filedialog") {
      auto f = a.KeyWord("flags");
      auto h = a.KeyWord("help");
      m.ext.W(0x0305);
      m.ext.D(f ? Word32(*f, n, "file-dialog flags") : 0);
      m.ext.D(h ? Word32(*h, n, "help context") : 0);
      a.Done(0);
    } else if (kw == "min" || kw == "max") {
      PutDecimalRecord(m, kw == "min" ? 0x0307 : 0x0308, a.Word(0), n);
      a.Done(1);
    } else if (kw == "enumbase") {
      m.ext.W(0x0309);
      m.ext.W(WORD(Ranged(a.Word(0), n, -32768, 32767, "enumeration base")));
      a.Done(1);
    } else if (kw == "maxlen") {
      m.ext.W(0x030A);
      m.ext.D(Word32(a.Word(0), n, "maximum length"));
      a.Done(1);
    } else {
      Fail(n, "unknown member entry \"" + kw + "\"");
    }
    if (validation) m.validationSeen = true;
  }

  void Members(const Line& head) {
    Args h(head, 1);
    ResName name = ParseResName(h.At(0), head.number);
    bool counted = false;
    if (h.Count() > 1) {
      if (h.Word(1) != "count") Fail(head.number, "members takes: members ID [count]");
      counted = true;
    }
    h.Done(2);
    Bytes list;
    std::optional<Member> cur;
    size_t count = 0;
    for (const Line* l : Block(head)) {
      const std::string& kw = l->tokens[0].text;
      bool stock = kw == "stock";
      if (stock || KindOf(kw)) {
        if (cur) FinishMember(*cur, list);
        Args a(*l, stock ? 1 : 0);
        cur = Header(a, stock);
        ++count;
        continue;
      }
      if (!cur) Fail(l->number, "a member entry needs a member first (property, method, event or stock)");
      Extension(*cur, *l);
    }
    if (cur) FinishMember(*cur, list);
    list.W(kEndOfList);
    Bytes out;
    if (counted) {
      if (count > 0xFFFF) Fail(head.number, "too many members");
      out.W(WORD(count));
    }
    out.Append(list.v);
    Add("", 10, name, std::move(out.v), head.number);
  }

  // images ----------------------------------------------------------------------------
  void Image(const Line& head, Kind kind) {
    Args a(head, 1);
    ResName name = ParseResName(a.At(0), head.number);
    std::string how = a.Word(1);
    if (how == "file") {
      std::string path = a.Text(2);
      a.Done(3);
      std::vector<BYTE> file = ReadFile(base_, path, head.number);
      if (kind == Kind::Bitmap) Add("", 2, name, FromBmp(file, head.number, path), head.number);
      else FromIconFile(file, kind, name, head.number, path);
      return;
    }
    if (how != "draw") Fail(head.number, "expected file or draw");
    LONG w = LONG(Ranged(a.Word(2), head.number, 1, 256, "width"));
    LONG h = LONG(Ranged(a.Word(3), head.number, 1, 256, "height"));
    WORD bpp = 0;
    if (auto b = a.KeyWord("bpp")) {
      bpp = WORD(Value(*b, head.number));
      if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) Fail(head.number, "bpp must be 1, 4, 8 or 24");
    }
    LONG hotX = 0, hotY = 0;
    if (auto hs = a.KeyWord("hotspot")) {
      if (kind != Kind::Cursor) Fail(head.number, "hotspot= is for cursors");
      size_t c = hs->find(',');
      if (c == std::string::npos) Fail(head.number, "hotspot=X,Y");
      hotX = LONG(Ranged(hs->substr(0, c), head.number, 0, w - 1, "hotspot x"));
      hotY = LONG(Ranged(hs->substr(c + 1), head.number, 0, h - 1, "hotspot y"));
    }
    a.Done(4);
    Drawing d = Draw(head, w, h, kind != Kind::Bitmap);
    if (!bpp) {
      size_t colours = d.palette.size();
      bpp = colours <= 2 ? 1 : colours <= 16 ? 4 : colours <= 256 ? 8 : 24;
    } else if (bpp <= 8 && d.palette.size() > (size_t(1) << bpp)) {
      Fail(head.number, "more colours than bpp=" + std::to_string(bpp) + " can hold");
    }
    std::vector<BYTE> dib = DrawnDib(d, bpp, kind != Kind::Bitmap);
    if (kind == Kind::Bitmap) {
      Add("", 2, name, std::move(dib), head.number);
      return;
    }
    IconImage one{BYTE(w), BYTE(h), bpp, std::move(dib), WORD(hotX), WORD(hotY), WORD(w), WORD(h)};
    AddIconGroup(kind, name, {std::move(one)}, head.number);
  }

  struct Drawing {
    LONG w, h;
    std::vector<DWORD> palette;         // colours in order of first definition
    std::vector<int> pixels;            // palette index, -1 transparent; top row first
  };

  Drawing Draw(const Line& head, LONG w, LONG h, bool allowTransparent) {
    Drawing d{w, h, {}, {}};
    std::map<char, int> colours;
    for (const Line* l : Block(head)) {
      Args a(*l, 1);
      const std::string& kw = l->tokens[0].text;
      int n = l->number;
      if (kw == "color") {
        const Token& c = a.At(0);
        if (c.text.size() != 1) Fail(n, "a colour is named by one character");
        if (colours.count(c.text[0])) Fail(n, "colour '" + c.text + "' defined twice");
        std::string v = a.Word(1);
        if (v == "none") {
          if (!allowTransparent) Fail(n, "a bitmap has no transparent colour");
          colours[c.text[0]] = -1;
        } else {
          if (v.size() != 6 || v.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            Fail(n, "colour must be RRGGBB");
          DWORD rgb = DWORD(std::stoul(v, nullptr, 16));
          int index = -1;
          for (size_t i = 0; i < d.palette.size(); ++i)
            if (d.palette[i] == rgb) index = int(i);
          if (index < 0) {
            index = int(d.palette.size());
            d.palette.push_back(rgb);
          }
          colours[c.text[0]] = index;
        }
        a.Done(2);
      } else if (kw == "row") {
        std::string r = a.Text(0);
        a.Done(1);
        if (LONG(r.size()) != w) Fail(n, "row has " + std::to_string(r.size()) + " pixels, the image is " + std::to_string(w) + " wide");
        if (LONG(d.pixels.size()) >= w * h) Fail(n, "more rows than the image is high");
        for (char c : r) {
          auto it = colours.find(c);
          if (it == colours.end()) Fail(n, std::string("unknown colour '") + c + "'");
          d.pixels.push_back(it->second);
        }
      } else {
        Fail(n, "unknown drawing entry \"" + kw + "\"");
      }
    }
    if (LONG(d.pixels.size()) != w * h) Fail(head.number, "the drawing has fewer rows than the image is high");
    // Transparent pixels are stored as black under the mask.
    bool transparent = false;
    for (int p : d.pixels) transparent |= p < 0;
    if (transparent) {
      int black = -1;
      for (size_t i = 0; i < d.palette.size(); ++i)
        if (d.palette[i] == 0) black = int(i);
      if (black < 0) {
        black = int(d.palette.size());
        d.palette.push_back(0);
      }
      for (int& p : d.pixels)
        if (p < 0) p = -1 - black - 1;  // keep "transparent" and remember black: -(black+2)
    }
    if (d.palette.empty()) d.palette.push_back(0);
    return d;
  }

  static std::vector<BYTE> DrawnDib(const Drawing& d, WORD bpp, bool icon) {
    size_t stride = (size_t(d.w) * bpp + 31) / 32 * 4;
    size_t maskStride = (size_t(d.w) + 31) / 32 * 4;
    DWORD tableSize = bpp <= 8 ? (1u << bpp) : 0;
    Bytes b;
    b.D(40);
    b.D(DWORD(d.w));
    b.D(DWORD(icon ? d.h * 2 : d.h));
    b.W(1);
    b.W(bpp);
    b.D(0);
    b.D(DWORD(stride * d.h + (icon ? maskStride * d.h : 0)));
    b.D(0);
    b.D(0);
    b.D(0);
    b.D(0);
    for (DWORD i = 0; i < tableSize; ++i) {
      DWORD c = i < d.palette.size() ? d.palette[i] : 0;
      b.B(BYTE(c));
      b.B(BYTE(c >> 8));
      b.B(BYTE(c >> 16));
      b.B(0);
    }
    auto indexOf = [](int p) { return p >= 0 ? p : -p - 2; };
    for (LONG y = d.h - 1; y >= 0; --y) {  // bottom row first
      std::vector<BYTE> row(stride, 0);
      for (LONG x = 0; x < d.w; ++x) {
        int index = indexOf(d.pixels[size_t(y) * d.w + x]);
        if (bpp == 24) {
          DWORD c = d.pixels[size_t(y) * d.w + x] >= 0 ? d.palette[index] : 0;
          row[x * 3] = BYTE(c);
          row[x * 3 + 1] = BYTE(c >> 8);
          row[x * 3 + 2] = BYTE(c >> 16);
        } else {
          size_t bit = size_t(x) * bpp;
          row[bit / 8] |= BYTE(index << (8 - bpp - bit % 8));
        }
      }
      b.v.insert(b.v.end(), row.begin(), row.end());
    }
    if (icon) {
      for (LONG y = d.h - 1; y >= 0; --y) {
        std::vector<BYTE> row(maskStride, 0);
        for (LONG x = 0; x < d.w; ++x)
          if (d.pixels[size_t(y) * d.w + x] < 0) row[x / 8] |= BYTE(0x80 >> (x % 8));
        b.v.insert(b.v.end(), row.begin(), row.end());
      }
    }
    return b.v;
  }

  std::vector<BYTE> FromBmp(const std::vector<BYTE>& f, int line, const std::string& path) {
    if (f.size() < 14 + 40 || f[0] != 'B' || f[1] != 'M') Fail(line, path + " is not a BMP file");
    DWORD offBits = GetD(f, 10);
    DWORD hs = GetD(f, 14);
    if (hs < 40 || 14 + size_t(hs) > f.size()) Fail(line, path + ": unsupported bitmap header");
    WORD bits = GetW(f, 14 + 14);
    DWORD used = GetD(f, 14 + 32);
    DWORD colours = bits <= 8 ? (used ? used : (1u << bits)) : used;
    size_t tableEnd = 14 + size_t(hs) + size_t(colours) * 4;
    if (tableEnd > f.size() || offBits < tableEnd || offBits > f.size()) Fail(line, path + ": bad bitmap layout");
    // The resource form has the bits right after the colour table.
    std::vector<BYTE> dib(f.begin() + 14, f.begin() + long(tableEnd));
    dib.insert(dib.end(), f.begin() + offBits, f.end());
    size_t need = CheckDib(dib, 0, dib.size(), line, false, path);
    dib.resize(need);
    return dib;
  }

  struct IconImage {
    BYTE w, h;
    WORD bits;
    std::vector<BYTE> dib;
    WORD hotX, hotY;
    WORD fullW, fullH;
  };

  void FromIconFile(const std::vector<BYTE>& f, Kind kind, const ResName& name, int line, const std::string& path) {
    WORD type = kind == Kind::Icon ? 1 : 2;
    if (f.size() < 6 || GetW(f, 0) != 0 || GetW(f, 2) != type)
      Fail(line, path + (type == 1 ? " is not an ICO file" : " is not a CUR file"));
    WORD count = GetW(f, 4);
    if (count == 0 || 6 + size_t(count) * 16 > f.size()) Fail(line, path + ": bad image directory");
    std::vector<IconImage> images;
    for (WORD i = 0; i < count; ++i) {
      size_t e = 6 + size_t(i) * 16;
      DWORD bytes = GetD(f, e + 8), offset = GetD(f, e + 12);
      if (offset > f.size() || bytes > f.size() - offset) Fail(line, path + ": image " + std::to_string(i) + " runs past the file");
      if (bytes >= 8 && f[offset] == 0x89 && f[offset + 1] == 'P') Fail(line, path + ": PNG images are not supported");
      std::vector<BYTE> dib(f.begin() + offset, f.begin() + offset + bytes);
      size_t need = CheckDib(dib, 0, dib.size(), line, true, path);
      dib.resize(need);
      IconImage im;
      im.w = f[e];
      im.h = f[e + 1];
      im.fullW = WORD(GetD(dib, 4));
      im.fullH = WORD(GetD(dib, 8) / 2);
      im.bits = GetW(dib, 14);
      im.hotX = type == 2 ? GetW(f, e + 4) : 0;
      im.hotY = type == 2 ? GetW(f, e + 6) : 0;
      im.dib = std::move(dib);
      images.push_back(std::move(im));
    }
    AddIconGroup(kind, name, std::move(images), line);
  }

  void AddIconGroup(Kind kind, const ResName& name, std::vector<IconImage> images, int line) {
    bool cursor = kind == Kind::Cursor;
    Bytes group;
    group.W(0);
    group.W(cursor ? 2 : 1);
    group.W(WORD(images.size()));
    for (IconImage& im : images) {
      WORD& next = cursor ? nextCursor_ : nextIcon_;
      if (next == 0xFFFF) Fail(line, "too many icon images");
      WORD id = ++next;
      Bytes data;
      if (cursor) {
        data.W(im.hotX);
        data.W(im.hotY);
      }
      data.Append(im.dib);
      if (cursor) {
        group.W(im.fullW);
        group.W(WORD(im.fullH * 2));
        group.W(1);
        group.W(im.bits);
      } else {
        group.B(im.w);
        group.B(im.h);
        group.B(im.bits < 8 ? BYTE(1u << im.bits) : 0);  // 0 stands for 256 and more
        group.B(0);
        group.W(1);
        group.W(im.bits);
      }
      group.D(DWORD(data.v.size()));
      group.W(id);
      ResName n;
      n.id = id;
      Add("", cursor ? 1 : 3, n, std::move(data.v), line);
    }
    Add("", cursor ? 12 : 14, name, std::move(group.v), line);
  }

  std::string base_;
  std::vector<Resource>& out_;
  const std::vector<Line>* lines_ = nullptr;
  size_t pos_ = 0;
  std::map<WORD, std::string> strings_;
  std::map<WORD, int> stringLines_;
  WORD nextIcon_ = 0, nextCursor_ = 0;
};

std::string CString(const std::string& s) {
  std::string o = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      o += '\\';
      o += char(c);
    } else if (c < 32 || c >= 127) {
      char b[8];
      std::snprintf(b, sizeof b, "\\%03o", c);
      o += b;
    } else {
      o += char(c);
    }
  }
  return o + "\"";
}

}  // namespace

bool Compile(const std::string& script, const std::string& baseDir, std::vector<Resource>& out, Error& error) {
  std::vector<Resource> result;
  try {
    std::vector<Line> lines = Tokenize(script);
    Compiler c(baseDir, result);
    c.Run(lines);
  } catch (const Failure& f) {
    error.line = f.line;
    error.message = f.message;
    return false;
  } catch (const std::exception& e) {
    error.line = 0;
    error.message = e.what();
    return false;
  }
  out = std::move(result);
  return true;
}

std::string EmitLibrarySource(const std::vector<Resource>& resources, const std::string& scriptName) {
  std::ostringstream o;
  o << "// Made by the resource compiler from " << scriptName << "; edit the script, not this file.\n";
  o << "#include \"rsrc.h\"\n\nnamespace {\n\n";
  for (size_t i = 0; i < resources.size(); ++i) {
    const Resource& r = resources[i];
    o << "const BYTE kData" << i << "[] = {";
    if (r.data.empty()) o << "0";
    for (size_t j = 0; j < r.data.size(); ++j) {
      if (j % 20 == 0) o << "\n   ";
      o << ' ' << unsigned(r.data[j]) << ',';
    }
    o << "\n};\n";
  }
  o << "\nconst QzResourceEntry kEntries[] = {\n";
  for (size_t i = 0; i < resources.size(); ++i) {
    const Resource& r = resources[i];
    o << "    {" << (r.typeName.empty() ? std::string("nullptr") : CString(r.typeName)) << ", " << r.typeId << ", "
      << (r.name.empty() ? std::string("nullptr") : CString(r.name)) << ", " << r.id << ", kData" << i << ", "
      << r.data.size() << "},\n";
  }
  if (resources.empty()) o << "    {nullptr, 0, nullptr, 0, nullptr, 0},\n";
  o << "};\n\n}  // namespace\n\n";
  o << "extern \"C\" __attribute__((visibility(\"default\"))) const QzResourceDirectory qz_resource_directory = {\n"
    << "    QZ_RESOURCE_MAGIC, QZ_RESOURCE_VERSION, " << resources.size() << ", kEntries};\n";
  return o.str();
}

}  // namespace qzrc
