// The database objects on a private copy of the sample: the dictionary's
// items, edge nodes of the sample cube with their steps, copies and sorts,
// working lists, saved selections across a reopening, the measure choice,
// the link scripts, the database object's commands and damaged files.
#include <sqlite3.h>

#include <fstream>
#include <random>

#include "cubedemo.h"
#include "database_fixture.h"
#include "qzmemberdata.h"

namespace {

using fakes::DatabaseTest;
using fakes::DeriveClass;
using fakes::QueryAs;
using Names = std::vector<std::string>;

// Binary mode keeps the bytes exact, since tests compare whole files before and after an action. A
// file that cannot be opened gives an empty string, so a caller that cares must check for
// existence itself.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream closes on return, so the file is complete before SQLite or the database object opens
// it.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The item's value as read by id (VT_EMPTY when it cannot be read).
VARIANT Item(IQzObject* object, LONG id) {
  tagQZMEMBER* m = nullptr;
  VARIANT v;
  VariantInit(&v);
  // This is a plain copy of the member's VARIANT. A string or array in it still belongs to the
  // object, so callers must not clear it, and it is good only while the member keeps that value.
  if (object && object->ITEMGET(QZKIND_PROPERTY, QzMemberId(id), &m) && m) v = m->prop.var;
  return v;
}

// A missing item, one of another type and an empty string all give "". A test that must tell them
// apart uses Item or GETPROPSTRVAL.
std::string Text(IQzObject* object, LONG id) {
  VARIANT v = Item(object, id);
  return v.vt == VT_BSTR && v.bstrVal ? v.bstrVal : "";
}

// Empty pieces are dropped, so a trailing newline adds no name: "A\n\nB\n" gives A and B. A null
// text gives an empty list.
Names Split(const char* text) {
  Names out;
  std::string s = text ? text : "";
  size_t start = 0;
  while (start < s.size()) {
    size_t end = s.find('\n', start);
    if (end == std::string::npos) end = s.size();
    if (end > start) out.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The base fixture supplies the database, and SetUp adds a DATACUBE object named after the
// sample's SALES_CUBE. Tests take a working list from the cube, find a dimension's node in it with
// NodeIn, change the node with Apply and read the outcome with Selected.
class ComponentsTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    cube = DeriveClass("DATACUBE", "SALES_CUBE");
    cubeIface = QueryAs<IQzCube>(cube.Get(), IID_IQzCube);
    // A fatal failure in SetUp keeps the test body from running, so the tests use cubeIface
    // without checking it.
    ASSERT_TRUE(cubeIface);
  }
  void TearDown() override {
    // The interface and the cube are released before the base fixture takes down what they were
    // made from.
    cubeIface.Reset();
    cube.Reset();
    DatabaseTest::TearDown();
  }
  // The cube's working list (one reference).
  QzRef<IQzObject> WorkingList() { return QzRef<IQzObject>::Adopt(cubeIface->GETEDGENODES()); }
  // The node of a dimension in a list, borrowed, and its interface.
  static IQzObject* NodeIn(IQzObject* list, const char* dimension) {
    // The list is asked for the node's index by dimension name, and the content item at that index
    // holds the node. The pointer is not counted, so the list must outlive its use; moving the
    // node out of the list ends the lookup by name too.
    QzRef<IQzEdge> edge = QueryAs<IQzEdge>(list, IID_IQzEdge);
    WORD index = 0;
    tagQZMEMBER* m = nullptr;
    if (!edge || !edge->FINDNODEINDEX(dimension, &index)) return nullptr;
    return list->ITEMGET(QZKIND_CONTENT, index, &m) && m ? m->content.pObject : nullptr;
  }
  static QzRef<IQzEdgeNode> Node(IQzObject* node) { return QueryAs<IQzEdgeNode>(node, IID_IQzEdgeNode); }
  Names Selected(IQzEdgeNode* node, const char* dimension) {
    // The list handle stays the node's own, so it is not destroyed here. The names come in list
    // order, which lets tests check sorting as well as membership.
    return database->ListNames(dimension, node->GETSELECTEDLIST());
  }
  // With replace TRUE the command starts a new selection; with FALSE it is added as a further
  // step. A caller that passes over learns whether the command was refused for its length;
  // otherwise that answer is dropped.
  static BOOL Apply(IQzEdgeNode* node, const char* command, BOOL replace = TRUE, LONG* over = nullptr) {
    LONG o = 0, second = 0;
    return node->APPLYLIMIT(command, "step", replace, TRUE, 1, 0, over ? over : &o, &second);
  }
  QzRef<IQzObject> cube;
  QzRef<IQzCube> cubeIface;
};

// Dictionary ---------------------------------------------------------------------------

TEST_F(ComponentsTest, DictionaryItemsHaveTheTypesTheSelectorReads) {
  struct Case {
    const char* object;
    LONG id;
    VARTYPE vt;
    LONG number;       // I2, I4, BOOL (as 0 / -1)
    const char* text;  // BSTR; nullptr: not checked
  } cases[] = {
      {"PRODUCT", 0x20000010, VT_I2, 2, nullptr},       {"PRODUCT", 0x20000020, VT_BOOL, -1, nullptr},
      {"PRODUCT", 0x20000008, VT_I2, 0, nullptr},       {"TIME", 0x20000008, VT_I2, 1, nullptr},
      {"QZ_MEASUREDIM", 0x20000008, VT_I2, 2, nullptr}, {"REGION", 0x20000020, VT_BOOL, 0, nullptr},
      {"PRODUCT", 0x20000022, VT_I4, 22, nullptr},      {"PRODUCT", 0x20000023, VT_I4, 19, nullptr},
      {"PRODUCT", 0x2000001B, VT_I2, 1, nullptr},       {"PRODUCT", 0x20000011, VT_BSTR, 0, "PRODUCT_HIER"},
      {"PRODUCT", 0x20000004, VT_BSTR, 0, "Product"},   {"PRODUCT", 0x20000003, VT_BSTR, 0, "Prod"},
      {"PRODUCT", 0x20000006, VT_BSTR, 0, "PRODUCT_LONG"}, {"PRODUCT", 0x20000007, VT_BSTR, 0, "PRODUCT_SHORT"},
      {"PRODUCT", 0x30001001, VT_BSTR, 0, "Goods sold, by category and by brand"},
      {"COLOR", 0x2000001F, VT_BSTR, 0, "Robin's Egg"},
      {"SALES", 0x20000064, VT_I2, 3, nullptr},         {"SALES", 0x20000002, VT_I2, 1, nullptr},
      {"UNITS", 0x20000064, VT_I2, 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.object) + " " + std::to_string(c.id));
    IQzObject* object = database->Object(c.object);
    ASSERT_NE(object, nullptr);
    VARIANT v = Item(object, c.id);
    ASSERT_EQ(v.vt, c.vt);
    // The union member is chosen by the type checked just above. A BSTR gives 0, which is what the
    // text rows list as their number.
    LONG number = c.vt == VT_I2 ? v.iVal : c.vt == VT_I4 ? v.lVal : c.vt == VT_BOOL ? v.boolVal : 0;
    EXPECT_EQ(number, c.number);
    // Rows without a text compare null with null, which passes, so the value's string is not read
    // for them.
    EXPECT_STREQ(c.text ? v.bstrVal : nullptr, c.text);
  }
  // A measure lists its dimensions; a label variable the dimension lacks is no text.
  VARIANT names = Item(database->Object("SALES"), 0x20000065);
  ASSERT_EQ(names.vt, VT_ARRAY | VT_BSTR);
  Names dims;
  // SafeArrayGetElement copies a BSTR element, so each one is freed here, unlike the array, which
  // still belongs to the item.
  for (LONG i = 0; i < 3; ++i) {
    BSTR b = nullptr;
    ASSERT_EQ(SafeArrayGetElement(names.parray, &i, &b), S_OK);
    dims.emplace_back(b);
    SysFreeString(b);
  }
  EXPECT_EQ(dims, (Names{"PRODUCT", "TIME", "REGION"}));
  EXPECT_NE(Item(database->Object("REGION"), 0x20000007).vt, VT_BSTR);
  IQzObject* missing = nullptr;
  EXPECT_FALSE(database->dictionary->GETOBJECT("NO_SUCH", &missing));
  EXPECT_EQ(missing, nullptr);
}

TEST_F(ComponentsTest, DimensionInterfaceAnswersHierarchiesLevelsAttributesAndLevels) {
  IQzObject* product = database->Object("product");  // names ignore case
  ASSERT_NE(product, nullptr);
  QzRef<IQzDimension> d = QueryAs<IQzDimension>(product, IID_IQzDimension);
  ASSERT_TRUE(d);
  LPCSTR text = nullptr;
  WORD n = 0;
  ASSERT_TRUE(d->GETHIERARCHYNAME(1, &text));
  EXPECT_STREQ(text, "BRAND");
  ASSERT_TRUE(d->GETHIERARCHYLABEL(0, &text));
  EXPECT_STREQ(text, "Standard");
  EXPECT_FALSE(d->GETHIERARCHYNAME(2, &text));
  // The level queries and the value count below answer for the selected hierarchy. The same item
  // 0x20000023 that gives 19 for PRODUCT under STANDARD gives 18 once BRAND is selected.
  ASSERT_TRUE(d->SELECTHIERARCHY(1));
  ASSERT_TRUE(d->GETLEVELCOUNT(&n));
  EXPECT_EQ(n, 2);
  ASSERT_TRUE(d->GETLEVELNAME(0, &text));
  EXPECT_STREQ(text, "BRAND");
  EXPECT_EQ(Item(product, 0x20000023).lVal, 18);  // brands and items
  ASSERT_TRUE(d->GETATTRIBUTECOUNT(&n));
  EXPECT_EQ(n, 1);
  ASSERT_TRUE(d->GETATTRIBUTENAME(0, &text));
  EXPECT_STREQ(text, "COLOR");
  ASSERT_TRUE(d->GETATTRIBUTERELATION(0, &text));
  EXPECT_STREQ(text, "PRODUCT_COLOR");
  // GETVALUELEVEL counts levels from 1, while GETLEVELNAME above takes an index from 0: ACME is on
  // level 1 of BRAND, and that level's name has index 0. ROAD_200 is on level 3 of STANDARD but on
  // level 2 of BRAND.
  struct {
    const char* value;
    const char* hierarchy;
    bool ok;
    WORD level;
  } levels[] = {{"TOTAL", "STANDARD", true, 1}, {"ROAD_200", "STANDARD", true, 3}, {"ACME", "BRAND", true, 1},
                {"ROAD_200", "BRAND", true, 2}, {"ACME", "STANDARD", false, 0},  {"NOPE", "STANDARD", false, 0},
                {"TOTAL", "NOPE", false, 0}};
  for (const auto& c : levels) {
    // The starting 99 shows that a failed lookup also writes the level, as 0.
    WORD level = 99;
    EXPECT_EQ(d->GETVALUELEVEL(c.value, c.hierarchy, &level) != FALSE, c.ok) << c.value << " " << c.hierarchy;
    EXPECT_EQ(level, c.level) << c.value;
  }
}

// The default item holds the value as the database keeps it; escaped inside
// the default-universe script's literal, the sample's "Robin's Egg" runs.
TEST_F(ComponentsTest, DefaultUniverseScriptOfTheAttributeRuns) {
  std::string value;
  for (char c : Text(database->Object("COLOR"), 0x2000001F)) {
    // A backslash goes before each quote and backslash, so "Robin's Egg" becomes "Robin\'s Egg".
    // Unescaped, the quote would end the script's literal early.
    if (c == '\\' || c == '\'') value += '\\';
    value += c;
  }
  std::string script = "call qz_setdefuniv('COLOR', '" + value + "')";
  // The script selection is only a definition; running it produces the list of values. They are
  // separate handles, and both are destroyed at the end.
  DWORD selection = DMCreateScriptSel(script.c_str(), "COLOR", database->task);
  ASSERT_NE(selection, 0u);
  DWORD list = DMRunSelection(selection, nullptr, nullptr);
  ASSERT_NE(list, 0u) << script;
  Names names = database->ListNames("COLOR", list);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "Robin's Egg");
  DM_ObjDestroy(list);
  DM_ObjDestroy(selection);
}

// Edge nodes ------------------------------------------------------------------------------

TEST_F(ComponentsTest, CubeNamedAfterTheDatabaseCubeHasItsNodes) {
  QzRef<IQzObject> list = WorkingList();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->ITEMGETCOUNT(QZKIND_CONTENT), 6);
  const char* dims[] = {"PRODUCT", "TIME", "REGION", "CITY", "CHANNEL", "QZ_MEASUREDIM"};
  for (WORD i = 0; i < 6; ++i) {
    tagQZMEMBER* m = nullptr;
    ASSERT_TRUE(list->ITEMGET(QZKIND_CONTENT, i, &m));
    QzRef<IQzEdgeNode> node = Node(m->content.pObject);
    ASSERT_TRUE(node);
    EXPECT_STREQ(node->GETDIMENSIONNAME(), dims[i]);
    BOOL16 shown = FALSE;
    ASSERT_TRUE(GETPROPBOOLVAL(m->content.pObject, QzMemberId(QZNODE_SHOWN), &shown));
    // Index 4 is CHANNEL, the one hidden node. It is still in the working list, so code that shows
    // the list has to look at this flag.
    EXPECT_EQ(shown != FALSE, i != 4) << dims[i];
    // Selection objects are saved selections of the dictionary's class.
    IQzObject* selection = nullptr;
    ASSERT_TRUE(GETPROPOBJVAL(m->content.pObject, QzMemberId(QZNODE_SELECTION), &selection));
    EXPECT_TRUE(QueryAs<IQzSavedSelection>(selection, IID_IQzSavedSelection));
  }
  QzRef<IQzEdgeNode> product = Node(NodeIn(list.Get(), "PRODUCT"));
  EXPECT_STREQ(product->GETHIERARCHY(), "STANDARD");
  // All 22 products are selected, though only 19 belong to STANDARD. The selection is therefore
  // not limited to the hierarchy's values, and the two counts are not interchangeable.
  EXPECT_EQ(product->GETSELECTEDCOUNT(), 22);
  EXPECT_EQ(product->GETSTARTCOUNT(), 19);  // the hierarchy's values
  // Every product is chosen, brands too: no narrower than what is offered.
  EXPECT_EQ(product->GETSTATE() & 0x2, 0);
  QzRef<IQzEdgeNode> measures = Node(NodeIn(list.Get(), "QZ_MEASUREDIM"));
  EXPECT_EQ(Split(measures->GETMEASURES()), (Names{"SALES", "UNITS"}));
}

TEST_F(ComponentsTest, ApplyLimitThenSelectedListFollowsStepsAndSorts) {
  QzRef<IQzObject> list = WorkingList();
  IQzObject* object = NodeIn(list.Get(), "PRODUCT");
  QzRef<IQzEdgeNode> node = Node(object);
  ASSERT_TRUE(Apply(node.Get(), "LIMIT PRODUCT TO 'HELMET' 'CHAIN' 'ROAD_200'"));
  EXPECT_EQ(Selected(node.Get(), "PRODUCT"), (Names{"HELMET", "CHAIN", "ROAD_200"}));
  // This step is added to the first. GETSELECTIONCOMMAND then gives both lines in order, while
  // GETLIMITTEXT gives just the latest one.
  ASSERT_TRUE(Apply(node.Get(), "LIMIT PRODUCT ADD 'ACME'", FALSE));
  EXPECT_EQ(node->GETSELECTEDCOUNT(), 4);
  // Bit 0x2 is set now that four values are chosen out of those offered; it was clear for the full
  // selection of 22.
  EXPECT_EQ(node->GETSTATE() & 0x2, 0x2);
  EXPECT_EQ(Split(node->GETSELECTIONCOMMAND()),
            (Names{"LIMIT PRODUCT TO 'HELMET' 'CHAIN' 'ROAD_200'", "LIMIT PRODUCT ADD 'ACME'"}));
  EXPECT_STREQ(node->GETLIMITTEXT(), "LIMIT PRODUCT ADD 'ACME'");
  // The task's status follows the node, and the log names the node.
  EXPECT_EQ(database->Names("PRODUCT", database->status->Status(*database->db->FindDimension("PRODUCT"))),
            (Names{"HELMET", "CHAIN", "ROAD_200", "ACME"}));
  auto log = qzdb::Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().channel, qzdb::Channel::ApplyLimit);
  // The log uses the dimension's label, "Product", and not its object name PRODUCT.
  EXPECT_EQ(log.back().detail, "Product");

  IQzObject* selection = nullptr;
  ASSERT_TRUE(GETPROPOBJVAL(object, QzMemberId(QZNODE_SELECTION), &selection));
  // The sort settings are members of the node's selection object, not of the node. Setting them
  // needs no new step: the next GETSELECTEDLIST already follows them.
  ASSERT_TRUE(SETPROPBOOLVAL(selection, QzMemberId(QZSEL_SORTED), TRUE));
  // Kind 0 is alphabetical, and direction 1 reverses it. Kind 3 keeps the order in which the steps
  // chose the values. The kind 5 row with direction 1 expects exactly the reverse of the kind 4
  // row above it.
  struct {
    SHORT kind, direction;
    Names order;
  } sorts[] = {
      {0, 0, {"ACME", "CHAIN", "HELMET", "ROAD_200"}},
      {0, 1, {"ROAD_200", "HELMET", "CHAIN", "ACME"}},
      {1, 0, {"ROAD_200", "CHAIN", "HELMET", "ACME"}},
      {3, 0, {"HELMET", "CHAIN", "ROAD_200", "ACME"}},
      {4, 0, {"ROAD_200", "CHAIN", "HELMET", "ACME"}},  // tree order; ACME is not in STANDARD
      {5, 1, {"ACME", "HELMET", "CHAIN", "ROAD_200"}},
  };
  for (const auto& s : sorts) {
    // Both members are set for each row, so no row depends on the one before it.
    ASSERT_TRUE(SETPROPI2VAL(selection, QzMemberId(QZSEL_SORTKIND), s.kind));
    ASSERT_TRUE(SETPROPI2VAL(selection, QzMemberId(QZSEL_DIRECTION), s.direction));
    EXPECT_EQ(Selected(node.Get(), "PRODUCT"), s.order) << s.kind << "/" << s.direction;
  }
  // Kind 2: by the measure, as the engine sums it (highest first for direction 1).
  ASSERT_TRUE(SETPROPI2VAL(selection, QzMemberId(QZSEL_SORTKIND), 2));
  // The direction is not set for this case. It is still 1 from the last row of the table, which is
  // why the expected order below is highest first; adding a row with direction 0 at the end would
  // break this check.
  ASSERT_TRUE(SETPROPSTRVAL(selection, QzMemberId(QZSEL_SORTMEASURE), "SALES"));
  std::vector<uint32_t> expected;
  std::vector<uint32_t> positions;
  // The positions are given in step order, as the node holds them, so both sides sort the same
  // input.
  for (const char* v : {"HELMET", "CHAIN", "ROAD_200", "ACME"}) positions.push_back(database->Value("PRODUCT", v));
  ASSERT_TRUE(database->status->SortByMeasure("PRODUCT", positions, "SALES", {}, true, &expected));
  EXPECT_EQ(Selected(node.Get(), "PRODUCT"), database->Names("PRODUCT", expected));
}

// The lists a node hands out stay its own: the same list again while the
// node is unchanged, a new one after each change (and after a caller
// changed the list), the old one gone.
TEST_F(ComponentsTest, AListIsHandedOutAgainUntilTheNodeChanges) {
  QzRef<IQzObject> list = WorkingList();
  IQzObject* object = NodeIn(list.Get(), "PRODUCT");
  QzRef<IQzEdgeNode> node = Node(object);
  ASSERT_TRUE(Apply(node.Get(), "LIMIT PRODUCT TO 'HELMET' 'CHAIN'"));
  // The handles themselves are kept, since the test is about whether the same list comes back and
  // not just equal names.
  DWORD chosen = node->GETSELECTEDLIST(), offered = node->GETVALUELIST();
  ASSERT_TRUE(chosen && offered);
  EXPECT_EQ(node->GETSELECTEDLIST(), chosen);
  EXPECT_EQ(node->GETVALUELIST(), offered);
  // The rows build on each other. ACME from the first stays selected in the later ones, and the
  // hierarchy row changes what is offered but not what is chosen. In the last row a caller deletes
  // the first entry of the list; the node's selection is untouched, so the next list has HELMET
  // again.
  struct {
    const char* what;
    std::function<bool()> change;
    bool chosenChanges, offeredChanges;
    Names selected;
  } rows[] = {
      {"a step", [&] { return Apply(node.Get(), "LIMIT PRODUCT ADD 'ACME'", FALSE) != FALSE; }, true, false,
       {"HELMET", "CHAIN", "ACME"}},
      {"a hierarchy", [&] { return node->SETHIERARCHY(0, "NONE") != FALSE; }, false, true,
       {"HELMET", "CHAIN", "ACME"}},
      {"a caller's change of the list",
       [&] { return DM_IndexListDelete(node->GETSELECTEDLIST(), 0, 1) == 0; }, true, false,
       {"HELMET", "CHAIN", "ACME"}},
  };
  for (const auto& r : rows) {
    ASSERT_TRUE(r.change()) << r.what;
    DWORD c = node->GETSELECTEDLIST(), o = node->GETVALUELIST();
    if (r.chosenChanges) {
      EXPECT_NE(c, chosen) << r.what;
    }
    if (r.offeredChanges) {
      EXPECT_NE(o, offered) << r.what;
      // The handle of the replaced list must be dead, so a caller may not keep a list across a
      // change of its node.
      EXPECT_FALSE(DM_IsIndexList(offered)) << r.what << ": the old list is gone";
    }
    EXPECT_EQ(Selected(node.Get(), "PRODUCT"), r.selected) << r.what;
    // The handles move on with each row, so the next change is judged against the latest lists and
    // not against the first ones.
    chosen = c;
    offered = o;
  }
  // The hierarchy is NONE by now, so the whole dimension is offered: 22 values, not the 19 of
  // STANDARD.
  EXPECT_EQ(DM_IndexListGetCount(node->GETVALUELIST()), 22);
  // A sorted node's list follows its sort members at every call.
  IQzObject* selection = nullptr;
  ASSERT_TRUE(GETPROPOBJVAL(object, QzMemberId(QZNODE_SELECTION), &selection));
  ASSERT_TRUE(SETPROPBOOLVAL(selection, QzMemberId(QZSEL_SORTED), TRUE));
  ASSERT_TRUE(SETPROPI2VAL(selection, QzMemberId(QZSEL_SORTKIND), 0));
  EXPECT_EQ(Selected(node.Get(), "PRODUCT"), (Names{"ACME", "CHAIN", "HELMET"}));
  // Only a member of the selection object changes here, with no call on the node, and yet the
  // following list must be reversed.
  ASSERT_TRUE(SETPROPI2VAL(selection, QzMemberId(QZSEL_DIRECTION), 1));
  EXPECT_EQ(Selected(node.Get(), "PRODUCT"), (Names{"HELMET", "CHAIN", "ACME"}));
}

// A refused step, a too-long one and a hierarchy the dimension lacks change nothing.
TEST_F(ComponentsTest, RefusedStepsLeaveTheNodeAsItWas) {
  QzRef<IQzObject> list = WorkingList();
  QzRef<IQzEdgeNode> node = Node(NodeIn(list.Get(), "PRODUCT"));
  ASSERT_TRUE(Apply(node.Get(), "LIMIT PRODUCT TO 'CHAIN'"));
  // The records are cleared first, so the single error counted below belongs to the refused step.
  EH_StackReset();
  EXPECT_FALSE(Apply(node.Get(), "LIMIT PRODUCT TO 'NO_SUCH'"));
  EXPECT_EQ(EH_GetNumErrors(), 1);
  EXPECT_EQ(Selected(node.Get(), "PRODUCT"), (Names{"CHAIN"}));
  // The refusal must leave the task's status alone too, not just the node: it still holds the one
  // value CHAIN.
  EXPECT_EQ(database->status->StatusCount(*database->db->FindDimension("PRODUCT")), 1u);
  LONG over = 0;
  // A step of over 70000 characters is refused with over set to 1, which tells the caller that
  // length was the cause and not an unknown value.
  std::string huge = "LIMIT PRODUCT TO '" + std::string(70000, 'A') + "'";
  EXPECT_FALSE(Apply(node.Get(), huge.c_str(), TRUE, &over));
  EXPECT_EQ(over, 1);
  EXPECT_FALSE(node->SETHIERARCHY(0, "NO_SUCH"));
  EXPECT_STREQ(node->GETHIERARCHY(), "STANDARD");
  // The name is matched without regard to case, and the node then answers with the database's own
  // spelling.
  ASSERT_TRUE(node->SETHIERARCHY(0, "brand"));
  EXPECT_STREQ(node->GETHIERARCHY(), "BRAND");
  EXPECT_EQ(node->GETSTARTCOUNT(), 18);
  ASSERT_TRUE(node->SETHIERARCHY(0, "NONE"));
  // NONE is accepted as a request for no hierarchy and reads back as an empty string, not as the
  // word.
  EXPECT_STREQ(node->GETHIERARCHY(), "");
  // Changing the hierarchy three times, once in vain, has left the chosen values as they were.
  EXPECT_EQ(Selected(node.Get(), "PRODUCT"), (Names{"CHAIN"}));
}

TEST_F(ComponentsTest, ClonesAndDerivedCopiesAreIndependentAndTakeBack) {
  QzRef<IQzObject> list = WorkingList();
  IQzObject* object = NodeIn(list.Get(), "PRODUCT");
  QzRef<IQzEdgeNode> node = Node(object);
  ASSERT_TRUE(Apply(node.Get(), "LIMIT PRODUCT TO 'CHAIN' 'SADDLE'"));
  // Both ways of copying must give the same independence, so one body checks them. The copy starts
  // with the node's selection, is edited, and then the original is looked at.
  for (bool derive : {false, true}) {
    SCOPED_TRACE(derive ? "DERIVE" : "CLONE");
    QzRef<IQzObject> copy;
    if (derive) {
      ASSERT_TRUE(object->DERIVE(nullptr, copy.Put()));
    } else {
      // CLONE returns a reference that the caller owns, and Adopt takes it over without adding
      // another. DERIVE delivers its reference through the out parameter instead.
      copy = QzRef<IQzObject>::Adopt(node->CLONE(nullptr));
    }
    QzRef<IQzEdgeNode> c = Node(copy.Get());
    ASSERT_TRUE(c);
    EXPECT_EQ(Selected(c.Get(), "PRODUCT"), (Names{"CHAIN", "SADDLE"}));
    ASSERT_TRUE(Apply(c.Get(), "LIMIT PRODUCT TO 'JERSEY'"));
    IQzObject* mine = nullptr;
    IQzObject* theirs = nullptr;
    ASSERT_TRUE(GETPROPOBJVAL(copy.Get(), QzMemberId(QZNODE_SELECTION), &theirs));
    ASSERT_TRUE(GETPROPOBJVAL(object, QzMemberId(QZNODE_SELECTION), &mine));
    // The copy must have a selection object of its own. If the two shared one, the sort flag set
    // on the copy below would sort the original as well.
    EXPECT_NE(mine, theirs);
    ASSERT_TRUE(SETPROPBOOLVAL(theirs, QzMemberId(QZSEL_SORTED), TRUE));
    BOOL16 sorted = FALSE;
    EXPECT_TRUE(GETPROPBOOLVAL(mine, QzMemberId(QZSEL_SORTED), &sorted));
    EXPECT_FALSE(sorted);
    EXPECT_EQ(Selected(node.Get(), "PRODUCT"), (Names{"CHAIN", "SADDLE"}));
    // The command is kept in the selection object too, so it is checked apart from the values the
    // node lists.
    EXPECT_EQ(Text(mine, QZSEL_COMMAND), "LIMIT PRODUCT TO 'CHAIN' 'SADDLE'");
  }
  // TAKESELECTION: the edited copy's selection, command and sort come over.
  QzRef<IQzObject> copy = QzRef<IQzObject>::Adopt(node->CLONE(nullptr));
  QzRef<IQzEdgeNode> c = Node(copy.Get());
  ASSERT_TRUE(Apply(c.Get(), "LIMIT PRODUCT TO 'TYRE' 'BRAKE'"));
  ASSERT_TRUE(node->TAKESELECTION(copy.Get(), 0));
  EXPECT_EQ(Selected(node.Get(), "PRODUCT"), (Names{"TYRE", "BRAKE"}));
  EXPECT_STREQ(node->GETSELECTIONCOMMAND(), "LIMIT PRODUCT TO 'TYRE' 'BRAKE'");
  IQzObject* mine = nullptr;
  ASSERT_TRUE(GETPROPOBJVAL(object, QzMemberId(QZNODE_SELECTION), &mine));
  // The text must also arrive in the node's own selection object, since that is where a saved
  // command is read from.
  EXPECT_EQ(Text(mine, QZSEL_COMMAND), "LIMIT PRODUCT TO 'TYRE' 'BRAKE'");
  // A node of another dimension is refused.
  EXPECT_FALSE(node->TAKESELECTION(NodeIn(list.Get(), "TIME"), 0));
}

// The selector sets hidden nodes aside by moving them out of the list it
// works on; neither that nor a cancelled run may change the cube.
TEST_F(ComponentsTest, WorkingListsLeaveTheCubeAloneUntilTakenBack) {
  QzRef<IQzObject> hidden = DeriveClass("EDGE", "Edge Nodes");
  {
    // The inner block is the cancelled run: the list is changed and then released at the brace.
    // The block after it takes a new list and must find the cube's six nodes and full selection
    // again.
    QzRef<IQzObject> list = WorkingList();
    ASSERT_TRUE(NodeIn(list.Get(), "CHANNEL")->MOVE(hidden.Get(), 0xFFFF));
    ASSERT_TRUE(Apply(Node(NodeIn(list.Get(), "PRODUCT")).Get(), "LIMIT PRODUCT TO 'CHAIN'"));
  }  // cancelled: released without SETEDGENODES
  {
    QzRef<IQzObject> list = WorkingList();
    EXPECT_EQ(list->ITEMGETCOUNT(QZKIND_CONTENT), 6);
    EXPECT_EQ(Node(NodeIn(list.Get(), "PRODUCT"))->GETSELECTEDCOUNT(), 22);
    ASSERT_TRUE(NodeIn(list.Get(), "CHANNEL")->MOVE(hidden.Get(), 0xFFFF));
    // TIME and CHANNEL are both missing from the list given back, but the cube treats them
    // differently. CHANNEL is hidden in the cube and is kept; TIME is shown there and is dropped,
    // even though its flag was cleared in the working copy.
    IQzObject* time = NodeIn(list.Get(), "TIME");
    ASSERT_TRUE(SETPROPBOOLVAL(time, QzMemberId(QZNODE_SHOWN), FALSE));
    ASSERT_TRUE(time->MOVE(hidden.Get(), 0xFFFF));  // shown in the cube: it goes
    ASSERT_TRUE(Apply(Node(NodeIn(list.Get(), "PRODUCT")).Get(), "LIMIT PRODUCT TO 'CHAIN'"));
    ASSERT_TRUE(cubeIface->SETEDGENODES(list.Get(), 0));
  }
  QzRef<IQzObject> list = WorkingList();
  // Six nodes less TIME leave five.
  ASSERT_EQ(list->ITEMGETCOUNT(QZKIND_CONTENT), 5);
  Names order;
  for (WORD i = 0; i < 5; ++i) {
    tagQZMEMBER* m = nullptr;
    ASSERT_TRUE(list->ITEMGET(QZKIND_CONTENT, i, &m));
    order.push_back(Node(m->content.pObject)->GETDIMENSIONNAME());
  }
  // The nodes from the list keep their order, and the hidden CHANNEL, which the list lacked, comes
  // after them.
  EXPECT_EQ(order, (Names{"PRODUCT", "REGION", "CITY", "QZ_MEASUREDIM", "CHANNEL"}));
  EXPECT_EQ(Selected(Node(NodeIn(list.Get(), "PRODUCT")).Get(), "PRODUCT"), (Names{"CHAIN"}));
}

// Link scripts: a node's status is saved under its context after each change,
// so the scripts that carry a selection along a link find it.
TEST_F(ComponentsTest, LinkScriptsCarryASelectionAlongTheLink) {
  QzRef<IQzObject> list = WorkingList();
  IQzObject* region = NodeIn(list.Get(), "REGION");
  IQzObject* city = NodeIn(list.Get(), "CITY");
  // CITY is the follower and names REGION as its link. The relation between them is recorded on
  // both nodes, so either one can supply it.
  EXPECT_EQ(Text(city, QZNODE_LINK), "REGION");
  EXPECT_EQ(Text(city, QZNODE_RELATION), "CITY_REGION");
  EXPECT_EQ(Text(region, QZNODE_RELATION), "CITY_REGION");
  std::string link;
  EXPECT_FALSE(GETPROPSTRVAL(region, QzMemberId(QZNODE_LINK), link));  // an unlinked node has no link item
  ASSERT_TRUE(Apply(Node(region).Get(), "LIMIT REGION TO 'WEST'"));
  // Something else changes the task's REGION status; the context still has WEST.
  ASSERT_TRUE(database->status->Run("LIMIT REGION TO 'NORTH'"));

  // Carries a selection as the linked-selection code does: the script as a
  // script selection over the target, its values as one limit command.
  auto carry = [&](IQzObject* target, const char* dimension, const std::string& script) {
    // The selection is run to a list of values, the list is turned into one limit command, and the
    // command replaces the target's selection. The assertions leave only this lambda when they
    // fail, so the checks after a call still run.
    DWORD selection = DMCreateScriptSel(script.c_str(), dimension, database->task);
    ASSERT_NE(selection, 0u);
    DWORD values = DMRunSelection(selection, nullptr, nullptr);
    ASSERT_NE(values, 0u) << script;
    BOOL over = FALSE;
    // DMMakeSLLimit hands over a BSTR that is freed below, after APPLYLIMIT has used it.
    BSTR limit = DMMakeSLLimit(values, 0, &over);
    ASSERT_NE(limit, nullptr);
    LONG overLong = 0, second = 0;
    EXPECT_TRUE(Node(target)->APPLYLIMIT(limit, "linked", TRUE, TRUE, 1, 0, &overLong, &second));
    SysFreeString(limit);
    DM_ObjDestroy(values);
    DM_ObjDestroy(selection);
  };
  // From the followed node to its follower, along the follower's relation.
  carry(city, "CITY", "context '" + Text(region, QZNODE_CONTEXT) + "' apply\nlimit CITY to CITY_REGION\n");
  // These are the cities of WEST. Had the script used the task's current status, which is NORTH,
  // other cities would have come back.
  EXPECT_EQ(Selected(Node(city).Get(), "CITY"), (Names{"BRISTOL", "CARDIFF"}));
  // Back from the follower: the followed node's own context, then what the cities add.
  ASSERT_TRUE(Apply(Node(region).Get(), "LIMIT REGION TO 'EAST'"));
  // The region's context now holds EAST. The script restores it and then adds the regions of the
  // cities chosen above, BRISTOL and CARDIFF, which gives WEST as the second value.
  carry(region, "REGION", "context '" + Text(region, QZNODE_CONTEXT) + "' apply\nlimit REGION add CITY_REGION");
  EXPECT_EQ(Selected(Node(region).Get(), "REGION"), (Names{"EAST", "WEST"}));
}

// The measure dimension's node is the task's status of that dimension.
TEST_F(ComponentsTest, MeasureNodeAnswersMeasuresAndChooseMeasuresRunsTheDialog) {
  QzRef<IQzObject> list = WorkingList();
  QzRef<IQzEdgeNode> measures = Node(NodeIn(list.Get(), "QZ_MEASUREDIM"));
  // The starting -1 shows that the call writes the flag. It tells whether the set of measures
  // became different, which is separate from the call's success.
  LONG changed = -1;
  ASSERT_TRUE(measures->SETMEASURES("units", &changed));
  EXPECT_EQ(changed, 1);
  EXPECT_STREQ(measures->GETMEASURES(), "UNITS");
  // The trailing newline is accepted, and since UNITS is already the only measure the call
  // succeeds with changed at 0.
  ASSERT_TRUE(measures->SETMEASURES("UNITS\n", &changed));
  EXPECT_EQ(changed, 0);
  EXPECT_FALSE(measures->SETMEASURES("NOPE", &changed));
  ASSERT_TRUE(measures->REBUILD());

  Names shown;
  // The handler is registered before CHOOSEMEASURES, because the call does not return until the
  // dialog has been closed. Assertions about the open dialog therefore sit inside the handler.
  QzDriverOnDialog(100, 0, [&](QzDialogUser& user) {
    shown = user.items(101);
    // Row 1 is UNITS, set through the node above. The dialog starts from the task's status of the
    // measure dimension and not from the "SALES" passed to it.
    EXPECT_EQ(user.selected(101), (std::vector<int>{1}));  // the status so far
    user.selectRows(101, {0, 1});
    user.click(IDOK);
  });
  EXPECT_EQ(database->dictionary->CHOOSEMEASURES(1, "SALES"), TRUE);
  EXPECT_EQ(shown, (Names{"SALES", "UNITS"}));
  EXPECT_EQ(Split(measures->GETMEASURES()), (Names{"SALES", "UNITS"}));
  QzDriverOnDialog(100, 0, [](QzDialogUser& user) {
    // A different choice is made before the cancel, so the unchanged measures afterwards show that
    // it was thrown away.
    user.selectRows(101, {0});
    user.click(IDCANCEL);
  });
  EXPECT_EQ(database->dictionary->CHOOSEMEASURES(1, "SALES"), FALSE);
  EXPECT_EQ(Split(measures->GETMEASURES()), (Names{"SALES", "UNITS"}));
}

// Saved selections -----------------------------------------------------------------------------

TEST_F(ComponentsTest, CommittedSavedSelectionsAreFiledLastAndSurviveAReopening) {
  // The folder is looked up at each call and not kept, because Reopen replaces the objects and a
  // pointer from before it would no longer be good.
  auto content = [&]() -> IQzObject* {
    IQzObject* found = nullptr;
    return GETCONTENTITEM(database->Object("PRODUCT"), QzNameOrId("Selections"), &found) ? found : nullptr;
  };
  ASSERT_NE(content(), nullptr);
  ASSERT_EQ(content()->ITEMGETCOUNT(QZKIND_CONTENT), 2);
  // Both selections are given the name "My pick", which forces the second to receive its own key
  // and name. Only the second has a label and a usable flag, so the first shows the defaults after
  // reopening.
  for (int i = 0; i < 2; ++i) {
    QzRef<IQzObject> saved = DeriveClass("SELECTION");
    ASSERT_TRUE(saved);
    ASSERT_TRUE(SETPROPSTRVAL(saved.Get(), QzMemberId(0x30000001), "My pick"));
    ASSERT_TRUE(SETPROPSTRVAL(saved.Get(), QzMemberId(QZSEL_DIMENSION), "PRODUCT"));
    ASSERT_TRUE(SETPROPSTRVAL(saved.Get(), QzMemberId(QZSEL_HIERARCHY), "STANDARD"));
    ASSERT_TRUE(SETPROPSTRVAL(saved.Get(), QzMemberId(QZSEL_NOTE), "Goods sold"));
    ASSERT_TRUE(SETPROPSTRVAL(saved.Get(), QzMemberId(QZSEL_COMMAND), i ? "LIMIT PRODUCT TO 'SOCKS'" : "LIMIT PRODUCT TO 'TYRE'"));
    ASSERT_TRUE(SETPROPSTRVAL(saved.Get(), QzMemberId(QZSEL_DESCRIPTION), "Tyre"));
    ASSERT_TRUE(SETPROPSTRVAL(saved.Get(), QzMemberId(0x30000002), i ? "Socks, the second pick" : "Tyres to start"));
    if (i) {
      ASSERT_TRUE(SETPROPSTRVAL(saved.Get(), QzMemberId(QZSEL_LABEL), "Second"));
      ASSERT_TRUE(SETPROPI2VAL(saved.Get(), QzMemberId(QZSEL_USABLE), 1));
    }
    // The commit files the object itself at the end of the folder, at index 2 and then 3. The
    // pointer comparison below shows that it is not a copy.
    ASSERT_TRUE(QueryAs<IQzSavedSelection>(saved.Get(), IID_IQzSavedSelection)->COMMIT());
    IQzObject* last = nullptr;
    ASSERT_TRUE(GETCONTENTITEM(content(), WORD(2 + i), &last));
    EXPECT_EQ(last, saved.Get());
  }
  IQzObject* second = nullptr;
  ASSERT_TRUE(GETCONTENTITEM(content(), WORD(3), &second));
  // Key and name are made unique separately. The key comes from the name in upper case with an
  // underscore for the blank, and a repeat adds "_2"; the shown name gets "1" added directly.
  EXPECT_EQ(Text(second, QZSEL_KEY), "MY_PICK_2");
  // Filed beside the first, it was given a name of its own, and the file has that one.
  EXPECT_EQ(Text(second, 0x30000001), "My pick1");
  EXPECT_EQ(database->db->FindSavedSelection("MY_PICK_2")->name, "My pick1");

  Reopen();
  ASSERT_EQ(content()->ITEMGETCOUNT(QZKIND_CONTENT), 4);
  IQzObject* first = nullptr;
  // The order of filing survives the reopening, so the indexes from before still apply.
  ASSERT_TRUE(GETCONTENTITEM(content(), WORD(2), &first));
  EXPECT_EQ(Text(first, QZSEL_KEY), "MY_PICK");
  EXPECT_EQ(Text(first, 0x30000001), "My pick");
  EXPECT_EQ(Text(first, 0x30000002), "Tyres to start");
  EXPECT_EQ(Text(first, QZSEL_COMMAND), "LIMIT PRODUCT TO 'TYRE'");
  EXPECT_EQ(Text(first, QZSEL_DESCRIPTION), "Tyre");
  EXPECT_EQ(Text(first, QZSEL_HIERARCHY), "STANDARD");
  EXPECT_EQ(Text(first, QZSEL_NOTE), "Goods sold");
  // The label was not set on this one, and it reads back as no text.
  EXPECT_EQ(Text(first, QZSEL_LABEL), "");
  ASSERT_TRUE(GETCONTENTITEM(content(), WORD(3), &second));
  EXPECT_EQ(Text(second, 0x30000001), "My pick1");
  EXPECT_EQ(Text(second, 0x30000002), "Socks, the second pick");
  EXPECT_EQ(Text(second, QZSEL_LABEL), "Second");
  EXPECT_EQ(Item(second, QZSEL_USABLE).iVal, 1);
  EXPECT_EQ(Item(first, QZSEL_USABLE).iVal, 0);
  // The sample's own come with their names and descriptions.
  IQzObject* sample = nullptr;
  ASSERT_TRUE(GETCONTENTITEM(content(), WORD(0), &sample));
  EXPECT_EQ(Text(sample, 0x30000001), "Road bikes");
  EXPECT_EQ(Text(sample, 0x30000002), "The road bikes we sell");
  // A rename is kept too.
  ASSERT_TRUE(SETPROPSTRVAL(sample, QzMemberId(0x30000001), "Racers"));
  // An emptied description must be stored as empty, not passed over as if it had not been set.
  ASSERT_TRUE(SETPROPSTRVAL(sample, QzMemberId(0x30000002), ""));
  ASSERT_TRUE(QueryAs<IQzSavedSelection>(sample, IID_IQzSavedSelection)->COMMIT());
  Reopen();
  ASSERT_TRUE(GETCONTENTITEM(content(), WORD(0), &sample));
  // The key stays ROAD_BIKES although the name is now "Racers". Steps refer to saved selections by
  // key, so a rename does not break them.
  EXPECT_EQ(Text(sample, QZSEL_KEY), "ROAD_BIKES");
  EXPECT_EQ(Text(sample, 0x30000001), "Racers");
  EXPECT_EQ(Text(sample, 0x30000002), "");
  ASSERT_TRUE(GETCONTENTITEM(content(), WORD(2), &first));
  // SAVED steps find it by its key.
  EXPECT_TRUE(database->status->Run("CALL QZ_SLLIMIT('PRODUCT', 'SAVED', 'SELECT', 'MY_PICK_2')"));
  // One value is left in the status: SOCKS, from the command of the second selection.
  EXPECT_EQ(database->status->StatusCount(*database->db->FindDimension("PRODUCT")), 1u);
  {
    QzRef<IQzSavedSelection> s = QueryAs<IQzSavedSelection>(first, IID_IQzSavedSelection);
    // DELETE takes the selection out of the folder at once, and the reopening below shows that it
    // has left the file as well.
    ASSERT_TRUE(s->DELETE());
  }
  ASSERT_EQ(content()->ITEMGETCOUNT(QZKIND_CONTENT), 3);
  Reopen();
  ASSERT_EQ(content()->ITEMGETCOUNT(QZKIND_CONTENT), 3);
  EXPECT_FALSE(database->db->FindSavedSelection("MY_PICK"));
  // The remaining key is not renumbered when MY_PICK goes.
  EXPECT_TRUE(database->db->FindSavedSelection("MY_PICK_2"));
}

// A name or description with a control character is refused with the
// engine's record: nothing is written, filed or given a key.
TEST_F(ComponentsTest, CommitRefusesControlCharactersAndWritesNothing) {
  IQzObject* selections = nullptr;
  ASSERT_TRUE(GETCONTENTITEM(database->Object("PRODUCT"), QzNameOrId("Selections"), &selections));
  IQzObject* known = nullptr;
  ASSERT_TRUE(GETCONTENTITEM(selections, WORD(0), &known));
  // The whole file is kept, so a refused commit that wrote anything at all would show up as a
  // difference.
  std::string before = ReadAll(database->file);
  const std::string bad = std::string("Two") + char(10) + "lines";
  // Name and description are tried on a new and on an already filed selection, which makes four
  // cases.
  for (LONG id : {LONG(0x30000001), LONG(0x30000002)}) {
    for (bool fresh : {true, false}) {
      SCOPED_TRACE(std::to_string(id) + (fresh ? " new" : " known"));
      QzRef<IQzObject> made;
      IQzObject* target = known;
      if (fresh) {
        // The new selection is complete and valid but for the one text put in below, so nothing
        // else can cause the refusal.
        made = DeriveClass("SELECTION");
        ASSERT_TRUE(made);
        ASSERT_TRUE(SETPROPSTRVAL(made.Get(), QzMemberId(0x30000001), "Fine"));
        ASSERT_TRUE(SETPROPSTRVAL(made.Get(), QzMemberId(QZSEL_DIMENSION), "PRODUCT"));
        ASSERT_TRUE(SETPROPSTRVAL(made.Get(), QzMemberId(QZSEL_COMMAND), "LIMIT PRODUCT TO 'TYRE'"));
        target = made.Get();
      }
      // The old text is put back at the end of the case. The filed selection is used again for the
      // description, and a bad name left on it would hide what that case tests.
      std::string old = Text(target, id);
      ASSERT_TRUE(SETPROPSTRVAL(target, QzMemberId(id), bad));
      EH_StackReset();
      EXPECT_FALSE(QueryAs<IQzSavedSelection>(target, IID_IQzSavedSelection)->COMMIT());
      ASSERT_EQ(EH_GetNumErrors(), 1);
      EH_RECORD record{};
      ASSERT_TRUE(QzEhGetRecord(0, &record));
      EXPECT_STREQ(record.module, "QZDB");
      EXPECT_EQ(record.code, qzdb::kErrValue);
      EXPECT_EQ(ReadAll(database->file), before);
      EXPECT_EQ(selections->ITEMGETCOUNT(QZKIND_CONTENT), 2);
      // Only a new selection is checked for having no key; the filed one rightly keeps the key it
      // has.
      if (fresh) {
        EXPECT_EQ(Text(target, QZSEL_KEY), "");
      }
      ASSERT_TRUE(SETPROPSTRVAL(target, QzMemberId(id), old));
    }
  }
  EXPECT_EQ(database->db->SavedSelections().size(), 2u);
  // The stored name is read from the engine, since the object's own text was changed during the
  // test and proves nothing about the database.
  EXPECT_EQ(database->db->FindSavedSelection("ROAD_BIKES")->name, "Road bikes");
}

// A node given a saved selection loads its selection from it.
TEST_F(ComponentsTest, NodeWrappingASavedSelectionLoadsIt) {
  IQzObject* found = nullptr;
  ASSERT_TRUE(GETCONTENTITEM(database->Object("PRODUCT"), QzNameOrId("Selections"), &found));
  IQzObject* saved = nullptr;
  ASSERT_TRUE(GETCONTENTITEM(found, WORD(1), &saved));  // CLOTHING_ITEMS
  // The node is derived bare, with no dimension named. LOAD takes the dimension and the command
  // from the selection object, so that member must be set first.
  QzRef<IQzObject> node = DeriveClass("EDGENODE");
  ASSERT_TRUE(SETPROPOBJVAL(node.Get(), QzMemberId(QZNODE_SELECTION), saved));
  QzRef<IQzEdgeNode> n = Node(node.Get());
  ASSERT_TRUE(n->LOAD());
  EXPECT_STREQ(n->GETDIMENSIONNAME(), "PRODUCT");
  EXPECT_EQ(Selected(n.Get(), "PRODUCT"), (Names{"JERSEY", "RIDER'S GLOVES", "HELMET", "SOCKS", "JACKET"}));
}

// Selector runs: the target item is set to the object. Without a SELECTOR
// in the variant one is derived by class name: while the class is missing
// the run fails with the component's record; once the selector library is
// built beside it, a default SELECTOR opens the main window, which cannot
// start without its step toolbar: the run then ends with its errors shown.
TEST_F(ComponentsTest, RunSelectorSetsTheTargetOrFailsCleanly) {
  QzRef<IQzObject> list = WorkingList();
  QzRef<IQzObject> saved = DeriveClass("SELECTION");
  VARIANT none;
  VariantInit(&none);
  // A run may succeed, and then it must leave no error behind. If it fails, the last record must
  // come from the given component or from the selector library, which covers runs with and without
  // that library.
  auto failsWith = [](const char* module, auto run) {
    EH_StackReset();
    if (run()) {
      EXPECT_EQ(EH_GetNumErrors(), 0);
      return;
    }
    EH_RECORD last{};
    ASSERT_TRUE(QzEhGetRecord(UINT(EH_GetNumErrors() - 1), &last));
    EXPECT_TRUE(std::string(last.module) == module || std::string(last.module) == "QZSELECT.DLL") << last.module;
  };
  // A new selector opens the main selector window: the user closes it.
  for (int i = 0; i < 2; ++i) QzDriverOnDialog(130, 0, [](QzDialogUser& user) { user.pressEscape(); });
  failsWith("QZCUBE", [&] { return cubeIface->RUNSELECTOR(none); });
  failsWith("QZCUBE", [&] { return Node(NodeIn(list.Get(), "TIME"))->RUNSELECTOR(none); });
  failsWith("QZDBOBJS", [&] { return QueryAs<IQzSavedSelection>(saved.Get(), IID_IQzSavedSelection)->RUNSELECTOR(none); });

  // From here SELECTOR is a class that just records its Target, so the runs below test what each
  // component passes on without opening a window.
  IQzObject* prototype = services->AddClass(1030, "SELECTOR");
  fakes::AddRecordingProperty(prototype, QZSELECTOR_TARGET, "Target", VT_UNKNOWN);
  QzRef<IQzObject> selector = DeriveClass("SELECTOR");
  ASSERT_TRUE(selector);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  // The pointer is put in without a reference of its own. The selector variable keeps the object
  // alive, so the VARIANT must not be cleared.
  v.punkVal = selector.Get();
  IQzObject* targets[] = {cube.Get(), NodeIn(list.Get(), "TIME"), saved.Get()};
  cubeIface->RUNSELECTOR(v);
  Node(targets[1])->RUNSELECTOR(v);
  QueryAs<IQzSavedSelection>(saved.Get(), IID_IQzSavedSelection)->RUNSELECTOR(v);
  IQzObject* target = nullptr;
  ASSERT_TRUE(GETPROPOBJVAL(selector.Get(), QzMemberId(QZSELECTOR_TARGET), &target));
  // The three runs overwrite the same item, so the one found here is from the last run, that of
  // the saved selection.
  EXPECT_EQ(target, targets[2]);
  ASSERT_TRUE(SETPROPOBJVAL(selector.Get(), QzMemberId(QZSELECTOR_TARGET), nullptr));
}

// The database object ----------------------------------------------------------------------------

TEST_F(ComponentsTest, ExecuteHandsOutputWithItsTerminator) {
  DWORD output = 0;
  ASSERT_TRUE(database->server->EXECUTE("show QZ_VARGETDIMLIST('1,2')", 0, &output));
  ASSERT_NE(output, 0u);
  WORD length = 0;
  // The length includes the terminator, so it can be used directly as the buffer size. The buffer
  // is filled with 'x' to show that the final zero is really written.
  ASSERT_TRUE(database->server->GETOUTPUTLENGTH(output, &length));
  std::vector<char> buffer(length, 'x');
  ASSERT_TRUE(database->server->GETOUTPUT(output, buffer.data()));
  EXPECT_EQ(buffer.back(), '\0');
  EXPECT_EQ(Split(buffer.data()), (Names{"PRODUCT", "TIME", "REGION"}));
  EXPECT_EQ(std::string(buffer.data()).size() + 1, length);
  ASSERT_TRUE(database->server->FREEOUTPUT(output));
  EXPECT_FALSE(database->server->GETOUTPUTLENGTH(output, &length));
  EH_StackReset();
  // The output variable still holds the freed handle, so the 0 expected below shows that a failed
  // command clears it.
  EXPECT_FALSE(database->server->EXECUTE("LIMIT NOWHERE TO ALL", 0, &output));
  EXPECT_EQ(output, 0u);
  EXPECT_EQ(EH_GetNumErrors(), 1);
  BSTR binding = nullptr;
  ASSERT_TRUE(database->server->GETSERVERSTRINGBINDING(&binding));
  EXPECT_EQ(SysStringLen(binding), 0u);
  SysFreeString(binding);
}

// Without a file the database object opens a temporary copy of the sample:
// the sample is never written, and the copy goes with the connection.
TEST_F(ComponentsTest, DefaultDatabaseIsATemporaryCopyOfTheSample) {
  std::string before = ReadAll(fakes::SampleDatabasePath());
  QzRef<IQzObject> quelmar = DeriveClass("QUELMAR");
  QzRef<IQzQuelmar> q = QueryAs<IQzQuelmar>(quelmar.Get(), IID_IQzQuelmar);
  EXPECT_FALSE(q->ISCONNECTED());
  DWORD db = 0, task = 0;
  // There is no separate call to connect: asking for the handles opens the database, which is why
  // ISCONNECTED changes around this line.
  ASSERT_TRUE(q->GETHANDLES(&db, &task));
  EXPECT_TRUE(q->ISCONNECTED());
  std::shared_ptr<qzdb::Database> opened = qzdm::DatabaseOf(db);
  ASSERT_TRUE(opened);
  std::string copy = opened->Path();
  EXPECT_NE(copy, fakes::SampleDatabasePath());
  qzdb::SavedSelection s{"TEMP_ONLY", "REGION", "STATIC", "NONE", "", "", "LIMIT REGION TO 'EAST'"};
  // Something is written through the connection, so the later comparison shows that the sample
  // itself stayed out of it.
  ASSERT_TRUE(opened->PutSavedSelection(s));
  // The test's own hold on the database is given up before DISCONNECT, so that the connection is
  // the last user and the temporary file can be removed.
  opened.reset();
  ASSERT_TRUE(q->DISCONNECT(1));
  EXPECT_FALSE(q->ISCONNECTED());
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_EQ(ReadAll(fakes::SampleDatabasePath()), before);
  EXPECT_FALSE(qzdm::DatabaseOf(db));
}

TEST_F(ComponentsTest, GetHandlesOnDamagedFilesFailsClearlyAndWritesNothing) {
  std::string dir = std::filesystem::path(database->file).parent_path().string() + "/damaged";
  std::filesystem::create_directories(dir);
  std::string sample = ReadAll(fakes::SampleDatabasePath());
  // The fixed seed gives the same noise at each run, so a failure can be repeated.
  std::mt19937 random(15);
  std::string noise(4096, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  // The first rows hold bytes that are no complete database. The rows with SQL are sound SQLite
  // files with wrong contents, so they get past the opening and must be caught by checks on the
  // data. "missing" and "empty" have equal fields and are told apart by name.
  struct {
    const char* what;
    std::string bytes;  // empty with `sql`: the sample changed by it
    const char* sql;
  } damages[] = {
      {"missing", "", nullptr},
      {"empty", "", nullptr},
      {"random", noise, nullptr},
      {"truncated", sample.substr(0, sample.size() / 3), nullptr},
      {"wrong version", "", "UPDATE meta SET value = '3' WHERE key = 'schema_version'"},
      {"broken reference", "", "UPDATE cube_dims SET dim = 'NOWHERE' WHERE dim = 'CITY'"},
  };
  for (const auto& d : damages) {
    SCOPED_TRACE(d.what);
    std::string path = dir + "/" + std::string(d.what) + ".qzdb";
    if (d.sql) {
      WriteAll(path, sample);
      sqlite3* h = nullptr;
      ASSERT_EQ(sqlite3_open(path.c_str(), &h), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(h, d.sql, nullptr, nullptr, nullptr), SQLITE_OK);
      // The connection is closed before the file is read back, so the comparison below starts from
      // its final bytes.
      sqlite3_close(h);
    } else if (std::string(d.what) != "missing") {
      WriteAll(path, d.bytes);
    }
    bool existed = std::filesystem::exists(path);
    std::string before = existed ? ReadAll(path) : "";
    QzRef<IQzObject> quelmar = DeriveClass("QUELMAR");
    ASSERT_TRUE(SETPROPSTRVAL(quelmar.Get(), QzMemberId(0x20000001), path));
    EH_StackReset();
    // The handles start at 7, so the zeros below show that a failed call resets them.
    DWORD db = 7, task = 7;
    EXPECT_FALSE(QueryAs<IQzQuelmar>(quelmar.Get(), IID_IQzQuelmar)->GETHANDLES(&db, &task));
    EXPECT_EQ(db, 0u);
    EXPECT_EQ(task, 0u);
    ASSERT_EQ(EH_GetNumErrors(), 1);
    EH_RECORD record{};
    ASSERT_TRUE(QzEhGetRecord(0, &record));
    EXPECT_STREQ(record.module, "QZDB");
    EXPECT_EQ(record.code, qzdb::kErrFile);
    // A file that was missing must still be missing. SQLite creates a file when it is opened in
    // the default way, so a failed connection could easily leave an empty one behind.
    EXPECT_EQ(std::filesystem::exists(path), existed);
    EXPECT_EQ(existed ? ReadAll(path) : "", before);
  }
}

// The demo reads every dimension of the sample cube with its value count.
TEST_F(ComponentsTest, CubeDemoShowsTheDimensionsWithTheirValueCounts) {
  std::string shown;
  ASSERT_EQ(ShowSampleCube(services->names, &shown), 0) << shown;
  // Each line is searched for anywhere in the output, so its order and any further lines are free.
  // CHANNEL is checked without a count.
  for (const char* line : {"PRODUCT: 22 values", "TIME: 34 values", "REGION: 4 values", "CITY: 8 values",
                           "CHANNEL: ", "QZ_MEASUREDIM: 2 values", "SALES: PRODUCT TIME REGION"})
    EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
}

// What the demo made is the database object's alone: its DISCONNECT ends
// every data-manager handle of the database, and once the objects have gone
// no engine database or task is left (state held past the component
// libraries' shut-down would be lost when the name service unloads them).
TEST_F(ComponentsTest, NothingOfTheDatabaseIsHeldOnceItsObjectsHaveGone) {
  std::string shown;
  ASSERT_EQ(ShowSampleCube(services->names, &shown), 0) << shown;
  // The handle is checked while it is still valid, so that its absence after DISCONNECT means
  // something.
  ASSERT_TRUE(qzdm::DatabaseOf(database->database));
  ASSERT_TRUE(database->server->DISCONNECT(1));
  EXPECT_FALSE(qzdm::DatabaseOf(database->database));
  EXPECT_FALSE(qzdm::TaskOf(database->task));
  EXPECT_EQ(qzdm::LiveCount(nullptr), 0);
  // The cube and the database objects are released before the engine is counted. DISCONNECT has
  // ended the handles, but an object could still hold the database or the task, and that is what
  // the last two counts would show.
  cubeIface.Reset();
  cube.Reset();
  database.reset();
  EXPECT_EQ(qzdb::LiveCount("Database"), 0);
  EXPECT_EQ(qzdb::LiveCount("Task"), 0);
}

}  // namespace
