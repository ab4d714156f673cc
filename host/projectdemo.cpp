// The project demo and qzhost --open.
#include "projectdemo.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "demotools.h"
#include "qzeh.h"
#include "qzmemberdata.h"
#include "qzobjectapp.h"
#include "qzpicture.h"
#include "qzref.h"
#include "win32.h"

namespace {

constexpr WORD kProjectClass = 1014;
constexpr WORD kBaseObjectClass = 1013;
constexpr WORD kSilent = 0x10;

// Names the built-in class an object descends from, or "?" for a null object or one without such a
// parent.
std::string ClassOf(IQzObject* object) {
  IQzObject* builtin = nullptr;
  if (!object || !object->GETBUILTINPARENT(&builtin) || !builtin) return "?";
  return NameOf(builtin);
}

// Prints each object before its contents. The depth sets the indentation: depth 1 gives two
// spaces, depth 2 gives four. Members that cannot be read or hold no object are skipped.
void PrintTree(IQzObject* object, int depth) {
  WORD count = object->ITEMGETCOUNT(QZKIND_CONTENT);
  for (WORD i = 0; i < count; ++i) {
    tagQZMEMBER* member = nullptr;
    if (!object->ITEMGET(QZKIND_CONTENT, i, &member) || !member || !member->content.pObject) continue;
    IQzObject* child = member->content.pObject;
    std::printf("%*s%s (%s)\n", 2 * depth, "", NameOf(child).c_str(), ClassOf(child).c_str());
    PrintTree(child, depth + 1);
  }
}

// Walks the storage depth first; the prefix carries the path of the enclosing storages, already in
// printable form.
void PrintStreams(IStorage* storage, const std::string& prefix) {
  QzRef<IEnumSTATSTG> items;
  if (FAILED(storage->EnumElements(0, nullptr, 0, items.Put())) || !items) return;
  STATSTG st;
  ULONG got = 0;
  while (items->Next(1, &st, &got) == S_OK && got == 1) {
    std::string name = st.pwcsName ? st.pwcsName : "";
    // The enumerator leaves the name to its caller to free, so it is copied first and freed here
    // on every pass.
    CoTaskMemFree(st.pwcsName);
    std::string shown;
    // Only the printed form is changed, so a leading character 5 appears as \x05. The raw name is
    // kept because opening a sub-storage needs it.
    for (char c : name) shown += (static_cast<unsigned char>(c) < 0x20) ? "\\x0" + std::to_string(int(c)) : std::string(1, c);
    if (st.type == STGTY_STORAGE) {
      std::printf("  %s%s/\n", prefix.c_str(), shown.c_str());
      QzRef<IStorage> sub;
      // Sub-storages have to be opened with exclusive sharing. One that does not open is still
      // listed, just without its contents.
      if (SUCCEEDED(storage->OpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                         sub.Put())))
        PrintStreams(sub.Get(), prefix + shown + "/");
    } else {
      std::printf("  %s%s (%lu bytes)\n", prefix.c_str(), shown.c_str(),
                  static_cast<unsigned long>(st.cbSize.QuadPart));
    }
  }
}

// Reads records from index 0 until there is none. It prints whatever has gathered since the last
// EH_StackReset, so callers reset before the step they want to report on.
void PrintErrors() {
  EH_RECORD r;
  for (UINT i = 0; QzEhGetRecord(i, &r); ++i) std::printf("  error %u: %s\n", unsigned(r.code), r.message);
}

// An application of the host's task for the length of one run.
struct Session {
  IQzNameService* names = nullptr;
  IQzObject* app = nullptr;
  // A refused application leaves the pointer null, which ok() reports; callers must test it before
  // using the session.
  explicit Session(QZENTRYPROC entry) {
    names = Entry<IQzNameService>(entry, IID_IQzNameService);
    if (names && !names->NEWAPPLICATION(&app)) app = nullptr;
  }
  ~Session() {
    if (app) {
      // The application is ended before it is freed, and the name service goes last because
      // freeing is a call on it.
      app->TERM(0);
      names->FREEAPPLICATION(0);
    }
    if (names) names->RELEASE();
  }
  bool ok() const { return app != nullptr; }
  // A new object of a built-in class, one reference.
  IQzObject* Derive(WORD classId) {
    // Looks up the class prototype by number and derives from it. Null means that either step
    // failed; otherwise the caller must release the object or pass it to something that does.
    IQzObject* prototype = nullptr;
    IQzObject* made = nullptr;
    tagQZCREATECONTEXT context{};
    if (!names->GETBUILTIN(QzNameOrId(classId), &prototype) || !prototype || !prototype->DERIVE(&context, &made))
      return nullptr;
    return made;
  }
};

QzRef<IQzProject> ProjectOf(IQzObject* object) {
  QzRef<IQzProject> part;
  // A null object or a refused query gives an empty reference. The result is separate from the
  // object's own reference, so callers release both.
  if (object && object->QUERYINTERFACE(IID_IQzProject, part.PutVoid()) != S_OK) part.Reset();
  return part;
}

// Uses up the caller's reference to the object, whether or not the add succeeds, so a freshly
// derived object can be passed straight in. A null object just gives false.
bool AddNamed(IQzObject* container, IQzObject* object, const char* name) {
  tagQZCONTENTVALUE record{};
  record.pObject = object;
  // The property count is checked first because the name goes into property 0, which has to exist.
  bool added = object && object->ITEMGETCOUNT(QZKIND_PROPERTY) &&
               container->ITEMADD(QZKIND_CONTENT, 0xFFFF, nullptr, reinterpret_cast<tagQZMEMBER*>(&record));
  if (added) {
    tagQZMEMBER* value = nullptr;
    if (object->ITEMGET(QZKIND_PROPERTY, WORD(0), &value) && value) {
      tagQZPROPDATA data{};
      VariantInit(&data.var);
      data.var.vt = VT_BSTR;
      data.var.bstrVal = SysAllocString(name);
      object->ITEMSET(QZKIND_PROPERTY, WORD(0), reinterpret_cast<tagQZMEMBER*>(&data));
      VariantClear(&data.var);
    }
  }
  if (object) object->RELEASE();
  return added;
}

// Declared early because RunProjectDemo calls it, while its definition stands at the end with its
// helpers.
int OpenAndShow(Session& session, const char* path);

// A small bitmap file: 16 x 8 pixels, 24 bits, a blue to red ramp.
std::string SplashBitmap() {
  // Bitmap rows are padded to a multiple of 4 bytes. Here 16 * 3 = 48 needs no padding; a width of
  // 15 would turn 45 into 48.
  const int w = 16, h = 8, row = (w * 3 + 3) & ~3;
  std::string out = "BM";
  // Writes the lowest byte first, as the format requires: 438, or 0x1B6, in four bytes becomes B6
  // 01 00 00.
  auto put = [&](unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
  };
  // The headers take 14 + 40 = 54 bytes and the pixels 48 * 8 = 384, so the file size is 438.
  put(54 + row * h, 4);
  put(0, 4);
  // The offset at which the pixels start, right after both headers.
  put(54, 4);
  put(40, 4);
  put(w, 4);
  put(h, 4);
  put(1, 2);
  put(24, 2);
  put(0, 4);
  put(row * h, 4);
  put(2835, 4);
  put(2835, 4);
  put(0, 4);  // colours used
  put(0, 4);  // colours that matter
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Blue runs from 255 at x = 0 down to 15 at x = 15 while red rises from 0 to 240, so both
      // fit in a byte. A wider picture would need another step than 16.
      out += char(255 - 16 * x);  // blue
      out += char(0);
      out += char(16 * x);  // red
    }
    out.append(size_t(row - 3 * w), '\0');
  }
  return out;
}

// The project's SplashPicture (0x20000004) becomes a new picture of the bitmap.
bool SetSplash(Session& session, IQzObject* project) {
  IQzObject* picture = session.Derive(1063);
  QzRef<IQzPicture> bits;
  std::string file = SplashBitmap();
  WORD index = 0xFFFF;
  // Each step runs only if the one before it succeeded. The last turns the property's id into the
  // index that ITEMSET is given below.
  bool ok = picture && picture->QUERYINTERFACE(IID_IQzPicture, bits.PutVoid()) == S_OK && bits &&
            bits->LOADBUFFER(file.data(), DWORD(file.size())) &&
            project->ITEMINDEX(QZKIND_PROPERTY, QzMemberId(0x20000004), &index);
  if (ok) {
    tagQZPROPDATA value{};
    value.bKind = 1;  // an object, owned by the project
    VariantInit(&value.var);
    value.var.vt = VT_UNKNOWN;
    // The variant only borrows the picture's reference, which is released once below. Clearing the
    // variant as well would release it twice.
    value.var.punkVal = picture;
    ok = project->ITEMSET(QZKIND_PROPERTY, index, reinterpret_cast<tagQZMEMBER*>(&value)) != FALSE;
  }
  bits.Reset();
  if (picture) picture->RELEASE();
  return ok;
}

}  // namespace

// Builds a small project, saves it to a temporary folder, closes it and reopens it from the file
// through OpenAndShow, so what is shown comes from the saved file and not from the objects made
// here.
int RunProjectDemo(QZENTRYPROC entry) {
  Session session(entry);
  if (!Check(session.ok(), "an application for the project demo")) return 1;
  // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
  char folder[] = "/tmp/qzhost-project-XXXXXX";
  if (!Check(mkdtemp(folder) != nullptr, "a temporary folder")) return 1;
  std::string path = std::string(folder) + "/demo.qzj";
  // Stays 1 unless the run gets as far as OpenAndShow, so the early returns below need not set it.
  int result = 1;
  // The steps sit in a lambda so that an early return leaves only them and the folder is still
  // removed.
  [&] {
    IQzObject* project = session.Derive(kProjectClass);
    QzRef<IQzProject> part = ProjectOf(project);
    if (!Check(part && part->NEW(0, 0), "NEW")) {
      if (project) project->RELEASE();
      return;
    }
    IQzObject* intro = session.Derive(kBaseObjectClass);
    // The first call gives up the reference to intro, which then lives on through the project. If
    // that add fails, the && stops before intro is used as a container.
    bool made = AddNamed(project, intro, "Intro") && AddNamed(intro, session.Derive(kBaseObjectClass), "Detail") &&
                AddNamed(project, session.Derive(kBaseObjectClass), "Summary");
    if (!Check(made && SetSplash(session, project), "the demo objects and the splash picture")) {
      project->RELEASE();
      return;
    }
    std::printf("new project, new %s, with %u objects and a 16 x 8 splash bitmap\n", part->ISNEW() ? "TRUE" : "FALSE",
                unsigned(project->ITEMGETCOUNT(QZKIND_CONTENT)));
    if (!Check(part->SAVEAS(kSilent, path.c_str()), "SAVEAS")) {
      PrintErrors();
      project->RELEASE();
      return;
    }
    std::printf("SAVEAS %s -> named \"%s\"\n", path.c_str(), NameOf(project).c_str());
    WORD answer = 0;
    bool closed = part->CLOSE(0, &answer);
    std::printf("CLOSE -> %s, answer %u, %u contents left\n", closed ? "TRUE" : "FALSE", unsigned(answer),
                unsigned(project->ITEMGETCOUNT(QZKIND_CONTENT)));
    part.Reset();
    project->RELEASE();
    // Tested after both references are gone, so a failed close needs no cleanup of its own.
    if (!Check(closed, "CLOSE")) return;
    result = OpenAndShow(session, path.c_str());
  }();
  std::error_code ec;
  // With an error code the call reports a failed removal there instead of throwing, and the demo's
  // answer does not depend on it.
  std::filesystem::remove_all(folder, ec);
  return result;
}

int RunOpenProjectFile(QZENTRYPROC entry, const char* path) {
  Session session(entry);
  if (!Check(session.ok(), "an application for the project")) return 1;
  return OpenAndShow(session, path);
}

namespace {

// Prints the project to the headless printer without a dialog and tells
// what the printer recorded.
void PrintProject(Session& session, IQzObject* project) {
  LPSTR ref = nullptr;
  if (!project->GETNAME(QZNAME_CONTAINERPATH, &ref) || !ref) return;
  // A copy of the path, since the print choices take a writable pointer that must stay valid
  // during PRINT.
  std::string name = ref;
  tagQZPRINTCHOICES choices{name.data(), 0xFFFF, 0xFFFF, 1, 1, 1, 1, 1};
  tagQZPRINTCONTEXT request{};
  request.flags = 0x2000;  // from the choices, no dialog
  request.data = &choices;
  // The job list may hold earlier jobs. Only if it grows during the call is its last entry taken
  // as this print's job.
  size_t before = QzGetPrintJobs().size();
  BOOL16 printed = session.app->PRINT(&request);
  if (QzGetPrintJobs().size() > before) {
    const QzPrintJob& job = QzGetPrintJobs().back();
    std::printf("PRINT -> %s: %u pages of document \"%s\" recorded on %s\n", printed ? "TRUE" : "FALSE",
                unsigned(job.pages.size()), job.docName.c_str(), job.device.c_str());
  } else {
    std::printf("PRINT -> %s, nothing recorded\n", printed ? "TRUE" : "FALSE");
  }
  EH_StackReset();
}

// Opens the file in a new project object, prints its tree and streams, prints it to the recorded
// printer and closes it. A refused opening prints the error records and answers 1.
int OpenAndShow(Session& session, const char* path) {
  IQzObject* project = session.Derive(kProjectClass);
  QzRef<IQzProject> part = ProjectOf(project);
  if (!Check(static_cast<bool>(part), "a project object")) {
    if (project) project->RELEASE();
    return 1;
  }
  // Drops older error records, so that a refusal below lists only those of this opening.
  EH_StackReset();
  // Windows made while the file loads: the splash, when the file has one.
  static std::string shown;
  // The hook is a plain function pointer and cannot capture, so it writes to a static string;
  // clearing it keeps an earlier run's splash from being reported again.
  shown.clear();
  HHOOK hook = SetWindowsHookEx(
      WH_CBT,
      [](int code, WPARAM, LPARAM lp) -> LRESULT {
        // Only for HCBT_CREATEWND does the parameter point to creation data; for other codes it
        // must not be read that way.
        const CREATESTRUCT* cs = code == HCBT_CREATEWND ? reinterpret_cast<CBT_CREATEWND*>(lp)->lpcs : nullptr;
        if (cs && cs->lpszName && std::string(cs->lpszName) == "ProjectSplash")
          shown = std::to_string(cs->cx) + " x " + std::to_string(cs->cy) + " at (" + std::to_string(cs->x) + ", " +
                  std::to_string(cs->y) + ")";
        // Zero lets the window be created; another value would prevent it.
        return 0;
      },
      0, 0);
  bool opened = part->OPEN(kSilent, path);
  // Removed right after OPEN, so windows made later are not taken for the splash.
  UnhookWindowsHookEx(hook);
  if (!shown.empty()) std::printf("splash shown while loading: %s\n", shown.c_str());
  int result = 0;
  if (!opened) {
    std::printf("OPEN %s refused:\n", path);
    PrintErrors();
    result = 1;
  } else {
    std::printf("OPEN %s -> project \"%s\", type %u, read-only %s\n", path, NameOf(project).c_str(),
                unsigned(part->GETPROJECTTYPE()), (project->GETFLAGS() & 0x02000000) ? "yes" : "no");
    PrintTree(project, 1);
    std::printf("streams of %s:\n", path);
    QzRef<IStorage> root;
    // The project is still open here, so the file is opened for reading without denying others
    // access. If that fails, only the stream list is left out.
    if (SUCCEEDED(StgOpenStorage(path, nullptr, STGM_TRANSACTED | STGM_READ | STGM_SHARE_DENY_NONE, nullptr, 0,
                                 root.Put())))
      PrintStreams(root.Get(), "");
    PrintProject(session, project);
    WORD answer = 0;
    part->CLOSE(0, &answer);
  }
  EH_StackReset();
  part.Reset();
  project->RELEASE();
  return result;
}

}  // namespace
