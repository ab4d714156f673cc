// CQZAPPLICATION: the application object of a task.
#include "qzapplication.h"

#include <algorithm>
#include <new>

#include "appiface.h"
#include "appparts.h"
#include "methodsets.h"
#include "printint.h"
#include "qzdbifaces.h"
#include "qzmemberdata.h"
#include "qzobjdll.h"
#include "qzobjhelp.h"
#include "qzpropacc.h"

namespace {

IQzService* Service() { return CQZOBJECTDLL::SERVICES().service; }
IQzNameService* Names() { return CQZOBJECTDLL::SERVICES().names; }

// Library-wide: a nested RUN returns at once while a stop runs.
BOOL16 g_stopInProgress = FALSE;

}  // namespace

// The application interface is no IUnknown of its own, so the interface
// map's table cannot hold it: this delegate of the map hands it out.
class CQzAppInterfaceDelegate final : public IUnknown {
 public:
  explicit CQzAppInterfaceDelegate(CIQZAPPLICATION* iface) : m_iface(iface) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!m_iface || !IsEqualGUID(iid, IID_IQzApplication)) return E_NOINTERFACE;
    m_iface->ADDREF();
    *out = static_cast<IQzApplication*>(m_iface);
    return S_OK;
  }
  ULONG AddRef() override { return ++m_cRef; }
  ULONG Release() override {
    ULONG count = --m_cRef;
    if (count == 0) delete this;
    return count;
  }
  void Forget() { m_iface = nullptr; }

 private:
  ~CQzAppInterfaceDelegate() = default;
  CIQZAPPLICATION* m_iface;
  ULONG m_cRef = 1;
};

CQZAPPLICATION::CQZAPPLICATION(IUnknown* outer, IUnknown** unknown, DWORD flags)
    : CQZSTDOBJECT(outer, unknown, flags) {
  m_pIApplication = new (std::nothrow) CIQZAPPLICATION(m_pUnkControl, this);
  if (m_pIApplication) {
    m_pDelegate = new (std::nothrow) CQzAppInterfaceDelegate(m_pIApplication);
    if (m_pDelegate) {
      m_map.ADDDELEGATE(m_pDelegate);
      m_pDelegate->Release();  // the map's reference keeps it
    }
  }
  m_hTask = GetCurrentTask();
  if (flags & QZOF_BUILTIN) {
    if (IQzService* service = Service()) service->LOADMEMBERS(this, QZAPP_MEMBERS);
    ATTACHMETHODS();
    m_pMethods = QzNewApplicationMethods(m_pUnkControl);
    if (m_pMethods) m_map.ADDINTERFACE(&IID_IQzClassMethods, m_pMethods);
  } else {
    m_pUnits = new (std::nothrow) CQzUnitConverter();
  }
  ATTACHDISPATCH();
}

CQZAPPLICATION::~CQZAPPLICATION() {
  delete m_pUnits;
  m_pUnits = nullptr;
  if (m_pTypeInfo) m_pTypeInfo->Release();
  m_pTypeInfo = nullptr;
  if (m_pRunSnapshot) m_pRunSnapshot->RELEASE();
  m_pRunSnapshot = nullptr;
  for (IQzObject* project : m_projectsToClose) project->RELEASE();
  m_projectsToClose.clear();
  if (m_pDelegate) m_pDelegate->Forget();
  m_pDelegate = nullptr;
  if (m_pIApplication) {
    delete m_pIApplication;
    m_pIApplication = nullptr;
  }
  if (m_pMethods) {
    m_map.REMOVEINTERFACE(IID_IQzClassMethods);
    QzDeleteApplicationMethods(m_pMethods);
    m_pMethods = nullptr;
  }
}

IQzApplication* CQZAPPLICATION::AppInterface() const { return m_pIApplication; }

BOOL16 CQZAPPLICATION::StopInProgress() { return g_stopInProgress; }

BOOL16 CQZAPPLICATION::CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) {
  return QzNewStdObject<CQZAPPLICATION>(QZAPP_INSTANCEFLAGS, object);
}

// INIT, TERM, ONLASTRELEASE --------------------------------------------------------------

BOOL16 CQZAPPLICATION::INIT(tagQZINITCONTEXT*) {
  if (!m_pIApplication) return FALSE;
  IQzObject* classes = nullptr;
  if (!m_pIApplication->GETCOLLECTION(QzNameOrId(WORD(QZAPP_ITEM_CLASSES)), &classes) || !classes) return FALSE;
  IQzNameService* names = Names();
  CQZOBJECTDLL* module = QzGetModule();
  if (!names || !module || !module->m_pRootObject || !names->ADDBUILTINCOMPONENTS(module->m_pRootObject))
    return FALSE;
  IQzObject* emptied = nullptr;
  return m_pIApplication->GETCOLLECTION(QzNameOrId(WORD(QZAPP_ITEM_RUNEMPTIED)), &emptied) && emptied;
}

BOOL16 CQZAPPLICATION::TERM(DWORD) {
  if (!m_pIApplication) return TRUE;
  CIQZAPPLICATION& app = *m_pIApplication;
  app.ENABLEINPUT(FALSE);
  IQzObject* pages = nullptr;
  if (app.ISCONTENTITEM(QzNameOrId(WORD(QZAPP_ITEM_PAGES)), &pages) && pages) TermOrEditContents(pages, true);
  app.ONLASTRELEASE();
  WORD outcome = 0;
  app.CLOSEALLPROJECTS(0, &outcome);
  IQzObject* system = nullptr;
  if (GETPROPOBJVAL(this, QZAPPID_SYSTEMPROJECT, &system) && system) {
    QzRef<IQzProject> project;
    if (system->QUERYINTERFACE(IID_IQzProject, project.PutVoid()) == S_OK && project) {
      WORD answer = 1;
      project->CLOSE(1, &answer);
    }
  }
  if (app.ISQUELMAR()) {
    IQzObject* dictionary = nullptr;
    if (app.GETDICTIONARY(&dictionary) && dictionary) dictionary->TERM(0);
    IQzObject* server = nullptr;
    if (app.GETQUELMAR(&server) && server) {
      QzRef<IQzQuelmar> quelmar;
      if (server->QUERYINTERFACE(IID_IQzQuelmar, quelmar.PutVoid()) == S_OK && quelmar) quelmar->DISCONNECT(1);
    }
  }
  app.ENABLEINPUT(TRUE);
  return TRUE;
}

BOOL16 CQZAPPLICATION::ONLASTRELEASE() {
  if (m_pRunSnapshot) m_pRunSnapshot->RELEASE();
  m_pRunSnapshot = nullptr;
  if (m_pIApplication) m_pIApplication->ONLASTRELEASE();
  return CQZSTDOBJECT::ONLASTRELEASE();
}

// Closes (TERM) or opens (EDIT) every content item, last first.
BOOL16 CQZAPPLICATION::TermOrEditContents(IQzObject* collection, bool term) {
  if (!collection) return TRUE;
  for (WORD i = collection->ITEMGETCOUNT(QZKIND_CONTENT); i-- > 0;) {
    tagQZMEMBER* member = nullptr;
    if (!collection->ITEMGET(QZKIND_CONTENT, i, &member) || !member || !member->content.pObject) continue;
    if (term)
      member->content.pObject->TERM(0);
    else
      member->content.pObject->EDIT();
  }
  return TRUE;
}

// RUN ------------------------------------------------------------------------------------

namespace {

BOOL16 EventsHeld(IQzObject* app) {
  BOOL16 held = FALSE;
  if (!GETPROPBOOLVAL(app, QZAPPID_NOEVENTS, &held)) held = FALSE;
  return held;
}

void DisplayErrors() {
  if (IQzService* service = Service()) service->DISPLAYERRORS();
}

}  // namespace

BOOL16 CQZAPPLICATION::RUN(WORD flags) {
  if (!m_pIApplication) return FALSE;
  CIQZAPPLICATION& app = *m_pIApplication;
  if (flags & QZRUN_DEFER) {
    HWND root = 0;
    if (!app.GETROOTOWNERHWND(&root) || !root) return FALSE;
    return ::PostMessage(root, WM_USER + 102, WPARAM(flags & ~QZRUN_DEFER), 0) ? TRUE : FALSE;
  }
  if (g_stopInProgress) return TRUE;

  BOOL16 restore = EventsHeld(this);
  IQzObject* project = nullptr;
  IQzObject* main = nullptr;
  const bool starting = (flags & (QZRUN_START | QZRUN_START2)) != 0;
  const bool stopping = !starting && (flags & QZRUN_STOP);
  auto fail = [&]() -> BOOL16 {
    SETPROPBOOLVAL(this, QZAPPID_NOEVENTS, restore);
    DisplayErrors();
    g_stopInProgress = FALSE;
    return FALSE;
  };
  if (!app.GETACTIVEITEM(QzNameOrId(WORD(QZAPP_ITEM_PROJECTS)), &project) || !project) return fail();
  if (!app.GETMAINWINDOW(&main) || !main) return fail();

  IQzObject* pages = nullptr;
  app.ISCONTENTITEM(QzNameOrId(WORD(QZAPP_ITEM_PAGES)), &pages);
  if (pages && starting) {
    if (m_pRunSnapshot) m_pRunSnapshot->RELEASE();
    m_pRunSnapshot = nullptr;
    pages->COPY(nullptr, &m_pRunSnapshot);
    TermOrEditContents(pages, true);
  }
  if (!CQZSTDOBJECT::RUN(flags)) return fail();

  if (starting) {
    if (!main->RUN(flags)) return fail();
    if (project->RUN(flags) && (GETRUNMODE() & (QZRUN_START | QZRUN_START2))) {
      SETPROPBOOLVAL(this, QZAPPID_NOEVENTS, restore);
      return TRUE;
    }
    restore = EventsHeld(this);
    SETPROPBOOLVAL(this, QZAPPID_NOEVENTS, TRUE);
    DisplayErrors();
    RUN(QZRUN_STOP);
    return fail();
  }
  if (!stopping) {
    SETPROPBOOLVAL(this, QZAPPID_NOEVENTS, restore);
    return TRUE;
  }

  g_stopInProgress = TRUE;
  restore = EventsHeld(this);
  SETPROPBOOLVAL(this, QZAPPID_NOEVENTS, TRUE);
  if (pages && m_pRunSnapshot) TermOrEditContents(pages, true);
  IQzObject* emptied = nullptr;
  if (app.ISCONTENTITEM(QzNameOrId(WORD(QZAPP_ITEM_RUNEMPTIED)), &emptied) && emptied)
    emptied->ITEMREMOVEALL(QZKIND_CONTENT);
  app.ENABLEGLOBALADVISE(FALSE);
  IQzObject* projects = nullptr;
  if (app.ISCONTENTITEM(QzNameOrId(WORD(QZAPP_ITEM_PROJECTS)), &projects) && projects) {
    for (WORD i = 0; i < projects->ITEMGETCOUNT(QZKIND_CONTENT); ++i) {
      tagQZMEMBER* member = nullptr;
      if (!projects->ITEMGET(QZKIND_CONTENT, i, &member) || !member || !member->content.pObject) continue;
      IQzObject* each = member->content.pObject;
      if (each->GETFLAGS() & QZOF_FLAG2) continue;
      each->RUN(WORD(flags | QZRUN_PROJECTS));
      QzRef<IQzProject> iface;
      if (each->QUERYINTERFACE(IID_IQzProject, iface.PutVoid()) != S_OK || !iface) continue;
      if (iface->ISRUNONLY(0) == 1 && !(iface->GETFLAGS() & 0x2) &&
          std::find(m_projectsToClose.begin(), m_projectsToClose.end(), each) == m_projectsToClose.end()) {
        // Held until GETEXITFLAG closes it: it may be let go meanwhile.
        each->ADDREF();
        m_projectsToClose.push_back(each);
      }
    }
  }
  app.ENABLEGLOBALADVISE(TRUE);
  if (GETBOOLOPTION(QZAPPID_QUITATEND)) {
    main->RUN(WORD(flags | QZRUN_QUIT));
    PostQuitMessage(0);
  } else {
    main->RUN(flags);
    if (m_pRunSnapshot && !(flags & QZRUN_QUIT)) {
      TermOrEditContents(m_pRunSnapshot, false);
      m_pRunSnapshot->RELEASE();
      m_pRunSnapshot = nullptr;
    }
  }
  g_stopInProgress = FALSE;
  SETPROPBOOLVAL(this, QZAPPID_NOEVENTS, restore);
  return TRUE;
}

BOOL16 CQZAPPLICATION::PRINT(tagQZPRINTCONTEXT* context) { return QzAppPrint(*this, context); }

// Type information, contents, unit change ---------------------------------------------------

BOOL16 CQZAPPLICATION::GETTYPEINFO(WORD, ITypeInfo** info) {
  return QzStdTypeInfo(IID_QzApplicationMethodsInfo, &m_pTypeInfo, info);
}

BOOL16 CQZAPPLICATION::ITEMADD(WORD kind, WORD index, tagQZMEMBERDEF* def, tagQZMEMBER* member) {
  BOOL16 result = CQZSTDOBJECT::ITEMADD(kind, index, def, member);
  if (result && (kind & QZKIND_CONTENT) && member && member->content.pObject &&
      !(member->content.wFlags & QZCONTENT_LINK))
    member->content.pObject->SETFLAG(QZOF_APPCONTENT, TRUE);
  return result;
}

bool CQZAPPLICATION::IsScaleUnit(WORD kind, WORD index) {
  tagQZMEMBERDEF* def = nullptr;
  return (kind & 0xFF) == QZKIND_PROPERTY && ITEMGETDEF(QZKIND_PROPERTY, index, &def) && def &&
         def->head.lMemberId == QZAPPID_SCALEUNIT.value;
}

// The unit before the write: the sizes are converted from it.
BOOL16 CQZAPPLICATION::ONBEFOREITEMSET(WORD kind, WORD index, tagQZMEMBER* member, BOOL16* proceed) {
  BOOL16 result = CQZSTDOBJECT::ONBEFOREITEMSET(kind, index, member, proceed);
  if (IsScaleUnit(kind, index)) {
    SHORT unit = 0;
    m_previousUnit = GETPROPI2VAL(this, QZAPPID_SCALEUNIT, &unit) ? unit : -1;
  }
  return result;
}

BOOL16 CQZAPPLICATION::ONAFTERITEMSET(WORD kind, WORD index, tagQZMEMBER* member) {
  if ((kind & 0xFF) != QZKIND_PROPERTY) return CQZSTDOBJECT::ONAFTERITEMSET(kind, index, member);
  tagQZMEMBERDEF* def = nullptr;
  if (!ITEMGETDEF(QZKIND_PROPERTY, index, &def) || !def) return FALSE;
  if (def->head.lMemberId != QZAPPID_SCALEUNIT.value) return TRUE;
  if (!m_pUnits) return FALSE;
  const int from = m_previousUnit;
  m_previousUnit = -1;
  if (!member || from < 0) return TRUE;
  const int to = member->prop.var.iVal;
  if (from == to) return TRUE;
  FLOAT width = 0, height = 0;
  GETPROPR4VAL(this, QZAPPID_WIDTH, &width);
  GETPROPR4VAL(this, QZAPPID_HEIGHT, &height);
  if (!m_pUnits->SETUNITS(from)) return FALSE;
  LONG widthPixels = m_pUnits->TOPIXELS(width, FALSE);
  LONG heightPixels = m_pUnits->TOPIXELS(height, TRUE);
  if (!m_pUnits->SETUNITS(to)) return FALSE;
  SETPROPR4VAL(this, QZAPPID_WIDTH, m_pUnits->FROMPIXELS(SHORT(widthPixels), FALSE));
  SETPROPR4VAL(this, QZAPPID_HEIGHT, m_pUnits->FROMPIXELS(SHORT(heightPixels), TRUE));
  return TRUE;
}
