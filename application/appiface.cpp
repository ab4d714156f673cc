// CIQZAPPLICATION: counting, content items, collections, the selection,
// global links and advise, the database and dictionary items, projects,
// owner windows and deferred work. The other operations are in the files
// that appparts.h names.
#include "appiface.h"

#include <algorithm>
#include <string>

#include "appparts.h"
#include "ownerwnd.h"
#include "printint.h"
#include "qzcollectioniface.h"
#include "qzdbifaces.h"
#include "qzgenservice.h"
#include "qzextifaces.h"
#include "qzmemberdata.h"
#include "qzobjdll.h"
#include "qzobjhelp.h"
#include "qzpropacc.h"

namespace {

IQzService* Service() { return CQZOBJECTDLL::SERVICES().service; }

// The object of a content member, or null.
IQzObject* ContentObject(tagQZMEMBER* member) { return member ? member->content.pObject : nullptr; }

template <class I>
QzRef<I> Query(IQzObject* object, REFIID iid) {
  QzRef<I> out;
  if (object) object->QUERYINTERFACE(iid, out.PutVoid());
  return out;
}

// A name argument as text: the text itself or the string of the id (copied,
// since loaded strings share one buffer).
bool ResolveName(QzNameOrId name, std::string& out) {
  const char* text = STRINGFROMNAMEORID(name);
  if (!text || !*text) return false;
  out = text;
  return true;
}

bool NamedAs(const std::string& name, WORD stringId) {
  const char* text = STRINGFROMNAMEORID(QzNameOrId(stringId));
  return text && lstrcmpi(text, name.c_str()) == 0;
}

// Selection notices: the detail of the change.
enum : DWORD { kSelCleared = 1, kSelAdded = 2, kSelAddedToEmpty = 3, kSelRemoved = 4 };
constexpr DWORD kSelectionNotice = 0x00004000;
constexpr DWORD kSelectionListFlag = 0x00000080;
constexpr DWORD kBatchAdvise = 0x00100000;

// The link object's properties: the holder, the linked object, the key.
constexpr QzMemberId kLinkHolder{0x20000001};
constexpr QzMemberId kLinkTarget{0x20000002};
constexpr QzMemberId kLinkKey{0x20000003};

}  // namespace

CIQZAPPLICATION::CIQZAPPLICATION(IUnknown* controlling, CQZAPPLICATION* owner)
    : m_pUnkControl(controlling), m_pOwner(owner) {}

CIQZAPPLICATION::~CIQZAPPLICATION() {
  QzAppReleaseClipStorage(*this);
  delete m_zPlanes[0];
  m_zPlanes[0] = nullptr;
  delete m_pRunOwner;
  m_pRunOwner = nullptr;
  if (m_pRootOwner) {
    if (m_pRootOwner->m_hWnd) WinHelp(m_pRootOwner->m_hWnd, nullptr, HELP_QUIT, 0);
    delete m_pRootOwner;
    m_pRootOwner = nullptr;
  }
  if (m_pGlobalLinks) m_pGlobalLinks->RELEASE();
  m_pGlobalLinks = nullptr;
  DeleteDeferredObjects();
}

void CIQZAPPLICATION::DeleteDeferredObjects() {
  // Deleting one may defer others: take the queue out each round.
  while (!m_deferred.empty()) {
    std::vector<IQzObject*> left;
    left.swap(m_deferred);
    for (IQzObject* object : left) CQZSTDOBJECT::DeleteDeferred(object);
  }
}

// Counting ---------------------------------------------------------------------------

HRESULT CIQZAPPLICATION::QUERYINTERFACE(REFIID iid, void** out) { return m_pUnkControl->QueryInterface(iid, out); }
ULONG CIQZAPPLICATION::ADDREF() { return m_pUnkControl->AddRef(); }
ULONG CIQZAPPLICATION::RELEASE() { return m_pUnkControl->Release(); }

BOOL16 CIQZAPPLICATION::ONLASTRELEASE() {
  QzAppFreeUndoLog(*this);
  QzAppReleaseClipStorage(*this);
  return TRUE;
}

BOOL16 CIQZAPPLICATION::GETTASK(HTASK* task) {
  if (!task) return FALSE;
  *task = m_pOwner->Task();
  return TRUE;
}

// Content items and collections --------------------------------------------------------

BOOL16 CIQZAPPLICATION::ISCONTENTITEM(QzNameOrId name, IQzObject** object) {
  if (object) *object = nullptr;
  // Looking a name up may bind a link content by its path, which starts at
  // one of these items again: that inner look-up finds nothing.
  if (m_looking) return FALSE;
  std::string text;
  if (!ResolveName(name, text)) return FALSE;
  tagQZMEMBER* member = nullptr;
  m_looking = true;
  const BOOL16 got = m_pOwner->ITEMGET(QZKIND_CONTENT, QzNameOrId(text.c_str()), &member);
  m_looking = false;
  if (!got) return FALSE;
  IQzObject* found = ContentObject(member);
  if (object) *object = found;
  return found ? TRUE : FALSE;
}

BOOL16 CIQZAPPLICATION::GETCONTENTITEM(QzNameOrId name, UINT classId, IQzObject** object) {
  if (object) *object = nullptr;
  std::string text;
  if (!ResolveName(name, text)) return FALSE;
  IQzObject* found = nullptr;
  if (ISCONTENTITEM(QzNameOrId(text.c_str()), &found) && found) {
    if (object) *object = found;
    return TRUE;
  }
  IQzObject* made = nullptr;
  if (!DERIVEFROMBUILTIN(QzNameOrId(WORD(classId)), text.c_str(), nullptr, &made) || !made) return FALSE;
  if (!ADDCONTENTITEM(m_pOwner, made, WORD(0xFFFF))) {
    made->RELEASE();
    return FALSE;
  }
  made->SETFLAG(QZOF_FLAG2, TRUE);
  made->SETFLAG(QZOF_NOTPERSISTED, TRUE);
  if (NamedAs(text, QZAPP_ITEM_PROJECTS) || NamedAs(text, QZAPP_ITEM_ADDINS)) made->SETFLAG(QZOF_NONUNIQUENAMES, TRUE);
  // The application's content reference keeps it.
  made->RELEASE();
  if (object) *object = made;
  return TRUE;
}

BOOL16 CIQZAPPLICATION::GETCOLLECTION(QzNameOrId name, IQzObject** object) {
  return GETCONTENTITEM(name, QZAPP_CLASS_COLLECTION, object);
}

BOOL16 CIQZAPPLICATION::GETACTIVEITEM(QzNameOrId name, IQzObject** object) {
  if (object) *object = nullptr;
  IQzObject* collection = nullptr;
  if (!object || !ISCONTENTITEM(name, &collection)) return FALSE;
  QzRef<IQzCollection> iface = Query<IQzCollection>(collection, IID_IQzCollection);
  if (!iface || !iface->GETACTIVEITEM(object) || !*object) {
    *object = nullptr;
    return FALSE;
  }
  return TRUE;
}

BOOL16 CIQZAPPLICATION::SETACTIVEITEM(QzNameOrId name, IQzObject* object) {
  IQzObject* collection = nullptr;
  if (!GETCOLLECTION(name, &collection)) return FALSE;
  QzRef<IQzCollection> iface = Query<IQzCollection>(collection, IID_IQzCollection);
  return iface ? iface->SETACTIVEITEM(object) : FALSE;
}

BOOL16 CIQZAPPLICATION::ADDCOLLECTIONITEM(QzNameOrId name, IQzObject* object, WORD index) {
  IQzObject* collection = nullptr;
  if (!object || !GETCOLLECTION(name, &collection)) return FALSE;
  return ADDCONTENTITEM(collection, object, index);
}

BOOL16 CIQZAPPLICATION::ADDCOLLECTIONLINK(QzNameOrId name, IQzObject* object, WORD index) {
  IQzObject* collection = nullptr;
  if (!object || !GETCOLLECTION(name, &collection)) return FALSE;
  return ADDCONTENTLINK(collection, object, index);
}

BOOL16 CIQZAPPLICATION::REMOVECOLLECTIONITEM(QzNameOrId name, IQzObject* object) {
  IQzObject* collection = nullptr;
  WORD index = 0xFFFF;
  if (!object || !ISCONTENTITEM(name, &collection)) return FALSE;
  if (!GETCONTENTINDEX(collection, object, &index) || index == 0xFFFF) return FALSE;
  return collection->ITEMREMOVE(QZKIND_CONTENT, index);
}

// Projects ------------------------------------------------------------------------------

// Each project is asked once, by its place when the call began: one that
// refuses stays open and the later ones are still asked.
BOOL16 CIQZAPPLICATION::CLOSEALLPROJECTS(WORD flags, WORD* outcome) {
  WORD result = 1;
  IQzObject* projects = nullptr;
  if (!ISCONTENTITEM(QzNameOrId(WORD(QZAPP_ITEM_PROJECTS)), &projects)) {
    if (outcome) *outcome = 1;
    return TRUE;
  }
  std::vector<QzRef<IQzObject>> asked;
  const WORD count = projects->ITEMGETCOUNT(QZKIND_CONTENT);
  for (WORD i = 0; i < count; ++i) {
    tagQZMEMBER* member = nullptr;
    if (projects->ITEMGET(QZKIND_CONTENT, i, &member) && ContentObject(member))
      asked.push_back(QzRef<IQzObject>::Share(ContentObject(member)));
  }
  for (const QzRef<IQzObject>& project : asked) {
    ENABLEGLOBALADVISE(FALSE);
    WORD answer = 1;
    BOOL16 closed = TRUE;
    if (QzRef<IQzProject> iface = Query<IQzProject>(project.Get(), IID_IQzProject)) closed = iface->CLOSE(flags, &answer);
    ENABLEGLOBALADVISE(TRUE);
    if (answer == 2) {
      if (outcome) *outcome = 2;
      return TRUE;
    }
    if (!closed) result = 3;
  }
  if (outcome) *outcome = result;
  return result == 1 ? TRUE : FALSE;
}

// Selection ----------------------------------------------------------------------------

void CIQZAPPLICATION::SelectionNotice(IQzObject* object, DWORD detail) {
  tagQZADVISEDATA data{};
  data.code = kSelectionNotice;
  data.source = object;
  data.extra = detail;
  GLOBALADVISE(&data);
}

IQzObject* CIQZAPPLICATION::ExistingSelection() {
  IQzObject* selection = nullptr;
  if (!ISCONTENTITEM(QzNameOrId(WORD(QZAPP_ITEM_SELECTION)), &selection)) return nullptr;
  return selection;
}

WORD CIQZAPPLICATION::SelectedIndex(IQzObject* selection, IQzObject* object) {
  WORD index = 0xFFFF;
  if (!selection || !object || !GETCONTENTINDEX(selection, object, &index)) return 0xFFFF;
  return index;
}

BOOL16 CIQZAPPLICATION::InsertSelected(IQzObject* selection, IQzObject* object, WORD index) {
  tagQZCONTENTVALUE record{};
  // A link object stands for itself; any other object is linked.
  record.wFlags = (object->GETFLAGS() & QZOF_LINKOBJECT) ? 0 : QZCONTENT_LINK;
  record.pObject = object;
  return selection->ITEMADD(WORD(QZKIND_CONTENT | QZKIND_NOPLACECHECK), index, nullptr, QzMember(&record));
}

BOOL16 CIQZAPPLICATION::GETSELECTEDOBJECTS(IQzObject** selection) {
  if (selection) *selection = nullptr;
  IQzObject* found = nullptr;
  if (!GETCOLLECTION(QzNameOrId(WORD(QZAPP_ITEM_SELECTION)), &found) || !found) return FALSE;
  found->SETFLAG(kSelectionListFlag, TRUE);
  if (selection) *selection = found;
  return TRUE;
}

BOOL16 CIQZAPPLICATION::GETSELECTEDOBJECT(IQzObject** object) {
  if (object) *object = nullptr;
  IQzObject* selection = nullptr;
  if (!GETSELECTEDOBJECTS(&selection)) return FALSE;
  tagQZMEMBER* member = nullptr;
  if (!selection->ITEMGET(QZKIND_CONTENT, WORD(0), &member) || !ContentObject(member)) return FALSE;
  if (object) *object = ContentObject(member);
  return TRUE;
}

BOOL16 CIQZAPPLICATION::ADDSELECTEDOBJECT(IQzObject* object) {
  if (!object) return TRUE;
  IQzObject* selection = nullptr;
  if (!GETSELECTEDOBJECTS(&selection)) return FALSE;
  if (SelectedIndex(selection, object) != 0xFFFF) return TRUE;
  const bool wasEmpty = selection->ITEMGETCOUNT(QZKIND_CONTENT) == 0;
  if (!InsertSelected(selection, object, 0)) return FALSE;
  SelectionNotice(object, wasEmpty ? kSelAddedToEmpty : kSelAdded);
  return TRUE;
}

BOOL16 CIQZAPPLICATION::SETSELECTEDOBJECT(IQzObject* object) {
  IQzObject* selection = ExistingSelection();
  if (selection && object && selection->ITEMGETCOUNT(QZKIND_CONTENT) == 1 && SelectedIndex(selection, object) == 0)
    return TRUE;
  if (selection) selection->ITEMREMOVEALL(QZKIND_CONTENT);
  return ADDSELECTEDOBJECT(object);
}

BOOL16 CIQZAPPLICATION::TOGGLESELECTEDOBJECT(IQzObject* object) {
  if (!object) return FALSE;
  IQzObject* selection = nullptr;
  if (!GETSELECTEDOBJECTS(&selection)) return FALSE;
  WORD index = SelectedIndex(selection, object);
  if (index != 0xFFFF) {
    if (!selection->ITEMREMOVE(QZKIND_CONTENT, index)) return FALSE;
    SelectionNotice(object, kSelRemoved);
    return TRUE;
  }
  if (!InsertSelected(selection, object, 0xFFFF)) return FALSE;
  SelectionNotice(object, kSelAdded);
  return TRUE;
}

BOOL16 CIQZAPPLICATION::REMOVESELECTEDOBJECT(IQzObject* object) {
  IQzObject* selection = ExistingSelection();
  WORD index = SelectedIndex(selection, object);
  if (index == 0xFFFF || !selection->ITEMREMOVE(QZKIND_CONTENT, index)) return FALSE;
  SelectionNotice(object, kSelRemoved);
  return TRUE;
}

BOOL16 CIQZAPPLICATION::CLEARSELECTEDOBJECTS() {
  IQzObject* selection = ExistingSelection();
  if (!selection || selection->ITEMGETCOUNT(QZKIND_CONTENT) == 0) return TRUE;
  selection->ITEMREMOVEALL(QZKIND_CONTENT);
  SelectionNotice(nullptr, kSelCleared);
  return TRUE;
}

BOOL16 CIQZAPPLICATION::ISOBJECTSELECTED(IQzObject* object) {
  return SelectedIndex(ExistingSelection(), object) != 0xFFFF ? TRUE : FALSE;
}

WORD CIQZAPPLICATION::GETSELECTEDCOUNT() {
  IQzObject* selection = ExistingSelection();
  return selection ? selection->ITEMGETCOUNT(QZKIND_CONTENT) : 0;
}

BOOL16 CIQZAPPLICATION::DELETESELECTEDOBJECT() { return DELETESELECTEDOBJECTS(); }

// Every item selected when the call began is handled once: one that stays
// selected does not hold up the others, and a failed deletion is reported.
BOOL16 CIQZAPPLICATION::DELETESELECTEDOBJECTS() {
  IQzObject* selection = ExistingSelection();
  if (!selection) return FALSE;
  std::vector<QzRef<IQzObject>> items;
  const WORD count = selection->ITEMGETCOUNT(QZKIND_CONTENT);
  for (WORD i = 0; i < count; ++i) {
    tagQZMEMBER* member = nullptr;
    if (selection->ITEMGET(QZKIND_CONTENT, i, &member) && ContentObject(member))
      items.push_back(QzRef<IQzObject>::Share(ContentObject(member)));
  }
  BOOL16 result = TRUE;
  for (const QzRef<IQzObject>& item : items) {
    IQzObject* object = item.Get();
    if (!(object->GETFLAGS() & QZOF_LINKOBJECT)) {
      if (!object->DELETE(2)) result = FALSE;
      continue;
    }
    // A link object names one content link of another object.
    IQzObject* holder = nullptr;
    IQzObject* linked = nullptr;
    LONG key = 0;
    GETPROPOBJVAL(object, kLinkHolder, &holder);
    GETPROPOBJVAL(object, kLinkTarget, &linked);
    GETPROPI4VAL(object, kLinkKey, &key);
    if (!holder || !key) continue;
    WORD index = 0xFFFF;
    if (GETLINKEDINDEX(QZKIND_CONTENT, holder, linked, DWORD(key), &index) && index != 0xFFFF)
      holder->ITEMREMOVE(QZKIND_CONTENT, index);
    WORD at = SelectedIndex(selection, object);
    if (at != 0xFFFF) selection->ITEMREMOVE(QZKIND_CONTENT, at);
  }
  if (!items.empty()) SelectionNotice(nullptr, kSelCleared);
  return result;
}

// Run ----------------------------------------------------------------------------------

BOOL16 CIQZAPPLICATION::RUN(WORD flags, IQzObject*) { return m_pOwner->RUN(flags); }
BOOL16 CIQZAPPLICATION::GETRUNFLAGS(WORD* flags) {
  if (!flags) return FALSE;
  *flags = m_pOwner->GETRUNMODE();
  return TRUE;
}

// Global links and advise ------------------------------------------------------------------

BOOL16 CIQZAPPLICATION::CHECKGLOBALADVISE() {
  if (m_wAdviseDisable) return FALSE;
  return m_pGlobalLinks && m_pGlobalLinks->ITEMGETCOUNT(QZKIND_LINK) != 0 ? TRUE : FALSE;
}

BOOL16 CIQZAPPLICATION::GLOBALLINK(IQzObject* object, DWORD key, DWORD mask) {
  if (!m_pGlobalLinks) {
    IQzService* service = Service();
    if (!service || !service->CREATEOBJECTHANDLER(nullptr, QZOF_MODULE, &m_pGlobalLinks) || !m_pGlobalLinks) {
      m_pGlobalLinks = nullptr;
      return FALSE;
    }
  }
  return m_pGlobalLinks->LINK(object, key, mask);
}

BOOL16 CIQZAPPLICATION::GLOBALADVISE(tagQZADVISEDATA* data) {
  if (m_wAdviseDisable || !data) return FALSE;
  if (!m_pGlobalLinks) return TRUE;
  data->code |= QZADVISE_PASSON;
  BOOL16 result = m_pGlobalLinks->ADVISE(data);
  data->code &= ~QZADVISE_PASSON;
  return result;
}

BOOL16 CIQZAPPLICATION::ENABLEGLOBALADVISE(BOOL16 enable, tagQZADVISEDATA* data) {
  if (!enable) {
    if (m_wAdviseDisable == 0xFFFF) return FALSE;
    ++m_wAdviseDisable;
    return TRUE;
  }
  if (m_wAdviseDisable == 0) return FALSE;
  if (--m_wAdviseDisable == 0) {
    // One batch notice stands for everything held back.
    tagQZADVISEDATA batch{};
    if (data) batch = *data;
    batch.code |= kBatchAdvise;
    GLOBALADVISE(&batch);
  }
  return TRUE;
}
BOOL16 CIQZAPPLICATION::ENABLEGLOBALADVISE(BOOL16 enable) { return ENABLEGLOBALADVISE(enable, nullptr); }

// Database and dictionary --------------------------------------------------------------------

BOOL16 CIQZAPPLICATION::ISQUELMAR() {
  IQzObject* server = nullptr;
  if (!ISCONTENTITEM(QzNameOrId(WORD(QZAPP_ITEM_QUELMAR)), &server)) return FALSE;
  QzRef<IQzQuelmar> quelmar = Query<IQzQuelmar>(server, IID_IQzQuelmar);
  return quelmar && quelmar->ISCONNECTED() ? TRUE : FALSE;
}
BOOL16 CIQZAPPLICATION::GETQUELMAR(IQzObject** object) {
  return GETCONTENTITEM(QzNameOrId(WORD(QZAPP_ITEM_QUELMAR)), QZAPP_CLASS_QUELMAR, object);
}
BOOL16 CIQZAPPLICATION::GETDICTIONARY(IQzObject** object) {
  return GETCONTENTITEM(QzNameOrId(WORD(QZAPP_ITEM_DICTIONARY)), QZAPP_CLASS_DICTIONARY, object);
}

// Help, status text, input and windows (apphelp.cpp) ------------------------------------------

BOOL16 CIQZAPPLICATION::GETHELPCONTEXT(DWORD* context) { return QzAppGetHelpContext(*this, context); }
BOOL16 CIQZAPPLICATION::SETHELPCONTEXT(DWORD context, LPCSTR key) {
  return QzAppSetHelpContext(*this, context, true, key);
}
BOOL16 CIQZAPPLICATION::SETHELPCONTEXT(DWORD context) { return QzAppSetHelpContext(*this, context, false, nullptr); }
BOOL16 CIQZAPPLICATION::SHOWHELP(LPCSTR key) { return QzAppShowHelp(*this, key, 3); }
BOOL16 CIQZAPPLICATION::SHOWHELP(DWORD code) { return QzAppShowHelp(*this, nullptr, code); }
BOOL16 CIQZAPPLICATION::SHOWHELP() { return QzAppShowStoredHelp(*this); }
BOOL16 CIQZAPPLICATION::SETHELPFILEANDCONTEXT(LPCSTR file, DWORD context) {
  return QzAppSetHelpFileAndContext(*this, file, context);
}
BOOL16 CIQZAPPLICATION::SETMAINSTATUSTEXT(QzNameOrId text) { return QzAppSetMainStatusText(*this, text); }
BOOL16 CIQZAPPLICATION::ENABLEINPUT(BOOL16 enable) { return QzAppEnableInput(*this, enable); }
BOOL16 CIQZAPPLICATION::ENABLEINPUTIMMEDIATE(BOOL16 enable) { return QzAppEnableInputImmediate(*this, enable); }
BOOL16 CIQZAPPLICATION::ISINPUTENABLED() { return QzAppIsInputEnabled(*this); }
BOOL16 CIQZAPPLICATION::ENABLEWINDOWS(BOOL16 enable) { return QzAppEnableWindows(*this, enable); }
BOOL16 CIQZAPPLICATION::ENABLETOPMOST(BOOL16 enable) { return QzAppEnableTopmost(*this, enable); }

// Main window and owner windows -----------------------------------------------------------------

BOOL16 CIQZAPPLICATION::GETMAINWINDOW(IQzObject** object) {
  return ISCONTENTITEM(QzNameOrId(WORD(QZAPP_ITEM_MAINWINDOW)), object);
}

BOOL16 CIQZAPPLICATION::GETMAINHWND(HWND* window) {
  if (!m_hMainWnd) {
    IQzObject* main = nullptr;
    if (GETMAINWINDOW(&main))
      if (QzRef<IQzMainWindow> iface = Query<IQzMainWindow>(main, IID_IQzMainWindow))
        m_hMainWnd = iface->GETWINDOWHANDLE();
  }
  if (window) *window = m_hMainWnd;
  return m_hMainWnd ? TRUE : FALSE;
}

CQZOWNERWND* CIQZAPPLICATION::RootOwner() {
  if (!m_pRootOwner) m_pRootOwner = new (std::nothrow) CQZOWNERWND(this);
  if (!m_pRootOwner) return nullptr;
  if (!m_pRootOwner->m_hWnd && !m_pRootOwner->CreateOwner(false)) return nullptr;
  if (!m_zPlanes[0]) {
    auto* plane = new (std::nothrow) CQzZPlaneWnd(0, this, m_pRootOwner->m_hWnd);
    if (!plane) return nullptr;
    if (!plane->CreatePlane()) {
      delete plane;
      return nullptr;
    }
    m_zPlanes[0] = plane;
  }
  return m_pRootOwner;
}

BOOL16 CIQZAPPLICATION::GETROOTOWNERHWND(HWND* window) {
  CQZOWNERWND* root = RootOwner();
  HWND handle = root ? root->m_hWnd : HWND(0);
  if (window) *window = handle;
  return handle ? TRUE : FALSE;
}

BOOL16 CIQZAPPLICATION::GETOWNERHWND(HWND* window) {
  if (window) *window = 0;
  if (!(m_pOwner->GETRUNMODE() & (QZRUN_START | QZRUN_START2))) return GETROOTOWNERHWND(window);
  if (!m_pRunOwner) m_pRunOwner = new (std::nothrow) CQZOWNERWND(this);
  if (!m_pRunOwner) return FALSE;
  if (!m_pRunOwner->m_hWnd && !m_pRunOwner->CreateOwner(true)) return FALSE;
  if (window) *window = m_pRunOwner->m_hWnd;
  return TRUE;
}

BOOL16 CIQZAPPLICATION::GETZPLANEHWND(WORD plane, HWND* window) {
  HWND handle = (plane == 0 && m_zPlanes[0]) ? m_zPlanes[0]->m_hWnd : HWND(0);
  if (window) *window = handle;
  return handle ? TRUE : FALSE;
}

// Clipboard and accelerators (appclipboard.cpp) --------------------------------------------------

BOOL16 CIQZAPPLICATION::CLIPCUT(DWORD flags, IQzObject* object) { return QzAppClipCut(*this, flags, object); }
BOOL16 CIQZAPPLICATION::CLIPCOPY(DWORD flags, IQzObject* object) { return QzAppClipCopy(*this, flags, object); }
BOOL16 CIQZAPPLICATION::CLIPPASTE(IQzObject* target) { return QzAppClipPaste(*this, target); }
BOOL16 CIQZAPPLICATION::CLIPISPASTEAVAILABLE(IDataObject** data) { return QzAppClipIsPasteAvailable(*this, data); }
BOOL16 CIQZAPPLICATION::CLIPGETEFFECTS(IQzObject* object, DWORD* effects) {
  return QzAppClipGetEffects(*this, object, effects);
}
BOOL16 CIQZAPPLICATION::HANDLEACCELERATORS(UINT key, UINT keyFlags) {
  return QzAppHandleAccelerators(*this, key, keyFlags);
}

// Printing (print.cpp) ---------------------------------------------------------------------------

BOOL16 CIQZAPPLICATION::PREPAREPRINTING(IQzObject* sheet, IQzObject* object, tagQZPRINTCONTEXT* context) {
  return QzAppPreparePrinting(*this, sheet, object, context);
}
BOOL16 CIQZAPPLICATION::PRINT(tagQZPRINTCONTEXT* context) { return m_pOwner->PRINT(context); }
BOOL16 CIQZAPPLICATION::CANCELPRINTING() { return QzAppCancelPrinting(*this); }

// Deferred work and the host link ----------------------------------------------------------------

BOOL16 CIQZAPPLICATION::GETEXITFLAG() {
  // Deferred objects go only once deletions are allowed: a release while
  // they are not would hand the object straight back. The queue is taken
  // out first, so an object deferred again lands in the new one.
  IQzService* service = Service();
  if (!m_deferred.empty() && service && service->AREDELETIONSALLOWED()) {
    std::vector<IQzObject*> queued;
    queued.swap(m_deferred);
    for (IQzObject* object : queued) object->RELEASE();
  }
  std::vector<IQzObject*> closing;
  closing.swap(m_pOwner->ProjectsToClose());
  for (IQzObject* project : closing) {
    if (QzRef<IQzProject> iface = Query<IQzProject>(project, IID_IQzProject)) {
      WORD answer = 1;
      iface->CLOSE(0, &answer);
    }
    project->RELEASE();  // the queue's reference
  }
  return m_wExitFlag;
}

BOOL16 CIQZAPPLICATION::SETEXITFLAG(BOOL16 exit) {
  m_wExitFlag = exit;
  return TRUE;
}

BOOL16 CIQZAPPLICATION::GETSERVERSTRINGBINDINGFROMVOSSE(BSTR* binding) {
  CQZOWNERWND* root = RootOwner();
  if (!root) return TRUE;
  return root->AskHostBinding(binding);
}

// The count is the library's: an enable without a pending disable is
// refused, so it cannot wrap round and stop deletions for every task.
BOOL16 CIQZAPPLICATION::ENABLEDELETIONS(BOOL16 enable) {
  if (enable && QzDeletionDisableCount() == 0) return FALSE;
  if (!enable && QzDeletionDisableCount() == 0xFFFF) return FALSE;
  QzEnableDeletions(enable);
  return TRUE;
}

BOOL16 CIQZAPPLICATION::RESERVED32() { return FALSE; }

BOOL16 CIQZAPPLICATION::DEFERDELETION(IQzObject* object) {
  if (!object) return FALSE;
  if (std::find(m_deferred.begin(), m_deferred.end(), object) == m_deferred.end()) m_deferred.push_back(object);
  return TRUE;
}

// Undo log (appundo.cpp) ----------------------------------------------------------------------------

BOOL16 CIQZAPPLICATION::ISUNDOAVAILABLE(LPSTR* text) { return QzAppIsUndoAvailable(*this, text); }
BOOL16 CIQZAPPLICATION::LOGUNDODELETE(IQzObject* object) { return QzAppLogUndoDelete(*this, object); }
BOOL16 CIQZAPPLICATION::LOGUNDOPROPCHANGE(IQzObject* object, QzMemberId id) {
  return QzAppLogUndoPropChange(*this, object, id);
}
BOOL16 CIQZAPPLICATION::LOGUNDONAMECHANGE(IQzObject* object, LPCSTR newName) {
  return QzAppLogUndoNameChange(*this, object, newName);
}
BOOL16 CIQZAPPLICATION::UNDO() { return QzAppUndo(*this); }
