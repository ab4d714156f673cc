// The toolbar control: window class, layout, drawing, input and callback.
#include <algorithm>
#include <map>
#include <memory>

#define QZTSBAR_BUILD
#include "qztsbar.h"

namespace {

// Keeps, for each toolbar window, a row of controls that it lays out, draws and watches for mouse
// input, reporting to the client's callback. A call such as TBAddButton is recorded, finds its
// Toolbar by window, changes it and runs Layout, which stores the rectangles that HitTest and
// Paint rely on. ToolbarProc makes the Toolbar at WM_NCCREATE and drops it at WM_NCDESTROY. A
// callback may destroy the window in between, so a Toolbar has to be found again before it is
// touched afterwards.
struct Control {
  LONG id = 0;
  TBKind kind = TBK_BUTTON;
  HBITMAP bitmap = 0;
  WORD image = 0;
  WORD style = 1;
  WORD count = 1;   // gaps
  LONG width = 0;   // separators, gaps, panes, control slots (0: the default)
  std::string text;
  bool enabled = true, shown = true, selected = false;
  WORD state = 0;
  RECT rect{};
};

// The state of one toolbar window, owned by the map in Toolbars(). Since hot and pressed are
// indexes into controls, a change that removes or reorders controls has to reset them to -1, as
// TBDestroyCtl and TBMoveCtlPos do; appending leaves them valid.
struct Toolbar {
  HWND owner = 0;
  DWORD createValue = 0;
  bool autoSize = false;  // made with an empty rectangle: follows its controls
  LONG orientation = TBO_TOP;
  std::vector<Control> controls;
  TBCALLBACK callback = nullptr;
  void* userData = nullptr;
  LONG lock = 0, ctlLock = 0, style = 0, stayOnTop = 0;
  bool enabled = true;
  LONG sizeIndex = -1;
  int btnW = 24, btnH = 22;
  LONG borderX = 2, borderY = 2, between = 0;
  // Milliseconds from entering a button to TBN_TOOLTIP; -1 starts no timer.
  LONG tipDelay = -1;
  int hot = -1;      // index of the control under the mouse
  int pressed = -1;  // index of the button pressed with the left button
  std::string tooltip;
  // Width in the low word and height in the high word, as of the last Layout.
  LONG extent = 0;
};

// Timer ids are counted per window, so one constant serves every toolbar.
constexpr UINT_PTR kTipTimer = 1;

// Local to the function, so the map exists by its first use whatever the order of static
// construction.
std::map<HWND, std::unique_ptr<Toolbar>>& Toolbars() {
  static std::map<HWND, std::unique_ptr<Toolbar>> t;
  return t;
}
std::vector<TBCall>& Calls() {
  static std::vector<TBCall> c;
  return c;
}

// Appends to a log that grows until TBClearCallRecord or TBResetForTests empties it. A null text
// is kept as an empty string, so the two look alike in the record.
void Record(HWND tb, const char* name, std::vector<LONG_PTR> args, LPCSTR text = nullptr) {
  Calls().push_back(TBCall{tb, name, std::move(args), text ? text : ""});
}

// An entry whose window is gone counts as no toolbar, which covers windows that ended without
// WM_NCDESTROY. The pointer is good only until the entry is erased or replaced.
Toolbar* Find(HWND tb) {
  auto it = Toolbars().find(tb);
  return it == Toolbars().end() || !IsWindow(tb) ? nullptr : it->second.get();
}

// The first match wins: separators may share an id, so a search by id reaches only the earliest of
// them.
int IndexOf(Toolbar& t, LONG id) {
  for (size_t i = 0; i < t.controls.size(); ++i)
    if (t.controls[i].id == id) return int(i);
  return -1;
}

Control* ById(Toolbar& t, LONG id) {
  int i = IndexOf(t, id);
  return i < 0 ? nullptr : &t.controls[size_t(i)];
}

// Button sizes by index (README.md). Index 0 is the caller's own size.
struct SizeEntry {
  LONG index;
  int w, h;
};
constexpr SizeEntry kSizes[] = {{-3, 24, 22}, {-2, 16, 15}, {-1, 20, 18}, {1, 24, 22}, {2, 32, 30}};

// A width of 0 or less picks the default of the kind. A gap multiplies: count 3 without a width
// takes 3 * 6 = 18.
int Length(const Toolbar& t, const Control& c, bool along) {
  // Buttons follow each other by height on a left or right toolbar and by width on the others,
  // floating and hidden ones included.
  int button = along ? (t.orientation & (TBO_LEFT | TBO_RIGHT) ? t.btnH : t.btnW) : 0;
  switch (c.kind) {
    case TBK_BUTTON:
    case TBK_STOCKBUTTON: return button;
    case TBK_SEPARATOR: return c.width > 0 ? int(c.width) : 8;
    case TBK_GAP: return int(c.count) * (c.width > 0 ? int(c.width) : 6);
    case TBK_TEXTPANE:
    case TBK_CTL: return c.width > 0 ? int(c.width) : 60;
  }
  return 0;
}

bool Vertical(const Toolbar& t) { return (t.orientation & (TBO_LEFT | TBO_RIGHT)) != 0; }

// Lays the shown controls out in order and, for a toolbar that follows its
// controls, sizes the window to them.
void Layout(HWND tb, Toolbar& t) {
  bool vert = Vertical(t);
  int pos = int(vert ? t.borderY : t.borderX);
  int across = vert ? t.btnW : t.btnH;
  for (Control& c : t.controls) {
    if (!c.shown) {
      // The empty rectangle and the unchanged pos mean that a hidden control leaves no hole, yet
      // it keeps its index.
      c.rect = RECT{};
      continue;
    }
    int len = Length(t, c, true);
    if (vert)
      c.rect = RECT{LONG(t.borderX), LONG(pos), LONG(t.borderX + across), LONG(pos + len)};
    else
      c.rect = RECT{LONG(pos), LONG(t.borderY), LONG(pos + len), LONG(t.borderY + across)};
    pos += len + int(t.between);
  }
  int total = pos - (t.controls.empty() ? 0 : int(t.between)) + int(vert ? t.borderY : t.borderX);
  // The border counts on both sides: a horizontal toolbar with 22-high buttons and borderY 2 is 22
  // + 2 * 2 = 26 thick.
  int thick = across + 2 * int(vert ? t.borderX : t.borderY);
  int w = vert ? thick : total, h = vert ? total : thick;
  t.extent = MAKELONG(WORD(w), WORD(h));
  // A toolbar made with a real size keeps it, even when its controls need more; its client can
  // read the needed size from TBGetExtent.
  if (t.autoSize) SetWindowPos(tb, 0, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(tb, nullptr, TRUE);
}

bool IsButton(const Control& c) { return c.kind == TBK_BUTTON || c.kind == TBK_STOCKBUTTON; }

// PtInRect leaves out the right and bottom edges, so with buttons at 2-26 and 26-50, x = 26 hits
// only the second. Every kind of shown control can be hit; callers that want buttons check for
// them.
int HitTest(const Toolbar& t, int x, int y) {
  POINT p{x, y};
  for (size_t i = 0; i < t.controls.size(); ++i)
    if (t.controls[i].shown && PtInRect(&t.controls[i].rect, p)) return int(i);
  return -1;
}

// The block lives on the stack, so the client must not keep its address. index has to be -1 or
// valid in t.controls; -1 reports TB_NOCTL with index 0xFFFFFFFF. Nothing of t is read after the
// callback, which may have destroyed the toolbar.
ULONG_PTR Fire(HWND tb, Toolbar& t, int code, int index, LONG value, int x = 0, int y = 0) {
  if (!t.callback) return 0;
  TBEVBLOCK b{};
  b.ctlId = index >= 0 ? DWORD(t.controls[size_t(index)].id) : TB_NOCTL;
  b.index = index >= 0 ? DWORD(index) : 0xFFFFFFFFu;
  b.userData = t.userData;
  b.code = code;
  b.value = value;
  b.x = x;
  b.y = y;
  ULONG_PTR r = t.callback(code, &b);
  (void)tb;
  return r;
}

bool Usable(const Toolbar& t, int i) {
  // Testing i first lets callers pass the -1 of HitTest straight in.
  return i >= 0 && t.enabled && IsButton(t.controls[size_t(i)]) && t.controls[size_t(i)].enabled &&
         t.controls[size_t(i)].shown;
}

void Paint(HWND tb, Toolbar& t) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(tb, &ps);
  HDC mem = CreateCompatibleDC(dc);
  for (const Control& c : t.controls) {
    if (!c.shown || !IsButton(c) || !c.bitmap) continue;
    HGDIOBJ old = SelectObject(mem, c.bitmap);
    int w = int(c.rect.right - c.rect.left), h = int(c.rect.bottom - c.rect.top);
    // The bitmap is read as a strip of images, each as wide as the button: image 2 at width 24
    // starts at x = 48. A new button size therefore changes which part is read.
    BitBlt(dc, int(c.rect.left), int(c.rect.top), w, h, mem, int(c.image) * w, 0, SRCCOPY);
    // Puts the former object back, since a bitmap should not stay selected in a DC that is about
    // to be deleted.
    SelectObject(mem, old);
  }
  DeleteDC(mem);
  EndPaint(tb, &ps);
}

// A move over the toolbar: entering a button tells the client and starts
// the tooltip timer; leaving every button tells it too.
void MouseMove(HWND tb, Toolbar& t, int x, int y) {
  int hit = HitTest(t, x, y);
  // Separators, gaps, panes and slots count as no button, so moving from a button onto one sends
  // TBN_LEAVE.
  if (hit >= 0 && !IsButton(t.controls[size_t(hit)])) hit = -1;
  // Moves within the same button neither repeat TBN_ENTER nor restart the tooltip delay.
  if (hit == t.hot) return;
  int was = t.hot;
  // Stored before the callback runs, because t may be gone afterwards.
  t.hot = hit;
  KillTimer(tb, kTipTimer);
  // Going straight from one button to the next sends TBN_ENTER alone, without a TBN_LEAVE.
  if (hit >= 0) {
    Fire(tb, t, TBN_ENTER, hit, t.controls[size_t(hit)].id, x, y);
    // Find has to come first: when the callback destroyed the window, t must not be read.
    if (Find(tb) && t.tipDelay >= 0) SetTimer(tb, kTipTimer, UINT(t.tipDelay), nullptr);
  } else if (was >= 0) {
    t.tooltip.clear();
    Fire(tb, t, TBN_LEAVE, -1, 0, x, y);
  }
}

LRESULT CALLBACK ToolbarProc(HWND tb, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    // Made this early so that Find succeeds from WM_CREATE on. Messages that arrive before
    // WM_NCCREATE find no toolbar and go to DefWindowProc.
    auto t = std::make_unique<Toolbar>();
    auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
    if (cs && cs->lpCreateParams) {
      auto* p = static_cast<const ToolbarCreateParams*>(cs->lpCreateParams);
      t->owner = HWND(ULONG_PTR(p->owner));
      t->createValue = p->createValue;
      if (p->createValue & 0x01) t->orientation = TBO_LEFT;
    }
    // An empty extent in one direction is enough to make the toolbar follow its controls in both.
    t->autoSize = cs && (cs->cx <= 0 || cs->cy <= 0);
    Toolbars()[tb] = std::move(t);
    return DefWindowProc(tb, msg, wp, lp);
  }
  Toolbar* t = Find(tb);
  if (!t) return DefWindowProc(tb, msg, wp, lp);
  // Signed, since capture also delivers positions outside the window: a low word of 0xFFFB is x =
  // -5. The values mean something only for mouse messages.
  int x = SHORT(LOWORD(lp)), y = SHORT(HIWORD(lp));
  switch (msg) {
    case WM_CREATE:
      // The row is still empty here, so a horizontal toolbar that follows its controls starts at 4
      // by 26, its borders plus the button height.
      Layout(tb, *t);
      return 0;
    case WM_NCDESTROY:
      KillTimer(tb, kTipTimer);
      // t dangles from here on; only tb may be used.
      Toolbars().erase(tb);
      return DefWindowProc(tb, msg, wp, lp);
    case WM_PAINT:
      Paint(tb, *t);
      return 0;
    case WM_MOUSEMOVE:
      MouseMove(tb, *t, x, y);
      return 0;
    case WM_LBUTTONDOWN: {
      int hit = HitTest(*t, x, y);
      if (!Usable(*t, hit)) return 0;
      t->pressed = hit;
      // With capture, a release outside the window still arrives here and ends the press.
      SetCapture(tb);
      Fire(tb, *t, TBN_PRESS, hit, t->controls[size_t(hit)].id, x, y);
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      int hit = HitTest(*t, x, y);
      // This message does not set pressed, and the first click's release has reset it, so the
      // release after a double-click sends no second TBN_CLICK.
      if (Usable(*t, hit)) Fire(tb, *t, TBN_DBLCLK, hit, t->controls[size_t(hit)].id, x, y);
      return 0;
    }
    case WM_LBUTTONUP: {
      // ReleaseCapture sends a message during which the window could end, so the press is read and
      // reset first and the toolbar is looked up again after it.
      int pressed = t->pressed;
      t->pressed = -1;
      if (GetCapture() == tb) ReleaseCapture();
      t = Find(tb);
      if (!t) return 0;
      int hit = HitTest(*t, x, y);
      // Press and release must meet on the same control. Usable is asked again because the control
      // may have been disabled or hidden since the press.
      if (pressed >= 0 && hit == pressed && Usable(*t, hit))
        Fire(tb, *t, TBN_CLICK, hit, t->controls[size_t(hit)].id, x, y);
      return 0;
    }
    case WM_RBUTTONUP: {
      int hit = HitTest(*t, x, y);
      // Only the kind is checked, so a disabled button still reports a right click.
      if (hit >= 0 && IsButton(t->controls[size_t(hit)]))
        Fire(tb, *t, TBN_RCLICK, hit, t->controls[size_t(hit)].id, x, y);
      return 0;
    }
    case WM_CANCELMODE:
      // Drops the press, so a later release sends no click.
      t->pressed = -1;
      return 0;
    case WM_TIMER:
      if (wp == kTipTimer) {
        // A window timer repeats until it is killed; this way the text is asked once for each
        // entry into a button.
        KillTimer(tb, kTipTimer);
        // The hovered control may have been destroyed or moved since the timer started, which
        // leaves hot at -1.
        if (t->hot >= 0) {
          ULONG_PTR answer = Fire(tb, *t, TBN_TOOLTIP, t->hot, t->controls[size_t(t->hot)].id);
          // The text is copied, so the client has to keep it, ended by a zero, only until this
          // point.
          if ((t = Find(tb)) != nullptr) t->tooltip = answer ? reinterpret_cast<const char*>(answer) : "";
        }
        return 0;
      }
      break;
  }
  return DefWindowProc(tb, msg, wp, lp);
}

HINSTANCE ModuleInstance() {
  // Its address lies inside this library, so the library, not the program that loaded it, is named
  // as the owner of the class.
  static int anchor;
  return QzModuleFromAddress(&anchor);
}

BOOL EnsureClass() {
  WNDCLASS probe;
  // RegisterClass fails for a name its module has already registered, so an existing class is
  // answered as success. This lets TBRegisterClass be called repeatedly.
  if (GetClassInfo(ModuleInstance(), QZTSBAR_CLASS, &probe)) return TRUE;
  WNDCLASS wc = {};
  // Without CS_DBLCLKS no WM_LBUTTONDBLCLK would arrive. CS_GLOBALCLASS lets other modules create
  // windows of the class.
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
  wc.lpfnWndProc = &ToolbarProc;
  wc.hInstance = ModuleInstance();
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.lpszClassName = QZTSBAR_CLASS;
  return RegisterClass(&wc) != 0;
}

// Registered while the library is loaded; a client that resets the
// windowing layer registers it again through TBRegisterClass.
struct ClassRegistration {
  ClassRegistration() { registered = EnsureClass() != FALSE; }
  ~ClassRegistration() {
    if (registered) UnregisterClass(QZTSBAR_CLASS, ModuleInstance());
  }
  bool registered = false;
} g_registration;

// The common frame of a call: the toolbar or failure.
template <class F>
LONG On(HWND tb, const char* name, std::vector<LONG_PTR> args, LPCSTR text, LONG fail, F body) {
  // Recorded before the lookup, so calls that fail for want of a toolbar show up as well.
  Record(tb, name, std::move(args), text);
  Toolbar* t = Find(tb);
  return t ? body(*t) : fail;
}

LONG Add(HWND tb, Toolbar& t, Control c) {
  // A new button, pane or slot needs an id that no control of any kind holds. Gaps and separators
  // skip the check, which lets all unnamed gaps carry TB_NOCTL.
  if (c.kind != TBK_GAP && c.kind != TBK_SEPARATOR && IndexOf(t, c.id) >= 0) return 0;
  t.controls.push_back(std::move(c));
  Layout(tb, t);
  return 1;
}

// A change of one control by id (the call's first argument): 0 for an
// unknown id.
template <class F>
LONG OnCtl(HWND tb, const char* name, std::vector<LONG_PTR> args, LPCSTR text, F change) {
  // Has to be read before args is moved into On.
  LONG id = LONG(args.front());
  return On(tb, name, std::move(args), text, 0, [&](Toolbar& t) -> LONG {
    Control* c = ById(t, id);
    if (!c) return 0;
    change(*c);
    // Runs even for a change of text or state, because Layout also invalidates the window.
    Layout(tb, t);
    return 1;
  });
}

}  // namespace

BOOL TBRegisterClass() { return EnsureClass(); }

BOOL TBSetCallback(HWND tb, TBCALLBACK callback, void* userData) {
  // The record tells only whether a callback was given, not its address. A null callback turns the
  // events off.
  return On(tb, "TBSetCallback", {LONG_PTR(callback != nullptr)}, nullptr, FALSE, [&](Toolbar& t) -> LONG {
    t.callback = callback;
    t.userData = userData;
    return TRUE;
  });
}
LONG TBActivate(HWND tb) {
  return On(tb, "TBActivate", {}, nullptr, 0, [&](Toolbar&) -> LONG {
    // Brings the window to the top of its siblings without activating it.
    SetWindowPos(tb, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return 1;
  });
}
LONG TBAddButton(HWND tb, LONG id, HBITMAP bitmap, WORD image, WORD enabled, WORD shown, WORD style, LPCSTR text) {
  return On(tb, "TBAddButton", {id, LONG_PTR(bitmap), image, enabled, shown, style}, text, 0,
            [&](Toolbar& t) -> LONG {
              Control c;
              c.id = id, c.bitmap = bitmap, c.image = image, c.style = style;
              c.enabled = enabled != 0, c.shown = shown != 0, c.text = text ? text : "";
              return Add(tb, t, std::move(c));
            });
}
LONG TBAddCtl(HWND tb, WORD kind, LONG id, LONG width) {
  return On(tb, "TBAddCtl", {kind, id, width}, nullptr, 0, [&](Toolbar& t) -> LONG {
    Control c;
    // The caller's kind is kept in style, the field in which a text pane keeps its alignment.
    c.kind = TBK_CTL, c.id = id, c.width = width, c.style = kind;
    return Add(tb, t, std::move(c));
  });
}
LONG TBAddSeparator(HWND tb, LONG id, WORD width) {
  return On(tb, "TBAddSeparator", {id, width}, nullptr, 0, [&](Toolbar& t) -> LONG {
    Control c;
    c.kind = TBK_SEPARATOR, c.id = id, c.width = width;
    return Add(tb, t, std::move(c));
  });
}
LONG TBAddStockButton(HWND tb, LONG id, WORD stock, WORD enabled, WORD shown) {
  return On(tb, "TBAddStockButton", {id, stock, enabled, shown}, nullptr, 0, [&](Toolbar& t) -> LONG {
    Control c;
    // The stock number is kept in image, which TBSetBtnBitmap overwrites.
    c.kind = TBK_STOCKBUTTON, c.id = id, c.image = stock, c.enabled = enabled != 0, c.shown = shown != 0;
    return Add(tb, t, std::move(c));
  });
}
LONG TBAddStockGap(HWND tb, WORD count, LONG width) {
  return On(tb, "TBAddStockGap", {count, width}, nullptr, 0, [&](Toolbar& t) -> LONG {
    if (count == 0) return 0;
    Control c;
    // As these gaps share one id, TBSetGapCount or TBDestroyCtl with TB_NOCTL reaches only the
    // first of them.
    c.kind = TBK_GAP, c.id = LONG(TB_NOCTL), c.count = count, c.width = width;
    return Add(tb, t, std::move(c));
  });
}
LONG TBAddStockGapEx(HWND tb, LONG id, WORD count, LONG width) {
  return On(tb, "TBAddStockGapEx", {id, count, width}, nullptr, 0, [&](Toolbar& t) -> LONG {
    // Add does not compare the ids of gaps, so a duplicate is refused here.
    if (count == 0 || IndexOf(t, id) >= 0) return 0;
    Control c;
    c.kind = TBK_GAP, c.id = id, c.count = count, c.width = width;
    return Add(tb, t, std::move(c));
  });
}
LONG TBAddTextPane(HWND tb, LONG id, LONG width, WORD align, WORD shown) {
  return On(tb, "TBAddTextPane", {id, width, align, shown}, nullptr, 0, [&](Toolbar& t) -> LONG {
    Control c;
    c.kind = TBK_TEXTPANE, c.id = id, c.width = width, c.style = align, c.shown = shown != 0;
    return Add(tb, t, std::move(c));
  });
}
LONG TBDestroyCtl(HWND tb, LONG id) {
  return On(tb, "TBDestroyCtl", {id}, nullptr, 0, [&](Toolbar& t) -> LONG {
    int i = IndexOf(t, id);
    if (i < 0) return 0;
    t.controls.erase(t.controls.begin() + i);
    // The indexes behind the removed control have shifted. A button that vanishes under the mouse
    // sends no TBN_LEAVE.
    t.hot = t.pressed = -1;
    Layout(tb, t);
    return 1;
  });
}
LONG TBEnableCtl(HWND tb, LONG id, LONG enable) {
  return OnCtl(tb, "TBEnableCtl", {id, enable}, nullptr, [&](Control& c) { c.enabled = enable != 0; });
}
LONG TBEnable(HWND tb, LONG enable) {
  return On(tb, "TBEnable", {enable}, nullptr, 0, [&](Toolbar& t) -> LONG {
    t.enabled = enable != 0;
    InvalidateRect(tb, nullptr, TRUE);
    return 1;
  });
}
LONG TBEnableToolTips(HWND tb, LONG delay) {
  return On(tb, "TBEnableToolTips", {delay}, nullptr, 0, [&](Toolbar& t) -> LONG {
    // Every negative delay becomes -1. A new delay counts from the next button entered; a timer
    // already running keeps its old one.
    t.tipDelay = delay < 0 ? -1 : delay;
    if (t.tipDelay < 0) {
      KillTimer(tb, kTipTimer);
      t.tooltip.clear();
    }
    return 1;
  });
}
LONG TBGetBtnSize(HWND tb, LONG which) {
  return On(tb, "TBGetBtnSize", {which}, nullptr, 0, [&](Toolbar& t) -> LONG {
    if (which == 1) return t.btnW;
    if (which == 2) return t.btnH;
    // 24 by 22 comes back as 22 * 65536 + 24 = 1441816.
    return which == 0 ? LONG(MAKELONG(WORD(t.btnW), WORD(t.btnH))) : 0;
  });
}
LONG TBGetCtlFromIndex(HWND tb, LONG index) {
  return On(tb, "TBGetCtlFromIndex", {index}, nullptr, -1, [&](Toolbar& t) -> LONG {
    return index >= 0 && size_t(index) < t.controls.size() ? t.controls[size_t(index)].id : -1;
  });
}
LONG TBGetCtlUnderPt(HWND tb, LONG x, LONG y) {
  // A window that is no toolbar and a point over no control give the same answer.
  return On(tb, "TBGetCtlUnderPt", {x, y}, nullptr, LONG(TB_NOCTL), [&](Toolbar& t) -> LONG {
    int i = HitTest(t, int(x), int(y));
    return i < 0 ? LONG(TB_NOCTL) : t.controls[size_t(i)].id;
  });
}
LONG TBGetIndexFromCtl(HWND tb, LONG id) {
  return On(tb, "TBGetIndexFromCtl", {id}, nullptr, -1, [&](Toolbar& t) -> LONG { return IndexOf(t, id); });
}
LONG TBGetLock(HWND tb) {
  return On(tb, "TBGetLock", {}, nullptr, 0, [&](Toolbar& t) -> LONG { return t.lock; });
}
LONG TBGetOrientation(HWND tb, RECT* rect, LONG flags) {
  return On(tb, "TBGetOrientation", {LONG_PTR(rect != nullptr), flags}, nullptr, 0, [&](Toolbar& t) -> LONG {
    if (rect) {
      GetWindowRect(tb, rect);
      HWND parent = GetParent(tb);
      // The rectangle is converted from screen coordinates as two points. Without a parent it
      // stays in screen coordinates.
      if (parent) MapWindowPoints(0, parent, reinterpret_cast<POINT*>(rect), 2);
    }
    return t.orientation;
  });
}
LONG TBGetExtent(HWND tb) {
  return On(tb, "TBGetExtent", {}, nullptr, 0, [&](Toolbar& t) -> LONG { return t.extent; });
}
LONG TBIsEnabled(HWND tb) {
  return On(tb, "TBIsEnabled", {}, nullptr, 0, [&](Toolbar& t) -> LONG { return t.enabled ? 1 : 0; });
}
LONG TBIsVisible(HWND tb) {
  return On(tb, "TBIsVisible", {}, nullptr, 0, [&](Toolbar&) -> LONG { return IsWindowVisible(tb) ? 1 : 0; });
}
LONG TBMoveCtlPos(HWND tb, LONG from, LONG to) {
  return On(tb, "TBMoveCtlPos", {from, to}, nullptr, 0, [&](Toolbar& t) -> LONG {
    LONG n = LONG(t.controls.size());
    if (from < 0 || from >= n || to < 0 || to >= n) return 0;
    Control c = t.controls[size_t(from)];
    t.controls.erase(t.controls.begin() + from);
    // The target counts in the row after the removal: in A B C, moving 0 to 2 gives B C A.
    t.controls.insert(t.controls.begin() + to, std::move(c));
    t.hot = t.pressed = -1;
    Layout(tb, t);
    return 1;
  });
}
LONG TBMoveCtl(HWND tb, LONG id, LONG index, LONG flags) {
  LONG from = -1;
  if (Toolbar* t = Find(tb)) from = IndexOf(*t, id);
  Record(tb, "TBMoveCtl", {id, index, flags});
  if (from < 0) return 0;
  LONG done = TBMoveCtlPos(tb, from, index);
  Calls().pop_back();  // the inner call is part of this one
  return done;
}
LONG TBReposition(HWND tb) {
  return On(tb, "TBReposition", {}, nullptr, 0, [&](Toolbar& t) -> LONG {
    Layout(tb, t);
    return 1;
  });
}
LONG TBSelect(HWND tb, LONG id, LONG on) {
  return OnCtl(tb, "TBSelect", {id, on}, nullptr, [&](Control& c) { c.selected = on != 0; });
}
LONG TBSetBorders(HWND tb, LONG x, LONG y, LONG between) {
  return On(tb, "TBSetBorders", {x, y, between}, nullptr, 0, [&](Toolbar& t) -> LONG {
    // One negative value refuses the whole call and leaves all three as they were.
    if (x < 0 || y < 0 || between < 0) return 0;
    t.borderX = x, t.borderY = y, t.between = between;
    Layout(tb, t);
    return 1;
  });
}
LONG TBSetBtnBitmap(HWND tb, LONG id, HBITMAP bitmap, WORD image) {
  return OnCtl(tb, "TBSetBtnBitmap", {id, LONG_PTR(bitmap), image}, nullptr, [&](Control& c) {
    c.bitmap = bitmap;
    c.image = image;
  });
}
LONG TBSetBtnSize(HWND tb, LONG index, LONG a, LONG b, LONG c, LONG d) {
  return On(tb, "TBSetBtnSize", {index, a, b, c, d}, nullptr, 0, [&](Toolbar& t) -> LONG {
    int w = 0, h = 0;
    if (index == 0) {
      // A caller's own size runs from 1 to 256 each way; c and d are only recorded.
      if (a <= 0 || b <= 0 || a > 256 || b > 256) return 0;
      w = int(a), h = int(b);
    } else {
      const SizeEntry* e = std::find_if(std::begin(kSizes), std::end(kSizes),
                                        [&](const SizeEntry& s) { return s.index == index; });
      // An unknown index leaves the present size in force.
      if (e == std::end(kSizes)) return 0;
      w = e->w, h = e->h;
    }
    t.btnW = w, t.btnH = h, t.sizeIndex = index;
    Layout(tb, t);
    return 1;
  });
}
LONG TBSetBtnText(HWND tb, LONG id, LPCSTR text) {
  return OnCtl(tb, "TBSetBtnText", {id}, text, [&](Control& c) { c.text = text ? text : ""; });
}
LONG TBSetCtlLock(HWND tb, LONG lock) {
  return On(tb, "TBSetCtlLock", {lock}, nullptr, 0, [&](Toolbar& t) -> LONG {
    t.ctlLock = lock;
    return 1;
  });
}
LONG TBSetCtlState(HWND tb, LONG id, WORD state) {
  return OnCtl(tb, "TBSetCtlState", {id, state}, nullptr, [&](Control& c) { c.state = state; });
}
LONG TBSetCtlText(HWND tb, LONG id, LPCSTR text) {
  return OnCtl(tb, "TBSetCtlText", {id}, text, [&](Control& c) { c.text = text ? text : ""; });
}
LONG TBSetGapCount(HWND tb, LONG id, WORD count) {
  return On(tb, "TBSetGapCount", {id, count}, nullptr, 0, [&](Toolbar& t) -> LONG {
    Control* c = ById(t, id);
    // A count of 0 is refused, as it is when a gap is added; TBShowCtl can hide a gap instead.
    if (!c || c->kind != TBK_GAP || count == 0) return 0;
    c->count = count;
    Layout(tb, t);
    return 1;
  });
}
LONG TBSetLock(HWND tb, LONG lock) {
  return On(tb, "TBSetLock", {lock}, nullptr, 0, [&](Toolbar& t) -> LONG {
    t.lock = lock;
    return 1;
  });
}
LONG TBSetOrientation(HWND tb, LONG value, LONG orientation) {
  return On(tb, "TBSetOrientation", {value, orientation}, nullptr, 0, [&](Toolbar& t) -> LONG {
    switch (orientation) {
      // Exactly one value is accepted; a combination such as TBO_TOP | TBO_LEFT is refused. The
      // orientation is thus never 0, which keeps 0 free to mean failure.
      case TBO_TOP: case TBO_LEFT: case TBO_RIGHT: case TBO_BOTTOM: case TBO_FLOAT: case TBO_HIDDEN: break;
      default: return 0;
    }
    LONG was = t.orientation;
    t.orientation = orientation;
    Layout(tb, t);
    // Sent after Layout, so the callback can already read the new extent. The answer comes from a
    // local, as t may be gone by then.
    if (was != orientation) Fire(tb, t, TBN_ORIENTED, -1, orientation);
    return was;
  });
}
LONG TBSetStayOnTop(HWND tb, LONG on, LONG value) {
  return On(tb, "TBSetStayOnTop", {on, value}, nullptr, 0, [&](Toolbar& t) -> LONG {
    t.stayOnTop = on;
    return 1;
  });
}
LONG TBSetStyle(HWND tb, LONG style, WORD on) {
  return On(tb, "TBSetStyle", {style, on}, nullptr, 0, [&](Toolbar& t) -> LONG {
    // Changes only the bits given in style: switching off 1 in a stored 5 leaves 4.
    t.style = on ? (t.style | style) : (t.style & ~style);
    return 1;
  });
}
LONG TBShow(HWND tb, LONG show) {
  return On(tb, "TBShow", {show}, nullptr, 0, [&](Toolbar& t) -> LONG {
    // Read before ShowWindow changes it, for the comparison with the request below.
    bool was = IsWindowVisible(tb) != 0;
    ShowWindow(tb, show ? SW_SHOWNOACTIVATE : SW_HIDE);
    // ShowWindow sends messages that may end the window, so the toolbar is looked up again and t
    // is not used.
    Toolbar* still = Find(tb);
    if (still && was != (show != 0)) Fire(tb, *still, TBN_SHOWN, -1, show ? 1 : 0);
    (void)t;
    return 1;
  });
}
LONG TBShowCtl(HWND tb, LONG id, LONG show) {
  return OnCtl(tb, "TBShowCtl", {id, show}, nullptr, [&](Control& c) { c.shown = show != 0; });
}

BOOL TBInspectControls(HWND tb, std::vector<TBControlInfo>* out) {
  Toolbar* t = Find(tb);
  if (!t || !out) return FALSE;
  // The list is replaced, not extended, and holds copies that later changes of the toolbar do not
  // reach.
  out->clear();
  for (const Control& c : t->controls) {
    TBControlInfo i;
    i.id = c.id, i.kind = c.kind, i.rect = c.rect, i.bitmap = c.bitmap, i.image = c.image, i.text = c.text;
    i.enabled = c.enabled, i.shown = c.shown, i.selected = c.selected, i.state = c.state;
    out->push_back(std::move(i));
  }
  return TRUE;
}
BOOL TBInspectTooltip(HWND tb, std::string* out) {
  Toolbar* t = Find(tb);
  if (!t || !out) return FALSE;
  *out = t->tooltip;
  return TRUE;
}
LONG TBInspectLock(HWND tb) {
  Toolbar* t = Find(tb);
  return t ? t->lock : -1;
}
LONG TBInspectSizeIndex(HWND tb) {
  Toolbar* t = Find(tb);
  // 0 is also the index of a caller's own size, so this answer alone does not tell that the window
  // is no toolbar.
  return t ? t->sizeIndex : 0;
}
// Points at the live record: later calls add to it and may move its entries, so a reference to an
// entry must not be held across a call.
const std::vector<TBCall>* TBCallRecord() { return &Calls(); }
void TBClearCallRecord() { Calls().clear(); }
void TBResetForTests() {
  // Windows that still exist lose their state here, and their messages then go to DefWindowProc.
  Toolbars().clear();
  Calls().clear();
  EnsureClass();
}
