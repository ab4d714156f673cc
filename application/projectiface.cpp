// CIQZPROJECT, the project interface part: counting, the collections, the
// briefing, the type, the run-only question, page closing and the run
// snapshot. The file operations are in projectfiles.cpp.
#include <string>

#include "projectint.h"
#include "qzapplication.h"
#include "qzmemberdata.h"
#include "qzobjhelp.h"
#include "qzpropacc.h"
#include "qzstddlg.h"

// Carries out the project operations that need no file dialog: taking a place in the application's
// collections, reading and setting the type, finding the briefing and keeping a snapshot in
// memory. GETPROJECTTYPE and GETBRIEFING are the base for ACTIVATE and ONPAGECLOSE, and the type
// also decides ISRUNONLY. SAVEINSTANCE fills m_pSnapshot and RESTOREINSTANCE uses it up, so one
// save serves one restore. The free helpers ahead of the class turn a failed lookup into an empty
// string or an empty reference.
std::string QzPrjString(WORD id) {
  IQzService* service = QzPrjService();
  LPSTR text = nullptr;
  if (!service || !service->LOADSTRING(id, &text) || !text) return std::string();
  return text;
}

std::string QzPrjStringArg(WORD id, const char* argument) {
  IQzService* service = QzPrjService();
  LPSTR text = nullptr;
  if (!service || !service->LOADSTRINGARG(id, QzNameOrId(argument ? argument : ""), &text) || !text)
    return std::string();
  return text;
}

// The editor interface is asked of the built-in class object, not of a module in a project.
QzRef<IQzCodeModuleEditor> QzPrjCodeModuleEditor() {
  IQzNameService* names = QzHelperNameService();
  IQzObject* modules = nullptr;
  if (!names || !names->GETBUILTIN(QzNameOrId(WORD(QZCLASS_CODEMODULE)), &modules) || !modules)
    return QzRef<IQzCodeModuleEditor>();
  return QzPrjQuery<IQzCodeModuleEditor>(modules, IID_IQzCodeModuleEditor);
}

// Neither pointer gets a reference here and the destructor releases neither, so both must outlive
// this part.
CIQZPROJECT::CIQZPROJECT(IUnknown* control, IQzObject* project) : m_pUnkControl(control), m_pProject(project) {}

CIQZPROJECT::~CIQZPROJECT() {
  if (m_pSnapshot) m_pSnapshot->Release();
  m_pSnapshot = nullptr;
  if (m_pStorage) m_pStorage->Release();
  m_pStorage = nullptr;
  DropFile(m_pending);
}

// Identity and counting belong to the controlling unknown; this part has no count of its own.
HRESULT CIQZPROJECT::QUERYINTERFACE(REFIID iid, void** out) { return m_pUnkControl->QueryInterface(iid, out); }
ULONG CIQZPROJECT::ADDREF() { return m_pUnkControl->AddRef(); }
ULONG CIQZPROJECT::RELEASE() { return m_pUnkControl->Release(); }

BOOL16 CIQZPROJECT::NEW(QZPRJTYPE type) { return NEW(0, type); }
BOOL16 CIQZPROJECT::RESERVED32() { return FALSE; }

// The project becomes active first. For a briefing project the briefing must follow, so FALSE can
// come back with the project already active.
BOOL16 CIQZPROJECT::ACTIVATE() {
  IQzApplication* app = QzHelperApplication();
  if (!app || !app->SETACTIVEITEM(QzNameOrId(WORD(QZAPP_ITEM_PROJECTS)), m_pProject)) return FALSE;
  if (GETPROJECTTYPE() != QZPRJTYPE_BRIEFING) return TRUE;
  IQzObject* briefing = nullptr;
  return GETBRIEFING(&briefing) && briefing && app->SETACTIVEITEM(QzNameOrId(WORD(QZAPP_ITEM_BRIEFINGS)), briefing);
}

BOOL16 CIQZPROJECT::ATTACH(WORD position) {
  IQzApplication* app = QzHelperApplication();
  return app && app->ADDCOLLECTIONITEM(QzNameOrId(WORD(QZAPP_ITEM_PROJECTS)), m_pProject, position);
}

BOOL16 CIQZPROJECT::DETACH() {
  IQzApplication* app = QzHelperApplication();
  return app && app->REMOVECOLLECTIONITEM(QzNameOrId(WORD(QZAPP_ITEM_PROJECTS)), m_pProject);
}

BOOL16 CIQZPROJECT::ISNEW() { return (m_wFlags & QZPRJ_NEW) ? TRUE : FALSE; }

BOOL16 CIQZPROJECT::GETBRIEFING(IQzObject** briefing) {
  if (!briefing) return FALSE;
  *briefing = nullptr;
  // 0xFFFF marks "not found" and is tested besides the return value. The object handed out is the
  // one in the member, with no reference added here.
  WORD index = 0xFFFF;
  tagQZMEMBER* member = nullptr;
  if (!CONTENTBYTYPE(m_pProject, QzNameOrId(WORD(QZCLASS_PAGECONTAINER)), 0, &index) || index == 0xFFFF ||
      !m_pProject->ITEMGET(QZKIND_CONTENT, index, &member) || !member)
    return FALSE;
  *briefing = member->content.pObject;
  return *briefing ? TRUE : FALSE;
}

// IDOK also stands for "nothing to ask": a user level above 100, a project of another type, no
// briefing, or a page the briefing already holds.
WORD CIQZPROJECT::ONPAGECLOSE(IQzObject* page) {
  if (GETUSERLEVEL() > 100) return IDOK;
  IQzObject* briefing = nullptr;
  if (GETPROJECTTYPE() != QZPRJTYPE_BRIEFING || !GETBRIEFING(&briefing) || !briefing) return IDOK;
  WORD index = 0xFFFF;
  if (page && GETCONTENTINDEX(briefing, page, &index) && index != 0xFFFF) return IDOK;
  int answer = STDMESSAGEBOX(QzNameOrId(WORD(QZPRJMSG_PAGETOBRIEFING)), 0, MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDCANCEL) return IDCANCEL;
  // No is reported as 4, not as IDNO, so callers must compare with 4.
  if (answer == IDNO) return 4;
  if (page) page->MOVE(briefing, 0xFFFF);
  return IDOK;
}

WORD CIQZPROJECT::GETPROJECTTYPE() {
  SHORT type = 0;
  // A type that cannot be read counts as 0.
  if (!GETPROPI2VAL(m_pProject, QZPRJID_TYPE, &type)) type = 0;
  return static_cast<WORD>(type);
}

BOOL16 CIQZPROJECT::SETPROJECTTYPE(WORD type) {
  return SETPROPI2VAL(m_pProject, QZPRJID_TYPE, static_cast<SHORT>(type));
}

BOOL16 CIQZPROJECT::ISPROJECTOPEN(LPCSTR fileName) { return FINDOPENPROJECT(fileName) ? TRUE : FALSE; }

// IDNO means the project is not run-only. The autorun property decides before the type is read,
// and a group stays run-only even at a user level above 100. Without bit 0x2 the answer is a
// silent IDOK; with it the user's OK or Cancel is returned, so flags 0x1 shows no box and 0x3
// does.
WORD CIQZPROJECT::ISRUNONLY(WORD flags) {
  BOOL16 autoRun = FALSE;
  if (GETPROPBOOLVAL(m_pProject, QZPRJID_AUTORUN, &autoRun) && autoRun) return IDNO;
  WORD type = GETPROJECTTYPE();
  if (type == QZPRJTYPE_BRIEFING) return IDNO;
  if (type != QZPRJTYPE_GROUP && GETUSERLEVEL() > 100) return IDNO;
  if (!(flags & 0x2)) return IDOK;
  std::string name;
  GETPROPSTRVAL(m_pProject, WORD(QZPROP_NAME), name);
  std::string text = QzPrjStringArg(QZPRJMSG_RUNONLY, name.c_str());
  return static_cast<WORD>(STDMESSAGEBOX(QzNameOrId(text.c_str()), 0, MB_OKCANCEL | MB_ICONQUESTION));
}

WORD CIQZPROJECT::SAVEINSTANCE(WORD) {
  // The old snapshot goes first, so a failed save leaves none rather than an outdated one.
  if (m_pSnapshot) m_pSnapshot->Release();
  m_pSnapshot = nullptr;
  QzRef<ILockBytes> bytes;
  // TRUE ties the global memory to the lock bytes, and the storage made on them keeps its own
  // reference, so the local one may end with this function.
  if (FAILED(CreateILockBytesOnHGlobal(0, TRUE, bytes.Put())) || !bytes) return FALSE;
  if (FAILED(StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0,
                                          &m_pSnapshot)) ||
      !m_pSnapshot) {
    m_pSnapshot = nullptr;
    return FALSE;
  }
  QzRef<IPersistStorage> persist = QzPrjQuery<IPersistStorage>(m_pProject, IID_IPersistStorage);
  HRESULT hr = E_FAIL;
  if (persist) {
    // m_pSaveTarget is set only while Save runs and holds no reference of its own.
    m_pSaveTarget = m_pSnapshot;
    hr = persist->Save(m_pSnapshot, FALSE);
    m_pSaveTarget = nullptr;
    // Save leaves the object barred from writing to its storage; SaveCompleted with null ends that
    // state without giving it a new storage.
    if (SUCCEEDED(hr)) hr = persist->SaveCompleted(nullptr);
  }
  if (FAILED(hr)) {
    m_pSnapshot->Release();
    m_pSnapshot = nullptr;
    return FALSE;
  }
  return TRUE;
}

WORD CIQZPROJECT::RESTOREINSTANCE(WORD) {
  // Having no snapshot is a success with nothing to do.
  if (!m_pSnapshot) return TRUE;
  // The destructor of switches turns input and advise on again at return, also after a failed
  // load.
  QzPrjSwitches switches;
  switches.InputOff();
  switches.AdviseOff();
  QzRef<IPersistStorage> persist = QzPrjQuery<IPersistStorage>(m_pProject, IID_IPersistStorage);
  bool ok = static_cast<bool>(persist);
  if (ok) {
    // The project must let go of its own storage before it loads from another, and its old
    // contents are removed so that they do not stand beside the loaded ones.
    persist->HandsOffStorage();
    m_pProject->ITEMREMOVEALL(QZKIND_CONTENT);
    ok = SUCCEEDED(persist->Load(m_pSnapshot));
    if (ok) ok = m_pProject->LOADCOMPLETED() != FALSE;
    // This time the snapshot is let go, before its release below.
    persist->HandsOffStorage();
    // The project works on its own file again.
    if (ok && m_pStorage) ok = SUCCEEDED(persist->SaveCompleted(m_pStorage));
  }
  persist.Reset();
  // The snapshot is spent even when loading failed; a second call finds none and returns TRUE.
  m_pSnapshot->Release();
  m_pSnapshot = nullptr;
  return ok ? TRUE : FALSE;
}

WORD CIQZPROJECT::GETFLAGS() { return m_wFlags; }

BOOL16 CIQZPROJECT::EXTRACTSTRINGPROPERTIES(LPCSTR fileName, LPCSTR lineTemplate, LPCSTR commentPrefix, WORD flags) {
  return QzExportStringProperties(m_pProject, fileName, lineTemplate, commentPrefix, flags);
}
