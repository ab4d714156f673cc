// The SORT step dialog over the sample: per kind the members it writes into
// the node's selection object (inside the node's brackets) and the order
// the node then gives its values (worked out from the sample's tables with
// SQL of the test's own), the user's order as a limit command, the kinds a
// dimension is offered, the band layout, the description blocks, and what
// a refused or cancelled step leaves in the selection object.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "compact_fixture.h"
#include "driver.h"
#include "measure_fixture.h"
#include "qzmemberdata.h"
#include "qzpropacc.h"
#include "seldlg_fixture.h"
#include "sortdlg.h"

namespace seldlg_test {
namespace {

// The sort members of a selection object, as texts.
struct SortMembers {
  // Keyed by member id. ReadMembers fills nine entries when the node has a selection object and
  // none when it has not, so two nodes without one compare equal.
  std::map<LONG, std::string> values;
  bool operator==(const SortMembers& o) const { return values == o.values; }
};

// Renders a string array member on one line so that two can be compared as text: elements stand in
// brackets with a bar before each but the first. "[TIME|REGION|]" is therefore three elements, the
// last one empty. A member of another type gives its type number instead, which shows up in a
// failed comparison.
std::string ArrayText(IQzObject* selection, LONG id) {
  tagQZMEMBER* member = nullptr;
  if (!selection->ITEMGET(QZKIND_PROPERTY, QzMemberId(id), &member) || !member) return "<none>";
  const VARIANT& v = member->prop.var;
  // An empty member holds no array, as a missing one.
  if (v.vt == VT_EMPTY) return "<none>";
  if (v.vt != (VT_ARRAY | VT_BSTR) || !v.parray) return "<vt " + std::to_string(v.vt) + ">";
  // These bounds describe an empty range: if the bound calls fail, the loop below does not run and
  // the text is "[]".
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(v.parray, 1, &lower);
  SafeArrayGetUBound(v.parray, 1, &upper);
  std::string out = "[";
  for (LONG i = lower; i <= upper; ++i) {
    BSTR element = nullptr;
    // SafeArrayGetElement hands out a copy of the string that the caller owns, hence the free on
    // each turn. A null BSTR counts as an empty string.
    SafeArrayGetElement(v.parray, &i, &element);
    out += (i > lower ? "|" : "") + std::string(element ? element : "");
    SysFreeString(element);
  }
  return out + "]";
}

// Reads straight from the stored selection object, not from the dialog, so a test can take one
// snapshot before a run and compare it with another afterwards.
SortMembers ReadMembers(IQzObject* node) {
  SortMembers m;
  IQzObject* selection = nullptr;
  if (!GETPROPOBJVAL(node, QzMemberId(SORTNODE_SELECTION), &selection) || !selection) return m;
  for (LONG id : {SORTOBJ_SORTED, SORTOBJ_UNSORTED}) {
    BOOL16 b = 2;
    GETPROPBOOLVAL(selection, QzMemberId(id), &b);
    // Folds whatever nonzero value the member holds to 1, so the texts to compare with are just
    // "0" and "1".
    m.values[id] = std::to_string(b ? 1 : 0);
  }
  for (LONG id : {SORTOBJ_DIRECTION, SORTOBJ_KIND, SORTOBJ_LABELKIND}) {
    // If a read leaves this preset alone, the text becomes "-9", which no test expects, so it
    // cannot pass for a real 0.
    SHORT s = -9;
    GETPROPI2VAL(selection, QzMemberId(id), &s);
    m.values[id] = std::to_string(s);
  }
  for (LONG id : {SORTOBJ_MEASURE, SORTOBJ_HIERARCHY}) {
    std::string t;
    GETPROPSTRVAL(selection, QzMemberId(id), t);
    m.values[id] = t;
  }
  m.values[SORTOBJ_DIMENSIONS] = ArrayText(selection, SORTOBJ_DIMENSIONS);
  m.values[SORTOBJ_VALUES] = ArrayText(selection, SORTOBJ_VALUES);
  return m;
}

// Sets up a stored sort without running the dialog. The ASSERT lines return from this helper
// alone: after a failure the calling test goes on, though it is marked as failed.
void WriteKind(IQzObject* node, SHORT kind, SHORT direction = 0) {
  IQzObject* selection = nullptr;
  ASSERT_TRUE(GETPROPOBJVAL(node, QzMemberId(SORTNODE_SELECTION), &selection) && selection);
  ASSERT_TRUE(SETPROPI2VAL(selection, QzMemberId(SORTOBJ_KIND), kind));
  ASSERT_TRUE(SETPROPI2VAL(selection, QzMemberId(SORTOBJ_DIRECTION), direction));
}

// An edge node that records the brackets around the sort members' writes,
// with the sort flag as each bracket found it.
struct BracketEdge : ForwardingEdge {
  // Must be set before the dialog runs, because INITCOPY reads the sort flag through it. It is the
  // real node, so the reading does not pass through the forwarding one.
  IQzObject* node = nullptr;
  std::vector<std::string> calls;
  LONG GETSTARTCOUNT() override { return real->GETSTARTCOUNT(); }
  DWORD GETVALUELIST() override { return real->GETVALUELIST(); }
  LPCSTR GETSELECTIONCOMMAND() override { return real->GETSELECTIONCOMMAND(); }
  BOOL INITCOPY(LONG a, LONG b) override {
    // Recorded before the call is passed on, so the entry holds the flag as it stood on entry.
    // "1,1 flag 0" means that INITCOPY(1, 1) was called while the sorted member was still FALSE.
    calls.push_back(std::to_string(a) + "," + std::to_string(b) + " flag " + ReadMembers(node).values[SORTOBJ_SORTED]);
    return real->INITCOPY(a, b);
  }
};

// The node without its selection object once `fail` is set.
struct LosingNode : ForwardingNode {
  // Can be switched while a dialog is open, which lets a test open it on a complete node and lose
  // the selection object just before OK.
  bool fail = false;
  BOOL16 ITEMGET(WORD kind, QzMemberId id, tagQZMEMBER** member) override {
    if (fail && id == QzMemberId(SORTNODE_SELECTION)) return FALSE;
    return ForwardingNode::ITEMGET(kind, id, member);
  }
  BOOL16 ITEMINDEX(WORD kind, QzMemberId id, WORD* index) override {
    // The lookup by index has to fail together with ITEMGET, or code that finds the member by its
    // index would still reach the selection object.
    if (fail && id == QzMemberId(SORTNODE_SELECTION)) return FALSE;
    return ForwardingNode::ITEMINDEX(kind, id, index);
  }
};

class SortTest : public MeasureTest {
 protected:
  // The value-list control's class comes with its library, as the
  // selector's start loads it.
  void SetUp() override {
    MeasureTest::SetUp();
    valueLists_ = LoadLibraryA("QZSELSLB.DLL");
    ASSERT_NE(valueLists_, HINSTANCE(0));
  }
  void TearDown() override {
    compact_test::Stop();
    MeasureTest::TearDown();
    // Freed after the base fixture's teardown, so the control class outlasts what that still has
    // to close. The check matters because gtest calls TearDown even when an ASSERT in SetUp has
    // failed.
    if (valueLists_) FreeLibrary(valueLists_);
  }
  HINSTANCE valueLists_ = 0;
  // Positions and names of PRODUCT's values, from the tables.
  std::map<std::string, LONG> Positions() {
    SampleSql sql(database->file);
    std::map<std::string, LONG> out;
    for (auto& r : sql.Rows("SELECT name, pos FROM dim_values WHERE dim = 'PRODUCT'")) out[r.first] = LONG(r.second);
    return out;
  }
  // The picked values in an order of the test's making.
  Names Ordered(const Names& picked, const std::function<bool(const std::string&, const std::string&)>& before) {
    // The sort is stable: values that `before` does not tell apart keep the order they were picked
    // in. The expected orders for values without sales or without a place in the hierarchy rest on
    // this.
    Names out = picked;
    std::stable_sort(out.begin(), out.end(), before);
    return out;
  }
  // Sales per product for the one cell 2023 and NORTH, the same values the dialog is expected to
  // store for TIME and REGION. A product without a fact row is missing from the map rather than
  // zero, and bySales tells the two apart by that.
  std::map<std::string, double> Sales() {
    SampleSql sql(database->file);
    return sql.Map(
        "SELECT p.name, f.v FROM fact_SALES f JOIN dim_values p ON p.dim = 'PRODUCT' AND p.pos = f.k1 "
        "JOIN dim_values t ON t.dim = 'TIME' AND t.pos = f.k2 JOIN dim_values r ON r.dim = 'REGION' AND "
        "r.pos = f.k3 WHERE t.name = '2023' AND r.name = 'NORTH'");
  }
  // Depth-first rank and level of each value in the STANDARD hierarchy.
  void Tree(std::map<std::string, int>* rank, std::map<std::string, int>* level) {
    SampleSql sql(database->file);
    // A missing parent is turned into -1, which marks a root below. Ordering by position makes
    // roots, and the children of one parent, come out in dimension order.
    auto parents = sql.Rows(
        "SELECT v.name, coalesce(h.parent, -1) FROM hier_values h JOIN dim_values v ON v.dim = h.dim AND "
        "v.pos = h.pos WHERE h.dim = 'PRODUCT' AND h.hier = 1 ORDER BY h.pos");
    auto levels = sql.Rows(
        "SELECT v.name, h.level FROM hier_values h JOIN dim_values v ON v.dim = h.dim AND v.pos = h.pos "
        "WHERE h.dim = 'PRODUCT' AND h.hier = 1");
    std::map<std::string, LONG> pos = Positions();
    std::map<LONG, std::string> byPos;
    for (auto& p : pos) byPos[p.second] = p.first;
    // Keyed by the parent's position, since that is what the hierarchy table stores; the walk goes
    // from name to position to find a value's children.
    std::map<LONG, std::vector<std::string>> children;
    std::vector<std::string> roots;
    for (auto& p : parents)
      if (p.second < 0) roots.push_back(p.first);
      else children[LONG(p.second)].push_back(p.first);
    int next = 0;
    // Numbers a value before its children: for a root A with children B and C, and D under B, the
    // ranks are A 0, B 1, D 2, C 3. Looking up a leaf adds an empty entry to `children`, which is
    // harmless during the recursion because inserting into a std::map leaves references and
    // iterators valid.
    std::function<void(const std::string&)> walk = [&](const std::string& v) {
      (*rank)[v] = next++;
      for (auto& c : children[pos[v]]) walk(c);
    };
    for (auto& r : roots) walk(r);
    for (auto& l : levels) (*level)[l.first] = int(l.second);
  }
  // The commands run through PRODUCT's nodes (the qualifiers' working
  // nodes limit their own dimensions).
  static std::vector<std::string> Commands() {
    std::vector<std::string> out;
    // Takes commands that start with "LIMIT PRODUCT" and those that name the dimension in quotes
    // anywhere in their text, in the order they were applied.
    for (const auto& a : Applied())
      if (a.first.rfind("LIMIT PRODUCT", 0) == 0 || a.first.find("'PRODUCT'") != std::string::npos)
        out.push_back(a.first);
    return out;
  }
};

// The separator is a backslash followed by the letter n, two characters, not a line break. The
// list below must hold the same names in the same order, as the expected orders are built from it.
const char kPicked[] = "CHAIN\\nSADDLE\\nACME\\nROAD_200\\nCITY_50";
const Names kPickedNames = {"CHAIN", "SADDLE", "ACME", "ROAD_200", "CITY_50"};

// Each row picks the five values anew, runs the dialog on a forwarding node that records the
// brackets, then checks three results on the real node: the stored members, the order of its
// values and that no command was needed. Kind 3 is not in the table, because it works through a
// limit command and has tests of its own.
TEST_F(SortTest, EachKindWritesItsMembersInsideTheBracketsAndTheNodeTakesTheOrder) {
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  std::map<std::string, LONG> pos = Positions();
  std::map<std::string, int> rank, level;
  Tree(&rank, &level);
  const auto sales = Sales();
  auto byName = [](const std::string& a, const std::string& b) { return a < b; };
  auto byPos = [&](const std::string& a, const std::string& b) { return pos[a] < pos[b]; };
  auto byRank = [&](const std::string& a, const std::string& b) {
    // A value outside the hierarchy gets a rank above those the walk hands out, so it sorts behind
    // the ranked ones.
    int ra = rank.count(a) ? rank[a] : 1 << 20, rb = rank.count(b) ? rank[b] : 1 << 20;
    return ra < rb;
  };
  auto byLevel = [&](const std::string& a, const std::string& b) {
    // Values without a level count as 255 and so come last; within one level the position decides.
    int la = level.count(a) ? level[a] : 255, lb = level.count(b) ? level[b] : 255;
    return la != lb ? la < lb : pos[a] < pos[b];
  };
  // Values without sales come last either way.
  auto bySales = [&](bool high) {
    return [&, high](const std::string& a, const std::string& b) {
      bool ha = sales.count(a) != 0, hb = sales.count(b) != 0;
      // With one value lacking sales, the one that has them goes first whatever the direction.
      // With both lacking them the answer is false, which makes them equal, as a sort's comparison
      // needs.
      if (!ha || !hb) return ha && !hb;
      return high ? sales.at(a) > sales.at(b) : sales.at(a) < sales.at(b);
    };
  };
  struct Row {
    int kindRow;  // row of 175: kinds 0, 1, 2, 3, 4, 5 for PRODUCT
    int direction;
    // -1 leaves list 118 untouched, for the kinds that use no hierarchy.
    int hierarchyRow;
    const char* hierarchy;
    const char* measure;
    const char* dimensions;
    const char* values;
    std::function<bool(const std::string&, const std::string&)> before;
    // Turns the whole expected order round for a descending sort. The measure rows leave it false
    // even for direction 1: reversing would bring the values without sales to the front.
    bool reversed;
  } rows[] = {
      {0, 0, -1, "", "", "<none>", "<none>", byName, false},
      {0, 1, -1, "", "", "<none>", "<none>", byName, true},
      {1, 1, -1, "", "", "<none>", "<none>", byPos, true},
      {2, 0, 0, "NONE", "SALES", "[TIME|REGION|]", "[2023|NORTH|]", bySales(false), false},
      {2, 1, 1, "STANDARD", "SALES", "[TIME|REGION|]", "[2023|NORTH|]", bySales(true), false},
      {4, 0, 1, "STANDARD", "", "<none>", "<none>", byRank, false},
      {5, 0, 1, "STANDARD", "", "<none>", "<none>", byLevel, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.kindRow) + "/" + std::to_string(r.direction));
    Pick(node, "PRODUCT", kPicked);
    // Holds the real edge for the whole turn; the recording edge below merely borrows its pointer.
    auto realEdge = Iface(node);
    BracketEdge edge;
    edge.real = realEdge.Get();
    edge.node = node;
    ForwardingNode forwarding;
    forwarding.real = node;
    forwarding.edge = &edge;
    QzDriverOnDialog(170, 0, [&](QzDialogUser& u) {
      // The kind goes first because the other lists depend on it: with the user's order, for
      // example, list 176 is empty.
      u.selectRow(175, r.kindRow);
      if (r.hierarchyRow >= 0) u.selectRow(118, r.hierarchyRow);
      u.selectRow(176, r.direction);
      u.setCheck(117, 1);
      // Choosing rows may already have called the node, so the record starts afresh and holds just
      // what OK does.
      edge.calls.clear();
      u.click(IDOK);
      EXPECT_TRUE(u.ended());
    });
    {
      CSortDlg dialog(model.get(), FALSE, &forwarding, &edge);
      EXPECT_EQ(RunDialog(dialog, 2402), IDOK);
    }
    // The flags are written inside the node's brackets: FALSE first, the
    // flag last.
    ASSERT_EQ(edge.calls.size(), 6u);
    edge.calls[0] = edge.calls[0].substr(0, 3);  // the flag as the last row left it
    // Three pairs of 0,0 and 1,1. The flag is 0 at the end of the first pair, still 0 through the
    // second, and 1 at the end of the third, so the TRUE is written inside the last pair and not
    // before it.
    EXPECT_EQ(edge.calls, (std::vector<std::string>{"0,0", "1,1 flag 0", "0,0 flag 0", "1,1 flag 0", "0,0 flag 0",
                                                    "1,1 flag 1"}));
    SortMembers m = ReadMembers(node);
    LONG kind = r.kindRow;  // PRODUCT's rows hold kinds 0 to 5 in order
    EXPECT_EQ(m.values[SORTOBJ_KIND], std::to_string(kind));
    EXPECT_EQ(m.values[SORTOBJ_DIRECTION], std::to_string(r.direction));
    EXPECT_EQ(m.values[SORTOBJ_SORTED], "1");
    EXPECT_EQ(m.values[SORTOBJ_UNSORTED], "0");
    EXPECT_EQ(m.values[SORTOBJ_LABELKIND], "0");
    // An empty text in the row means that the member is not compared, not that it must be empty.
    if (*r.hierarchy) {
      EXPECT_EQ(m.values[SORTOBJ_HIERARCHY], r.hierarchy);
    }
    if (*r.measure) {
      EXPECT_EQ(m.values[SORTOBJ_MEASURE], r.measure);
    }
    if (kind == 2) {
      EXPECT_EQ(m.values[SORTOBJ_DIMENSIONS], r.dimensions);
      EXPECT_EQ(m.values[SORTOBJ_VALUES], r.values);
    }
    // For the second row, by name gives ACME, CHAIN, CITY_50, ROAD_200, SADDLE, and the reversal
    // makes it SADDLE, ROAD_200, CITY_50, CHAIN, ACME.
    Names expected = Ordered(kPickedNames, r.before);
    if (r.reversed) std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(Selected(node), expected);
    EXPECT_EQ(Commands(), std::vector<std::string>{}) << "no command for these kinds";
    EXPECT_EQ(Errors(), Chain{});
  }
}

// The user drags the rows of list 177 into an order of their own, as the
// lines of a driver script.
TEST_F(SortTest, TheUserOrderBecomesALimitCommandInThatOrder) {
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  Pick(node, "PRODUCT", kPicked);
  QzDriverOnDialog(170, 0, [&](QzDialogUser& u) {
    u.selectRow(175, 3);
    EXPECT_TRUE(u.visible(177));
    EXPECT_FALSE(u.visible(176));
    EXPECT_FALSE(u.enabled(102));
    EXPECT_FALSE(u.enabled(117));
    EXPECT_EQ(u.items(176), std::vector<std::string>{});
    u.click(IDCANCEL);
  });
  // RunStep returns true for a cancelled dialog too, so this shows that the step ran, not that it
  // was accepted.
  EXPECT_TRUE(model->RunStep(SELSTEP_SORT, TRUE, nullptr, nullptr));
  // The list shows the node's values in their order; each move brings the
  // next value of the wanted order to its place.
  const Names order = {"CITY_50", "ACME", "CHAIN", "ROAD_200", "SADDLE"};
  Names rows = Selected(node);
  // Ends the test unless both lists hold the same values; otherwise the search below could return
  // the end and the rotation would run past it.
  ASSERT_EQ(Sorted(rows), Sorted(order));
  std::string script = "dialog 170\n  select 175 3\n";
  for (size_t i = 0; i < order.size(); ++i) {
    size_t from = size_t(std::find(rows.begin(), rows.end(), order[i]) - rows.begin());
    if (from == i) continue;
    script += "  moverow 177 " + std::to_string(from) + " " + std::to_string(i) + "\n";
    // Repeats the move on the test's copy so that later indices match the list. Starting from the
    // picked order: CITY_50 moves from 4 to 0, ACME from 3 to 1, CHAIN is then already at 2, and
    // ROAD_200 moves from 4 to 3, which leaves SADDLE last.
    std::rotate(rows.begin() + long(i), rows.begin() + long(from), rows.begin() + long(from) + 1);
  }
  script += "  click 1\n";
  std::string error;
  ASSERT_TRUE(QzDriverLoadScript(script, &error)) << error;
  EXPECT_TRUE(model->RunStep(SELSTEP_SORT, TRUE, nullptr, nullptr));
  EXPECT_EQ(Commands(), std::vector<std::string>{"LIMIT PRODUCT TO 'CITY_50' 'ACME' 'CHAIN' 'ROAD_200' 'SADDLE'"});
  EXPECT_EQ(Selected(node), order);
  SortMembers m = ReadMembers(node);
  EXPECT_EQ(m.values[SORTOBJ_KIND], "3");
  // Unlike the other kinds, the user's order leaves the sorted flag at 0; the order comes from the
  // command instead.
  EXPECT_EQ(m.values[SORTOBJ_SORTED], "0");
  // The description is the one the library wrote for the list.
  EXPECT_EQ(std::string(Iface(node)->GETDESCRIPTION()).rfind("Product: ", 0), 0u) << Iface(node)->GETDESCRIPTION();
  EXPECT_EQ(sellng_.Last().function, "MakeLngScript");
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(SortTest, AUserOrderTooLongForOneCommandKeepsTheDialogOpen) {
  // The test's copy of the sample: PRODUCT's names are long enough that the
  // 22 of them do not fit in one limit command.
  {
    // The inner block ends this object's life before the cube is reopened on the changed names.
    SampleSql sql(database->file);
    // 1600 zero bytes give 3200 hex digits, and replacing each "00" by "LO" keeps that length.
    // With the underscore each name grows by 3201 characters, so 22 names add 70422.
    sql.Run("UPDATE dim_values SET name = name || '_' || replace(hex(zeroblob(1600)), '00', 'LO') "
            "WHERE dim = 'PRODUCT'");
  }
  ReopenCube();
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  const SortMembers before = ReadMembers(node);
  const std::string description = Iface(node)->GETDESCRIPTION();
  QzDriverOnDialog(170, 0, [&](QzDialogUser& u) {
    u.selectRow(175, 3);
    // Set up before the click, because the notice opens and closes while the click on OK is still
    // running.
    QzDriverOnDialog(371, 0, [](QzDialogUser& notice) { notice.click(IDOK); });
    u.click(IDOK);
    EXPECT_FALSE(u.ended());
    EXPECT_NE(ShownDialog(371), nullptr);
    EXPECT_EQ(Errors(), Chain{});
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_SORT, TRUE, nullptr, nullptr));
  EXPECT_EQ(Commands(), std::vector<std::string>{});
  EXPECT_EQ(Iface(node)->GETDESCRIPTION(), description);
  EXPECT_EQ(ReadMembers(node).values, before.values) << "Cancel gave back what the refused OK wrote";
  EXPECT_EQ(Errors(), Chain{});
}

// The refused OK has already run the limit command, so the test asks whether the dialog forgets
// it: after a change to kind 0, the accepted OK must not send it again.
TEST_F(SortTest, LeavingTheUserOrderAfterARefusedCommitDropsItsCommand) {
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  Pick(node, "PRODUCT", kPicked);
  model->SetMaxValues(2);
  QzDriverOnDialog(170, 0, [&](QzDialogUser& u) {
    u.selectRow(175, 3);
    QzDriverAnswerMessageBox(IDOK);
    u.click(IDOK);
    EXPECT_FALSE(u.ended()) << "five values lie above the maximum";
    u.selectRow(175, 0);
    // Raised before the second OK, as the same five values would otherwise be refused again.
    model->SetMaxValues(100);
    u.click(IDOK);
    EXPECT_TRUE(u.ended());
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_SORT, TRUE, nullptr, nullptr));
  auto commands = Commands();
  EXPECT_EQ(std::count_if(commands.begin(), commands.end(), [](const std::string& c) { return c.rfind("LIMIT", 0) == 0; }),
            1)
      << "only the refused commit carried the user's order";
  EXPECT_EQ(ReadMembers(node).values[SORTOBJ_KIND], "0");
  EXPECT_EQ(Sorted(Selected(node)), Sorted(kPickedNames));
}

// The two PRODUCT rows differ just in the number of values: a single value has no order to
// arrange, so "In my own order" drops out. Row numbers in list 175 are thus not kinds: with one
// value, row 3 is "By hierarchy", and tests that select row 3 for the user's order need at least
// two values.
TEST_F(SortTest, KindsAreOfferedByTheDimensionsTraits) {
  struct Row {
    const char* dimension;
    const char* values;  // "" leaves the node as it is
    std::vector<std::string> kinds;
  } rows[] = {
      {"PRODUCT", "CHAIN\\nSADDLE",
       {"By name", "In dimension order", "By a measure", "In my own order", "By hierarchy", "By level"}},
      {"PRODUCT", "CHAIN", {"By name", "In dimension order", "By a measure", "By hierarchy", "By level"}},
      {"TIME", "2023\\n2024", {"By name", "In dimension order", "By a measure", "In my own order", "By level", "By time"}},
      {"REGION", "NORTH", {"By name", "In dimension order", "By a measure"}},
      {"CITY", "", {"By name", "In dimension order", "In my own order"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.dimension) + " " + r.values);
    BindOpen(r.dimension);
    IQzObject* node = VisibleNode(r.dimension);
    ASSERT_TRUE(node);
    if (*r.values) Pick(node, r.dimension, r.values);
    const Names visible = Visible();
    QzDriverOnDialog(170, 0, [&](QzDialogUser& u) {
      EXPECT_EQ(u.items(175), r.kinds);
      u.click(IDCANCEL);
    });
    EXPECT_TRUE(model->RunStep(SELSTEP_SORT, TRUE, nullptr, nullptr));
    EXPECT_EQ(Visible(), visible) << "a node shown for the kind list is hidden again";
    EXPECT_EQ(Errors(), Chain{});
  }
}

// With one value kind 3 is not on offer, so a node that has it stored needs another kind to open
// with. WriteKind stores it directly, since the dialog would not let a user choose it here.
TEST_F(SortTest, AStoredUserOrderOverOneValueBecomesTheHierarchySort) {
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  Pick(node, "PRODUCT", "CHAIN");
  WriteKind(node, 3);
  QzDriverOnDialog(170, 0, [&](QzDialogUser& u) {
    EXPECT_EQ(u.text(175), "By hierarchy");
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_SORT, TRUE, nullptr, nullptr));
  // Cancel gives the node its stored kind back.
  EXPECT_EQ(ReadMembers(node).values[SORTOBJ_KIND], "3");
  EXPECT_EQ(Errors(), Chain{});
}

// There are three heights: kinds 0 and 1 share the lowest, 4 and 5 the middle one, 2 and 3 the
// tallest. The walk 0, 3, 0, 4, 2, 5, 1 reaches each from different neighbours, so a height that
// adds up from change to change would show.
TEST_F(SortTest, TheUserOrderAndBackRestoresTheDialogsSize) {
  BindOpen("PRODUCT");
  Pick(VisibleNode("PRODUCT"), "PRODUCT", kPicked);
  QzDriverOnDialog(170, 0, [&](QzDialogUser& u) {
    auto height = [&] {
      RECT r{};
      GetWindowRect(u.hwnd(), &r);
      return r.bottom - r.top;
    };
    auto descriptionTop = [&] {
      RECT r{};
      GetWindowRect(u.item(107), &r);
      return r.top;
    };
    LONG h0 = height(), t0 = descriptionTop();
    u.selectRow(175, 3);
    LONG h3 = height(), t3 = descriptionTop();
    EXPECT_GT(h3, h0);
    EXPECT_EQ(h3 - h0, t3 - t0) << "the description moves with the bottom edge";
    u.selectRow(175, 0);
    EXPECT_EQ(height(), h0);
    EXPECT_EQ(descriptionTop(), t0);
    // Through the hierarchy kinds and the measure and back again.
    u.selectRow(175, 4);
    LONG h4 = height();
    EXPECT_GT(h4, h0);
    EXPECT_LT(h4, h3);
    u.selectRow(175, 2);
    EXPECT_EQ(height(), h3);
    u.selectRow(175, 5);
    EXPECT_EQ(height(), h4);
    u.selectRow(175, 1);
    EXPECT_EQ(height(), h0);
    EXPECT_EQ(descriptionTop(), t0);
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_SORT, TRUE, nullptr, nullptr));
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(SortTest, TheDescriptionBlockCarriesKindCodeAndValueLabelsFirst) {
  BindOpen("PRODUCT");
  Pick(VisibleNode("PRODUCT"), "PRODUCT", kPicked);
  HINSTANCE library = LoadLibraryA("QZSELLNG");
  ASSERT_NE(library, HINSTANCE(0));
  // Counted after the test's own load, which also keeps the handle valid. A description that kept
  // its load would raise the count above this.
  const UINT loads = QzGetLibraryLoadCount(library);
  QzDriverOnDialog(170, 0, [&](QzDialogUser& u) {
    u.selectRow(175, 0);
    qzsellng::DecodedBlock b = sellng_.Last();
    EXPECT_EQ(b.function, "SortDescFillBuf");
    EXPECT_EQ(b.Field("kind"), "0");
    EXPECT_EQ(b.Field("code"), "0");
    EXPECT_EQ(b.Field("measureLabel"), "(none)");
    EXPECT_EQ(b.Field("valueLabels"), "(none)");
    EXPECT_EQ(u.text(107), "Sort Product values by name, A to Z of the long labels");
    u.selectRow(175, 1);
    u.selectRow(176, 1);
    // The code is a number apart from the kind: here kind 1 with direction row 1 gives 3, further
    // down kind 2 gives 4 and kind 3 gives 10.
    EXPECT_EQ(sellng_.Last().Field("code"), "3");
    u.selectRow(175, 2);
    b = sellng_.Last();
    EXPECT_EQ(b.Field("code"), "4");
    EXPECT_EQ(b.Field("measureLabel"), "Sales");
    EXPECT_EQ(b.Field("valueLabels"), "Year 2023|North");
    EXPECT_EQ(b.Field("dimensionLabels"), "Time|Region");
    std::vector<std::string> names;
    for (const auto& f : b.fields) names.push_back(f.name);
    // Compares places in the block: a missing "valueLabels" would be found at the end and fail the
    // check.
    EXPECT_LT(std::find(names.begin(), names.end(), "valueLabels"), std::find(names.begin(), names.end(), "dimensionLabels"));
    u.selectRow(118, 0);
    EXPECT_EQ(sellng_.Last().Field("hierarchyLabel"), "(none)");
    u.selectRow(175, 3);
    EXPECT_EQ(sellng_.Last().Field("code"), "10");
    EXPECT_EQ(QzGetLibraryLoadCount(library), loads) << "every description gives the library back";
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_SORT, TRUE, nullptr, nullptr));
  FreeLibrary(library);
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(SortTest, CancelAfterPreviewGivesTheSelectionObjectItsMembersBack) {
  BindOpen("PRODUCT");
  IQzObject* node = VisibleNode("PRODUCT");
  Pick(node, "PRODUCT", kPicked);
  // Stores a kind other than the one previewed, so that the members before and after the preview
  // are sure to differ and the final comparison proves a restoration.
  WriteKind(node, 1, 0);
  const SortMembers before = ReadMembers(node);
  QzDriverOnDialog(170, 0, [&](QzDialogUser& u) {
    u.selectRow(175, 2);
    u.selectRow(118, 1);
    u.selectRow(176, 1);
    u.setCheck(117, 1);
    QzDriverOnDialog(281, 0, [](QzDialogUser& p) { p.click(IDOK); });
    u.click(102);
    EXPECT_NE(ReadMembers(node).values, before.values) << "the preview wrote the settings";
    u.click(IDCANCEL);
  });
  EXPECT_TRUE(model->RunStep(SELSTEP_SORT, TRUE, nullptr, nullptr));
  EXPECT_EQ(ReadMembers(node).values, before.values);
  EXPECT_EQ(Errors(), Chain{});
}

TEST_F(SortTest, SettingsThatCannotBeStoredKeepTheDialogOpen) {
  BindOpen("PRODUCT");
  IQzObject* real = VisibleNode("PRODUCT");
  Pick(real, "PRODUCT", kPicked);
  auto realEdge = Iface(real);
  ForwardingEdge edge;
  edge.real = realEdge.Get();
  LosingNode node;
  node.real = real;
  node.edge = &edge;
  QzDriverOnDialog(170, 0, [&](QzDialogUser& u) {
    // Switched on only once the dialog is open, so the dialog itself starts on a complete node and
    // the failure hits the storing alone.
    node.fail = true;
    u.click(IDOK);
    EXPECT_FALSE(u.ended());
    EXPECT_EQ(Errors(), (Chain{{4619, 5890}, {4622, 5850}}));
    // Empties the error stack, so the check at the end sees just what the second OK leaves there.
    EH_StackReset();
    node.fail = false;
    u.click(IDOK);
    EXPECT_TRUE(u.ended());
  });
  {
    CSortDlg dialog(model.get(), FALSE, &node, &edge);
    EXPECT_EQ(RunDialog(dialog, 2402), IDOK);
  }
  EXPECT_EQ(edge.applies, 1) << "only the second OK reached the node";
  EXPECT_EQ(Errors(), Chain{});
}

}  // namespace
}  // namespace seldlg_test
