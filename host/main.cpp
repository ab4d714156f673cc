// qzhost: plays the host application. Loads the object-services library by
// name, binds its entry point, starts and stops its services.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qzinterfaces.h"
#include "appdemo.h"
#include "dialogdemo.h"
#include "selectiondemo.h"
#include "projectdemo.h"

namespace {

int Fail(const char* what) {
  std::fprintf(stderr, "qzhost: %s\n", what);
  return 1;
}

}  // namespace

const char kUsage[] =
    "usage: qzhost [--script FILE] [--selection FILE] [--dimension NAME] [--step KIND] [--open PROJECT]\n";

// qzhost [--script FILE] [--selection FILE] [--dimension NAME] [--step KIND] [--open PROJECT]:
// --script holds the driver script of the dialog demo, --selection the one
// of the selection (the built-in ones when not given); the selection starts
// on dimension NAME (PRODUCT) with step kind KIND (0x0004, all values);
// --open only shows the project file PROJECT.
int main(int argc, char** argv) {
  const char* script = nullptr;
  SelectionDemoOptions selection;
  const char* project = nullptr;
  for (int i = 1; i < argc; ++i) {
    bool value = i + 1 < argc;
    if (std::strcmp(argv[i], "--script") == 0 && value) {
      script = argv[++i];
    } else if (std::strcmp(argv[i], "--selection") == 0 && value) {
      selection.scriptPath = argv[++i];
    } else if (std::strcmp(argv[i], "--dimension") == 0 && value) {
      selection.dimension = argv[++i];
    } else if (std::strcmp(argv[i], "--step") == 0 && value) {
      char* end = nullptr;
      selection.stepKind = std::strtoul(argv[++i], &end, 0);
      if (!end || *end) {
        std::fprintf(stderr, "qzhost: --step takes a number\n%s", kUsage);
        return 2;
      }
    } else if (std::strcmp(argv[i], "--open") == 0 && value) {
      project = argv[++i];
    } else {
      std::fprintf(stderr, "%s", kUsage);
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

  // The dialog demo and the selection run while the application is there:
  // the selection needs its database objects. The project demo makes its own.
  int demo = project ? RunOpenProjectFile(entry, project)
                     : RunApplicationDemo(entry, lib, [&](IQzNameService* names) {
                         int result = RunDialogDemo(script);
                         return result == 0 ? RunSelectionDemo(names, selection) : result;
                       });
  if (demo == 0 && !project) demo = RunProjectDemo(entry);

  count = module->TERMINATE();
  std::printf("TERMINATE -> init count %u\n", static_cast<unsigned>(count));

  module->RELEASE();
  FreeLibrary(lib);
  std::printf("released qzobserv; done\n");
  return demo;
}
