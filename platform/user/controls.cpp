// The standard controls: BUTTON, EDIT, STATIC, LISTBOX, COMBOBOX, SCROLLBAR.
#include <algorithm>
#include <cstring>

#include "qzref.h"
#include "userint.h"

namespace qz {

ATOM AddClass(const WNDCLASS* wc, bool system);

namespace {

struct ButtonState : CtlState {
  UINT check = BST_UNCHECKED;
  bool pushed = false;
  HANDLE image = 0;
};
struct EditState : CtlState {
  int selStart = 0, selEnd = 0;
  int limit = 0x7FFFFFFE;
  bool modified = false;
  std::string undo;
  bool canUndo = false;
  char password = 0;
};
struct Item {
  std::string text;
  LPARAM data = 0;
  bool sel = false;
};
struct ListState : CtlState {
  std::vector<Item> items;
  int cur = -1;  // single selection: the selected row; multiple: the caret
  int anchor = -1;
  int top = 0;
  int itemHeight = 16;
  std::vector<int> tabs;
};
struct ComboState : ListState {
  bool dropped = false;
  int limit = 0;
  int selStart = 0, selEnd = 0;
  bool extendedUi = false;
};
struct StaticState : CtlState {
  HANDLE image = 0;
};
struct ScrollState : CtlState {
  int minPos = 0, maxPos = 100, pos = 0;
};

template <class T>
T* State(HWND h) {
  Wnd* w = LookupWindow(h);
  if (!w) return nullptr;
  if (!w->ctl) w->ctl = std::make_unique<T>();
  return dynamic_cast<T*>(w->ctl.get());
}

// A control's WM_PAINT: the parent picks the DC's colours first (WM_CTLCOLOR*),
// then the control draws itself, if the parent's answer left it alive.
template <class Draw>
LRESULT PaintControl(HWND h, UINT ctlColor, Draw draw) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (HWND p = GetParent(h)) SendMessage(p, ctlColor, WPARAM(dc), LPARAM(h));
  if (Wnd* w = LookupWindow(h)) draw(dc, *w);
  EndPaint(h, &ps);
  return 0;
}
void TextAtOrigin(HDC dc, const std::string& text) { TextOut(dc, 0, 0, text.c_str(), int(text.size())); }

DWORD Kind(Wnd* w) { return w->style & BS_TYPEMASK; }
bool HasCheck(DWORD k) {
  return k == BS_CHECKBOX || k == BS_AUTOCHECKBOX || k == BS_RADIOBUTTON || k == BS_3STATE ||
         k == BS_AUTO3STATE || k == BS_AUTORADIOBUTTON;
}

// Clicking an auto radio button unchecks the others of its group.
void UncheckGroup(HWND h) {
  HWND dlg = GetParent(h);
  Wnd* p = LookupWindow(dlg);
  if (!p) return;
  const auto kids = p->children;
  auto it = std::find(kids.begin(), kids.end(), h);
  if (it == kids.end()) return;
  size_t pos = size_t(it - kids.begin());
  size_t first = pos;
  while (first > 0 && !(LookupWindow(kids[first])->style & WS_GROUP)) --first;
  size_t last = pos + 1;
  while (last < kids.size() && !(LookupWindow(kids[last])->style & WS_GROUP)) ++last;
  for (size_t i = first; i < last; ++i) {
    Wnd* c = LookupWindow(kids[i]);
    if (kids[i] != h && c && EqualNoCase(c->className, "BUTTON") && Kind(c) == BS_AUTORADIOBUTTON)
      SendMessage(kids[i], BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Wnd* w = LookupWindow(h);
  ButtonState* s = State<ButtonState>(h);
  if (!w || !s) return 0;
  switch (msg) {
    case WM_GETDLGCODE: {
      DWORD k = Kind(w);
      if (k == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (k == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (k == BS_RADIOBUTTON || k == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (k == BS_GROUPBOX) return DLGC_STATIC;
      return DLGC_BUTTON;
    }
    case BM_GETCHECK: return HasCheck(Kind(w)) ? s->check : 0;
    case BM_SETCHECK: {
      if (!HasCheck(Kind(w))) return 0;
      UINT v = UINT(wp);
      if (v == BST_INDETERMINATE && Kind(w) != BS_3STATE && Kind(w) != BS_AUTO3STATE) v = BST_CHECKED;
      s->check = v > 2 ? BST_CHECKED : v;
      // a checked radio button is a tab stop, an unchecked one is not
      if (Kind(w) == BS_AUTORADIOBUTTON) {
        if (s->check) w->style |= WS_TABSTOP;
        else w->style &= ~WS_TABSTOP;
      }
      return 0;
    }
    case BM_GETSTATE: return (s->check & 3) | (s->pushed ? BST_PUSHED : 0) | (GetFocus() == h ? BST_FOCUS : 0);
    case BM_SETSTATE: s->pushed = wp != 0; return 0;
    case BM_SETSTYLE: w->style = (w->style & ~0xFFFFu) | DWORD(LOWORD(wp)); return 0;
    case BM_CLICK:
      if (w->style & WS_DISABLED) return 0;
      SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      if (LookupWindow(h)) SendMessage(h, WM_LBUTTONUP, 0, 0);
      return 0;
    case WM_LBUTTONDOWN:
      s->pushed = true;
      if (GetFocus() != h && Kind(w) != BS_GROUPBOX) SetFocus(h);
      if ((w = LookupWindow(h))) SetCapture(h);
      return 0;
    case WM_LBUTTONUP: {
      if (!s->pushed) return 0;
      s->pushed = false;
      if (GetCapture() == h) UserTables().capture = 0;
      DWORD k = Kind(w);
      if (k == BS_GROUPBOX) return 0;
      if (k == BS_AUTOCHECKBOX) s->check = s->check ? BST_UNCHECKED : BST_CHECKED;
      else if (k == BS_AUTO3STATE) s->check = (s->check + 1) % 3;
      else if (k == BS_AUTORADIOBUTTON) {
        SendMessage(h, BM_SETCHECK, BST_CHECKED, 0);
        UncheckGroup(h);
      }
      NotifyParent(h, BN_CLICKED);
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      if (Kind(w) == BS_RADIOBUTTON || Kind(w) == BS_AUTORADIOBUTTON || (w->style & 0x4000))
        NotifyParent(h, BN_DOUBLECLICKED);
      else
        SendMessage(h, WM_LBUTTONDOWN, wp, lp);
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_SPACE) {
        s->pushed = true;
        return 0;
      }
      break;
    case WM_KEYUP:
      if (wp == VK_SPACE && s->pushed) {
        SendMessage(h, WM_LBUTTONUP, 0, 0);
        return 0;
      }
      break;
    case WM_SETFOCUS:
      if (w->style & 0x4000) NotifyParent(h, BN_SETFOCUS);  // BS_NOTIFY
      return 0;
    case WM_KILLFOCUS:
      s->pushed = false;
      if (w->style & 0x4000) NotifyParent(h, BN_KILLFOCUS);
      return 0;
    case WM_PAINT:
      return PaintControl(h, WM_CTLCOLORBTN, [](HDC dc, Wnd& c) { TextAtOrigin(dc, c.text); });
  }
  return DefWindowProc(h, msg, wp, lp);
}

// Edit -----------------------------------------------------------------------------------------
void EditChanged(HWND h) {
  Wnd* w = LookupWindow(h);
  if (!w) return;
  if (auto* s = State<EditState>(h)) s->modified = true;
  NotifyParent(h, EN_UPDATE);
  NotifyParent(h, EN_CHANGE);
}

std::string EditFilter(Wnd* w, std::string t) {
  if (w->style & ES_UPPERCASE) t = Upper(t);
  if (w->style & ES_LOWERCASE)
    for (auto& c : t)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (!(w->style & ES_MULTILINE)) {
    auto p = t.find_first_of("\r\n");
    if (p != std::string::npos) t.resize(p);
  }
  return t;
}

void ReplaceSel(HWND h, const std::string& in, bool notify) {
  Wnd* w = LookupWindow(h);
  EditState* s = State<EditState>(h);
  if (!w || !s) return;
  int len = int(w->text.size());
  int a = std::clamp(std::min(s->selStart, s->selEnd), 0, len);
  int b = std::clamp(std::max(s->selStart, s->selEnd), 0, len);
  std::string t = EditFilter(w, in);
  if (w->style & ES_NUMBER) {
    for (char c : t)
      if (c < '0' || c > '9') {
        MessageBeep(0);
        return;
      }
  }
  int room = s->limit - (len - (b - a));
  if (room < 0) room = 0;
  bool cut = int(t.size()) > room;
  if (cut) t.resize(size_t(room));
  s->undo = w->text;
  s->canUndo = true;
  w->text = w->text.substr(0, size_t(a)) + t + w->text.substr(size_t(b));
  s->selStart = s->selEnd = a + int(t.size());
  if (notify && (!t.empty() || a != b)) EditChanged(h);
  if (cut && LookupWindow(h)) NotifyParent(h, EN_MAXTEXT);
}

LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Wnd* w = LookupWindow(h);
  EditState* s = State<EditState>(h);
  if (!w || !s) return 0;
  int len = int(w->text.size());
  switch (msg) {
    case WM_NCCREATE: {
      DefWindowProc(h, msg, wp, lp);
      if ((w = LookupWindow(h))) w->text = EditFilter(w, w->text);
      return TRUE;
    }
    case WM_SETTEXT: {
      std::string t = EditFilter(w, lp ? (const char*)lp : "");
      if (int(t.size()) > s->limit) t.resize(size_t(s->limit));
      w->text = t;
      s->selStart = s->selEnd = 0;
      s->modified = false;
      s->canUndo = false;
      // the platform notifies a single-line edit of a programmatic change too
      if (!(w->style & ES_MULTILINE)) {
        NotifyParent(h, EN_UPDATE);
        if (LookupWindow(h)) NotifyParent(h, EN_CHANGE);
      }
      return TRUE;
    }
    case WM_GETDLGCODE: {
      LRESULT r = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if ((w->style & ES_MULTILINE) && (w->style & ES_WANTRETURN)) r |= DLGC_WANTALLKEYS;
      return r;
    }
    case EM_GETSEL: {
      if (wp) *(DWORD*)wp = DWORD(s->selStart);
      if (lp) *(DWORD*)lp = DWORD(s->selEnd);
      return MAKELRESULT(WORD(s->selStart), WORD(s->selEnd));
    }
    case EM_SETSEL: {
      int a = int(wp), b = int(lp);
      if (a < 0) {
        s->selStart = s->selEnd = std::clamp(s->selEnd, 0, len);
        return 0;
      }
      if (b < 0 || b > len) b = len;
      a = std::min(a, len);
      s->selStart = std::min(a, b), s->selEnd = std::max(a, b);
      return 0;
    }
    case EM_REPLACESEL: ReplaceSel(h, lp ? (const char*)lp : "", true); return 0;
    case EM_LIMITTEXT: s->limit = wp ? int(std::min<WPARAM>(wp, 0x7FFFFFFE)) : 0x7FFFFFFE; return 0;
    case EM_GETLIMITTEXT: return s->limit;
    case EM_GETMODIFY: return s->modified ? TRUE : FALSE;
    case EM_SETMODIFY: s->modified = wp != 0; return 0;
    case EM_SETREADONLY:
      if (wp) w->style |= ES_READONLY;
      else w->style &= ~ES_READONLY;
      return TRUE;
    case EM_SETPASSWORDCHAR: s->password = char(wp); return 0;
    case EM_CANUNDO: return s->canUndo ? TRUE : FALSE;
    case EM_UNDO: {
      if (!s->canUndo) return FALSE;
      std::swap(w->text, s->undo);
      // the text may have become shorter than the selection
      int n = int(w->text.size());
      s->selStart = std::clamp(s->selStart, 0, n);
      s->selEnd = std::clamp(s->selEnd, 0, n);
      EditChanged(h);
      return TRUE;
    }
    case EM_EMPTYUNDOBUFFER: s->canUndo = false; return 0;
    case EM_GETLINECOUNT: return LRESULT(std::count(w->text.begin(), w->text.end(), '\n') + 1);
    case EM_LINEINDEX: {
      int line = int(wp);
      if (line < 0) line = int(std::count(w->text.begin(), w->text.begin() + std::clamp(s->selEnd, 0, len), '\n'));
      size_t pos = 0;
      for (int i = 0; i < line; ++i) {
        pos = w->text.find('\n', pos);
        if (pos == std::string::npos) return -1;
        ++pos;
      }
      return LRESULT(pos);
    }
    case EM_LINEFROMCHAR: {
      int c = int(wp) < 0 ? s->selStart : std::min(int(wp), len);
      return LRESULT(std::count(w->text.begin(), w->text.begin() + c, '\n'));
    }
    case EM_LINELENGTH: {
      int c = int(wp) < 0 ? s->selStart : std::min(int(wp), len);
      size_t b = w->text.rfind('\n', c > 0 ? size_t(c - 1) : 0);
      size_t start = (b == std::string::npos || c == 0) ? 0 : b + 1;
      if (c == 0) start = 0;
      size_t e = w->text.find('\n', start);
      if (e == std::string::npos) e = w->text.size();
      if (e > start && w->text[e - 1] == '\r') --e;
      return LRESULT(e - start);
    }
    case EM_GETLINE: {
      if (!lp) return 0;
      WORD room = *(WORD*)lp;
      size_t pos = 0;
      for (WPARAM i = 0; i < wp; ++i) {
        pos = w->text.find('\n', pos);
        if (pos == std::string::npos) return 0;
        ++pos;
      }
      size_t e = w->text.find('\n', pos);
      if (e == std::string::npos) e = w->text.size();
      if (e > pos && w->text[e - 1] == '\r') --e;
      size_t n = std::min<size_t>(e - pos, room);
      std::memcpy((char*)lp, w->text.data() + pos, n);  // not terminated, as on the platform
      return LRESULT(n);
    }
    case EM_SCROLLCARET: return TRUE;
    case WM_CHAR: {
      if (w->style & ES_READONLY) return 0;
      char c = char(wp);
      if (c == '\b') {
        if (s->selStart == s->selEnd && s->selStart > 0) s->selStart--;
        ReplaceSel(h, "", true);
      } else if (c == '\r') {
        if (w->style & ES_MULTILINE) ReplaceSel(h, "\r\n", true);
      } else if (c == '\t' || c == 0x1B) {
      } else if (BYTE(c) >= 0x20) {
        ReplaceSel(h, std::string(1, c), true);
      }
      return 0;
    }
    case WM_KEYDOWN:
      if (wp == VK_DELETE && !(w->style & ES_READONLY)) {
        if (s->selStart == s->selEnd && s->selEnd < len) s->selEnd++;
        ReplaceSel(h, "", true);
      } else if (wp == VK_HOME) {
        s->selStart = s->selEnd = 0;
      } else if (wp == VK_END) {
        s->selStart = s->selEnd = len;
      } else if (wp == VK_LEFT) {
        s->selStart = s->selEnd = std::max(0, std::min(s->selStart, s->selEnd) - 1);
      } else if (wp == VK_RIGHT) {
        s->selStart = s->selEnd = std::min(len, std::max(s->selStart, s->selEnd) + 1);
      }
      return 0;
    case WM_CUT:
    case WM_COPY:
      if (s->selStart != s->selEnd && !(msg == WM_CUT && (w->style & ES_READONLY)) && OpenClipboard(h)) {
        std::string part = w->text.substr(size_t(s->selStart), size_t(s->selEnd - s->selStart));
        HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, DWORD(part.size() + 1));
        if (char* p = g ? (char*)GlobalLock(g) : nullptr) {
          std::memcpy(p, part.c_str(), part.size() + 1);
          GlobalUnlock(g);
          EmptyClipboard();
          SetClipboardData(CF_TEXT, g);
        }
        CloseClipboard();
        if (msg == WM_CUT) ReplaceSel(h, "", true);
      }
      return 0;
    case WM_PASTE:
      if (!(w->style & ES_READONLY) && OpenClipboard(h)) {
        HANDLE g = GetClipboardData(CF_TEXT);
        std::string t;
        if (const char* p = g ? (const char*)GlobalLock(g) : nullptr) {
          t.assign(p, strnlen(p, GlobalSize(g)));
          GlobalUnlock(g);
        }
        CloseClipboard();
        ReplaceSel(h, t, true);
      }
      return 0;
    case WM_CLEAR:
      if (!(w->style & ES_READONLY)) ReplaceSel(h, "", true);
      return 0;
    case WM_UNDO: return SendMessage(h, EM_UNDO, 0, 0);
    case WM_SETFOCUS: NotifyParent(h, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: NotifyParent(h, EN_KILLFOCUS); return 0;
    case WM_LBUTTONDOWN: SetFocus(h); return 0;
    case WM_PAINT:
      return PaintControl(h, (w->style & ES_READONLY) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, [s](HDC dc, Wnd& c) {
        TextAtOrigin(dc, s->password ? std::string(c.text.size(), s->password) : c.text);
      });
  }
  return DefWindowProc(h, msg, wp, lp);
}

// Static ---------------------------------------------------------------------------------------
LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Wnd* w = LookupWindow(h);
  StaticState* s = State<StaticState>(h);
  if (!w || !s) return 0;
  switch (msg) {
    case WM_GETDLGCODE: return DLGC_STATIC;
    case STM_SETICON:
    case STM_SETIMAGE: {
      HANDLE old = s->image;
      s->image = HANDLE(msg == STM_SETICON ? wp : lp);
      InvalidateRect(h, nullptr, TRUE);
      return LRESULT(old);
    }
    case STM_GETICON:
    case STM_GETIMAGE: return LRESULT(s->image);
    case WM_LBUTTONDOWN:
      if (w->style & SS_NOTIFY) NotifyParent(h, 0 /* STN_CLICKED */);
      return 0;
    case WM_PAINT:
      return PaintControl(h, WM_CTLCOLORSTATIC, [s](HDC dc, Wnd& c) {
        DWORD k = c.style & 0x1F;
        if (k == SS_ICON && s->image)
          DrawIcon(dc, 0, 0, s->image);
        else if (k <= SS_RIGHT || k == SS_SIMPLE || k == SS_LEFTNOWORDWRAP)
          TextAtOrigin(dc, c.text);
      });
  }
  return DefWindowProc(h, msg, wp, lp);
}

// List box -------------------------------------------------------------------------------------
bool Multi(Wnd* w) { return (w->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }

int FindItem(const std::vector<Item>& items, int start, const char* text, bool exact) {
  if (!text) return LB_ERR;
  int n = int(items.size());
  if (n == 0) return LB_ERR;
  int from = (start < 0 || start >= n) ? 0 : start + 1;
  for (int k = 0; k < n; ++k) {
    int i = (from + k) % n;
    bool ok = exact ? EqualNoCase(items[size_t(i)].text, text) : PrefixNoCase(text, items[size_t(i)].text);
    if (ok) return i;
  }
  return LB_ERR;
}

int InsertSorted(std::vector<Item>& items, const std::string& text) {
  auto it = std::upper_bound(items.begin(), items.end(), text, [](const std::string& t, const Item& x) {
    return Upper(t) < Upper(x.text);
  });
  int pos = int(it - items.begin());
  items.insert(it, Item{text, 0, false});
  return pos;
}

void NotifyList(HWND h, WORD code) {
  Wnd* w = LookupWindow(h);
  if (w && (w->style & LBS_NOTIFY)) NotifyParent(h, code);
}

// Shared by list boxes and the list of a combo box; `lb` says which message
// family is meant. Returns true when handled.
bool ListMessage(ListState* s, Wnd* w, UINT msg, WPARAM wp, LPARAM lp, bool lb, bool multi,
                 bool sorted, LRESULT& r) {
  int n = int(s->items.size());
  auto valid = [n](WPARAM i) { return int(i) >= 0 && int(i) < n; };
  // an index is the low 32 bits of the parameter, as checked by valid()
  size_t at = size_t(int(wp));
  (void)w;
  UINT add = lb ? LB_ADDSTRING : CB_ADDSTRING, ins = lb ? LB_INSERTSTRING : CB_INSERTSTRING,
       del = lb ? LB_DELETESTRING : CB_DELETESTRING, reset = lb ? LB_RESETCONTENT : CB_RESETCONTENT,
       getcount = lb ? LB_GETCOUNT : CB_GETCOUNT, gettext = lb ? LB_GETTEXT : CB_GETLBTEXT,
       gettextlen = lb ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, getdata = lb ? LB_GETITEMDATA : CB_GETITEMDATA,
       setdata = lb ? LB_SETITEMDATA : CB_SETITEMDATA, find = lb ? LB_FINDSTRING : CB_FINDSTRING,
       findexact = lb ? LB_FINDSTRINGEXACT : CB_FINDSTRINGEXACT, selstr = lb ? LB_SELECTSTRING : CB_SELECTSTRING,
       getcur = lb ? LB_GETCURSEL : CB_GETCURSEL, setcur = lb ? LB_SETCURSEL : CB_SETCURSEL,
       setheight = lb ? LB_SETITEMHEIGHT : CB_SETITEMHEIGHT, getheight = lb ? LB_GETITEMHEIGHT : CB_GETITEMHEIGHT;
  LRESULT err = lb ? LB_ERR : CB_ERR;
  if (msg == add || msg == ins) {
    std::string t = lp ? (const char*)lp : "";
    int pos;
    if (msg == add && sorted) {
      pos = InsertSorted(s->items, t);
    } else {
      pos = (msg == add || int(wp) < 0 || int(wp) >= n) ? n : int(wp);
      if (msg == ins && int(wp) > n) return r = err, true;
      s->items.insert(s->items.begin() + pos, Item{t, 0, false});
    }
    if (!multi && s->cur >= pos) ++s->cur;
    if (multi && s->cur >= pos && s->cur >= 0) ++s->cur;
    return r = pos, true;
  }
  if (msg == del) {
    if (!valid(wp)) return r = err, true;
    s->items.erase(s->items.begin() + long(at));
    if (s->cur == int(wp)) s->cur = -1;
    else if (s->cur > int(wp)) --s->cur;
    return r = LRESULT(s->items.size()), true;
  }
  if (msg == reset) {
    s->items.clear();
    s->cur = s->anchor = -1;
    s->top = 0;
    return r = 0, true;
  }
  if (msg == getcount) return r = n, true;
  if (msg == gettext) {
    if (!valid(wp)) return r = err, true;
    const std::string& t = s->items[at].text;
    if (lp) {
      std::memcpy((char*)lp, t.c_str(), t.size() + 1);  // the caller sized it with GETTEXTLEN
    }
    return r = LRESULT(t.size()), true;
  }
  if (msg == gettextlen) return r = valid(wp) ? LRESULT(s->items[at].text.size()) : err, true;
  if (msg == getdata) return r = valid(wp) ? s->items[at].data : err, true;
  if (msg == setdata) {
    if (!valid(wp)) return r = err, true;
    s->items[at].data = lp;
    return r = 0, true;
  }
  if (msg == find || msg == findexact) return r = FindItem(s->items, int(wp), (const char*)lp, msg == findexact), true;
  if (msg == selstr) {
    int i = FindItem(s->items, int(wp), (const char*)lp, false);
    if (i < 0) return r = err, true;
    if (multi) {
      if (lb) return r = err, true;  // not for multiple-selection lists
    }
    s->cur = i;
    return r = i, true;
  }
  if (msg == getcur) {
    if (multi && lb) return r = s->cur, true;  // the caret (focus) item
    return r = s->cur, true;
  }
  if (msg == setcur) {
    if (multi && lb) return r = err, true;
    if (!valid(wp)) {
      s->cur = -1;
      return r = (int(wp) == -1) ? (lb ? LB_ERR : CB_ERR) : err, true;
    }
    s->cur = int(wp);
    return r = LRESULT(wp), true;
  }
  if (msg == setheight) return s->itemHeight = int(lp), r = 0, true;
  if (msg == getheight) return r = s->itemHeight, true;
  return false;
}

LRESULT CALLBACK ListProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Wnd* w = LookupWindow(h);
  ListState* s = State<ListState>(h);
  if (!w || !s) return 0;
  bool multi = Multi(w);
  LRESULT r = 0;
  if (ListMessage(s, w, msg, wp, lp, true, multi, (w->style & LBS_SORT) != 0, r)) {
    if (msg == LB_ADDSTRING || msg == LB_INSERTSTRING || msg == LB_DELETESTRING || msg == LB_RESETCONTENT)
      InvalidateRect(h, nullptr, TRUE);
    return r;
  }
  int n = int(s->items.size());
  auto valid = [n](int i) { return i >= 0 && i < n; };
  switch (msg) {
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_SETSEL: {
      if (!multi) return LB_ERR;
      int i = int(lp);
      if (i == -1) {
        for (auto& it : s->items) it.sel = wp != 0;
        return 0;
      }
      if (!valid(i)) return LB_ERR;
      s->items[size_t(i)].sel = wp != 0;
      s->cur = i;
      return 0;
    }
    case LB_GETSEL:
      if (!valid(int(wp))) return LB_ERR;
      if (multi) return s->items[size_t(int(wp))].sel ? 1 : 0;
      return s->cur == int(wp) ? 1 : 0;
    case LB_GETSELCOUNT: {
      if (!multi) return LB_ERR;
      return LRESULT(std::count_if(s->items.begin(), s->items.end(), [](const Item& x) { return x.sel; }));
    }
    case LB_GETSELITEMS: {
      if (!multi) return LB_ERR;
      int max = int(wp), k = 0;
      for (int i = 0; i < n && k < max; ++i)
        if (s->items[size_t(i)].sel) ((int*)lp)[k++] = i;
      return k;
    }
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX: {
      if (!multi) return LB_ERR;
      int a, b;
      bool on;
      if (msg == LB_SELITEMRANGE) {
        a = LOWORD(lp), b = HIWORD(lp), on = wp != 0;
      } else {
        a = int(wp), b = int(lp), on = a <= b;
        if (!on) std::swap(a, b);
      }
      for (int i = std::max(0, a); i <= std::min(b, n - 1); ++i) s->items[size_t(i)].sel = on;
      return 0;
    }
    case LB_SETTABSTOPS:
      // only a list box made with LBS_USETABSTOPS takes tab stops
      if (!(w->style & LBS_USETABSTOPS)) return FALSE;
      s->tabs.assign((const int*)lp, (const int*)lp + (lp ? wp : 0));
      return TRUE;
    case LB_GETTOPINDEX: return s->top;
    case LB_SETTOPINDEX:
      if (!valid(int(wp)) && !(wp == 0 && n == 0)) return LB_ERR;
      s->top = int(wp);
      return 0;
    case LB_SETCARETINDEX:
      if (!valid(int(wp))) return LB_ERR;
      if (multi) s->cur = int(wp);
      return 0;
    case LB_GETCARETINDEX: return s->cur;
    case LB_SETANCHORINDEX: if (!valid(int(wp))) return LB_ERR; s->anchor = int(wp); return 0;
    case LB_GETANCHORINDEX: return s->anchor;
    case LB_GETITEMRECT: {
      if (!valid(int(wp)) || !lp) return LB_ERR;
      RECT* rc = (RECT*)lp;
      RECT c = ClientRect(w);
      int row = int(wp) - s->top;
      *rc = RECT{0, row * s->itemHeight, c.right, (row + 1) * s->itemHeight};
      return 0;
    }
    case LB_SETHORIZONTALEXTENT: case LB_SETCOLUMNWIDTH: return 0;
    case LB_GETHORIZONTALEXTENT: return 0;
    case LB_DIR: return LB_ERR;
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: {
      SetFocus(h);
      if (!(w = LookupWindow(h))) return 0;
      int row = s->top + (SHORT)HIWORD(lp) / std::max(1, s->itemHeight);
      if (!valid(row)) return 0;
      if (msg == WM_LBUTTONDOWN) {
        if (multi) {
          bool ext = (w->style & LBS_EXTENDEDSEL) && !(wp & MK_CONTROL);
          if (ext)
            for (auto& it : s->items) it.sel = false;
          s->items[size_t(row)].sel = ext ? true : !s->items[size_t(row)].sel;
          s->cur = s->anchor = row;
        } else {
          s->cur = row;
        }
        NotifyList(h, LBN_SELCHANGE);
      } else {
        NotifyList(h, LBN_DBLCLK);
      }
      return 0;
    }
    case WM_KEYDOWN: {
      int next = s->cur;
      if (wp == VK_DOWN) next = std::min(n - 1, s->cur + 1);
      else if (wp == VK_UP) next = std::max(0, s->cur - 1);
      else if (wp == VK_HOME) next = 0;
      else if (wp == VK_END) next = n - 1;
      else return 0;
      if (next != s->cur && valid(next)) {
        s->cur = next;
        if (multi && (w->style & LBS_EXTENDEDSEL)) {
          for (auto& it : s->items) it.sel = false;
          s->items[size_t(next)].sel = true;
        }
        NotifyList(h, LBN_SELCHANGE);
      }
      return 0;
    }
    case WM_SETFOCUS: NotifyList(h, LBN_SETFOCUS); return 0;
    case WM_KILLFOCUS: NotifyList(h, LBN_KILLFOCUS); return 0;
    case WM_PAINT:
      return PaintControl(h, WM_CTLCOLORLISTBOX, [h](HDC dc, Wnd&) {
        if (ListState* l = State<ListState>(h))
          for (size_t i = size_t(std::max(0, l->top)); i < l->items.size(); ++i)
            TextOut(dc, 0, int(i - size_t(l->top)) * l->itemHeight, l->items[i].text.c_str(),
                    int(l->items[i].text.size()));
      });
  }
  return DefWindowProc(h, msg, wp, lp);
}

// Combo box ------------------------------------------------------------------------------------
DWORD ComboKind(Wnd* w) { return w->style & 3; }

void ComboTextFromSel(Wnd* w, ComboState* s) {
  if (s->cur >= 0 && s->cur < int(s->items.size())) w->text = s->items[size_t(s->cur)].text;
  else if (ComboKind(w) == CBS_DROPDOWNLIST) w->text.clear();
}

LRESULT CALLBACK ComboProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Wnd* w = LookupWindow(h);
  ComboState* s = State<ComboState>(h);
  if (!w || !s) return 0;
  LRESULT r = 0;
  int oldCur = s->cur;
  if (ListMessage(s, w, msg, wp, lp, false, false, (w->style & CBS_SORT) != 0, r)) {
    if (msg == CB_SETCURSEL || msg == CB_SELECTSTRING) {
      if (s->cur >= 0 || msg == CB_SETCURSEL) ComboTextFromSel(w, s);
      // a cleared selection clears the edit too
      if (msg == CB_SETCURSEL && s->cur < 0) w->text.clear();
    }
    if (msg == CB_RESETCONTENT) w->text.clear();
    if (msg == CB_DELETESTRING && oldCur == int(wp) && ComboKind(w) == CBS_DROPDOWNLIST) w->text.clear();
    return r;
  }
  switch (msg) {
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    case WM_SETTEXT: {
      if (ComboKind(w) == CBS_DROPDOWNLIST) {
        // the text of a drop-down list is always one of its rows
        int i = FindItem(s->items, -1, lp ? (const char*)lp : "", true);
        if (i < 0) return CB_ERR;
        s->cur = i;
        ComboTextFromSel(w, s);
        return TRUE;
      }
      std::string t = lp ? (const char*)lp : "";
      if (s->limit && int(t.size()) > s->limit) t.resize(size_t(s->limit));
      w->text = t;
      int i = FindItem(s->items, -1, t.c_str(), true);
      s->cur = i;
      return TRUE;
    }
    case CB_LIMITTEXT: s->limit = int(wp); return TRUE;
    case CB_GETEDITSEL:
      if (wp) *(DWORD*)wp = DWORD(s->selStart);
      if (lp) *(DWORD*)lp = DWORD(s->selEnd);
      return MAKELRESULT(WORD(s->selStart), WORD(s->selEnd));
    case CB_SETEDITSEL: {
      if (ComboKind(w) == CBS_DROPDOWNLIST) return CB_ERR;
      int len = int(w->text.size());
      int a = (SHORT)LOWORD(lp), b = (SHORT)HIWORD(lp);
      if (a < 0) a = len;
      if (b < 0 || b > len) b = len;
      s->selStart = std::min(a, len), s->selEnd = b;
      return TRUE;
    }
    case CB_SHOWDROPDOWN:
      if (ComboKind(w) == CBS_SIMPLE) return TRUE;
      if (bool(wp) != s->dropped) {
        s->dropped = wp != 0;
        NotifyParent(h, s->dropped ? CBN_DROPDOWN : CBN_CLOSEUP);
      }
      return TRUE;
    case CB_GETDROPPEDSTATE: return s->dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
      if (!lp) return CB_ERR;
      GetWindowRect(h, (RECT*)lp);
      return TRUE;
    }
    case CB_SETEXTENDEDUI: s->extendedUi = wp != 0; return CB_OKAY;
    case CB_GETEXTENDEDUI: return s->extendedUi ? TRUE : FALSE;
    case CB_DIR: return CB_ERR;
    case WM_CHAR:
      if (ComboKind(w) != CBS_DROPDOWNLIST && BYTE(wp) >= 0x20) {
        w->text += char(wp);
        s->cur = -1;
        NotifyParent(h, CBN_EDITUPDATE);
        if (LookupWindow(h)) NotifyParent(h, CBN_EDITCHANGE);
      } else if (ComboKind(w) != CBS_DROPDOWNLIST && wp == '\b' && !w->text.empty()) {
        w->text.pop_back();
        NotifyParent(h, CBN_EDITUPDATE);
        if (LookupWindow(h)) NotifyParent(h, CBN_EDITCHANGE);
      }
      return 0;
    case WM_KEYDOWN: {
      int n = int(s->items.size());
      int next = s->cur;
      if (wp == VK_DOWN) next = std::min(n - 1, s->cur + 1);
      else if (wp == VK_UP) next = std::max(0, s->cur - 1);
      else return 0;
      if (next != s->cur && next >= 0) {
        s->cur = next;
        ComboTextFromSel(w, s);
        NotifyParent(h, CBN_SELCHANGE);
      }
      return 0;
    }
    case WM_SETFOCUS: NotifyParent(h, CBN_SETFOCUS); return 0;
    case WM_KILLFOCUS:
      if (s->dropped) SendMessage(h, CB_SHOWDROPDOWN, FALSE, 0);
      if (LookupWindow(h)) NotifyParent(h, CBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(h);
      if (LookupWindow(h) && ComboKind(w) != CBS_SIMPLE) SendMessage(h, CB_SHOWDROPDOWN, !s->dropped, 0);
      return 0;
    case WM_PAINT:
      return PaintControl(h, WM_CTLCOLOREDIT, [](HDC dc, Wnd& c) { TextAtOrigin(dc, c.text); });
  }
  return DefWindowProc(h, msg, wp, lp);
}

// Scroll bar ------------------------------------------------------------------------------------
LRESULT CALLBACK ScrollProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Wnd* w = LookupWindow(h);
  ScrollState* s = State<ScrollState>(h);
  if (!w || !s) return 0;
  switch (msg) {
    case SBM_SETPOS: {
      int old = s->pos;
      s->pos = std::clamp(int(wp), s->minPos, std::max(s->minPos, s->maxPos));
      return old;
    }
    case SBM_GETPOS: return s->pos;
    case SBM_SETRANGE:
      s->minPos = int(wp), s->maxPos = int(lp);
      s->pos = std::clamp(s->pos, s->minPos, std::max(s->minPos, s->maxPos));
      return 0;
    case SBM_GETRANGE:
      if (wp) *(int*)wp = s->minPos;
      if (lp) *(int*)lp = s->maxPos;
      return 0;
    case SBM_ENABLE_ARROWS: return TRUE;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
      WORD code;
      switch (wp) {
        case VK_UP: case VK_LEFT: code = SB_LINEUP; break;
        case VK_DOWN: case VK_RIGHT: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: return 0;
      }
      if (HWND p = GetParent(h)) {
        UINT m = (w->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
        SendMessage(p, m, MAKEWPARAM(code, 0), LPARAM(h));
        if (LookupWindow(h)) SendMessage(p, m, MAKEWPARAM(SB_ENDSCROLL, 0), LPARAM(h));
      }
      return 0;
    }
  }
  return DefWindowProc(h, msg, wp, lp);
}

}  // namespace

void ResetControls() {}

bool SnapshotControl(HWND h, ControlSnapshot& out) {
  Wnd* w = LookupWindow(h);
  if (!w) return false;
  out = ControlSnapshot{};
  if (auto* b = dynamic_cast<ButtonState*>(w->ctl.get())) {
    if (HasCheck(Kind(w))) out.checked = int(b->check);
  } else if (EqualNoCase(w->className, "BUTTON") && HasCheck(Kind(w))) {
    out.checked = 0;
  }
  if (auto* l = dynamic_cast<ListState*>(w->ctl.get())) {
    bool multi = !dynamic_cast<ComboState*>(l) && Multi(w);
    for (size_t i = 0; i < l->items.size(); ++i) {
      out.items.push_back(l->items[i].text);
      out.itemData.push_back(l->items[i].data);
      if (multi ? l->items[i].sel : int(i) == l->cur) out.selected.push_back(int(i));
    }
  }
  return true;
}

void RegisterStandardClasses() {
  struct Std {
    const char* name;
    WNDPROC proc;
    UINT style;
    int extra;
  } list[] = {
      {"BUTTON", ButtonProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, 0},
      {"EDIT", EditProc, CS_DBLCLKS | CS_PARENTDC, 0},
      {"STATIC", StaticProc, CS_DBLCLKS | CS_PARENTDC, 0},
      {"LISTBOX", ListProc, CS_DBLCLKS | CS_PARENTDC, 0},
      {"COMBOBOX", ComboProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, 0},
      {"SCROLLBAR", ScrollProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, 0},
      {"#32770", DefDlgProc, CS_DBLCLKS | CS_SAVEBITS, DLGWINDOWEXTRA},
  };
  for (auto& s : list) {
    WNDCLASS wc{};
    wc.style = s.style;
    wc.lpfnWndProc = s.proc;
    wc.cbWndExtra = s.extra;
    wc.lpszClassName = s.name;
    wc.hCursor = 0;
    AddClass(&wc, true);
  }
}

WNDPROC StandardProc(const char* className) {
  WndClass* k = FindClass(className ? className : "");
  return (k && k->system) ? k->proc : nullptr;
}

}  // namespace qz

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  return QzGuarded<int>(0, [&]() -> int {
    (void)redraw;
    if (bar == SB_CTL) return int(SendMessage(hwnd, SBM_SETPOS, WPARAM(pos), 0));
    std::string key = bar == SB_VERT ? "QzScrollV" : "QzScrollH";
    int old = int(GetProp(hwnd, key.c_str()));
    SetProp(hwnd, key.c_str(), HANDLE(pos));
    return old;
  });
}
int GetScrollPos(HWND hwnd, int bar) {
  return QzGuarded<int>(0, [&]() -> int {
    if (bar == SB_CTL) return int(SendMessage(hwnd, SBM_GETPOS, 0, 0));
    return int(GetProp(hwnd, bar == SB_VERT ? "QzScrollV" : "QzScrollH"));
  });
}
BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    (void)redraw;
    if (!IsWindow(hwnd)) return FALSE;
    if (bar == SB_CTL) return SendMessage(hwnd, SBM_SETRANGE, WPARAM(minPos), maxPos), TRUE;
    std::string k = bar == SB_VERT ? "QzScrollRangeV" : "QzScrollRangeH";
    SetProp(hwnd, (k + "0").c_str(), HANDLE(minPos));
    SetProp(hwnd, (k + "1").c_str(), HANDLE(maxPos));
    return TRUE;
  });
}
BOOL GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos) {
  return QzGuarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!IsWindow(hwnd)) return FALSE;
    if (bar == SB_CTL) return SendMessage(hwnd, SBM_GETRANGE, WPARAM(minPos), LPARAM(maxPos)), TRUE;
    std::string k = bar == SB_VERT ? "QzScrollRangeV" : "QzScrollRangeH";
    if (minPos) *minPos = int(GetProp(hwnd, (k + "0").c_str()));
    if (maxPos) *maxPos = int(GetProp(hwnd, (k + "1").c_str()));
    return TRUE;
  });
}
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (!IsWindow(hwnd)) return FALSE;
  // The window's standard scroll bars are its WS_HSCROLL and WS_VSCROLL styles.
  DWORD bits = bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : bar == SB_BOTH ? WS_HSCROLL | WS_VSCROLL : 0;
  if (!bits) return TRUE;
  DWORD style = DWORD(GetWindowLong(hwnd, GWL_STYLE));
  SetWindowLong(hwnd, GWL_STYLE, LONG(show ? style | bits : style & ~bits));
  return TRUE;
}
