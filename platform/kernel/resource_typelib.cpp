// Reader, writer and rules of type-library tables. This file depends on the
// headers alone: the resource compiler builds it in as well, so the tool and
// the platform refuse the same tables.
#include "rsrc.h"

#include "automation.h"

#include <cstring>
#include <new>

namespace {

constexpr BYTE kMagic[4] = {'Q', 'Z', 'T', 'L'};
constexpr size_t kMaxText = 255;
constexpr WORD kOptional = 0x0001;

bool Fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

bool CheckText(const std::string& s, const char* what, std::string* why) {
  if (s.empty()) return Fail(why, std::string(what) + " is empty");
  if (s.size() > kMaxText)
    return Fail(why, std::string(what) + " \"" + s.substr(0, 20) + "...\" is longer than its field (255 bytes)");
  if (s.find('\0') != std::string::npos) return Fail(why, std::string(what) + " holds a NUL character");
  return true;
}

// Types a value can be coerced to when it reaches a member; arrays and
// references of them are allowed too.
bool IsValueType(WORD vt) {
  WORD base = WORD(vt & VT_TYPEMASK);
  if (vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) return false;
  switch (base) {
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR:
    case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_VARIANT: case VT_UNKNOWN: case VT_I1:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
      return true;
    default:
      return false;
  }
}

bool IsReturnType(WORD vt) { return vt == VT_EMPTY || vt == VT_VOID || (IsValueType(vt) && !(vt & VT_BYREF)); }
bool HasResult(WORD vt) { return vt != VT_EMPTY && vt != VT_VOID; }

const char* KindName(WORD kind) {
  switch (kind) {
    case DISPATCH_METHOD: return "method";
    case DISPATCH_PROPERTYGET: return "property get";
    case DISPATCH_PROPERTYPUT: return "property put";
    case DISPATCH_PROPERTYPUTREF: return "property put by reference";
    default: return nullptr;
  }
}

void PutW(std::vector<BYTE>& b, WORD v) {
  b.push_back(BYTE(v));
  b.push_back(BYTE(v >> 8));
}
void PutD(std::vector<BYTE>& b, DWORD v) {
  for (int i = 0; i < 4; ++i) b.push_back(BYTE(v >> (8 * i)));
}
void PutGuid(std::vector<BYTE>& b, const GUID& g) {
  PutD(b, g.Data1);
  PutW(b, g.Data2);
  PutW(b, g.Data3);
  b.insert(b.end(), g.Data4, g.Data4 + 8);
}
void PutText(std::vector<BYTE>& b, const std::string& s) {
  size_t n = s.size() < kMaxText ? s.size() : kMaxText;
  b.push_back(BYTE(n));
  b.insert(b.end(), s.begin(), s.begin() + long(n));
}

class Reader {
 public:
  Reader(const BYTE* p, size_t n) : p_(p), n_(n) {}
  bool Ok() const { return ok_; }
  bool AtEnd() const { return pos_ == n_; }
  size_t Left() const { return n_ - pos_; }
  WORD Word() {
    if (!Need(2)) return 0;
    WORD v = WORD(p_[pos_] | p_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  DWORD Dword() {
    if (!Need(4)) return 0;
    DWORD v = DWORD(p_[pos_]) | DWORD(p_[pos_ + 1]) << 8 | DWORD(p_[pos_ + 2]) << 16 | DWORD(p_[pos_ + 3]) << 24;
    pos_ += 4;
    return v;
  }
  GUID Guid() {
    GUID g = GUID_NULL;
    g.Data1 = Dword();
    g.Data2 = Word();
    g.Data3 = Word();
    if (Need(8)) {
      std::memcpy(g.Data4, p_ + pos_, 8);
      pos_ += 8;
    }
    return g;
  }
  std::string Text() {
    if (!Need(1)) return {};
    size_t len = p_[pos_++];
    if (!Need(len)) return {};
    std::string s(reinterpret_cast<const char*>(p_ + pos_), len);
    pos_ += len;
    return s;
  }

 private:
  bool Need(size_t k) {
    if (!ok_ || n_ - pos_ < k) ok_ = false;
    return ok_;
  }
  const BYTE* p_;
  size_t n_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace

bool QzTypeLibCheckInterface(const QzTypeLibTable& table, const QzTypeLibInterface& itf, std::string* why) {
  if (itf.iid == GUID_NULL) return Fail(why, "an interface needs an id other than the null GUID");
  if (!CheckText(itf.name, "the interface name", why)) return false;
  if (table.interfaces.size() >= 0xFFFF) return Fail(why, "too many interfaces");
  for (const QzTypeLibInterface& other : table.interfaces) {
    if (other.iid == itf.iid) return Fail(why, "interface " + itf.name + " has the id of " + other.name);
    if (SameName(other.name, itf.name)) return Fail(why, "interface name " + itf.name + " is used twice");
  }
  return true;
}

bool QzTypeLibCheckMember(const QzTypeLibInterface& itf, const QzTypeLibMember& m, std::string* why) {
  if (!CheckText(m.name, "the member name", why)) return false;
  const char* kind = KindName(m.invokeKind);
  if (!kind) return Fail(why, "member " + m.name + " has invoke kind " + std::to_string(m.invokeKind) +
                                  ", not one of 1, 2, 4, 8");
  if (!IsReturnType(m.returnType))
    return Fail(why, "member " + m.name + " has return type " + std::to_string(m.returnType) +
                         ", which no result can take");
  bool put = m.invokeKind == DISPATCH_PROPERTYPUT || m.invokeKind == DISPATCH_PROPERTYPUTREF;
  if (m.invokeKind == DISPATCH_PROPERTYGET && !HasResult(m.returnType))
    return Fail(why, "property get " + m.name + " needs a return type");
  if (put && HasResult(m.returnType)) return Fail(why, std::string(kind) + " " + m.name + " returns nothing");
  if (put && m.params.empty()) return Fail(why, std::string(kind) + " " + m.name + " needs the new value as its last parameter");
  if (put && m.params.back().optional) return Fail(why, "the new value of " + m.name + " cannot be optional");
  if (m.params.size() > 0xFFFF) return Fail(why, "member " + m.name + " has too many parameters");
  // The new value of a put stands last whatever came before it.
  size_t ordered = put ? m.params.size() - 1 : m.params.size();
  bool optionalSeen = false;
  for (size_t i = 0; i < m.params.size(); ++i) {
    const QzTypeLibParam& p = m.params[i];
    if (!CheckText(p.name, "the parameter name", why)) return false;
    if (!IsValueType(p.vt))
      return Fail(why, "parameter " + p.name + " of " + m.name + " has type " + std::to_string(p.vt) +
                           ", which no argument can take");
    for (size_t j = 0; j < i; ++j)
      if (SameName(m.params[j].name, p.name)) return Fail(why, "parameter " + p.name + " of " + m.name + " is named twice");
    if (i < ordered) {
      if (optionalSeen && !p.optional)
        return Fail(why, "parameter " + p.name + " of " + m.name + " is required but follows an optional one");
      optionalSeen |= p.optional;
    }
  }
  if (itf.members.size() >= 0xFFFF) return Fail(why, "interface " + itf.name + " has too many members");
  for (const QzTypeLibMember& o : itf.members) {
    if (o.id == m.id && o.invokeKind == m.invokeKind)
      return Fail(why, std::string(kind) + " " + std::to_string(m.id) + " is defined twice");
    // Names are looked up without regard to case and give one id.
    if (o.id == m.id && !SameName(o.name, m.name))
      return Fail(why, "member id " + std::to_string(m.id) + " is named both " + o.name + " and " + m.name);
    if (o.id != m.id && SameName(o.name, m.name))
      return Fail(why, "member name " + m.name + " stands for two member ids");
  }
  return true;
}

bool QzParseTypeLibResource(const void* data, size_t size, QzTypeLibTable& out, std::string* why) {
  if (!data) return Fail(why, "no data");
  Reader r(static_cast<const BYTE*>(data), size);
  if (size < 4 || std::memcmp(data, kMagic, 4) != 0) return Fail(why, "not a type-library table");
  r.Dword();
  WORD version = r.Word();
  if (r.Ok() && version != QZ_TYPELIB_VERSION) return Fail(why, "unknown table version " + std::to_string(version));
  WORD interfaces = r.Word();
  QzTypeLibTable table;
  table.libid = r.Guid();
  const char* cut = "the table is cut short";
  if (!r.Ok()) return Fail(why, cut);
  try {
    for (WORD i = 0; i < interfaces; ++i) {
      QzTypeLibInterface itf;
      itf.iid = r.Guid();
      itf.name = r.Text();
      WORD members = r.Word();
      if (!r.Ok()) return Fail(why, cut);
      if (!QzTypeLibCheckInterface(table, itf, why)) return false;
      // Each member takes at least 11 bytes: refuse counts the data cannot hold before reserving.
      if (size_t(members) * 11 > r.Left()) return Fail(why, cut);
      itf.members.reserve(members);
      for (WORD k = 0; k < members; ++k) {
        QzTypeLibMember m;
        m.id = LONG(r.Dword());
        m.invokeKind = r.Word();
        m.returnType = r.Word();
        m.name = r.Text();
        WORD params = r.Word();
        if (!r.Ok() || size_t(params) * 5 > r.Left()) return Fail(why, cut);
        m.params.reserve(params);
        for (WORD j = 0; j < params; ++j) {
          QzTypeLibParam p;
          p.vt = r.Word();
          WORD flags = r.Word();
          p.name = r.Text();
          if (!r.Ok()) return Fail(why, cut);
          if (flags & ~kOptional) return Fail(why, "parameter " + p.name + " has unknown flags");
          p.optional = (flags & kOptional) != 0;
          m.params.push_back(std::move(p));
        }
        if (!QzTypeLibCheckMember(itf, m, why)) return false;
        itf.members.push_back(std::move(m));
      }
      table.interfaces.push_back(std::move(itf));
    }
  } catch (const std::bad_alloc&) {
    return Fail(why, "out of memory");
  }
  if (!r.AtEnd()) return Fail(why, "bytes follow the last interface");
  out = std::move(table);
  return true;
}

std::vector<BYTE> QzBuildTypeLibResource(const QzTypeLibTable& table) {
  std::vector<BYTE> b(kMagic, kMagic + 4);
  PutW(b, QZ_TYPELIB_VERSION);
  PutW(b, WORD(table.interfaces.size()));
  PutGuid(b, table.libid);
  for (const QzTypeLibInterface& itf : table.interfaces) {
    PutGuid(b, itf.iid);
    PutText(b, itf.name);
    PutW(b, WORD(itf.members.size()));
    for (const QzTypeLibMember& m : itf.members) {
      PutD(b, DWORD(m.id));
      PutW(b, m.invokeKind);
      PutW(b, m.returnType);
      PutText(b, m.name);
      PutW(b, WORD(m.params.size()));
      for (const QzTypeLibParam& p : m.params) {
        PutW(b, p.vt);
        PutW(b, p.optional ? kOptional : 0);
        PutText(b, p.name);
      }
    }
  }
  return b;
}
