// qzhost: plays the host application. Loads the object-services library by
// name, binds its entry point, starts and stops its services.
#include <cstdio>
#include <cstring>

#include "qzinterfaces.h"
#include "appdemo.h"
#include "dialogdemo.h"
#include "projectdemo.h"

namespace {

int Fail(const char* what) {
  std::fprintf(stderr, "qzhost: %s\n", what);
  return 1;
}

}  // namespace

// qzhost [--script FILE] [--open PROJECT]: FILE holds the driver script of
// the dialog demo (the built-in one when not given); --open only shows the
// project file.
int main(int argc, char** argv) {
  const char* script = nullptr;
  const char* project = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc) {
      script = argv[++i];
    } else if (std::strcmp(argv[i], "--open") == 0 && i + 1 < argc) {
      project = argv[++i];
    } else {
      std::fprintf(stderr, "usage: qzhost [--script FILE] [--open PROJECT]\n");
      return 2;
    }
  }
  HINSTANCE lib = LoadLibrary("qzobserv");
  if (!lib) return Fail("cannot load the object-services library \"qzobserv\"");
  char path[MAX_PATH] = "";
  GetModuleFileName(lib, path, sizeof path);
  std::printf("loaded qzobserv (%s)\n", path);

  auto entry = reinterpret_cast<QZENTRYPROC>(GetProcAddress(lib, "_QzEntry@8"));
  if (!entry) {
    FreeLibrary(lib);
    return Fail("qzobserv has no entry point _QzEntry@8");
  }
  std::printf("bound _QzEntry@8\n");

  void* p = nullptr;
  HRESULT hr = entry(IID_IQzObjectDll, &p);
  if (hr != S_OK || !p) {
    FreeLibrary(lib);
    return Fail("qzobserv does not answer IQzObjectDll");
  }
  auto* module = static_cast<IQzObjectDll*>(p);
  char iid[40];
  StringFromGUID2(IID_IQzObjectDll, iid, sizeof iid);
  std::printf("got IQzObjectDll %s\n", iid);

  WORD count = module->INITIALIZE(lib);
  if (count == 0) {
    module->RELEASE();
    FreeLibrary(lib);
    return Fail("INITIALIZE of qzobserv failed");
  }
  std::printf("INITIALIZE -> init count %u\n", static_cast<unsigned>(count));

  int demo = project ? RunOpenProjectFile(entry, project) : RunApplicationDemo(entry, lib);
  if (demo == 0 && !project) demo = RunProjectDemo(entry);
  if (demo == 0 && !project) demo = RunDialogDemo(script);

  count = module->TERMINATE();
  std::printf("TERMINATE -> init count %u\n", static_cast<unsigned>(count));

  module->RELEASE();
  FreeLibrary(lib);
  std::printf("released qzobserv; done\n");
  return demo;
}
