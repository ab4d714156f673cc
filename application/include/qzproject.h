// Projects and briefings: the project class CQZPROJECT, its interface part
// CIQZPROJECT (IQzProject: the file operations, the run snapshot, the
// string export) and the helpers both use.
//
// A project lives in one compound file whose root storage is the project's
// own object storage; while the project is open the interface part keeps
// that root open in transacted mode and every save commits into it.
#pragma once

#include <string>

#include "qzobjectapp.h"
#include "qzstdobj.h"

// Member ids of the project class.
inline constexpr QzMemberId QZPRJID_TYPE{0x20000001};        // I2: QZPRJTYPE
inline constexpr QzMemberId QZPRJID_PATH{0x20000002};        // text: the file's full path
inline constexpr QzMemberId QZPRJID_ISBRIEFING{0x20000003};  // bool: type is 1
inline constexpr QzMemberId QZPRJID_SPLASH{0x20000004};      // object: splash picture
inline constexpr QzMemberId QZPRJID_SERVERTEXT{0x20000006};  // text for the database server object
inline constexpr QzMemberId QZPRJID_AUTORUN{0x28000120};     // ambient bool: runs when opened

enum : WORD {
  QZPRJTYPE_PROJECT = 0,
  QZPRJTYPE_BRIEFING = 1,
  QZPRJTYPE_GROUP = 2,
};

// Project flags (GETFLAGS).
enum : WORD {
  QZPRJ_NEW = 0x0001,
  QZPRJ_CLOSING = 0x0002,
};

// Flags of the file operations.
enum : WORD {
  QZPRJOP_SAVEQUIET = 0x0001,   // CLOSE: save changes without asking
  QZPRJOP_ASKNAME = 0x0002,     // NEW: name first; CLOSE: ask about changes
  QZPRJOP_CLOSING = 0x0004,     // SAVEAS: hands off instead of completing
  QZPRJOP_YESNO = 0x0008,       // CLOSE: the question has Yes and No only
  QZPRJOP_SILENT = 0x0010,      // no dialogs, questions or error display
  QZPRJOP_READONLYOK = 0x0020,  // OPEN: a file others hold opens read-only unasked
  QZPRJOP_BRIEFING = 0x0040,    // OPEN: the dialog proposes "QBR"
  QZPRJOP_NOATTACH = 0x0080,    // NEW, OPEN: not put into the projects collection
  QZPRJOP_NOACTIVATE = 0x0100,  // NEW, OPEN: not activated
  QZPRJOP_NOCOMMIT = 0x0200,    // SAVEAS: the caller writes more and commits
};

// Storage modes of the project files.
inline constexpr DWORD QZPRJ_STGM_OPEN = 0x00010022;      // transacted, deny write, read and write
inline constexpr DWORD QZPRJ_STGM_READONLY = 0x00010020;  // transacted, deny write, read
inline constexpr DWORD QZPRJ_STGM_SHARED = 0x00010000;    // transacted, read, compatibility
inline constexpr DWORD QZPRJ_STGM_CREATE = 0x00011022;    // transacted, create, deny write, read and write

// The root element that holds a project's splash picture.
inline constexpr char QZPRJ_SPLASHSTREAM[] = "\x03QZPROJ_SplashScreen";

// Objects flags the projects use.
inline constexpr DWORD QZOF_AUTORUNPROJECT = 0x00000002;  // opened with AutoRun: not a user object
inline constexpr DWORD QZOF_PROJECTOPENED = 0x0008804C;  // set again after every open

class CQzProjectSplashWnd;
struct IQzPicture;

class CIQZPROJECT : public IQzProject {
 public:
  CIQZPROJECT(IUnknown* control, IQzObject* project);
  virtual ~CIQZPROJECT();

  QZ_OVERRIDE_OPS(IQzProject)

  BOOL16 ATTACHSUBPROJECTS();
  BOOL16 DETACHSUBPROJECTS();
  BOOL16 BINDPENDINGPARENTS(WORD skip);
  BOOL16 NOTIFYDICTIONARY();
  INT_PTR DEVELOPERNEWDIALOG();

  // The storage a save is writing into right now (the project's own data
  // goes there, and so does its splash picture); null outside a save.
  IStorage* SaveTarget() const { return m_pSaveTarget; }
  IStorage* OpenStorage() const { return m_pStorage; }

  // Fields, in their documented order, then the bookkeeping of this build.
  IUnknown* m_pUnkControl;  // the project's interface map (not counted)
  DWORD m_dwReserved = 0;
  IQzObject* m_pProject;             // the owner (no reference)
  IStorage* m_pStorage = nullptr;    // the open root storage (one reference)
  IStorage* m_pSnapshot = nullptr;   // the run snapshot (one reference)
  WORD m_wFlags = 0;
  IStorage* m_pSaveTarget = nullptr;  // borrowed for the length of a save

 private:
  // A SAVEAS over an existing file writes a file beside it and puts it in
  // the target's place only once everything is committed, so the file the
  // user agreed to replace keeps its bytes when the save fails.
  struct PendingFile {
    std::string path;       // where the file ends up
    std::string written;    // where it is written (path itself for a new file)
    bool created = false;   // written by this save: removed when it fails
  };
  bool FinishFile(PendingFile& file);
  // Commits the new file and puts it in its place; the failure is pushed.
  bool CommitFile(IStorage* storage);
  void DropFile(PendingFile& file);
  PendingFile m_pending;
};

class CQZPROJECT : public CQZSTDOBJECT {
 public:
  CQZPROJECT(IUnknown* outer, IUnknown** unknown, DWORD flags);
  ~CQZPROJECT() override;

  BOOL16 RUN(WORD flags) override;
  BOOL16 ONLASTRELEASE() override;
  BOOL16 GETBITMAP(QZBITMAPTYPE type, HBITMAP* bitmap) override;
  BOOL16 GETTYPEINFO(WORD which, ITypeInfo** info) override;
  BOOL16 LOAD(IStream* stream, tagQZSTREAMHEADER* streamHeader, tagQZOBJECTHEADER* objectHeader) override;
  BOOL16 LOADCOMPLETED() override;
  BOOL16 SAVE(IStream* stream) override;
  BOOL16 ITEMADD(WORD kind, WORD index, tagQZMEMBERDEF* def, tagQZMEMBER* member) override;
  BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT* context, BOOL16 copy, IQzObject** object) override;
  BOOL16 ONBEFOREITEMSET(WORD kind, WORD index, tagQZMEMBER* member, BOOL16* proceed) override;
  BOOL16 ONAFTERITEMSET(WORD kind, WORD index, tagQZMEMBER* member) override;

  CIQZPROJECT* Interface() const { return m_pIProject; }
  CQzProjectSplashWnd* SplashWindow() const { return m_pSplash; }

 private:
  CIQZPROJECT* m_pIProject = nullptr;  // owned
  IUnknown* m_pMethods = nullptr;      // prototype only; owned
  ITypeInfo* m_pTypeInfo = nullptr;    // cached, one reference
  CQzProjectSplashWnd* m_pSplash = nullptr;
};

// The interface part of a project object, or null for any other object.
CIQZPROJECT* QzProjectPart(IQzObject* object);

// The default file title of a project name: the class text at its start
// (string 1014, or 1020 for type 1) replaced by 1700 (or 1701), then cut to
// 8 characters.
std::string DEFAULTFILETITLE(WORD type, const char* name);

// Completes a relative path with the current directory; drive, rooted, UNC
// and absolute Linux paths stay as they are. FALSE when the current
// directory cannot be had or the path is empty.
BOOL16 COMPLETEPROJECTPATH(std::string& path);
// The open project (collection 1015) whose file is this path: the completed
// paths compared ignoring case and, when both files exist, the files
// compared by identity. Borrowed; null when there is none.
IQzObject* FINDOPENPROJECT(const char* path);
// Every content and property object of the object whose parent waits for
// binding gets the chance to find it.
void BINDPENDINGPARENTSOF(IQzObject* object);

// Whether a file dialog choice may be taken: a name holding '!' is refused
// (it separates the parts of object paths).
bool QzProjectFileNameAcceptable(const char* name);

// The string export; TRUE when the file was written.
BOOL16 QzExportStringProperties(IQzObject* project, LPCSTR fileName, LPCSTR lineTemplate, LPCSTR commentPrefix,
                                WORD flags);

// The project's method set over the prototype's interface map.
IUnknown* QzNewProjectMethods(IUnknown* controlling);
void QzDeleteProjectMethods(IUnknown* methods);
// The type information of the project's methods in the standard type library.
DEFINE_OLEGUID(IID_QzProjectMethodsInfo, 0x00025C16, 0, 0);

// The splash window: made by LOAD over a picture, destroyed at
// LOADCOMPLETED. Made through these so the window class stays private.
CQzProjectSplashWnd* QzMakeProjectSplash(IQzPicture* picture);
void QzDestroyProjectSplash(CQzProjectSplashWnd* splash);
HWND QzProjectSplashHandle(CQzProjectSplashWnd* splash);

// Library-wide state of the file operations (tests reset it).
bool QzProjectSaveCancelled();
void QzProjectResetForTests();
