// Runs a selection the way a person makes one: ALL over a hierarchy of the
// sample's PRODUCT, previewed and confirmed, all through the driver.
#include "selectiondemo.h"

#include <cstdio>
#include <vector>

#include "cubedemo.h"
#include "driver.h"
#include "hostref.h"
#include "qzdbifaces.h"
#include "qzdm.h"
#include "qzeh.h"
#include "qzmemberdata.h"
#include "qzobjectapp.h"

namespace {

// Items of a SELECTOR.
constexpr LONG kStepKind = 0x20000001;
constexpr LONG kStartDimension = 0x20000003;
constexpr LONG kChanged = 0x20000004;
constexpr LONG kOk = 0x20000014;
constexpr LONG kTarget = 0x20000017;
constexpr size_t kNamesShown = 20;
// The content of a dimension that holds its saved selections, and the name
// item of each.
constexpr char kSavedSelections[] = "Selections";
constexpr LONG kSavedName = 0x30000001;

// The second hierarchy row (the first works without one), preview, OK in
// the preview, OK.
const char kBuiltInScript[] =
    "dialog 150\n"
    "  select 118 1\n"
    "  click 102\n"
    "  click 1\n"
    "dialog 281\n"
    "  click 1\n";

// The main window on REGION: LIST from the step toolbar (a column at the
// window's left edge: the second button, below ALL), SOUTH and WEST chosen
// there, then the library saves the values under a new name, and OK; the
// selection is not copied to CITY.
const char kBuiltInMainScript[] =
    "dialog 130\n"
    "  clickat 14 37\n"
    "  click 134\n"
    "  click 1\n"
    "dialog 160\n"
    "  chooserow 165 1\n"
    "  click 161\n"
    "  chooserow 165 3\n"
    "  click 162\n"
    "  click 1\n"
    "dialog 440\n"
    "  click 442\n"
    "  click 2\n"
    "dialog 149\n"
    "  click 302\n"
    "  settext 293 South and west\n"
    "  settext 308 Two regions\n"
    "  click 1\n"
    "messagebox IDNO\n";

bool Fail(const char* why) {
  std::fprintf(stderr, "qzhost: selection: %s\n", why);
  return false;
}

bool SetItem(IQzObject* object, LONG id, tagQZPROPDATA& value) {
  return object->ITEMSET(QZKIND_PROPERTY, QzMemberId(id), QzMember(&value)) != FALSE;
}

bool SetI4(IQzObject* object, LONG id, LONG n) {
  tagQZPROPDATA v;
  INITQZPROPDATA(&v);
  v.var.vt = VT_I4;
  v.var.lVal = n;
  return SetItem(object, id, v);
}

bool SetText(IQzObject* object, LONG id, const std::string& text) {
  tagQZPROPDATA v;
  INITQZPROPDATA(&v);
  v.var.vt = VT_BSTR;
  v.var.bstrVal = SysAllocString(text.c_str());
  bool ok = SetItem(object, id, v);
  SysFreeString(v.var.bstrVal);
  return ok;
}

// An object-valued item holding a reference to the object.
bool SetObject(IQzObject* object, LONG id, IQzObject* value) {
  tagQZPROPDATA v;
  INITQZPROPDATA(&v);
  v.wFlags = 0x0010;
  v.bKind = QZVK_OBJECT;
  v.var.vt = VT_UNKNOWN;
  v.var.punkVal = value;
  return SetItem(object, id, v);
}

int Bool(IQzObject* object, LONG id) {
  tagQZMEMBER* m = nullptr;
  if (!object->ITEMGET(QZKIND_PROPERTY, QzMemberId(id), &m) || !m || m->prop.var.vt != VT_BOOL) return -1;
  return m->prop.var.boolVal;
}

void PrintErrorStack() {
  int count = EH_GetNumErrors();
  std::fprintf(stderr, "qzhost: error stack (%d, innermost first):\n", count);
  EH_RECORD r;
  for (UINT i = 0; QzEhGetRecord(i, &r); ++i) {
    char text[256] = "";
    if (r.instance && r.messageId) LoadString(r.instance, r.messageId, text, sizeof text);
    std::fprintf(stderr, "  %u at %u (%s): %s\n", unsigned(r.messageId), unsigned(r.code), r.module,
                 r.instance ? text : r.message);
  }
  EH_StackReset();
}

// Errors a run shows go to the standard error as well.
int PrintShownErrors(HWND, const EH_RECORD* records, UINT count, UINT, void*) {
  std::fprintf(stderr, "qzhost: errors shown:\n");
  for (UINT i = 0; i < count; ++i) {
    char text[256] = "";
    if (records[i].instance && records[i].messageId)
      LoadString(records[i].instance, records[i].messageId, text, sizeof text);
    std::fprintf(stderr, "  %u at %u: %s\n", unsigned(records[i].messageId), unsigned(records[i].code),
                 records[i].instance ? text : records[i].message);
  }
  return 0;
}

// Prints the node of the dimension as the cube holds it now, with the
// selector's result.
bool PrintNode(IQzCube* cube, const std::string& dimension, IQzObject* selector) {
  Held<IQzObject> nodes;
  nodes.p = cube->GETEDGENODES();
  if (!nodes.p) return Fail("the cube has no edge nodes");
  for (WORD i = 0, n = nodes->ITEMGETCOUNT(QZKIND_CONTENT); i < n; ++i) {
    tagQZMEMBER* m = nullptr;
    Held<IQzEdgeNode> node;
    if (!nodes->ITEMGET(QZKIND_CONTENT, i, &m) || !m || !Ask(m->content.pObject, IID_IQzEdgeNode, &node)) continue;
    LPCSTR name = node->GETDIMENSIONNAME();
    if (!name || lstrcmpi(name, dimension.c_str()) != 0) continue;
    LPCSTR command = node->GETSELECTIONCOMMAND();
    std::printf("  command: %s\n", command ? command : "");
    LPCSTR description = node->GETDESCRIPTION();
    std::printf("  description: %s\n", description ? description : "");
    std::printf("  OK=%d changed=%d\n", Bool(selector, kOk), Bool(selector, kChanged));
    DWORD list = node->GETSELECTEDLIST();
    DWORD dim = node->GETDIMENSIONHANDLE();
    LONG count = list ? DM_IndexListGetCount(list) : -1;
    if (count < 0 || !dim) return Fail("the node's selected values cannot be read");
    std::printf("  selected values: %ld\n", long(count));
    for (LONG k = 0; k < count && size_t(k) < kNamesShown; ++k) {
      // Value numbers of the data manager count from 1.
      BSTR value = DMGetSVN(dim, DM_IndexListGetNth(list, k) + 1);
      std::printf("    %s\n", value ? value : "?");
      SysFreeString(value);
    }
    if (size_t(count) > kNamesShown) std::printf("    ... and %ld more\n", long(count - LONG(kNamesShown)));
    return true;
  }
  return Fail("the cube has no node of that dimension");
}

// The names of the dimension's saved selections, so that a run that saved
// one shows it. The application, its dictionary and what it holds are lent.
void PrintSavedSelections(IQzNameService* names, const std::string& dimension) {
  IQzApplication* app = nullptr;
  IQzObject* dictionaryObject = nullptr;
  Held<IQzDictionary> dictionary;
  IQzObject* object = nullptr;
  tagQZMEMBER* content = nullptr;
  if (!names->GETAPPINTERFACE(&app) || !app || !app->GETDICTIONARY(&dictionaryObject) ||
      !Ask(dictionaryObject, IID_IQzDictionary, &dictionary) || !dictionary->GETOBJECT(dimension.c_str(), &object) ||
      !object || !object->ITEMGET(QZKIND_CONTENT, QzNameOrId(kSavedSelections), &content) || !content ||
      !content->content.pObject) {
    std::printf("  saved selections: cannot be read\n");
    return;
  }
  IQzObject* saved = content->content.pObject;
  WORD count = saved->ITEMGETCOUNT(QZKIND_CONTENT);
  std::printf("  saved selections: %u\n", unsigned(count));
  for (WORD i = 0; i < count; ++i) {
    tagQZMEMBER* m = nullptr;
    tagQZMEMBER* name = nullptr;
    bool named = saved->ITEMGET(QZKIND_CONTENT, i, &m) && m && m->content.pObject &&
                 m->content.pObject->ITEMGET(QZKIND_PROPERTY, QzMemberId(kSavedName), &name) && name &&
                 name->prop.var.vt == VT_BSTR && name->prop.var.bstrVal;
    std::printf("    %s\n", named ? name->prop.var.bstrVal : "?");
  }
}

bool Run(IQzNameService* names, const SelectionDemoOptions& options) {
  std::string why;
  Held<IQzObject> cube;
  if (!DeriveSampleCube(names, &cube.p, &why)) return Fail(why.c_str());
  Held<IQzCube> cubeIface;
  if (!Ask(cube.p, IID_IQzCube, &cubeIface)) return Fail("the data cube has no cube interface");
  IQzObject* prototype = nullptr;
  Held<IQzObject> selector;
  if (!names->GETBUILTIN(QzNameOrId("SELECTOR"), &prototype) || !prototype ||
      !prototype->DERIVE(nullptr, &selector.p) || !selector.p)
    return Fail("no SELECTOR can be derived");
  if (!SetI4(selector.p, kStepKind, LONG(options.stepKind)) ||
      !SetText(selector.p, kStartDimension, options.dimension) || !SetObject(selector.p, kTarget, cube.p))
    return Fail("the SELECTOR's items cannot be set");

  std::printf("selection: step 0x%04lX on %s of SALES_CUBE\n", options.stepKind, options.dimension.c_str());
  EH_StackReset();
  EH_DISPLAYHOOK previous = EH_SetDisplayHook(PrintShownErrors, nullptr);
  BOOL16 ran = selector->RUN(0);
  EH_SetDisplayHook(previous, nullptr);
  std::printf("RUN -> %s\n", ran ? "TRUE" : "FALSE");
  if (!ran) {
    PrintErrorStack();
    return false;
  }
  bool printed = PrintNode(cubeIface.p, options.dimension, selector.p);
  if (printed) PrintSavedSelections(names, options.dimension);
  // The target item's reference goes with the item.
  SetObject(selector.p, kTarget, nullptr);
  return printed;
}

}  // namespace

namespace {

// One run under the script of the file, or the text given.
int RunScripted(IQzNameService* names, const SelectionDemoOptions& options, const char* builtIn) {
  std::string error;
  bool loaded = options.scriptPath ? QzDriverLoadScriptFile(options.scriptPath, &error)
                                   : QzDriverLoadScript(builtIn, &error);
  if (!loaded) {
    std::fprintf(stderr, "qzhost: selection script: %s\n", error.c_str());
    return 1;
  }
  size_t failures = QzDriverFailureCount();
  size_t shown = QzDriverDialogs().size();
  bool ok = Run(names, options);
  const std::vector<QzShownDialog>& dialogs = QzDriverDialogs();
  for (size_t i = shown; i < dialogs.size(); ++i)
    std::printf("  dialog %u%s -> %ld\n", unsigned(dialogs[i].templateId),
                dialogs[i].scripted ? " (scripted)" : " (unanswered)", static_cast<long>(dialogs[i].result));
  std::vector<std::string> pending = QzDriverPending();
  for (const std::string& p : pending) std::fprintf(stderr, "qzhost: selection script step not used: %s\n", p.c_str());
  if (QzDriverFailureCount() > failures) std::fprintf(stderr, "qzhost: something shown was left unanswered\n");
  return ok && pending.empty() && QzDriverFailureCount() == failures ? 0 : 1;
}

}  // namespace

int RunSelectionDemo(IQzNameService* names, const SelectionDemoOptions& options) {
  int result = RunScripted(names, options, kBuiltInScript);
  if (result != 0 || options.scriptPath) return result;
  // The built-in run goes on in the main window, as a person works in it.
  SelectionDemoOptions main;
  main.dimension = "REGION";
  main.stepKind = 0x0001;
  return RunScripted(names, main, kBuiltInMainScript);
}
