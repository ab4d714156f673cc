// Edge nodes: one dimension of a cube with its selection. A node keeps the
// commands that make its selection, runs them through the engine, and after
// every change puts its selection into the task's status of the dimension
// and saves it under the node's context name, so that link scripts and
// measure steps of other nodes see it. The measure dimension's node is the
// task's status of that dimension itself.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "cube.h"
#include "qzdm.h"

namespace qzcomp {

namespace {

// Nearly every entry point first calls Bind, which links the database and turns the node's
// dimension name into an index. The state in m_state is then read, or altered and given a new
// version by Changed. Two lists handed to callers are kept with the version they were built from,
// so a changed state makes them out of date. Alterations of the selection go on to Publish, and
// alterations of the steps, description or hierarchy are mirrored by StoreCommand into a selection
// object, from which Load can build the state again.
constexpr char kSelectionClass[] = "SELECTION";

// The separator goes in only once there is text, so leading empty lines vanish while later ones
// stay: {"", "A"} gives "A", but {"A", "", "B"} gives "A", a blank line and "B".
std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) {
    if (!out.empty()) out += '\n';
    out += l;
  }
  return out;
}

std::vector<uint32_t> AllValues(const qzdb::Dimension& d) {
  std::vector<uint32_t> all(d.values.size());
  for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  return all;
}

// Copies the positions out of an index list, in list order. Negative answers are dropped, because
// the cast to unsigned would turn them into huge indexes.
std::vector<uint32_t> ListValues(DWORD list) {
  std::vector<uint32_t> out;
  LONG n = DM_IndexListGetCount(list);
  for (LONG i = 0; i < n; ++i) {
    LONG p = DM_IndexListGetNth(list, i);
    if (p >= 0) out.push_back(static_cast<uint32_t>(p));
  }
  return out;
}

}  // namespace

// The interface is served by the member m_node, so the pointer registered here lives exactly as
// long as the node itself.
CEdgeNode::CEdgeNode(IUnknown* outer, IUnknown** unknown, DWORD flags)
    : CQZSTDOBJECT(outer, unknown, flags), m_node(this) {
  m_map.ADDINTERFACE(&IID_IQzEdgeNode, static_cast<IQzEdgeNode*>(&m_node));
}

CEdgeNode::~CEdgeNode() {
  // The node owns the lists it handed out, so they go with it. The check comes first because a
  // caller may have destroyed a list already, and an unused handle is 0.
  for (DWORD h : {m_valueList.handle, m_selectedList.handle})
    if (DM_IsIndexList(h)) DM_ObjDestroy(h);
}

BOOL16 CEdgeNode::CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) {
  return QzNewStdObject<CEdgeNode>(0, object);
}

CEdgeNode* CEdgeNode::From(IQzObject* object) { return dynamic_cast<CEdgeNode*>(object); }

// The prototype lists the items nodes start with, shown by default. The link item is left out on
// purpose: Setup adds it to nodes that follow another one.
IQzObject* CEdgeNode::MakePrototype() {
  static const PropertyDef items[] = {
      {QZNODE_DIMENSION, "Dimension", VT_BSTR},  {QZNODE_LABEL, "Label", VT_BSTR},
      {QZNODE_CAPTION, "Caption", VT_BSTR},      {QZNODE_CONTEXT, "Context", VT_BSTR},
      {QZNODE_DISPLAYNAME, "DisplayName", VT_BSTR}, {QZNODE_RELATION, "Relation", VT_BSTR},
      {QZNODE_QUIET, "DoNotAsk", VT_BOOL},       {QZNODE_PENDING, "Pending", VT_I4},
      {QZNODE_SELECTION, "Selection", VT_UNKNOWN}, {QZNODE_SHOWN, "Shown", VT_BOOL}};
  return MakePrototypeOf<CEdgeNode>(items, std::size(items), [](IQzObject* p) {
    return SETPROPBOOLVAL(p, QzMemberId(QZNODE_SHOWN), TRUE) != FALSE;
  });
}

// Copies ----------------------------------------------------------------------------

void CEdgeNode::CopyStateTo(IQzObject* made) const {
  // The kept list handles are not copied, since two nodes holding one handle would both destroy
  // it. Changed gives the copy a version of its own, as m_state brings along the version of the
  // source.
  if (CEdgeNode* node = From(made)) {
    node->m_dim = m_dim;
    node->m_state = m_state;
    node->Changed();
  }
}

// The base class makes the object and its items. The C++ members are unknown to it and have to be
// carried over afterwards, here and in COPY.
BOOL16 CEdgeNode::DERIVE(tagQZCREATECONTEXT* context, IQzObject** object) {
  BOOL16 ok = CQZSTDOBJECT::DERIVE(context, object);
  if (ok) CopyStateTo(*object);
  return ok;
}

BOOL16 CEdgeNode::COPY(tagQZCREATECONTEXT* context, IQzObject** object) {
  BOOL16 ok = CQZSTDOBJECT::COPY(context, object);
  if (ok) CopyStateTo(*object);
  return ok;
}

// Working with the database ----------------------------------------------------------

bool CEdgeNode::Bind(DbLink* link, uint32_t* dim) {
  *link = LinkDatabase();
  // Everything that uses a dimension index has to pass through here first. The item is read only
  // while m_dim is empty; a later change of the item takes effect through Load. On success m_dim
  // takes the database's own spelling of the name.
  if (!*link) return Fail(kCubeModule, 30, "the edge node has no database");
  if (m_dim.empty()) m_dim = GetText(this, QZNODE_DIMENSION);
  auto found = link->db->FindDimension(m_dim);
  if (!found) return Fail(kCubeModule, 31, "the edge node's dimension '" + m_dim + "' is not in the database");
  *dim = *found;
  m_dim = link->db->Dimensions()[*dim].name;
  return true;
}

bool CEdgeNode::Evaluate(DbLink& link, uint32_t dim, const std::vector<std::string>& steps,
                         std::vector<uint32_t>* out) {
  // No steps means no restriction, so the result is every value in dimension order and no script
  // is run. Otherwise the steps run as one script, handed over with a command that limits the
  // dimension to all its values.
  const qzdb::Dimension& d = link.db->Dimensions()[dim];
  if (steps.empty()) {
    *out = AllValues(d);
    return true;
  }
  return link.status->RunScript(d.name, Join(steps), "LIMIT " + d.name + " TO ALL", out);
}

// The order matters: SaveContext is given only names, no values, so the task's status must already
// hold the selection when it is called. The measure node skips SetStatus because its selection is
// that status.
void CEdgeNode::Publish(DbLink& link, uint32_t dim) {
  if (!IsMeasureNode()) link.status->SetStatus(dim, m_state.selection);
  std::string context = GetText(this, QZNODE_CONTEXT);
  if (!context.empty()) link.status->SaveContext(context, m_dim);
  // Step scripts name the node by its display text when they restore its
  // context first (QZ_SLLIMIT.PRE): the statuses are filed under it too.
  std::string shown = GetText(this, QZNODE_DISPLAYNAME);
  if (!shown.empty() && shown != context) link.status->SaveContext(shown, m_dim);
}

// Read the selection through this method rather than from m_state.selection, which for the measure
// node may lag behind the task's status.
std::vector<uint32_t> CEdgeNode::Selection(DbLink& link, uint32_t dim) const {
  return IsMeasureNode() ? link.status->Status(dim) : m_state.selection;
}

size_t CEdgeNode::SelectionCount(DbLink& link, uint32_t dim) const {
  return IsMeasureNode() ? link.status->Status(dim).size() : m_state.selection.size();
}

// Counts what Offered would return without building the list, so the two must keep the same rules:
// an own value list wins, then the hierarchy's members, then all values. A hierarchy name the
// database does not know counts as none.
size_t CEdgeNode::OfferedCount(const qzdb::Database& db, uint32_t dim) const {
  if (m_state.ownValueList) return m_state.valueList.size();
  const qzdb::Dimension& d = db.Dimensions()[dim];
  auto h = m_state.hierarchy.empty() ? std::nullopt : db.FindHierarchy(dim, m_state.hierarchy);
  if (!h) return d.values.size();
  // FindHierarchy counts from 1, the vector from 0: answer 1 means hierarchies[0].
  const qzdb::Hierarchy& hier = d.hierarchies[*h - 1];
  size_t n = 0;
  for (uint32_t i = 0; i < d.values.size(); ++i)
    if (hier.Contains(i)) ++n;
  return n;
}

std::vector<uint32_t> CEdgeNode::Offered(const qzdb::Database& db, uint32_t dim) const {
  if (m_state.ownValueList) return m_state.valueList;
  const qzdb::Dimension& d = db.Dimensions()[dim];
  auto h = m_state.hierarchy.empty() ? std::nullopt : db.FindHierarchy(dim, m_state.hierarchy);
  if (!h) return AllValues(d);
  std::vector<uint32_t> out;
  const qzdb::Hierarchy& hier = d.hierarchies[*h - 1];
  for (uint32_t i = 0; i < d.values.size(); ++i)
    if (hier.Contains(i)) out.push_back(i);
  return out;
}

// Made on first use and then stored in the node's item. The pointer returned is read back from the
// item, because the local reference ends with this method; callers borrow it and must not release
// it.
IQzObject* CEdgeNode::SelectionObject() {
  IQzObject* selection = nullptr;
  if (GETPROPOBJVAL(this, QzMemberId(QZNODE_SELECTION), &selection) && selection) return selection;
  QzRef<IQzObject> made = DeriveBuiltIn(kSelectionClass);
  // The node's item keeps the object (stored as given, owned by the node).
  if (!made || !SETPROPOBJVAL(this, QzMemberId(QZNODE_SELECTION), made.Get(), 0)) return nullptr;
  return GETPROPOBJVAL(this, QzMemberId(QZNODE_SELECTION), &selection) ? selection : nullptr;
}

// Writes the state in the form Load reads back. The steps become one text, so after a Load two
// steps "A" and "B" are a single step of two lines. An empty hierarchy is written as "NONE", which
// Load takes for no hierarchy.
void CEdgeNode::StoreCommand() {
  IQzObject* selection = SelectionObject();
  if (!selection) return;
  SETPROPBOOLVAL(selection, QzMemberId(QZSEL_OWNCOMMAND), m_state.steps.empty() ? FALSE : TRUE);
  SetText(selection, QZSEL_COMMAND, Join(m_state.steps));
  SetText(selection, QZSEL_DESCRIPTION, m_state.description);
  SetText(selection, QZSEL_DIMENSION, m_dim);
  SetText(selection, QZSEL_HIERARCHY, m_state.hierarchy.empty() ? "NONE" : m_state.hierarchy);
}

// The chosen values in the order the selection object's sort members ask
// for: 0 value names, 1 dimension order, 2 a measure's sums, 3 as chosen, 4
// the hierarchy's tree, 5 levels, 6 time; direction 1 reverses.
std::vector<uint32_t> CEdgeNode::Sorted(DbLink& link, uint32_t dim, std::vector<uint32_t> values) {
  IQzObject* selection = SelectionObject();
  BOOL16 sorted = FALSE;
  // Without a selection object or with the sorted flag off, the values keep the order they came
  // in, and the direction is ignored as well.
  if (!selection || !GETPROPBOOLVAL(selection, QzMemberId(QZSEL_SORTED), &sorted) || !sorted) return values;
  SHORT kind = 0, direction = 0;
  GETPROPI2VAL(selection, QzMemberId(QZSEL_SORTKIND), &kind);
  GETPROPI2VAL(selection, QzMemberId(QZSEL_DIRECTION), &direction);
  const qzdb::Database& db = *link.db;
  const qzdb::Dimension& d = db.Dimensions()[dim];
  std::string hierarchyName = GetText(selection, QZSEL_SORTHIERARCHY);
  // A sort hierarchy of its own takes precedence; empty or "NONE" falls back to the hierarchy of
  // the node. If that is not found either, hier stays null and kinds 4 and 5 do not reorder.
  if (hierarchyName.empty() || hierarchyName == "NONE") hierarchyName = m_state.hierarchy;
  auto h = hierarchyName.empty() ? std::nullopt : db.FindHierarchy(dim, hierarchyName);
  const qzdb::Hierarchy* hier = h ? &d.hierarchies[*h - 1] : nullptr;
  switch (kind) {
    case 0:
      // Names are compared as plain strings, not by language rules, so "B" sorts before "a".
      std::stable_sort(values.begin(), values.end(),
                       [&](uint32_t a, uint32_t b) { return d.values[a] < d.values[b]; });
      break;
    case 1:
    case 6:
      std::stable_sort(values.begin(), values.end());
      break;
    case 2: {
      std::vector<std::string> dims = GetTextArray(selection, QZSEL_PINDIMS);
      std::vector<std::string> pinValues = GetTextArray(selection, QZSEL_PINVALUES);
      std::vector<qzdb::Pin> pins;
      // Dimensions and values are paired by position, ending at the shorter array or at the first
      // empty dimension name: {"X", "", "Y"} yields one pin at most.
      for (size_t i = 0; i < dims.size() && i < pinValues.size() && !dims[i].empty(); ++i)
        pins.push_back({dims[i], pinValues[i]});
      std::vector<uint32_t> out;
      // The direction goes into the sort itself, so this case returns early; falling through to
      // the reversal below would turn the order round a second time. If the sort fails, the values
      // are returned without it.
      if (link.status->SortByMeasure(d.name, values, GetText(selection, QZSEL_SORTMEASURE), pins, direction == 1,
                                     &out))
        return out;
      return values;
    }
    case 4:
      if (hier) {
        // Depth first: a value, then its children, each level in dimension order.
        std::vector<std::vector<uint32_t>> children(d.values.size());
        std::vector<uint32_t> roots;
        for (uint32_t i = 0; i < d.values.size(); ++i) {
          if (!hier->Contains(i)) continue;
          if (hier->parent[i] < 0) roots.push_back(i);
          else children[static_cast<uint32_t>(hier->parent[i])].push_back(i);
        }
        // Values outside the hierarchy keep the highest rank and so come after the tree, in their
        // given order, or before it when the direction reverses the result.
        std::vector<uint32_t> rank(d.values.size(), UINT32_MAX);
        uint32_t next = 0;
        // The stack is popped from the back, so roots and children are pushed in reverse to come
        // out in dimension order. With roots 0 and 3 and children 1 and 2 under 0, the stack
        // starts as [3, 0]; popping 0 leaves [3, 2, 1], and the ranks run 0, 1, 2, 3.
        std::vector<uint32_t> stack(roots.rbegin(), roots.rend());
        while (!stack.empty()) {
          uint32_t v = stack.back();
          stack.pop_back();
          rank[v] = next++;
          stack.insert(stack.end(), children[v].rbegin(), children[v].rend());
        }
        std::stable_sort(values.begin(), values.end(), [&](uint32_t a, uint32_t b) { return rank[a] < rank[b]; });
      }
      break;
    case 5:
      if (hier)
        std::stable_sort(values.begin(), values.end(), [&](uint32_t a, uint32_t b) {
          // The 255 places values outside the hierarchy behind those with lower levels. Equal
          // levels are ordered by dimension position, so the order the values came in has no
          // effect on this kind.
          auto la = hier->Contains(a) ? hier->level[a] : 255, lb = hier->Contains(b) ? hier->level[b] : 255;
          return la != lb ? la < lb : a < b;
        });
      break;
    default:
      return values;  // 3: the order the steps gave
  }
  // Reached by kinds 0, 1, 4, 5 and 6. The whole vector is turned round, ties included: two values
  // with equal keys also swap places.
  if (direction == 1) std::reverse(values.begin(), values.end());
  return values;
}

// The counter is shared by all nodes, so no two calls draw the same number. This is what lets a
// node take over another's m_state: the version copied with it is replaced by one that no kept
// list carries.
void CEdgeNode::Changed() {
  static std::atomic<uint64_t> last{0};
  m_state.version = ++last;
}

// Returns the kept list while its version, its existence and its length still match; make runs
// only when a new list is needed. The list stays the node's, and a handle from an earlier call is
// dead once a rebuild has destroyed it.
template <typename Make>
DWORD CEdgeNode::HandOut(DbLink& link, KeptList* kept, bool reuse, Make make) {
  // A list is made anew when a caller changed or destroyed it, too.
  if (reuse && kept->handle && kept->version == m_state.version && DM_IsIndexList(kept->handle) &&
      DM_IndexListGetCount(kept->handle) == kept->count)
    return kept->handle;
  std::vector<uint32_t> values = make();
  DWORD list = MakeList(link, values, &kept->handle);
  // Set even if MakeList failed. That does no harm, because the handle is then 0 and the next call
  // builds again.
  kept->version = m_state.version;
  kept->count = static_cast<LONG>(values.size());
  return list;
}

DWORD CEdgeNode::MakeList(DbLink& link, const std::vector<uint32_t>& values, DWORD* keep) {
  // The previous list goes first, and the handle is set again only after every value has been
  // inserted. A failed insert destroys the partial list, so callers get a complete list or 0.
  if (DM_IsIndexList(*keep)) DM_ObjDestroy(*keep);
  *keep = 0;
  DWORD dimension = DM_DimRegister(link.database, m_dim.c_str(), 0);
  DWORD list = dimension ? DM_IndexListCreate(dimension, DM_IL_DISTINCT, link.task) : 0;
  if (!list) return 0;
  for (uint32_t v : values)
    if (DM_IndexListInsert(list, -1, static_cast<LONG>(v)) != 0) {
      DM_ObjDestroy(list);
      return 0;
    }
  *keep = list;
  return list;
}

// Set-up and loading ------------------------------------------------------------------

bool CEdgeNode::Setup(const qzdb::Database& db, const qzdb::Cube& cube, size_t index) {
  // Fills the items from the cube's description, then leaves the rest to Load. The caller must
  // pass an index within cube.dimensions; it is not checked here.
  const qzdb::CubeDimension& cd = cube.dimensions[index];
  const qzdb::Dimension& d = db.Dimensions()[cd.dimension];
  // The relation of a node that others follow is the one they follow it by.
  std::string relation = cd.relation;
  if (relation.empty())
    for (const qzdb::CubeDimension& other : cube.dimensions)
      if (SameName(other.link, d.name) && !other.relation.empty()) {
        // The first follower that names a relation decides; later ones are not looked at.
        relation = other.relation;
        break;
      }
  // The chain stops at the first failure, and Load is then skipped. The context name joins cube
  // and dimension: cube "SALES" with dimension "TIME" gives "SALES_TIME", which keeps nodes of
  // different cubes over one dimension apart.
  bool ok = SETOBJECTNAME(this, d.name.c_str()) && SetText(this, QZNODE_DIMENSION, d.name) &&
            SetText(this, QZNODE_LABEL, d.longLabel) && SetText(this, QZNODE_CAPTION, d.longLabel) &&
            SetText(this, QZNODE_DISPLAYNAME, d.longLabel) &&
            SetText(this, QZNODE_CONTEXT, cube.name + "_" + d.name) && SetText(this, QZNODE_RELATION, relation) &&
            SETPROPBOOLVAL(this, QzMemberId(QZNODE_SHOWN), cd.shown ? TRUE : FALSE) &&
            SETPROPI4VAL(this, QzMemberId(QZNODE_PENDING), 0);
  if (ok && !cd.link.empty()) {
    // Only a node that follows another has a link item.
    tagQZPROPDEF def{};
    def.lMemberId = QZNODE_LINK;
    def.pszName = const_cast<char*>("Link");
    def.vt = VT_BSTR;
    // The item has to exist before SetText can fill it, so the order within this expression
    // matters. It is added behind the property items already there.
    ok = ITEMADD(QZKIND_PROPERTY, ITEMGETCOUNT(QZKIND_PROPERTY), QzMemberDef(&def), nullptr) &&
         SetText(this, QZNODE_LINK, cd.link);
  }
  m_dim = d.name;
  // Set before Load, which replaces it only if the selection object names a hierarchy that the
  // dimension has.
  if (!d.hierarchies.empty()) m_state.hierarchy = d.hierarchies[0].name;
  return ok && Load();
}

// The node's dimension from its items (or its selection object's), its
// selection from a wrapped saved selection's command, else its own steps.
bool CEdgeNode::Load() {
  std::string name = GetText(this, QZNODE_DIMENSION);
  IQzObject* selection = SelectionObject();
  if (!selection) return Fail(kCubeModule, 32, "the edge node has no selection object");
  if (name.empty()) name = GetText(selection, QZSEL_DIMENSION);
  // A name found in the items overrides m_dim. This has to happen before Bind, which would
  // otherwise go on using the old name.
  if (!name.empty()) m_dim = name;
  DbLink link;
  uint32_t dim = 0;
  if (!Bind(&link, &dim)) return false;
  const qzdb::Dimension& d = link.db->Dimensions()[dim];
  if (GetText(this, QZNODE_DIMENSION) != d.name) SetText(this, QZNODE_DIMENSION, d.name);
  // Only empty texts are filled in, so captions a caller has set survive a reload.
  for (LONG id : {QZNODE_LABEL, QZNODE_CAPTION, QZNODE_DISPLAYNAME})
    if (GetText(this, id).empty()) SetText(this, id, d.longLabel);
  if (GetText(this, QZNODE_CONTEXT).empty()) SetText(this, QZNODE_CONTEXT, "NODE_" + d.name);

  Changed();  // also when the steps below fail
  std::string hierarchy = GetText(selection, QZSEL_HIERARCHY);
  // A stored hierarchy counts only if the dimension has it, and is kept in the database's
  // spelling. The first hierarchy is the default until a Load has succeeded; after that an empty
  // one stays empty, so a choice of "NONE" is not undone by a refresh.
  if (!hierarchy.empty() && hierarchy != "NONE" && link.db->FindHierarchy(dim, hierarchy))
    m_state.hierarchy = d.hierarchies[*link.db->FindHierarchy(dim, hierarchy) - 1].name;
  else if (!m_state.loaded && m_state.hierarchy.empty() && !d.hierarchies.empty())
    m_state.hierarchy = d.hierarchies[0].name;
  std::vector<std::string> steps = m_state.steps;
  std::string command = GetText(selection, QZSEL_COMMAND);
  BOOL16 own = FALSE;
  GETPROPBOOLVAL(selection, QzMemberId(QZSEL_OWNCOMMAND), &own);
  // The stored command wins if it is marked as the selection's own, or if the node has no steps.
  // It becomes a single step even when it holds several lines.
  if (!command.empty() && (own || steps.empty())) steps = {command};
  if (IsMeasureNode()) {
    // The status is already the selection here, so the command runs only if it differs from the
    // steps the node holds. Running equal steps again would overwrite a status that other code may
    // have set since.
    if (steps != m_state.steps && !steps.empty() && !link.status->Run(Join(steps), qzdb::Channel::ApplyLimit, m_dim))
      return false;
  } else {
    std::vector<uint32_t> values;
    // Evaluated into a local vector, so on failure the node keeps its old selection and steps.
    if (!Evaluate(link, dim, steps, &values)) return false;
    m_state.selection = std::move(values);
  }
  m_state.steps = std::move(steps);
  if (m_state.description.empty()) m_state.description = GetText(selection, QZSEL_DESCRIPTION);
  m_state.loaded = true;
  // The second new version covers the selection assigned since the first one; a list built between
  // the two would otherwise pass as current.
  Changed();
  Publish(link, dim);
  return true;
}

// The interface ------------------------------------------------------------------------

BOOL CEdgeNode::Node::SETDIMENSION(IQzObject* dimension) {
  // Changes the name and the items but evaluates nothing: the selection in m_state is brought in
  // line with the new dimension by LOAD or REFRESH. The label is replaced only if the dimension
  // object supplies one.
  LPSTR name = nullptr;
  if (!dimension || !dimension->GETNAME(QZNAME_NAME, &name) || !name || !*name)
    return Fail(kCubeModule, 33, "SETDIMENSION needs a named dimension object");
  std::string text = name;
  self()->m_dim = text;
  self()->Changed();
  std::string label = GetText(dimension, 0x20000004);
  bool ok = SETOBJECTNAME(owner, text.c_str()) && SetText(owner, QZNODE_DIMENSION, text);
  if (ok && !label.empty()) ok = SetText(owner, QZNODE_LABEL, label);
  return ok ? TRUE : FALSE;
}

// Without a list the caller gets the copy with its reference. With one, the list holds the copy
// and the pointer returned is only borrowed; if adding fails, the release here gives up the copy
// and the result is null.
IQzObject* CEdgeNode::Node::CLONE(IQzObject* list) {
  return QzGuarded<IQzObject*>(nullptr, [&]() -> IQzObject* {
    IQzObject* copy = nullptr;
    if (!owner->COPY(nullptr, &copy) || !copy) return nullptr;
    if (!list) return copy;
    bool added = ADDCONTENTITEM(list, copy, 0xFFFF);
    copy->RELEASE();  // the list keeps it
    return added ? copy : nullptr;
  });
}

BOOL CEdgeNode::Node::TAKESELECTION(IQzObject* node, LONG) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    CEdgeNode* from = From(node);
    if (!from) return Fail(kCubeModule, 34, "TAKESELECTION needs an edge node");
    CEdgeNode* me = self();
    DbLink link;
    uint32_t dim = 0;
    if (!me->Bind(&link, &dim)) return FALSE;
    // A source node that was never bound has an empty m_dim, so its item is asked instead. The
    // check comes before anything is copied, because value indexes mean nothing in another
    // dimension.
    if (!SameName(from->m_dim.empty() ? GetText(node, QZNODE_DIMENSION) : from->m_dim, me->m_dim))
      return Fail(kCubeModule, 35, "TAKESELECTION: the nodes have different dimensions");
    if (from == me) return TRUE;
    // This takes over everything in the state: steps, description, hierarchy, own value list and
    // version. Changed must follow, or the copied version could match a list kept from before.
    me->m_state = from->m_state;
    me->Changed();
    // The sort settings and command travel with the selection.
    IQzObject* theirs = from->SelectionObject();
    IQzObject* mine = me->SelectionObject();
    if (theirs && mine && theirs != mine) {
      static const LONG ids[] = {QZSEL_SORTED,    QZSEL_UNSORTED,  QZSEL_DIRECTION, QZSEL_SORTKIND,
                                 QZSEL_LABELKIND, QZSEL_SORTMEASURE, QZSEL_PINDIMS, QZSEL_PINVALUES,
                                 QZSEL_SORTHIERARCHY};
      PROPASSIGNLIST(mine, theirs, ids, static_cast<WORD>(std::size(ids)));
    }
    // Follows the assignment of the sort members, which leaves out the command, description and
    // hierarchy; those are written from the state just taken over.
    me->StoreCommand();
    me->Publish(link, dim);
    return TRUE;
  });
}

// Names are joined by line breaks, the form SETMEASURES accepts. The text lives in m_text, which
// GETSELECTIONCOMMAND and GETTEXT also use, so callers must copy it before calling any of these
// again.
LPCSTR CEdgeNode::Node::GETMEASURES() {
  return QzGuarded<LPCSTR>(nullptr, [&]() -> LPCSTR {
    CEdgeNode* me = self();
    DbLink link;
    uint32_t dim = 0;
    if (!me->Bind(&link, &dim)) return nullptr;
    std::vector<std::string> names;
    for (uint32_t v : me->Selection(link, dim)) names.push_back(link.db->Dimensions()[dim].values[v]);
    me->m_text = Join(names);
    return me->m_text.c_str();
  });
}

BOOL CEdgeNode::Node::SETMEASURES(LPCSTR names, LONG* changed) {
  if (changed) *changed = 0;
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    CEdgeNode* me = self();
    DbLink link;
    uint32_t dim = 0;
    if (!me->Bind(&link, &dim)) return FALSE;
    std::vector<uint32_t> wanted;
    std::string text = names ? names : "";
    size_t start = 0;
    // Accepts both kinds of line end: "A\r\nB\r\n" gives A and B, the empty rest after the last
    // break being skipped. Repeated names count once, at their first place. An unknown name fails
    // the call before the selection is touched.
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      std::string name = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!name.empty() && name.back() == '\r') name.pop_back();
      if (!name.empty()) {
        std::optional<uint32_t> v;
        const std::vector<std::string>& values = link.db->Dimensions()[dim].values;
        for (uint32_t i = 0; i < values.size() && !v; ++i)
          if (SameName(values[i], name)) v = i;
        if (!v) return Fail(kCubeModule, 36, "SETMEASURES: '" + name + "' is no measure");
        if (std::find(wanted.begin(), wanted.end(), *v) == wanted.end()) wanted.push_back(*v);
      }
      if (end == std::string::npos) break;
      start = end + 1;
    }
    // Must be read before SetStatus, since for the measure node the old selection is the status
    // about to be overwritten.
    std::vector<uint32_t> before = me->Selection(link, dim);
    if (me->IsMeasureNode()) {
      if (!link.status->SetStatus(dim, wanted)) return FALSE;
    }
    me->m_state.selection = wanted;
    me->Changed();
    me->Publish(link, dim);
    // The vectors are compared in order, so going from {0, 1} to {1, 0} counts as a change too.
    if (changed) *changed = before != wanted ? 1 : 0;
    return TRUE;
  });
}

DWORD CEdgeNode::Node::GETDIMENSIONHANDLE() {
  DbLink link;
  uint32_t dim = 0;
  if (!self()->Bind(&link, &dim)) return 0;
  return DM_DimRegister(link.database, self()->m_dim.c_str(), 0);
}

// Reuse is left to the version check alone, because the offered values follow from m_state and the
// dimension, and methods that alter them call Changed.
DWORD CEdgeNode::Node::GETVALUELIST() {
  return QzGuarded<DWORD>(0, [&]() -> DWORD {
    CEdgeNode* me = self();
    DbLink link;
    uint32_t dim = 0;
    if (!me->Bind(&link, &dim)) return 0;
    return me->HandOut(link, &me->m_valueList, true, [&] { return me->Offered(*link.db, dim); });
  });
}

DWORD CEdgeNode::Node::GETSELECTEDLIST() {
  return QzGuarded<DWORD>(0, [&]() -> DWORD {
    CEdgeNode* me = self();
    DbLink link;
    uint32_t dim = 0;
    if (!me->Bind(&link, &dim)) return 0;
    // The measure node's selection is the task's status, and a sort may
    // follow the facts: those lists are made at every call.
    IQzObject* selection = me->SelectionObject();
    BOOL16 sorted = FALSE;
    // If the sorted flag cannot be read, the list is also made anew, as its order is then unknown.
    bool reuse = !me->IsMeasureNode() && selection &&
                 GETPROPBOOLVAL(selection, QzMemberId(QZSEL_SORTED), &sorted) && !sorted;
    return me->HandOut(link, &me->m_selectedList, reuse,
                       [&] { return me->Sorted(link, dim, me->Selection(link, dim)); });
  });
}

WORD CEdgeNode::Node::GETLISTMODE() { return self()->m_state.listMode; }

// Compares counts only: 3 values selected of 12 offered gives 0x2, 12 of 12 gives 0. A failure
// gives -1, which has that bit set too, so callers must test for -1 first.
LONG CEdgeNode::Node::GETSTATE() {
  return QzGuarded<LONG>(-1, [&]() -> LONG {
    CEdgeNode* me = self();
    DbLink link;
    uint32_t dim = 0;
    if (!me->Bind(&link, &dim)) return -1;
    return me->SelectionCount(link, dim) < me->OfferedCount(*link.db, dim) ? 0x2 : 0;
  });
}

LPCSTR CEdgeNode::Node::GETSELECTIONCOMMAND() {
  self()->m_text = Join(self()->m_state.steps);
  return self()->m_text.c_str();
}

// Only the command applied last, whereas GETSELECTIONCOMMAND joins all steps. The pointer leads
// into the state and becomes stale when the next command is applied.
LPCSTR CEdgeNode::Node::GETLIMITTEXT() { return self()->m_state.lastCommand.c_str(); }

LPCSTR CEdgeNode::Node::GETDESCRIPTION() { return self()->m_state.description.c_str(); }

// Works without a database, unlike the methods that use Bind, so the name may still be in the
// item's spelling. A node without a name gives null, not an empty text.
LPCSTR CEdgeNode::Node::GETDIMENSIONNAME() {
  CEdgeNode* me = self();
  if (me->m_dim.empty()) me->m_dim = GetText(owner, QZNODE_DIMENSION);
  return me->m_dim.empty() ? nullptr : me->m_dim.c_str();
}

LPCSTR CEdgeNode::Node::GETHIERARCHY() { return self()->m_state.hierarchy.c_str(); }

LONG CEdgeNode::Node::GETSTARTCOUNT() {
  DbLink link;
  uint32_t dim = 0;
  if (!self()->Bind(&link, &dim)) return -1;
  return static_cast<LONG>(self()->OfferedCount(*link.db, dim));
}

LONG CEdgeNode::Node::GETSELECTEDCOUNT() {
  DbLink link;
  uint32_t dim = 0;
  if (!self()->Bind(&link, &dim)) return -1;
  return static_cast<LONG>(self()->SelectionCount(link, dim));
}

LPCSTR CEdgeNode::Node::GETTEXT() {
  self()->m_text = GetText(owner, QZNODE_LABEL);
  return self()->m_text.c_str();
}

// Gives the node exactly these values, as one limit command.
static BOOL SelectExactly(CEdgeNode::Node* node, DWORD list, const char* how) {
  BOOL over = FALSE;
  BSTR command = DMMakeSLLimit(list, 0, &over);
  if (!command) return Fail(kCubeModule, 37, std::string(how) + ": no limit command for the list");
  // The length is taken from the string itself, and the text is copied so that the original can be
  // freed before the command runs.
  std::string text(command, SysStringLen(command));
  SysFreeString(command);
  LONG overLong = 0, second = 0;
  // Applied as a replacing step, so earlier steps are dropped and the values become the node's
  // only command. A list whose command exceeds the length limit is refused in APPLYLIMIT.
  return node->APPLYLIMIT(text.c_str(), "", TRUE, TRUE, 1, 0, &overLong, &second);
}

BOOL CEdgeNode::Node::SETSELECTION(DWORD selection) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!DM_IsSel(selection)) return Fail(kCubeModule, 38, "SETSELECTION needs a selection");
    DWORD list = DMRunSelection(selection, nullptr, nullptr);
    if (!list) return FALSE;
    BOOL ok = SelectExactly(this, list, "SETSELECTION");
    // The list was made for this call and is needed only until its command has run, so it is
    // destroyed whether or not that succeeded.
    DM_ObjDestroy(list);
    return ok;
  });
}

BOOL CEdgeNode::Node::SETINDEXLIST(DWORD list) {
  if (!DM_IsIndexList(list)) return Fail(kCubeModule, 39, "SETINDEXLIST needs an index list");
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    // Replaces the values offered, not the ones selected; SELECTVALUES does the latter. The
    // positions are copied, so the caller's list is not held. From here on the own list takes
    // precedence over the hierarchy in Offered and OfferedCount.
    self()->m_state.valueList = ListValues(list);
    self()->m_state.ownValueList = true;
    self()->Changed();
    return TRUE;
  });
}

BOOL CEdgeNode::Node::SELECTVALUES(DWORD list) {
  if (!DM_IsIndexList(list)) return Fail(kCubeModule, 40, "SELECTVALUES needs an index list");
  return QzGuarded<BOOL>(FALSE, [&] { return SelectExactly(this, list, "SELECTVALUES"); });
}

BOOL CEdgeNode::Node::SETLISTMODE(WORD mode) {
  // No new version is drawn, because the kept lists are not built from the mode. The same holds
  // for SETCOUNT.
  self()->m_state.listMode = mode;
  return TRUE;
}

BOOL CEdgeNode::Node::SETCOUNT(LONG count) {
  self()->m_state.count = count;
  return TRUE;
}

BOOL CEdgeNode::Node::REFRESH() { return QzGuarded<BOOL>(FALSE, [&] { return self()->Load() ? TRUE : FALSE; }); }

BOOL CEdgeNode::Node::LOAD() { return REFRESH(); }

BOOL CEdgeNode::Node::APPLYLIMIT(LPCSTR command, LPCSTR description, BOOL replace, BOOL, LONG, LONG,
                                 LONG* overLong, LONG* second) {
  if (overLong) *overLong = 0;
  if (second) *second = 0;
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    CEdgeNode* me = self();
    DbLink link;
    uint32_t dim = 0;
    if (!me->Bind(&link, &dim)) return FALSE;
    // A null command changes the description alone; selection, steps and status stay as they are.
    if (!command) {
      me->m_state.description = description ? description : "";
      me->StoreCommand();
      return TRUE;
    }
    // The flag lets the caller tell a text that is too long from other failures. The check
    // precedes the first SetStatus, so nothing needs restoring.
    if (std::strlen(command) > DM_MAX_LIMIT_TEXT) {
      if (overLong) *overLong = 1;
      return FALSE;
    }
    const qzdb::Dimension& d = link.db->Dimensions()[dim];
    std::vector<uint32_t> before = me->Selection(link, dim);
    // The step runs from the node's selection (all values when it replaces).
    if (!link.status->SetStatus(dim, replace ? AllValues(d) : before)) return FALSE;
    // The command acts on the task's status, which is shared with other nodes, so a failed run
    // puts back the selection read before. The node's own state has not been touched at this
    // point.
    if (!link.status->Run(command, qzdb::Channel::ApplyLimit, GetText(owner, QZNODE_DISPLAYNAME))) {
      link.status->SetStatus(dim, before);
      return FALSE;
    }
    // With steps {A, B}, adding C keeps {A, B, C}, while replacing keeps {C}. This matches the
    // start of the run above, so evaluating the steps later begins from the same values.
    if (replace) me->m_state.steps.clear();
    me->m_state.steps.push_back(command);
    me->m_state.lastCommand = command;
    std::string text = description ? description : "";
    // Descriptions grow line by line alongside the steps; a replacing command or a first
    // description starts afresh.
    me->m_state.description = replace || me->m_state.description.empty() ? text : me->m_state.description + "\n" + text;
    // The result is read back from the status, so it has to be taken before Publish writes the
    // selection there again.
    me->m_state.selection = link.status->Status(dim);
    me->Changed();
    me->StoreCommand();
    me->Publish(link, dim);
    return TRUE;
  });
}

BOOL CEdgeNode::Node::SETHIERARCHY(WORD, LPCSTR hierarchy) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    CEdgeNode* me = self();
    DbLink link;
    uint32_t dim = 0;
    if (!me->Bind(&link, &dim)) return FALSE;
    std::string name = hierarchy ? hierarchy : "";
    if (name.empty() || name == "NONE") {
      me->m_state.hierarchy.clear();
    } else {
      auto h = link.db->FindHierarchy(dim, name);
      if (!h) return Fail(kCubeModule, 41, "the dimension has no hierarchy '" + name + "'");
      me->m_state.hierarchy = link.db->Dimensions()[dim].hierarchies[*h - 1].name;
    }
    // The offered values and the sorts by hierarchy depend on this name, hence the new version.
    // The selection stays as it is, so there is nothing to publish.
    me->Changed();
    me->StoreCommand();
    return TRUE;
  });
}

BOOL CEdgeNode::Node::REBUILD() { return REFRESH(); }
BOOL CEdgeNode::Node::APPLYCONFIRMED() { return TRUE; }
BOOL CEdgeNode::Node::NEEDSCONFIRMATION() { return FALSE; }
// The caller receives a newly allocated string and has to free it, even though it is empty.
BSTR CEdgeNode::Node::GETCONFIRMATION(LONG) { return SysAllocString(""); }

// After writes of the sort members the chosen values are put in their new
// order, and the task's status follows it.
BOOL CEdgeNode::Node::INITCOPY(LONG a, LONG b) {
  // Only the pair 1, 1 asks for the reordering; other arguments succeed without doing anything.
  if (a != 1 || b != 1) return TRUE;
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    CEdgeNode* me = self();
    DbLink link;
    uint32_t dim = 0;
    if (!me->Bind(&link, &dim)) return FALSE;
    // The measure node keeps no selection of its own to reorder; GETSELECTEDLIST sorts its status
    // at each call instead.
    if (me->IsMeasureNode()) return TRUE;
    // The sorted order replaces the stored one, so the order in which the steps gave the values is
    // lost until they are evaluated again.
    me->m_state.selection = me->Sorted(link, dim, me->m_state.selection);
    me->Changed();
    me->Publish(link, dim);
    return TRUE;
  });
}

BOOL CEdgeNode::Node::RUNSELECTOR(VARIANT selector) { return RunSelector(kCubeModule, owner, selector); }

}  // namespace qzcomp
