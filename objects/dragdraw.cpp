// CQzDragDrawWnd: drawing an object's rectangle to create it, and the verb
// popup of the possible drop effects with the object's members.
#include <algorithm>
#include <cstring>

#include "qzdropservice.h"
#include "qzextifaces.h"
#include "qzmemberdata.h"
#include "qzobjdll.h"
#include "qzobjectapp.h"
#include "qzobjhelp.h"
#include "qzpropacc.h"

namespace {

// DODRAGDRAW sets kRunning and ButtonDown adds kDrawing. ENDDRAGDRAW writes 0, so both bits go
// together.
constexpr BYTE kRunning = 0x01;
constexpr BYTE kDrawing = 0x02;
// Marks a divider in m_members. Command's lookup also returns it for an index out of range, so
// both cases end as "no member".
constexpr LONG kSeparator = static_cast<LONG>(0xFFFFFFFFu);
constexpr QzMemberId kShowPopup{0x28000140};
constexpr QzMemberId kUserLevel{0x2000000D};
constexpr QzMemberId kLinkTarget{0x20000002};
constexpr WORD kUndoLogged = QZKIND_PROPERTY | QZKIND_LOGUNDO;
constexpr WORD kActionClass = 1026;

IQzService* Service() { return CQZOBJECTDLL::SERVICES().service; }
IQzNameService* Names() { return CQZOBJECTDLL::SERVICES().names; }

IQzApplication* Application() {
  IQzApplication* app = nullptr;
  return Names() && Names()->GETAPPINTERFACE(&app) ? app : nullptr;
}

HCURSOR LoadServiceCursor(WORD id) {
  HCURSOR c = 0;
  return Service() && Service()->LOADCURSOR(id, &c) ? c : 0;
}

std::string ServiceString(WORD id) {
  LPSTR text = nullptr;
  return Service() && Service()->LOADSTRING(id, &text) && text ? text : "";
}

// In run mode an object shows its default popup only while its member
// 0x28000140 is true.
bool ShowsDefaultPopup(IQzObject* object) {
  if (!object || !(object->GETRUNMODE() & 3)) return true;
  BOOL16 show = TRUE;
  if (!GETPROPBOOLVAL(object, kShowPopup, &show)) return true;
  return show != FALSE;
}

// Stays 0 when the application object or its value can't be had, which puts VERBPOPUP on its
// restricted branch (100 or less).
SHORT UserLevel() {
  IQzObject* app = nullptr;
  SHORT level = 0;
  if (Names() && Names()->GETAPPOBJECT(&app) && app) GETPROPI2VAL(app, kUserLevel, &level);
  return level;
}

// Resolves a member id to its index within one kind, then to its definition. The index goes back
// to the caller, who needs it for ITEMSET. The object must not be null.
tagQZMEMBERDEF* DefOf(IQzObject* object, WORD kind, LONG id, WORD* index) {
  tagQZMEMBERDEF* def = nullptr;
  if (!object->ITEMINDEX(kind, QzMemberId(id), index) || !object->ITEMGETDEF(kind, *index, &def)) return nullptr;
  return def;
}

}  // namespace

// Picks line j, counted from 0, by skipping j newlines. In "A\nB\n", j = 1 starts at 2 and gives
// "B", while j = 2 starts at 4, the end of the text, and fails. A trailing newline therefore adds
// no empty last line, but an empty line in the middle is returned. Callers can loop until it
// answers false.
bool QzPickLine(const std::string& text, size_t j, std::string* line) {
  size_t start = 0;
  for (size_t i = 0; i < j; ++i) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) return false;
    start = end + 1;
  }
  if (start >= text.size() && (j > 0 || text.empty())) return false;
  size_t end = text.find('\n', start);
  if (line) *line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return true;
}

CQzDragDrawWnd::CQzDragDrawWnd(CQZDROPSERVICE* service) : m_pService(service) {
  m_hcurAllowed = LoadServiceCursor(QZCURSOR_DRAW);
  m_hcurRefused = LoadServiceCursor(QZCURSOR_NONE);
}

CQzDragDrawWnd::~CQzDragDrawWnd() {
  FreeMergedCursors();
  if (m_hKeyHook) UnhookWindowsHookEx(m_hKeyHook);
  if (m_hcurAllowed) DestroyCursor(m_hcurAllowed);
  if (m_hcurRefused) DestroyCursor(m_hcurRefused);
}

// Created without WS_VISIBLE and placed off the screen corner: it serves as the window for the
// mouse capture and as owner of the popup menu.
BOOL CQzDragDrawWnd::CreateHidden() {
  return CreateEx(0, nullptr, "", WS_POPUP, -32, -32, 32, 32, 0, 0, nullptr);
}

// Zeroes the handles after destroying them, so the start of a drag, its end and the destructor can
// each call this without a double destroy.
void CQzDragDrawWnd::FreeMergedCursors() {
  if (m_hcurAllowedMerged) DestroyCursor(m_hcurAllowedMerged);
  if (m_hcurRefusedMerged) DestroyCursor(m_hcurRefusedMerged);
  m_hcurAllowedMerged = m_hcurRefusedMerged = 0;
}

// Drag-draw ----------------------------------------------------------------------------------

BOOL16 CQzDragDrawWnd::DODRAGDRAW(IQzObject* object, DWORD effects) {
  // A drag still under way is ended first. Otherwise its key hook handle would be overwritten
  // below and could no longer be unhooked.
  if (m_bState & kRunning) ENDDRAGDRAW();
  if (CQzDesktopDropWnd* desktop = m_pService->DesktopWindow()) desktop->SHOW();
  SetCapture(m_hWnd);
  m_bState = kRunning;
  m_dwEffects = effects;
  m_pTarget = nullptr;
  m_pObject = object;
  m_hwndLast = m_hwndUnder = 0;
  FreeMergedCursors();
  m_pService->CREATEOBJECTCURSOR(m_hcurAllowed, object, &m_hcurAllowedMerged);
  m_pService->CREATEOBJECTCURSOR(m_hcurRefused, object, &m_hcurRefusedMerged);
  SetCursor(m_hcurAllowedMerged ? m_hcurAllowedMerged : m_hcurAllowed);
  // Thread id 0 hooks the keyboard for the whole desktop, which Windows allows only with a
  // procedure that lives in a DLL, hence the module handle.
  m_hKeyHook = SetWindowsHookEx(WH_KEYBOARD, QZDRAGKEYBOARDHOOKPROC, GetModuleHandle("QZOBSERV.DLL"), 0);
  return TRUE;
}

// Answers TRUE when nothing is running, so Escape, the button release and a new drag can all call
// it. It leaves m_pTarget and m_hwndUnder alone; ButtonUp clears those.
BOOL16 CQzDragDrawWnd::ENDDRAGDRAW() {
  if (!m_hWnd || !(m_bState & kRunning)) return TRUE;
  // Drawing the same frame again erases it. This has to come while m_rc and m_hwndUnder still
  // describe what is on the screen; a rectangle without extent is skipped.
  if ((m_bState & kDrawing) && (m_rc[0] != m_rc[2] || m_rc[1] != m_rc[3])) DrawRect();
  if (GetCapture() == m_hWnd) ReleaseCapture();
  SetCursor(LoadCursor(0, IDC_ARROW));
  FreeMergedCursors();
  if (m_hKeyHook) UnhookWindowsHookEx(m_hKeyHook);
  m_hKeyHook = 0;
  if (IQzApplication* app = Application()) app->SETMAINSTATUSTEXT("");
  m_bState = 0;
  m_hwndLast = 0;
  if (CQzDesktopDropWnd* desktop = m_pService->DesktopWindow()) desktop->HIDE();
  return TRUE;
}

// Climbs from the window under the point through its parents to the first one with a draw target,
// and falls back to the desktop. The step count, bounded by the number of live windows, ends the
// loop even if the parent chain never reaches null.
IQzDrawTarget* CQzDragDrawWnd::TargetAt(POINT screen, HWND* window) {
  HWND h = WindowFromPoint(screen);
  for (size_t steps = QzLiveWindowCount() + 1; h && steps; --steps) {
    if (IQzDrawTarget* t = m_pService->DrawTargetOf(h)) {
      *window = h;
      return t;
    }
    h = ::GetParent(h);
  }
  *window = GetDesktopWindow();
  return m_pService->DesktopDrawTarget();
}

// DrawFocusRect works by XOR, so a second call with the same m_rc and window removes the frame.
// m_rc holds screen coordinates and is converted for the window's DC; the second, smaller
// rectangle makes the frame two pixels thick.
void CQzDragDrawWnd::DrawRect() {
  HWND h = m_hwndUnder ? m_hwndUnder : GetDesktopWindow();
  HDC dc = GetDC(h);
  if (!dc) return;
  POINT a{m_rc[0], m_rc[1]}, b{m_rc[2], m_rc[3]};
  ::ScreenToClient(h, &a);
  ::ScreenToClient(h, &b);
  RECT rc{a.x, a.y, b.x, b.y};
  DrawFocusRect(dc, &rc);
  InflateRect(&rc, -1, -1);
  DrawFocusRect(dc, &rc);
  ReleaseDC(h, dc);
}

void CQzDragDrawWnd::MouseMove(POINT pt) {
  if (!(m_bState & kRunning)) return;
  if (!(m_bState & kDrawing)) {
    HWND h = 0;
    IQzDrawTarget* target = TargetAt(pt, &h);
    // DRAWENTER is sent only when the window changes; until then the cursor chosen from its last
    // answer stays.
    if (h == m_hwndLast) return;
    m_hwndLast = h;
    m_pTarget = target;
    DWORD e = m_dwEffects;
    if (target) target->DRAWENTER(m_pObject, 0, pt, &e);
    HCURSOR allowed = m_hcurAllowedMerged ? m_hcurAllowedMerged : m_hcurAllowed;
    HCURSOR refused = m_hcurRefusedMerged ? m_hcurRefusedMerged : m_hcurRefused;
    SetCursor(e ? allowed : refused);
    return;
  }
  // Erase the old frame before m_rc changes, or it would stay on the screen.
  if (m_rc[0] != m_rc[2] || m_rc[1] != m_rc[3]) DrawRect();
  DWORD e = m_dwEffects;
  if (m_pTarget) m_pTarget->DRAWMOVE(0, pt, &e);
  m_ptCurrent = pt;
  // Orders the corners whichever way the mouse went: start (100,100) and point (60,140) give 60,
  // 100, 100, 140.
  m_rc[0] = SHORT(std::min(m_ptStart.x, pt.x)), m_rc[1] = SHORT(std::min(m_ptStart.y, pt.y));
  m_rc[2] = SHORT(std::max(m_ptStart.x, pt.x)), m_rc[3] = SHORT(std::max(m_ptStart.y, pt.y));
  DrawRect();
}

void CQzDragDrawWnd::ButtonDown(POINT pt) {
  if (!(m_bState & kRunning)) return;
  HWND h = 0;
  IQzDrawTarget* target = TargetAt(pt, &h);
  if (!target) return;
  m_pTarget = target;
  m_hwndUnder = h;
  DWORD e = m_dwEffects;
  target->DRAWSTART(m_pObject, 0, pt, &e);
  if (!e) {
    // Zero effects record the refusal: ButtonUp then ends the drag without calling DRAWEND.
    m_dwEffects = 0;
    MessageBeep(UINT(-1));
  } else {
    m_dwEffects = e;
    m_ptStart = m_ptCurrent = pt;
    m_rc[0] = m_rc[2] = SHORT(pt.x);
    m_rc[1] = m_rc[3] = SHORT(pt.y);
  }
  // Set after a refusal too, because ButtonUp returns early without this bit and the drag would
  // keep running.
  m_bState |= kDrawing;
}

void CQzDragDrawWnd::ButtonUp(POINT pt) {
  if (!(m_bState & kDrawing)) return;
  m_ptCurrent = pt;
  IQzDrawTarget* target = m_pTarget;
  IQzObject* object = m_pObject;
  DWORD effects = m_dwEffects;
  POINT start = m_ptStart;
  // End the drag before the target is told, so the capture, the key hook and the frame are gone
  // while DRAWEND or the popup runs.
  ENDDRAGDRAW();
  if (effects && target) {
    RECT rc{std::min(start.x, pt.x), std::min(start.y, pt.y), std::max(start.x, pt.x), std::max(start.y, pt.y)};
    tagQZDEVRECT own{};
    // A rectangle under 20 in both directions counts as a click and takes the object's own size
    // from its top left corner. Drawing from (100,100) to (105,103) with an own size of 120 by 40
    // gives 100, 100, 220, 140; one of 30 by 5 stays as drawn.
    if (rc.right - rc.left < 20 && rc.bottom - rc.top < 20 && object &&
        GETPROPQZDEVRECTVAL(object, QZID_DEVRECT, &own)) {
      rc.right = rc.left + own.width;
      rc.bottom = rc.top + own.height;
    }
    DWORD e = effects;
    BOOL16 ok = target->DRAWEND(0, &rc, &e);
    // If the target leaves several effects open, the user picks one and DRAWEND is called a second
    // time with that choice, or with 0 if the menu was dismissed.
    if (ok && ISMULTIPLEEFFECT(e)) {
      m_pService->VERBPOPUP(&e, 4, pt);
      ok = target->DRAWEND(0, &rc, &e);
    }
    if (!ok && Service()) Service()->DISPLAYERRORS();
  }
  m_pTarget = nullptr;
  m_hwndUnder = 0;
}

LRESULT CQzDragDrawWnd::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
      // The coordinates are signed: under capture the mouse can be left of or above the window,
      // where 0xFFF6 means -10.
      POINT pt{SHORT(LOWORD(lp)), SHORT(HIWORD(lp))};
      ::ClientToScreen(m_hWnd, &pt);
      if (msg == WM_MOUSEMOVE) MouseMove(pt);
      else if (msg == WM_LBUTTONDOWN) ButtonDown(pt);
      else ButtonUp(pt);
      return 0;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      return 0;
    case WM_INITMENUPOPUP:
      // Remembers the position of the submenu being opened. Value items of different properties
      // share the same command ids, so this is how Command finds the property.
      if (HIWORD(lp) == 0 && LOWORD(lp) != 0xFFFF && wp) m_nSubmenu = LOWORD(lp);
      return 0;
    case WM_COMMAND:
      if (HIWORD(wp) == 0) Command(LOWORD(wp));
      return 0;
    default:
      return CWnd::WindowProc(msg, wp, lp);
  }
}

// Swallows keys during a drag by answering 1, both on press and on release. Escape ends the drag,
// other presses beep. Negative codes are passed on as the hook rules demand, and messages merely
// peeked at get 0.
LRESULT CALLBACK QZDRAGKEYBOARDHOOKPROC(int code, WPARAM wp, LPARAM lp) {
  IQzDropService* hold = GETDROPSERVICE();  // one reference while the hook runs
  auto* service = static_cast<CQZDROPSERVICE*>(hold);
  LRESULT answer = 1;
  HHOOK next = service && service->DragDrawWindow() ? service->DragDrawWindow()->m_hKeyHook : 0;
  if (code == HC_NOREMOVE) {
    answer = 0;
  } else if (code < 0) {
    answer = CallNextHookEx(next, code, wp, lp);
  } else if (!(DWORD(lp) & 0x80000000u)) {  // on the key going down
    if (wp == VK_ESCAPE) {
      if (service) service->ENDDRAGDRAW();
    } else {
      MessageBeep(UINT(-1));
    }
  }
  if (hold) hold->RELEASE();
  return answer;
}

// Verb popup ---------------------------------------------------------------------------------

BOOL16 CQzDragDrawWnd::VERBPOPUP(DWORD* effects, DWORD flags, POINT point, IQzObject* object, WORD count,
                                 const LONG* ids) {
  // On input *effects holds the possible effects, on return the single chosen one, or 0 if none
  // was picked. FALSE means no menu was shown, and *effects is then unchanged.
  if (!effects) return FALSE;
  m_dwChosen = 0;
  if (object && !ShowsDefaultPopup(object)) {
    *effects = 0;
    return TRUE;
  }
  m_members.clear();
  if (ids) m_members.assign(ids, ids + std::min<size_t>(count, QZVERB_MAXMEMBERS));
  // Objects with this flag are replaced by the object their link member names, if there is one;
  // the verbs, the members and Command then all work on that one.
  if (object && (object->GETFLAGS() & 0x0200)) {
    IQzObject* target = nullptr;
    if (GETPROPOBJVAL(object, kLinkTarget, &target) && target) object = target;
  }
  m_pObject = object;
  DWORD e = *effects;
  SHORT level = UserLevel();
  // Up to level 100, deriving and editing code are dropped, and assigning an action needs an
  // object derived from class 1026. Above 100, only objects with flag 0x1 lose verbs here.
  if (level <= 100) {
    e &= ~(QZEFFECT_DERIVE | QZEFFECT_EDITCODE);
    if (!object || !ISDERIVEDFROM(object, QzNameOrId(kActionClass))) e &= ~QZEFFECT_ASSIGNACTION;
  } else if (object && (object->GETFLAGS() & 0x1)) {
    e &= ~(QZEFFECT_ASSIGNACTION | QZEFFECT_EDITCODE);
  }
  // Without events there is no action to assign; editing code goes as well only if the object has
  // no methods either.
  if (object && !object->ITEMGETCOUNT(QZKIND_EVENT)) {
    e &= ~QZEFFECT_ASSIGNACTION;
    if (!object->ITEMGETCOUNT(QZKIND_METHOD)) e &= ~QZEFFECT_EDITCODE;
  }
  e &= ~QZEFFECT_SCROLL;

  HMENU menu = CreatePopupMenu();
  if (!menu) return FALSE;
  std::vector<HMENU> submenus;
  WORD items = 0;
  // Bit n becomes command QZVERB_EFFECT + n, and Command shifts it back: effect 4 is bit 2, so
  // item QZVERB_EFFECT + 2 yields 1 << 2.
  for (UINT n = 0; n <= 22; ++n)
    if (e & (1u << n)) {
      AppendMenu(menu, MF_STRING, QZVERB_EFFECT + n, ServiceString(WORD(QZVERB_EFFECT + n)).c_str());
      ++items;
    }
  m_strDeveloper.clear();
  if (object && !(object->GETRUNMODE() & 3) && level > 100) {
    LPSTR names = nullptr;
    if (object->GETNAME(QZNAME_THREELINE, &names) && names) m_strDeveloper = names;
    HMENU sub = CreatePopupMenu();
    std::string line;
    // Line j gets id QZVERB_DEVELOPER + 1 + j. Command picks the line again from m_strDeveloper,
    // so the text must not change while the menu is up.
    for (size_t j = 0; sub && QzPickLine(m_strDeveloper, j, &line); ++j)
      AppendMenu(sub, MF_STRING, QZVERB_DEVELOPER + 1 + UINT(j), line.c_str());
    if (sub) AppendMenu(menu, MF_POPUP, UINT_PTR(sub), ServiceString(QZVERB_DEVELOPER).c_str());
    ++items;
  }
  // Menu position minus this count is the index in m_members, which relies on each entry, dividers
  // included, taking one position. With 3 verbs and members {divider, A, divider, P}, P is at
  // position 6 and index 3.
  m_nVerbItems = items;

  // Members are gathered only if the caller gave no ids: those flagged 0x0200 in run mode, 0x0100
  // otherwise, methods before properties.
  if (!ids && object) {
    WORD wanted = (object->GETRUNMODE() & 3) ? 0x0200 : 0x0100;
    for (WORD kind : {QZKIND_METHOD, QZKIND_PROPERTY}) {
      bool separated = false;
      WORD n = object->ITEMGETCOUNT(kind);
      for (WORD i = 0; i < n && i != 0xFFFF && m_members.size() < QZVERB_MAXMEMBERS; ++i) {
        tagQZMEMBERDEF* def = nullptr;
        if (!object->ITEMGETDEF(kind, i, &def) || !def || !(def->wFlags & wanted)) continue;
        bool before = kind == QZKIND_METHOD ? items > 0 : !m_members.empty();
        if (!separated && before) m_members.push_back(kSeparator);
        separated = true;
        // The divider may just have taken the last slot, so the room is checked again.
        if (m_members.size() < QZVERB_MAXMEMBERS) m_members.push_back(def->head.lMemberId);
      }
    }
  }

  for (size_t i = 0; object && i < m_members.size(); ++i) {
    LONG id = m_members[i];
    WORD index = 0;
    if (id == kSeparator) {
      // A divider in last place, left when the list filled up, draws no line.
      if (i + 1 < m_members.size()) AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    // An id is tried as a method first, then as a property. The command carries the index i, not
    // the member id, which Command looks up in m_members.
    if (tagQZMEMBERDEF* def = DefOf(object, QZKIND_METHOD, id, &index)) {
      AppendMenu(menu, MF_STRING, QZVERB_METHOD + UINT(i), def->method.pszName ? def->method.pszName : "");
      continue;
    }
    tagQZMEMBERDEF* def = DefOf(object, QZKIND_PROPERTY, id, &index);
    if (!def) continue;
    std::string name = def->prop.pszName ? def->prop.pszName : "";
    DWORD propFlags = def->prop.dwValidation;
    // 0x8000 gives an item with dots that opens the validator's inspection; without 0x0002 it is a
    // plain item, ticked for a true boolean; otherwise the validator's strings form a submenu.
    if (propFlags & 0x8000) {
      AppendMenu(menu, MF_STRING, QZVERB_PROPERTY + UINT(i), (name + "...").c_str());
    } else if (!(propFlags & 0x0002)) {
      BOOL16 value = FALSE;
      UINT check = def->prop.vt == VT_BOOL && GETPROPBOOLVAL(object, WORD(index), &value) && value ? MF_CHECKED : 0;
      AppendMenu(menu, MF_STRING | check, QZVERB_PROPERTY + UINT(i), name.c_str());
    } else if (def->prop.pValidate) {
      LPSTR* texts = nullptr;
      WORD count2 = 0;
      HMENU sub = CreatePopupMenu();
      // -1 matches no position, so nothing is ticked if the value can't be read. A value of 2
      // ticks the third string.
      SHORT current = -1;
      GETPROPI2VAL(object, QzMemberId(id), &current);
      if (sub && def->prop.pValidate->GETSTRINGLIST(&texts, &count2) && texts)
        for (WORD k = 0; k < count2; ++k)
          AppendMenu(sub, MF_STRING | (k == current ? MF_CHECKED : 0), QZVERB_ENUMVALUE + k, texts[k] ? texts[k] : "");
      if (sub) AppendMenu(menu, MF_POPUP, UINT_PTR(sub), name.c_str());
    }
  }

  LONG screenW = GetSystemMetrics(SM_CXSCREEN);
  UINT track = (flags & 0x2) ? TPM_RIGHTBUTTON : TPM_LEFTBUTTON;
  int x = int(point.x) + 4;
  // In the right quarter of the screen the menu opens to the left. With a width of 1000, x = 750
  // puts its right edge at 746, while x = 749 puts its left edge at 753.
  if (point.x * 4 >= screenW * 3) {
    track |= TPM_RIGHTALIGN;
    x = int(point.x) - 4;
  }
  RECT exclude{point.x - 20, point.y - 20, point.x + 20, point.y + 20};
  m_nSubmenu = 0xFFFF;
  TrackPopupMenu(menu, track, x, int(point.y) + 4, 0, m_hWnd, &exclude);
  MSG msg{};
  // TrackPopupMenu posts the choice as WM_COMMAND. It is taken from the queue here because Command
  // needs m_pObject and m_members, which are cleared right after; left to the message loop, it
  // would also come too late for m_dwChosen.
  if (PeekMessage(&msg, m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE)) Command(LOWORD(msg.wParam));
  DestroyMenu(menu);
  m_pObject = nullptr;
  m_members.clear();
  *effects = m_dwChosen;
  return TRUE;
}

void CQzDragDrawWnd::Command(UINT id) {
  IQzObject* object = m_pObject;
  // Effects come before the object test, since the popup can also be shown without an object.
  if (id >= QZVERB_EFFECT && id <= QZVERB_EFFECT + 22) {
    m_dwChosen = 1u << (id - QZVERB_EFFECT);
    return;
  }
  if (!object) return;
  auto memberAt = [&](size_t i) -> LONG { return i < m_members.size() ? m_members[i] : kSeparator; };
  if (id >= QZVERB_PROPERTY && id < QZVERB_METHOD) {
    LONG mid = memberAt(id - QZVERB_PROPERTY);
    WORD index = 0;
    tagQZMEMBERDEF* def = mid == kSeparator ? nullptr : DefOf(object, QZKIND_PROPERTY, mid, &index);
    if (!def) return;
    if (def->prop.dwValidation & 0x8000) {
      if (def->prop.pValidate) def->prop.pValidate->INSPECT(object, QzMemberId(mid));
    } else if (def->prop.vt == VT_BOOL) {
      // The value is toggled; if it can't be read it counts as false and is set to true.
      BOOL16 value = FALSE;
      GETPROPBOOLVAL(object, WORD(index), &value);
      tagQZMEMBER member{};
      INITQZPROPDATA(&member.prop);
      member.prop.var.vt = VT_BOOL;
      member.prop.var.boolVal = value ? VARIANT_FALSE : VARIANT_TRUE;
      object->ITEMSET(kUndoLogged, WORD(index), &member);
    }
  } else if (id >= QZVERB_METHOD && id < QZVERB_ENUMVALUE) {
    LONG mid = memberAt(id - QZVERB_METHOD);
    IDispatch* dispatch = nullptr;
    if (mid != kSeparator &&
        object->QUERYINTERFACE(IID_IDispatch, reinterpret_cast<void**>(&dispatch)) == S_OK && dispatch) {
      DISPPARAMS none{};
      // The member id serves as the DISPID. The method is called without arguments, and its result
      // and any error are dropped.
      dispatch->Invoke(DISPID(mid), IID_NULL, 0x0800, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
      dispatch->Release();
    }
  } else if (id >= QZVERB_ENUMVALUE && id < QZVERB_DEVELOPER) {
    // No submenu was opened, or it stands among the verbs and so belongs to no property.
    if (m_nSubmenu == 0xFFFF || m_nSubmenu < m_nVerbItems) return;
    LONG mid = memberAt(m_nSubmenu - m_nVerbItems);
    WORD index = 0;
    if (mid == kSeparator || !DefOf(object, QZKIND_PROPERTY, mid, &index)) return;
    tagQZMEMBER member{};
    INITQZPROPDATA(&member.prop);
    member.prop.var.vt = VT_I2;
    // The position in the string list is itself the new value, matching the tick set in VERBPOPUP.
    member.prop.var.iVal = SHORT(id - QZVERB_ENUMVALUE);
    object->ITEMSET(kUndoLogged, WORD(index), &member);
  } else if (id > QZVERB_DEVELOPER) {
    std::string line;
    if (!QzPickLine(m_strDeveloper, id - QZVERB_DEVELOPER - 1, &line)) return;
    HWND owner = 0;
    if (IQzApplication* app = Application()) app->GETOWNERHWND(&owner);
    if (OpenClipboard(owner)) {
      EmptyClipboard();
      HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, DWORD(line.size() + 1));
      if (void* p = block ? GlobalLock(block) : nullptr) {
        std::memcpy(p, line.c_str(), line.size() + 1);
        GlobalUnlock(block);
        // Once SetClipboardData succeeds the system owns the block, so it is freed only on
        // failure.
        if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
      } else if (block) {
        GlobalFree(block);
      }
      CloseClipboard();
    }
    IQzObject* codeClass = nullptr;
    IQzCodeModuleEditor* editor = nullptr;
    // The line also goes to the code module editor if one can be reached, whether or not the
    // clipboard could be opened.
    if (Names() && Names()->GETBUILTIN(QzNameOrId(WORD(QZCLASS_CODEMODULE)), &codeClass) && codeClass &&
        codeClass->QUERYINTERFACE(IID_IQzCodeModuleEditor, reinterpret_cast<void**>(&editor)) == S_OK && editor) {
      editor->PASTETEXT(line.c_str());
      editor->RELEASE();
    }
  }
}
