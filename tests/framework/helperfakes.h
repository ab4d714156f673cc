// The world of the helper tests: table objects, the name service, the
// general service and the application, installed as the helpers' services
// for the life of a test.
#pragma once

#include "fake_services.h"
#include "fake_table_object.h"
#include "qzobjhelp.h"

namespace fakes {

struct HelperWorld {
  FakeService service;
  FakeNameService names;
  FakeApplication app;
  FakeObject* appObject = nullptr;

  HelperWorld() {
    appObject = MakeNamed("Application");
    names.appObject = appObject;
    names.app = &app;
    QzSetHelperServicesForTests(&service, &names);
  }
  ~HelperWorld() {
    QzSetHelperServicesForTests(nullptr, nullptr);
    TheArena().Clear();
  }
};

}  // namespace fakes
