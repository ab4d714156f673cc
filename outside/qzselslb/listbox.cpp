// The value-list control: its messages, its page of texts, and the
// person's keys and clicks.
#include <algorithm>
#include <new>

#include "listbox.h"
#include "qzeh.h"

namespace qzselslb {

namespace {

// One height serves for rows and heading alike. Page, RowAt, RowMiddle and Paint all divide or
// multiply by it, so drawing and hit testing agree only while they share this value.
constexpr int kRowHeight = 16;
constexpr int kTextIndent = 2;
// Compared for equality, not as bits: in Multiple any other selection style means one value at a
// time.
constexpr DWORD kStyleMultiple = 3;
constexpr WORD kErrorClass1 = 16;
constexpr WORD kErrorClass2 = 768;
constexpr const char* kModule = "QZSELSLB.DLL";

// Location codes of what the control pushes.
enum : WORD {
  kNoDimension = 1,
  kNoLabelVariable = 2,
  kBadValueList = 3,
  kNoValueCount = 4,
  kUnreadableValues = 5,
  kOutOfMemory = 6,
  kBadMarkedList = 7,
};

// Display flags that show the marked list.
constexpr DWORD kShowMarked = 3;
// Ancestors a tree display follows at most: a parent relation that loops
// ends there.
constexpr LONG kMaxDepth = 64;
// The kind of a data-manager handle is its high byte.
constexpr DMHANDLE kHeapKind = 3;

// Only records the error. The caller still has to return false, which Fill then turns into
// SLN_FAILED.
void PushError(WORD code, const char* text) {
  EH_StackPush(0, text, kModule, code, 0, kErrorClass1, kErrorClass2);
}

// Copies the text, so the client's buffer is needed only during the message. A null pointer gives
// an empty string.
std::string TextOf(LPARAM lParam) {
  const char* text = reinterpret_cast<const char*>(lParam);
  return text ? text : "";
}

// GetKeyState sets the high bit of its SHORT while the key is down, which makes the result
// negative.
bool KeyDown(int key) { return GetKeyState(key) < 0; }

// Keeps a value the control is told and answers that it took it.
template <typename T, typename V>
LRESULT Keep(T& field, V value) {
  field = T(value);
  return 0;
}

}  // namespace

// Messages -------------------------------------------------------------------------

LRESULT ListBox::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case SLM_SHOWHIERARCHY:
      return Keep(state_.showHierarchy, wParam != 0);
    case SLM_APPLYSETTINGS:
      return Apply(reinterpret_cast<const SelListSettings*>(lParam));
    case SLM_SETSTYLEBIT:
      // The lParam is a mask: with bits 0x21 set, switching 0x20 off leaves 0x01.
      return Keep(state_.styleBits, wParam ? (state_.styleBits | DWORD(lParam)) : (state_.styleBits & ~DWORD(lParam)));
    case SLM_SETLEVELCOUNT:
      return Keep(state_.levelCount, WORD(wParam));
    case SLM_SETLEVELINDENT:
    case SLM_SETLEVELNAME: {
      auto& texts = message == SLM_SETLEVELINDENT ? state_.levelIndents : state_.levelNames;
      WORD level = WORD(wParam);
      // Levels may arrive in any order. Level 3 sent first makes four entries, and 0 to 2 stay
      // empty until they are set.
      if (texts.size() <= level) texts.resize(size_t(level) + 1);
      texts[level] = TextOf(lParam);
      return 0;
    }
    case SLM_SETCOLUMNWIDTH:
      return Keep(state_.columnWidth, LONG(lParam));
    case SLM_SETEXTENTWIDTH:
      return Keep(state_.extentWidth, LONG(lParam));
    case SLM_SETTITLE:
      state_.title = TextOf(lParam);
      // The heading takes a row's height: the page may be shorter now.
      if (rows_) {
        top_ = std::min(top_, MaxTop());
        ReadPage();
      }
      InvalidateRect(window_, nullptr, TRUE);
      return 0;
    case SLM_SETCOLUMNA:
      return Keep(state_.columnA, DWORD(wParam));
    case SLM_SETCOLUMNB:
      return Keep(state_.columnB, DWORD(wParam));
    case SLM_SETCOLUMNC:
      return Keep(state_.columnC, DWORD(wParam));
    case SLM_GETSELECTED:
      return HandOut(reinterpret_cast<DMHANDLE*>(lParam), false);
    case SLM_SETSELECTED:
      return Select(DMHANDLE(lParam));
    case SLM_GETORDERED:
      return HandOut(reinterpret_cast<DMHANDLE*>(lParam), true);
    case SLM_SETCONTENTS:
      return SetContents(DMHANDLE(lParam));
    case SLM_SETLEVELNAMECOUNT:
      return Keep(state_.levelNameCount, WORD(wParam));
    case SLM_SETBEHAVIOUR:
      return Keep(state_.behaviour, DWORD(wParam));
    case SLM_SETDIMENSIONNAME:
      return Keep(state_.dimensionName, TextOf(lParam));
    case SLM_SETCURRENT:
      return SetCurrent(LONG(lParam));
    case SLM_GETORDERSTATE:
      if (!lParam) return 1;
      *reinterpret_cast<LONG*>(lParam) = orderChanged_ ? 1 : 0;
      return 0;
    case SLM_SETCHOICEMODE:
      return Keep(state_.choiceMode, DWORD(wParam));
    case SLM_ENABLENOTIFY:
      return Keep(state_.notifyEnabled, wParam != 0);
    case SLM_SETNOTIFYWINDOW:
      return Keep(state_.notifyWindow, HWND(wParam));
    case SLM_SETDIALOGFONT:
      return Keep(state_.dialogFont, HFONT(wParam));

    // Without this answer a dialog would use the arrow keys to move the focus between its
    // controls.
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
      font_ = HFONT(wParam);
      if (LOWORD(lParam)) InvalidateRect(window_, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return LRESULT(font_);
    case WM_SIZE:
      // A taller window holds more rows, so the last allowed top row drops: with 20 rows, growing
      // from 6 to 10 visible rows pulls a top row of 14 back to 10. The page is read again because
      // its number of rows may have changed.
      if (rows_) {
        top_ = std::min(top_, MaxTop());
        ReadPage();
      }
      return 0;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(window_, nullptr, TRUE);
      return 0;
    case WM_KEYDOWN:
      OnKey(UINT(wParam));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The cast to SHORT keeps the sign, so a y above the client area stays negative instead of
      // becoming a large number.
      OnClick(SHORT(HIWORD(lParam)), wParam, message == WM_LBUTTONDBLCLK);
      return 0;
    case WM_MOUSEMOVE:
      // A press becomes a drag once the pointer has left the pressed row, with a place outside all
      // rows counting as left. The rows themselves move only when the button is released.
      if (dragRow_ >= 0 && (wParam & MK_LBUTTON) && RowAt(SHORT(HIWORD(lParam))) != dragRow_) dragged_ = true;
      return 0;
    case WM_LBUTTONUP:
      OnButtonUp(SHORT(HIWORD(lParam)));
      return 0;
    case WM_VSCROLL: {
      LONG top = top_;
      switch (LOWORD(wParam)) {
        case SB_LINEUP: top -= 1; break;
        case SB_LINEDOWN: top += 1; break;
        case SB_PAGEUP: top -= Page(); break;
        case SB_PAGEDOWN: top += Page(); break;
        case SB_TOP: top = 0; break;
        case SB_BOTTOM: top = MaxTop(); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
          // The thumb has 16 bits: a longer list is reached in proportion.
          LONG pos = HIWORD(wParam);
          // The product is taken in 64 bits because it can pass the 32-bit range. With a last top
          // row of 100000, thumb position 32768 gives 50000.
          top = MaxTop() > 0xFFFF ? LONG(LONGLONG(pos) * MaxTop() / 0xFFFF) : pos;
          break;
        }
        default: break;
      }
      // ScrollTo limits the value, so the cases above may run past either end.
      ScrollTo(top);
      return 0;
    }
    default:
      break;
  }
  // Messages of the control's range that it does not take are refused.
  if (message >= WM_USER + 256 && message <= WM_USER + 330) return 1;
  return DefWindowProc(window_, message, wParam, lParam);
}

// Keeps the settings and fills the list at once. The answer 0 means only that the settings were
// taken; whether the filling worked is told by SLN_FILLED or SLN_FAILED.
LRESULT ListBox::Apply(const SelListSettings* settings) {
  if (!settings) return 1;
  state_.settings = *settings;
  // The struct copy also took the caller's text pointers, which hold only during this call. They
  // are cleared here, and the texts are copied below from the caller's struct.
  state_.settings.text1 = state_.settings.dimensionName = state_.settings.objectName =
      state_.settings.hierarchyName = nullptr;
  state_.text1 = TextOf(LPARAM(settings->text1));
  state_.dimensionName = TextOf(LPARAM(settings->dimensionName));
  state_.objectName = TextOf(LPARAM(settings->objectName));
  state_.hierarchyName = TextOf(LPARAM(settings->hierarchyName));
  // An index list in place of the dimension is shown as it is.
  Fill(DM_IsIndexList(settings->dimension) ? settings->dimension : settings->valueList);
  return 0;
}

LRESULT ListBox::SetContents(DMHANDLE list) {
  if (!state_.settings.dimension) return 1;  // never configured
  state_.settings.valueList = list;
  Fill(list);
  return 0;
}

void ListBox::Fill(DMHANDLE list) {
  // The handle is copied so that the check after Refill need not read a member. If the window no
  // longer belongs to this object by then, nothing more of it is touched.
  HWND window = window_;
  bool ok = Refill(list);
  if (Find(window) != this) return;
  InvalidateRect(window_, nullptr, TRUE);
  Notify(ok ? SLN_FILLED : SLN_FAILED, 0, !FillingReportedInside());
}

// Drops everything that belonged to the former list, then checks the settings and builds the new
// rows. The resets come first so that no failure below can leave old rows, marks or a
// half-finished drag behind.
bool ListBox::Refill(DMHANDLE list) {
  rows_.reset();
  shownList_ = 0;
  dimension_ = 0;
  marked_.clear();
  orderChanged_ = false;
  dragRow_ = -1;
  dragged_ = false;
  top_ = 0;
  current_ = anchor_ = -1;
  selected_.Clear();
  pageTop_ = -1;
  pageTexts_.clear();
  textReads_ = 0;
  // A row asked for through SetCurrent is used by one filling and then forgotten, whether or not
  // that filling succeeds.
  LONG wantedCurrent = requestedCurrent_;
  requestedCurrent_ = -1;

  const SelListSettings& s = state_.settings;
  // An index list in place of the dimension is shown over its own dimension.
  DMHANDLE dimension = DM_IsIndexList(s.dimension) ? DM_IndexListGetDim(s.dimension) : s.dimension;
  if (DM_DimGetElType(dimension) == 0) {
    PushError(kNoDimension, "The value list was given no dimension.");
    return false;
  }
  dimension_ = dimension;
  if (s.labelVariable && !DM_IsVar(s.labelVariable)) {
    PushError(kNoLabelVariable, "The value list's label variable does not exist.");
    return false;
  }
  if (list && (!DM_IsIndexList(list) || DM_IndexListGetDim(list) != dimension)) {
    PushError(kBadValueList, "The value list was given no index list of its dimension.");
    return false;
  }
  // The rows are the shown list's; the value count of the settings only
  // informs.
  LONG count = list ? DM_IndexListGetCount(list) : DM_DimGetCount(dimension);
  if (count < 0) {
    PushError(kNoValueCount, "The value list cannot count its values.");
    return false;
  }
  try {
    rows_ = std::make_unique<FlatRows>(list, count);
  } catch (const std::bad_alloc&) {
    PushError(kOutOfMemory, "The value list is out of memory.");
    return false;
  }
  // Must be set before ReadPage: a tree display makes its working lists for the owner of the shown
  // list.
  shownList_ = list;
  // The marks must be read before ChooseMarked, which does nothing while they are empty.
  if (!ReadMarked()) {
    rows_.reset();
    shownList_ = 0;
    marked_.clear();
    return false;
  }
  ChooseMarked();
  // A requested row outside the new list is ignored, leaving no current row. A valid one becomes
  // the top row unless it is too near the end: with 20 rows and 6 visible, row 17 gives top row
  // 14.
  if (wantedCurrent >= 0 && wantedCurrent < Rows()) {
    current_ = anchor_ = wantedCurrent;
    top_ = std::min(current_, MaxTop());
  }
  // Reading the first page is the test of whether the names or labels can be read at all. On
  // failure the rows are dropped, so later requests for a list are refused.
  if (!ReadPage()) {
    rows_.reset();
    shownList_ = 0;
    current_ = anchor_ = -1;
    top_ = 0;
    pageTexts_.clear();
    PushError(kUnreadableValues, "The value list cannot read the names or labels of its values.");
    return false;
  }
  return true;
}

// Posting returns before the target acts; sending runs its handler inside this call. A sent
// notification can therefore change or destroy the control, and callers must check before touching
// members afterwards.
void ListBox::Notify(UINT message, LPARAM lParam, bool post) {
  HWND target = state_.notifyWindow;
  if (!state_.notifyEnabled || !IsWindow(target)) return;
  if (post) {
    PostMessage(target, message, WPARAM(window_), lParam);
  } else {
    SendMessage(target, message, WPARAM(window_), lParam);
  }
}

// The shown list is asked first, then the marked list, which serves when the whole dimension is
// shown without an index list. 0 means neither has an owner, and HandOut then refuses.
DMHANDLE ListBox::ListOwner() const {
  for (DMHANDLE list : {shownList_, state_.settings.markedList})
    if (list && DM_IsIndexList(list))
      if (DMHANDLE owner = DM_ObjGetOwner(list)) return owner;
  return 0;
}

LRESULT ListBox::HandOut(DMHANDLE* out, bool ordered) {
  if (!out || !rows_) return 1;
  DMHANDLE owner = ListOwner();
  if (!owner) return 1;
  DMHANDLE dimension = dimension_;
  DMHANDLE list = 0;
  // The ordered list takes all rows in their present order, moved rows included; the other branch
  // takes only the selected ones.
  if (ordered) {
    list = rows_->OrderedList(dimension, owner);
  } else {
    list = DM_IndexListCreate(dimension, 0, owner);
    bool ok = list != 0;
    selected_.ForEach([&](LONG row) {
      // Once an insert fails the remaining rows are skipped, and the partial list is destroyed
      // below, so the client never gets an incomplete one.
      if (ok) ok = DM_IndexListInsert(list, -1, rows_->PositionAt(row)) == 0;
    });
    if (!ok && list) {
      DM_ObjDestroy(list);
      list = 0;
    }
  }
  if (!list) return 1;
  *out = list;
  return 0;
}

// Replaces the selection with the rows of the list's values. All checks come before the clearing,
// so a refused list leaves the old selection as it was. The current row does not move and no
// notification is sent.
LRESULT ListBox::Select(DMHANDLE list) {
  if (!rows_ || !DM_IsIndexList(list) || DM_IndexListGetDim(list) != dimension_) return 1;
  std::vector<LONG> positions;
  for (LONG i = 0, n = DM_IndexListGetCount(list); i < n; ++i) positions.push_back(DM_IndexListGetNth(list, i));
  std::vector<LONG> rows = rows_->RowsOf(positions);
  selected_.Clear();
  // A single-choice list keeps the topmost of the rows found: from rows 7, 2 and 5 it keeps 2.
  if (!Multiple() && rows.size() > 1) rows = {*std::min_element(rows.begin(), rows.end())};
  for (LONG r : rows) selected_.Add(r, r);
  InvalidateRect(window_, nullptr, TRUE);
  return 0;
}

LRESULT ListBox::SetCurrent(LONG row) {
  // Remembered even while a list is shown, so the next filling starts at this row too. Before the
  // first filling this is the only effect.
  requestedCurrent_ = row;
  if (rows_) {
    current_ = anchor_ = row < 0 || row >= Rows() ? -1 : row;
    EnsureVisible(current_);
    InvalidateRect(window_, nullptr, TRUE);
  }
  return 0;
}

// The page -------------------------------------------------------------------------

int ListBox::HeaderHeight() const { return state_.title.empty() ? 0 : kRowHeight; }

// Counts whole rows below the heading: a client height of 100 gives 6 rows, or 5 with a title. The
// minimum of 1 keeps paging and scrolling working in a window too small for a row.
LONG ListBox::Page() const {
  RECT rc{};
  GetClientRect(window_, &rc);
  LONG rows = (rc.bottom - rc.top - HeaderHeight()) / kRowHeight;
  return std::max<LONG>(1, rows);
}

LONG ListBox::MaxTop() const { return std::max<LONG>(0, Rows() - Page()); }

// Scrolls as little as possible. With top row 0 and 6 rows visible, row 8 gives top row 3, so it
// becomes the last visible one; a row above the page becomes the first. A negative row changes
// nothing.
void ListBox::EnsureVisible(LONG row) {
  if (row < 0) return;
  LONG top = top_;
  if (row < top) top = row;
  if (row >= top + Page()) top = row - Page() + 1;
  ScrollTo(top);
}

void ListBox::ScrollTo(LONG top) {
  top = std::max<LONG>(0, std::min(top, MaxTop()));
  // An equal top row is not enough to stop here: pageTop_ must match as well, since MoveRow sets
  // it to -1 to have the same page read again.
  if (top == top_ && pageTop_ == top_) return;
  top_ = top;
  ReadPage();
  InvalidateRect(window_, nullptr, TRUE);
}

bool ListBox::ReadText(LONG position, std::string* out) {
  out->clear();
  if (position < 0) return false;
  ++textReads_;
  DMHANDLE dimension = dimension_;
  // Positions count from 0, the data manager's value numbers from 1: position 4 reads value 5.
  LONG number = position + 1;
  BSTR text = state_.settings.labelVariable ? DMVectorGetVal(state_.settings.labelVariable, &dimension, &number, 1)
                                            : DMGetSVN(dimension, number);
  if (!text) return false;
  // The length comes from the string itself, and the text is copied before it is freed.
  out->assign(text, SysStringLen(text));
  SysFreeString(text);
  return true;
}

// Fills the cache that Paint and VisibleRows use, so only the visible rows are read. An unreadable
// text does not stop the loop: the row keeps its place, and false is returned at the end. Refill
// treats that as a failed filling, while scrolling goes on.
bool ListBox::ReadPage() {
  pageTexts_.clear();
  pageLevels_.clear();
  pageTop_ = top_;
  if (!rows_) return true;
  LONG end = std::min(Rows(), top_ + Page());
  bool all = true;
  bool tree = TreeShown();
  for (LONG row = top_; row < end; ++row) {
    std::string text;
    LONG position = rows_->PositionAt(row);
    if (!ReadText(position, &text)) all = false;
    LONG level = -1;
    if (tree) {
      // A value whose parents cannot be read is shown at the top level.
      level = std::max<LONG>(0, ReadLevel(position));
      // A level without an indent text is shown without indentation.
      if (size_t(level) < state_.levelIndents.size()) text = state_.levelIndents[size_t(level)] + text;
    }
    pageTexts_.push_back(std::move(text));
    pageLevels_.push_back(level);
  }
  return all;
}

bool ListBox::TreeShown() const {
  const SelListSettings& s = state_.settings;
  return (state_.styleBits & SLS_TREE) && state_.showHierarchy && (s.hierarchyMode == 1 || s.hierarchyMode == 2) &&
         s.hierarchyVariable && DM_IsVar(s.hierarchyVariable);
}

// Climbs from the value to its ancestors with a list that holds one value at a time: read the
// parent's name, look up its position, put that in the list, repeat. A value with a parent and a
// grandparent goes round twice, finds no parent the third time and gets level 2. Any failure gives
// -1, which ReadPage shows as level 0.
LONG ListBox::ReadLevel(LONG position) {
  // The first hierarchy variable relates each value to its parent; the level
  // is the number of ancestors. Texts and lists are made for a task: the
  // shown lists' owner, or the task of their heap.
  DMHANDLE task = ListOwner();
  if (task >> 24 == kHeapKind) task = DM_ObjGetOwner(task);
  DMHANDLE one = task ? DM_IndexListCreate(dimension_, 0, task) : 0;
  if (!one || DM_IndexListInsert(one, -1, position) != 0) {
    if (one) DM_ObjDestroy(one);
    return -1;
  }
  LONG level = 0;
  for (; level < kMaxDepth; ++level) {
    LONG count = 0, missing = 0;
    BSTR parent = nullptr;
    if (!DMVectorGetList(state_.settings.hierarchyVariable, one, &count, &missing, &parent, 0) || count != 1) {
      level = -1;
      break;
    }
    std::string name = parent ? std::string(parent, SysStringLen(parent)) : std::string();
    SysFreeString(parent);
    if (missing) break;  // no parent: a top value
    DMHANDLE text = DM_TextCreate(name.c_str(), 0, 0, task);
    LONG at = text ? DM_DimElLookup(dimension_, text, 1) : -1;
    if (text) DM_TextDestroy(text);
    // The old value must go before the parent is inserted, because the next round expects exactly
    // one result.
    if (at < 0 || DM_IndexListDelete(one, 0, -1) != 0 || DM_IndexListInsert(one, -1, at) != 0) {
      level = -1;
      break;
    }
  }
  DM_ObjDestroy(one);
  return level;
}

// Levels are kept for the page only, so a row outside it gives -1, as does each row of a flat
// display.
LONG ListBox::LevelOf(LONG row) {
  if (pageTop_ != top_) ReadPage();
  if (row < pageTop_ || row >= pageTop_ + LONG(pageLevels_.size())) return -1;
  return pageLevels_[size_t(row - pageTop_)];
}

bool ListBox::ReadMarked() {
  const SelListSettings& s = state_.settings;
  // Marks count only when the display flags are exactly 3 and a list is given. Otherwise there is
  // nothing to read, which is a success.
  if (s.displayFlags != kShowMarked || !s.markedList) return true;
  if (!DM_IsIndexList(s.markedList) || DM_IndexListGetDim(s.markedList) != dimension_) {
    PushError(kBadMarkedList, "The value list was given a marked list of another dimension.");
    return false;
  }
  for (LONG i = 0, n = DM_IndexListGetCount(s.markedList); i < n; ++i) marked_.insert(DM_IndexListGetNth(s.markedList, i));
  return true;
}

bool ListBox::IsMarked(LONG row) const {
  // Marks are kept by value position, not by row, so a tick follows its value when the row is
  // moved.
  return rows_ && !marked_.empty() && marked_.count(rows_->PositionAt(row)) != 0;
}

bool ListBox::Multiple() const {
  // In choice mode 1 the behaviour flag alone decides and the selection style is ignored: style 1
  // with flag 0 still allows several values.
  return state_.choiceMode == 1 ? state_.behaviour == 0 : state_.settings.selectionStyle == kStyleMultiple;
}

bool ListBox::Ranges() const { return Multiple() && state_.choiceMode != 1; }

// Needs both the new rows and the marks, so Refill calls it after making them. Marked values are
// turned into rows, and a single-choice list takes the topmost one.
void ListBox::ChooseMarked() {
  const SelListSettings& s = state_.settings;
  if (state_.choiceMode != 1 || marked_.empty()) return;
  std::vector<LONG> positions;
  for (LONG i = 0, n = DM_IndexListGetCount(s.markedList); i < n; ++i) positions.push_back(DM_IndexListGetNth(s.markedList, i));
  std::vector<LONG> rows = rows_->RowsOf(positions);
  if (rows.empty()) return;
  if (!Multiple()) rows = {*std::min_element(rows.begin(), rows.end())};
  for (LONG r : rows) selected_.Add(r, r);
}

std::vector<std::string> ListBox::VisibleRows() {
  if (pageTop_ != top_) ReadPage();
  return pageTexts_;
}

LONG ListBox::PositionOf(LONG row) const { return rows_ ? rows_->PositionAt(row) : -1; }

// The inverse of RowAt for visible rows, -1 for others. With a title and top row 3, row 5 has its
// middle at 16 + 32 + 8 = 56.
int ListBox::RowMiddle(LONG row) const {
  if (row < top_ || row >= top_ + Page() || row >= Rows()) return -1;
  return HeaderHeight() + int(row - top_) * kRowHeight + kRowHeight / 2;
}

void ListBox::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window_, &ps);
  if (!dc) return;
  RECT client{};
  GetClientRect(window_, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  if (font_) SelectObject(dc, font_);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  if (!state_.title.empty()) TextOut(dc, kTextIndent, 0, state_.title.c_str(), int(state_.title.size()));
  int y = HeaderHeight();
  // Draws from the cached page and reads no values, so whatever changes the rows must refresh the
  // cache before invalidating the window.
  for (size_t i = 0; i < pageTexts_.size(); ++i, y += kRowHeight) {
    LONG row = pageTop_ + LONG(i);
    RECT line{client.left, y, client.right, y + kRowHeight};
    bool selected = selected_.Contains(row);
    if (selected) FillRect(dc, &line, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    // A marked value carries a tick before its text.
    if (IsMarked(row)) TextOut(dc, 0, y, "\xE2\x9C\x93", 3);
    // As soon as there are marks, the text of every row moves right by 16 pixels, ticked or not,
    // so that the texts stay aligned.
    TextOut(dc, kTextIndent + (marked_.empty() ? 0 : kRowHeight), y, pageTexts_[i].c_str(),
            int(pageTexts_[i].size()));
    if (row == current_ && GetFocus() == window_) DrawFocusRect(dc, &line);
  }
  EndPaint(window_, &ps);
}

// The person's input ------------------------------------------------------------------

void ListBox::MoveTo(LONG row, bool extend, bool keepSelection) {
  bool multiple = Multiple();
  current_ = row;
  if (Ranges() && extend) {
    if (anchor_ < 0) anchor_ = row;
    selected_.Clear();
    selected_.Add(std::min(anchor_, row), std::max(anchor_, row));
  } else if (!(multiple && keepSelection)) {
    selected_.Clear();
    selected_.Add(row, row);
    anchor_ = row;
  }
  EnsureVisible(row);
  InvalidateRect(window_, nullptr, TRUE);
  // Comes last because the notification is sent, and its handler may refill or destroy the
  // control.
  Notify(SLN_CURRENT, rows_->PositionAt(row), false);
}

void ListBox::OnKey(UINT key) {
  LONG n = Rows();
  if (n <= 0) return;
  // One row less than a page, so a row of the old page stays in view as a point of reference.
  LONG step = std::max<LONG>(1, Page() - 1);
  LONG from = current_;
  LONG to = from;
  switch (key) {
    // With no current row the arrow and page keys start at the first visible row instead of
    // moving.
    case VK_UP: to = from < 0 ? top_ : from - 1; break;
    case VK_DOWN: to = from < 0 ? top_ : from + 1; break;
    case VK_PRIOR: to = from < 0 ? top_ : from - step; break;
    case VK_NEXT: to = from < 0 ? top_ : from + step; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = n - 1; break;
    case VK_RETURN:
      if (from >= 0) Activate(from);
      return;
    case VK_SPACE:
      if (from < 0) return;
      if (Multiple() && KeyDown(VK_CONTROL)) {
        if (selected_.Contains(from)) selected_.Remove(from, from);
        else selected_.Add(from, from);
        anchor_ = from;
        InvalidateRect(window_, nullptr, TRUE);
        Notify(SLN_CURRENT, rows_->PositionAt(from), false);
        return;
      }
      // Space without Ctrl goes on with the target unchanged, so MoveTo chooses the current row.
      break;
    default:
      return;
  }
  // Steps past an end stop there: from row 2, a page step of 5 up gives -3 and so row 0.
  to = std::max<LONG>(0, std::min(to, n - 1));
  MoveTo(to, KeyDown(VK_SHIFT), KeyDown(VK_CONTROL));
}

void ListBox::OnClick(int y, WPARAM keys, bool activate) {
  HWND window = window_;
  SetFocus(window_);
  dragRow_ = -1;
  dragged_ = false;
  // SetFocus sends focus messages at once, and their handlers may have destroyed the control or
  // removed its rows.
  if (Find(window) != this || !rows_) return;
  LONG row = RowAt(y);
  if (row < 0) return;
  // Noted before any notification is sent, since the control may be gone afterwards. A
  // double-click does not begin a drag.
  if (!activate) dragRow_ = row;
  if (Multiple() && (keys & MK_CONTROL) && !activate) {
    if (selected_.Contains(row)) selected_.Remove(row, row);
    else selected_.Add(row, row);
    current_ = anchor_ = row;
    InvalidateRect(window_, nullptr, TRUE);
    Notify(SLN_CURRENT, rows_->PositionAt(row), false);
    return;
  }
  MoveTo(row, (keys & MK_SHIFT) != 0 && !activate, false);
  // MoveTo has just sent SLN_CURRENT, so the control is looked up again before the activation is
  // reported.
  if (activate && Find(window) == this) Activate(row);
}

void ListBox::Activate(LONG row) {
  SelListActivation record{};
  record.kind = 1;
  record.chosen = 1;
  record.position = rows_ ? rows_->PositionAt(row) : -1;
  // Must be sent, not posted: the record lives on this stack frame, and the receiver may read it
  // only during the call.
  if (record.position >= 0) Notify(SLN_ACTIVATE, LPARAM(&record), false);
}

}  // namespace qzselslb

namespace qzselslb {

LONG ListBox::RowAt(int y) const {
  // The heading and the space below the last row belong to no row. With a title and top row 3, y =
  // 56 gives (56 - 16) / 16 = 2, so row 5.
  if (!rows_ || y < HeaderHeight()) return -1;
  LONG row = top_ + (y - HeaderHeight()) / kRowHeight;
  return row < Rows() ? row : -1;
}

void ListBox::OnButtonUp(int y) {
  LONG from = dragRow_;
  bool dragged = dragged_;
  // The drag is ended before MoveRow sends its notification, so code run from there finds no drag
  // in progress.
  dragRow_ = -1;
  dragged_ = false;
  if (from < 0 || !dragged || !rows_) return;
  // Released past the last row: the row goes to the end.
  LONG to = RowAt(y);
  // A release on the heading or above it goes to the first visible row, not to row 0 of the list.
  if (to < 0) to = y < HeaderHeight() ? top_ : Rows() - 1;
  if (to != from) MoveRow(from, to);
}

void ListBox::MoveRow(LONG from, LONG to) {
  if (!dynamic_cast<OrderedRows*>(rows_.get())) {
    // The first move takes every row's position once; later moves only
    // shift them.
    std::vector<LONG> positions;
    positions.reserve(size_t(Rows()));
    for (LONG r = 0; r < Rows(); ++r) positions.push_back(rows_->PositionAt(r));
    // The positions are collected completely before this line, because the assignment destroys the
    // rows they are read from.
    rows_ = std::make_unique<OrderedRows>(std::move(positions));
  }
  static_cast<OrderedRows*>(rows_.get())->Move(from, to);
  orderChanged_ = true;
  // The moved row stays the current and only selected one.
  current_ = anchor_ = to;
  selected_.Clear();
  selected_.Add(to, to);
  // The texts have changed places even if the top row stays the same. The -1 makes ScrollTo read
  // the page again instead of returning early.
  pageTop_ = -1;
  EnsureVisible(to);
  if (pageTop_ != top_) ReadPage();
  InvalidateRect(window_, nullptr, TRUE);
  Notify(SLN_CURRENT, rows_->PositionAt(to), false);
}

}  // namespace qzselslb
