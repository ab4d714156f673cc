// Window objects on started services: a concrete control class and a
// container class on the test resources' members, a toolbar class, a
// recording language service (events), a recording container site and a
// parent window that records what it is sent.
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

namespace winobj {

constexpr WORD kMembers = 7000;

// The events a window object fires, as text: "MouseDown(1,0,15,30)".
class RecordingLang : public fakes::Uncounted<fakes::StubQzLangService> {
 public:
  std::vector<std::string> events;
  std::vector<UINT> windowMessages;
  BOOL16 windowMessageAnswer = TRUE;  // TRUE: not handled, the window goes on
  // Runs inside an event: the id and, for KeyPress, the character.
  std::function<void(LONG id, SHORT* character)> onEvent;

  BOOL16 FIREEVENT(IQzObject* object, QzMemberId id, LPCSTR types, ...) override;
  BOOL16 FIREWINMSGEVENT(IQzObject*, WORD message, WORD, LPARAM, LONG* result) override {
    windowMessages.push_back(message);
    if (result) *result = 0;
    return windowMessageAnswer;
  }
};

// A container's site that records what its controls tell it.
class RecordingSite : public fakes::Uncounted<fakes::StubQzSite> {
 public:
  struct Message {
    UINT message;
    WORD routing;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Message> messages;
  std::vector<RECT> rects;  // {-1,-1,-1,-1} for a null rectangle
  LONG messageAnswer = 0;
  LONG ONCONTROLRECT(IQzObject*, const RECT* rect) override {
    rects.push_back(rect ? *rect : RECT{-1, -1, -1, -1});
    return 0;
  }
  LONG ONCONTROLMESSAGE(IQzObject*, WORD routing, UINT message, WPARAM wp, LPARAM lp) override {
    messages.push_back(Message{message, routing, wp, lp});
    return messageAnswer;
  }
};

class CTestControl : public CQzStdCtlWnd {
 public:
  CTestControl(IUnknown* outer, IUnknown** unknown, DWORD flags) : CQzStdCtlWnd(outer, unknown, flags, 0) {}
  BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) override {
    return QzNewStdObject<CTestControl>(0, object);
  }
  std::vector<std::string> adviceSeen;
  std::vector<WPARAM> defaultChars;  // WM_CHAR reaching the default procedure
  struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Seen> containerMessages;
  LONG ContainerMessage(UINT message, WPARAM wp, LPARAM lp) override {
    containerMessages.push_back(Seen{message, wp, lp});
    return 0;
  }
  std::vector<RECT> drawn;  // GetDrawRect at each Draw
  std::vector<HDC> drawnInto;
  BOOL16 Draw(CDC* dc) override {
    RECT r{};
    GetDrawRect(&r);
    drawn.push_back(r);
    drawnInto.push_back(dc ? dc->m_hDC : HDC(0));
    return drawDone;
  }
  BOOL16 drawDone = TRUE;
  LRESULT DefWindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_CHAR) defaultChars.push_back(wp);
    return CQzStdCtlWnd::DefWindowProc(msg, wp, lp);
  }
  BOOL16 ADVISE(tagQZADVISEDATA* data) override {
    if (data)
      adviceSeen.push_back(std::to_string(data->code) + "," + std::to_string(data->key) + "," +
                           std::to_string(data->kind) + "," + std::to_string(data->index));
    return CQzStdCtlWnd::ADVISE(data);
  }
};

// A container instance (flag 4) that gives its children a site.
class CTestContainer : public CQzStdCtlWnd {
 public:
  CTestContainer(IUnknown* outer, IUnknown** unknown, DWORD flags) : CQzStdCtlWnd(outer, unknown, flags, 0) {}
  BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) override {
    return QzNewStdObject<CTestContainer>(4, object);
  }
};

class CTestToolbar : public CQzStdToolbar {
 public:
  CTestToolbar(IUnknown* outer, IUnknown** unknown, DWORD flags) : CQzStdToolbar(outer, unknown, flags) {}
  BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) override {
    return QzNewStdObject<CTestToolbar>(0, object);
  }
};

// A picture with a type and a handle whose icon can become a cursor.
class CTestPicture : public CQZSTDOBJECT {
 public:
  CTestPicture(IUnknown* outer, IUnknown** unknown, DWORD flags)
      : CQZSTDOBJECT(outer, unknown, flags | QZOF_NOTPERSISTED), m_cursor(this) {
    m_map.ADDINTERFACE(&IID_IQzPicture, static_cast<IQzPictureCursor*>(&m_cursor));
  }
  ~CTestPicture() override { m_map.REMOVEINTERFACE(IID_IQzPicture); }
  BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) override {
    return QzNewStdObject<CTestPicture>(0, object);
  }
  static int& MadeCursors() {
    static int n = 0;
    return n;
  }

 private:
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
  struct StubCursor : IQzPictureCursor {
    QZ_OWN_OPS(QZ_OP_STUB, IQzPictureCursor)
  };
#pragma GCC diagnostic pop
  struct Part : StubCursor {
    explicit Part(CTestPicture* o) : owner(o) {}
    HRESULT QUERYINTERFACE(REFIID iid, void** out) override {
      return owner->GetControllingUnknown()->QueryInterface(iid, out);
    }
    ULONG ADDREF() override { return owner->GetControllingUnknown()->AddRef(); }
    ULONG RELEASE() override { return owner->GetControllingUnknown()->Release(); }
    BOOL16 ICONTOCURSOR(HCURSOR* cursor) override {
      static const BYTE andBits[32] = {}, xorBits[32] = {};
      *cursor = CreateCursor(0, 0, 0, 16, 16, andBits, xorBits);
      ++MadeCursors();
      return *cursor ? TRUE : FALSE;
    }
    CTestPicture* owner;
  } m_cursor;
};

template <class T>
T* As(IQzObject* object) {
  return static_cast<T*>(static_cast<CQZSTDOBJECT*>(object));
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
