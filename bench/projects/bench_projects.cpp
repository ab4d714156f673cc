// Opening and saving projects of 1,000, 10,000 and 100,000 objects, against
// baselines measured in the same run:
//   OPEN (through ACTIVATE) against reading the file's streams whole
//   through the engine, and SAVEAS against writing the same bytes as plain
//   streams; each per object and as a ratio to its baseline;
//   the per-object cost of OPEN and of SAVEAS at the largest size over that
//   at 1,000 objects (aim: within 1.5x: no step grows with the square of
//   the count).
// The objects are plain standard objects with a few values, in groups of
// 1,000. QZ_BENCH_PROJECTS sets the largest size (default 100,000).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "made_objects.h"
#include "qzbench.h"
#include "qzeh.h"
#include "qzmemberdata.h"
#include "qzobjdll.h"
#include "qzobjectapp.h"
#include "qzobjhelp.h"
#include "qzpropacc.h"
#include "qzref.h"
#include "qzstdobj.h"
#include "win32.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench_projects: %s failed\n", what);
    EH_RECORD r;
    for (UINT i = 0; QzEhGetRecord(i, &r); ++i) std::fprintf(stderr, "  %u %s\n", unsigned(r.code), r.message);
    std::exit(1);
  }
}

class Item : public CQZSTDOBJECT {
 public:
  Item(DWORD flags, IUnknown** unknown) : CQZSTDOBJECT(nullptr, unknown, flags) {}
  static IQzObject* Make(DWORD flags) { return fakes::NewObject<Item>(flags); }
  BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) override {
    *object = Make(0);
    return *object ? TRUE : FALSE;
  }
};

constexpr size_t kPerPrototype = 50000;  // a prototype keeps at most 65,535 derived objects
constexpr size_t kPerGroup = 1000;
IQzNameService* g_names = nullptr;
IQzObject* g_group = nullptr;
std::vector<IQzObject*> g_items;
std::string g_dir;

void AddDef(IQzObject* o, LONG id, const char* name, VARTYPE vt) {
  tagQZPROPDEF d = fakes::TypedPropDef(id, name, vt);
  Check(o->ITEMADD(QZKIND_PROPERTY, 0xFFFF, QzMemberDef(&d), nullptr), "ITEMADD");
}

void Start() {
  CQZOBJECTDLL* module = QzGetModule();
  Check(module && module->m_pIObjectDll && module->m_pIObjectDll->INITIALIZE(0) == 1, "INITIALIZE");
  g_names = module->m_pNameService;
  IQzObject* app = nullptr;
  Check(g_names && g_names->NEWAPPLICATION(&app), "NEWAPPLICATION");
  g_group = Item::Make(QZOF_BUILTIN);
  for (const fakes::PropertyDef& p : fakes::kStockProperties) AddDef(g_group, p.id, p.name, p.vt);
  SETOBJECTNAME(g_group, "Group");
  g_names->ADDBUILTIN(g_group);
  for (int k = 0; k < 3; ++k) {
    IQzObject* item = Item::Make(QZOF_BUILTIN);
    for (const fakes::PropertyDef& p : fakes::kStockProperties) AddDef(item, p.id, p.name, p.vt);
    AddDef(item, 0x20000001, "Count", VT_I4);
    AddDef(item, 0x20000002, "Label", VT_BSTR);
    AddDef(item, 0x20000003, "Ratio", VT_R8);
    SETOBJECTNAME(item, ("Item" + std::to_string(k)).c_str());
    g_names->ADDBUILTIN(item);
    g_items.push_back(item);
  }
  g_dir = qzbench::ScratchDir("projects");
}

IQzObject* Derive(IQzObject* prototype, const std::string& name) {
  tagQZCREATECONTEXT context{};
  context.flags = QZCREATE_NAMED;
  IQzObject* made = nullptr;
  Check(prototype->DERIVE(&context, &made) && made, "DERIVE");
  SETPROPSTRVAL(made, WORD(0), name.c_str());
  return made;
}

void AddContent(IQzObject* container, IQzObject* content) {
  Check(ADDCONTENTITEM(container, content, 0xFFFF), "add");
  content->RELEASE();
}

IQzObject* NewProjectObject() {
  IQzObject* prototype = nullptr;
  Check(g_names->GETBUILTIN(QzNameOrId(WORD(1014)), &prototype) && prototype, "the project class");
  return Derive(prototype, "P");
}

QzRef<IQzProject> PartOf(IQzObject* project) {
  QzRef<IQzProject> part;
  Check(project->QUERYINTERFACE(IID_IQzProject, part.PutVoid()) == S_OK && part, "IQzProject");
  return part;
}

// A new project with n items in groups, saved at path; the project stays open.
IQzObject* MakeProject(size_t n, const std::string& path) {
  IQzObject* project = NewProjectObject();
  QzRef<IQzProject> part = PartOf(project);
  Check(part->NEW(0, 0), "NEW");
  IQzObject* group = nullptr;
  for (size_t k = 0; k < n; ++k) {
    if (k % kPerGroup == 0) {
      group = Derive(g_group, "G" + std::to_string(k / kPerGroup));
      group->SETFLAG(QZOF_NONUNIQUENAMES, TRUE);  // names are unique by construction
      AddContent(project, group);
    }
    IQzObject* item = Derive(g_items[k / kPerPrototype], "I" + std::to_string(k));
    SETPROPI4VAL(item, QzMemberId(0x20000001), LONG(k));
    SETPROPSTRVAL(item, QzMemberId(0x20000002), "label");
    AddContent(group, item);
  }
  Check(part->SAVEAS(0x10, path.c_str()), "SAVEAS");
  return project;
}

void Close(IQzObject* project) {
  WORD answer = 0;
  PartOf(project)->CLOSE(0, &answer);
  project->RELEASE();
}

// Every stream of a file read whole.
size_t ReadStreams(IStorage* storage, std::vector<BYTE>& buffer) {
  size_t total = 0;
  QzRef<IEnumSTATSTG> items;
  Check(SUCCEEDED(storage->EnumElements(0, nullptr, 0, items.Put())), "EnumElements");
  STATSTG st;
  ULONG got = 0;
  while (items->Next(1, &st, &got) == S_OK && got == 1) {
    if (st.type == STGTY_STREAM) {
      QzRef<IStream> s;
      Check(SUCCEEDED(storage->OpenStream(st.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.Put())),
            "OpenStream");
      buffer.resize(size_t(st.cbSize.QuadPart));
      ULONG read = 0;
      s->Read(buffer.data(), ULONG(buffer.size()), &read);
      total += read;
    } else {
      QzRef<IStorage> sub;
      if (SUCCEEDED(storage->OpenStorage(st.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                         sub.Put())))
        total += ReadStreams(sub.Get(), buffer);
    }
    CoTaskMemFree(st.pwcsName);
  }
  return total;
}

// The root's streams of a file, by name.
std::map<std::string, std::vector<BYTE>> RootStreams(const std::string& path) {
  std::map<std::string, std::vector<BYTE>> out;
  QzRef<IStorage> root;
  Check(SUCCEEDED(StgOpenStorage(path.c_str(), nullptr, STGM_TRANSACTED | STGM_READ | STGM_SHARE_DENY_NONE, nullptr,
                                 0, root.Put())),
        "StgOpenStorage");
  QzRef<IEnumSTATSTG> items;
  root->EnumElements(0, nullptr, 0, items.Put());
  STATSTG st;
  ULONG got = 0;
  while (items && items->Next(1, &st, &got) == S_OK && got == 1) {
    QzRef<IStream> s;
    if (st.type == STGTY_STREAM &&
        SUCCEEDED(root->OpenStream(st.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.Put()))) {
      std::vector<BYTE>& bytes = out[st.pwcsName];
      bytes.resize(size_t(st.cbSize.QuadPart));
      ULONG read = 0;
      s->Read(bytes.data(), ULONG(bytes.size()), &read);
    }
    CoTaskMemFree(st.pwcsName);
  }
  return out;
}

void Open(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    IQzObject* project = NewProjectObject();
    Check(PartOf(project)->OPEN(0x10, path.c_str()), "OPEN");
    state.PauseTiming();
    Close(project);
    state.ResumeTiming();
  }
}

void ReadPlain(benchmark::State& state, const std::string& path) {
  std::vector<BYTE> buffer;
  for (auto _ : state) {
    QzRef<IStorage> root;
    Check(SUCCEEDED(StgOpenStorage(path.c_str(), nullptr, 0x00010020, nullptr, 0, root.Put())), "StgOpenStorage");
    benchmark::DoNotOptimize(ReadStreams(root.Get(), buffer));
  }
}

// The project is opened for each run (a prototype keeps at most 65,535
// derived objects, so the large trees are not all kept at once) and saved
// in turn as "-b" and "-c".
void SaveAs(benchmark::State& state, const std::string& path, const std::string& stem) {
  IQzObject* project = NewProjectObject();
  QzRef<IQzProject> part = PartOf(project);
  Check(part->OPEN(0x10 | 0x80, path.c_str()), "OPEN for saving");
  int round = 0;
  for (auto _ : state) {
    std::string to = stem + (round++ % 2 ? "-b.qzj" : "-c.qzj");
    Check(part->SAVEAS(0x10, to.c_str()), "SAVEAS");
  }
  part.Reset();
  Close(project);
}

void WritePlain(benchmark::State& state, const std::map<std::string, std::vector<BYTE>>& streams,
                const std::string& path) {
  for (auto _ : state) {
    QzRef<IStorage> root;
    Check(SUCCEEDED(StgCreateDocfile(path.c_str(), 0x00011022, 0, root.Put())), "StgCreateDocfile");
    for (const auto& [name, bytes] : streams) {
      QzRef<IStream> s;
      Check(SUCCEEDED(root->CreateStream(name.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                         s.Put())),
            "CreateStream");
      ULONG put = 0;
      s->Write(bytes.data(), ULONG(bytes.size()), &put);
    }
    Check(SUCCEEDED(root->Commit(0)), "Commit");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Start();
  const size_t largest = qzbench::EnvSize("QZ_BENCH_PROJECTS", 100000);
  std::vector<size_t> sizes;
  for (size_t n : {size_t(1000), size_t(10000), size_t(100000)})
    if (n <= largest) sizes.push_back(n);
  if (sizes.empty() || sizes.back() != largest) sizes.push_back(largest);
  struct Size {
    size_t n;
    std::string path;
    std::map<std::string, std::vector<BYTE>> streams;
  };
  std::vector<Size> runs;
  for (size_t n : sizes) {
    std::string stem = g_dir + "/p" + std::to_string(n);
    Close(MakeProject(n, stem + ".qzj"));
    runs.push_back(Size{n, stem + ".qzj", RootStreams(stem + ".qzj")});
  }
  for (Size& s : runs) {
    std::string n = std::to_string(s.n);
    std::string stem = g_dir + "/p" + n;
    auto reg = [](const std::string& name, auto fn) {
      benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMillisecond)->MinTime(0.2);
    };
    reg("Open/" + n, [&s](benchmark::State& st) { Open(st, s.path); });
    reg("ReadPlain/" + n, [&s](benchmark::State& st) { ReadPlain(st, s.path); });
    reg("SaveAs/" + n, [&s, stem](benchmark::State& st) { SaveAs(st, s.path, stem); });
    reg("WritePlain/" + n, [&s, stem](benchmark::State& st) { WritePlain(st, s.streams, stem + "-plain.qzj"); });
  }
  qzbench::RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  auto& t = rep.times;
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("\n");
  for (const Size& s : runs) {
    std::string n = std::to_string(s.n);
    double open = t["Open/" + n], save = t["SaveAs/" + n];
    std::printf("%7zu objects: OPEN per object %.3f us (%.2fx the plain read), SAVEAS per object %.3f us "
                "(%.2fx the plain write)\n",
                s.n, 1000.0 * open / double(s.n), ratio(open, t["ReadPlain/" + n]), 1000.0 * save / double(s.n),
                ratio(save, t["WritePlain/" + n]));
  }
  const Size& first = runs.front();
  const Size& last = runs.back();
  auto per = [&](const char* what, const Size& s) { return t[what + std::string("/") + std::to_string(s.n)] / s.n; };
  std::printf("OPEN per object, %zu objects / %zu objects (aim: within 1.5x):   %.2fx\n", last.n, first.n,
              ratio(per("Open", last), per("Open", first)));
  std::printf("SAVEAS per object, %zu objects / %zu objects (aim: within 1.5x): %.2fx\n", last.n, first.n,
              ratio(per("SaveAs", last), per("SaveAs", first)));
  for (IQzObject* item : g_items) item->RELEASE();
  g_group->RELEASE();
  g_names->FREEAPPLICATION(0);
  QzGetModule()->m_pIObjectDll->TERMINATE();
  benchmark::Shutdown();
  return 0;
}
