// Compound files against plain files holding the same bytes, measured in
// the same run; each figure is printed as a ratio to its baseline.
//   (a) one large stream written, committed, reopened and read sequentially,
//       also against libgsf's compound-file writer and reader
//   (b) 10,000 streams of 100 bytes to 64 KiB in nested storages
//   (c) opening a large file and reading one small stream
// QZ_BENCH_MB sets the size of (a) (default 256). Each variant of (a) runs
// QZ_BENCH_REPS times (default 5), the variants interleaved, and the ratios
// use the fastest run of each: on a busy machine that is the run least
// disturbed by others.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gsf/gsf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qzbench.h"
#include "win32.h"

namespace {

// The path is made once, on first use, and kept in a static, so every benchmark and the cleanup at
// the end of main work in the same scratch directory.
std::string Dir() {
  static const std::string d = qzbench::ScratchDir("storage");
  return d;
}

// The setting counts MiB and the shift turns it into bytes: 256 gives 268,435,456. The result is a
// whole multiple of the 1 MiB chunk, so the loops that add chunk.size() per step stop exactly at
// this size.
size_t BigBytes() {
  const char* mb = std::getenv("QZ_BENCH_MB");
  return size_t(mb ? std::atoi(mb) : 256) << 20;
}

// 1 MiB of one repeated byte. The variants of (a) write from this buffer and later read back into
// it, which leaves its contents the same because the file holds nothing else.
std::vector<char> Chunk() { return std::vector<char>(1 << 20, 'q'); }

// "d7", "s42": element names (built by appending, which GCC 12 does not
// misreport as an overlapping copy the way it does "d" + to_string()).
std::string Numbered(const char* prefix, int i) {
  std::string s(prefix);
  s += std::to_string(i);
  return s;
}

// Spreads the sizes over 100 to 65,535 bytes without randomness, so the plain and compound
// variants write the same set. Index 0 gives 100, 1 gives 8,019, and 9 wraps: 71,271 % 65,436 =
// 5,835, plus 100 is 5,935. The top value stays below the 64 KiB buffers that the callers write
// from, and the largest index, 9,999, does not overflow the int product.
size_t SmallSize(int i) { return 100 + size_t(i * 7919) % (64 * 1024 - 100); }

// Unlike assert, this evaluates its condition in every build, so calls with side effects can stand
// inside it. A failure exits at once and main's removal of the scratch directory is not reached.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench_storage: %s failed\n", what);
    std::exit(1);
  }
}

// Freeing the blocks of the last run's file is left out of every variant's
// time: each would pay it in another place (truncating open, rename).
void Drop(benchmark::State& state, const std::string& path) {
  state.PauseTiming();
  unlink(path.c_str());
  state.ResumeTiming();
}

// (a) ---------------------------------------------------------------------
void BigPlain(benchmark::State& state) {
  auto chunk = Chunk();
  std::string path = Dir() + "/big.raw";
  for (auto _ : state) {
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0666);
    for (size_t done = 0; done < BigBytes(); done += chunk.size()) Check(write(fd, chunk.data(), chunk.size()) > 0, "write");
    // Puts the cost of reaching the disk inside the measured time. It does not empty the page
    // cache, so the read below may still be served from memory.
    fdatasync(fd);
    close(fd);
    fd = open(path.c_str(), O_RDONLY);
    while (read(fd, chunk.data(), chunk.size()) > 0) {
    }
    close(fd);
    Drop(state, path);
  }
}

void BigDocfile(benchmark::State& state) {
  auto chunk = Chunk();
  std::string path = Dir() + "/big.stg";
  for (auto _ : state) {
    IStorage* root = nullptr;
    // In transacted mode nothing written below the root is kept until the root's Commit; releasing
    // the root without it would discard the stream.
    Check(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED, 0,
                           &root) == S_OK,
          "create");
    IStream* s = nullptr;
    Check(root->CreateStream("Big", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s) == S_OK, "stream");
    ULONG n;
    for (size_t done = 0; done < BigBytes(); done += chunk.size()) s->Write(chunk.data(), ULONG(chunk.size()), &n);
    // The stream is let go before the commit, and the root after it, so the file is closed when it
    // is opened again for reading.
    s->Release();
    Check(root->Commit(STGC_DEFAULT) == S_OK, "commit");
    root->Release();
    Check(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root) == S_OK, "open");
    // Compound-file streams have to be opened with exclusive sharing, even for reading; the
    // deny-write mode is for the root only.
    Check(root->OpenStream("Big", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s) == S_OK, "open stream");
    // The end of the stream can show as a status other than S_OK or as S_OK with zero bytes, so
    // both are tested.
    while (s->Read(chunk.data(), ULONG(chunk.size()), &n) == S_OK && n > 0) {
    }
    s->Release();
    root->Release();
    Drop(state, path);
  }
}

// The same workload through libgsf. It does not sync what it writes, so the
// file is synced once it is closed: every variant of (a) ends with its bytes
// on disk before it reads them back.
void BigGsf(benchmark::State& state) {
  auto chunk = Chunk();
  std::string path = Dir() + "/big.gsf";
  for (auto _ : state) {
    GError* err = nullptr;
    GsfOutput* sink = gsf_output_stdio_new(path.c_str(), &err);
    Check(sink != nullptr, "gsf create");
    GsfOutfile* out = gsf_outfile_msole_new(sink);
    GsfOutput* s = gsf_outfile_new_child(out, "Big", FALSE);
    for (size_t done = 0; done < BigBytes(); done += chunk.size())
      Check(gsf_output_write(s, chunk.size(), reinterpret_cast<const guint8*>(chunk.data())), "gsf write");
    // The stream is closed before its container, which completes the compound file's directory and
    // allocation tables as it closes; only then is the file whole.
    Check(gsf_output_close(s), "gsf close stream");
    g_object_unref(s);
    Check(gsf_output_close(GSF_OUTPUT(out)), "gsf close");
    g_object_unref(out);
    g_object_unref(sink);
    // A new descriptor is enough here, as fdatasync flushes the file's dirty pages whichever
    // descriptor wrote them.
    int fd = open(path.c_str(), O_RDONLY);
    fdatasync(fd);
    close(fd);

    GsfInput* file = gsf_input_stdio_new(path.c_str(), &err);
    Check(file != nullptr, "gsf open");
    GsfInfile* in = gsf_infile_msole_new(file, &err);
    Check(in != nullptr, "gsf open storage");
    GsfInput* r = gsf_infile_child_by_name(in, "Big");
    Check(r != nullptr, "gsf open stream");
    for (gsf_off_t left = gsf_input_remaining(r); left > 0;) {
      // gsf_input_read returns null when asked for more than is left, so the last request is cut
      // to the remainder.
      size_t n = size_t(std::min<gsf_off_t>(left, gsf_off_t(chunk.size())));
      Check(gsf_input_read(r, n, reinterpret_cast<guint8*>(chunk.data())) != nullptr, "gsf read");
      left -= gsf_off_t(n);
    }
    g_object_unref(r);
    g_object_unref(in);
    g_object_unref(file);
    Drop(state, path);
  }
}

// (b) ---------------------------------------------------------------------
constexpr int kStorages = 100, kPerStorage = 100;

void ManyPlain(benchmark::State& state) {
  std::vector<char> buf(64 * 1024, 'm');
  for (auto _ : state) {
    std::string root = Dir() + "/many";
    std::filesystem::remove_all(root);
    mkdir(root.c_str(), 0777);
    for (int d = 0; d < kStorages; ++d) {
      std::string dir = root + "/d" + std::to_string(d);
      mkdir(dir.c_str(), 0777);
      for (int i = 0; i < kPerStorage; ++i) {
        int fd = open((dir + "/s" + std::to_string(i)).c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0666);
        // The running index d * 100 + i goes from 0 to 9,999 and picks the size: file 42 in
        // directory 3 is index 342, which gives 25,522 bytes. ManyDocfile uses the same formula,
        // so the two write equal amounts.
        Check(write(fd, buf.data(), SmallSize(d * kPerStorage + i)) > 0, "write");
        close(fd);
      }
    }
    // One flush for the whole tree, as the counterpart of the single Commit in ManyDocfile. It
    // covers the whole system, so other programs' unwritten data can add to this time.
    sync();
    for (int d = 0; d < kStorages; ++d) {
      std::string dir = root + "/d" + std::to_string(d);
      for (int i = 0; i < kPerStorage; ++i) {
        int fd = open((dir + "/s" + std::to_string(i)).c_str(), O_RDONLY);
        while (read(fd, buf.data(), buf.size()) > 0) {
        }
        close(fd);
      }
    }
  }
}

void ManyDocfile(benchmark::State& state) {
  std::vector<char> buf(64 * 1024, 'm');
  std::string path = Dir() + "/many.stg";
  const DWORD rw = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  for (auto _ : state) {
    IStorage* root = nullptr;
    // Only the root is transacted. The storages and streams below it are opened in direct mode, so
    // their changes collect in the root and one Commit writes them all.
    Check(StgCreateDocfile(path.c_str(), rw | STGM_TRANSACTED, 0, &root) == S_OK, "create");
    for (int d = 0; d < kStorages; ++d) {
      IStorage* sub = nullptr;
      Check(root->CreateStorage(Numbered("d", d).c_str(), rw, 0, 0, &sub) == S_OK, "storage");
      for (int i = 0; i < kPerStorage; ++i) {
        IStream* s = nullptr;
        Check(sub->CreateStream(Numbered("s", i).c_str(), rw, 0, 0, &s) == S_OK, "stream");
        ULONG n;
        s->Write(buf.data(), ULONG(SmallSize(d * kPerStorage + i)), &n);
        s->Release();
      }
      sub->Release();
    }
    Check(root->Commit(STGC_DEFAULT) == S_OK, "commit");
    root->Release();
    Check(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root) == S_OK, "open");
    IEnumSTATSTG* e = nullptr;
    root->EnumElements(0, nullptr, 0, &e);
    STATSTG st;
    ULONG got;
    // Elements are found by enumeration here, while ManyPlain opens names it already knows, so the
    // listing is part of this variant's time.
    while (e->Next(1, &st, &got) == S_OK) {
      IStorage* sub = nullptr;
      Check(root->OpenStorage(st.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub) == S_OK, "sub");
      IEnumSTATSTG* e2 = nullptr;
      sub->EnumElements(0, nullptr, 0, &e2);
      STATSTG st2;
      while (e2->Next(1, &st2, &got) == S_OK) {
        IStream* s = nullptr;
        sub->OpenStream(st2.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s);
        ULONG n;
        while (s->Read(buf.data(), ULONG(buf.size()), &n) == S_OK && n > 0) {
        }
        s->Release();
        // Next allocates each name for the caller, who has to free it; it is needed until the
        // stream has been opened. The storage names in the outer loop follow the same rule.
        CoTaskMemFree(st2.pwcsName);
      }
      e2->Release();
      sub->Release();
      CoTaskMemFree(st.pwcsName);
    }
    e->Release();
    root->Release();
  }
}

// (c) ---------------------------------------------------------------------
void MakeFileWithSmallStream(const std::string& path, size_t bigBytes) {
  auto chunk = Chunk();
  IStorage* root = nullptr;
  // Opened without STGM_TRANSACTED, so the writes go straight to the file and no Commit is needed.
  Check(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root) == S_OK, "create");
  IStream* s = nullptr;
  root->CreateStream("Big", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s);
  ULONG n;
  for (size_t done = 0; done < bigBytes; done += chunk.size()) s->Write(chunk.data(), ULONG(chunk.size()), &n);
  s->Release();
  // Small comes after Big, so if reaching it meant passing over Big's data, the cost would grow
  // with bigBytes and show in the large-to-small ratio of (c).
  root->CreateStream("Small", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s);
  s->Write(chunk.data(), 100, &n);
  s->Release();
  root->Release();
}

void OpenSmallPlain(benchmark::State& state) {
  std::string path = Dir() + "/small.raw";
  int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0666);
  Check(write(fd, "0123456789", 10) == 10, "write");
  close(fd);
  char buf[100];
  for (auto _ : state) {
    fd = open(path.c_str(), O_RDONLY);
    benchmark::DoNotOptimize(read(fd, buf, sizeof buf));
    close(fd);
  }
}

// The storage is opened and released in each iteration, so the figure covers reading the file's
// structure as well as the 100 bytes.
void OpenSmallIn(benchmark::State& state, const std::string& path) {
  char buf[100];
  for (auto _ : state) {
    IStorage* root = nullptr;
    Check(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root) == S_OK, "open");
    IStream* s = nullptr;
    root->OpenStream("Small", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s);
    ULONG n;
    s->Read(buf, sizeof buf, &n);
    s->Release();
    root->Release();
  }
}

void OpenSmallInSmallFile(benchmark::State& state) {
  // The library may call this function several times while it settles on an iteration count. The
  // static builds the file on the first call only, before the timed loop starts.
  static std::string path = [] {
    std::string p = Dir() + "/tiny.stg";
    MakeFileWithSmallStream(p, 1 << 20);
    return p;
  }();
  OpenSmallIn(state, path);
}

void OpenSmallInLargeFile(benchmark::State& state) {
  static std::string path = [] {
    std::string p = Dir() + "/large.stg";
    // QZ_BENCH_MB therefore sets the size of this file too, not just the stream of (a).
    MakeFileWithSmallStream(p, BigBytes());
    return p;
  }();
  OpenSmallIn(state, path);
}

}  // namespace

// One iteration writes and reads all 10,000 elements, so the count is fixed instead of being left
// to the library, as it is for the short open-and-read cases below.
BENCHMARK(ManyPlain)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ManyDocfile)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenSmallPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenSmallInSmallFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenSmallInLargeFile)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  gsf_init();
  const std::pair<const char*, void (*)(benchmark::State&)> big[] = {
      {"BigPlain", BigPlain}, {"BigDocfile", BigDocfile}, {"BigGsf", BigGsf}};
  // Registering in main lets the repetition count be read at run time. It has to happen before
  // RunSpecifiedBenchmarks, which runs what is registered by then.
  for (const auto& [name, fn] : big)
    benchmark::RegisterBenchmark(name, fn)
        ->Iterations(1)
        ->Repetitions(qzbench::Repetitions())
        ->Unit(benchmark::kMillisecond);
  qzbench::InitializeInterleaved(argc, argv);
  qzbench::RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  auto& t = rep.times;
  // Gives 0.00x when either time is absent, for example when a filter left that benchmark out. The
  // count tests come first because t[...] would insert a missing name. Times of 300 and 250 print
  // as 1.20x; the aims in the text are not enforced, and the exit code does not depend on them.
  auto ratio = [&](const char* a, const char* b) { return t.count(a) && t.count(b) && t[b] > 0 ? t[a] / t[b] : 0.0; };
  std::printf("\n(a) large stream / plain file:              %.2fx (aim: within 1.2x)\n",
              ratio("BigDocfile", "BigPlain"));
  std::printf("(a) large stream / libgsf, same workload:   %.2fx (aim: at most 1.0x)\n",
              ratio("BigDocfile", "BigGsf"));
  std::printf("(b) 10,000 small streams / plain files:     %.2fx\n",
              ratio("ManyDocfile", "ManyPlain"));
  std::printf("(c) open + small read / plain file:         %.2fx\n", ratio("OpenSmallInLargeFile", "OpenSmallPlain"));
  std::printf("(c) large file / 1 MiB file, same read:     %.2fx (aim: about 1x)\n",
              ratio("OpenSmallInLargeFile", "OpenSmallInSmallFile"));
  std::filesystem::remove_all(Dir());
  benchmark::Shutdown();
  gsf_shutdown();
  return 0;
}
