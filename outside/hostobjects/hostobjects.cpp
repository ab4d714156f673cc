// The host frame window and the host's main window object.
#include "qzhostobjects.h"

#include <map>
#include <new>

#include "classlib.h"
#include "qzextifaces.h"
#include "qzmemberdata.h"
#include "qzobjdll.h"
#include "qzpropacc.h"
#include "qzstdobj.h"

namespace {

constexpr char kFrameClass[] = "ThunderMDIForm";
constexpr char kOwnerClass[] = "CQzOwner";
constexpr char kHostLinkMessage[] = "VosseQZObjects";
enum : WPARAM { kLinkNone = 0, kLinkAnswer = 1, kLinkAsk = 2 };

HINSTANCE OwnLibrary() { return QzModuleFromAddress(reinterpret_cast<const void*>(&OwnLibrary)); }

class CHostFrame;
std::map<HWND, CHostFrame*>& Frames() {
  static std::map<HWND, CHostFrame*> frames;
  return frames;
}

// Finds the owner windows of one task.
struct OwnerSearch {
  std::vector<HWND> owners;
};
BOOL CALLBACK FindOwners(HWND window, LPARAM param) {
  char name[64] = {};
  GetClassName(window, name, sizeof name);
  if (lstrcmpi(name, kOwnerClass) == 0) reinterpret_cast<OwnerSearch*>(param)->owners.push_back(window);
  return TRUE;
}

class CHostFrame : public CWnd {
 public:
  QzHostRecord record;
  UINT message = RegisterWindowMessage(kHostLinkMessage);
  bool asking = false;

  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg != message) return CWnd::WindowProc(msg, wp, lp);
    if (wp == kLinkAsk) {
      // The object layer asks: the answer goes to the owner windows of this
      // frame's own task only, which take it while their ask runs.
      ++record.linkAsks;
      OwnerSearch search;
      EnumTaskWindows(GetWindowTask(m_hWnd), &FindOwners, reinterpret_cast<LPARAM>(&search));
      for (HWND owner : search.owners) {
        if (record.binding.empty())
          ::SendMessage(owner, message, kLinkNone, 0);
        else
          ::SendMessage(owner, message, kLinkAnswer, reinterpret_cast<LPARAM>(record.binding.c_str()));
      }
      return 1;
    }
    if (asking) {
      const char* text = reinterpret_cast<const char*>(lp);
      record.linkAnswers.push_back(wp == kLinkAnswer && text ? text : "");
    }
    return 1;
  }
};

bool EnsureFrameClass() {
  WNDCLASS wc{};
  if (GetClassInfo(OwnLibrary(), kFrameClass, &wc)) return true;
  wc.lpfnWndProc = QzAfxWndProc;
  wc.hInstance = OwnLibrary();
  wc.lpszClassName = kFrameClass;
  return RegisterClass(&wc) != 0;
}

CHostFrame* FrameOf(HWND frame) {
  auto it = Frames().find(frame);
  return it == Frames().end() ? nullptr : it->second;
}

// The main window object: a standard object with the main-window interface.
class CHostMainWindow;

class CIHostMainWindow : public IQzMainWindow {
 public:
  CIHostMainWindow(IUnknown* controlling, HWND frame) : m_control(controlling), m_frame(frame) {}
  virtual ~CIHostMainWindow() = default;
  HRESULT QUERYINTERFACE(REFIID iid, void** out) override { return m_control->QueryInterface(iid, out); }
  ULONG ADDREF() override { return m_control->AddRef(); }
  ULONG RELEASE() override { return m_control->Release(); }
  BOOL16 RESERVED3() override { return FALSE; }
  BOOL16 RESERVED4() override { return FALSE; }
  BOOL16 RESERVED5() override { return FALSE; }
  BOOL16 RESERVED6() override { return FALSE; }
  HWND GETWINDOWHANDLE() override { return m_frame; }
  BOOL16 INSPECT(WORD what) override {
    if (QzHostRecord* r = QzHostRecordOf(m_frame)) r->inspects.push_back(what);
    return TRUE;
  }
  BOOL16 SETSTATUSTEXT(LPCSTR text) override {
    if (QzHostRecord* r = QzHostRecordOf(m_frame)) r->statusTexts.push_back(text ? text : "");
    return TRUE;
  }
  BOOL16 RESERVED10() override { return FALSE; }
  BOOL16 RESERVED11() override { return FALSE; }
  BOOL16 QUERYRESTOREMAXIMIZED() override {
    QzHostRecord* r = QzHostRecordOf(m_frame);
    return r ? r->restoreMaximized : FALSE;
  }

 private:
  IUnknown* m_control;
  HWND m_frame;
};

class CHostMainWindow : public CQZSTDOBJECT {
 public:
  CHostMainWindow(IUnknown** unknown, HWND frame)
      : CQZSTDOBJECT(nullptr, unknown, QZOF_NOTPERSISTED), m_frame(frame), m_iface(m_pUnkControl, frame) {
    m_map.ADDINTERFACE(&IID_IQzMainWindow, static_cast<IQzMainWindow*>(&m_iface));
  }
  ~CHostMainWindow() override { m_map.REMOVEINTERFACE(IID_IQzMainWindow); }
  BOOL16 RUN(WORD flags) override {
    if (QzHostRecord* r = QzHostRecordOf(m_frame)) r->runs.push_back(flags);
    return TRUE;
  }

 private:
  HWND m_frame;
  CIHostMainWindow m_iface;
};

class CHostNoticeRecorder : public CQZSTDOBJECT {
 public:
  CHostNoticeRecorder(IUnknown** unknown, HWND frame)
      : CQZSTDOBJECT(nullptr, unknown, QZOF_NOTPERSISTED), m_frame(frame) {}
  BOOL16 ADVISE(tagQZADVISEDATA* data) override {
    if (QzHostRecord* r = QzHostRecordOf(m_frame); r && data)
      r->notices.push_back({data->code, data->source, data->extra});
    return TRUE;
  }

 private:
  HWND m_frame;
};

template <class T>
BOOL16 Make(HWND frame, IQzObject** object) {
  IUnknown* unknown = nullptr;
  new T(&unknown, frame);
  void* p = nullptr;
  unknown->QueryInterface(IID_IQzObject, &p);
  unknown->Release();
  *object = static_cast<IQzObject*>(p);
  return p ? TRUE : FALSE;
}

}  // namespace

QZHOST_API HWND QzHostCreateFrame(const char* title) {
  return QzGuarded<HWND>(0, [&]() -> HWND {
    if (!EnsureFrameClass()) return 0;
    auto* frame = new CHostFrame();
    if (!frame->CreateEx(0, kFrameClass, title ? title : "", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, 0, 0)) {
      delete frame;
      return 0;
    }
    Frames()[frame->m_hWnd] = frame;
    return frame->m_hWnd;
  });
}

QZHOST_API void QzHostDestroyFrame(HWND window) {
  CHostFrame* frame = FrameOf(window);
  if (!frame) return;
  Frames().erase(window);
  frame->DestroyWindow();
  delete frame;
}

QZHOST_API QzHostRecord* QzHostRecordOf(HWND window) {
  CHostFrame* frame = FrameOf(window);
  return frame ? &frame->record : nullptr;
}

QZHOST_API void QzHostAskBinding(HWND window) {
  CHostFrame* frame = FrameOf(window);
  if (!frame) return;
  OwnerSearch search;
  EnumTaskWindows(GetWindowTask(window), &FindOwners, reinterpret_cast<LPARAM>(&search));
  frame->asking = true;
  for (HWND owner : search.owners) ::SendMessage(owner, frame->message, kLinkAsk, 0);
  frame->asking = false;
}

QZHOST_API BOOL16 QzHostCreateMainWindow(HWND frame, const char* name, IQzObject** object) {
  if (!object) return FALSE;
  *object = nullptr;
  return QzGuarded<BOOL16>(FALSE, [&]() -> BOOL16 {
    IQzObject* result = nullptr;
    if (!Make<CHostMainWindow>(frame, &result)) return FALSE;
    // Found among the application's contents by this name.
    tagQZPROPDEF def{};
    def.lMemberId = 0x30000001;
    def.pszName = const_cast<char*>("Name");
    def.vt = VT_BSTR;
    if (!result->ITEMADD(QZKIND_PROPERTY, 0, QzMemberDef(&def), nullptr) ||
        !SETOBJECTNAME(result, name && *name ? name : "MainWindow")) {
      result->RELEASE();
      return FALSE;
    }
    *object = result;
    return TRUE;
  });
}

QZHOST_API BOOL16 QzHostCreateNoticeRecorder(HWND frame, IQzObject** object) {
  if (!object) return FALSE;
  *object = nullptr;
  return QzGuarded<BOOL16>(FALSE, [&] { return Make<CHostNoticeRecorder>(frame, object); });
}
