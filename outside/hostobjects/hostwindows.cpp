// The host's window classes and the library's module object: the page
// (class 1006) and the host of a window edited outside a page (class 1065),
// both containers that show their contents as child windows. Their
// prototypes are made when the name service asks for a class, so a host
// that only binds the library for its frame and main window gets none.
#include <algorithm>
#include <string>

#include "qzobjdll.h"
#include "qzobjhelp.h"
#include "qzstdwnd.h"

namespace {

constexpr char kResourceLibrary[] = "qzhostres";
constexpr WORD kWindowMembers = 100;
constexpr DWORD kContainerInstance = 4;  // instances offer IQzSite to their contents

// A container window object whose contents become its child windows, each
// at its own rectangle, when it is initialised.
class CHostContainer : public CQzStdSiteWnd {
 public:
  CHostContainer(IUnknown* outer, IUnknown** unknown, DWORD flags) : CQzStdSiteWnd(outer, unknown, flags) {}

  BOOL16 INIT(tagQZINITCONTEXT* context) override {
    if (IsInitialised()) return TRUE;
    if (!CQzStdSiteWnd::INIT(context)) return FALSE;
    ShowContents();
    return TRUE;
  }

 protected:
  void ShowContents() {
    if (!m_hWnd) return;
    WORD count = ITEMGETCOUNT(QZKIND_CONTENT);
    for (WORD i = 0; i < count; ++i) {
      IQzObject* item = nullptr;
      if (!GETCONTENTITEM(Object(), i, &item) || !item) continue;
      tagQZINITCONTEXT child{};
      child.flags = QZINIT_READRECT | QZINIT_SHOWNOACTIVATE;
      child.parent = m_hWnd;
      child.controlId = WORD(i + 1);
      item->INIT(&child);
    }
  }
};

class CHostPage : public CHostContainer {
 public:
  CHostPage(IUnknown* outer, IUnknown** unknown, DWORD flags) : CHostContainer(outer, unknown, flags) {}
  BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) override {
    return QzNewStdObject<CHostPage>(kContainerInstance, object);
  }
};

// The host window: sized to the windows of its contents and shown at once;
// closing it terminates its contents, which let go of it.
class CHostWindow : public CHostContainer {
 public:
  CHostWindow(IUnknown* outer, IUnknown** unknown, DWORD flags) : CHostContainer(outer, unknown, flags) {}
  BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT*, BOOL16, IQzObject** object) override {
    return QzNewStdObject<CHostWindow>(kContainerInstance, object);
  }

  BOOL16 INIT(tagQZINITCONTEXT* context) override {
    if (IsInitialised()) return TRUE;
    if (!CHostContainer::INIT(context)) return FALSE;
    FitToContents();
    ShowWindow(SW_SHOW);
    return TRUE;
  }

 protected:
  LRESULT OnWindowMessage(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg != WM_CLOSE) return CHostContainer::OnWindowMessage(msg, wp, lp);
    // Held: the last content to go releases this object, which must outlive
    // the message.
    IQzObject* self = Object();
    self->ADDREF();
    for (WORD i = ITEMGETCOUNT(QZKIND_CONTENT); i > 0; --i) {
      IQzObject* item = nullptr;
      if (GETCONTENTITEM(self, WORD(i - 1), &item) && item) item->TERM(0);
    }
    TERM(0);
    self->RELEASE();
    return 0;
  }

 private:
  // The client area just holds the content windows.
  void FitToContents() {
    LONG right = 0, bottom = 0;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
      RECT r{};
      ::GetWindowRect(child, &r);
      POINT corner{r.right, r.bottom};
      ::ScreenToClient(m_hWnd, &corner);
      right = std::max(right, corner.x);
      bottom = std::max(bottom, corner.y);
    }
    if (right <= 0 || bottom <= 0) return;
    RECT frame{}, client{};
    ::GetWindowRect(m_hWnd, &frame);
    ::GetClientRect(m_hWnd, &client);
    int width = right + (frame.right - frame.left) - (client.right - client.left);
    int height = bottom + (frame.bottom - frame.top) - (client.bottom - client.top);
    ::SetWindowPos(m_hWnd, 0, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
};

struct WindowClass {
  WORD nameString;  // object-services string that names the class
  const char* fallback;
  BOOL16 (*make)(DWORD flags, IQzObject** object);
};

const WindowClass kClasses[] = {
    {qzwnd::kClassPage, "Page", &QzNewStdObject<CHostPage>},
    {qzwnd::kClassHost, "WindowHost", &QzNewStdObject<CHostWindow>},
};

std::string ClassName(const WindowClass& c) {
  const char* text = STRINGFROMNAMEORID(QzNameOrId(c.nameString));
  return text && *text ? std::string(text) : std::string(c.fallback);
}

class CHostObjectsModule : public CQZOBJECTDLL {
 public:
  // The prototypes are registered from here only, while the name service
  // binds the library for a class: it then forgets them before it
  // terminates the library, and the last TERMINATE releases them (with the
  // root) before their member resources and code go.
  BOOL16 INSTANTIATEBUILTIN(LPCSTR className) override {
    IQzNameService* names = SERVICES().names;
    if (!names || !m_pRootObject) return FALSE;
    std::string asked;
    if (className) {
      const char* text = STRINGFROMNAMEORID(QzNameOrId(className));
      if (!text) return FALSE;
      asked = text;
    }
    BOOL16 result = className ? FALSE : TRUE;
    for (const WindowClass& c : kClasses) {
      std::string name = ClassName(c);
      if (className && lstrcmpi(asked.c_str(), name.c_str()) != 0) continue;
      IQzObject* resident = nullptr;
      BOOL16 made = names->GETRESIDENTBUILTIN(QzNameOrId(name.c_str()), &resident) ? TRUE : MakePrototype(c, name);
      if (className) return made;
      if (!made) result = FALSE;
    }
    return result;
  }

  WORD TERMINATE() override {
    WORD count = CQZOBJECTDLL::TERMINATE();
    if (count == 0 && m_resources) {
      FreeLibrary(m_resources);
      m_resources = 0;
    }
    return count;
  }

 private:
  BOOL16 MakePrototype(const WindowClass& c, const std::string& name) {
    if (!m_resources) m_resources = LoadLibrary(kResourceLibrary);
    if (!m_resources) return FALSE;
    IQzObject* prototype = nullptr;
    if (!c.make(QZOF_BUILTIN, &prototype) || !prototype) return FALSE;
    BOOL16 ok = static_cast<CQzStdWnd*>(static_cast<CQZSTDOBJECT*>(prototype))
                    ->LoadWindowMembers(m_resources, kWindowMembers) &&
                SETOBJECTNAME(prototype, name.c_str()) && ADDCONTENTITEM(m_pRootObject, prototype, 0xFFFF) &&
                SERVICES().names->ADDBUILTIN(prototype);
    prototype->RELEASE();
    return ok;
  }

  HINSTANCE m_resources = 0;
};

}  // namespace

QZ_IMPLEMENT_MODULE(CHostObjectsModule, theHostObjectsModule)
