// The print dialog: it finds what to print from the selection and the
// active briefing or project, lists what else may be printed, and keeps the
// user's choices for the next print of the library.
#include "printdlg.h"

#include "qzapplication.h"
#include "qzobjhelp.h"
#include "qzpropacc.h"

using namespace qzprint;

namespace {

// Tested in GETFLAGS: only contents with this bit get into the object list. Briefings and pages
// are listed by class, without this test.
constexpr DWORD kPrintable = 0x00001000;
constexpr DWORD kHidden = 0x00000002;
constexpr WORD kProjects = 1140, kBriefings = 1139, kPages = 1138, kObjects = 1137;
constexpr WORD kCollate = 1041, kFit = 1043;
constexpr WORD kAllPages = 1056, kPageRange = 1058, kFromLabel = 1089, kToLabel = 1090, kFrom = 1152, kTo = 1153;
constexpr WORD kCopies = 1154, kPrinterLine = 1088, kSetup = 1024;
// Users above this level, not at it, get the project list and the choice between objects and code.
constexpr SHORT kDeveloperLevel = 100;

// Gives the index into the remembered positions; the object list takes the default, 3.
int PositionSlot(WORD list) {
  switch (list) {
    case kProjects: return 0;
    case kBriefings: return 1;
    case kPages: return 2;
    default: return 3;
  }
}

bool Printable(IQzObject* object) { return object && (object->GETFLAGS() & kPrintable) != 0; }

IQzObject* ContainerOf(IQzObject* object) {
  IQzObject* container = nullptr;
  if (!object || !object->GETCONTAINER(&container)) return nullptr;
  return container;
}

// The nearest briefing or project that is or contains the object.
IQzObject* NearestBriefingOrProject(IQzObject* object, bool briefingOnly) {
  // The walk starts at the object itself, so a briefing finds itself. With briefingOnly a project
  // is passed over and the walk goes on to the top, where ContainerOf answers null.
  for (IQzObject* o = object; o; o = ContainerOf(o))
    if (IsA(o, kClassBriefing) || (!briefingOnly && IsA(o, kClassProject))) return o;
  return nullptr;
}

}  // namespace

QzPrintMemory& QzPrintRemembered() {
  // One memory for the whole process. Callers get a reference, so what they write outlives the
  // dialog.
  static QzPrintMemory memory;
  return memory;
}

CQzAppPrintDialog::CQzAppPrintDialog(IQzApplication* app, CWnd* owner)
    : CQzPrintDialog(FALSE, PD_ENABLEPRINTTEMPLATEHANDLE | PD_SHOWHELP | PD_RETURNDC | PD_COLLATE, owner),
      m_app(app) {
  QzPrintMemory& memory = QzPrintRemembered();
  // The one-or-all choice starts over with each dialog, while fit, collate and kind keep their
  // last values.
  memory.pages = QZPRINT_ONE;
  memory.userLevel = GETUSERLEVEL();
  m_high = memory.userLevel > kDeveloperLevel;
  m_pd.nFromPage = 1, m_pd.nToPage = 1, m_pd.nMinPage = 1, m_pd.nMaxPage = 999;
  // The resource library is only looked up, not loaded; if it isn't in the process, no template is
  // set here. The flag PD_ENABLEPRINTTEMPLATEHANDLE makes hPrintTemplate a loaded resource, not a
  // name.
  if (HINSTANCE resources = GetModuleHandle("qzobsres")) {
    WORD id = m_high ? 6000 : 6001;
    if (HRSRC found = FindResource(resources, MAKEINTRESOURCE(id), RT_DIALOG)) {
      m_pd.hInstance = resources;
      m_pd.hPrintTemplate = LoadResource(resources, found);
    }
  }
}

CQzAppPrintDialog::~CQzAppPrintDialog() {
  // The dialog owns the printer data and the device context that PD_RETURNDC asks for. The setup
  // dialog borrows the same two memory handles, so RunSetup has to leave this one holding the
  // valid ones.
  if (m_pd.hDevMode) GlobalFree(m_pd.hDevMode);
  if (m_pd.hDevNames) GlobalFree(m_pd.hDevNames);
  if (m_pd.hDC) DeleteDC(m_pd.hDC);
}

void CQzAppPrintDialog::ReadPrinter() {
  char text[256] = "";
  ::GetDlgItemText(m_hWnd, kPrinterLine, text, sizeof text);
  m_printer = text;
}

// Answers the object behind the chosen row, or null if no row is chosen. The pointer is the one
// AddItem stored; the list does not own it.
IQzObject* CQzAppPrintDialog::ListObject(WORD list) const {
  LRESULT row = ::SendDlgItemMessage(m_hWnd, list, CB_GETCURSEL, 0, 0);
  if (row == CB_ERR) return nullptr;
  LRESULT data = ::SendDlgItemMessage(m_hWnd, list, CB_GETITEMDATA, WPARAM(row), 0);
  return data == CB_ERR ? nullptr : reinterpret_cast<IQzObject*>(data);
}

namespace {
void AddItem(HWND dlg, WORD list, IQzObject* object) {
  std::string name = NameOf(object, QZNAME_NAME);
  if (name.empty()) return;  // an unnamed content is not offered
  LRESULT row = ::SendDlgItemMessage(dlg, list, CB_ADDSTRING, 0, LPARAM(name.c_str()));
  // The data goes to the row the list answered, which in a sorted list need not be the last. A
  // negative answer means that nothing was added.
  if (row >= 0) ::SendDlgItemMessage(dlg, list, CB_SETITEMDATA, WPARAM(row), LPARAM(object));
}
int Count(HWND dlg, WORD list) { return int(::SendDlgItemMessage(dlg, list, CB_GETCOUNT, 0, 0)); }
void SelectFirst(HWND dlg, WORD list) {
  // Setting the row from code sends no CBN_SELCHANGE, so callers must bring m_object and m_scope
  // up to date themselves.
  if (Count(dlg, list) > 0) ::SendDlgItemMessage(dlg, list, CB_SETCURSEL, 0, 0);
}
void Enable(HWND dlg, WORD id, bool on) {
  if (HWND item = GetDlgItem(dlg, id)) EnableWindow(item, on ? TRUE : FALSE);
}
}  // namespace

void CQzAppPrintDialog::FillFromContainer(IQzObject* container) {
  HWND dlg = m_hWnd;
  // A project brings its own briefings, so the old ones go. Filling from a briefing keeps them, so
  // the user can still change to another.
  if (IsA(container, kClassProject)) ::SendDlgItemMessage(dlg, kBriefings, CB_RESETCONTENT, 0, 0);
  ::SendDlgItemMessage(dlg, kPages, CB_RESETCONTENT, 0, 0);
  ::SendDlgItemMessage(dlg, kObjects, CB_RESETCONTENT, 0, 0);
  for (WORD i = 0, n = ContentCount(container); i < n; ++i) {
    IQzObject* content = Content(container, i);
    if (IsA(content, kClassBriefing))
      AddItem(dlg, kBriefings, content);
    else if (IsA(content, kClassPage))
      AddItem(dlg, kPages, content);
    else if (Printable(content))
      AddItem(dlg, kObjects, content);
  }
  for (WORD list : {kBriefings, kPages, kObjects}) SelectFirst(dlg, list);
}

// Everything here follows from how full the lists are, so it must run after each change to them.
// It also sets the page range back to the whole briefing.
void CQzAppPrintDialog::EnableStates() {
  HWND dlg = m_hWnd;
  bool briefings = Count(dlg, kBriefings) > 0, pages = Count(dlg, kPages) > 0, objects = Count(dlg, kObjects) > 0;
  Enable(dlg, QZPRINT_SCOPE_BRIEFING, briefings);
  Enable(dlg, kBriefings, briefings);
  for (WORD id : {kPageRange, kFromLabel, kToLabel, kFrom, kTo}) Enable(dlg, id, briefings);
  IQzObject* briefing = briefings ? ListObject(kBriefings) : nullptr;
  WORD count = briefing ? ContentCount(briefing) : 0;
  if (briefings) {
    // A briefing with 12 contents gets the range 1 to 12 and an upper limit of 12. Without
    // briefings the limits are 0 and the fields are blanked.
    m_pd.nFromPage = 1, m_pd.nToPage = count, m_pd.nMaxPage = count;
    ::SetDlgItemInt(dlg, kFrom, 1, FALSE);
    ::SetDlgItemInt(dlg, kTo, count, FALSE);
  } else {
    m_pd.nFromPage = m_pd.nToPage = m_pd.nMaxPage = 0;
    ::SetDlgItemText(dlg, kFrom, " ");
    ::SetDlgItemText(dlg, kTo, " ");
  }
  // Users at the lower level are left out here; the project button keeps the state it had.
  if (m_high) Enable(dlg, QZPRINT_SCOPE_PROJECT, pages || briefings);
  Enable(dlg, QZPRINT_SCOPE_PAGE, pages);
  Enable(dlg, kPages, pages);
  Enable(dlg, QZPRINT_SCOPE_OBJECT, objects);
  Enable(dlg, kObjects, objects);
}

void CQzAppPrintDialog::ObjectChoices(bool on) {
  Enable(m_hWnd, QZPRINT_ONE, on);
  Enable(m_hWnd, QZPRINT_ALL, on);
  if (on)
    ::CheckRadioButton(m_hWnd, QZPRINT_ONE, QZPRINT_ALL, QzPrintRemembered().pages);
  else
    ::CheckRadioButton(m_hWnd, QZPRINT_ONE, QZPRINT_ALL, 0);
}

// Narrows the dialog to one object: finds its list, selects its row, then sets m_object and
// m_scope. On false nothing has been changed, so callers keep the object and scope they chose
// before.
bool CQzAppPrintDialog::Refine(IQzObject* selected) {
  if (!selected) return false;
  HWND dlg = m_hWnd;
  WORD list = 0, scope = 0;
  // An empty briefing does not count as one here, but may still pass as a printable object further
  // down.
  if (IsA(selected, kClassBriefing) && ContentCount(selected) > 0)
    list = kBriefings, scope = QZPRINT_SCOPE_BRIEFING;
  else if (IsA(selected, kClassPage))
    list = kPages, scope = QZPRINT_SCOPE_PAGE;
  else if (Printable(selected))
    list = kObjects, scope = QZPRINT_SCOPE_OBJECT;
  else
    return false;
  IQzObject* container = ContainerOf(selected);
  // The object list is filled again from the object's own container, so that the object appears
  // among its neighbours.
  if (scope == QZPRINT_SCOPE_OBJECT && container) {
    ::SendDlgItemMessage(dlg, kObjects, CB_RESETCONTENT, 0, 0);
    for (WORD i = 0, n = ContentCount(container); i < n; ++i)
      if (IQzObject* content = Content(container, i); Printable(content)) AddItem(dlg, kObjects, content);
  }
  // An object without a container is in none of the lists filled from containers, so it is added
  // by itself.
  if (!container) AddItem(dlg, list, selected);
  std::string name = NameOf(selected, QZNAME_NAME);
  LRESULT row = ::SendDlgItemMessage(dlg, list, CB_FINDSTRING, WPARAM(-1), LPARAM(name.c_str()));
  ::SendDlgItemMessage(dlg, list, CB_SETCURSEL, row == CB_ERR ? 0 : WPARAM(row), 0);
  // Choosing a page also offers the printable objects on it.
  if (scope == QZPRINT_SCOPE_PAGE) {
    ::SendDlgItemMessage(dlg, kObjects, CB_RESETCONTENT, 0, 0);
    for (WORD i = 0, n = ContentCount(selected); i < n; ++i)
      if (IQzObject* content = Content(selected, i); Printable(content)) AddItem(dlg, kObjects, content);
    SelectFirst(dlg, kObjects);
  }
  EnableStates();
  // Runs after EnableStates and turns on the one-or-all buttons, which only a print of objects
  // uses.
  if (scope == QZPRINT_SCOPE_OBJECT) ObjectChoices(true);
  m_object = selected;
  m_scope = scope;
  return true;
}

// Finds the start for users without a project list. With a selection it takes the nearest briefing
// or project that has contents, then the active briefing, then the first one listed; without a
// selection, the active briefing. If that gives nothing, the active project is used, and false
// means there is none.
bool CQzAppPrintDialog::StartLow(IQzObject* selected) {
  HWND dlg = m_hWnd;
  IQzObject* briefings = nullptr;
  IQzObject* chosen = nullptr;
  if (m_app->GETCOLLECTION(QzNameOrId(WORD(QZAPP_ITEM_BRIEFINGS)), &briefings) && ContentCount(briefings) > 0) {
    ::SendDlgItemMessage(dlg, kBriefings, CB_RESETCONTENT, 0, 0);
    // Briefings without contents are not offered.
    for (WORD i = 0, n = ContentCount(briefings); i < n; ++i)
      if (IQzObject* b = Content(briefings, i); ContentCount(b) > 0) AddItem(dlg, kBriefings, b);
    SelectFirst(dlg, kBriefings);
    IQzObject* active = nullptr;
    m_app->GETACTIVEITEM(QzNameOrId(WORD(QZAPP_ITEM_BRIEFINGS)), &active);
    if (selected) {
      IQzObject* nearest = NearestBriefingOrProject(selected, false);
      if (nearest && ContentCount(nearest) > 0)
        chosen = nearest;
      else if (active && ContentCount(active) > 0)
        chosen = active;
      else if (active && Count(dlg, kBriefings) > 0)
        chosen = ListObject(kBriefings);
    } else {
      chosen = active;
    }
  }
  if (!chosen) {
    m_app->GETACTIVEITEM(QzNameOrId(WORD(QZAPP_ITEM_PROJECTS)), &chosen);
    if (!chosen) return false;
  }
  m_object = chosen;
  FillFromContainer(chosen);
  EnableStates();
  // a project taken in place of a briefing prints as the project it is
  m_scope = IsA(chosen, kClassProject) ? QZPRINT_SCOPE_PROJECT : QZPRINT_SCOPE_BRIEFING;
  // The answer isn't needed: if the selection can't be printed, the scope set just above stays.
  Refine(selected);
  return true;
}

// Finds the start for users with a project list. A selection inside a briefing that has contents
// opens that briefing, along with its project; otherwise m_project is used, which the caller has
// checked for null.
void CQzAppPrintDialog::StartHigh(IQzObject* selected) {
  HWND dlg = m_hWnd;
  IQzObject* briefing = NearestBriefingOrProject(selected, true);
  if (briefing && ContentCount(briefing) > 0) {
    IQzObject* project = nullptr;
    if (briefing->GETROOTCONTAINER(&project) && project) {
      std::string name = NameOf(project, QZNAME_NAME);
      LRESULT row = ::SendDlgItemMessage(dlg, kProjects, CB_FINDSTRING, WPARAM(-1), LPARAM(name.c_str()));
      if (row != CB_ERR) ::SendDlgItemMessage(dlg, kProjects, CB_SETCURSEL, WPARAM(row), 0), m_project = project;
      FillFromContainer(project);
    }
    std::string name = NameOf(briefing, QZNAME_NAME);
    LRESULT row = ::SendDlgItemMessage(dlg, kBriefings, CB_FINDSTRING, WPARAM(-1), LPARAM(name.c_str()));
    // The briefing may lie deeper than the project's direct contents, or its project may not have
    // been filled in; it is then added to the list.
    if (row == CB_ERR) AddItem(dlg, kBriefings, briefing), row = Count(dlg, kBriefings) - 1;
    ::SendDlgItemMessage(dlg, kBriefings, CB_SETCURSEL, WPARAM(row), 0);
    FillFromContainer(briefing);
    m_object = briefing;
  } else {
    briefing = nullptr;
    FillFromContainer(m_project);
  }
  EnableStates();
  // Refine sets the scope when it succeeds; only when it fails does the briefing or project
  // decide.
  if (!Refine(selected)) m_scope = briefing ? QZPRINT_SCOPE_BRIEFING : QZPRINT_SCOPE_PROJECT;
}

BOOL CQzAppPrintDialog::OnInitDialog() {
  HWND dlg = m_hWnd;
  QzPrintMemory& memory = QzPrintRemembered();
  // Fit and collate are changed in working copies that reach the memory on OK, so Cancel drops
  // them. Kind and pages are written to the memory at the click and survive a Cancel.
  m_workFit = memory.fit, m_workCollate = memory.collate;
  ReadPrinter();
  if (!m_app) {
    ::EndDialog(dlg, IDCANCEL);
    return TRUE;
  }
  IQzObject* selected = nullptr;
  m_app->GETSELECTEDOBJECT(&selected);
  if (m_high) {
    IQzObject* active = nullptr;
    IQzObject* projects = nullptr;
    m_app->GETACTIVEITEM(QzNameOrId(WORD(QZAPP_ITEM_PROJECTS)), &active);
    // The active project is added first, even if hidden; the loop below skips it and every other
    // hidden project.
    if (active) AddItem(dlg, kProjects, active);
    m_project = m_object = active;
    if (m_app->GETCOLLECTION(QzNameOrId(WORD(QZAPP_ITEM_PROJECTS)), &projects))
      for (WORD i = 0, n = ContentCount(projects); i < n; ++i)
        if (IQzObject* p = Content(projects, i); p && p != active && !(p->GETFLAGS() & kHidden))
          AddItem(dlg, kProjects, p);
    SelectFirst(dlg, kProjects);
    // With no active project, the first one listed takes its place.
    if (!m_project) m_project = m_object = ListObject(kProjects);
  }
  Enable(dlg, QZPRINT_SCOPE_OBJECT, true);
  Enable(dlg, kObjects, true);
  // Off until a start has been found; EnableStates turns the range on again if there are
  // briefings.
  for (WORD id : {kPageRange, kFromLabel, kToLabel, kFrom, kTo}) Enable(dlg, id, false);
  ::CheckRadioButton(dlg, kAllPages, kPageRange, kAllPages);
  ObjectChoices(false);
  m_pd.nCopies = 1, m_pd.nMinPage = m_pd.nMaxPage = 1;
  ::SetDlgItemInt(dlg, kCopies, 1, FALSE);
  bool started = true;
  if (m_high) {
    if (m_project)
      StartHigh(selected);
    else
      started = false;
  } else {
    started = StartLow(selected);
  }
  if (!started) {
    // With nothing to print, the dialog closes as cancelled and m_object is left null.
    m_object = nullptr;
    ::EndDialog(dlg, IDCANCEL);
    return TRUE;
  }
  ::CheckDlgButton(dlg, kFit, m_workFit ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(dlg, kCollate, m_workCollate ? BST_CHECKED : BST_UNCHECKED);
  // the radios show the kind PRINT will print
  if (m_high) ::CheckRadioButton(dlg, QZPRINT_KIND_OBJECTS, QZPRINT_KIND_CODE, memory.kind);
  if (m_scope == QZPRINT_SCOPE_OBJECT) ::CheckRadioButton(dlg, QZPRINT_ONE, QZPRINT_ALL, memory.pages);
  ::CheckRadioButton(dlg, QZPRINT_SCOPE_BRIEFING, QZPRINT_SCOPE_OBJECT, m_scope);
  QzCenterOnScreen(dlg);
  return TRUE;
}

// Handles the dialog's own controls and passes the rest to the base class. Choices handled below
// end by setting the radio buttons again from memory.kind and m_scope, so the buttons follow the
// state.
BOOL CQzAppPrintDialog::OnCommand(WPARAM wp, LPARAM lp) {
  WORD id = LOWORD(wp), code = HIWORD(wp);
  HWND dlg = m_hWnd;
  QzPrintMemory& memory = QzPrintRemembered();
  bool combo = id == kProjects || id == kBriefings || id == kPages || id == kObjects;
  // Lists act on a changed row and all other controls on a click; other notices go to the base
  // class.
  if (combo ? code != CBN_SELCHANGE : code != BN_CLICKED) return CQzPrintDialog::OnCommand(wp, lp);
  switch (id) {
    case IDOK:
      // The controls are read before the base class handles OK, since it may close the dialog.
      ReadPrinter();
      memory.fit = m_workFit, memory.collate = m_workCollate;
      m_fit = memory.fit, m_pages = memory.pages;
      return CQzPrintDialog::OnCommand(wp, lp);
    case kCollate: m_workCollate = ::IsDlgButtonChecked(dlg, kCollate) == BST_CHECKED; break;
    case kFit: m_workFit = ::IsDlgButtonChecked(dlg, kFit) == BST_CHECKED; break;
    case QZPRINT_SCOPE_BRIEFING:
      m_scope = id;
      if (IQzObject* briefing = ListObject(kBriefings)) {
        m_object = briefing;
        FillFromContainer(briefing);
        EnableStates();
        ::CheckRadioButton(dlg, kAllPages, kPageRange, kPageRange);
      }
      ObjectChoices(false);
      break;
    case QZPRINT_SCOPE_PROJECT: {
      m_scope = id;
      IQzObject* project = m_high ? ListObject(kProjects) : m_project;
      if (project) m_object = project;
      FillFromContainer(m_project ? m_project : project);
      EnableStates();
      WORD pages = 0;
      // Only pages among the project's direct contents are counted. With none, the end of the
      // range stays as EnableStates left it.
      for (WORD i = 0, n = ContentCount(project); i < n; ++i)
        if (IsA(Content(project, i), kClassPage)) ++pages;
      m_pd.nFromPage = 1;
      ::SetDlgItemInt(dlg, kFrom, 1, FALSE);
      if (pages) m_pd.nToPage = pages, ::SetDlgItemInt(dlg, kTo, pages, FALSE);
      ObjectChoices(false);
      break;
    }
    case QZPRINT_SCOPE_PAGE:
      m_scope = id;
      if (IQzObject* page = ListObject(kPages)) {
        m_object = page;
        Refine(page);
        // Refine may refuse the page or choose a scope itself; the button the user clicked has the
        // last word.
        m_scope = id;
      }
      ObjectChoices(false);
      break;
    case QZPRINT_SCOPE_OBJECT:
      m_scope = id;
      ObjectChoices(true);
      if (IQzObject* object = ListObject(kObjects)) m_object = object;
      break;
    // Returns at once, as the setup changes neither scope nor kind.
    case kSetup: RunSetup(); return TRUE;
    case QZPRINT_ONE:
    case QZPRINT_ALL: memory.pages = m_pages = id; break;
    case QZPRINT_KIND_OBJECTS:
    case QZPRINT_KIND_CODE: memory.kind = id; break;
    case kProjects:
    case kBriefings:
    case kPages:
    case kObjects: {
      // Stored before the object is looked up, so -1 is remembered if no row is selected.
      memory.positions[PositionSlot(id)] = int(::SendDlgItemMessage(dlg, id, CB_GETCURSEL, 0, 0));
      IQzObject* chosen = ListObject(id);
      if (!chosen) break;
      m_object = chosen;
      if (id == kProjects) {
        m_project = chosen;
        FillFromContainer(chosen);
        EnableStates();
        m_scope = m_high ? QZPRINT_SCOPE_PROJECT : QZPRINT_SCOPE_BRIEFING;
      } else if (id == kBriefings) {
        FillFromContainer(chosen);
        EnableStates();
        m_scope = QZPRINT_SCOPE_BRIEFING;
      } else if (id == kPages) {
        // Selects the page's row again and fills the object list from that page.
        Refine(chosen);
        m_scope = QZPRINT_SCOPE_PAGE;
      } else {
        m_scope = QZPRINT_SCOPE_OBJECT;
        ObjectChoices(true);
      }
      break;
    }
    default: return CQzPrintDialog::OnCommand(wp, lp);
  }
  ::CheckRadioButton(dlg, QZPRINT_KIND_OBJECTS, QZPRINT_KIND_CODE, memory.kind);
  ::CheckRadioButton(dlg, QZPRINT_SCOPE_BRIEFING, QZPRINT_SCOPE_OBJECT, m_scope);
  return TRUE;
}

// Runs the setup on this dialog's printer data and settles who owns it afterwards. On OK this
// dialog takes over the setup's handles. On any other answer it keeps its own and frees those the
// setup made.
void CQzAppPrintDialog::RunSetup() {
  CPrintDialog* setup = AttachOnSetup();
  if (!setup) return;
  if (setup->DoModal() == IDOK) {
    // the setup may have replaced the printer data: this dialog owns it again
    m_pd.hDevMode = setup->m_pd.hDevMode, m_pd.hDevNames = setup->m_pd.hDevNames;
    CString device = GetDeviceName();
    ::SetDlgItemText(m_hWnd, kPrinterLine, device);
    ReadPrinter();
  } else if (setup->m_pd.hDevMode != m_pd.hDevMode && setup->m_pd.hDevMode) {
    GlobalFree(setup->m_pd.hDevMode);
  }
  // After OK both sides hold the same handle, so this frees something only when the setup was not
  // confirmed.
  if (setup->m_pd.hDevNames != m_pd.hDevNames && setup->m_pd.hDevNames) GlobalFree(setup->m_pd.hDevNames);
  delete setup;
}

// The object is made on the heap; RunSetup deletes it.
CPrintDialog* CQzAppPrintDialog::AttachOnSetup() { return new CQzPrintSetupDialog(m_app, m_pd, m_pParentWnd); }

CQzPrintSetupDialog::CQzPrintSetupDialog(IQzApplication* app, const PRINTDLG& data, CWnd* owner)
    : CQzPrintDialog(TRUE, PD_PRINTSETUP, owner), m_app(app) {
  // the same printer data as the print dialog; that dialog keeps owning it
  m_pd.hDevMode = data.hDevMode, m_pd.hDevNames = data.hDevNames;
  if (m_app) {
    // The old help context is read before the new one is set; the destructor puts it back. The
    // setup's help therefore applies for as long as this object lives.
    m_app->GETHELPCONTEXT(&m_savedContext);
    m_app->SETHELPCONTEXT(QZHELP_PRINTSETUP);
  }
}

CQzPrintSetupDialog::~CQzPrintSetupDialog() {
  // Only the help context is restored here; the printer handles are left to RunSetup.
  if (m_app) m_app->SETHELPCONTEXT(m_savedContext);
}

BOOL CQzPrintSetupDialog::OnCommand(WPARAM wp, LPARAM lp) {
  // Help goes to the application, which has had the setup's help context since the constructor.
  // Without an application the base class gets the click.
  if (LOWORD(wp) == QZID_HELPBUTTON && HIWORD(wp) == BN_CLICKED && m_app) return m_app->SHOWHELP();
  return CQzPrintDialog::OnCommand(wp, lp);
}
