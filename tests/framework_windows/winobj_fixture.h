// Window objects on started services: the window-object fixtures' classes
// registered as built-in prototypes, the recording language service in
// place, and a parent window that records what it is sent.
#pragma once

#include <cstdarg>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver.h"
#include "driver_fixture.h"
#include "qzobjdll.h"
#include "qzobjhelp.h"
#include "qzpropacc.h"
#include "qzstdtoolbar.h"
#include "qzstdwnd.h"
#include "services_fixture.h"
#include "started_library.h"
#include "stubs.h"
#include "window_objects.h"

namespace winobj {

using fakes::CTestContainer;
using fakes::CTestControl;
using fakes::CTestPicture;
using fakes::CTestToolbar;
using fakes::RecordingLang;
using fakes::RecordingSite;
constexpr WORD kMembers = fakes::kWindowMembers;

template <class T>
T* As(IQzObject* object) {
  return fakes::AsWindow<T>(object);
}

// A top-level window that records WM_USER+500 and answers 77.
struct ParentWindow {
  ParentWindow();
  ~ParentWindow();
  HWND hwnd = 0;
  static std::vector<TBEVBLOCK>& Events();
};

class WindowObjects : public fakes::ServicesTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A prototype of class T under the name, with the test members.
  template <class T>
  IQzObject* AddClass(const char* name) {
    IQzObject* prototype = nullptr;
    if (!QzNewStdObject<T>(QZOF_BUILTIN, &prototype) || !prototype) return nullptr;
    As<T>(prototype)->LoadWindowMembers(resources, kMembers);
    SETOBJECTNAME(prototype, name);
    services->names->ADDBUILTIN(prototype);
    prototypes.push_back(prototype);
    return prototype;
  }
  // A new object of the class, one reference kept by the fixture.
  IQzObject* Make(const char* className, const char* name);
  // INIT as a child of the parent window at the rectangle.
  bool Show(IQzObject* object, RECT rect, DWORD flags = QZINIT_SHOWNOACTIVATE);

  static SHORT I2(IQzObject* o, LONG id) {
    SHORT v = -999;
    GETPROPI2VAL(o, QzMemberId(id), &v);
    return v;
  }
  static float R4(IQzObject* o, LONG id) {
    FLOAT v = -999;
    GETPROPR4VAL(o, QzMemberId(id), &v);
    return v;
  }
  static RECT WindowRect(HWND h);

  RecordingLang lang;
  HINSTANCE resources = 0;
  ParentWindow* parent = nullptr;
  std::vector<IQzObject*> prototypes, made;
  QzServiceSet previous{};
  fakes::ProcessResources before{};
  size_t cursorsBefore = 0;
};

}  // namespace winobj
