// The dictionary library QZDBOBJS: the data dictionary (DATADICTIONARY), its
// dimension objects (DIMENSION, also the attributes' own dimensions), its
// measure objects (VARIABLE, FORMULA) and saved selections (SELECTION),
// which also are the selection objects of edge nodes.
#include <algorithm>

#include "common.h"
#include "qzdm.h"
#include "qzobjectapp.h"
#include "qzstddlg.h"

namespace qzcomp {

namespace {

constexpr char kModule[] = "QZDBOBJS";
constexpr WORD kSelectionsString = 1812;  // name of a dimension's saved-selection content
constexpr WORD kMeasureDialog = 100;
constexpr WORD kMeasureList = 101;

// Items of a dictionary dimension object.
enum : LONG {
  QZDIM_SHORTLABEL = 0x20000003,
  QZDIM_LONGLABEL = 0x20000004,
  QZDIM_LONGLABEL2 = 0x20000005,
  QZDIM_LONGVAR = 0x20000006,
  QZDIM_SHORTVAR = 0x20000007,
  QZDIM_TRAITS = 0x20000008,
  QZDIM_HIERCOUNT = 0x20000010,
  QZDIM_HIERDIM = 0x20000011,
  QZDIM_VAR3 = 0x2000001A,
  QZDIM_DEFHIER = 0x2000001B,
  QZDIM_VAR2 = 0x2000001C,
  QZDIM_DEFAULTVALUE = 0x2000001F,
  QZDIM_HIERARCHICAL = 0x20000020,
  QZDIM_ALLCOUNT = 0x20000022,
  QZDIM_HIERVALUES = 0x20000023,
};
// Items of a measure object and of the dictionary.
enum : LONG {
  QZMEAS_KIND = 0x20000002,
  QZMEAS_COUNT = 0x20000064,
  QZMEAS_NAMES = 0x20000065,
  QZDICT_RESTRICTED = 0x20000006,
};
// Stock items of a saved selection: the user's name and description.
constexpr LONG kNameItem = 0x30000001;
constexpr LONG kDescriptionItem = 0x30000002;

std::string SelectionsName() {
  IQzService* service = QzHelperService();
  LPSTR text = nullptr;
  if (service && service->LOADSTRING(kSelectionsString, &text) && text && *text) return text;
  return "Selections";
}

// The content of that name (ASCII case ignored), borrowed.
IQzObject* ContentNamed(IQzObject* container, const std::string& name) {
  WORD n = container ? container->ITEMGETCOUNT(QZKIND_CONTENT) : 0;
  for (WORD i = 0; i < n; ++i) {
    tagQZMEMBER* m = nullptr;
    LPSTR own = nullptr;
    if (container->ITEMGET(QZKIND_CONTENT, i, &m) && m && m->content.pObject &&
        m->content.pObject->GETNAME(QZNAME_NAME, &own) && own && SameName(own, name))
      return m->content.pObject;
  }
  return nullptr;
}

// A plain container object of this library with a name.
QzRef<IQzObject> MakeContainer(const std::string& name) {
  QzRef<IQzObject> made = QzRef<IQzObject>::Adopt(MakeObject<CQZSTDOBJECT>(QZOF_NOTPERSISTED));
  if (!made || !AddStockProps(made.Get()) || !SETOBJECTNAME(made.Get(), name.c_str())) return {};
  return made;
}

}  // namespace

// Dimension objects ---------------------------------------------------------------------

class CDimensionObject : public CQZSTDOBJECT {
 public:
  CDimensionObject(IUnknown* outer, IUnknown** unknown, DWORD flags)
      : CQZSTDOBJECT(outer, unknown, flags), m_dimension(this) {
    m_map.ADDINTERFACE(&IID_IQzDimension, static_cast<IQzDimension*>(&m_dimension));
  }
  BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) override {
    return QzNewStdObject<CDimensionObject>(0, object);
  }
  BOOL16 DERIVE(tagQZCREATECONTEXT* context, IQzObject** object) override {
    BOOL16 ok = CQZSTDOBJECT::DERIVE(context, object);
    if (auto* made = ok ? dynamic_cast<CDimensionObject*>(*object) : nullptr) made->m_db = m_db, made->m_dim = m_dim;
    return ok;
  }
  static IQzObject* MakePrototype() {
    static const PropertyDef items[] = {
        {QZDIM_SHORTLABEL, "ShortLabel", VT_BSTR}, {QZDIM_LONGLABEL, "LongLabel", VT_BSTR},
        {QZDIM_LONGLABEL2, "LongLabel2", VT_BSTR}, {QZDIM_LONGVAR, "LongLabelVariable", VT_BSTR},
        {QZDIM_SHORTVAR, "ShortLabelVariable", VT_BSTR}, {QZDIM_TRAITS, "Traits", VT_I2},
        {QZDIM_HIERCOUNT, "HierarchyCount", VT_I2}, {QZDIM_HIERDIM, "HierarchyDimension", VT_BSTR},
        {QZDIM_VAR3, "LevelVariable", VT_BSTR}, {QZDIM_DEFHIER, "DefaultHierarchy", VT_I2},
        {QZDIM_VAR2, "ParentVariable", VT_BSTR}, {QZDIM_DEFAULTVALUE, "DefaultValue", VT_BSTR},
        {QZDIM_HIERARCHICAL, "Hierarchical", VT_BOOL}, {QZDIM_ALLCOUNT, "ValueCount", VT_I4},
        {QZDIM_HIERVALUES, "HierarchyValueCount", VT_I4}, {QZSEL_NOTE, "Note", VT_BSTR}};
    return MakePrototypeOf<CDimensionObject>(items, std::size(items));
  }

  // Fills the items from the database's dimension.
  bool Fill(const std::shared_ptr<qzdb::Database>& db, uint32_t index) {
    m_db = db;
    m_dim = index;
    const qzdb::Dimension& d = db->Dimensions()[index];
    bool ok = SetText(this, 0x30000002, d.longLabel) && SetText(this, QZDIM_SHORTLABEL, d.shortLabel) &&
              SetText(this, QZDIM_LONGLABEL, d.longLabel) && SetText(this, QZDIM_LONGLABEL2, d.longLabel) &&
              SetText(this, QZSEL_NOTE, d.note) &&
              SETPROPI2VAL(this, QzMemberId(QZDIM_TRAITS),
                           SHORT(d.kind == qzdb::DimKind::Time ? 1 : d.kind == qzdb::DimKind::Measure ? 2 : 0)) &&
              SETPROPI2VAL(this, QzMemberId(QZDIM_HIERCOUNT), SHORT(d.hierarchies.size())) &&
              SETPROPBOOLVAL(this, QzMemberId(QZDIM_HIERARCHICAL), d.hierarchical ? TRUE : FALSE) &&
              SETPROPI4VAL(this, QzMemberId(QZDIM_ALLCOUNT), LONG(d.values.size()));
    for (bool shortLabels : {false, true})
      if (auto v = db->LabelVariableOf(index, shortLabels))
        ok = ok && SetText(this, shortLabels ? QZDIM_SHORTVAR : QZDIM_LONGVAR, db->LabelVariables()[*v].name);
    if (!d.hierarchies.empty()) {
      ok = ok && SetText(this, QZDIM_HIERDIM, d.hierarchyDimension) && SetText(this, QZDIM_VAR2, "") &&
           SetText(this, QZDIM_VAR3, "") && SETPROPI2VAL(this, QzMemberId(QZDIM_DEFHIER), 1);
    }
    // An attribute's own dimension: its default value as the database keeps
    // it; whoever puts it in a command's literal escapes it there.
    for (const qzdb::Attribute& a : db->Attributes())
      if (a.attributeDimension == index && a.defaultValue)
        ok = ok && SetText(this, QZDIM_DEFAULTVALUE, *a.defaultValue);
    return ok && Select(d.hierarchies.empty() ? -1 : 0);
  }

  bool Select(int hierarchy) {
    const qzdb::Dimension& d = m_db->Dimensions()[m_dim];
    if (hierarchy >= static_cast<int>(d.hierarchies.size())) return false;
    m_hierarchy = hierarchy;
    LONG count = LONG(d.values.size());
    if (hierarchy >= 0)
      count = LONG(std::count_if(d.hierarchies[size_t(hierarchy)].level.begin(),
                                 d.hierarchies[size_t(hierarchy)].level.end(), [](uint8_t l) { return l != 0; }));
    return SETPROPI4VAL(this, QzMemberId(QZDIM_HIERVALUES), count) != FALSE;
  }

  struct Dimension : Part<DimensionStub> {
    using Part::Part;
    CDimensionObject* self() const { return static_cast<CDimensionObject*>(owner); }
    const qzdb::Dimension* Dim() const { return self()->m_db ? &self()->m_db->Dimensions()[self()->m_dim] : nullptr; }
    const qzdb::Hierarchy* Current() const {
      const qzdb::Dimension* d = Dim();
      int h = self()->m_hierarchy;
      return d && h >= 0 && size_t(h) < d->hierarchies.size() ? &d->hierarchies[size_t(h)] : nullptr;
    }
    template <class F>
    static BOOL Out(LPCSTR* text, bool found, F&& get) {
      if (!text) return FALSE;
      *text = found ? get() : nullptr;
      return found ? TRUE : FALSE;
    }
    std::vector<const qzdb::Attribute*> Attributes() const {
      std::vector<const qzdb::Attribute*> out;
      if (self()->m_db)
        for (const qzdb::Attribute& a : self()->m_db->Attributes())
          if (a.dimension == self()->m_dim) out.push_back(&a);
      return out;
    }
    BOOL GETHIERARCHYNAME(WORD i, LPCSTR* text) override {
      const qzdb::Dimension* d = Dim();
      return Out(text, d && i < d->hierarchies.size(), [&] { return d->hierarchies[i].name.c_str(); });
    }
    BOOL GETHIERARCHYLABEL(WORD i, LPCSTR* text) override {
      const qzdb::Dimension* d = Dim();
      return Out(text, d && i < d->hierarchies.size(), [&] { return d->hierarchies[i].label.c_str(); });
    }
    BOOL SELECTHIERARCHY(WORD i) override {
      return QzGuarded<BOOL>(FALSE, [&] { return Dim() && self()->Select(i) ? TRUE : FALSE; });
    }
    BOOL GETLEVELCOUNT(WORD* count) override {
      if (!count) return FALSE;
      const qzdb::Hierarchy* h = Current();
      *count = h ? WORD(h->levels.size()) : 0;
      return h ? TRUE : FALSE;
    }
    BOOL GETLEVELNAME(WORD i, LPCSTR* text) override {
      const qzdb::Hierarchy* h = Current();
      return Out(text, h && i < h->levels.size(), [&] { return h->levels[i].name.c_str(); });
    }
    BOOL GETLEVELLABEL(WORD i, LPCSTR* text) override {
      const qzdb::Hierarchy* h = Current();
      return Out(text, h && i < h->levels.size(), [&] { return h->levels[i].label.c_str(); });
    }
    BOOL GETATTRIBUTECOUNT(WORD* count) override {
      if (!count || !Dim()) return FALSE;
      *count = WORD(Attributes().size());
      return TRUE;
    }
    BOOL GETATTRIBUTENAME(WORD i, LPCSTR* text) override {
      auto a = Attributes();
      return Out(text, i < a.size(), [&] { return self()->m_db->Dimensions()[a[i]->attributeDimension].name.c_str(); });
    }
    BOOL GETATTRIBUTELABEL(WORD i, LPCSTR* text) override {
      auto a = Attributes();
      return Out(text, i < a.size(), [&] { return a[i]->label.c_str(); });
    }
    BOOL GETATTRIBUTERELATION(WORD i, LPCSTR* text) override {
      auto a = Attributes();
      return Out(text, i < a.size(), [&] { return self()->m_db->Relations()[a[i]->relation].name.c_str(); });
    }
    BOOL GETVALUELEVEL(LPCSTR value, LPCSTR hierarchy, WORD* level) override {
      if (level) *level = 0;
      const qzdb::Dimension* d = Dim();
      if (!d || !value || !hierarchy || !level) return Fail(kModule, 1, "GETVALUELEVEL needs a value and a hierarchy");
      auto h = self()->m_db->FindHierarchy(self()->m_dim, hierarchy);
      auto v = self()->m_db->FindValue(self()->m_dim, value);
      if (!h || !v || !d->hierarchies[*h - 1].Contains(*v))
        return Fail(kModule, 2, std::string("'") + value + "' is not in hierarchy " + hierarchy);
      *level = d->hierarchies[*h - 1].level[*v];
      return TRUE;
    }
  } m_dimension;

 private:
  std::shared_ptr<qzdb::Database> m_db;
  uint32_t m_dim = 0;
  int m_hierarchy = -1;
};

// Measure objects --------------------------------------------------------------------------

class CMeasureObject : public CQZSTDOBJECT {
 public:
  using CQZSTDOBJECT::CQZSTDOBJECT;
  BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) override {
    return QzNewStdObject<CMeasureObject>(0, object);
  }
  static IQzObject* MakePrototype() {
    static const PropertyDef items[] = {{QZMEAS_KIND, "Kind", VT_I2},
                                     {QZMEAS_COUNT, "DimensionCount", VT_I2},
                                     {QZMEAS_NAMES, "Dimensions", VT_ARRAY | VT_BSTR},
                                     {0x20000003, "DataFile", VT_BSTR}};
    return MakePrototypeOf<CMeasureObject>(items, std::size(items));
  }
  static bool Fill(IQzObject* object, const qzdb::Database& db, const qzdb::Measure& m) {
    std::vector<std::string> dims;
    for (uint32_t d : m.dimensions) dims.push_back(db.Dimensions()[d].name);
    return SetText(object, 0x30000002, m.label) && SetText(object, 0x20000003, m.dataFile) &&
           SETPROPI2VAL(object, QzMemberId(QZMEAS_KIND), SHORT(m.kind == "FORMULA" ? 2 : 1)) &&
           SETPROPI2VAL(object, QzMemberId(QZMEAS_COUNT), SHORT(dims.size())) &&
           SetTextArray(object, QZMEAS_NAMES, dims);
  }
};

// Saved selections -----------------------------------------------------------------------------

class CSelectionObject : public CQZSTDOBJECT {
 public:
  CSelectionObject(IUnknown* outer, IUnknown** unknown, DWORD flags)
      : CQZSTDOBJECT(outer, unknown, flags), m_saved(this) {
    m_map.ADDINTERFACE(&IID_IQzSavedSelection, static_cast<IQzSavedSelection*>(&m_saved));
  }
  BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) override {
    return QzNewStdObject<CSelectionObject>(0, object);
  }
  static IQzObject* MakePrototype() {
    static const PropertyDef items[] = {
        {QZSEL_NOTE, "Note", VT_BSTR},          {QZSEL_DIMENSION, "Dimension", VT_BSTR},
        {QZSEL_OWNCOMMAND, "OwnCommand", VT_BOOL}, {QZSEL_HIERARCHY, "Hierarchy", VT_BSTR},
        {QZSEL_LABEL, "Label", VT_BSTR},        {QZSEL_USABLE, "Usable", VT_I2},
        {QZSEL_KEY, "Key", VT_BSTR},            {QZSEL_SORTED, "Sorted", VT_BOOL},
        {QZSEL_SORTMEASURE, "SortMeasure", VT_BSTR}, {QZSEL_UNSORTED, "Unsorted", VT_BOOL},
        {QZSEL_DIRECTION, "SortDirection", VT_I2}, {QZSEL_PINDIMS, "SortDimensions", VT_ARRAY | VT_BSTR},
        {QZSEL_SORTKIND, "SortKind", VT_I2},    {QZSEL_COMMAND, "Command", VT_BSTR},
        {QZSEL_DESCRIPTION, "CommandDescription", VT_BSTR}, {QZSEL_PINVALUES, "SortValues", VT_ARRAY | VT_BSTR},
        {QZSEL_SORTHIERARCHY, "SortHierarchy", VT_BSTR}, {QZSEL_LABELKIND, "LabelKind", VT_I2}};
    // An unsorted selection of no hierarchy, made from its values.
    return MakePrototypeOf<CSelectionObject>(items, std::size(items), [](IQzObject* p) {
      return SetText(p, QZSEL_HIERARCHY, "NONE") && SETPROPBOOLVAL(p, QzMemberId(QZSEL_OWNCOMMAND), FALSE) &&
             SETPROPBOOLVAL(p, QzMemberId(QZSEL_SORTED), FALSE) && SETPROPBOOLVAL(p, QzMemberId(QZSEL_UNSORTED), TRUE) &&
             SETPROPI2VAL(p, QzMemberId(QZSEL_USABLE), 0) && SETPROPI2VAL(p, QzMemberId(QZSEL_DIRECTION), 0) &&
             SETPROPI2VAL(p, QzMemberId(QZSEL_SORTKIND), 1) && SETPROPI2VAL(p, QzMemberId(QZSEL_LABELKIND), 0);
    });
  }
  // The members of a saved selection of the database; one filed without a
  // name (by an older file) is named by its key.
  static bool Fill(IQzObject* o, const qzdb::SavedSelection& s) {
    return SETOBJECTNAME(o, (s.name.empty() ? s.key : s.name).c_str()) && SetText(o, kDescriptionItem, s.description) &&
           SetText(o, QZSEL_KEY, s.key) && SetText(o, QZSEL_DIMENSION, s.dimension) &&
           SetText(o, QZSEL_HIERARCHY, s.hierarchy) && SetText(o, QZSEL_NOTE, s.note) &&
           SetText(o, QZSEL_DESCRIPTION, s.displayText) && SetText(o, QZSEL_COMMAND, s.text) &&
           SetText(o, QZSEL_LABEL, s.label) &&
           SETPROPBOOLVAL(o, QzMemberId(QZSEL_OWNCOMMAND), s.kind == "DYNAMIC" ? TRUE : FALSE) &&
           SETPROPI2VAL(o, QzMemberId(QZSEL_USABLE), SHORT(s.usable));
  }

  struct Saved : Part<SavedSelectionStub> {
    using Part::Part;
    BOOL COMMIT() override;
    BOOL DELETE() override;
    BOOL RUNSELECTOR(VARIANT selector) override { return RunSelector(kModule, owner, selector); }
  } m_saved;
};

// The data dictionary ----------------------------------------------------------------------

class CDictionary : public CQZSTDOBJECT {
 public:
  CDictionary(IUnknown* outer, IUnknown** unknown, DWORD flags)
      : CQZSTDOBJECT(outer, unknown, flags), m_dictionary(this) {
    m_map.ADDINTERFACE(&IID_IQzDictionary, static_cast<IQzDictionary*>(&m_dictionary));
  }
  BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) override {
    return QzNewStdObject<CDictionary>(0, object);
  }
  static IQzObject* MakePrototype() {
    static const PropertyDef items[] = {{QZDICT_RESTRICTED, "Restricted", VT_I2}};
    return MakePrototypeOf<CDictionary>(items, std::size(items), [](IQzObject* p) {
      return SETPROPI2VAL(p, QzMemberId(QZDICT_RESTRICTED), 0) != FALSE;
    });
  }

  // One object per dimension (with its saved selections) and per measure,
  // made from the database of the task's database object on first use.
  bool Build() {
    if (m_built) return true;
    if (GETFLAGS() & QZOF_BUILTIN) return Fail(kModule, 3, "the dictionary class has no database");
    DbLink link = LinkDatabase();
    if (!link) return Fail(kModule, 4, "the dictionary has no database");
    const qzdb::Database& db = *link.db;
    std::string selectionsName = SelectionsName();
    std::vector<qzdb::SavedSelection> saved = db.SavedSelections();
    for (uint32_t i = 0; i < db.Dimensions().size(); ++i) {
      const qzdb::Dimension& d = db.Dimensions()[i];
      QzRef<IQzObject> object = DeriveBuiltIn("DIMENSION", d.name.c_str());
      auto* dim = object ? dynamic_cast<CDimensionObject*>(object.Get()) : nullptr;
      QzRef<IQzObject> selections = MakeContainer(selectionsName);
      if (!dim || !selections || !dim->Fill(link.db, i)) return Fail(kModule, 5, "dimension " + d.name + " cannot be made");
      for (const qzdb::SavedSelection& s : saved) {
        if (!SameName(s.dimension, d.name)) continue;
        QzRef<IQzObject> one = DeriveBuiltIn("SELECTION");
        if (!one || !CSelectionObject::Fill(one.Get(), s) || !ADDCONTENTITEM(selections.Get(), one.Get(), 0xFFFF))
          return Fail(kModule, 6, "saved selection " + s.key + " cannot be made");
      }
      if (!ADDCONTENTITEM(object.Get(), selections.Get(), 0xFFFF) || !ADDCONTENTITEM(this, object.Get(), 0xFFFF))
        return Fail(kModule, 7, "dimension " + d.name + " cannot be filed");
    }
    for (const qzdb::Measure& m : db.Measures()) {
      QzRef<IQzObject> object = DeriveBuiltIn(m.kind == "FORMULA" ? "FORMULA" : "VARIABLE", m.name.c_str());
      if (!object || !CMeasureObject::Fill(object.Get(), db, m) || !ADDCONTENTITEM(this, object.Get(), 0xFFFF))
        return Fail(kModule, 8, "measure " + m.name + " cannot be made");
    }
    m_built = true;
    return true;
  }

  struct Dictionary : Part<DictionaryStub> {
    using Part::Part;
    CDictionary* self() const { return static_cast<CDictionary*>(owner); }
    BOOL GETOBJECT(LPCSTR name, IQzObject** object) override {
      if (object) *object = nullptr;
      if (!name || !object) return FALSE;
      return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
        if (!self()->Build()) return FALSE;
        *object = ContentNamed(owner, name);
        return *object ? TRUE : Fail(kModule, 9, std::string("the dictionary has no object '") + name + "'");
      });
    }
    BOOL CHOOSEMEASURES(LONG mode, LPCSTR database) override;
  } m_dictionary;

 private:
  bool m_built = false;
};

// The measure choice: every measure of the measure dimension, those in its
// status selected; OK makes the selected ones its status.
class CMeasureDialog : public CQzStdDialog {
 public:
  CMeasureDialog(DbLink& link, uint32_t dim) : m_link(link), m_dim(dim) {}
  BOOL ONINITDIALOG() override {
    CQzStdDialog::ONINITDIALOG();
    const qzdb::Dimension& d = m_link.db->Dimensions()[m_dim];
    std::vector<uint32_t> status = m_link.status->Status(m_dim);
    for (uint32_t i = 0; i < d.values.size(); ++i) {
      SendDlgItemMessage(m_hWnd, kMeasureList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d.values[i].c_str()));
      if (std::find(status.begin(), status.end(), i) != status.end())
        SendDlgItemMessage(m_hWnd, kMeasureList, LB_SETSEL, TRUE, LPARAM(i));
    }
    return TRUE;
  }
  void OnOK() override {
    LRESULT n = SendDlgItemMessage(m_hWnd, kMeasureList, LB_GETSELCOUNT, 0, 0);
    std::vector<int> rows(n > 0 ? size_t(n) : 0);
    if (n > 0) SendDlgItemMessage(m_hWnd, kMeasureList, LB_GETSELITEMS, WPARAM(n), reinterpret_cast<LPARAM>(rows.data()));
    m_chosen.clear();
    for (int r : rows)
      if (r >= 0) m_chosen.push_back(uint32_t(r));
    CQzStdDialog::OnOK();
  }
  std::vector<uint32_t> m_chosen;

 private:
  DbLink& m_link;
  uint32_t m_dim;
};

BOOL CDictionary::Dictionary::CHOOSEMEASURES(LONG, LPCSTR) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    DbLink link = LinkDatabase();
    if (!link) return Fail(kModule, 10, "the dictionary has no database");
    auto dim = link.db->MeasureDimension();
    if (!dim) return Fail(kModule, 11, "the database has no measure dimension");
    HINSTANCE own = QzModuleFromAddress(reinterpret_cast<const void*>(&SelectionsName));
    CMeasureDialog dialog(link, *dim);
    INT_PTR answer = dialog.DOMODALTEMPLATE(own, kMeasureDialog, 0);
    if (answer == -1) return Fail(kModule, 12, "the measure dialog cannot be shown");
    if (answer != IDOK) return FALSE;
    return link.status->SetStatus(*dim, dialog.m_chosen) ? TRUE : FALSE;
  });
}

// Committing and deleting saved selections -------------------------------------------------------

namespace {

// The dictionary's dimension object of the saved selection and its
// saved-selection content, borrowed.
bool SelectionsOf(const std::string& dimension, IQzObject** dimensionObject, IQzObject** selections) {
  IQzApplication* app = QzHelperApplication();
  IQzObject* dictionary = nullptr;
  if (!app || !app->GETDICTIONARY(&dictionary) || !dictionary) return Fail(kModule, 13, "the application has no dictionary");
  QzRef<IQzDictionary> d = Query<IQzDictionary>(dictionary, IID_IQzDictionary);
  if (!d || !d->GETOBJECT(dimension.c_str(), dimensionObject) || !*dimensionObject) return false;
  *selections = ContentNamed(*dimensionObject, SelectionsName());
  return *selections ? true : Fail(kModule, 14, "dimension " + dimension + " has no saved selections");
}

// A key for a new saved selection: the name as an identifier, made unique.
std::string NewKey(const qzdb::Database& db, const std::string& name) {
  std::string base;
  for (char c : name) base += (std::isalnum(static_cast<unsigned char>(c)) || c == '_') ? char(std::toupper(c)) : '_';
  if (base.empty() || std::isdigit(static_cast<unsigned char>(base[0]))) base = "SEL_" + base;
  if (base.size() > 56) base.resize(56);
  std::string key = base;
  for (int n = 2; db.FindSavedSelection(key); ++n) key = base + "_" + std::to_string(n);
  return key;
}

}  // namespace

BOOL CSelectionObject::Saved::COMMIT() {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    DbLink link = LinkDatabase();
    if (!link) return Fail(kModule, 15, "the saved selection has no database");
    std::string dimension = GetText(owner, QZSEL_DIMENSION);
    auto dim = link.db->FindDimension(dimension);
    if (!dim) return Fail(kModule, 16, "the saved selection names no dimension of the database");
    IQzObject* dimensionObject = nullptr;
    IQzObject* selections = nullptr;
    if (!SelectionsOf(dimension, &dimensionObject, &selections)) return FALSE;
    qzdb::SavedSelection s;
    s.key = GetText(owner, QZSEL_KEY);
    s.name = GetText(owner, kNameItem);
    s.description = GetText(owner, kDescriptionItem);
    s.label = GetText(owner, QZSEL_LABEL);
    SHORT usable = 0;
    GETPROPI2VAL(owner, QzMemberId(QZSEL_USABLE), &usable);
    s.usable = usable;
    bool fresh = s.key.empty();
    if (fresh) s.key = NewKey(*link.db, s.name.empty() ? dimension : s.name);
    s.dimension = link.db->Dimensions()[*dim].name;
    BOOL16 own = FALSE;
    GETPROPBOOLVAL(owner, QzMemberId(QZSEL_OWNCOMMAND), &own);
    s.kind = own ? "DYNAMIC" : "STATIC";
    s.hierarchy = GetText(owner, QZSEL_HIERARCHY);
    if (s.hierarchy.empty()) s.hierarchy = "NONE";
    s.note = GetText(owner, QZSEL_NOTE);
    s.displayText = GetText(owner, QZSEL_DESCRIPTION);
    s.text = GetText(owner, QZSEL_COMMAND);
    if (!link.db->PutSavedSelection(s)) return FALSE;
    if (fresh && !SetText(owner, QZSEL_KEY, s.key)) return FALSE;
    IQzObject* container = nullptr;
    if (!owner->GETCONTAINER(&container) || container != selections) {
      if (!ADDCONTENTITEM(selections, owner, 0xFFFF)) return Fail(kModule, 17, "the saved selection cannot be filed");
      // Filing makes the name unique among the dimension's saved selections;
      // the file keeps the name the object has.
      std::string filed = GetText(owner, kNameItem);
      if (filed != s.name) {
        s.name = filed;
        if (!link.db->PutSavedSelection(s)) return FALSE;
      }
    }
    return TRUE;
  });
}

BOOL CSelectionObject::Saved::DELETE() {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    DbLink link = LinkDatabase();
    if (!link) return Fail(kModule, 18, "the saved selection has no database");
    std::string key = GetText(owner, QZSEL_KEY);
    if (key.empty() || !link.db->DeleteSavedSelection(key)) return key.empty() ? Fail(kModule, 19, "the saved selection was never committed") : FALSE;
    IQzObject* container = nullptr;
    if (owner->GETCONTAINER(&container) && container) REMOVECONTENTITEM(container, owner);
    return TRUE;
  });
}

// The module ----------------------------------------------------------------------------------

namespace {

const ClassEntry kClasses[] = {
    {"DATADICTIONARY", &CDictionary::MakePrototype},
    {"DIMENSION", &CDimensionObject::MakePrototype},
    {"SELECTION", &CSelectionObject::MakePrototype},
    {"VARIABLE", &CMeasureObject::MakePrototype},
    {"FORMULA", &CMeasureObject::MakePrototype},
};

class CDbObjectsModule : public ComponentModule {
 public:
  CDbObjectsModule() : ComponentModule(kModule, kClasses, std::size(kClasses)) {}
};

}  // namespace

}  // namespace qzcomp

QZ_IMPLEMENT_MODULE(qzcomp::CDbObjectsModule, theDbObjectsModule)
