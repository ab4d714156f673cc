// Opening a project file: the first byte chooses what the rest is: the
// whole file (0), or the root's object stream (1), its contents stream (2)
// or its splash stream (3) in a file whose other streams come from a good
// project. OPEN never crashes or leaks: it opens (and the project closes
// again) or refuses with 7002 and leaves the project without contents; the
// file is never changed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "driver.h"
#include "fuzz_util.h"
#include "qzeh.h"
#include "qzobjdll.h"
#include "qzobject.h"
#include "qzobjectapp.h"
#include "qzobjhelp.h"
#include "qzpropacc.h"
#include "qzref.h"

namespace {

const char* const kStreams[] = {"_QZObject", "_QZContents", "\x03QZPROJ_SplashScreen"};

struct Started {
  IQzNameService* names = nullptr;
  std::map<std::string, std::string> good;  // the good project's root streams
  size_t baseline = 0;

  Started() {
    // Questions nobody answers end as Cancel.
    QzDriverSetFailureHandler([](const std::string&, void*) {}, nullptr);
    CQZOBJECTDLL* module = QzGetModule();
    QZ_FUZZ_CHECK(module && module->m_pIObjectDll && module->m_pIObjectDll->INITIALIZE(0) == 1);
    names = module->m_pNameService;
    IQzObject* app = nullptr;
    QZ_FUZZ_CHECK(names && names->NEWAPPLICATION(&app));
    std::string path = qzfuzz::ScratchDir() + "/good.qzj";
    IQzObject* project = Derive(1014);
    QzRef<IQzProject> part = PartOf(project);
    QZ_FUZZ_CHECK(part->NEW(0x80, 0));
    IQzObject* outer = Derive(1013);
    SETPROPSTRVAL(outer, WORD(0), "Outer");
    QZ_FUZZ_CHECK(ADDCONTENTITEM(project, outer, 0xFFFF));
    IQzObject* inner = Derive(1013);
    SETPROPSTRVAL(inner, WORD(2), "text");
    QZ_FUZZ_CHECK(ADDCONTENTITEM(outer, inner, 0xFFFF));
    inner->RELEASE();
    outer->RELEASE();
    QZ_FUZZ_CHECK(part->SAVEAS(0x10, path.c_str()));
    WORD answer = 0;
    part->CLOSE(0, &answer);
    part.Reset();
    project->RELEASE();
    QzRef<IStorage> root;
    QZ_FUZZ_CHECK(SUCCEEDED(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                           root.Put())));
    for (const char* name : kStreams) {
      QzRef<IStream> s;
      if (FAILED(root->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.Put()))) continue;
      char buffer[4096];
      ULONG read = 0;
      std::string& bytes = good[name];
      while (SUCCEEDED(s->Read(buffer, sizeof buffer, &read)) && read) bytes.append(buffer, read);
    }
    baseline = CQZOBJECT::LiveCount();
    // The library ends with the run: what it holds goes with it.
    std::atexit([] {
      CQZOBJECTDLL* module = QzGetModule();
      if (module && module->m_pNameService) module->m_pNameService->FREEAPPLICATION(0);
      if (module && module->m_pIObjectDll) module->m_pIObjectDll->TERMINATE();
    });
  }

  IQzObject* Derive(WORD classId) {
    IQzObject* prototype = nullptr;
    IQzObject* made = nullptr;
    tagQZCREATECONTEXT context{};
    QZ_FUZZ_CHECK(names->GETBUILTIN(QzNameOrId(classId), &prototype) && prototype &&
                  prototype->DERIVE(&context, &made) && made);
    return made;
  }
  static QzRef<IQzProject> PartOf(IQzObject* project) {
    QzRef<IQzProject> part;
    QZ_FUZZ_CHECK(project->QUERYINTERFACE(IID_IQzProject, part.PutVoid()) == S_OK && part);
    return part;
  }
};

Started& Services() {
  static Started* started = new Started();  // kept for the whole run
  return *started;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Started& s = Services();
  std::string path = qzfuzz::ScratchDir() + "/input.qzj";
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  unsigned kind = data[0] % 4;
  if (kind == 0) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << rest;
  } else {
    QzRef<IStorage> root;
    QZ_FUZZ_CHECK(SUCCEEDED(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                             root.Put())));
    for (const char* name : kStreams) {
      bool fuzzed = std::strcmp(name, kStreams[kind - 1]) == 0;
      auto it = s.good.find(name);
      if (!fuzzed && it == s.good.end()) continue;
      const std::string& bytes = fuzzed ? rest : it->second;
      QzRef<IStream> stream;
      QZ_FUZZ_CHECK(SUCCEEDED(root->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                                 stream.Put())));
      stream->Write(bytes.data(), ULONG(bytes.size()), nullptr);
    }
    QZ_FUZZ_CHECK(SUCCEEDED(root->Commit(0)));
  }
  const std::string before = FileBytes(path);
  IQzObject* project = s.Derive(1014);
  {
    QzRef<IQzProject> part = Started::PartOf(project);
    EH_StackReset();
    if (part->OPEN(0x10 | 0x80, path.c_str())) {
      WORD answer = 0;
      QZ_FUZZ_CHECK(part->CLOSE(0, &answer));
    } else {
      EH_RECORD last;
      int n = EH_GetNumErrors();
      QZ_FUZZ_CHECK(n > 0 && QzEhGetRecord(UINT(n - 1), &last) && last.code == 7002);
      QZ_FUZZ_CHECK(project->ITEMGETCOUNT(QZKIND_CONTENT) == 0);
    }
  }
  project->RELEASE();
  EH_StackReset();
  QZ_FUZZ_CHECK(CQZOBJECT::LiveCount() == s.baseline);
  QZ_FUZZ_CHECK(FileBytes(path) == before);
  return 0;
}
