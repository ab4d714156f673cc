// Drop-target registration and the modal drag loop, played from the drag
// scripts of the driver.
#include <algorithm>
#include <map>
#include <string>

#include "../user/userint.h"
#include "dragscripts.h"
#include "qzref.h"

namespace qz {
namespace {

// Keeps a table of windows with their drop targets and plays scripted drags against it. DoDragDrop
// takes the next script from the registered source and gives it to a DragLoop, which asks the drop
// source about a step and then enters, moves over, leaves or drops on the target found under the
// point. The table, the call record and the running flag sit in one DragState that the loop and
// the free functions share. Until a source is registered, a drag ends at once as cancelled.
struct DragState {
  std::map<HWND, IDropTarget*> targets;  // one reference each
  std::vector<QzDragCall> calls;
  DragScriptSource* source = nullptr;
  bool running = false;
};
// Built on first use, because the driver registers itself from the constructor of a global, which
// may run before the globals of this file are set up.
DragState& Drag() {
  static DragState s;
  return s;
}

// A registration whose window went away is let go of here: nobody can
// revoke it any more.
void DropDeadRegistrations() {
  auto& t = Drag().targets;
  for (auto it = t.begin(); it != t.end();) {
    if (LookupWindow(it->first)) {
      ++it;
      continue;
    }
    IDropTarget* target = it->second;
    it = t.erase(it);
    target->Release();
  }
}

void Record(QzDragCallKind kind, HWND window, POINT pt, DWORD keys, DWORD in, DWORD out, HRESULT hr) {
  QzDragCall c;
  c.kind = kind, c.window = window, c.pt = pt, c.keys = keys;
  c.effectIn = in, c.effectOut = out, c.result = hr;
  Drag().calls.push_back(c);
}

// The first registered window from the one under the point up its parents.
HWND TargetWindowAt(POINT pt) {
  DropDeadRegistrations();
  HWND h = WindowFromPoint(pt);
  // The walk is bounded by the number of live windows plus one, so a parent chain that loops ends
  // in 0 instead of hanging.
  for (size_t steps = QzLiveWindowCount() + 1; h && steps; --steps) {
    if (Drag().targets.count(h)) return h;
    h = GetParent(h);
  }
  return 0;
}

// The cursor position and key state follow the step; the task's mouse hooks
// see it as the message a mouse would send.
void ApplyStep(const QzDragStep& s, UINT message) {
  auto& u = UserTables();
  u.cursorPos = s.pt;
  auto set = [&](int vk, bool down) {
    if (down) u.keys[vk] |= 0x80;
    else u.keys[vk] &= BYTE(~0x80);
  };
  set(VK_LBUTTON, s.keys & MK_LBUTTON);
  set(VK_RBUTTON, s.keys & MK_RBUTTON);
  set(VK_MBUTTON, s.keys & MK_MBUTTON);
  set(VK_SHIFT, s.keys & MK_SHIFT);
  set(VK_CONTROL, s.keys & MK_CONTROL);
  set(VK_MENU, s.keys & MK_ALT);
  if (HasHooks(WH_MOUSE)) {
    MOUSEHOOKSTRUCT mh{s.pt, WindowFromPoint(s.pt), HTCLIENT, 0};
    CallHooks(WH_MOUSE, HC_ACTION, message, (LPARAM)&mh);
  }
}

class DragLoop {
 public:
  DragLoop(IDataObject* data, IDropSource* source, DWORD allowed) : data_(data), source_(source), allowed_(allowed) {}
  ~DragLoop() { SetTarget(0, nullptr); }

  HRESULT Run(const std::vector<QzDragStep>& steps, DWORD* effect) {
    DWORD wasHeld = MK_LBUTTON;
    for (const QzDragStep& s : steps) {
      // A release is a step with no button bit left; modifiers don't count, so MK_CONTROL alone is
      // still a release. wasHeld tells which button went up. It starts as MK_LBUTTON, so a script
      // that opens with a release sends WM_LBUTTONUP.
      bool release = !(s.keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON));
      UINT msg = WM_MOUSEMOVE;
      if (release) msg = (wasHeld & MK_RBUTTON) ? WM_RBUTTONUP : WM_LBUTTONUP;
      wasHeld = s.keys;
      ApplyStep(s, msg);
      // The drop source is asked before the target hears of the step. Cancel and drop end the loop
      // here, so such a step doesn't reach Move.
      HRESULT hr = source_->QueryContinueDrag(s.escape ? TRUE : FALSE, s.keys);
      Record(QzDragCallKind::QueryContinueDrag, 0, s.pt, s.keys, s.escape ? 1 : 0, 0, hr);
      if (hr == DRAGDROP_S_CANCEL) return Cancel(effect);
      if (hr == DRAGDROP_S_DROP) return Release(s, effect);
      if (FAILED(hr)) {
        Cancel(effect);
        return hr;
      }
      Move(s);
    }
    Fail("drag script ended without a release or Escape; cancelled");
    return Cancel(effect);
  }

 private:
  void Fail(const std::string& what) {
    if (Drag().source) Drag().source->DragFailed(what);
  }

  // Takes a reference on the new target before letting go of the old one.
  void SetTarget(HWND window, IDropTarget* target) {
    // With the same target on both sides, releasing first could drop its last reference.
    if (target) target->AddRef();
    if (target_) target_->Release();
    target_ = target;
    window_ = window;
  }

  void Leave() {
    if (!target_) return;
    HRESULT hr = target_->DragLeave();
    Record(QzDragCallKind::DragLeave, window_, UserTables().cursorPos, 0, 0, 0, hr);
    SetTarget(0, nullptr);
  }

  void Move(const QzDragStep& s) {
    HWND h = TargetWindowAt(s.pt);
    POINTL pt{s.pt.x, s.pt.y};
    DWORD effect = 0;
    // h is the registered window, not the one hit. Moving between two unregistered children of one
    // registered window therefore gives DragOver, not a leave and an enter.
    if (h != window_) {
      Leave();
      if (h) {
        SetTarget(h, Drag().targets[h]);
        effect = allowed_;
        HRESULT hr = target_->DragEnter(data_, s.keys, pt, &effect);
        if (FAILED(hr)) effect = 0;
        Record(QzDragCallKind::DragEnter, h, s.pt, s.keys, allowed_, effect, hr);
      }
    } else if (target_) {
      effect = allowed_;
      HRESULT hr = target_->DragOver(s.keys, pt, &effect);
      if (FAILED(hr)) effect = 0;
      Record(QzDragCallKind::DragOver, h, s.pt, s.keys, allowed_, effect, hr);
    }
    // The target's answer is cut down to what the source allowed, plus the scroll bit. If copy (1)
    // is allowed and the target answers move (2), effect_ becomes 0 and a release would cancel.
    effect_ = target_ ? (effect & (allowed_ | DROPEFFECT_SCROLL)) : 0;
    HRESULT fb = source_->GiveFeedback(effect_);
    Record(QzDragCallKind::GiveFeedback, 0, s.pt, s.keys, effect_, 0, fb);
    if (fb == DRAGDROP_S_USEDEFAULTCURSORS) {
      HCURSOR c = QzDragDefaultCursor(effect_);
      SetCursor(c);
      QzDragCall call;
      call.kind = QzDragCallKind::DefaultCursor, call.pt = s.pt, call.effectIn = effect_, call.cursor = c;
      Drag().calls.push_back(call);
    }
  }

  HRESULT Release(const QzDragStep& s, DWORD* effect) {
    // Goes by the target and effect_ left by the last Move; the release point isn't looked up
    // again. Scroll alone is no effect, so it ends as a leave and a cancel.
    if (!target_ || !(effect_ & ~DROPEFFECT_SCROLL)) {
      Leave();
      *effect = 0;
      return DRAGDROP_S_CANCEL;
    }
    DWORD e = effect_ & ~DROPEFFECT_SCROLL;
    POINTL pt{s.pt.x, s.pt.y};
    HRESULT hr = target_->Drop(data_, s.keys, pt, &e);
    Record(QzDragCallKind::Drop, window_, s.pt, s.keys, effect_ & ~DROPEFFECT_SCROLL, e, hr);
    SetTarget(0, nullptr);
    *effect = SUCCEEDED(hr) ? e : 0;
    return DRAGDROP_S_DROP;
  }

  HRESULT Cancel(DWORD* effect) {
    Leave();
    *effect = 0;
    return DRAGDROP_S_CANCEL;
  }

  IDataObject* data_;
  IDropSource* source_;
  DWORD allowed_;
  IDropTarget* target_ = nullptr;
  HWND window_ = 0;
  DWORD effect_ = 0;
};

}  // namespace

void RegisterDragScriptSource(DragScriptSource* source) { Drag().source = source; }

}  // namespace qz

using namespace qz;

HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target) {
  return QzGuarded<HRESULT>(E_OUTOFMEMORY, [&]() -> HRESULT {
    if (!LookupWindow(hwnd)) return DRAGDROP_E_INVALIDHWND;
    if (!target) return E_INVALIDARG;
    DropDeadRegistrations();
    auto& t = Drag().targets;
    if (t.count(hwnd)) return DRAGDROP_E_ALREADYREGISTERED;
    t[hwnd] = target;
    target->AddRef();
    return S_OK;
  });
}

HRESULT RevokeDragDrop(HWND hwnd) {
  return QzGuarded<HRESULT>(E_UNEXPECTED, [&]() -> HRESULT {
    if (!LookupWindow(hwnd)) return DRAGDROP_E_INVALIDHWND;
    auto& t = Drag().targets;
    auto it = t.find(hwnd);
    if (it == t.end()) return DRAGDROP_E_NOTREGISTERED;
    IDropTarget* target = it->second;
    t.erase(it);
    target->Release();
    return S_OK;
  });
}

HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD allowed, DWORD* effect) {
  return QzGuarded<HRESULT>(E_UNEXPECTED, [&]() -> HRESULT {
    if (!data || !source || !effect) return E_INVALIDARG;
    *effect = 0;
    DragState& d = Drag();
    // Checked before a script is taken, so a drag started from inside a running one uses up
    // nothing from the queue.
    if (d.running) return E_UNEXPECTED;  // one drag at a time
    std::vector<QzDragStep> steps;
    if (!d.source || !d.source->TakeDragScript(steps)) {
      if (d.source) d.source->DragFailed("unscripted drag, cancelled");
      return DRAGDROP_S_CANCEL;
    }
    // Declared before loop and so destroyed after it: the flag stays up until the loop has let go
    // of its target, and it comes down also when an exception passes through.
    struct Running {
      Running() { Drag().running = true; }
      ~Running() { Drag().running = false; }
    } running;
    DragLoop loop(data, source, allowed);
    return loop.Run(steps, effect);
  });
}

const std::vector<QzDragCall>& QzDragCalls() { return Drag().calls; }

HCURSOR QzDragDefaultCursor(DWORD effect) {
  effect &= ~DROPEFFECT_SCROLL;
  if (!effect) return LoadCursor(0, IDC_NO);
  // Copy wins over link, and link over move: an effect of copy and link (1 | 4) shows the copy
  // cursor.
  if (effect & DROPEFFECT_COPY) return LoadCursor(0, IDC_UPARROW);
  if (effect & DROPEFFECT_LINK) return LoadCursor(0, IDC_CROSS);
  return LoadCursor(0, IDC_ARROW);
}

// No reference is added for the caller. A dead window gives null, but its entry stays in the
// table.
IDropTarget* QzDragTargetOf(HWND hwnd) {
  auto& t = Drag().targets;
  auto it = t.find(hwnd);
  return it == t.end() || !LookupWindow(hwnd) ? nullptr : it->second;
}

size_t QzDragTargetCount() {
  QzGuardedVoid([] { DropDeadRegistrations(); });
  return Drag().targets.size();
}

bool QzDragLoopRunning() { return Drag().running; }

// The script source stays registered, since it registers itself just once, at load.
void QzDragDropResetForTests() {
  DragState& d = Drag();
  d.targets.clear();
  d.calls.clear();
  d.running = false;
}
