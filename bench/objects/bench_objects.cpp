// Saving and loading object trees, against baselines measured in the same
// run:
//   (a) save with commit of a root storage object with N stream contents,
//       against writing the same bytes as one plain stream of the engine
//       (aim: within 3x);
//   (b) load, against reading those bytes as one plain stream plus making
//       the same tree in memory by COPY of the saved one (aim: within 1.5x);
//   (c) load time per object at 100,000 objects over that at 1,000
//       (aim: within 1.5x).
// Each content derives from one prototype and holds 20 values of its own
// (I2, I4, R8, BOOL, short BSTRs). QZ_BENCH_OBJECTS sets N of (a) and (b)
// (default 10,000) and the large tree of (c) (default 100,000); the trees
// of (c) hold their objects in groups of 1,000. QZ_BENCH_REPS sets the
// repetitions (default 5).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "made_objects.h"
#include "qzbench.h"
#include "qzgenservice.h"
#include "qzmemberdata.h"
#include "qznameservice.h"
#include "qzobjdll.h"
#include "qzobject.h"
#include "qzpersist.h"
#include "qzpropacc.h"
#include "qzstdobj.h"
#include "win32.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench_objects: %s failed\n", what);
    std::exit(1);
  }
}

class Item : public CQZSTDOBJECT {
 public:
  Item(DWORD flags, DWORD childFlags, IUnknown** unknown) : CQZSTDOBJECT(nullptr, unknown, flags), child_(childFlags) {}
  static IQzObject* Make(DWORD flags, DWORD childFlags) { return fakes::NewObject<Item>(flags, childFlags); }
  BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) override {
    *object = Make(child_, child_);
    return *object ? TRUE : FALSE;
  }

 private:
  DWORD child_;
};

IQzObject* g_folder = nullptr;
IQzObject* g_group = nullptr;
// A prototype keeps at most 65,535 derived objects: large trees draw on
// several, each with the same members.
std::vector<IQzObject*> g_items;
constexpr size_t kPerPrototype = 50000;
constexpr size_t kPerGroup = 1000;
constexpr int kValues = 20;

void AddDef(IQzObject* o, LONG id, const char* name, VARTYPE vt) {
  tagQZPROPDEF d = fakes::TypedPropDef(id, name, vt);
  Check(o->ITEMADD(QZKIND_PROPERTY, 0xFFFF, QzMemberDef(&d), nullptr), "ITEMADD");
}

void Start() {
  IQzNameService* names = fakes::StartObjectServices();
  g_items.resize(3);
  for (auto [proto, name, childFlags] : {std::make_tuple(&g_folder, "Folder", DWORD(QZOF_OWNSTORAGE)),
                                         std::make_tuple(&g_group, "Group", DWORD(0)),
                                         std::make_tuple(&g_items[0], "Item", DWORD(0)),
                                         std::make_tuple(&g_items[1], "Item1", DWORD(0)),
                                         std::make_tuple(&g_items[2], "Item2", DWORD(0))}) {
    *proto = Item::Make(QZOF_BUILTIN, childFlags);
    for (const fakes::PropertyDef& p : fakes::kStockProperties) AddDef(*proto, p.id, p.name, p.vt);
    SETOBJECTNAME(*proto, name);
    names->ADDBUILTIN(*proto);
  }
  const VARTYPE types[] = {VT_I2, VT_I4, VT_R8, VT_BOOL, VT_BSTR};
  for (IQzObject* item : g_items)
    for (int i = 0; i < kValues; ++i) AddDef(item, 0x20000001 + i, ("V" + std::to_string(i)).c_str(), types[i % 5]);
}

IQzObject* Derive(IQzObject* prototype, const char* name) {
  tagQZCREATECONTEXT context{};
  context.flags = QZCREATE_NAMED;
  IQzObject* made = nullptr;
  Check(prototype->DERIVE(&context, &made) && made, "DERIVE");
  if (name) SETPROPSTRVAL(made, WORD(0), name);
  return made;
}

void AddContent(IQzObject* container, IQzObject* content) {
  tagQZCONTENTVALUE v{};
  v.pObject = content;
  Check(container->ITEMADD(QZKIND_CONTENT, 0xFFFF, nullptr, QzMember(&v)), "add");
  content->RELEASE();
}

// n contents of the root; grouped: in stream groups of 1,000 (a table
// holds at most 65,535 entries).
IQzObject* Tree(size_t n, bool grouped = false) {
  IQzObject* root = Derive(g_folder, "Root");
  root->SETFLAG(QZOF_NONUNIQUENAMES, TRUE);  // names are made unique by hand
  IQzObject* group = nullptr;
  for (size_t k = 0; k < n; ++k) {
    if (grouped && k % kPerGroup == 0) {
      group = Derive(g_group, ("G" + std::to_string(k / kPerGroup)).c_str());
      group->SETFLAG(QZOF_NONUNIQUENAMES, TRUE);
      AddContent(root, group);
    }
    std::string name = "I" + std::to_string(k);
    IQzObject* item = Derive(g_items[k / kPerPrototype], name.c_str());
    for (int i = 0; i < kValues; ++i) {
      QzMemberId id(0x20000001 + i);
      switch (i % 5) {
        case 0: SETPROPI2VAL(item, id, SHORT(k + i)); break;
        case 1: SETPROPI4VAL(item, id, LONG(k * i)); break;
        case 2: {
          tagQZPROPDATA v;
          INITQZPROPDATA(&v);
          v.var.vt = VT_R8;
          v.var.dblVal = double(k) / 3;
          item->ITEMSET(QZKIND_PROPERTY, id, QzMember(&v));
          break;
        }
        case 3: SETPROPI2VAL(item, id, SHORT(-(k & 1))); break;
        default: SETPROPSTRVAL(item, id, "text"); break;
      }
    }
    AddContent(grouped ? group : root, item);
  }
  return root;
}

IPersistStorage* Part(IQzObject* o) {
  IPersistStorage* p = nullptr;
  Check(SUCCEEDED(o->QUERYINTERFACE(IID_IPersistStorage, reinterpret_cast<void**>(&p))), "IPersistStorage");
  return p;
}

IStorage* NewFile() {
  IStorage* s = nullptr;
  Check(SUCCEEDED(StgCreateDocfile(nullptr, QZSTGM_TEMPORARY, 0, &s)), "StgCreateDocfile");
  return s;
}

// A tree saved into a temporary file, kept for the loads.
struct Saved {
  IStorage* file = nullptr;
  std::vector<BYTE> bytes;  // its "_QZObject" and "_QZContents", one after the other
};

Saved SaveTree(size_t n, bool grouped = false) {
  Saved s;
  IQzObject* root = Tree(n, grouped);
  s.file = NewFile();
  IPersistStorage* p = Part(root);
  Check(SUCCEEDED(p->Save(s.file, FALSE)) && SUCCEEDED(s.file->Commit(0)), "save");
  p->Release();
  root->RELEASE();
  for (const char* name : {QZSTREAM_OBJECT, QZSTREAM_CONTENTS}) {
    IStream* st = nullptr;
    Check(SUCCEEDED(s.file->OpenStream(name, nullptr, QZSTGM_OPENREAD, 0, &st)), "OpenStream");
    BYTE buf[65536];
    ULONG got = 0;
    while (SUCCEEDED(st->Read(buf, sizeof buf, &got)) && got) s.bytes.insert(s.bytes.end(), buf, buf + got);
    st->Release();
  }
  return s;
}

// The fastest single iteration of each benchmark, in seconds of wall time
// and of the process's processor time: a busy spell of the machine only
// ever lengthens an iteration, so the fastest one is closest to the work
// itself, on both sides of a ratio. (A save waits for the disk, which
// processor time leaves out.)
std::map<std::string, double> g_fastest, g_fastestCpu;

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

class Lap {
 public:
  explicit Lap(const char* name) : name_(name), start_(std::chrono::steady_clock::now()), cpu_(CpuSeconds()) {}
  void done() {
    Keep(g_fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count());
    Keep(g_fastestCpu, CpuSeconds() - cpu_);
  }

 private:
  void Keep(std::map<std::string, double>& m, double s) {
    auto [it, fresh] = m.emplace(name_, s);
    if (!fresh) it->second = std::min(it->second, s);
  }
  const char* name_;
  std::chrono::steady_clock::time_point start_;
  double cpu_;
};

void SaveWithCommit(benchmark::State& state, const char* name, size_t n) {
  IQzObject* root = Tree(n);
  for (auto _ : state) {
    Lap lap(name);
    IStorage* file = NewFile();
    IPersistStorage* p = Part(root);
    Check(SUCCEEDED(p->Save(file, FALSE)) && SUCCEEDED(file->Commit(0)), "save");
    p->Release();
    file->Release();
    lap.done();
  }
  root->RELEASE();
}

void PlainStream(benchmark::State& state, const char* name, const std::vector<BYTE>& bytes) {
  for (auto _ : state) {
    Lap lap(name);
    IStorage* file = NewFile();
    IStream* s = nullptr;
    Check(SUCCEEDED(file->CreateStream("Plain", QZSTGM_NEW, 0, 0, &s)), "CreateStream");
    ULONG put = 0;
    Check(SUCCEEDED(s->Write(bytes.data(), ULONG(bytes.size()), &put)), "Write");
    s->Release();
    Check(SUCCEEDED(file->Commit(0)), "Commit");
    file->Release();
    lap.done();
  }
}

void Load(benchmark::State& state, const char* name, IStorage* file) {
  for (auto _ : state) {
    Lap lap(name);
    IQzObject* root = Derive(g_folder, nullptr);
    IPersistStorage* p = Part(root);
    Check(SUCCEEDED(p->Load(file)), "load");
    p->HandsOffStorage();
    p->Release();
    lap.done();
    state.PauseTiming();
    root->RELEASE();
    state.ResumeTiming();
  }
}

void ReadPlain(benchmark::State& state, const char* name, IStorage* file, const std::vector<BYTE>& bytes) {
  IStream* w = nullptr;
  file->DestroyElement("Plain");
  Check(SUCCEEDED(file->CreateStream("Plain", QZSTGM_NEW, 0, 0, &w)), "CreateStream");
  ULONG put = 0;
  w->Write(bytes.data(), ULONG(bytes.size()), &put);
  w->Release();
  std::vector<BYTE> buf(bytes.size());
  for (auto _ : state) {
    Lap lap(name);
    IStream* s = nullptr;
    Check(SUCCEEDED(file->OpenStream("Plain", nullptr, QZSTGM_OPENREAD, 0, &s)), "OpenStream");
    ULONG got = 0;
    s->Read(buf.data(), ULONG(buf.size()), &got);
    s->Release();
    benchmark::DoNotOptimize(buf.data());
    lap.done();
  }
}

void CopyTree(benchmark::State& state, const char* name, size_t n) {
  IQzObject* root = Tree(n);
  for (auto _ : state) {
    Lap lap(name);
    tagQZCREATECONTEXT context{};
    context.flags = QZCREATE_NAMED;
    IQzObject* copy = nullptr;
    Check(root->COPY(&context, &copy) && copy, "COPY");
    lap.done();
    state.PauseTiming();
    copy->RELEASE();
    state.ResumeTiming();
  }
  root->RELEASE();
}

}  // namespace

int main(int argc, char** argv) {
  qzbench::InitializeInterleaved(argc, argv);
  Start();
  const size_t large = qzbench::EnvSize("QZ_BENCH_OBJECTS", 100000);
  const size_t medium = std::min<size_t>(large, 10000);
  const size_t small = std::min<size_t>(large, 1000);
  Saved mid = SaveTree(medium);
  Saved few = SaveTree(small, true);
  Saved many = SaveTree(large, true);
  // Each figure is the fastest single iteration of all repetitions.
  auto reg = [](const std::string& name, auto fn) {
    benchmark::RegisterBenchmark(name.c_str(), fn)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.2)
        ->Repetitions(qzbench::Repetitions())
        ->ReportAggregatesOnly(false);
  };
  reg("Save/tree", [&](benchmark::State& s) { SaveWithCommit(s, "Save/tree", medium); });
  reg("Save/plain", [&](benchmark::State& s) { PlainStream(s, "Save/plain", mid.bytes); });
  reg("Load/tree", [&](benchmark::State& s) { Load(s, "Load/tree", mid.file); });
  reg("Load/plain", [&](benchmark::State& s) { ReadPlain(s, "Load/plain", mid.file, mid.bytes); });
  reg("Load/copy", [&](benchmark::State& s) { CopyTree(s, "Load/copy", medium); });
  reg("Load/small", [&](benchmark::State& s) { Load(s, "Load/small", few.file); });
  reg("Load/large", [&](benchmark::State& s) { Load(s, "Load/large", many.file); });
  qzbench::RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  auto t = [](const char* name) {
    auto it = g_fastest.find(name);
    return it != g_fastest.end() ? it->second : 0.0;
  };
  auto cpu = [](const char* name) {
    auto it = g_fastestCpu.find(name);
    return it != g_fastestCpu.end() ? it->second : 0.0;
  };
  auto ratio = [&](double a, double b) { return b > 0 ? a / b : 0.0; };
  double largeLoad = t("Load/large");
  std::printf("\nfastest iterations (ms):");
  for (const auto& [name, seconds] : g_fastest) std::printf(" %s %.2f", name.c_str(), seconds * 1e3);
  std::printf("\n%zu objects with %d values each\n", medium, kValues);
  std::printf("(a) save with commit / one plain stream of the same bytes (aim: within 3x):   %.2fx\n",
              ratio(t("Save/tree"), t("Save/plain")));
  std::printf("(a) the same in processor time (the disk's waits left out):                %.2fx\n",
              ratio(cpu("Save/tree"), cpu("Save/plain")));
  std::printf("(b) load / plain read + COPY of the tree (aim: within 1.5x):                 %.2fx\n",
              ratio(t("Load/tree"), t("Load/plain") + t("Load/copy")));
  std::printf("(c) load per object, %zu objects / %zu objects (aim: within 1.5x):       %.2fx\n", large, small,
              ratio(largeLoad / double(large), t("Load/small") / double(small)));
  for (Saved* s : {&mid, &few, &many}) s->file->Release();
  benchmark::Shutdown();
  return 0;
}
