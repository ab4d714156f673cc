// The application demo: every answer is checked; the first unexpected one
// ends the demo with a message.
#include "appdemo.h"

#include <cstdio>
#include <string>

#include "cubedemo.h"
#include "demotools.h"
#include "dropdemo.h"
#include "qzhostobjects.h"
#include "qzmemberdata.h"
#include "qzobjectapp.h"

namespace {

constexpr WORD kProjects = 1015;
constexpr WORD kPages = 1019;
constexpr WORD kMainWindowItem = 1009;
constexpr LONG kUndoDepth = 0x20000008;

const char* SelectionDetail(DWORD detail) {
  switch (detail) {
    case 1: return "cleared";
    case 2: return "added";
    case 3: return "added to an empty selection";
    case 4: return "removed";
    default: return "?";
  }
}

// The demo proper, with the objects it holds released by the caller.
struct Demo {
  QZENTRYPROC entry;
  HINSTANCE library;
  IQzNameService* names = nullptr;
  IQzObject* root = nullptr;
  IQzObject* app = nullptr;  // borrowed from the name service
  IQzApplication* iface = nullptr;
  HINSTANCE hostObjects = 0;
  IQzObjectDll* hostModule = nullptr;
  HWND frame = 0;
  IQzObject* mainWindow = nullptr;
  IQzObject* recorder = nullptr;
  IQzObject* first = nullptr;
  IQzObject* second = nullptr;

  bool Run();
  bool Prototypes();
  bool HostObjects();
  bool ContentItems();
  bool Selection();
  bool OwnerWindow();
  bool SampleCube();
  bool InputLock();
  bool UndoLog();
  bool SelectorLibrary();
  void End();
};

bool Demo::Prototypes() {
  root = Entry<IQzObject>(entry, IID_IQzObject);
  if (!Check(root != nullptr, "the module object is not offered")) return false;
  WORD count = root->ITEMGETCOUNT(QZKIND_CONTENT);
  std::printf("built-in prototypes: %u\n", unsigned(count));
  for (WORD i = 0; i < count; ++i) {
    tagQZMEMBER* member = nullptr;
    if (!Check(root->ITEMGET(QZKIND_CONTENT, i, &member) && member && member->content.pObject, "a prototype"))
      return false;
    std::printf("  %u %s (flags 0x%08X)\n", unsigned(i + 1), NameOf(member->content.pObject).c_str(),
                unsigned(member->content.pObject->GETFLAGS()));
  }
  return Check(count == 7, "seven prototypes");
}

bool Demo::HostObjects() {
  hostObjects = LoadLibrary("qzhostobj");
  if (!Check(hostObjects != 0, "the host objects library loads")) return false;
  auto hostEntry = reinterpret_cast<QZENTRYPROC>(GetProcAddress(hostObjects, "_QzEntry@8"));
  if (!Check(hostEntry != nullptr, "the host objects' entry")) return false;
  hostModule = Entry<IQzObjectDll>(hostEntry, IID_IQzObjectDll);
  if (!Check(hostModule && hostModule->INITIALIZE(library) == 1, "the host objects start")) return false;
  frame = QzHostCreateFrame("Demo host");
  if (!Check(frame != 0, "the host frame window")) return false;
  if (!Check(QzHostCreateMainWindow(frame, nullptr, &mainWindow), "the main window object")) return false;
  tagQZCONTENTVALUE record{};
  record.pObject = mainWindow;
  if (!Check(app->ITEMADD(QZKIND_CONTENT, 0xFFFF, nullptr, reinterpret_cast<tagQZMEMBER*>(&record)),
             "the main window added"))
    return false;
  IQzObject* found = nullptr;
  HWND handle = 0;
  if (!Check(iface->GETMAINWINDOW(&found) && found == mainWindow, "GETMAINWINDOW")) return false;
  if (!Check(iface->GETMAINHWND(&handle) && handle == frame, "GETMAINHWND")) return false;
  std::printf("main window: content item %u \"%s\", window %lu, object flags 0x%08X\n", unsigned(kMainWindowItem),
              NameOf(found).c_str(), static_cast<unsigned long>(handle),
              unsigned(found->GETFLAGS()));
  return true;
}

bool Demo::ContentItems() {
  IQzObject* projects = nullptr;
  bool before = iface->ISCONTENTITEM(QzNameOrId(WORD(kProjects)), &projects);
  if (!Check(!before, "no projects collection before it is asked for")) return false;
  if (!Check(iface->GETCOLLECTION(QzNameOrId(WORD(kProjects)), &projects) && projects, "GETCOLLECTION(1015)"))
    return false;
  IQzObject* again = nullptr;
  if (!Check(iface->GETCOLLECTION(QzNameOrId(WORD(kProjects)), &again) && again == projects, "the same collection"))
    return false;
  IQzObject* pages = nullptr;
  if (!Check(iface->GETCOLLECTION(QzNameOrId(WORD(kPages)), &pages) && pages, "GETCOLLECTION(1019)")) return false;
  std::printf("made on demand: \"%s\" (flags 0x%08X), \"%s\" (flags 0x%08X); asked twice, made once\n",
              NameOf(projects).c_str(), unsigned(projects->GETFLAGS()), NameOf(pages).c_str(),
              unsigned(pages->GETFLAGS()));
  return true;
}

bool Demo::Selection() {
  if (!Check(QzHostCreateNoticeRecorder(frame, &recorder), "a notice recorder")) return false;
  if (!Check(iface->GLOBALLINK(recorder, 1, 0xFFFFFFFF), "GLOBALLINK")) return false;
  IQzObject* prototype = nullptr;
  if (!Check(names->GETBUILTIN(QzNameOrId("BaseObject"), &prototype) && prototype, "the base object class"))
    return false;
  tagQZCREATECONTEXT context{};
  if (!Check(prototype->DERIVE(&context, &first) && first && prototype->DERIVE(&context, &second) && second,
             "two objects derived"))
    return false;
  QzHostRecord* record = QzHostRecordOf(frame);
  record->notices.clear();
  IQzObject* selected = nullptr;
  bool ok = iface->ADDSELECTEDOBJECT(first) && iface->ADDSELECTEDOBJECT(second) &&
            iface->GETSELECTEDCOUNT() == 2 && iface->GETSELECTEDOBJECT(&selected) && selected == second &&
            iface->TOGGLESELECTEDOBJECT(first) && iface->GETSELECTEDCOUNT() == 1 && iface->SETSELECTEDOBJECT(second) &&
            iface->CLEARSELECTEDOBJECTS() && iface->GETSELECTEDCOUNT() == 0;
  if (!Check(ok, "the selection")) return false;
  std::printf("selection: add A, add B, toggle A, set B (already alone), clear; notices:\n");
  size_t seen = 0;
  for (const QzHostRecord::Notice& n : record->notices) {
    if ((n.code & 0x7FFFFFFF) != 0x00004000) continue;
    ++seen;
    const char* who = n.source == first ? "A" : n.source == second ? "B" : "-";
    std::printf("  %s %s\n", SelectionDetail(n.detail), who);
  }
  return Check(seen == 4, "four selection notices");
}

bool Demo::OwnerWindow() {
  HWND root = 0, owner = 0, plane = 0;
  if (!Check(iface->GETROOTOWNERHWND(&root) && root, "GETROOTOWNERHWND")) return false;
  if (!Check(iface->GETOWNERHWND(&owner) && owner == root, "GETOWNERHWND in design mode")) return false;
  if (!Check(iface->GETZPLANEHWND(0, &plane) && plane, "GETZPLANEHWND(0)")) return false;
  char cls[64] = "", title[128] = "", planeTitle[128] = "";
  GetClassName(root, cls, sizeof cls);
  GetWindowText(root, title, sizeof title);
  GetWindowText(plane, planeTitle, sizeof planeTitle);
  RECT rc{};
  GetWindowRect(root, &rc);
  std::printf("owner window: class \"%s\", title \"%s\", at (%ld,%ld) size %ldx%ld; z-plane \"%s\"\n", cls, title,
              long(rc.left), long(rc.top), long(rc.right - rc.left), long(rc.bottom - rc.top), planeTitle);
  return true;
}

bool Demo::Run() {
  names = Entry<IQzNameService>(entry, IID_IQzNameService);
  if (!Check(names != nullptr, "the name service is offered")) return false;
  if (!Prototypes()) return false;
  if (!Check(names->NEWAPPLICATION(&app) && app, "NEWAPPLICATION")) return false;
  void* p = nullptr;
  if (!Check(app->QUERYINTERFACE(IID_IQzApplication, &p) == S_OK && p, "the application interface")) return false;
  iface = static_cast<IQzApplication*>(p);
  HTASK task = 0;
  iface->GETTASK(&task);
  std::printf("application of task %lu: \"%s\"\n", static_cast<unsigned long>(task),
              NameOf(app).c_str());
  return HostObjects() && ContentItems() && Selection() && OwnerWindow() && InputLock() && UndoLog() &&
         SampleCube() &&
         SelectorLibrary() && Check(RunDropDemo(entry) == 0, "the drag-and-drop demo");
}

// The input lock: the first ENABLEINPUT(FALSE) hooks the task's mouse and
// keyboard, the matching ENABLEINPUT(TRUE) takes the hooks out again.
bool Demo::InputLock() {
  size_t mouse = QzHookCount(WH_MOUSE), keyboard = QzHookCount(WH_KEYBOARD);
  if (!Check(iface->ENABLEINPUT(FALSE) && !iface->ISINPUTENABLED(), "ENABLEINPUT(FALSE)")) return false;
  size_t lockedMouse = QzHookCount(WH_MOUSE), lockedKeyboard = QzHookCount(WH_KEYBOARD);
  if (!Check(iface->ENABLEINPUT(TRUE) && iface->ISINPUTENABLED(), "ENABLEINPUT(TRUE)")) return false;
  std::printf("input lock: mouse hooks %zu -> %zu -> %zu, keyboard hooks %zu -> %zu -> %zu\n", mouse, lockedMouse,
              QzHookCount(WH_MOUSE), keyboard, lockedKeyboard, QzHookCount(WH_KEYBOARD));
  return Check(lockedMouse == mouse + 1 && lockedKeyboard == keyboard + 1 && QzHookCount(WH_MOUSE) == mouse &&
                   QzHookCount(WH_KEYBOARD) == keyboard,
               "the lock hooks in and out");
}

// The application's short property of that id, -1 when it has none.
int ShortProperty(IQzObject* object, LONG id) {
  tagQZMEMBER* member = nullptr;
  if (!object->ITEMGET(QZKIND_PROPERTY, QzMemberId(id), &member) || !member || member->prop.var.vt != VT_I2)
    return -1;
  return member->prop.var.iVal;
}

std::string UndoText(IQzApplication* iface, bool* available) {
  LPSTR text = nullptr;
  *available = iface->ISUNDOAVAILABLE(&text);
  return text ? text : "";
}

// A property change of the application itself (its undo depth), logged,
// made and undone.
bool Demo::UndoLog() {
  bool available = true;
  std::string empty = UndoText(iface, &available);
  if (!Check(!available && !empty.empty(), "an empty undo log")) return false;
  int before = ShortProperty(app, kUndoDepth);
  if (!Check(before > 0, "the undo depth")) return false;
  if (!Check(iface->LOGUNDOPROPCHANGE(app, QzMemberId(kUndoDepth)), "LOGUNDOPROPCHANGE")) return false;
  tagQZMEMBER value{};
  INITQZPROPDATA(&value.prop);
  value.prop.var.vt = VT_I2;
  value.prop.var.iVal = static_cast<SHORT>(before + 5);
  if (!Check(app->ITEMSET(QZKIND_PROPERTY, QzMemberId(kUndoDepth), &value), "the undo depth changed")) return false;
  int changed = ShortProperty(app, kUndoDepth);
  std::string text = UndoText(iface, &available);
  if (!Check(available && !text.empty() && text != empty, "ISUNDOAVAILABLE after the logging")) return false;
  if (!Check(iface->UNDO(), "UNDO")) return false;
  int after = ShortProperty(app, kUndoDepth);
  UndoText(iface, &available);
  std::printf("undo: UndoDepth %d -> %d; \"%s\"; UNDO -> %d; log empty again (\"%s\")\n", before, changed,
              text.c_str(), after, empty.c_str());
  return Check(changed == before + 5 && after == before && !available, "the old undo depth back");
}

// The selector library, bound by its class name: its start-up loads the
// value-list control's library, the description library and its resources.
bool Demo::SelectorLibrary() {
  if (!Check(names->LOADOBJECTLIBRARY("QZSELECT"), "LOADOBJECTLIBRARY(QZSELECT)")) return false;
  HINSTANCE selector = 0;
  bool bound = names->GETINSTANCE("QZSELECT", &selector) && selector;
  std::printf("qzselect bound through the name service; QZSELSLB %s, QZSELLNG %s, QZSELECR %s\n",
              GetModuleHandle("QZSELSLB") ? "loaded" : "missing", GetModuleHandle("QZSELLNG") ? "loaded" : "missing",
              GetModuleHandle("QZSELECR") ? "loaded" : "missing");
  return Check(bound && GetModuleHandle("QZSELSLB") && GetModuleHandle("QZSELLNG") && GetModuleHandle("QZSELECR"),
               "the selector's start-up");
}

// The sample database's cube, read through the database object and the cube.
bool Demo::SampleCube() {
  std::string text;
  int result = ShowSampleCube(names, &text);
  std::printf("%s", text.c_str());
  if (!text.empty() && text.back() != '\n') std::printf("\n");
  return Check(result == 0, "the sample cube");
}

void Demo::End() {
  if (first) first->RELEASE();
  if (second) second->RELEASE();
  if (iface) iface->RELEASE();
  if (app) {
    std::printf("TERM -> %s\n", app->TERM(0) ? "TRUE" : "FALSE");
    std::printf("FREEAPPLICATION -> %s\n", names->FREEAPPLICATION(0) ? "TRUE" : "FALSE");
  }
  // The recorder is a global link of the application: it stays until the
  // application has gone.
  if (recorder) recorder->RELEASE();
  // The component libraries bound by class name (the database objects) let
  // go of the object services before the host terminates them.
  if (names) std::printf("FREELIBRARIES -> %s\n", names->FREELIBRARIES() ? "TRUE" : "FALSE");
  if (mainWindow) mainWindow->RELEASE();
  if (frame) QzHostDestroyFrame(frame);
  if (hostModule) {
    hostModule->TERMINATE();
    hostModule->RELEASE();
  }
  if (hostObjects) FreeLibrary(hostObjects);
  if (root) root->RELEASE();
  if (names) names->RELEASE();
}

}  // namespace

int RunApplicationDemo(QZENTRYPROC entry, HINSTANCE library, const std::function<int(IQzNameService*)>& then) {
  Demo demo{entry, library};
  int result = demo.Run() ? 0 : 1;
  if (result == 0 && then) result = then(demo.names);
  demo.End();
  return result;
}
