// Opening, checking and loading a database file; saved-selection writes.
#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "internal.h"

namespace qzdb {

const char* const kSchema = R"SQL(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE dims(name TEXT PRIMARY KEY, ord INTEGER NOT NULL UNIQUE, kind TEXT NOT NULL,
  hierarchical INTEGER NOT NULL, long_label TEXT NOT NULL, short_label TEXT NOT NULL,
  note TEXT NOT NULL DEFAULT '', el_type INTEGER NOT NULL DEFAULT 3, hier_dim TEXT);
CREATE TABLE dim_values(dim TEXT NOT NULL, pos INTEGER NOT NULL, name TEXT NOT NULL,
  PRIMARY KEY(dim, pos)) WITHOUT ROWID;
CREATE TABLE hierarchies(dim TEXT NOT NULL, num INTEGER NOT NULL, name TEXT NOT NULL,
  label TEXT NOT NULL, PRIMARY KEY(dim, num)) WITHOUT ROWID;
CREATE TABLE levels(dim TEXT NOT NULL, hier INTEGER NOT NULL, num INTEGER NOT NULL,
  name TEXT NOT NULL, label TEXT NOT NULL, PRIMARY KEY(dim, hier, num)) WITHOUT ROWID;
CREATE TABLE hier_values(dim TEXT NOT NULL, hier INTEGER NOT NULL, pos INTEGER NOT NULL,
  parent INTEGER, level INTEGER NOT NULL, PRIMARY KEY(dim, hier, pos)) WITHOUT ROWID;
CREATE TABLE relations(name TEXT PRIMARY KEY, kind TEXT NOT NULL, from_dim TEXT NOT NULL,
  to_dim TEXT NOT NULL);
CREATE TABLE relation_values(relation TEXT NOT NULL, from_pos INTEGER NOT NULL,
  to_pos INTEGER NOT NULL, PRIMARY KEY(relation, from_pos)) WITHOUT ROWID;
CREATE TABLE attributes(dim TEXT NOT NULL, name TEXT NOT NULL, relation TEXT NOT NULL,
  label TEXT NOT NULL, default_value TEXT, PRIMARY KEY(dim, name));
CREATE TABLE label_vars(name TEXT PRIMARY KEY, dim TEXT NOT NULL, kind TEXT NOT NULL);
CREATE TABLE labels(var TEXT NOT NULL, pos INTEGER NOT NULL, text TEXT NOT NULL,
  PRIMARY KEY(var, pos)) WITHOUT ROWID;
CREATE TABLE measures(name TEXT PRIMARY KEY, kind TEXT NOT NULL, label TEXT NOT NULL,
  data_file TEXT NOT NULL);
CREATE TABLE measure_dims(measure TEXT NOT NULL, ord INTEGER NOT NULL, dim TEXT NOT NULL,
  PRIMARY KEY(measure, ord));
CREATE TABLE cubes(name TEXT PRIMARY KEY, label TEXT NOT NULL);
CREATE TABLE cube_dims(cube TEXT NOT NULL, ord INTEGER NOT NULL, dim TEXT NOT NULL,
  shown INTEGER NOT NULL DEFAULT 1, link TEXT NOT NULL DEFAULT '', relation TEXT NOT NULL DEFAULT '',
  PRIMARY KEY(cube, ord));
CREATE TABLE saved_selections(key TEXT PRIMARY KEY, seq INTEGER NOT NULL UNIQUE, dim TEXT NOT NULL,
  kind TEXT NOT NULL, hierarchy TEXT NOT NULL, note TEXT NOT NULL, display_text TEXT NOT NULL,
  selection_text TEXT NOT NULL, name TEXT NOT NULL DEFAULT '', description TEXT NOT NULL DEFAULT '',
  label TEXT NOT NULL DEFAULT '', usable INTEGER NOT NULL DEFAULT 0);
INSERT INTO meta VALUES('schema_version', '2');
)SQL";

// Brings a version 1 file to version 2: the saved selections' later columns.
const char* const kUpgradeFrom1 = R"SQL(
ALTER TABLE saved_selections ADD COLUMN name TEXT NOT NULL DEFAULT '';
ALTER TABLE saved_selections ADD COLUMN description TEXT NOT NULL DEFAULT '';
ALTER TABLE saved_selections ADD COLUMN label TEXT NOT NULL DEFAULT '';
ALTER TABLE saved_selections ADD COLUMN usable INTEGER NOT NULL DEFAULT 0;
UPDATE meta SET value = '2' WHERE key = 'schema_version';
)SQL";

namespace {

// A prepared statement that finalizes itself.
class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
  ~Stmt() { sqlite3_finalize(s_); }
  bool ok() const { return rc_ == SQLITE_OK && s_; }
  bool step() {
    rc_ = sqlite3_step(s_);
    return rc_ == SQLITE_ROW;
  }
  bool done() const { return rc_ == SQLITE_DONE; }
  int64_t i(int c) { return sqlite3_column_int64(s_, c); }
  bool null(int c) { return sqlite3_column_type(s_, c) == SQLITE_NULL; }
  std::string t(int c) {
    const unsigned char* p = sqlite3_column_text(s_, c);
    return p ? std::string(reinterpret_cast<const char*>(p), size_t(sqlite3_column_bytes(s_, c))) : std::string();
  }
  void bind(int n, std::string_view v) { sqlite3_bind_text(s_, n, v.data(), int(v.size()), SQLITE_TRANSIENT); }
  void bind(int n, int64_t v) { sqlite3_bind_int64(s_, n, v); }

 private:
  sqlite3_stmt* s_ = nullptr;
  int rc_ = SQLITE_OK;
};

struct Checker {
  Error* e;
  bool fail(std::string msg) {
    *e = Error{kErrFile, 0, 0, std::move(msg)};
    return false;
  }
};

bool goodText(const std::string& s) { return !HasControlCharacter(s); }

}  // namespace

DatabaseImpl::~DatabaseImpl() {
  if (db) sqlite3_close(db);
}

std::optional<uint32_t> DatabaseImpl::FindValue(uint32_t dim, std::string_view value) const {
  if (dim >= dims.size()) return std::nullopt;
  const auto& vals = dims[dim].values;
  std::unordered_map<std::string_view, uint32_t>* index;
  {
    std::lock_guard<std::mutex> g(indexLock);
    if (valueIndex.size() < dims.size()) valueIndex.resize(dims.size());
    if (!valueIndex[dim]) {
      auto m = std::make_unique<std::unordered_map<std::string_view, uint32_t>>();
      m->reserve(vals.size());
      for (uint32_t i = 0; i < vals.size(); ++i) m->emplace(vals[i], i);
      valueIndex[dim] = std::move(m);
    }
    index = valueIndex[dim].get();
  }
  auto it = index->find(value);
  if (it == index->end()) return std::nullopt;
  return it->second;
}

std::optional<uint32_t> DatabaseImpl::FindSaved(std::string_view key) const {
  for (uint32_t i = 0; i < saved.size(); ++i)
    if (NameEquals(saved[i].key, key)) return i;
  return std::nullopt;
}

bool DatabaseImpl::Load(const std::string& p, Error* e) {
  Checker c{e};
  path = p;
  if (access(p.c_str(), F_OK) != 0) return c.fail("database file " + p + " does not exist");
  if (sqlite3_open_v2(p.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    return c.fail("database file " + p + " cannot be opened: " + (db ? sqlite3_errmsg(db) : "no memory"));
  {
    Stmt q(db, "PRAGMA quick_check");
    if (!q.ok() || !q.step() || q.t(0) != "ok")
      return c.fail("database file " + p + " is damaged or not a database: " + sqlite3_errmsg(db));
  }
  {
    Stmt q(db, "SELECT value FROM meta WHERE key = 'schema_version'");
    if (!q.ok()) return c.fail("database file " + p + " has no meta table");
    if (!q.step()) return c.fail("database file " + p + " has no schema version");
    std::string version = q.t(0);
    schemaVersion = 0;
    for (int v = kOldestSchemaVersion; v <= kSchemaVersion; ++v)
      if (version == std::to_string(v)) schemaVersion = v;
    if (!schemaVersion)
      return c.fail("database file " + p + " has schema version " + version + ", expected " +
                    std::to_string(kOldestSchemaVersion) + " to " + std::to_string(kSchemaVersion));
  }
  if (!LoadModel(e)) {
    if (e->message.rfind("database file", 0) != 0) e->message = "database file " + p + ": " + e->message;
    return false;
  }
  return CheckFacts(e);
}

bool DatabaseImpl::LoadModel(Error* e) {
  Checker c{e};
  auto sqlFail = [&](const char* what) { return c.fail(std::string("cannot read ") + what + ": " + sqlite3_errmsg(db)); };
  auto dimOf = [&](const std::string& name) -> std::optional<uint32_t> {
    auto it = dimByName.find(Upper(name));
    if (it == dimByName.end()) return std::nullopt;
    return it->second;
  };

  {
    Stmt q(db, "SELECT name, kind, hierarchical, long_label, short_label, note, el_type, hier_dim FROM dims ORDER BY ord");
    if (!q.ok()) return sqlFail("dims");
    while (q.step()) {
      Dimension d;
      d.name = q.t(0);
      std::string kind = q.t(1);
      d.hierarchical = q.i(2) != 0;
      d.longLabel = q.t(3);
      d.shortLabel = q.t(4);
      d.note = q.t(5);
      d.elementType = int(q.i(6));
      d.hierarchyDimension = q.null(7) ? "" : q.t(7);
      if (!IsIdentifier(d.name)) return c.fail("dimension name '" + d.name + "' is not an identifier");
      if (kind == "PLAIN") d.kind = DimKind::Plain;
      else if (kind == "TIME") d.kind = DimKind::Time;
      else if (kind == "MEASURE") d.kind = DimKind::Measure;
      else return c.fail("dimension " + d.name + " has unknown kind '" + kind + "'");
      if (!goodText(d.longLabel) || !goodText(d.shortLabel) || !goodText(d.note))
        return c.fail("a label of dimension " + d.name + " holds a control character");
      if (!d.hierarchyDimension.empty() && !IsIdentifier(d.hierarchyDimension))
        return c.fail("hierarchy dimension of " + d.name + " is not an identifier");
      if (!dimByName.emplace(Upper(d.name), uint32_t(dims.size())).second)
        return c.fail("dimension " + d.name + " is defined twice");
      if (d.kind == DimKind::Measure) {
        if (measureDim) return c.fail("more than one measure dimension");
        if (!NameEquals(d.name, kMeasureDimension)) return c.fail("the measure dimension must be named QZ_MEASUREDIM");
        measureDim = uint32_t(dims.size());
      }
      dims.push_back(std::move(d));
    }
    if (!q.done()) return sqlFail("dims");
  }
  {
    Stmt q(db, "SELECT dim, pos, name FROM dim_values ORDER BY dim, pos");
    if (!q.ok()) return sqlFail("dim_values");
    while (q.step()) {
      std::string dn = q.t(0);
      auto d = dimOf(dn);
      if (!d) return c.fail("values of unknown dimension '" + dn + "'");
      auto& vals = dims[*d].values;
      if (q.i(1) != int64_t(vals.size()))
        return c.fail("values of " + dn + " are not numbered 0, 1, 2, ... (position " + std::to_string(q.i(1)) + ")");
      std::string name = q.t(2);
      if (name.empty() || !goodText(name)) return c.fail("value " + std::to_string(q.i(1)) + " of " + dn + " is empty or holds a control character");
      vals.push_back(std::move(name));
    }
    if (!q.done()) return sqlFail("dim_values");
  }
  for (uint32_t d = 0; d < dims.size(); ++d) {
    const auto& vals = dims[d].values;
    std::unordered_map<std::string_view, uint32_t> seen;
    seen.reserve(vals.size());
    for (const auto& v : vals)
      if (!seen.emplace(v, 0).second) return c.fail("value '" + v + "' of " + dims[d].name + " appears twice");
  }
  {
    Stmt q(db, "SELECT dim, num, name, label FROM hierarchies ORDER BY dim, num");
    if (!q.ok()) return sqlFail("hierarchies");
    while (q.step()) {
      std::string dn = q.t(0);
      auto d = dimOf(dn);
      if (!d) return c.fail("hierarchy of unknown dimension '" + dn + "'");
      auto& hs = dims[*d].hierarchies;
      if (q.i(1) != int64_t(hs.size()) + 1) return c.fail("hierarchies of " + dn + " are not numbered 1, 2, ...");
      Hierarchy h;
      h.name = q.t(2);
      h.label = q.t(3);
      if (!IsIdentifier(h.name)) return c.fail("hierarchy name '" + h.name + "' of " + dn + " is not an identifier");
      if (NameEquals(h.name, "NONE")) return c.fail("a hierarchy of " + dn + " is named NONE, which means no hierarchy");
      if (!goodText(h.label)) return c.fail("label of hierarchy " + h.name + " holds a control character");
      if (FindNamed(hs, h.name)) return c.fail("hierarchy " + h.name + " of " + dn + " is defined twice");
      h.parent.assign(dims[*d].values.size(), -1);
      h.level.assign(dims[*d].values.size(), 0);
      hs.push_back(std::move(h));
    }
    if (!q.done()) return sqlFail("hierarchies");
  }
  for (auto& d : dims) {
    if (d.hierarchical != !d.hierarchies.empty())
      return c.fail("hierarchical flag of " + d.name + " does not match its hierarchies");
    if (d.hierarchyDimension.empty()) {
      if (!d.hierarchies.empty()) return c.fail("dimension " + d.name + " has hierarchies but no hierarchy dimension");
      continue;
    }
    auto hd = dimOf(d.hierarchyDimension);
    if (!hd) return c.fail("hierarchy dimension " + d.hierarchyDimension + " of " + d.name + " does not exist");
    for (const auto& h : d.hierarchies)
      if (!FindValue(*hd, h.name))
        return c.fail("hierarchy " + h.name + " of " + d.name + " is not a value of " + d.hierarchyDimension);
  }
  auto hierOf = [&](const std::string& dn, int64_t num) -> Hierarchy* {
    auto d = dimOf(dn);
    if (!d || num < 1 || num > int64_t(dims[*d].hierarchies.size())) return nullptr;
    return &dims[*d].hierarchies[size_t(num - 1)];
  };
  {
    Stmt q(db, "SELECT dim, hier, num, name, label FROM levels ORDER BY dim, hier, num");
    if (!q.ok()) return sqlFail("levels");
    while (q.step()) {
      Hierarchy* h = hierOf(q.t(0), q.i(1));
      if (!h) return c.fail("level of unknown hierarchy " + std::to_string(q.i(1)) + " of '" + q.t(0) + "'");
      if (q.i(2) != int64_t(h->levels.size()) + 1) return c.fail("levels of hierarchy " + h->name + " are not numbered 1, 2, ...");
      Level l{q.t(3), q.t(4)};
      if (!IsIdentifier(l.name)) return c.fail("level name '" + l.name + "' is not an identifier");
      if (NameEquals(l.name, "ALL")) return c.fail("a level of " + h->name + " is named ALL, which means every level");
      if (!goodText(l.label)) return c.fail("label of level " + l.name + " holds a control character");
      if (FindNamed(h->levels, l.name)) return c.fail("level " + l.name + " of " + h->name + " is defined twice");
      h->levels.push_back(std::move(l));
      if (h->levels.size() > 255) return c.fail("hierarchy " + h->name + " has more than 255 levels");
    }
    if (!q.done()) return sqlFail("levels");
  }
  {
    Stmt q(db, "SELECT dim, hier, pos, parent, level FROM hier_values");
    if (!q.ok()) return sqlFail("hier_values");
    while (q.step()) {
      Hierarchy* h = hierOf(q.t(0), q.i(1));
      if (!h) return c.fail("hierarchy values of unknown hierarchy " + std::to_string(q.i(1)) + " of '" + q.t(0) + "'");
      int64_t pos = q.i(2), level = q.i(4);
      if (pos < 0 || pos >= int64_t(h->level.size())) return c.fail("hierarchy " + h->name + " holds position " + std::to_string(pos) + " out of range");
      int64_t maxLevel = h->levels.empty() ? 255 : int64_t(h->levels.size());
      if (level < 1 || level > maxLevel) return c.fail("value " + std::to_string(pos) + " of hierarchy " + h->name + " has level " + std::to_string(level) + " out of range");
      int64_t parent = q.null(3) ? -1 : q.i(3);
      if (parent < -1 || parent >= int64_t(h->level.size())) return c.fail("value " + std::to_string(pos) + " of hierarchy " + h->name + " has a parent out of range");
      h->level[size_t(pos)] = uint8_t(level);
      h->parent[size_t(pos)] = int32_t(parent);
    }
    if (!q.done()) return sqlFail("hier_values");
  }
  for (const auto& d : dims)
    for (const auto& h : d.hierarchies)
      for (size_t p = 0; p < h.level.size(); ++p) {
        if (!h.level[p] || h.parent[p] < 0) continue;
        size_t par = size_t(h.parent[p]);
        if (!h.level[par] || h.level[par] >= h.level[p])
          return c.fail("parent of value '" + d.values[p] + "' in hierarchy " + h.name + " is not on a level above it");
      }
  {
    Stmt q(db, "SELECT name, kind, from_dim, to_dim FROM relations ORDER BY rowid");
    if (!q.ok()) return sqlFail("relations");
    while (q.step()) {
      Relation r;
      r.name = q.t(0);
      std::string kind = q.t(1);
      if (!IsIdentifier(r.name)) return c.fail("relation name '" + r.name + "' is not an identifier");
      if (kind == "LINK") r.kind = RelationKind::Link;
      else if (kind == "ATTRIBUTE") r.kind = RelationKind::Attribute;
      else return c.fail("relation " + r.name + " has unknown kind '" + kind + "'");
      auto f = dimOf(q.t(2)), t = dimOf(q.t(3));
      if (!f || !t) return c.fail("relation " + r.name + " names an unknown dimension");
      r.from = *f;
      r.to = *t;
      r.target.assign(dims[*f].values.size(), -1);
      if (FindNamed(relations, r.name)) return c.fail("relation " + r.name + " is defined twice");
      if (dimByName.count(Upper(r.name))) return c.fail("relation " + r.name + " has the name of a dimension");
      relations.push_back(std::move(r));
    }
    if (!q.done()) return sqlFail("relations");
  }
  auto relOf = [&](const std::string& name) { return FindNamed(relations, name); };
  {
    Stmt q(db, "SELECT relation, from_pos, to_pos FROM relation_values");
    if (!q.ok()) return sqlFail("relation_values");
    while (q.step()) {
      auto r = relOf(q.t(0));
      if (!r) return c.fail("values of unknown relation '" + q.t(0) + "'");
      auto& rel = relations[*r];
      int64_t f = q.i(1), t = q.i(2);
      if (f < 0 || f >= int64_t(rel.target.size()) || t < 0 || t >= int64_t(dims[rel.to].values.size()))
        return c.fail("relation " + rel.name + " holds a position out of range");
      rel.target[size_t(f)] = int32_t(t);
    }
    if (!q.done()) return sqlFail("relation_values");
  }
  {
    Stmt q(db, "SELECT dim, name, relation, label, default_value FROM attributes ORDER BY rowid");
    if (!q.ok()) return sqlFail("attributes");
    while (q.step()) {
      Attribute a;
      auto d = dimOf(q.t(0)), ad = dimOf(q.t(1));
      auto r = relOf(q.t(2));
      if (!d || !ad) return c.fail("attribute " + q.t(1) + " of " + q.t(0) + " names an unknown dimension");
      if (!r || relations[*r].from != *d || relations[*r].to != *ad)
        return c.fail("attribute " + q.t(1) + " of " + q.t(0) + " has no relation from " + q.t(0) + " to " + q.t(1));
      a.dimension = *d;
      a.attributeDimension = *ad;
      a.relation = *r;
      a.label = q.t(3);
      if (!goodText(a.label)) return c.fail("label of attribute " + q.t(1) + " holds a control character");
      if (!q.null(4)) {
        a.defaultValue = q.t(4);
        if (!FindValue(*ad, *a.defaultValue)) return c.fail("default of attribute " + q.t(1) + " is not one of its values");
      }
      attributes.push_back(std::move(a));
    }
    if (!q.done()) return sqlFail("attributes");
  }
  {
    Stmt q(db, "SELECT name, dim, kind FROM label_vars ORDER BY rowid");
    if (!q.ok()) return sqlFail("label_vars");
    while (q.step()) {
      LabelVariable v;
      v.name = q.t(0);
      if (!IsIdentifier(v.name)) return c.fail("label variable name '" + v.name + "' is not an identifier");
      auto d = dimOf(q.t(1));
      if (!d) return c.fail("label variable " + v.name + " names an unknown dimension");
      std::string kind = q.t(2);
      if (kind != "LONG" && kind != "SHORT") return c.fail("label variable " + v.name + " has unknown kind '" + kind + "'");
      v.dimension = *d;
      v.shortLabels = kind == "SHORT";
      v.labels.assign(dims[*d].values.size(), std::nullopt);
      if (FindNamed(labelVars, v.name)) return c.fail("label variable " + v.name + " is defined twice");
      labelVars.push_back(std::move(v));
    }
    if (!q.done()) return sqlFail("label_vars");
  }
  {
    Stmt q(db, "SELECT var, pos, text FROM labels");
    if (!q.ok()) return sqlFail("labels");
    while (q.step()) {
      auto at = FindNamed(labelVars, q.t(0));
      LabelVariable* v = at ? &labelVars[*at] : nullptr;
      if (!v) return c.fail("labels of unknown label variable '" + q.t(0) + "'");
      int64_t pos = q.i(1);
      if (pos < 0 || pos >= int64_t(v->labels.size())) return c.fail("label variable " + v->name + " holds a position out of range");
      std::string text = q.t(2);
      if (!goodText(text)) return c.fail("a label of " + v->name + " holds a control character");
      v->labels[size_t(pos)] = std::move(text);
    }
    if (!q.done()) return sqlFail("labels");
  }
  {
    Stmt q(db, "SELECT name, kind, label, data_file FROM measures ORDER BY rowid");
    if (!q.ok()) return sqlFail("measures");
    while (q.step()) {
      Measure m{q.t(0), q.t(1), q.t(2), q.t(3), {}};
      if (!IsIdentifier(m.name)) return c.fail("measure name '" + m.name + "' is not an identifier");
      if (m.kind != "VARIABLE" && m.kind != "FORMULA") return c.fail("measure " + m.name + " has unknown kind '" + m.kind + "'");
      if (!goodText(m.label) || !goodText(m.dataFile)) return c.fail("label or data file of measure " + m.name + " holds a control character");
      if (!measureDim || !FindValue(*measureDim, m.name)) return c.fail("measure " + m.name + " is not a value of QZ_MEASUREDIM");
      measures.push_back(std::move(m));
    }
    if (!q.done()) return sqlFail("measures");
  }
  if (measureDim)
    for (const auto& v : dims[*measureDim].values)
      if (std::none_of(measures.begin(), measures.end(), [&](const Measure& m) { return m.name == v; }))
        return c.fail("value " + v + " of QZ_MEASUREDIM is not a measure");
  {
    Stmt q(db, "SELECT measure, ord, dim FROM measure_dims ORDER BY measure, ord");
    if (!q.ok()) return sqlFail("measure_dims");
    while (q.step()) {
      auto at = FindNamed(measures, q.t(0));
      Measure* m = at ? &measures[*at] : nullptr;
      if (!m) return c.fail("dimensions of unknown measure '" + q.t(0) + "'");
      if (q.i(1) != int64_t(m->dimensions.size()) + 1) return c.fail("dimensions of measure " + m->name + " are not numbered 1, 2, ...");
      auto d = dimOf(q.t(2));
      if (!d || d == measureDim) return c.fail("measure " + m->name + " names an unknown dimension '" + q.t(2) + "'");
      if (std::find(m->dimensions.begin(), m->dimensions.end(), *d) != m->dimensions.end())
        return c.fail("measure " + m->name + " names dimension " + q.t(2) + " twice");
      m->dimensions.push_back(*d);
    }
    if (!q.done()) return sqlFail("measure_dims");
  }
  for (const auto& m : measures)
    if (m.dimensions.empty()) return c.fail("measure " + m.name + " has no dimensions");
  {
    Stmt q(db, "SELECT name, label FROM cubes ORDER BY rowid");
    if (!q.ok()) return sqlFail("cubes");
    while (q.step()) {
      Cube cu{q.t(0), q.t(1), {}};
      if (!IsIdentifier(cu.name)) return c.fail("cube name '" + cu.name + "' is not an identifier");
      if (!goodText(cu.label)) return c.fail("label of cube " + cu.name + " holds a control character");
      cubes.push_back(std::move(cu));
    }
    if (!q.done()) return sqlFail("cubes");
  }
  {
    Stmt q(db, "SELECT cube, ord, dim, shown, link, relation FROM cube_dims ORDER BY cube, ord");
    if (!q.ok()) return sqlFail("cube_dims");
    while (q.step()) {
      auto at = FindNamed(cubes, q.t(0));
      Cube* cu = at ? &cubes[*at] : nullptr;
      if (!cu) return c.fail("dimensions of unknown cube '" + q.t(0) + "'");
      if (q.i(1) != int64_t(cu->dimensions.size()) + 1) return c.fail("dimensions of cube " + cu->name + " are not numbered 1, 2, ...");
      auto d = dimOf(q.t(2));
      if (!d) return c.fail("cube " + cu->name + " names an unknown dimension '" + q.t(2) + "'");
      CubeDimension cd{*d, q.i(3) != 0, q.t(4), q.t(5)};
      if (!cd.link.empty() && !dimOf(cd.link)) return c.fail("cube " + cu->name + " links " + q.t(2) + " to an unknown dimension");
      if (!cd.relation.empty() && !relOf(cd.relation)) return c.fail("cube " + cu->name + " names an unknown relation for " + q.t(2));
      cu->dimensions.push_back(std::move(cd));
    }
    if (!q.done()) return sqlFail("cube_dims");
  }
  {
    // A version 1 file has no name, description, label or usability code.
    Stmt q(db, schemaVersion >= 2
                   ? "SELECT key, dim, kind, hierarchy, note, display_text, selection_text, name, description, label, "
                     "usable, typeof(usable) FROM saved_selections ORDER BY seq"
                   : "SELECT key, dim, kind, hierarchy, note, display_text, selection_text, '', '', '', 0, 'integer' "
                     "FROM saved_selections ORDER BY seq");
    if (!q.ok()) return sqlFail("saved_selections");
    while (q.step()) {
      SavedSelection s{q.t(0), q.t(1), q.t(2), q.t(3), q.t(4), q.t(5), q.t(6), q.t(7), q.t(8), q.t(9), 0};
      if (q.t(11) != "integer" || q.i(10) < INT16_MIN || q.i(10) > INT16_MAX)
        return c.fail("saved selection " + s.key + " has a usability code that is not a 16-bit number");
      s.usable = int(q.i(10));
      std::string fault = SavedFault(s);
      if (!fault.empty()) return c.fail(fault);
      saved.push_back(std::move(s));
    }
    if (!q.done()) return sqlFail("saved_selections");
  }
  return true;
}

// Each measure's fact table: columns k1..kn and v, positions in range.
bool DatabaseImpl::CheckFacts(Error* e) {
  Checker c{e};
  for (const auto& m : measures) {
    std::string table = "fact_" + m.name;
    std::vector<std::string> cols;
    {
      Stmt q(db, ("PRAGMA table_info(\"" + table + "\")").c_str());
      if (!q.ok()) return c.fail("database file " + path + ": cannot read " + table);
      while (q.step()) cols.push_back(Upper(q.t(1)));
    }
    std::vector<std::string> want;
    for (size_t i = 0; i < m.dimensions.size(); ++i) want.push_back("K" + std::to_string(i + 1));
    want.push_back("V");
    if (cols != want)
      return c.fail("database file " + path + ": fact table " + table + " is missing or has other columns than k1..k" +
                    std::to_string(m.dimensions.size()) + ", v");
    std::string where;
    for (size_t i = 0; i < m.dimensions.size(); ++i) {
      if (i) where += " OR ";
      std::string k = "k" + std::to_string(i + 1);
      where += "typeof(" + k + ") <> 'integer' OR " + k + " < 0 OR " + k + " >= " + std::to_string(dims[m.dimensions[i]].values.size());
    }
    where += " OR typeof(v) NOT IN ('integer', 'real')";
    Stmt q(db, ("SELECT count(*) FROM \"" + table + "\" WHERE " + where).c_str());
    if (!q.ok() || !q.step()) return c.fail("database file " + path + ": cannot read " + table + ": " + sqlite3_errmsg(db));
    if (q.i(0) != 0)
      return c.fail("database file " + path + ": fact table " + table + " holds " + std::to_string(q.i(0)) +
                    " rows with positions out of range or values that are not numbers");
  }
  return true;
}

// A saved selection's key: one word of at most 64 printable characters.
// Keys reach commands only as literals, so an apostrophe or a backslash is
// allowed (the command escapes it); blanks and control characters are not.
static bool IsSavedSelectionKey(const std::string& key) {
  if (key.empty() || key.size() > 64) return false;
  for (unsigned char c : key)
    if (c <= ' ' || c == 0x7F) return false;
  return true;
}

// What is wrong with a saved selection, "" when nothing is.
std::string DatabaseImpl::SavedFault(const SavedSelection& s) const {
  if (!IsSavedSelectionKey(s.key)) return "saved selection key '" + s.key + "' is not one word of up to 64 characters";
  auto d = dimByName.find(Upper(s.dimension));
  if (d == dimByName.end()) return "saved selection " + s.key + " names an unknown dimension";
  if (s.kind != "STATIC" && s.kind != "DYNAMIC") return "saved selection " + s.key + " has unknown kind '" + s.kind + "'";
  if (!NameEquals(s.hierarchy, "NONE") && !FindNamed(dims[d->second].hierarchies, s.hierarchy))
    return "saved selection " + s.key + " names an unknown hierarchy";
  // The command and the step description hold one line per step.
  auto lines = [](std::string t) {
    std::replace(t.begin(), t.end(), '\n', ' ');
    return t;
  };
  if (HasControlCharacter(s.note) || HasControlCharacter(lines(s.displayText)) || HasControlCharacter(lines(s.text)) ||
      HasControlCharacter(s.name) || HasControlCharacter(s.description) || HasControlCharacter(s.label))
    return "saved selection " + s.key + " holds a control character";
  if (s.usable < INT16_MIN || s.usable > INT16_MAX) return "saved selection " + s.key + " has a usability code out of range";
  return "";
}

bool DatabaseImpl::PutSaved(const SavedSelection& s, Error* e) {
  Checker c{e};
  std::string fault = SavedFault(s);
  if (!fault.empty()) {
    *e = Error{kErrValue, 0, 0, fault};
    return false;
  }
  auto d = dimByName.find(Upper(s.dimension));
  auto at = FindSaved(s.key);
  auto writeFailed = [&] { return c.fail(std::string("cannot write saved selection: ") + sqlite3_errmsg(db)); };
  // The upgrade of an old file and the write succeed or fail together.
  bool upgrade = schemaVersion < kSchemaVersion;
  if (upgrade && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return writeFailed();
  auto rollBack = [&] {
    bool r = writeFailed();
    if (upgrade) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return r;
  };
  if (upgrade && sqlite3_exec(db, kUpgradeFrom1, nullptr, nullptr, nullptr) != SQLITE_OK) return rollBack();
  {
    Stmt q(db, at ? "UPDATE saved_selections SET dim=?2, kind=?3, hierarchy=?4, note=?5, display_text=?6, selection_text=?7, "
                    "name=?8, description=?9, label=?10, usable=?11 WHERE key=?1"
                  : "INSERT INTO saved_selections(key, seq, dim, kind, hierarchy, note, display_text, selection_text, name, "
                    "description, label, usable) VALUES(?1, (SELECT coalesce(max(seq), 0) + 1 FROM saved_selections), "
                    "?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    if (!q.ok()) return rollBack();
    q.bind(1, at ? std::string_view(saved[*at].key) : std::string_view(s.key));
    q.bind(2, dims[d->second].name);
    q.bind(3, s.kind);
    q.bind(4, s.hierarchy);
    q.bind(5, s.note);
    q.bind(6, s.displayText);
    q.bind(7, s.text);
    q.bind(8, s.name);
    q.bind(9, s.description);
    q.bind(10, s.label);
    q.bind(11, int64_t(s.usable));
    q.step();
    if (!q.done()) return rollBack();
  }
  if (upgrade) {
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return rollBack();
    schemaVersion = kSchemaVersion;
  }
  SavedSelection copy = s;
  copy.dimension = dims[d->second].name;
  if (at) {
    copy.key = saved[*at].key;
    saved[*at] = std::move(copy);
  } else {
    saved.push_back(std::move(copy));
  }
  return true;
}

bool DatabaseImpl::DeleteSaved(std::string_view key, Error* e) {
  Checker c{e};
  auto at = FindSaved(key);
  if (!at) {
    *e = Error{kErrUnknown, 0, 0, "no saved selection '" + std::string(key) + "'"};
    return false;
  }
  Stmt q(db, "DELETE FROM saved_selections WHERE key = ?1");
  if (!q.ok()) return c.fail(std::string("cannot delete saved selection: ") + sqlite3_errmsg(db));
  q.bind(1, saved[*at].key);
  q.step();
  if (!q.done()) return c.fail(std::string("cannot delete saved selection: ") + sqlite3_errmsg(db));
  saved.erase(saved.begin() + *at);
  return true;
}

}  // namespace qzdb
