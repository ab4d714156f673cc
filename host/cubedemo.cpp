// Shows the sample cube through the database objects' interfaces only: the
// application's database object and a data cube named after the database's
// cube, bound by class name.
#include "cubedemo.h"

#include <vector>

#include "hostref.h"
#include "qzdbifaces.h"
#include "qzmemberdata.h"

namespace {

// One constant names the derived cube and heads the listing, so the two cannot drift apart.
constexpr char kCubeName[] = "SALES_CUBE";

// Appends the reason as a line of its own and answers 1, so an int caller can return the call
// directly; a bool caller compares it with 0, which turns it into false.
int Failed(std::string* out, const char* why) {
  *out += why;
  *out += '\n';
  return 1;
}

// The names of a text, one a line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    // Either character ends a line. "A\r\nB" gives A, then an empty piece between the two
    // characters, which the length test drops, then B.
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The output of a command run through the database object.
bool Execute(IQzQuelmar* quelmar, const std::string& command, std::string* text) {
  DWORD output = 0;
  WORD length = 0;
  if (!quelmar->EXECUTE(command.c_str(), 0, &output)) return false;
  bool ok = quelmar->GETOUTPUTLENGTH(output, &length) && length > 0;
  // At least one byte, so the pointer handed on is valid even when no length was answered.
  std::vector<char> buffer(length ? length : 1, '\0');
  ok = ok && quelmar->GETOUTPUT(output, buffer.data());
  // Runs whether or not the text could be read, so each output the command opened is given back;
  // the text is already in the buffer.
  quelmar->FREEOUTPUT(output);
  if (ok) *text = buffer.data();
  return ok;
}

}  // namespace

// On every failure path the cube pointer is null again, so a caller that releases what it holds
// has nothing to drop.
bool DeriveSampleCube(IQzNameService* names, IQzObject** cube, std::string* out) {
  *cube = nullptr;
  IQzObject* prototype = nullptr;
  if (!names->GETBUILTIN(QzNameOrId("DATACUBE"), &prototype) || !prototype || !prototype->DERIVE(nullptr, cube) ||
      !*cube) {
    *cube = nullptr;
    return Failed(out, "no data cube") == 0;
  }
  tagQZPROPDATA name;
  INITQZPROPDATA(&name);
  name.bOptions = QZWO_RAW;
  name.var.vt = VT_BSTR;
  name.var.bstrVal = SysAllocString(kCubeName);
  if (!(*cube)->ITEMSET(QZKIND_PROPERTY, WORD(0), QzMember(&name))) {
    SysFreeString(name.var.bstrVal);
    (*cube)->RELEASE();
    *cube = nullptr;
    return Failed(out, "the data cube cannot be named") == 0;
  }
  return true;
}

// The Held references are released on every return, in reverse order of their declaration. Lines
// appended before a later failure stay in the output, ahead of the reason.
int ShowSampleCube(IQzNameService* names, std::string* out) {
  IQzObject* server = nullptr;
  Held<IQzQuelmar> quelmar;
  if (!names || !names->GETQUELMAR(&server) || !Ask(server, IID_IQzQuelmar, &quelmar))
    return Failed(out, "no database object");
  DWORD database = 0, task = 0;
  // The handles themselves are not used afterwards; the call proves that the database opens before
  // a cube is derived.
  if (!quelmar->GETHANDLES(&database, &task)) return Failed(out, "the database does not open");

  Held<IQzObject> cube;
  if (!DeriveSampleCube(names, &cube.p, out)) return 1;
  Held<IQzCube> cubeIface;
  Held<IQzObject> list;
  // The list is stored and tested in one step, and its holder releases it at the end.
  if (!Ask(cube.p, IID_IQzCube, &cubeIface) || !(list.p = cubeIface->GETEDGENODES()))
    return Failed(out, "the data cube has no edge nodes");

  *out += std::string(kCubeName) + ":\n";
  std::vector<std::string> measures;
  WORD count = list->ITEMGETCOUNT(QZKIND_CONTENT);
  for (WORD i = 0; i < count; ++i) {
    tagQZMEMBER* member = nullptr;
    Held<IQzEdgeNode> node;
    if (!list->ITEMGET(QZKIND_CONTENT, i, &member) || !member || !Ask(member->content.pObject, IID_IQzEdgeNode, &node))
      return Failed(out, "an edge node cannot be read");
    LPCSTR dimension = node->GETDIMENSIONNAME();
    LONG values = node->GETSELECTEDCOUNT();
    if (!dimension || values < 0) return Failed(out, "an edge node has no dimension");
    tagQZMEMBER* shown = nullptr;
    // A node counts as hidden only when the property is there, is a VT_BOOL and is false. A
    // missing property or another type counts as shown.
    bool hidden = member->content.pObject->ITEMGET(QZKIND_PROPERTY, QzMemberId(QZNODE_SHOWN), &shown) && shown &&
                  shown->prop.var.vt == VT_BOOL && !shown->prop.var.boolVal;
    *out += "  " + std::string(dimension) + ": " + std::to_string(values) + " values" + (hidden ? " (not shown)" : "") +
            "\n";
    // The order of these names matters: the loop below uses a measure's position as its number in
    // the command.
    if (std::string(dimension) == "QZ_MEASUREDIM") measures = Lines(node->GETMEASURES() ? node->GETMEASURES() : "");
  }
  *out += "measures:\n";
  for (size_t m = 0; m < measures.size(); ++m) {
    std::string text;
    // Positions start at 0 but the command counts from 1, so the first measure asks for '1' and
    // the third for '3'.
    if (!Execute(quelmar.p, "show QZ_VARGETDIMLIST('" + std::to_string(m + 1) + "')", &text))
      return Failed(out, "the database object does not run the command");
    std::string line = "  " + measures[m] + ":";
    for (const std::string& d : Lines(text)) line += " " + d;
    *out += line + "\n";
  }
  return 0;
}
