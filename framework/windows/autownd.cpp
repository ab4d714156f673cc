// CQzStdAutoWnd: what happens to the window becomes events of the object:
// the eight stock mouse and key events and the window-message events.
#include <map>

#include "qzobjdll.h"
#include "qzstdwnd.h"

using namespace qzwnd;

namespace {

// Window messages with events, and their bits in the event mask.
const std::map<UINT, DWORD>& MessageEvents() {
  // The bits begin at 0x1000, above the eight low bits that the input code tests for the stock
  // events, so one m_eventMask holds both kinds.
  static const std::map<UINT, DWORD> map = {
      {WM_ACTIVATE, 0x00001000},         {WM_ACTIVATEAPP, 0x00002000},       {WM_CLOSE, 0x00004000},
      {WM_COMMAND, 0x00008000},          {WM_ENABLE, 0x00020000},            {WM_KILLFOCUS, 0x00040000},
      {WM_MOVE, 0x00080000},             {WM_PAINT, 0x00100000},             {WM_QUERYENDSESSION, 0x00200000},
      {WM_SETCURSOR, 0x00400000},        {WM_SETFOCUS, 0x00800000},          {WM_SHOWWINDOW, 0x01000000},
      {WM_SIZE, 0x02000000},             {WM_SYSCOLORCHANGE, 0x04000000},    {WM_SYSCOMMAND, 0x08000000},
      {WM_TIMER, 0x10000000},            {WM_WINDOWPOSCHANGED, 0x20000000},  {WM_WINDOWPOSCHANGING, 0x40000000},
      {WM_WININICHANGE, 0x80000000},
  };
  return map;
}

// 0x01 + 0x02 + 0x20 + 0x80 = 0xA3. MouseMove, 0x40, is left out, so an object that handles only
// that event neither takes the capture nor records pressed buttons.
constexpr DWORD kButtonEvents = 0xA3;  // Click, DblClick, MouseDown, MouseUp

int ButtonVirtualKey(WORD button) { return button == 1 ? VK_LBUTTON : button == 2 ? VK_RBUTTON : VK_MBUTTON; }

bool IsInputMessage(UINT msg) {
  return (msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK) || msg == WM_KEYDOWN || msg == WM_KEYUP ||
         msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP || msg == WM_CHAR;
}

// Keeps the object alive while one input message runs: a handler may close
// the window or let go of the object.
struct HeldObject {
  explicit HeldObject(IQzObject* o) : object(o) { object->ADDREF(); }
  ~HeldObject() { object->RELEASE(); }
  IQzObject* object;
};

}  // namespace

// A message without an event gives 0, which changes nothing when it is ORed into or cleared from
// the mask and makes WindowProc skip the event.
DWORD CQzStdAutoWnd::MessageEventBit(UINT message) {
  auto it = MessageEvents().find(message);
  return it == MessageEvents().end() ? 0 : it->second;
}

// GetKeyState is negative while a key is down. Shift counts 1, Ctrl 2 and Alt 4, so Ctrl with
// Shift gives 3.
SHORT CQzStdAutoWnd::ShiftState() {
  SHORT s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= 1;
  if (GetKeyState(VK_CONTROL) < 0) s |= 2;
  if (GetKeyState(VK_MENU) < 0) s |= 4;
  return s;
}

CQzStdAutoWnd::CQzStdAutoWnd(IUnknown* outer, IUnknown** unknown, DWORD flags) : CQzStdWnd(outer, unknown, flags) {
  MessageEvents();
  ATTACHDISPATCH();
  // Without a method handler (none offered yet) the object goes on without it.
  if (flags & QZOF_BUILTIN) ATTACHMETHODS();
}

CQzStdAutoWnd::~CQzStdAutoWnd() = default;

BOOL16 CQzStdAutoWnd::INIT(tagQZINITCONTEXT* context) {
  // The first INIT looks up each message event among the object's members and sets its bit;
  // WM_SIZE (5), for example, is sought as kWinMsgEvents + 5. From then on ITEMADD and ITEMREMOVE
  // keep the mask up to date.
  if (!m_bMaskReady) {
    m_bMaskReady = TRUE;
    for (const auto& [message, bit] : MessageEvents()) {
      WORD index;
      if (CQZSTDOBJECT::ITEMINDEX(QZKIND_EVENT, QzMemberId(LONG(kWinMsgEvents + message)), &index))
        m_eventMask |= bit;
    }
  }
  return CQzStdWnd::INIT(context);
}

BOOL16 CQzStdAutoWnd::ITEMADD(WORD kind, WORD index, tagQZMEMBERDEF* def, tagQZMEMBER* member) {
  // Events added before the first INIT are left to its scan. An id belongs to a message event when
  // it has all the bits of kWinMsgEvents; what remains after clearing them is the message number.
  if ((kind & 0xFF) == QZKIND_EVENT && m_bMaskReady && def &&
      (def->head.lMemberId & kWinMsgEvents) == kWinMsgEvents)
    m_eventMask |= MessageEventBit(UINT(def->head.lMemberId & ~kWinMsgEvents));
  return CQZSTDOBJECT::ITEMADD(kind, index, def, member);
}

BOOL16 CQzStdAutoWnd::ITEMREMOVE(WORD kind, WORD index) {
  if ((kind & 0xFF) == QZKIND_EVENT && m_bMaskReady) {
    // The definition has to be read before the base removes the item, because afterwards the index
    // no longer leads to it.
    tagQZMEMBERDEF* def = nullptr;
    if (CQZSTDOBJECT::ITEMGETDEF(QZKIND_EVENT, index, &def) && def &&
        (def->head.lMemberId & kWinMsgEvents) == kWinMsgEvents)
      m_eventMask &= ~MessageEventBit(UINT(def->head.lMemberId & ~kWinMsgEvents));
  }
  return CQZSTDOBJECT::ITEMREMOVE(kind, index);
}

float CQzStdAutoWnd::ToUnits(int pixels, bool vertical) {
  // Without a converter the events carry plain pixels.
  if (!m_pConverter) return float(pixels);
  SyncConverter();
  return m_pConverter->FROMPIXELS(SHORT(pixels), vertical ? TRUE : FALSE);
}

// Events ------------------------------------------------------------------------------------------

#define QZ_FIRE(id, types, ...)                                                 \
  if (IQzLangService* lang = CQZOBJECTDLL::SERVICES().lang)                     \
  lang->FIREEVENT(Object(), QzMemberId(id), types __VA_OPT__(, ) __VA_ARGS__)

void CQzStdAutoWnd::FireClick() { QZ_FIRE(kClick, ""); }
void CQzStdAutoWnd::FireDblClick() { QZ_FIRE(kDblClick, ""); }
void CQzStdAutoWnd::FireKeyDown(SHORT key, SHORT shift) { QZ_FIRE(kKeyDown, "\x02\x02", int(key), int(shift)); }
// The character goes out by address, so a handler can change it; the WM_CHAR case reads it back
// afterwards.
void CQzStdAutoWnd::FireKeyPress(SHORT* character) { QZ_FIRE(kKeyPress, "\x42", character); }
void CQzStdAutoWnd::FireKeyUp(SHORT key, SHORT shift) { QZ_FIRE(kKeyUp, "\x02\x02", int(key), int(shift)); }
void CQzStdAutoWnd::FireMouseDown(SHORT button, SHORT shift, float x, float y) {
  QZ_FIRE(kMouseDown, "\x02\x02\x04\x04", int(button), int(shift), double(x), double(y));
}
void CQzStdAutoWnd::FireMouseMove(SHORT buttons, SHORT shift, float x, float y) {
  QZ_FIRE(kMouseMove, "\x02\x02\x04\x04", int(buttons), int(shift), double(x), double(y));
}
void CQzStdAutoWnd::FireMouseUp(SHORT button, SHORT shift, float x, float y) {
  QZ_FIRE(kMouseUp, "\x02\x02\x04\x04", int(button), int(shift), double(x), double(y));
}

// Input -------------------------------------------------------------------------------------------

void CQzStdAutoWnd::ButtonDown(WORD button, int x, int y) {
  // The handle is kept in a local because a handler may destroy the window. StillAlive is asked
  // with it after an event, before the state bits are touched again.
  HWND window = m_hWnd;
  // The default processing has already run by now. If the button came up in the meantime, the
  // press is dropped and no capture is taken.
  if (GetKeyState(ButtonVirtualKey(button)) >= 0) return;
  if (!(m_eventMask & kButtonEvents)) return;
  if (GetCapture() != window) SetCapture(window);
  // Bits 0 to 2 hold the pressed buttons (1 left, 2 right, 4 middle). The same bits shifted left
  // by 3 mark a double click: 8, 16 and 32.
  m_buttons |= button;
  if (m_eventMask & 0x20) FireMouseDown(SHORT(button), ShiftState(), ToUnits(x, false), ToUnits(y, true));
  if (!StillAlive(window)) return;
  // A fresh single press removes the double-click mark, so its release can fire Click again.
  m_buttons &= WORD(~(button << 3));
}

void CQzStdAutoWnd::ButtonDblClk(WORD button, UINT, int, int) {
  HWND window = m_hWnd;
  if (!(m_eventMask & kButtonEvents)) return;
  if (GetCapture() != window) SetCapture(window);
  m_buttons |= button;
  // The mark is set only when DblClick was really fired; ButtonUp then leaves out the second
  // Click. Without that event, the release of a double click fires Click like any other.
  if (m_eventMask & 0x02) {
    FireDblClick();
    if (!StillAlive(window)) return;
    m_buttons |= WORD(button << 3);
  }
}

void CQzStdAutoWnd::ButtonUp(WORD button, int x, int y) {
  HWND window = m_hWnd;
  // A release counts only if its press was recorded here. One that follows a press made elsewhere,
  // or a cancelled mode, fires nothing.
  if (!(m_buttons & 0x7) || !(m_buttons & button)) return;
  m_buttons &= WORD(~button);
  // letting the capture go may cancel the mode (and clear the state bits)
  bool wasDouble = (m_buttons & (button << 3)) != 0;
  // The capture stays until the last button is up: with left and right held (3), releasing left
  // leaves 2 and keeps it.
  if (!(m_buttons & 0x7) && GetCapture() == window) ReleaseCapture();
  if (!StillAlive(window)) return;
  if (m_eventMask & 0x80) FireMouseUp(SHORT(button), ShiftState(), ToUnits(x, false), ToUnits(y, true));
  if (!StillAlive(window)) return;
  RECT client{};
  GetClientRect(&client);
  // Click comes after MouseUp and needs the pointer inside the client area, so dragging out before
  // the release gives MouseUp alone.
  if ((m_eventMask & 0x01) && !wasDouble && PtInRect(&client, POINT{x, y})) {
    FireClick();
    if (!StillAlive(window)) return;
  }
  m_buttons &= WORD(~(button << 3));
}

LRESULT CQzStdAutoWnd::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  DWORD bit = MessageEventBit(msg);
  // In run mode the handler comes before any other processing. When FIREWINMSGEVENT returns zero,
  // the message ends here with the handler's result and OnWindowMessage does not see it.
  if (bit && (m_eventMask & bit) && IsRunMode()) {
    if (IQzLangService* lang = CQZOBJECTDLL::SERVICES().lang) {
      LONG result = 0;
      if (!lang->FIREWINMSGEVENT(Object(), WORD(msg), WORD(wp), lp, &result)) return result;
    }
  }
  if (!IsInputMessage(msg)) return OnWindowMessage(msg, wp, lp);
  HeldObject held(Object());
  return OnWindowMessage(msg, wp, lp);
}

LRESULT CQzStdAutoWnd::OnWindowMessage(UINT msg, WPARAM wp, LPARAM lp) {
  HWND window = m_hWnd;
  // The casts keep the sign. With the capture held the pointer can be left of or above the client
  // area; a low word of 0xFFFB must become -5, not 65531.
  int x = SHORT(LOWORD(lp)), y = SHORT(HIWORD(lp));
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      LRESULT r = DefWindowProc(msg, wp, lp);
      if (StillAlive(window))
        ButtonDown(msg == WM_LBUTTONDOWN ? 1 : msg == WM_RBUTTONDOWN ? 2 : 4, x, y);
      return r;
    }
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: {
      LRESULT r = DefWindowProc(msg, wp, lp);
      WORD button = msg == WM_LBUTTONDBLCLK ? 1 : msg == WM_RBUTTONDBLCLK ? 2 : 4;
      if (StillAlive(window) && GetKeyState(ButtonVirtualKey(button)) < 0) ButtonDblClk(button, UINT(wp), x, y);
      return r;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      LRESULT r = DefWindowProc(msg, wp, lp);
      if (StillAlive(window)) ButtonUp(msg == WM_LBUTTONUP ? 1 : msg == WM_RBUTTONUP ? 2 : 4, x, y);
      return r;
    }
    case WM_MOUSEMOVE: {
      LRESULT r = DefWindowProc(msg, wp, lp);
      // The mask 0x7 strips the double-click marks: m_buttons of 9 (left down, left double) is
      // reported as 1.
      if (StillAlive(window) && (m_eventMask & 0x40))
        FireMouseMove(SHORT(m_buttons & 0x7), ShiftState(), ToUnits(x, false), ToUnits(y, true));
      return r;
    }
    case WM_CANCELMODE: {
      LRESULT r = DefWindowProc(msg, wp, lp);
      // Clearing the pressed bits and the marks together makes a later button-up message do
      // nothing in ButtonUp.
      if (m_buttons & 0x3F) {
        m_buttons &= WORD(~0x3F);
        if (GetCapture() == window) ReleaseCapture();
      }
      return r;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
      if (m_eventMask & (down ? 0x04 : 0x10)) {
        if (down) FireKeyDown(SHORT(wp), ShiftState());
        else FireKeyUp(SHORT(wp), ShiftState());
        if (!StillAlive(window)) return 0;
      }
      return CQzStdWnd::OnWindowMessage(msg, wp, lp);
    }
    case WM_CHAR: {
      // After KeyPress there are three outcomes: 0 drops the character, a changed value goes
      // straight to the default processing in place of the old one, and an unchanged one takes the
      // normal path through the base class.
      if (!(m_eventMask & 0x08)) return CQzStdWnd::OnWindowMessage(msg, wp, lp);
      SHORT character = SHORT(wp);
      FireKeyPress(&character);
      if (!StillAlive(window)) return 0;
      if (character == 0) return 0;
      if (character != SHORT(wp))
        return DefWindowProc(WM_CHAR, WPARAM(WORD(character)), MAKELPARAM(LOWORD(lp), HIWORD(lp)));
      return CQzStdWnd::OnWindowMessage(msg, wp, lp);
    }
  }
  return CQzStdWnd::OnWindowMessage(msg, wp, lp);
}
