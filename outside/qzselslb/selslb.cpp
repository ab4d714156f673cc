// Registers the selection list-box window class while the library is loaded,
// and keeps one control per window of the class.
#include <map>
#include <memory>
#include <new>

#include "listbox.h"

namespace qzselslb {

namespace {

// Lives exactly as long as the library: constructed when it is loaded,
// destroyed when it is freed, with the controls of its windows. The class
// outlives test resets of the windowing layer, as the library does.
struct Registration {
  Registration();
  ~Registration();
  HINSTANCE instance = 0;
  bool registered = false;
  std::map<HWND, std::shared_ptr<ListBox>> boxes;
} g_registration;

// A test reset of the windowing layer ends windows without messages: their
// controls are dropped when a window is made again.
void DropEnded() {
  auto& boxes = g_registration.boxes;
  for (auto it = boxes.begin(); it != boxes.end();) it = IsWindow(it->first) ? std::next(it) : boxes.erase(it);
}

}  // namespace

ListBox* Find(HWND window) {
  auto& boxes = g_registration.boxes;
  auto it = boxes.find(window);
  return it == boxes.end() ? nullptr : it->second.get();
}

LRESULT CALLBACK ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& boxes = g_registration.boxes;
  if (message == WM_NCCREATE) {
    try {
      DropEnded();
      boxes[window] = std::make_shared<ListBox>(window);
    } catch (const std::bad_alloc&) {
      return FALSE;
    }
    return DefWindowProc(window, message, wParam, lParam);
  }
  auto it = boxes.find(window);
  if (it == boxes.end()) return DefWindowProc(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    boxes.erase(it);
    return DefWindowProc(window, message, wParam, lParam);
  }
  // Held while it handles the message: a notification it sends may end the
  // window.
  std::shared_ptr<ListBox> box = it->second;
  try {
    return box->Handle(message, wParam, lParam);
  } catch (const std::bad_alloc&) {
    return 1;
  }
}

namespace {

Registration::Registration() {
  instance = QzModuleFromAddress(this);
  WNDCLASS wc = {};
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
  wc.lpfnWndProc = &ListBoxProc;
  wc.hInstance = instance;
  wc.lpszClassName = QZSELSLB_CLASS;
  registered = RegisterClass(&wc) != 0 && QzKeepClassOnReset(QZSELSLB_CLASS);
  RegisterScriptActions(true);
}

Registration::~Registration() {
  RegisterScriptActions(false);
  if (registered) UnregisterClass(QZSELSLB_CLASS, instance);
}

}  // namespace

}  // namespace qzselslb
