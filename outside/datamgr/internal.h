// The handle table and object records shared by the five data-manager
// libraries. The table lives in qzbdm; the others reach it through the
// functions below, always under Lock().
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qzdb.h"
#include "qzdm.h"

#define QZDM_INTERNAL __attribute__((visibility("default")))

namespace qzdm::detail {

enum class Kind : uint8_t {
  Database = 1,
  Task,
  Heap,
  Text,
  TextLine,
  Dimension,
  Variable,
  IndexList,
  Selection,
  Transmission,
  DataFile,
  HandleList,
};
inline constexpr int kKindCount = 12;

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  DMHANDLE handle = 0;
  DMHANDLE owner = 0;
  DMHANDLE database = 0;          // the database handle above it (itself for a database)
  bool registered = false;        // shared: destroyed only with its database
  std::vector<DMHANDLE> owned;
};

struct DatabaseObj : Object {
  DatabaseObj() : Object(Kind::Database) {}
  std::shared_ptr<qzdb::Database> db;
  HTASK platformTask = 0;
  std::map<uint32_t, DMHANDLE> dimensions;   // by dimension index
  std::map<std::string, DMHANDLE> variables; // by upper-cased name
  std::map<std::string, DMHANDLE> dataFiles; // by path
};

struct TaskObj : Object {
  TaskObj() : Object(Kind::Task) {}
  std::shared_ptr<qzdb::Task> task;
  INT capture = DM_CAPTURE_OFF;
};

struct HeapObj : Object {
  HeapObj() : Object(Kind::Heap) {}
};

struct TextObj : Object {
  explicit TextObj(Kind k) : Object(k) {}
  std::string text;
};

struct DimensionObj : Object {
  DimensionObj() : Object(Kind::Dimension) {}
  uint32_t dim = 0;
};

enum class VarKind { Measure, Label, Relation };

struct VariableObj : Object {
  VariableObj() : Object(Kind::Variable) {}
  VarKind varKind = VarKind::Measure;
  uint32_t index = 0;   // in Measures(), LabelVariables() or Relations()
};

struct IndexListObj : Object {
  IndexListObj() : Object(Kind::IndexList) {}
  uint32_t dim = 0;
  bool distinct = true;
  std::vector<uint32_t> positions;
  // Which positions a distinct list holds, so that an insertion need not
  // search the list: made on the first insertion, kept by insertions,
  // dropped when entries are deleted.
  std::vector<bool> members;
  bool membersValid = false;
};

struct SelectionObj : Object {
  SelectionObj() : Object(Kind::Selection) {}
  uint32_t dim = 0;
  bool script = false;           // a script selection, else a list
  std::string text;              // the script
  std::vector<uint32_t> positions;
};

struct TransmissionObj : Object {
  TransmissionObj() : Object(Kind::Transmission) {}
  std::string output;
};

struct DataFileObj : Object {
  DataFileObj() : Object(Kind::DataFile) {}
  std::string path;
  DMHANDLE nameLine = 0;
};

struct HandleListObj : Object {
  HandleListObj() : Object(Kind::HandleList) {}
  std::vector<DMHANDLE> handles;
};

QZDM_INTERNAL std::recursive_mutex& Lock();
// The live object of a handle, of the kind asked for; nullptr otherwise.
QZDM_INTERNAL Object* Find(DMHANDLE handle);
// Files a new object under `owner` (0: none) and answers its handle, 0 when
// the table is full or memory ran out.
QZDM_INTERNAL DMHANDLE Add(std::unique_ptr<Object> object, DMHANDLE owner);
// Destroys an object and everything it owns.
QZDM_INTERNAL void Destroy(DMHANDLE handle);

template <class T>
T* Get(DMHANDLE handle, Kind kind) {
  Object* o = Find(handle);
  return o && o->kind == kind ? static_cast<T*>(o) : nullptr;
}
inline DatabaseObj* GetDatabase(DMHANDLE h) { return Get<DatabaseObj>(h, Kind::Database); }
inline TaskObj* GetTask(DMHANDLE h) { return Get<TaskObj>(h, Kind::Task); }
inline IndexListObj* GetList(DMHANDLE h) { return Get<IndexListObj>(h, Kind::IndexList); }
inline DimensionObj* GetDimension(DMHANDLE h) { return Get<DimensionObj>(h, Kind::Dimension); }
inline VariableObj* GetVariable(DMHANDLE h) { return Get<VariableObj>(h, Kind::Variable); }
inline SelectionObj* GetSelection(DMHANDLE h) { return Get<SelectionObj>(h, Kind::Selection); }
// A text or text line.
QZDM_INTERNAL TextObj* GetText(DMHANDLE h);
// A task or a heap (an owner of made objects).
QZDM_INTERNAL Object* GetOwner(DMHANDLE h);
// The engine task above an owner (task or heap); nullptr when none.
QZDM_INTERNAL TaskObj* TaskAbove(DMHANDLE owner);
QZDM_INTERNAL qzdb::Database* EngineOf(const Object& object);

// Files a shared object under its database handle and its key in one of
// the database's registries.
template <class Key>
DMHANDLE Register(std::map<Key, DMHANDLE>& registry, const Key& key, std::unique_ptr<Object> object,
                  DMHANDLE database) {
  object->registered = true;
  DMHANDLE h = Add(std::move(object), database);
  if (!h) return 0;
  try {
    registry[key] = h;
  } catch (const std::bad_alloc&) {
    Destroy(h);
    return 0;
  }
  return h;
}

// The registered dimension handle of a dimension of a database handle.
QZDM_INTERNAL DMHANDLE RegisterDimension(DMHANDLE database, uint32_t dim);
// Makes an index list under `owner`, which must belong to `database`.
QZDM_INTERNAL DMHANDLE MakeList(DMHANDLE database, DMHANDLE owner, uint32_t dim, std::vector<uint32_t> positions,
                                bool distinct);
QZDM_INTERNAL DMHANDLE MakeText(Kind kind, const char* text, DMHANDLE owner);

// The command language's literal form of a text, and back (nullopt for a
// bad escape).
QZDM_INTERNAL std::string EscapeLiteral(const std::string& text);
QZDM_INTERNAL std::optional<std::string> UnescapeLiteral(const std::string& literal);

// What a variable gives for a value of a dimension: a label (the name when
// there is none; *missing set), a related value's name, or a measure's sum.
QZDM_INTERNAL std::optional<std::string> VariableValue(const VariableObj& var, uint32_t dim, uint32_t pos,
                                                       bool* missing);
// The dimension a variable is a vector over.
QZDM_INTERNAL std::optional<uint32_t> VariableDimension(const VariableObj& var);

}  // namespace qzdm::detail
