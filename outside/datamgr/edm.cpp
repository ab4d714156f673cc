// qzedm: dimensions, variables and index lists.
#include <algorithm>
#include <cctype>
#include <new>

#include "internal.h"

using namespace qzdm::detail;

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The registered variable of one name: a measure, else a label variable,
// else a relation.
DMHANDLE RegisterVariable(DatabaseObj& d, const std::string& name) {
  std::string key = Upper(name);
  auto it = d.variables.find(key);
  if (it != d.variables.end()) return it->second;
  auto var = std::make_unique<VariableObj>();
  if (auto m = d.db->FindMeasure(name)) {
    var->varKind = VarKind::Measure;
    var->index = *m;
  } else if (auto l = d.db->FindLabelVariable(name)) {
    var->varKind = VarKind::Label;
    var->index = *l;
  } else if (auto r = d.db->FindRelation(name)) {
    var->varKind = VarKind::Relation;
    var->index = *r;
  } else {
    return 0;
  }
  return Register(d.variables, key, std::move(var), d.handle);
}

// The element range [first, first + count) of a list, count -1 reaching to
// the end; false when it does not lie in the list.
bool Range(const IndexListObj& l, LONG first, LONG count, size_t* begin, size_t* end) {
  size_t n = l.positions.size();
  if (first < 0 || size_t(first) > n || count < -1) return false;
  *begin = size_t(first);
  if (count == -1) {
    *end = n;
    return true;
  }
  if (size_t(count) > n - *begin) return false;
  *end = *begin + size_t(count);
  return true;
}

}  // namespace

extern "C" {

DMHANDLE DM_DimRegister(DMHANDLE database, LPCSTR name, DWORD) {
  Guard g(Lock());
  DatabaseObj* d = GetDatabase(database);
  if (!d || !name) return 0;
  auto dim = d->db->FindDimension(name);
  return dim ? RegisterDimension(database, *dim) : 0;
}

INT DM_DimGetElType(DMHANDLE dimension) {
  Guard g(Lock());
  DimensionObj* d = GetDimension(dimension);
  qzdb::Database* db = d ? EngineOf(*d) : nullptr;
  return db ? db->Dimensions()[d->dim].elementType : 0;
}

LONG DM_DimGetCount(DMHANDLE dimension) {
  Guard g(Lock());
  DimensionObj* d = GetDimension(dimension);
  qzdb::Database* db = d ? EngineOf(*d) : nullptr;
  return db ? LONG(db->Dimensions()[d->dim].values.size()) : -1;
}

LONG DM_DimElLookup(DMHANDLE dimension, DMHANDLE text, DWORD flags) {
  Guard g(Lock());
  DimensionObj* d = GetDimension(dimension);
  TextObj* t = GetText(text);
  qzdb::Database* db = d ? EngineOf(*d) : nullptr;
  if (!db || !t) return -1;
  try {
    std::optional<std::string> name = flags == 0 ? UnescapeLiteral(t->text) : std::optional(t->text);
    if (!name) return -1;
    auto pos = db->FindValue(d->dim, *name);
    return pos ? LONG(*pos) : -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

DMHANDLE DM_VarRegister(DMHANDLE database, LPCSTR names, DWORD) {
  Guard g(Lock());
  DatabaseObj* d = GetDatabase(database);
  if (!d || !names) return 0;
  try {
    std::vector<std::string> lines;
    std::string text = names;
    for (size_t start = 0; start <= text.size();) {
      size_t lf = text.find('\n', start);
      if (lf == std::string::npos) lf = text.size();
      std::string line = Trim(text.substr(start, lf - start));
      if (!line.empty()) lines.push_back(line);
      start = lf + 1;
    }
    if (lines.empty()) return 0;
    std::vector<DMHANDLE> vars;
    for (const auto& line : lines) {
      DMHANDLE v = RegisterVariable(*d, line);
      if (!v) return 0;
      vars.push_back(v);
    }
    if (vars.size() == 1) return vars[0];
    auto list = std::make_unique<HandleListObj>();
    list->handles = std::move(vars);
    return Add(std::move(list), database);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

BOOL DM_IsVar(DMHANDLE handle) { return GetVariable(handle) != nullptr; }

DMHANDLE DM_VarGetDF(DMHANDLE variable) {
  Guard g(Lock());
  VariableObj* v = GetVariable(variable);
  DatabaseObj* d = v ? GetDatabase(v->database) : nullptr;
  if (!d || v->varKind != VarKind::Measure) return 0;
  const std::string& path = d->db->Measures()[v->index].dataFile;
  auto it = d->dataFiles.find(path);
  if (it != d->dataFiles.end()) return it->second;
  try {
    auto df = std::make_unique<DataFileObj>();
    df->path = path;
    return Register(d->dataFiles, path, std::move(df), d->handle);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

BOOL DM_IsIndexList(DMHANDLE handle) { return GetList(handle) != nullptr; }

LONG DM_IndexListGetCount(DMHANDLE list) {
  Guard g(Lock());
  IndexListObj* l = GetList(list);
  return l ? LONG(l->positions.size()) : -1;
}

LONG DM_IndexListGetNth(DMHANDLE list, LONG index) {
  Guard g(Lock());
  IndexListObj* l = GetList(list);
  if (!l || index < 0 || size_t(index) >= l->positions.size()) return -1;
  return LONG(l->positions[size_t(index)]);
}

DMHANDLE DM_IndexListGetDim(DMHANDLE list) {
  Guard g(Lock());
  IndexListObj* l = GetList(list);
  return l ? RegisterDimension(l->database, l->dim) : 0;
}

DMHANDLE DM_IndexListCreate(DMHANDLE dimension, DWORD flags, DMHANDLE owner) {
  Guard g(Lock());
  DimensionObj* d = GetDimension(dimension);
  if (!d) return 0;
  return MakeList(d->database, owner, d->dim, {}, (flags & DM_IL_DISTINCT) != 0);
}

// A distinct list this short is searched for a new entry; a longer one
// keeps a map of the positions it holds.
constexpr size_t kSearchedEntries = 64;

LONG DM_IndexListInsert(DMHANDLE list, LONG place, LONG position) {
  Guard g(Lock());
  IndexListObj* l = GetList(list);
  qzdb::Database* db = l ? EngineOf(*l) : nullptr;
  if (!db || position < 0 || size_t(position) >= db->Dimensions()[l->dim].values.size()) return -1;
  auto& p = l->positions;
  if (place == -1) place = LONG(p.size());
  if (place < 0 || size_t(place) > p.size()) return -1;
  try {
    if (l->distinct && !l->membersValid && p.size() < kSearchedEntries) {
      if (std::find(p.begin(), p.end(), uint32_t(position)) != p.end()) return -1;
    } else if (l->distinct) {
      if (!l->membersValid) {
        l->members.assign(db->Dimensions()[l->dim].values.size(), false);
        for (uint32_t held : p)
          if (held < l->members.size()) l->members[held] = true;
        l->membersValid = true;
      }
      if (l->members[size_t(position)]) return -1;
    }
    p.insert(p.begin() + place, uint32_t(position));
    if (l->membersValid) l->members[size_t(position)] = true;
  } catch (const std::bad_alloc&) {
    l->membersValid = false;
    return -1;
  }
  return 0;
}

DMHANDLE DM_IndexListExtract(DMHANDLE list, LONG first, LONG count, DMHANDLE owner) {
  Guard g(Lock());
  IndexListObj* l = GetList(list);
  size_t b = 0, e = 0;
  if (!l || !Range(*l, first, count, &b, &e)) return 0;
  try {
    std::vector<uint32_t> part(l->positions.begin() + b, l->positions.begin() + e);
    return MakeList(l->database, owner, l->dim, std::move(part), l->distinct);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

LONG DM_IndexListLookup(DMHANDLE list, LONG first, LONG count, LONG position, DWORD) {
  Guard g(Lock());
  IndexListObj* l = GetList(list);
  size_t b = 0, e = 0;
  if (!l || position < 0 || !Range(*l, first, count, &b, &e)) return -1;
  auto it = std::find(l->positions.begin() + b, l->positions.begin() + e, uint32_t(position));
  return it == l->positions.begin() + e ? -1 : LONG(it - l->positions.begin());
}

LONG DM_IndexListDelete(DMHANDLE list, LONG first, LONG count) {
  Guard g(Lock());
  IndexListObj* l = GetList(list);
  size_t b = 0, e = 0;
  if (!l || !Range(*l, first, count, &b, &e)) return -1;
  l->positions.erase(l->positions.begin() + b, l->positions.begin() + e);
  l->membersValid = false;
  return 0;
}

}  // extern "C"
