// The file operations of CIQZPROJECT: NEW, OPEN, SAVE, SAVEAS, MERGE and
// CLOSE, with the path completion, the search for an open project, the
// sub-projects of a project group, the binding of waiting parents, the
// dictionary notice and the naming dialog of developers.
//
// A failed operation leaves the file on disk as it was: OPEN only reads,
// SAVE writes into the open transacted root and commits last, and SAVEAS
// over an existing file writes a file beside it that takes the target's
// place only after the last commit.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "projectint.h"
#include "qzapplication.h"
#include "qzdbifaces.h"
#include "qzeh.h"
#include "qzmemberdata.h"
#include "qzobject.h"
#include "qzobjhelp.h"
#include "qzpersist.h"
#include "qzproptext.h"
#include "qzpropacc.h"
#include "qzqualname.h"
#include "qzstddlg.h"
#include "qzv1load.h"

namespace {

// SAVE and SAVEAS return TRUE when the user cancels, so this flag is the only way to tell a
// cancelled save from a finished one. Both clear it on entry; MERGE and CLOSE read it directly
// after the call.
bool g_saveCancelled = false;

constexpr QzMemberId kAppRunFlags{0x20000011};  // application: bit 0x0800 keeps AutoRun projects from running
constexpr DWORD kOpenedWithAutoRun = 0x0800;

IQzService* Service() { return QzPrjService(); }

void PushObject(WORD message, IQzObject* object) {
  if (IQzService* s = Service()) s->PUSHOBJECTERROR(QzNameOrId(message), object);
}
void PushText(WORD message, const std::string& text) {
  if (IQzService* s = Service()) s->PUSHERROR(message, text.c_str());
}
void PushOle(const char* call, HRESULT hr) {
  if (IQzService* s = Service()) s->PUSHOLEERROR(call, hr);
}
void Display() {
  if (IQzService* s = Service()) s->DISPLAYERRORS();
}

// The "lock or access" test of an open: the low word 0x21 or 0x05 and the
// storage facility in the high word.
bool LockedOrDenied(HRESULT hr) {
  DWORD v = static_cast<DWORD>(hr);
  WORD low = static_cast<WORD>(v & 0xFFFF);
  // 0x80030021 passes: its low word is 0x21 and its high word 0x8003. 0x80070005 does not, since
  // its facility is 7. STG_E_SHAREVIOLATION, 0x80030020, does not either, which is why callers
  // test for it separately.
  return (low == 0x21 || low == 0x05) && ((v >> 16) & 0x800F) == 0x8003;
}

std::string NameOf(IQzObject* object) {
  std::string name;
  if (object) GETPROPSTRVAL(object, WORD(QZPROP_NAME), name);
  return name;
}

std::string PathOf(IQzObject* project) {
  std::string path;
  if (project) GETPROPSTRVAL(project, QZPRJID_PATH, path);
  return path;
}

// The file name without directory and extension.
std::string FileTitle(const std::string& path) {
  CQzPathName parts(path.c_str());
  return parts.m_fname;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Two names of one file: their Linux paths, when both exist, lead to the
// same device and inode.
bool SameFile(const std::string& a, const std::string& b) {
  char ma[1024], mb[1024];
  // A path that cannot be mapped, or a file that does not exist, counts as different, so callers
  // compare the names as text first.
  if (!QzMapDosPath(a.c_str(), ma, sizeof ma) || !QzMapDosPath(b.c_str(), mb, sizeof mb)) return false;
  struct stat sa, sb;
  return ::stat(ma, &sa) == 0 && ::stat(mb, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Characters a compound-file element name cannot hold, and its longest length.
bool ValidElementName(const std::string& name) {
  if (name.empty() || name.size() > 31) return false;
  // The cast keeps characters above 0x7F from being taken for control characters where char is
  // signed.
  for (char c : name)
    if (c == '\\' || c == '/' || c == ':' || c == '!' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

// The user objects of a container (objects without flag 0x2), by index.
std::vector<IQzObject*> UserContents(IQzObject* container) {
  std::vector<IQzObject*> out;
  WORD count = container ? container->ITEMGETCOUNT(QZKIND_CONTENT) : 0;
  for (WORD i = 0; i < count; ++i) {
    IQzObject* object = nullptr;
    if (GETCONTENTITEM(container, i, &object) && object && !(object->GETFLAGS() & QZOF_AUTORUNPROJECT))
      out.push_back(object);
  }
  return out;
}

// Saves an object into a storage; a project among them writes its splash
// there too.
HRESULT SaveInto(IQzObject* object, IPersistStorage* persist, IStorage* storage, BOOL sameAsLoad) {
  // m_pSaveTarget points at the storage only while Save runs. The previous value comes back on
  // failure too, so no pointer to a storage released later stays behind.
  CIQZPROJECT* part = QzProjectPart(object);
  IStorage* before = part ? part->m_pSaveTarget : nullptr;
  if (part) part->m_pSaveTarget = storage;
  HRESULT hr = persist->Save(storage, sameAsLoad);
  if (part) part->m_pSaveTarget = before;
  return hr;
}

}  // namespace

void QzPrjStatus(WORD id, const std::string& path) {
  IQzApplication* app = QzHelperApplication();
  std::string text = QzPrjStringArg(id, path.c_str());
  if (app) app->SETMAINSTATUSTEXT(QzNameOrId(text.c_str()));
}

void QzPrjClearStatus() {
  if (IQzApplication* app = QzHelperApplication()) app->SETMAINSTATUSTEXT(QzNameOrId(""));
}

int QzPrjAsk(WORD id, const std::string& argument, UINT style) {
  std::string text = QzPrjStringArg(id, argument.c_str());
  return STDMESSAGEBOX(QzNameOrId(text.c_str()), 0, style);
}

bool QzProjectSaveCancelled() { return g_saveCancelled; }
void QzProjectResetForTests() { g_saveCancelled = false; }

// Paths ------------------------------------------------------------------------------------

BOOL16 COMPLETEPROJECTPATH(std::string& path) {
  if (path.empty()) return FALSE;
  // A drive letter with a colon or a leading separator is enough to count as complete. Anything
  // else is put behind the current directory: "A.QZJ" in C:\WORK becomes "C:\WORK\A.QZJ". On
  // failure path is unchanged.
  bool drive = path.size() >= 2 && path[1] == ':' && IsCharAlpha(path[0]);
  if (drive || IsSeparator(path[0])) return TRUE;
  DWORD need = GetCurrentDirectory(0, nullptr);
  if (need == 0) return FALSE;
  std::string cwd(need, '\0');
  // The first call returned the size including the terminating zero, this one returns the length
  // without it. A result of need or more means the directory name grew in between, and the buffer
  // does not hold it.
  DWORD got = GetCurrentDirectory(need, cwd.data());
  if (got == 0 || got >= need) return FALSE;
  cwd.resize(got);
  if (cwd.empty()) return FALSE;
  char separator = cwd[0] == '/' ? '/' : '\\';
  if (!IsSeparator(cwd.back())) cwd += separator;
  path = cwd + path;
  return TRUE;
}

IQzObject* FINDOPENPROJECT(const char* path) {
  if (!path || !*path) return nullptr;
  IQzApplication* app = QzHelperApplication();
  IQzObject* projects = nullptr;
  if (!app || !app->GETCOLLECTION(QzNameOrId(WORD(QZAPP_ITEM_PROJECTS)), &projects) || !projects) return nullptr;
  std::string wanted = path;
  // The wanted path and each held path are completed in the same way, so a relative name still
  // finds a project that is open under its full path.
  COMPLETEPROJECTPATH(wanted);
  WORD count = projects->ITEMGETCOUNT(QZKIND_CONTENT);
  for (WORD i = 0; i < count; ++i) {
    IQzObject* project = nullptr;
    if (!GETCONTENTITEM(projects, i, &project) || !project) continue;
    std::string held = PathOf(project);
    if (held.empty()) continue;
    COMPLETEPROJECTPATH(held);
    if (lstrcmpi(held.c_str(), wanted.c_str()) == 0 || SameFile(held, wanted)) return project;
  }
  return nullptr;
}

// Binding waiting parents --------------------------------------------------------------------

void BINDPENDINGPARENTSOF(IQzObject* object) {
  if (!object) return;
  // 0x08000000: its parent is known only by reference so far.
  if (object->GETFLAGS() & 0x08000000u) object->SETPARENT(QZPARENT_KEEPSTORED);
  IQzObject* handler = nullptr;
  // The members are read from the handler when the object has one, otherwise from the object
  // itself.
  if (!object->GETHANDLER(&handler) || !handler) handler = object;
  WORD properties = handler->ITEMGETCOUNT(QZKIND_PROPERTY);
  for (WORD i = 5; i < properties; ++i) {
    WORD slot = 0;
    tagQZMEMBER* value = nullptr;
    if (!handler->ITEMGETSLOT(QZKIND_PROPERTY, i, &slot) || !(slot & 0x0400)) continue;
    if (!handler->ITEMGET(QZKIND_PROPERTY, i, &value) || !value) continue;
    // References are left out here, as links are among the contents below, so the recursion
    // follows only what the object itself holds.
    if (value->prop.var.vt == VT_UNKNOWN && !(value->prop.wFlags & QZVF_REFERENCE) && value->prop.var.punkVal) {
      QzRef<IQzObject> child = QzPrjQuery<IQzObject>(value->prop.var.punkVal, IID_IQzObject);
      BINDPENDINGPARENTSOF(child.Get());
    }
  }
  WORD contents = handler->ITEMGETCOUNT(QZKIND_CONTENT);
  for (WORD i = 0; i < contents; ++i) {
    tagQZMEMBER* value = nullptr;
    if (handler->ITEMGET(QZKIND_CONTENT, i, &value) && value && !(value->content.wFlags & QZCONTENT_LINK))
      BINDPENDINGPARENTSOF(value->content.pObject);
  }
}

// skip is an index into the application's collection of projects; a number at or above its count
// leaves no project out. Without an application or a collection there is nothing to bind, and the
// result is still TRUE.
BOOL16 CIQZPROJECT::BINDPENDINGPARENTS(WORD skip) {
  IQzApplication* app = QzHelperApplication();
  IQzObject* projects = nullptr;
  if (!app || !app->GETCOLLECTION(QzNameOrId(WORD(QZAPP_ITEM_PROJECTS)), &projects) || !projects) return TRUE;
  WORD count = projects->ITEMGETCOUNT(QZKIND_CONTENT);
  for (WORD i = 0; i < count; ++i) {
    IQzObject* project = nullptr;
    if (i != skip && GETCONTENTITEM(projects, i, &project) && project) BINDPENDINGPARENTSOF(project);
  }
  return TRUE;
}

BOOL16 CIQZPROJECT::ATTACHSUBPROJECTS() {
  WORD count = m_pProject->ITEMGETCOUNT(QZKIND_CONTENT);
  // Counting down brings sub-project 0 last, so it is activated when the others are already
  // attached. The test before the decrement ends the loop at 0 although WORD is unsigned: a count
  // of 3 gives 2, 1, 0.
  for (WORD i = count; i-- > 0;) {
    IQzObject* content = nullptr;
    if (!GETCONTENTITEM(m_pProject, i, &content) || !content) continue;
    QzRef<IQzProject> part = QzPrjQuery<IQzProject>(content, IID_IQzProject);
    if (!part) continue;
    // Attach first, then report the load as completed: OPEN keeps the same order for a single
    // project.
    part->ATTACH(0);
    content->LOADCOMPLETED();
    if (i == 0) part->ACTIVATE();
  }
  BINDPENDINGPARENTS(count);
  return TRUE;
}

BOOL16 CIQZPROJECT::DETACHSUBPROJECTS() {
  // CLOSE must call this before it removes the contents, because the sub-projects are found
  // through them. Contents without IQzProject are passed over.
  WORD count = m_pProject->ITEMGETCOUNT(QZKIND_CONTENT);
  for (WORD i = 0; i < count; ++i) {
    IQzObject* content = nullptr;
    if (!GETCONTENTITEM(m_pProject, i, &content) || !content) continue;
    if (QzRef<IQzProject> part = QzPrjQuery<IQzProject>(content, IID_IQzProject)) part->DETACH();
  }
  return TRUE;
}

BOOL16 CIQZPROJECT::NOTIFYDICTIONARY() {
  IQzApplication* app = QzHelperApplication();
  IQzObject* dictionary = nullptr;
  // A missing dictionary is no failure: the notice is optional, the result is TRUE on each path,
  // and SAVE and SAVEAS do not test it.
  if (!app || !app->ISQUELMAR() || !app->GETDICTIONARY(&dictionary) || !dictionary) return TRUE;
  if (QzRef<IQzDictionary> calls = QzPrjQuery<IQzDictionary>(dictionary, IID_IQzDictionary))
    calls->PROJECTSAVING(m_pProject);
  return TRUE;
}

INT_PTR CIQZPROJECT::DEVELOPERNEWDIALOG() {
  tagQZDDX table[] = {
      {0x30000001, QZDDX_EDIT, QZPRJCTL_NAME, 0},
      {0x30000002, QZDDX_EDIT, QZPRJCTL_TEXT, 0},
      {QZPRJID_TYPE.value, QZDDX_RADIOGROUP, QZPRJCTL_TYPE, 2},
  };
  // The 3 is the number of rows in table and has to change with it.
  CQzDataExchangeDialog dialog(QZPRJDLG_DEVELOPERNEW, nullptr, m_pProject, table, 3);
  HINSTANCE resources = GetModuleHandle("qzobsres");
  return dialog.DOMODALTEMPLATE(resources, QZPRJDLG_DEVELOPERNEW, QZPRJHELP_DEVELOPERNEW);
}

// The file a SAVEAS writes ---------------------------------------------------------------------

bool CIQZPROJECT::FinishFile(PendingFile& file) {
  // When the file was written under its final name there is nothing to move. After a failed move
  // the record stays filled, so that DropFile can still delete the file written beside the target;
  // after success it is cleared, and a later DropFile does nothing.
  bool ok = true;
  if (!file.written.empty() && file.written != file.path)
    ok = MoveFileEx(file.written.c_str(), file.path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
  if (ok) file = PendingFile();
  return ok;
}

bool CIQZPROJECT::CommitFile(IStorage* storage) {
  // The commit comes before the move, so if it fails the target has not been touched yet.
  HRESULT hr = storage->Commit(0);
  if (FAILED(hr)) {
    PushOle("pStg->Commit", hr);
    return false;
  }
  if (!FinishFile(m_pending)) {
    PushOle("MoveFileEx", STG_E_ACCESSDENIED);
    return false;
  }
  return true;
}

void CIQZPROJECT::DropFile(PendingFile& file) {
  // created is set only once StgCreateDocfile has succeeded. A file that was there before is
  // therefore not deleted when the save stops earlier.
  if (file.created && !file.written.empty()) {
    OFSTRUCT of{};
    OpenFile(file.written.c_str(), &of, OF_DELETE);
  }
  file = PendingFile();
}

// NEW --------------------------------------------------------------------------------------

BOOL16 CIQZPROJECT::NEW(WORD flags, QZPRJTYPE type) {
  EH_StackReset();
  IQzService* service = Service();
  QzRef<IStorage> storage;
  QzRef<IPersistStorage> persist;
  bool initialised = false;
  bool attached = false;
  // Undoes the steps in reverse order: detach, let the object give up its storage, then release
  // the interface and the storage. The two flags tell how far NEW got.
  auto fail = [&]() -> BOOL16 {
    if (attached) DETACH();
    if (initialised && persist) persist->HandsOffStorage();
    persist.Reset();
    storage.Reset();
    PushObject(QZPRJMSG_NEWFAILED, m_pProject);
    Display();
    return FALSE;
  };
  if (!SETPROJECTTYPE(type)) return fail();
  if (flags & QZPRJOP_ASKNAME) {
    WORD answer = 0;
    // Levels up to 100 get the plain name dialog, higher ones the developer dialog. Without a
    // service the answer stays 0 and counts as a cancel.
    if (GETUSERLEVEL() <= 100) {
      std::string title = QzPrjStringArg(QZPRJSTR_NEWNAME, QzPrjString(QZCLASS_PAGECONTAINER).c_str());
      if (!service || !service->OBJECTNAMEDIALOG(m_pProject, 8, QzNameOrId(title.c_str()), &answer)) answer = 0;
    } else {
      answer = static_cast<WORD>(DEVELOPERNEWDIALOG());
    }
    // A cancel is no error, so it does not go through fail and shows no message. No storage exists
    // yet.
    if (answer != IDOK) return FALSE;
  }
  if (FAILED(CREATECHILDSTORAGE(nullptr, m_pProject, storage.Put())) || !storage) return fail();
  persist = QzPrjQuery<IPersistStorage>(m_pProject, IID_IPersistStorage);
  if (!persist || FAILED(persist->InitNew(storage.Get()))) return fail();
  initialised = true;
  if (!(flags & QZPRJOP_NOATTACH)) {
    if (!ATTACH(0)) return fail();
    attached = true;
    if (!(flags & QZPRJOP_NOACTIVATE) && !ACTIVATE()) return fail();
  }
  // CLOSE asks about saving only for a dirty project, so an untouched new one closes without a
  // question.
  m_pProject->ISDIRTY(FALSE);
  if (m_pStorage) m_pStorage->Release();
  m_pStorage = storage.Detach();
  // m_pStorage is set from here on, yet the project has no file chosen by the user. This flag is
  // what sends the next SAVE to SAVEAS.
  m_wFlags |= QZPRJ_NEW;
  return TRUE;
}

// OPEN -------------------------------------------------------------------------------------

BOOL16 CIQZPROJECT::OPEN(WORD flags, LPCSTR fileName) {
  if (m_pStorage || (m_pProject->GETFLAGS() & QZOF_BUILTIN)) {
    PushObject(QZPRJMSG_ALREADYOPENED, m_pProject);
    return FALSE;
  }
  // Cleared so that the version read after loading comes from this file and not from one opened
  // earlier.
  QzObjSetLastFormatVersion(0);
  EH_StackReset();
  const bool silent = (flags & QZPRJOP_SILENT) != 0;
  const bool wasReadOnly = (m_pProject->GETFLAGS() & QZOF_READONLYSTORAGE) != 0;
  std::string path;
  QzPrjSwitches switches;
  QzRef<IStorage> storage;
  QzRef<IPersistStorage> loaded;
  bool attached = false;
  bool reading = false;
  // report: clear the status, push 7002 with the path and show the stack.
  auto fail = [&](bool report) -> BOOL16 {
    // Each step depends on how far OPEN got: attached, loaded and reading are set only as their
    // stage is reached. The object lets go of the storage before the last reference here is
    // released, and the read-only flag returns to its value on entry.
    if (attached) DETACH();
    if (loaded) loaded->HandsOffStorage();
    loaded.Reset();
    // A load that stopped half-way leaves nothing of the file behind.
    if (reading) {
      m_pProject->SETFLAG(QZOF_GOING, TRUE);
      m_pProject->ITEMREMOVEALL(QZKIND_CONTENT);
      m_pProject->SETFLAG(QZOF_GOING, FALSE);
    }
    storage.Reset();
    m_pProject->SETFLAG(QZOF_READONLYSTORAGE, wasReadOnly);
    switches.AdviseOn();
    switches.InputOn();
    if (report) {
      QzPrjClearStatus();
      PushText(QZPRJMSG_OPENFAILED, path);
      if (!silent) Display();
    }
    return FALSE;
  };

  if (fileName && *fileName) {
    path = fileName;
    if (!COMPLETEPROJECTPATH(path)) return fail(true);
  } else if (silent) {
    return fail(true);
  } else {
    INT_PTR answer = QzRunProjectFileDialog(TRUE, (flags & QZPRJOP_BRIEFING) ? "QBR" : "QZJ",
                                            QzPrjString(QZPRJSTR_OPENFILE), 0x0816, QzPrjString(QZPRJSTR_OPENFILTER),
                                            QzPrjString(QZPRJSTR_OPENTITLE), QZPRJHELP_OPEN, &path);
    // Nothing has been opened or switched off at this point, so a cancelled dialog can return
    // without the undo steps.
    if (answer == IDCANCEL) return FALSE;
    if (answer != IDOK) return fail(true);
  }

  switches.InputOff();
  QzPrjStatus(QZPRJSTR_OPENING, path);
  HRESULT hr = StgOpenStorage(path.c_str(), nullptr, QZPRJ_STGM_OPEN, nullptr, 0, storage.Put());
  if (LockedOrDenied(hr)) {
    storage.Reset();
    // The lock may come from this very application. An open AutoRun project that is not running is
    // then started and OPEN returns TRUE, though the project it was called on has loaded nothing;
    // in other cases the user is told.
    if (IQzObject* open = FINDOPENPROJECT(path.c_str())) {
      BOOL16 autoRun = FALSE;
      if (GETPROPBOOLVAL(open, QZPRJID_AUTORUN, &autoRun) && autoRun && !(open->GETRUNMODE() & 3)) {
        switches.InputOn();
        open->RUN(QZRUN_START);
        return TRUE;
      }
      if (!silent) QzPrjAsk(QZPRJMSG_ALREADYOPEN, path, MB_OK | MB_ICONINFORMATION);
      return fail(false);
    }
    // Someone else holds the file, so try it read-only. Only a share violation leads to the third
    // attempt, with QZPRJ_STGM_SHARED.
    hr = StgOpenStorage(path.c_str(), nullptr, QZPRJ_STGM_READONLY, nullptr, 0, storage.Put());
    if (hr == STG_E_SHAREVIOLATION) {
      storage.Reset();
      hr = StgOpenStorage(path.c_str(), nullptr, QZPRJ_STGM_SHARED, nullptr, 0, storage.Put());
    }
    if (SUCCEEDED(hr) && storage) {
      if (!(flags & (QZPRJOP_SILENT | QZPRJOP_READONLYOK)) &&
          QzPrjAsk(QZPRJMSG_READONLYRETRY, path, MB_OKCANCEL | MB_ICONQUESTION) == IDCANCEL)
        return fail(false);
      // This flag makes a later SAVE ask first and then go to SAVEAS, as the opened file cannot be
      // written.
      m_pProject->SETFLAG(QZOF_READONLYSTORAGE, TRUE);
    }
  }
  if (FAILED(hr) || !storage) {
    PushOle("StgOpenStorage", FAILED(hr) ? hr : E_FAIL);
    return fail(true);
  }

  switches.AdviseOff();
  // Starts the error stack afresh, so that the count tested at the end of OPEN covers the load
  // itself.
  EH_StackReset();
  if (HASV1TOC(storage.Get())) {
    if (QzPrjAsk(QZPRJMSG_OLDLAYOUT, path, MB_OKCANCEL | MB_ICONQUESTION) == IDCANCEL) return fail(false);
    // A file in the old layout is only read: the flag sends the next SAVE to SAVEAS.
    m_pProject->SETFLAG(QZOF_READONLYSTORAGE, TRUE);
    // Set before the load starts, because a load that fails may already have added contents that
    // fail has to remove.
    reading = true;
    if (FAILED(V1LOAD(m_pProject, storage.Get(), 0))) return fail(true);
    loaded = QzPrjQuery<IPersistStorage>(m_pProject, IID_IPersistStorage);
  } else {
    QzRef<IPersistStorage> persist = QzPrjQuery<IPersistStorage>(m_pProject, IID_IPersistStorage);
    reading = true;
    if (!persist || FAILED(persist->Load(storage.Get()))) return fail(true);
    // Filled only after a good load. Until then fail must not call HandsOffStorage, since the
    // object has not taken the storage over.
    loaded = persist;
  }
  BOOL16 autoRun = FALSE;
  if (GETPROPBOOLVAL(m_pProject, QZPRJID_AUTORUN, &autoRun) && autoRun)
    m_pProject->SETFLAG(QZOF_AUTORUNPROJECT, TRUE);
  if (!(flags & QZPRJOP_NOATTACH)) {
    if (!ATTACH(0)) return fail(true);
    attached = true;
  }
  if (GETPROJECTTYPE() == QZPRJTYPE_GROUP) {
    if (!ATTACHSUBPROJECTS()) return fail(true);
  } else {
    // Name and path come from the file and replace what was stored in it: C:\WORK\DEMO.QZJ opens
    // as DEMO even if it was saved under another name. A group goes through its sub-projects
    // instead.
    if (!m_pProject->LOADCOMPLETED() || !SETPROPSTRVAL(m_pProject, WORD(QZPROP_NAME), FileTitle(path)) ||
        !SETPROPSTRVAL(m_pProject, QZPRJID_PATH, path))
      return fail(true);
    BINDPENDINGPARENTS(0);
    if (!(flags & (QZPRJOP_NOATTACH | QZPRJOP_NOACTIVATE)) && !ACTIVATE()) return fail(true);
  }

  m_pProject->ISDIRTY(FALSE);
  WORD version = QzObjLastFormatVersion();
  bool developer = GETUSERLEVEL() > 100;
  if ((version == 1 || version == 2) && developer) {
    if (QzRef<IQzCodeModuleEditor> editor = QzPrjCodeModuleEditor()) editor->BUILDCODE(m_pProject, 1);
    // Comes after the flag was cleared above: the code has been rebuilt for a version 1 or 2 file,
    // so closing should offer to save it.
    m_pProject->ISDIRTY(TRUE);
  }
  m_pProject->SETFLAG(QZOF_PROJECTOPENED, TRUE);
  switches.AdviseOn();
  loaded.Reset();
  m_pStorage = storage.Detach();
  switches.InputOn();
  QzPrjStatus(QZPRJSTR_OPENED, path);

  LONG appFlags = 0;
  // A property that cannot be read counts as 0, which lets AutoRun projects run.
  if (!GETPROPI4VAL(QzHelperAppObject(), kAppRunFlags, &appFlags)) appFlags = 0;
  if (autoRun && !(appFlags & kOpenedWithAutoRun)) m_pProject->RUN(QZRUN_START);
  // Errors that did not stop the load are shown now; the project stays open.
  if (EH_GetNumErrors() > 0) {
    PushObject(QZPRJMSG_LOADERRORS, m_pProject);
    Display();
  }
  if (version < 4 && developer && !silent) {
    std::string text = QzPrjString(QZPRJSTR_OLDFORMAT) + QzPrjString(QZPRJSTR_OLDFORMAT2);
    STDMESSAGEBOX(QzNameOrId(text.c_str()), 0, MB_OK | MB_ICONINFORMATION);
  }
  return TRUE;
}

// SAVE -------------------------------------------------------------------------------------

BOOL16 CIQZPROJECT::SAVE(WORD flags) {
  g_saveCancelled = false;
  EH_StackReset();
  // A project without a file of its own (new, or read from a group file)
  // is saved under a name.
  if ((m_wFlags & QZPRJ_NEW) || !m_pStorage) return SAVEAS(flags, nullptr);
  if (m_pProject->GETFLAGS() & QZOF_READONLYSTORAGE) {
    if (QzPrjAsk(QZPRJMSG_SAVEREADONLY, NameOf(m_pProject), MB_OKCANCEL | MB_ICONQUESTION) == IDCANCEL) {
      g_saveCancelled = true;
      return TRUE;
    }
    return SAVEAS(flags, nullptr);
  }
  QzPrjSwitches switches;
  switches.InputOff();
  std::string path = PathOf(m_pProject);
  QzPrjStatus(QZPRJSTR_SAVING, path);
  NOTIFYDICTIONARY();
  QzRef<IPersistStorage> persist = QzPrjQuery<IPersistStorage>(m_pProject, IID_IPersistStorage);
  // TRUE says that the target is the storage the project already uses. Save, Commit, SaveCompleted
  // and SAVECOMPLETED follow in this order, each only if the one before succeeded.
  HRESULT hr = persist ? SaveInto(m_pProject, persist.Get(), m_pStorage, TRUE) : E_FAIL;
  if (SUCCEEDED(hr)) {
    hr = m_pStorage->Commit(0);
    if (FAILED(hr)) PushOle("pStg->Commit", hr);
  }
  // By the rules of IPersistStorage an object may not write to its storage between Save and
  // SaveCompleted. Null tells it to go on with the storage it has.
  if (SUCCEEDED(hr)) hr = persist->SaveCompleted(nullptr);
  if (SUCCEEDED(hr) && !m_pProject->SAVECOMPLETED()) hr = E_FAIL;
  persist.Reset();
  if (FAILED(hr)) {
    switches.InputOn();
    QzPrjClearStatus();
    PushObject(QZPRJMSG_SAVEFAILED, m_pProject);
    // A silent call leaves the error on the stack for the caller and only holds back the display.
    if (!(flags & QZPRJOP_SILENT)) Display();
    return FALSE;
  }
  m_wFlags &= static_cast<WORD>(~QZPRJ_NEW);
  m_pProject->ISDIRTY(FALSE);
  switches.InputOn();
  QzPrjStatus(QZPRJSTR_SAVED, path);
  return TRUE;
}

// SAVEAS -----------------------------------------------------------------------------------

BOOL16 CIQZPROJECT::SAVEAS(WORD flags, LPCSTR fileName) {
  g_saveCancelled = false;
  // Kept because the flag is cleared before the project moves to the new file; fail puts it back.
  const BOOL16 wasReadOnly = (m_pProject->GETFLAGS() & QZOF_READONLYSTORAGE) ? TRUE : FALSE;
  EH_StackReset();
  const WORD type = GETPROJECTTYPE();
  const bool silent = (flags & QZPRJOP_SILENT) != 0;
  const char* extension = type == QZPRJTYPE_BRIEFING ? "QBR" : "QZJ";
  std::string path;
  QzPrjSwitches switches;
  QzRef<IStorage> made;
  QzRef<IPersistStorage> persist;
  bool renamed = false;
  std::string oldName, oldPath;
  auto fail = [&]() -> BOOL16 {
    // persist is set only once saving is about to begin. The project must then return to its old
    // storage, which is why m_pStorage is not released before the end. If it cannot return, it has
    // no usable storage left and is closed.
    if (persist) {
      persist->HandsOffStorage();
      m_pProject->SETFLAG(QZOF_READONLYSTORAGE, wasReadOnly);
      if (m_pStorage && FAILED(persist->SaveCompleted(m_pStorage))) {
        PushObject(QZPRJMSG_CANTRETURN, m_pProject);
        persist.Reset();
        WORD answer = 1;
        CLOSE(0, &answer);
      }
    }
    persist.Reset();
    if (made) {
      // The storage has to be closed before DropFile can delete the file under it.
      made.Reset();
      DropFile(m_pending);
    }
    if (renamed) {
      SETPROPSTRVAL(m_pProject, WORD(QZPROP_NAME), oldName);
      SETPROPSTRVAL(m_pProject, QZPRJID_PATH, oldPath);
    }
    switches.InputOn();
    QzPrjClearStatus();
    PushText(QZPRJMSG_SAVEFAILED, path);
    if (!silent) Display();
    return FALSE;
  };
  auto cancelled = [&]() -> BOOL16 {
    g_saveCancelled = true;
    return TRUE;
  };

  if (fileName && *fileName) {
    path = fileName;
    if (!COMPLETEPROJECTPATH(path)) return fail();
  } else {
    std::string name = NameOf(m_pProject);
    std::string start = PathOf(m_pProject);
    // A project without a path gets a proposed name built from its type and name. The extension is
    // then set to match the type, QBR for a briefing and QZJ otherwise.
    if (start.empty()) start = DEFAULTFILETITLE(type, name.c_str());
    CQzPathName proposed(start.c_str());
    proposed.SETEXT((std::string(".") + extension).c_str());
    // A silent call may not open a dialog, so without a file name it fails here.
    if (silent) return fail();
    INT_PTR answer = QzRunProjectFileDialog(
        FALSE, extension, proposed.m_path, 0x0016,
        QzPrjString(type == QZPRJTYPE_BRIEFING ? QZPRJSTR_SAVEBRIEFINGFILTER : QZPRJSTR_SAVEFILTER),
        QzPrjStringArg(QZPRJMSG_SAVEASTITLE, name.c_str()), QZPRJHELP_SAVEAS, &path);
    if (answer == IDCANCEL) return cancelled();
    if (answer != IDOK) return fail();
  }

  CQzPathName parts(path.c_str());
  std::string directory = parts.m_dir;
  if (directory != "\\" && directory != "/") {
    OFSTRUCT of{};
    // A missing file is normal for a new name. Only ERROR_PATH_NOT_FOUND shows that the directory
    // itself is missing.
    if (OpenFile(path.c_str(), &of, OF_EXIST) == HFILE_ERROR && of.nErrCode == ERROR_PATH_NOT_FOUND) {
      std::string missing = std::string(parts.m_drive) + directory;
      while (missing.size() > 1 && IsSeparator(missing.back())) missing.pop_back();
      if (!silent && QzPrjAsk(QZPRJMSG_MAKEDIRECTORY, missing, MB_OKCANCEL | MB_ICONQUESTION) == IDCANCEL)
        return cancelled();
      // CreateDirectory makes just the last level: for C:\A\B it fails if C:\A does not exist.
      // SAVEAS then ends as cancelled, with the error on the stack.
      if (!CreateDirectory(missing.c_str(), nullptr)) {
        PushObject(QZPRJMSG_CANTMAKEDIRECTORY, m_pProject);
        return cancelled();
      }
    }
  }
  // The file of a project in the application's collection is not written over, whichever spelling
  // of its path was given.
  if (FINDOPENPROJECT(path.c_str())) {
    if (!silent) QzPrjAsk(QZPRJMSG_PATHOPEN, path, MB_OK | MB_ICONEXCLAMATION);
    return cancelled();
  }

  switches.InputOff();
  QzPrjStatus(QZPRJSTR_SAVING, path);
  // Removes what an earlier save may have left pending, before the record is filled for this one.
  DropFile(m_pending);
  m_pending.path = path;
  m_pending.written = path;
  if (GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    // Someone else holding the file keeps it from being replaced, as
    // creating it in place would.
    QzRef<IStorage> probe;
    HRESULT held = StgOpenStorage(path.c_str(), nullptr, STGM_SHARE_EXCLUSIVE | STGM_READWRITE, nullptr, 0,
                                  probe.Put());
    probe.Reset();
    if (LockedOrDenied(held) || held == STG_E_SHAREVIOLATION) {
      PushOle("StgCreateDocfile", held);
      return fail();
    }
    // An existing DEMO.QZJ is left alone while DEMO.QZJ.~qz is written; FinishFile moves that over
    // it after the commit. A new file is written under its own name.
    m_pending.written = path + ".~qz";
  }
  HRESULT hr = StgCreateDocfile(m_pending.written.c_str(), QZPRJ_STGM_CREATE, 0, made.Put());
  if (FAILED(hr) || !made) {
    made.Reset();
    m_pending = PendingFile();
    PushOle("StgCreateDocfile", FAILED(hr) ? hr : E_FAIL);
    return fail();
  }
  m_pending.created = true;

  oldName = NameOf(m_pProject);
  oldPath = PathOf(m_pProject);
  renamed = true;
  // Set before Save so that the properties written to the new file already carry the new name and
  // path. fail restores the old ones.
  if (!SETPROPSTRVAL(m_pProject, WORD(QZPROP_NAME), FileTitle(path)) ||
      !SETPROPSTRVAL(m_pProject, QZPRJID_PATH, path))
    return fail();
  NOTIFYDICTIONARY();

  persist = QzPrjQuery<IPersistStorage>(m_pProject, IID_IPersistStorage);
  if (!persist) return fail();
  hr = SaveInto(m_pProject, persist.Get(), made.Get(), FALSE);
  if (FAILED(hr)) return fail();
  // With QZPRJOP_NOCOMMIT the file stays uncommitted and m_pending stays filled: MERGE still adds
  // its members and then calls CommitFile itself.
  if (!(flags & QZPRJOP_NOCOMMIT) && !CommitFile(made.Get())) return fail();
  if (flags & QZPRJOP_CLOSING) {
    // A closing project will not work on the new file, so it only lets go of its storage.
    // Otherwise SaveCompleted moves it over to the new one.
    persist->HandsOffStorage();
  } else {
    m_pProject->SETFLAG(QZOF_READONLYSTORAGE, FALSE);
    if (FAILED(persist->SaveCompleted(made.Get())) || !m_pProject->SAVECOMPLETED()) return fail();
    m_pProject->ISDIRTY(FALSE);
  }
  // The old storage goes only now, after the last step that could fail and need it again.
  if (m_pStorage) m_pStorage->Release();
  m_pStorage = made.Detach();
  m_wFlags &= static_cast<WORD>(~QZPRJ_NEW);
  persist.Reset();
  switches.InputOn();
  if (!(flags & QZPRJOP_NOCOMMIT)) QzPrjStatus(QZPRJSTR_SAVED, path);
  return TRUE;
}

// MERGE ------------------------------------------------------------------------------------

BOOL16 CIQZPROJECT::MERGE(WORD flags, LPCSTR fileName, IQzObject* container) {
  const bool silent = (flags & QZPRJOP_SILENT) != 0;
  std::string target = fileName ? fileName : "";
  std::vector<IQzObject*> members = UserContents(container);
  QzPrjSwitches switches;
  QzRef<IStorage> child;
  QzRef<IPersistStorage> held;
  // Storages are released from the inside out, child before root, so that DropFile can delete the
  // file. A member caught between Save and SaveCompleted is told to go on with its own storage.
  auto fail = [&]() -> BOOL16 {
    child.Reset();
    if (m_pStorage) {
      m_pStorage->Release();
      m_pStorage = nullptr;
    }
    DropFile(m_pending);
    if (held) held->SaveCompleted(nullptr);
    held.Reset();
    switches.InputOn();
    QzPrjClearStatus();
    PushText(QZPRJMSG_SAVEFAILED, target);
    if (!silent) Display();
    return FALSE;
  };

  // Each project becomes a storage named by its object's name: names that
  // no element can carry, or two alike, would lose a project half-way.
  for (size_t i = 0; i < members.size(); ++i) {
    std::string name = NameOf(members[i]);
    bool clash = false;
    // The comparison ignores case, as compound files do: "Demo" and "DEMO" clash. The check runs
    // over all members before the project is changed at all.
    for (size_t j = 0; j < i && !clash; ++j) clash = lstrcmpi(NameOf(members[j]).c_str(), name.c_str()) == 0;
    if (!ValidElementName(name) || clash) {
      PushObject(QZPRJMSG_SAVEFAILED, members[i]);
      return fail();
    }
  }

  if (!SETPROJECTTYPE(QZPRJTYPE_GROUP)) return fail();
  for (IQzObject* member : members) {
    CQzQualifiedName reference;
    if (!reference.BUILDFROMOBJECT(member)) return fail();
    tagQZCONTENTVALUE value{};
    // pszRef points into reference, which lives only until the end of this round, so the item has
    // to be added inside the loop.
    value.pszRef = reference.m_text.data();
    if (!m_pProject->ITEMADD(QZKIND_CONTENT, m_pProject->ITEMGETCOUNT(QZKIND_CONTENT), nullptr, QzMember(&value)))
      return fail();
  }
  // On return m_pStorage is the root of the new group file, created but not committed, and the
  // members are written into it below.
  if (!SAVEAS(WORD(flags | QZPRJOP_NOCOMMIT | QZPRJOP_CLOSING), fileName)) return fail();
  if (g_saveCancelled) {
    // A cancelled merge returns TRUE with the flag still set, and the references added above are
    // taken out again.
    m_pProject->ITEMREMOVEALL(QZKIND_CONTENT);
    return TRUE;
  }
  // Read after SAVEAS, because the user may have chosen the file in its dialog, in which case
  // target is empty.
  std::string path = PathOf(m_pProject);
  switches.InputOff();
  for (IQzObject* member : members) {
    held = QzPrjQuery<IPersistStorage>(member, IID_IPersistStorage);
    if (!held) continue;
    if (FAILED(CREATECHILDSTORAGE(m_pStorage, member, child.Put())) || !child) return fail();
    if (FAILED(SaveInto(member, held.Get(), child.Get(), FALSE))) return fail();
    if (FAILED(held->SaveCompleted(nullptr))) {
      // Dropped first so that fail does not call SaveCompleted on this member a second time.
      held.Reset();
      return fail();
    }
    held.Reset();
    child.Reset();
  }
  // One commit at the end covers the whole group: before it, neither the references nor the
  // members count as saved.
  if (!CommitFile(m_pStorage)) return fail();
  m_pStorage->Release();
  m_pStorage = nullptr;
  switches.InputOn();
  QzPrjStatus(QZPRJSTR_SAVED, path);
  return TRUE;
}

// CLOSE ------------------------------------------------------------------------------------

BOOL16 CIQZPROJECT::CLOSE(WORD flags, WORD* answer) {
  WORD local = 1;
  if (!answer) answer = &local;
  *answer = IDOK;
  // The collection may hold the last reference: the project lives until
  // CLOSE is done with it.
  m_pProject->ADDREF();
  m_wFlags |= QZPRJ_CLOSING;
  // Each return after the ADDREF has to go through stop, or the project would keep the extra
  // reference and the closing flag.
  auto stop = [&](BOOL16 result) -> BOOL16 {
    m_wFlags &= static_cast<WORD>(~QZPRJ_CLOSING);
    m_pProject->RELEASE();
    return result;
  };
  if (m_pStorage) {
    if (m_pProject->ISDIRTY()) {
      BOOL16 autoRun = FALSE;
      // An AutoRun project is closed without a question; its changes are saved only if
      // QZPRJOP_SAVEQUIET is given.
      if (GETPROPBOOLVAL(m_pProject, QZPRJID_AUTORUN, &autoRun) && autoRun) flags &= WORD(~QZPRJOP_ASKNAME);
      bool save = false;
      if (flags & QZPRJOP_SAVEQUIET) {
        save = true;
      } else if (flags & QZPRJOP_ASKNAME) {
        UINT buttons = (flags & QZPRJOP_YESNO) ? MB_YESNO : MB_YESNOCANCEL;
        int reply = QzPrjAsk(QZPRJMSG_SAVECHANGES, NameOf(m_pProject), buttons | MB_ICONQUESTION);
        if (reply == IDCANCEL) {
          *answer = IDCANCEL;
          return stop(TRUE);
        }
        *answer = static_cast<WORD>(reply);
        save = reply == IDYES;
      }
      if (save) {
        // A failed save stops the closing, so the unsaved changes are not lost. QZPRJOP_CLOSING
        // matters when SAVE passes on to SAVEAS.
        if (!SAVE(QZPRJOP_CLOSING)) return stop(FALSE);
        // A cancel in the file dialog counts like a cancel of the question: the caller gets
        // IDCANCEL and the project stays open.
        if (g_saveCancelled) {
          *answer = IDCANCEL;
          return stop(TRUE);
        }
      }
    }
    QzRef<IPersistStorage> persist = QzPrjQuery<IPersistStorage>(m_pProject, IID_IPersistStorage);
    if (!persist) return stop(FALSE);
    // The object gives up its hold on the storage before m_pStorage is released; a reference still
    // held would keep the file open.
    persist->HandsOffStorage();
    persist.Reset();
    if (m_pStorage) m_pStorage->Release();
    m_pStorage = nullptr;
  }
  {
    QzPrjSwitches switches;
    switches.InputOff();
    switches.AdviseOff();
    // The order matters: stop a running project, end it, detach the sub-projects while the
    // contents still list them, then remove the contents and detach the project itself.
    if (m_pProject->GETRUNMODE() & 3) m_pProject->RUN(QZRUN_STOP);
    m_pProject->TERM(4);
    if (GETPROJECTTYPE() == QZPRJTYPE_GROUP) DETACHSUBPROJECTS();
    m_pProject->SETFLAG(QZOF_GOING, TRUE);
    m_pProject->ITEMREMOVEALL(QZKIND_CONTENT);
    m_pProject->SETFLAG(QZOF_GOING, FALSE);
    DETACH();
  }
  return stop(TRUE);
}
