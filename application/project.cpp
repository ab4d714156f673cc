// CQZPROJECT: the project class. Its own behaviour: loading and saving the
// splash picture, completing a load, running (the briefing or a page), the
// one-briefing rule of briefing projects, the type change with its
// follow-ups, the class bitmaps and the type information.
#include <cstring>
#include <new>
#include <string>

#include "methodsets.h"
#include "projectint.h"
#include "qzapplication.h"
#include "qzbuiltinclasses.h"
#include "qzextifaces.h"
#include "qzmemberdata.h"
#include "qzobjdll.h"
#include "qzobjhelp.h"
#include "qzpicture.h"
#include "qzpropacc.h"

namespace {

constexpr QzMemberId kServerTextTarget{0x2000008C};  // database server object: upper-cased text
constexpr QzMemberId kStartEvent{0x3200100F};
constexpr QzMemberId kStartedEvent{0x32000037};
constexpr QzMemberId kStopEvent{0x32000038};
constexpr QzMemberId kOptionKeepsRun{0x2000000C};   // application: no snapshot around a run
constexpr QzMemberId kOptionNoRestore{0x20000010};  // application: no snapshot, no restore

// The two class bitmaps, shared by all projects of the library.
HBITMAP g_classBitmaps[2] = {0, 0};

}  // namespace

// The project part is allocated without exceptions, so m_pIProject can stay null, and the other
// methods test it before use. Only the object built with QZOF_BUILTIN loads the member definitions
// and gets the class methods; other projects leave m_pMethods unset here.
CQZPROJECT::CQZPROJECT(IUnknown* outer, IUnknown** unknown, DWORD flags)
    : CQZSTDOBJECT(outer, unknown, flags | QZOF_PROJECTFLAGS) {
  m_pIProject = new (std::nothrow) CIQZPROJECT(m_pUnkControl, this);
  if (m_pIProject) m_map.ADDINTERFACE(&IID_IQzProject, static_cast<IQzProject*>(m_pIProject));
  if (flags & QZOF_BUILTIN) {
    if (IQzService* service = QzPrjService()) service->LOADMEMBERS(this, QZRES_PROJECTMEMBERS);
    ATTACHMETHODS();
    m_pMethods = QzNewProjectMethods(m_pUnkControl);
    if (m_pMethods) m_map.ADDINTERFACE(&IID_IQzClassMethods, m_pMethods);
  }
  ATTACHDISPATCH();
}

// Each interface leaves m_map before the object behind it is deleted, so a query cannot find a
// dead pointer. The shared bitmaps go with the built-in object and are set to 0, which lets
// GETBITMAP load them again.
CQZPROJECT::~CQZPROJECT() {
  if (m_pTypeInfo) m_pTypeInfo->Release();
  m_pTypeInfo = nullptr;
  if (m_pMethods) {
    m_map.REMOVEINTERFACE(IID_IQzClassMethods);
    QzDeleteProjectMethods(m_pMethods);
    m_pMethods = nullptr;
  }
  if (m_pSplash) QzDestroyProjectSplash(m_pSplash);
  m_pSplash = nullptr;
  if (m_pIProject) {
    m_map.REMOVEINTERFACE(IID_IQzProject);
    delete m_pIProject;
    m_pIProject = nullptr;
  }
  if (GETFLAGS() & QZOF_BUILTIN) {
    for (HBITMAP& bitmap : g_classBitmaps) {
      if (bitmap) DeleteObject(bitmap);
      bitmap = 0;
    }
  }
}

// The result is borrowed: the project owns its part and deletes it in its destructor. It is null
// when the object has no such interface.
CIQZPROJECT* QzProjectPart(IQzObject* object) {
  QzRef<IQzProject> part = QzPrjQuery<IQzProject>(object, IID_IQzProject);
  // Only our own parts: another class's project interface is no CIQZPROJECT.
  return part ? dynamic_cast<CIQZPROJECT*>(part.Get()) : nullptr;
}

BOOL16 CQZPROJECT::CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) {
  return QzNewStdObject<CQZPROJECT>(QZOF_PROJECTINSTANCE, object);
}

// An instance is closed while its members and contents still exist, before the base class handles
// the last release; the built-in object is never closed. Global advise is off only around the base
// call, and the application pointer is fetched beforehand so that it can be switched on again.
BOOL16 CQZPROJECT::ONLASTRELEASE() {
  if (!(GETFLAGS() & QZOF_BUILTIN) && m_pIProject) {
    WORD answer = 1;
    m_pIProject->CLOSE(0, &answer);
  }
  IQzApplication* app = QzHelperApplication();
  if (app) app->ENABLEGLOBALADVISE(FALSE);
  BOOL16 result = CQZSTDOBJECT::ONLASTRELEASE();
  if (app) app->ENABLEGLOBALADVISE(TRUE);
  return result;
}

// The base class answers first; only without a bitmap from there does the shared one serve. Type 0
// uses slot 0 and every other type slot 1. A failed load leaves the slot at 0, so the next call
// tries again. Callers must not delete the handle, as all projects share it.
BOOL16 CQZPROJECT::GETBITMAP(QZBITMAPTYPE type, HBITMAP* bitmap) {
  if (CQZSTDOBJECT::GETBITMAP(type, bitmap)) return TRUE;
  if (!bitmap) return FALSE;
  HBITMAP& shared = g_classBitmaps[type == 0 ? 0 : 1];
  if (!shared) {
    IQzService* service = QzPrjService();
    if (!service || !service->LOADPICTURE(type == 0 ? QZPRJRES_BITMAP : QZPRJRES_BITMAPOTHER, &shared)) shared = 0;
  }
  *bitmap = shared;
  return shared ? TRUE : FALSE;
}

// The type information is kept in m_pTypeInfo, which the destructor releases.
BOOL16 CQZPROJECT::GETTYPEINFO(WORD, ITypeInfo** info) {
  return QzStdTypeInfo(IID_QzProjectMethodsInfo, &m_pTypeInfo, info);
}

// Loading ----------------------------------------------------------------------------------

BOOL16 CQZPROJECT::LOAD(IStream* stream, tagQZSTREAMHEADER* streamHeader, tagQZOBJECTHEADER* objectHeader) {
  IStorage* storage = nullptr;
  // The splash is made before the base class reads the project, and LOADCOMPLETED takes it away. A
  // missing splash stream is no error: the load goes on without one.
  if (GETSTORAGE(&storage) && storage && !m_pSplash) {
    QzRef<IStream> splash;
    if (SUCCEEDED(storage->OpenStream(QZPRJ_SPLASHSTREAM, nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, 0,
                                      splash.Put())) &&
        splash) {
      IQzObject* picture = nullptr;
      if (DERIVEFROMBUILTIN(QzNameOrId(WORD(QZCLASS_PICTURE)), nullptr, nullptr, &picture) && picture) {
        QzRef<IQzPicture> bits = QzPrjQuery<IQzPicture>(picture, IID_IQzPicture);
        // A splash shows only a picture that was read: bad bits show nothing.
        if (bits && bits->READBITS(splash.Get()) == 0) m_pSplash = QzMakeProjectSplash(bits.Get());
        // The interface reference is given up before the picture object it came from is released.
        bits.Reset();
        picture->RELEASE();
      }
    }
  }
  return CQZSTDOBJECT::LOAD(stream, streamHeader, objectHeader);
}

// The server text is handed over before the base class completes the load, and the code module
// editor hears of the project only afterwards. Neither step changes the result, which is the base
// class's alone.
BOOL16 CQZPROJECT::LOADCOMPLETED() {
  std::string text;
  if (GETPROPSTRVAL(this, QZPRJID_SERVERTEXT, text) && !text.empty()) {
    IQzApplication* app = QzHelperApplication();
    IQzObject* server = nullptr;
    if (app && app->GETQUELMAR(&server) && server) {
      // Upper-cases the local copy in place; the project's own property keeps its spelling.
      AnsiUpper(text.data());
      SETPROPSTRVAL(server, kServerTextTarget, text);
    }
  }
  BOOL16 result = CQZSTDOBJECT::LOADCOMPLETED();
  if (m_pSplash) {
    QzDestroyProjectSplash(m_pSplash);
    m_pSplash = nullptr;
  }
  if (QzRef<IQzCodeModuleEditor> editor = QzPrjCodeModuleEditor()) editor->PROJECTLOADED(this);
  return result;
}

// Saving -----------------------------------------------------------------------------------

BOOL16 CQZPROJECT::SAVE(IStream* stream) {
  // The splash goes where the project's data goes: the storage being
  // written, which is not the one loaded from when saving under a new name.
  IStorage* target = m_pIProject ? m_pIProject->SaveTarget() : nullptr;
  if (!target) GETSTORAGE(&target);
  IQzObject* picture = nullptr;
  if (!GETPROPOBJVAL(this, QZPRJID_SPLASH, &picture)) picture = nullptr;
  QzRef<IQzPicture> bits = QzPrjQuery<IQzPicture>(picture, IID_IQzPicture);
  SHORT kind = 0;
  // Only a picture of type 1 counts as a bitmap; if the type cannot be read, the project is saved
  // as one without a splash.
  bool bitmap = bits && GETPROPI2VAL(picture, QZID_PICTURETYPE, &kind) && kind == 1;
  if (!target) {
    // With no storage there is nowhere to put the splash stream, so the save fails rather than
    // lose the picture. Without a bitmap the plain stream is enough.
    if (bitmap) return FALSE;
    return CQZSTDOBJECT::SAVE(stream);
  }
  // A splash that was cleared or is no bitmap leaves no stream behind.
  target->DestroyElement(QZPRJ_SPLASHSTREAM);
  if (bitmap) {
    QzRef<IStream> splash;
    HRESULT hr = target->CreateStream(QZPRJ_SPLASHSTREAM, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, 0,
                                      splash.Put());
    IQzService* service = QzPrjService();
    if (FAILED(hr) || !splash) {
      if (service) service->PUSHOLEERROR("CreateStream", FAILED(hr) ? hr : E_FAIL);
      return FALSE;
    }
    if (!bits->WRITEBITS(splash.Get())) {
      // The stream must be closed before its element can be destroyed; this keeps a half-written
      // splash out of the storage.
      splash.Reset();
      target->DestroyElement(QZPRJ_SPLASHSTREAM);
      return FALSE;
    }
    hr = splash->Commit(0);
    if (FAILED(hr)) {
      if (service) service->PUSHOLEERROR("Commit", hr);
      return FALSE;
    }
  }
  bits.Reset();
  return CQZSTDOBJECT::SAVE(stream);
}

// Running ----------------------------------------------------------------------------------

BOOL16 CQZPROJECT::RUN(WORD flags) {
  // A start goes through base run, start event, snapshot, choice of content and started event; a
  // stop undoes this. Flags with neither a start nor a stop bit do nothing and return TRUE.
  IQzLangService* lang = CQZOBJECTDLL::SERVICES().lang;
  if (flags & (QZRUN_START | QZRUN_START2)) {
    // A failed start goes through the stop branch, so contents already running are ended and the
    // saved instance is restored as after a normal run.
    auto fail = [&]() -> BOOL16 {
      RUN(QZRUN_STOP);
      return FALSE;
    };
    if (!CQZSTDOBJECT::RUN(flags)) return fail();
    VARIANT_BOOL unused = VARIANT_FALSE;
    VARIANT_BOOL goOn = VARIANT_TRUE;
    if (lang) lang->FIREEVENT(this, kStartEvent, "\x4B\x02\x4B", &unused, int(flags), &goOn);
    // Code run by the start event may have ended the run, so the mode is read again; nothing is
    // left to stop then. If the event only clears goOn, the project stays in run mode, but no
    // snapshot is made and no content starts.
    if (!(GETRUNMODE() & 3)) return FALSE;
    if (!goOn) return TRUE;

    // Without a project part the value is 7, not 1, so the snapshot condition still applies and
    // the start fails there unless one of the two options skips it.
    WORD runOnly = m_pIProject ? m_pIProject->ISRUNONLY(0) : 7;
    if (!GETBOOLOPTION(kOptionKeepsRun) && !GETBOOLOPTION(kOptionNoRestore) && runOnly != 1) {
      if (!m_pIProject || !m_pIProject->SAVEINSTANCE(0)) return fail();
    }
    // 0xFFFF marks a kind that is not present. A briefing project runs its briefing even if a page
    // comes first; other types run whichever has the lower index. With a briefing at 2 and a page
    // at 0, a briefing project starts 2 and any other type starts 0. A briefing project without a
    // briefing ends in the error below, even if it has pages.
    SHORT type = 0;
    GETPROPI2VAL(this, QZPRJID_TYPE, &type);
    WORD briefing = 0xFFFF, page = 0xFFFF;
    if (!CONTENTBYTYPE(this, QzNameOrId(WORD(QZCLASS_PAGECONTAINER)), 0, &briefing)) briefing = 0xFFFF;
    if (!CONTENTBYTYPE(this, QzNameOrId(WORD(QZCLASS_PAGE)), 0, &page)) page = 0xFFFF;
    WORD chosen;
    if (type == QZPRJTYPE_BRIEFING || page == 0xFFFF)
      chosen = briefing;
    else if (briefing == 0xFFFF)
      chosen = page;
    else
      chosen = briefing < page ? briefing : page;
    if (chosen == 0xFFFF) {
      if (IQzService* service = QzPrjService()) service->PUSHOBJECTERROR(QzNameOrId(WORD(QZPRJMSG_NOTHINGTORUN)), this);
      return fail();
    }
    IQzObject* content = nullptr;
    if (!GETCONTENTITEM(this, chosen, &content) || !content || !content->RUN(flags)) return fail();
    // The content may already have ended the run by the time its RUN returns, so the started event
    // is fired only while the project is still running.
    if ((GETRUNMODE() & 3) && lang) lang->FIREEVENT(this, kStartedEvent, "\x02", int(flags));
    return TRUE;
  }
  if (flags & QZRUN_STOP) {
    // The stop event comes first, while the contents are still running. Then the running contents
    // are terminated, the base class stops, and the instance is restored last.
    if (lang) lang->FIREEVENT(this, kStopEvent, "");
    WORD count = ITEMGETCOUNT(QZKIND_CONTENT);
    for (WORD i = 0; i < count; ++i) {
      IQzObject* content = nullptr;
      if (GETCONTENTITEM(this, i, &content) && content && (content->GETRUNMODE() & 3)) content->TERM(0);
    }
    CQZSTDOBJECT::RUN(WORD(flags | QZRUN_PROJECTS));
    if (!GETBOOLOPTION(kOptionNoRestore) && m_pIProject && !m_pIProject->RESTOREINSTANCE(0)) {
      RUN(QZRUN_STOP);
      return FALSE;
    }
    return TRUE;
  }
  return TRUE;
}

// Contents and the type ----------------------------------------------------------------------

BOOL16 CQZPROJECT::ITEMADD(WORD kind, WORD index, tagQZMEMBERDEF* def, tagQZMEMBER* member) {
  // The check comes before the base class adds anything, so a refused briefing leaves the contents
  // unchanged. Projects of other types may hold several briefings, which is why ONBEFOREITEMSET
  // counts them when the type changes.
  if ((kind & QZKIND_CONTENT) && member && member->content.pObject) {
    SHORT type = 0;
    IQzObject* briefing = nullptr;
    if (GETPROPI2VAL(this, QZPRJID_TYPE, &type) && type == QZPRJTYPE_BRIEFING &&
        ISDERIVEDFROM(member->content.pObject, QzNameOrId(WORD(QZCLASS_PAGECONTAINER))) && m_pIProject &&
        m_pIProject->GETBRIEFING(&briefing) && briefing) {
      if (IQzService* service = QzPrjService()) service->PUSHERROR(WORD(QZPRJMSG_ONEBRIEFING), LPCSTR(nullptr));
      return FALSE;
    }
  }
  return CQZSTDOBJECT::ITEMADD(kind, index, def, member);
}

namespace {

bool IsTypeMember(IQzObject* project, WORD index) {
  tagQZMEMBERDEF* def = nullptr;
  return project->ITEMGETDEF(QZKIND_PROPERTY, index, &def) && def && def->head.lMemberId == QZPRJID_TYPE.value;
}

// Converts into a separate variant, so the member keeps its value and type. The text "2" gives 2;
// a null member or a value that does not convert gives 0.
SHORT ShortOf(const tagQZMEMBER* member) {
  if (!member) return 0;
  VARIANT v;
  VariantInit(&v);
  SHORT value = 0;
  if (SUCCEEDED(VariantChangeType(&v, &member->prop.var, 0, VT_I2))) value = v.iVal;
  VariantClear(&v);
  return value;
}

// Each search starts one past the last hit. With briefings at 1 and 4 the searches start at 0, 2
// and 5, and the count is 2.
WORD BriefingCount(IQzObject* project) {
  WORD count = 0;
  WORD at = 0;
  WORD found = 0;
  while (CONTENTBYTYPE(project, QzNameOrId(WORD(QZCLASS_PAGECONTAINER)), at, &found) && found != 0xFFFF) {
    ++count;
    at = WORD(found + 1);
  }
  return count;
}

}  // namespace

// Refuses the change to a briefing project while two or more briefings exist. None or one is fine,
// since ONAFTERITEMSET adds a missing one.
BOOL16 CQZPROJECT::ONBEFOREITEMSET(WORD kind, WORD index, tagQZMEMBER* member, BOOL16* proceed) {
  if (proceed) *proceed = TRUE;
  if ((kind & QZKIND_PROPERTY) && IsTypeMember(this, index) && ShortOf(member) == QZPRJTYPE_BRIEFING &&
      BriefingCount(this) >= 2) {
    if (IQzService* service = QzPrjService()) service->PUSHERROR(WORD(QZPRJMSG_ONEBRIEFING), LPCSTR(nullptr));
    if (proceed) *proceed = FALSE;
    return FALSE;
  }
  return TRUE;
}

BOOL16 CQZPROJECT::ONAFTERITEMSET(WORD kind, WORD index, tagQZMEMBER* member) {
  if (!(kind & QZKIND_PROPERTY)) return TRUE;
  IQzObject* briefing = nullptr;
  // In a briefing project these leading properties are mirrored to the briefing as text, under the
  // same index in both objects. The branch returns before the type test below, so it relies on the
  // type property having a higher index than QZPROP_TEXT.
  if (index <= QZPROP_TEXT) {
    SHORT type = 0;
    if (GETPROPI2VAL(this, QZPRJID_TYPE, &type) && type == QZPRJTYPE_BRIEFING && m_pIProject &&
        m_pIProject->GETBRIEFING(&briefing) && briefing) {
      std::string text;
      GETPROPSTRVAL(this, index, text);
      SETPROPSTRVAL(briefing, index, text);
    }
    return TRUE;
  }
  tagQZMEMBERDEF* def = nullptr;
  if (!ITEMGETDEF(QZKIND_PROPERTY, index, &def) || !def) return FALSE;
  if (def->head.lMemberId != QZPRJID_TYPE.value) return TRUE;
  SHORT value = ShortOf(member);
  if (value == QZPRJTYPE_BRIEFING) {
    if (!m_pIProject || !m_pIProject->GETBRIEFING(&briefing) || !briefing) {
      IQzObject* made = nullptr;
      if (!DERIVEFROMBUILTIN(QzNameOrId(WORD(QZCLASS_PAGECONTAINER)), nullptr, nullptr, &made) || !made) return FALSE;
      BOOL16 added = ADDCONTENTITEM(this, made, 0);
      // Gives back the reference from the creation, whether or not the add succeeded. From here on
      // the briefing is borrowed and lives through the project's contents.
      made->RELEASE();
      if (!added) return FALSE;
      briefing = made;
    }
    std::string name;
    // A name the user has set wins; a project still at its default takes a title made from the
    // briefing's name. The text below follows the same rule, but is copied without change.
    if (ISDEFAULTVALUE(this, QZKIND_PROPERTY, WORD(QZPROP_NAME))) {
      std::string briefingName;
      GETPROPSTRVAL(briefing, WORD(QZPROP_NAME), briefingName);
      name = DEFAULTFILETITLE(QZPRJTYPE_BRIEFING, briefingName.c_str());
    } else {
      GETPROPSTRVAL(this, WORD(QZPROP_NAME), name);
    }
    SETPROPSTRVAL(this, WORD(QZPROP_NAME), name);
    std::string text;
    GETPROPSTRVAL(ISDEFAULTVALUE(this, QZKIND_PROPERTY, WORD(QZPROP_TEXT)) ? briefing : this, WORD(QZPROP_TEXT), text);
    SETPROPSTRVAL(this, WORD(QZPROP_TEXT), text);
  }
  // Set for every type change, so leaving the briefing type clears the flag. The briefing itself
  // stays in the contents.
  SETPROPBOOLVAL(this, QZPRJID_ISBRIEFING, value == QZPRJTYPE_BRIEFING);
  return TRUE;
}

// The default file title -------------------------------------------------------------------

std::string DEFAULTFILETITLE(WORD type, const char* name) {
  // A leading class text is exchanged for the title text of the same type, and the rest is kept: a
  // four-letter prefix in "XXXX12" replaced by "AB" gives "AB12". The comparison is
  // case-sensitive, and a null name counts as empty.
  std::string title = name ? name : "";
  WORD classText = type == QZPRJTYPE_BRIEFING ? QZCLASS_PAGECONTAINER : QZCLASS_PROJECT;
  WORD replacement = type == QZPRJTYPE_BRIEFING ? QZPRJSTR_BRIEFINGTITLE : QZPRJSTR_PROJECTTITLE;
  std::string prefix = QzPrjString(classText);
  // An empty prefix would match every title and put the replacement in front of it, hence the
  // first test.
  if (!prefix.empty() && title.compare(0, prefix.size(), prefix) == 0)
    title = QzPrjString(replacement) + title.substr(prefix.size());
  // The cut comes after the replacement, so it can remove a trailing number: "Quarterly" becomes
  // "Quarterl".
  if (title.size() > 8) title.resize(8);
  return title;
}
