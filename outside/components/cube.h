// The classes of the data-cube library QZCUBE: the database object
// (QUELMAR), edge nodes, edge-node lists (EDGE) and data cubes (DATACUBE).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common.h"

namespace qzcomp {

inline constexpr char kCubeModule[] = "QZCUBE";
// QUELMAR: the database file ("" the sample, opened as a temporary copy).
inline constexpr LONG QZQUELMAR_FILE = 0x20000001;

class CQuelmar : public CQZSTDOBJECT {
 public:
  CQuelmar(IUnknown* outer, IUnknown** unknown, DWORD flags);
  ~CQuelmar() override;
  BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) override;
  static IQzObject* MakePrototype();

  struct Server : Part<QuelmarStub> {
    using Part::Part;
    CQuelmar* self() const { return static_cast<CQuelmar*>(owner); }
    BOOL DISCONNECT(LONG how) override;
    BOOL ISCONNECTED() override;
    BOOL GETHANDLES(DWORD* database, DWORD* task) override;
    BOOL EXECUTE(LPCSTR command, DWORD reserved, DWORD* output) override;
    BOOL GETOUTPUT(DWORD output, LPSTR buffer) override;
    BOOL GETOUTPUTLENGTH(DWORD output, WORD* length) override;
    BOOL FREEOUTPUT(DWORD output) override;
    BOOL GETSERVERSTRINGBINDING(BSTR* binding) override;
  } m_server;

 private:
  bool Connect();
  void Disconnect();

  std::shared_ptr<qzdb::Database> m_db;
  std::shared_ptr<qzdb::Task> m_task;
  DWORD m_dbHandle = 0;
  DWORD m_taskHandle = 0;
  std::string m_tempCopy;  // the default database's copy, removed on disconnect
  std::map<DWORD, std::string> m_outputs;
  DWORD m_nextOutput = 0;
};

class CEdgeNode : public CQZSTDOBJECT {
 public:
  CEdgeNode(IUnknown* outer, IUnknown** unknown, DWORD flags);
  ~CEdgeNode() override;
  BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) override;
  BOOL16 DERIVE(tagQZCREATECONTEXT* context, IQzObject** object) override;
  BOOL16 COPY(tagQZCREATECONTEXT* context, IQzObject** object) override;
  static IQzObject* MakePrototype();
  // The node of this library behind an object, or nullptr.
  static CEdgeNode* From(IQzObject* object);

  // Sets the node up for one dimension of a database cube.
  bool Setup(const qzdb::Database& db, const qzdb::Cube& cube, size_t index);
  bool Load();
  const std::string& Dimension() const { return m_dim; }

  struct Node : Part<EdgeNodeStub> {
    using Part::Part;
    CEdgeNode* self() const { return static_cast<CEdgeNode*>(owner); }
    BOOL SETDIMENSION(IQzObject* dimension) override;
    IQzObject* CLONE(IQzObject* list) override;
    BOOL TAKESELECTION(IQzObject* node, LONG flag) override;
    LPCSTR GETMEASURES() override;
    BOOL SETMEASURES(LPCSTR names, LONG* changed) override;
    DWORD GETDIMENSIONHANDLE() override;
    DWORD GETVALUELIST() override;
    DWORD GETSELECTEDLIST() override;
    WORD GETLISTMODE() override;
    LONG GETSTATE() override;
    LPCSTR GETSELECTIONCOMMAND() override;
    LPCSTR GETLIMITTEXT() override;
    LPCSTR GETDESCRIPTION() override;
    LPCSTR GETDIMENSIONNAME() override;
    LPCSTR GETHIERARCHY() override;
    LONG GETSTARTCOUNT() override;
    LONG GETSELECTEDCOUNT() override;
    LPCSTR GETTEXT() override;
    BOOL SETSELECTION(DWORD selection) override;
    BOOL SETINDEXLIST(DWORD list) override;
    BOOL SELECTVALUES(DWORD list) override;
    BOOL SETLISTMODE(WORD mode) override;
    BOOL SETCOUNT(LONG count) override;
    BOOL REFRESH() override;
    BOOL LOAD() override;
    BOOL APPLYLIMIT(LPCSTR command, LPCSTR description, BOOL replace, BOOL atOnce, LONG one, LONG zero,
                    LONG* overLong, LONG* second) override;
    BOOL SETHIERARCHY(WORD mode, LPCSTR hierarchy) override;
    BOOL REBUILD() override;
    BOOL APPLYCONFIRMED() override;
    BOOL NEEDSCONFIRMATION() override;
    BSTR GETCONFIRMATION(LONG reserved) override;
    BOOL INITCOPY(LONG a, LONG b) override;
    BOOL RUNSELECTOR(VARIANT selector) override;
  } m_node;

 private:
  friend struct Node;
  struct State {
    std::string dim;
    std::string hierarchy;                // "" none
    std::vector<std::string> steps;       // the commands that make the selection
    std::string description;
    std::string lastCommand;
    std::vector<uint32_t> selection;      // status order
    bool ownValueList = false;
    std::vector<uint32_t> valueList;      // when set through SETINDEXLIST
    WORD listMode = 0;
    LONG count = -1;
    bool loaded = false;
    // Changes with every change of the above: lists handed out for one
    // version are handed out again while it lasts.
    uint64_t version = 0;
  };
  // A list the node handed out, with the version it was made for.
  struct KeptList {
    DWORD handle = 0;
    uint64_t version = 0;
    LONG count = 0;
  };
  bool IsMeasureNode() const { return SameName(m_dim, qzdb::kMeasureDimension); }
  bool Bind(DbLink* link, uint32_t* dim);
  // Runs the steps from all values on a scratch copy.
  bool Evaluate(DbLink& link, uint32_t dim, const std::vector<std::string>& steps, std::vector<uint32_t>* out);
  // Puts the selection into the task's status and the node's context.
  void Publish(DbLink& link, uint32_t dim);
  std::vector<uint32_t> Selection(DbLink& link, uint32_t dim) const;
  std::vector<uint32_t> Offered(const qzdb::Database& db, uint32_t dim) const;
  // Their counts, without copying them.
  size_t SelectionCount(DbLink& link, uint32_t dim) const;
  size_t OfferedCount(const qzdb::Database& db, uint32_t dim) const;
  std::vector<uint32_t> Sorted(DbLink& link, uint32_t dim, std::vector<uint32_t> values);
  DWORD MakeList(DbLink& link, const std::vector<uint32_t>& values, DWORD* keep);
  // The kept list while the node's version lasts (when `reuse`), else a new
  // one of the values `make` gives.
  template <typename Make>
  DWORD HandOut(DbLink& link, KeptList* kept, bool reuse, Make make);
  // The node's state changed: lists handed out before are made anew.
  void Changed();
  IQzObject* SelectionObject();
  void StoreCommand();
  void CopyStateTo(IQzObject* made) const;

  std::string m_dim;
  State m_state;
  KeptList m_valueList;
  KeptList m_selectedList;
  std::string m_text;
};

// An edge-node list (EDGE); a data cube holds one.
class CEdge : public CQZSTDOBJECT {
 public:
  CEdge(IUnknown* outer, IUnknown** unknown, DWORD flags);
  BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) override;
  static IQzObject* MakePrototype();

  // A counted working copy of the list's nodes, in a new list.
  static IQzObject* WorkingCopy(IQzObject* list);
  // The list takes an edited list's nodes back.
  static BOOL TakeBack(IQzObject* list, IQzObject* edited);
  static bool FindIndex(IQzObject* list, LPCSTR dimension, WORD* index);

  struct Edge : Part<EdgeStub> {
    using Part::Part;
    BOOL FINDNODEINDEX(LPCSTR dimension, WORD* index) override;
    IQzObject* FINDNODE(LPCSTR dimension) override;
    IQzObject* GETEDGENODES() override;
    BOOL SETEDGENODES(IQzObject* list, LONG reserved) override;
    BOOL REFRESH() override;
  } m_edge;
};

class CDataCube : public CQZSTDOBJECT {
 public:
  CDataCube(IUnknown* outer, IUnknown** unknown, DWORD flags);
  ~CDataCube() override;
  BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) override;
  static IQzObject* MakePrototype();

  struct Cube : Part<CubeStub> {
    using Part::Part;
    CDataCube* self() const { return static_cast<CDataCube*>(owner); }
    IQzObject* GETEDGENODES() override;
    BOOL SETEDGENODES(IQzObject* list, LONG reserved) override;
    BOOL RUNSELECTOR(VARIANT selector) override;
  } m_cube;

 private:
  // The cube's list, built from the database cube of the cube's name on first use.
  IQzObject* Nodes();
  IQzObject* m_nodes = nullptr;  // one reference
};

}  // namespace qzcomp
