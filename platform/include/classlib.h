// The small set of class-library classes the system is written against.
#pragma once

#include <algorithm>
#include <iterator>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "win32.h"
#include "commdlg.h"
#include "driver.h"

// A forward declaration is enough because CDialog keeps a pointer to this type and takes one by
// reference; code that builds or reads a template needs the full definition.
struct QzDialogTemplate;

// Application object of a library or program. A library's module object
// derives from it; InitInstance and ExitInstance are its start and end hooks.
class CWinApp {
 public:
  explicit CWinApp(const char* appName = nullptr);
  virtual ~CWinApp();
  virtual BOOL InitInstance();
  virtual int ExitInstance();

  // This is a plain pointer with no ownership attached, so the text it points to must stay alive
  // for as long as the name is read.
  const char* m_pszAppName;
  // Instance handle of the library that holds this object (resolved lazily
  // from the object's address through the loader).
  HINSTANCE GetInstanceHandle() const;

  // Copying is disabled because the instance handle is found from the object's own address; a copy
  // placed elsewhere could resolve to a different module.
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;
};

// Resources of dialogs and strings come from the current resource module
// (0 until set: no module).
HINSTANCE AfxGetResourceHandle();
// The old module is not returned, so code that switches modules for a while must read
// AfxGetResourceHandle first and set that value again afterwards. CString::LoadString and
// CBitmap::LoadBitmap depend on this setting.
void AfxSetResourceHandle(HINSTANCE inst);
// Message boxes of the class library (validation messages among them). The
// caption is the application name set with AfxSetAppName, else "Error".
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
// A literal 0 as the first argument converts equally well to a null text and to a string id, so
// such a call does not compile. Cast the argument to pick the overload.
int AfxMessageBox(UINT stringId, UINT type = MB_OK, UINT helpId = 0);
void AfxSetAppName(LPCSTR name);

// Geometry helpers -------------------------------------------------------------------------
class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x0, int y0) : POINT{x0, y0} {}
  // Left implicit so that a plain POINT can be passed wherever a CPoint is expected.
  CPoint(POINT p) : POINT(p) {}
  bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
};
class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int cx0, int cy0) : SIZE{cx0, cy0} {}
  CSize(SIZE s) : SIZE(s) {}
  bool operator==(const CSize& o) const { return cx == o.cx && cy == o.cy; }
};
// Right and bottom lie just outside the rectangle, as in Win32. CRect(10, 20, 110, 70) is 100 wide
// and 50 high, and its BottomRight (110, 70) is not inside according to PtInRect.
class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}
  // The plain difference, with no normalizing: a rectangle with left 50 and right 10 has a width
  // of -40. Code that accepts dragged rectangles has to order the edges first.
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  // The leading :: is needed in these wrappers. Without it the name would resolve to the member
  // itself rather than to the Win32 function.
  BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
  BOOL PtInRect(POINT p) const { return ::PtInRect(this, p); }
  void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
  void InflateRect(int dx, int dy) { ::InflateRect(this, dx, dy); }
  // The overlap of a and b replaces this rectangle's own edges. When they do not overlap, the
  // result is FALSE and this rectangle becomes empty.
  BOOL IntersectRect(const RECT* a, const RECT* b) { return ::IntersectRect(this, a, b); }
  // Lets a CRect be handed directly to functions that fill in a RECT. A const CRect converts
  // through the LPCRECT form instead, so it cannot be written to this way.
  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }
  bool operator==(const CRect& o) const { return ::EqualRect(this, &o) != 0; }
};

// Text ---------------------------------------------------------------------------------------
class CString {
 public:
  CString() = default;
  // Null counts as empty text here, and also in the assignment, appending and comparing members
  // below that take a const char*. std::string itself does not accept a null pointer.
  CString(const char* s) : s_(s ? s : "") {}
  CString(const std::string& s) : s_(s) {}
  // A negative count is clamped to 0 before the cast to size_t, where it would otherwise become a
  // huge length. CString('-', 3) gives "---" and CString('-', -1) gives empty text.
  CString(char c, int n) : s_(size_t(n > 0 ? n : 0), c) {}
  // The pointer leads into this object's own buffer and dies with the object or with the next
  // change to the text. Keeping the pointer obtained from a temporary such as a + b therefore
  // leaves it dangling after the statement.
  operator const char*() const { return s_.c_str(); }
  const std::string& str() const { return s_; }
  int GetLength() const { return int(s_.size()); }
  BOOL IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  // The index is checked: std::string::at throws std::out_of_range for positions outside 0 to
  // GetLength() - 1. A negative index becomes a very large size_t and is refused the same way.
  // operator[] behaves alike.
  char GetAt(int i) const { return s_.at(size_t(i)); }
  char operator[](int i) const { return s_.at(size_t(i)); }
  // The comma operator runs the assignment first and then yields *this as the result, which allows
  // chaining. The += members use the same form.
  CString& operator=(const char* s) { return s_ = s ? s : "", *this; }
  CString& operator+=(const char* s) { return s_ += s ? s : "", *this; }
  CString& operator+=(char c) { return s_ += c, *this; }
  friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
  friend CString operator+(const CString& a, const char* b) { return CString(a.s_ + (b ? b : "")); }
  bool operator==(const char* o) const { return s_ == (o ? o : ""); }
  bool operator!=(const char* o) const { return !(*this == o); }
  bool operator==(const CString& o) const { return s_ == o.s_; }
  // Compares byte values, not dictionary order: the result is negative, zero or positive, so "abc"
  // against "abd" is negative and "Z" sorts before "a".
  int Compare(const char* o) const { return s_.compare(o ? o : ""); }
  int CompareNoCase(const char* o) const;
  int Find(char c) const;
  int Find(const char* sub) const;
  int ReverseFind(char c) const;
  CString Left(int n) const;
  CString Mid(int first, int n = -1) const;
  CString Right(int n) const;
  void MakeUpper();
  void MakeLower();
  void TrimLeft();
  void TrimRight();
  // Buffer access as the class library offers it.
  char* GetBuffer(int minLength);
  void ReleaseBuffer(int newLength = -1);
  BOOL LoadString(UINT id);  // from AfxGetResourceHandle()
  // Arguments go through C varargs, where no conversion to const char* takes place. Cast a CString
  // explicitly before passing it for %s, and keep the argument types in step with the format.
  void Format(const char* fmt, ...);

 private:
  std::string s_;
};

// Collections -----------------------------------------------------------------------------------
class CObject {
 public:
  // The virtual destructor lets an object held as CObject*, for example one taken from a CObList,
  // be deleted with its full derived destructor.
  virtual ~CObject() = default;
};
// An empty type that exists to give POSITION a distinct pointer type. CObList stores a node
// address in it and CMapWordToPtr stores a key plus one, so a position must not be dereferenced by
// callers or carried from one collection to another.
struct __POSITION {};
typedef __POSITION* POSITION;

// An array of pointers; indexes outside it are refused (no access, no growth).
class CPtrArray : public CObject {
 public:
  INT_PTR GetSize() const { return INT_PTR(v_.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  BOOL IsEmpty() const { return v_.empty(); }
  // Slots gained by growing hold null, and a negative size counts as 0. Shrinking drops the
  // pointers without freeing what they point to.
  void SetSize(INT_PTR n) { v_.resize(size_t(n < 0 ? 0 : n), nullptr); }
  void* GetAt(INT_PTR i) const { return Valid(i) ? v_[size_t(i)] : nullptr; }
  // An index outside the array is ignored silently; use SetAtGrow when the array should extend to
  // reach it.
  void SetAt(INT_PTR i, void* p) {
    if (Valid(i)) v_[size_t(i)] = p;
  }
  // Grows just far enough to hold the index and fills the gap with null. With 2 elements,
  // SetAtGrow(5, p) leaves 6 elements, of which 2 to 4 are null. A negative index does nothing.
  void SetAtGrow(INT_PTR i, void* p) {
    if (i < 0) return;
    if (size_t(i) >= v_.size()) v_.resize(size_t(i) + 1, nullptr);
    v_[size_t(i)] = p;
  }
  // Returns the index of the new element, which after the push is the upper bound.
  INT_PTR Add(void* p) {
    v_.push_back(p);
    return GetUpperBound();
  }
  // Stores the same pointer count times. An index past the end first pads the array with null:
  // with 2 elements, InsertAt(4, p, 2) resizes to 4 and then puts p at 4 and 5, giving 6 elements.
  // Later elements move up, so indexes kept by callers change.
  void InsertAt(INT_PTR i, void* p, INT_PTR count = 1) {
    if (i < 0 || count <= 0) return;
    if (size_t(i) > v_.size()) v_.resize(size_t(i), nullptr);
    v_.insert(v_.begin() + i, size_t(count), p);
  }
  // A count that runs past the end is cut off there. With 5 elements, RemoveAt(3, 10) computes an
  // end of min(5, 13) = 5 and removes elements 3 and 4. The objects pointed to are not deleted.
  void RemoveAt(INT_PTR i, INT_PTR count = 1) {
    if (!Valid(i) || count <= 0) return;
    size_t end = std::min(v_.size(), size_t(i + count));
    v_.erase(v_.begin() + i, v_.begin() + INT_PTR(end));
  }
  void RemoveAll() { v_.clear(); }
  // Returns the pointer by value, so an element cannot be assigned through the brackets; SetAt
  // does that.
  void* operator[](INT_PTR i) const { return GetAt(i); }
  // Direct access to the storage, null when the array is empty. Adding, inserting or resizing may
  // move the storage, so fetch the pointer again after such calls.
  void** GetData() { return v_.empty() ? nullptr : v_.data(); }

 private:
  bool Valid(INT_PTR i) const { return i >= 0 && size_t(i) < v_.size(); }
  // The array owns the slots, not the objects behind them: no member deletes a pointee, so the
  // user of the array has to.
  std::vector<void*> v_;
};

// A list of objects walked by POSITION (the position of an element stays
// valid until that element is removed).
class CObList : public CObject {
 public:
  // The block size has no effect because std::list allocates its nodes itself; the parameter just
  // lets callers pass one.
  explicit CObList(INT_PTR blockSize = 10) { (void)blockSize; }
  ~CObList() override { RemoveAll(); }
  INT_PTR GetCount() const { return INT_PTR(l_.size()); }
  BOOL IsEmpty() const { return l_.empty(); }
  // Returns the position of the new element. Existing positions stay good because inserting into a
  // std::list does not move the other nodes.
  POSITION AddHead(CObject* o) { return Pos(l_.insert(l_.begin(), Node{o})); }
  POSITION AddTail(CObject* o) { return Pos(l_.insert(l_.end(), Node{o})); }
  CObject* GetHead() const { return l_.empty() ? nullptr : l_.front().o; }
  CObject* GetTail() const { return l_.empty() ? nullptr : l_.back().o; }
  // Takes the element out and hands back its object without deleting it. Null can mean an empty
  // list or a stored null, so test IsEmpty where that difference matters.
  CObject* RemoveHead() {
    if (l_.empty()) return nullptr;
    CObject* o = l_.front().o;
    l_.pop_front();
    return o;
  }
  POSITION GetHeadPosition() const { return l_.empty() ? nullptr : Pos(l_.begin()); }
  // Returns the object at pos and moves pos to the following element, or to null after the last.
  // With objects A and B, the first call returns A and the second returns B with pos null. pos
  // must belong to an element still in this list. To remove while walking, keep the old pos, call
  // GetNext, and then call RemoveAt with the kept one.
  CObject* GetNext(POSITION& pos) const {
    auto* n = reinterpret_cast<Node*>(pos);
    if (!n) return nullptr;
    // A position is just a node address, so an iterator has to be searched for before it can step.
    // This makes one step linear and a whole walk quadratic in the length of the list.
    auto it = Find(n);
    CObject* o = n->o;
    ++it;
    pos = it == l_.end() ? nullptr : Pos(it);
    return o;
  }
  // Reads straight through the position without searching the list, so a position whose element
  // was removed must not be passed. Null gives null.
  CObject* GetAt(POSITION pos) const {
    auto* n = reinterpret_cast<Node*>(pos);
    return n ? n->o : nullptr;
  }
  // The node is looked up by address before anything is erased, so a null position or one that
  // matches no element leaves the list unchanged.
  void RemoveAt(POSITION pos) {
    auto* n = reinterpret_cast<Node*>(pos);
    if (!n) return;
    auto it = Find(n);
    if (it != l_.end()) l_.erase(it);
  }
  // Compares pointers, not contents, and stops at the first match: an object added twice is found
  // at its earlier place. Null means it is not in the list.
  POSITION Find(CObject* o) const {
    for (auto it = l_.begin(); it != l_.end(); ++it)
      if (it->o == o) return Pos(it);
    return nullptr;
  }
  void RemoveAll() { l_.clear(); }  // the objects themselves belong to the caller

 private:
  struct Node {
    CObject* o;
  };
  // The element's address serves as the position. This works because std::list keeps an element at
  // one address until it is erased. The const_cast is needed since the const members have const
  // iterators to offer.
  static POSITION Pos(std::list<Node>::const_iterator it) {
    return reinterpret_cast<POSITION>(const_cast<Node*>(&*it));
  }
  std::list<Node>::const_iterator Find(const Node* n) const {
    for (auto it = l_.begin(); it != l_.end(); ++it)
      if (&*it == n) return it;
    return l_.end();
  }
  std::list<Node> l_;
};

// Maps 16-bit keys to pointers it does not own: removing or overwriting an entry does not free its
// value. The sorted std::map matters, because GetNextAssoc resumes a walk by key.
class CMapWordToPtr : public CObject {
 public:
  INT_PTR GetCount() const { return INT_PTR(m_.size()); }
  BOOL IsEmpty() const { return m_.empty(); }
  // On a miss, value is left untouched, so check the result before using it. Unlike operator[], a
  // lookup does not add an entry.
  BOOL Lookup(WORD key, void*& value) const {
    auto it = m_.find(key);
    if (it == m_.end()) return FALSE;
    value = it->second;
    return TRUE;
  }
  void SetAt(WORD key, void* value) { m_[key] = value; }
  // A missing key is inserted with a null value, and from then on it counts in GetCount and shows
  // up in walks. Use Lookup to test for a key.
  void*& operator[](WORD key) { return m_[key]; }
  BOOL RemoveKey(WORD key) { return m_.erase(key) ? TRUE : FALSE; }
  void RemoveAll() { m_.clear(); }
  // Walks the entries in key order; the position is the next key plus one.
  POSITION GetStartPosition() const { return m_.empty() ? nullptr : reinterpret_cast<POSITION>(uintptr_t(m_.begin()->first) + 1); }
  // The plus one keeps key 0 apart from the null end mark. With keys 3 and 7 a walk starts at 4,
  // returns 3 and moves to 8, then returns 7 and moves to null. Because lower_bound finds the next
  // key that still exists, entries may be removed during the walk.
  void GetNextAssoc(POSITION& pos, WORD& key, void*& value) const {
    // With a null pos the subtraction wraps and the search is meaningless but harmless, as the
    // test below discards its result.
    auto it = m_.lower_bound(WORD(reinterpret_cast<uintptr_t>(pos) - 1));
    // Key and value are not written on this path, so callers should test pos before the call
    // rather than inspect the outputs.
    if (!pos || it == m_.end()) {
      pos = nullptr;
      return;
    }
    key = it->first;
    value = it->second;
    ++it;
    pos = it == m_.end() ? nullptr : reinterpret_cast<POSITION>(uintptr_t(it->first) + 1);
  }

 private:
  std::map<WORD, void*> m_;
};

// Exceptions (thrown inside the class library only; never across a library boundary)
class CException {
 public:
  virtual ~CException() = default;
};
class CUserException : public CException {};
class CMemoryException : public CException {};
class CNotSupportedException : public CException {};
class CFileException : public CException {
 public:
  // The values follow from the order, none being 0 and endOfFile 14. Inserting a name in the
  // middle would renumber those after it.
  enum {
    none,
    generic,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    invalidFile,
    removeCurrentDir,
    directoryFull,
    badSeek,
    hardIO,
    sharingViolation,
    lockViolation,
    diskFull,
    endOfFile
  };
  // The file name is copied into a CString, so the exception does not depend on the caller's
  // buffer while it travels up the stack. A null name becomes empty text.
  explicit CFileException(int cause = none, LONG osError = -1, const char* file = nullptr)
      : m_cause(cause), m_lOsError(osError), m_strFileName(file) {}
  int m_cause;
  LONG m_lOsError;
  CString m_strFileName;
  static int OsErrorToException(LONG err);  // errno values
};

// Windows --------------------------------------------------------------------------------------
class CDataExchange;

// A C++ object for one window handle. Many inline members pass m_hWnd to the Win32 function of the
// same name, and the leading :: is what reaches that function instead of the member.
class CWnd {
 public:
  CWnd();
  virtual ~CWnd();
  // Zero while no window is attached. The inline wrappers pass it on unchecked, so make sure there
  // is a window before relying on their results.
  HWND m_hWnd = 0;
  explicit CWnd(HWND special) : m_hWnd(special) {}  // the z-order placeholders

  static CWnd* FromHandle(HWND h);           // a temporary object for a window with none
  static CWnd* FromHandlePermanent(HWND h);  // null when the window has no object
  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }
  BOOL Attach(HWND h);
  HWND Detach();
  // Makes this object the window's: its messages go to WindowProc first.
  BOOL SubclassWindow(HWND h);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();

  // As with the Win32 call, idOrMenu is the control id for a child window and the menu handle for
  // other windows.
  virtual BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR name, DWORD style, int x, int y, int cx, int cy,
                        HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
  virtual BOOL Create(LPCSTR className, LPCSTR name, DWORD style, const RECT& rc, CWnd* parent, UINT id,
                      LPVOID param = nullptr);
  virtual BOOL DestroyWindow();
  // cs is a non-const reference, so an override can change the class, style, position or size the
  // window is about to get.
  virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
  virtual void PostNcDestroy();
  virtual LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp);
  virtual LRESULT DefWindowProc(UINT msg, WPARAM wp, LPARAM lp);
  virtual BOOL OnCommand(WPARAM wp, LPARAM lp);  // TRUE when handled
  // Two separate answers: the return value says whether the notification was handled, and *result
  // carries the value to give back to its sender.
  virtual BOOL OnNotify(WPARAM wp, LPARAM lp, LRESULT* result);
  virtual void DoDataExchange(CDataExchange* dx);
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  LRESULT Default();  // the default handling of the message being handled

  LRESULT SendMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const { return ::SendMessage(m_hWnd, msg, wp, lp); }
  // Queues the message and returns at once, while SendMessage waits for the handler. Do not post
  // pointers to local data, which may be gone by the time the message is handled.
  BOOL PostMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const { return ::PostMessage(m_hWnd, msg, wp, lp); }
  void SetWindowText(LPCSTR text) { ::SetWindowText(m_hWnd, text); }
  void GetWindowText(CString& out) const;
  int GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }
  CWnd* GetDlgItem(int id) const;
  void SetDlgItemText(int id, LPCSTR text) { ::SetDlgItemText(m_hWnd, id, text); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  CWnd* GetParent() const;
  BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  void MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE) { ::MoveWindow(m_hWnd, x, y, cx, cy, repaint); }
  // `after` is a window or one of wndTop, wndBottom, wndTopMost, wndNoTopMost.
  BOOL SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags);
  static const CWnd wndTop, wndBottom, wndTopMost, wndNoTopMost;
  void GetClientRect(LPRECT rc) const { ::GetClientRect(m_hWnd, rc); }
  // Gives screen coordinates, whereas GetClientRect gives client coordinates starting at 0, 0.
  // Convert with ScreenToClient before mixing the two.
  void GetWindowRect(LPRECT rc) const { ::GetWindowRect(m_hWnd, rc); }
  void ClientToScreen(LPPOINT p) const { ::ClientToScreen(m_hWnd, p); }
  void ScreenToClient(LPPOINT p) const { ::ScreenToClient(m_hWnd, p); }
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  void InvalidateRect(LPCRECT rc, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rc, erase); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  CWnd* SetFocus();
  static CWnd* GetFocus();
  // GetWindowLong returns a signed value and WS_POPUP occupies the top bit; the cast gives an
  // unsigned value for flag tests.
  DWORD GetStyle() const { return DWORD(::GetWindowLong(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return DWORD(::GetWindowLong(m_hWnd, GWL_EXSTYLE)); }
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
  void DragAcceptFiles(BOOL accept = TRUE) { ::DragAcceptFiles(m_hWnd, accept); }
  int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);
  void CenterWindow(CWnd* alternate = nullptr);

  // Copying is disabled because two objects would then hold the same handle, with no telling which
  // of them stands for the window.
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // the procedure the window had before this object took it over
  WNDPROC m_pfnSuper = nullptr;

 protected:
  // handlers the base dispatches to (the default is the default handling)
  virtual int OnCreate(LPCREATESTRUCT cs);
  virtual void OnDestroy();
  virtual void OnPaint();
  virtual void OnSize(UINT type, int cx, int cy);
  virtual BOOL OnEraseBkgnd(HDC dc);

 private:
  // Friendship opens the private m_current and the protected handlers to the window procedure,
  // which is a free function, and m_current to CDialog, which could not reach it by inheritance
  // alone.
  friend LRESULT CALLBACK QzAfxWndProc(HWND, UINT, WPARAM, LPARAM);
  friend class CDialog;
  struct Current {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
  };
  // Default takes no arguments, so the message being handled has to be kept in the object for it.
  Current m_current{};
};
LRESULT CALLBACK QzAfxWndProc(HWND, UINT, WPARAM, LPARAM);
// The window class of class-library windows with no class of their own.
extern const char* const kQzAfxWndClass;  // "AfxWnd"

class CDialog : public CWnd {
 public:
  CDialog();
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  explicit CDialog(LPCSTR templateName, CWnd* parent = nullptr);
  ~CDialog() override;
  using CWnd::Create;
  virtual INT_PTR DoModal();
  // Modeless: the dialog stays until DestroyWindow.
  virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
  // Runs from an in-memory template instead of the resource (template id
  // and module are still what the driver sees).
  void SetTemplate(const QzDialogTemplate& t);
  // Runs from a template in global memory (the print dialog's template handle).
  BOOL InitModalIndirect(HGLOBAL templ, CWnd* parent = nullptr);
  // Closes a modal dialog, with result becoming the value DoModal returns. A modeless dialog is
  // closed with DestroyWindow instead.
  void EndDialog(int result);
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  BOOL OnCommand(WPARAM wp, LPARAM lp) override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  // With lParam 0 the message moves by direction, and wParam 0 means forward to the next tab stop.
  void NextDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
  // TRUE in lParam makes wParam a control handle instead of a direction. Going through the dialog
  // rather than setting the focus directly also keeps the default button's border correct.
  void GotoDlgCtrl(CWnd* ctl) { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, WPARAM(ctl ? ctl->m_hWnd : 0), TRUE); }
  void SetDefID(UINT id) { ::SendMessage(m_hWnd, DM_SETDEFID, id, 0); }
  // The raw DM_GETDEFID reply: when there is a default button, the low word is its id and the high
  // word is DC_HASDEFID. Take the low word before comparing it with an id; 0 means no default
  // button.
  DWORD GetDefID() const { return DWORD(::SendMessage(m_hWnd, DM_GETDEFID, 0, 0)); }

  UINT m_nIDHelp = 0;
  UINT m_nIDTemplate = 0;
  LPCSTR m_lpszTemplateName = nullptr;
  CWnd* m_pParentWnd = nullptr;

 protected:
  HWND ParentHwnd() const;
  INT_PTR RunTemplate(bool modal);

 private:
  // The vector holds its own copy of the bytes, so they do not depend on the global memory block
  // staying allocated or locked.
  std::vector<BYTE> m_indirect;  // template bytes of InitModalIndirect
  QzDialogTemplate* m_template = nullptr;
};

// Controls ---------------------------------------------------------------------------------------
// Thin wrappers of the standard controls; bound with DDX_Control or Attach.
class CListBox : public CWnd {
 public:
  int GetCount() const { return int(SendMessage(LB_GETCOUNT)); }
  // Rows count from 0, and LB_ERR (-1) means no selection. In a multiple-selection list box, use
  // GetSel and GetSelCount instead.
  int GetCurSel() const { return int(SendMessage(LB_GETCURSEL)); }
  // Row -1 clears the selection. The control answers LB_ERR in that case too, so the result does
  // not then indicate a failure.
  int SetCurSel(int row) { return int(SendMessage(LB_SETCURSEL, WPARAM(row))); }
  int GetSel(int row) const { return int(SendMessage(LB_GETSEL, WPARAM(row))); }
  // row -1: every row.
  int SetSel(int row, BOOL select = TRUE) { return int(SendMessage(LB_SETSEL, WPARAM(select), LPARAM(row))); }
  int GetSelCount() const { return int(SendMessage(LB_GETSELCOUNT)); }
  // In a sorted list box the text goes to its sorted place, so use the returned row rather than
  // assuming the last one. InsertString puts the text at the given row without sorting.
  int AddString(LPCSTR text) { return int(SendMessage(LB_ADDSTRING, 0, LPARAM(text))); }
  int InsertString(int row, LPCSTR text) { return int(SendMessage(LB_INSERTSTRING, WPARAM(row), LPARAM(text))); }
  // Later rows move up by one, so delete several rows from the highest to the lowest. The result
  // is the number of rows left.
  int DeleteString(UINT row) { return int(SendMessage(LB_DELETESTRING, WPARAM(row))); }
  void ResetContent() { SendMessage(LB_RESETCONTENT); }
  int GetTextLen(int row) const { return int(SendMessage(LB_GETTEXTLEN, WPARAM(row))); }
  // LB_GETTEXT takes no buffer size, so the length is asked for first and one byte is added for
  // the ending null: "abc" has length 3 and gets 4 bytes. For an invalid row the negative error
  // code is returned and out keeps its old text.
  int GetText(int row, CString& out) const {
    int n = GetTextLen(row);
    if (n < 0) return n;
    std::string buf(size_t(n) + 1, '\0');
    int r = int(SendMessage(LB_GETTEXT, WPARAM(row), LPARAM(&buf[0])));
    // Going through c_str stops at the terminator; copying buf itself would make the ending null
    // part of the text and the length one too large.
    out = CString(buf.c_str());
    return r;
  }
  // Stops are measured in dialog units, not pixels, and take effect in list boxes created with
  // LBS_USETABSTOPS.
  BOOL SetTabStops(int count, const int* stops) {
    return SendMessage(LB_SETTABSTOPS, WPARAM(count), LPARAM(stops)) ? TRUE : FALSE;
  }
};

class CComboBox : public CWnd {
 public:
  int GetCount() const { return int(SendMessage(CB_GETCOUNT)); }
  int GetCurSel() const { return int(SendMessage(CB_GETCURSEL)); }
  // Row -1 clears the selection, and the control then answers CB_ERR although the call worked.
  int SetCurSel(int row) { return int(SendMessage(CB_SETCURSEL, WPARAM(row))); }
  int AddString(LPCSTR text) { return int(SendMessage(CB_ADDSTRING, 0, LPARAM(text))); }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
};

// Dialog data exchange ------------------------------------------------------------------------
class CDataExchange {
 public:
  CDataExchange(CWnd* dlg, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlg) {}
  // Gives the direction of the exchange: TRUE moves control contents into the variables and
  // validates them, FALSE moves the variables into the controls.
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  HWND PrepareCtrl(int id);      // the control, remembered for Fail; 0 when missing
  HWND PrepareEditCtrl(int id);  // the same, and Fail selects its text
  // Puts the focus back on the last control and ends the exchange.
  [[noreturn]] void Fail();
  // Fail needs this to know where the focus goes; it is 0 until a control has been prepared.
  int m_idLastControl = 0;
  BOOL m_bEditLastControl = FALSE;
};

// A missing control ends the exchange with Fail (and says so to the driver).
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, std::string& value);
// The variable's own type selects the overload. The parameters are non-const references, so no
// numeric conversion applies, and a WORD, for example, has no match here; exchange it through a
// variable of a listed type.
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, long& value);
void DDX_Text(CDataExchange* dx, int id, short& value);
void DDX_Text(CDataExchange* dx, int id, BYTE& value);
void DDX_Text(CDataExchange* dx, int id, float& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// The group starts at `id`; value is the index of the checked button, -1 for none.
// A value outside the group checks no button.
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
void DDX_LBString(CDataExchange* dx, int id, CString& value);
void DDX_LBStringExact(CDataExchange* dx, int id, CString& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_CBString(CDataExchange* dx, int id, CString& value);
void DDX_CBStringExact(CDataExchange* dx, int id, CString& value);
// Takes the wrapper object itself, not a value to copy, so the object must live as long as the
// control is bound to it. A member of the dialog class meets that.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// The validators receive no control id, so a failure is tied to the control dx remembered last.
// Call each one directly after the DDX call for the same value, or the focus goes to the wrong
// control.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars);
void DDV_MinMaxInt(CDataExchange* dx, int value, int minVal, int maxVal);
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minVal, UINT maxVal);
void DDV_MinMaxLong(CDataExchange* dx, long value, long minVal, long maxVal);
void DDV_MinMaxDWord(CDataExchange* dx, DWORD value, DWORD minVal, DWORD maxVal);
void DDV_MinMaxShort(CDataExchange* dx, short value, short minVal, short maxVal);
void DDV_MinMaxByte(CDataExchange* dx, BYTE value, BYTE minVal, BYTE maxVal);
void DDV_MinMaxFloat(CDataExchange* dx, float value, float minVal, float maxVal);
void DDV_MinMaxDouble(CDataExchange* dx, double value, double minVal, double maxVal);

// Common dialogs -------------------------------------------------------------------------------
// The common dialogs bind their (hook) dialog window to the object when it
// comes up: OnInitDialog, OnCommand and OnNotify see its messages.
class CCommonDialog : public CDialog {
 public:
  // The parent is set by hand because the CDialog constructors that take one also want a template
  // id or name, and a common dialog has neither to give.
  explicit CCommonDialog(CWnd* parent) { m_pParentWnd = parent; }
  // OK and Cancel go on to the common dialog's own handling.
  void OnOK() override;
  void OnCancel() override;
  void QzBindWindow(HWND h);  // used by the hook procedures
};

class CFileDialog : public CCommonDialog {
 public:
  // filter: "Projects (*.qzj)|*.qzj|All files (*.*)|*.*||"
  CFileDialog(BOOL openFileDialog, LPCSTR defExt = nullptr, LPCSTR fileName = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr, CWnd* parent = nullptr);
  INT_PTR DoModal() override;
  CString GetPathName() const;
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;
  // Called when a name is chosen; TRUE keeps the dialog open for another choice.
  virtual BOOL OnFileNameOK();
  virtual void OnInitDone();
  // The explorer-style notifications: CDN_FILEOK asks OnFileNameOK, CDN_INITDONE
  // calls OnInitDone; others are left to the caller (FALSE).
  BOOL OnNotify(WPARAM wp, LPARAM lp, LRESULT* result) override;
  OPENFILENAME m_ofn{};
  BOOL m_bOpenFileDialog;

 private:
  // OPENFILENAME carries plain pointers, so text it refers to needs storage that outlasts the
  // dialog run. Members of this object provide that.
  std::string m_filter, m_defExt, m_title;
  // MAX_PATH includes the terminating null, so the longest path that fits is one character
  // shorter.
  char m_file[MAX_PATH] = {};
  char m_fileTitle[MAX_PATH] = {};
};

class CFontDialog : public CCommonDialog {
 public:
  explicit CFontDialog(const LOGFONT* initial = nullptr, DWORD flags = CF_EFFECTS | CF_SCREENFONTS,
                       HDC printer = 0, CWnd* parent = nullptr);
  INT_PTR DoModal() override;
  CString GetFaceName() const { return CString(m_lf.lfFaceName); }
  // A 10.5-point font gives 105, so divide by 10 to get points.
  int GetSize() const { return m_cf.iPointSize; }  // tenths of a point
  // The color is chosen among the effects, so it reflects a user choice when CF_EFFECTS is set, as
  // it is by default.
  COLORREF GetColor() const { return m_cf.rgbColors; }
  int GetWeight() const { return int(m_lf.lfWeight); }
  // Weights from FW_SEMIBOLD (600) up count as bold: 600 and 700 do, while 500 does not.
  BOOL IsBold() const { return m_lf.lfWeight >= FW_SEMIBOLD; }
  BOOL IsItalic() const { return m_lf.lfItalic ? TRUE : FALSE; }
  BOOL IsUnderline() const { return m_lf.lfUnderline ? TRUE : FALSE; }
  BOOL IsStrikeOut() const { return m_lf.lfStrikeOut ? TRUE : FALSE; }
  // Copies the whole structure to out without a null check, so out must point to a LOGFONT.
  void GetCurrentFont(LPLOGFONT out) const { *out = m_lf; }
  CHOOSEFONT m_cf{};
  LOGFONT m_lf{};
};

class CColorDialog : public CCommonDialog {
 public:
  explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
  INT_PTR DoModal() override;
  COLORREF GetColor() const { return m_cc.rgbResult; }
  // Static, so the color table is not tied to one dialog object. CHOOSECOLOR works with an array
  // of 16 entries, which is the size callers may index.
  static COLORREF* GetSavedCustomColors();
  CHOOSECOLOR m_cc{};
};

class CPrintDialog : public CCommonDialog {
 public:
  // The default flags turn off the page-range and selection choices. A program that can print a
  // range must pass flags without PD_NOPAGENUMS and set the page limits in m_pd before DoModal.
  explicit CPrintDialog(BOOL printSetupOnly,
                        DWORD flags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE |
                                      PD_NOSELECTION,
                        CWnd* parent = nullptr);
  ~CPrintDialog() override;
  INT_PTR DoModal() override;
  BOOL GetDefaults();
  HDC GetPrinterDC() const;  // the DC the dialog made (PD_RETURNDC); the caller deletes it
  HDC CreatePrinterDC();
  CString GetDeviceName() const;
  CString GetDriverName() const;
  CString GetPortName() const;
  LPDEVMODE GetDevMode() const;  // locked for the caller; unlocked by the next call
  int GetCopies() const { return m_pd.nCopies; }
  // The from and to pages matter when PrintRange is TRUE; in the other cases they do not describe
  // what the user chose.
  int GetFromPage() const { return m_pd.nFromPage; }
  int GetToPage() const { return m_pd.nToPage; }
  BOOL PrintCollate() const { return (m_pd.Flags & PD_COLLATE) ? TRUE : FALSE; }
  BOOL PrintSelection() const { return (m_pd.Flags & PD_SELECTION) ? TRUE : FALSE; }
  BOOL PrintRange() const { return (m_pd.Flags & PD_PAGENUMS) ? TRUE : FALSE; }
  // PD_ALLPAGES is 0 and cannot be tested with a mask, so printing everything is recognized by
  // neither of the other two choices being set.
  BOOL PrintAll() const { return !PrintRange() && !PrintSelection(); }
  // The setup dialog the Setup button opens (the class-library hook).
  virtual CPrintDialog* AttachOnSetup();
  PRINTDLG m_pd{};

 private:
  CString DevName(int which) const;
};

// Files ------------------------------------------------------------------------------------------
class CFile {
 public:
  // The share modes form one field and are not separate bits: shareDenyRead (0x30) contains both
  // shareExclusive (0x10) and shareDenyWrite (0x20). Mask with 0x70 and compare the result.
  // modeRead is 0 as well, so it cannot be found with a bit test.
  enum OpenFlags {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };
  // Marks an object with no open file; compare m_hFile with this value, not with zero.
  static const int hFileNull = -1;

  CFile();
  CFile(LPCSTR path, UINT flags);  // throws CFileException
  virtual ~CFile();
  // Reports failure through the return value, and error may be left null when the cause does not
  // matter. The constructor with a path throws instead.
  virtual BOOL Open(LPCSTR path, UINT flags, CFileException* error = nullptr);
  virtual UINT Read(void* buf, UINT count);
  virtual void Write(const void* buf, UINT count);
  virtual LONG Seek(LONG offset, UINT from);
  void SeekToBegin() { Seek(0, begin); }
  // Seek returns the new offset from the start, which at the end equals the file length. The call
  // is virtual, so a CMemFile uses its own Seek. The position stays at the end afterwards.
  DWORD SeekToEnd() { return DWORD(Seek(0, end)); }
  virtual DWORD GetPosition() const;
  virtual DWORD GetLength() const;
  virtual void SetLength(DWORD length);
  virtual void Flush();
  virtual void Close();
  virtual void Abort();  // closes, ignoring failures
  CString GetFilePath() const { return m_path; }
  CString GetFileName() const;
  static void Remove(LPCSTR path);               // throws CFileException
  static void Rename(LPCSTR from, LPCSTR to);    // throws CFileException
  int m_hFile = hFileNull;

  // Copying is disabled because two objects would share one file handle, and closing either would
  // pull the file from under the other.
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

 protected:
  CString m_path;
};

class CMemFile : public CFile {
 public:
  explicit CMemFile(UINT growBytes = 1024);
  // Works on the caller's buffer; with growBytes 0 it cannot grow.
  CMemFile(BYTE* buffer, UINT size, UINT growBytes = 0);
  ~CMemFile() override;
  void Attach(BYTE* buffer, UINT size, UINT growBytes = 0);
  BYTE* Detach();  // the caller owns the buffer afterwards (free it with free())
  UINT Read(void* buf, UINT count) override;
  void Write(const void* buf, UINT count) override;  // throws CMemoryException when it cannot grow
  LONG Seek(LONG offset, UINT from) override;
  DWORD GetPosition() const override { return m_pos; }
  DWORD GetLength() const override { return m_size; }
  void SetLength(DWORD length) override;
  void Flush() override {}
  void Close() override;
  // Memory has no write failures to ignore, so aborting is the same as closing.
  void Abort() override { Close(); }
  // There is no path to open: storage comes from a constructor or Attach. The call fails without
  // filling in the error object.
  BOOL Open(LPCSTR, UINT, CFileException* = nullptr) override { return FALSE; }
  UINT QzCapacity() const { return m_capacity; }
  UINT m_nGrowBytes;

 private:
  void Grow(DWORD need);
  BYTE* m_buf = nullptr;
  DWORD m_size = 0, m_pos = 0, m_capacity = 0;
  bool m_owns = true;
};

// Drawing --------------------------------------------------------------------------------------
class CGdiObject {
 public:
  CGdiObject() = default;
  // Deletes the handle together with the wrapper. Select the object out of its DC before this
  // happens, because GDI does not delete a drawing object that is still selected. Detach first to
  // keep the handle alive.
  virtual ~CGdiObject() { DeleteObject(); }
  HGDIOBJ m_hObject = 0;
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  BOOL Attach(HGDIOBJ h);
  HGDIOBJ Detach();
  BOOL DeleteObject();
  int GetObject(int size, LPVOID out) const { return ::GetObject(m_hObject, size, out); }
  // Copying is disabled because both destructors would delete the same handle.
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
};
class CPen : public CGdiObject {
 public:
  CPen() = default;
  // A constructor has no result, so a failed creation goes unreported; check GetSafeHandle for 0
  // or call CreatePen to get the BOOL. The CBrush color constructor works the same way.
  CPen(int style, int width, COLORREF c) { CreatePen(style, width, c); }
  BOOL CreatePen(int style, int width, COLORREF c) { return Attach(::CreatePen(style, width, c)); }
  operator HPEN() const { return m_hObject; }
};
class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF c) { CreateSolidBrush(c); }
  BOOL CreateSolidBrush(COLORREF c) { return Attach(::CreateSolidBrush(c)); }
  BOOL CreateHatchBrush(int hatch, COLORREF c) { return Attach(::CreateHatchBrush(hatch, c)); }
  BOOL CreatePatternBrush(HBITMAP b) { return Attach(::CreatePatternBrush(b)); }
  BOOL CreateSysColorBrush(int index);
  operator HBRUSH() const { return m_hObject; }
};
class CFont : public CGdiObject {
 public:
  BOOL CreateFontIndirect(const LOGFONT* lf) { return Attach(::CreateFontIndirect(lf)); }
  BOOL CreatePointFont(int pointSize10, LPCSTR face, HDC dc = 0);
  operator HFONT() const { return m_hObject; }
};
class CBitmap : public CGdiObject {
 public:
  BOOL CreateBitmap(int cx, int cy, UINT planes, UINT bits, const void* data) {
    return Attach(::CreateBitmap(cx, cy, planes, bits, data));
  }
  // Pass a window or screen DC for a color bitmap. A fresh memory DC has a monochrome bitmap
  // selected, and a bitmap compatible with it is monochrome too.
  BOOL CreateCompatibleBitmap(HDC dc, int cx, int cy) { return Attach(::CreateCompatibleBitmap(dc, cx, cy)); }
  BOOL LoadBitmap(UINT id);  // from AfxGetResourceHandle()
  operator HBITMAP() const { return m_hObject; }
};
class CRgn : public CGdiObject {
 public:
  BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
  operator HRGN() const { return m_hObject; }
};
class CPalette : public CGdiObject {
 public:
  BOOL CreatePalette(const LOGPALETTE* lp) { return Attach(::CreatePalette(lp)); }
  operator HPALETTE() const { return m_hObject; }
};

class CDC {
 public:
  CDC() = default;
  virtual ~CDC();
  HDC m_hDC = 0;
  // Used for queries: GetDeviceCaps and GetTextMetrics ask this DC when it is set and fall back to
  // m_hDC otherwise. This allows drawing to one DC while measuring for another.
  HDC m_hAttribDC = 0;
  BOOL m_bPrinting = FALSE;
  static CDC* FromHandle(HDC dc);  // a temporary object, valid until the next call for another DC
  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }
  BOOL Attach(HDC dc);
  HDC Detach();
  void SetAttribDC(HDC dc) { m_hAttribDC = dc; }
  // This setter and its three neighbors just change which handle is used; no DC is deleted or
  // released by them.
  void SetOutputDC(HDC dc) { m_hDC = dc; }
  void ReleaseAttribDC() { m_hAttribDC = 0; }
  void ReleaseOutputDC() { m_hDC = 0; }
  BOOL IsPrinting() const { return m_bPrinting; }
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL CreateDC(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODE* init);
  BOOL DeleteDC();

  // Returns the handle that was selected before. Keep it and select it back before obj is
  // destroyed, so that the DC does not still hold the object.
  HGDIOBJ SelectObject(CGdiObject* obj) { return ::SelectObject(m_hDC, obj ? obj->m_hObject : 0); }
  HGDIOBJ SelectObject(HGDIOBJ obj) { return ::SelectObject(m_hDC, obj); }
  // Stock objects need no deleting, so selecting one is a simple way to get your own pen or brush
  // out of the DC.
  HGDIOBJ SelectStockObject(int index) { return ::SelectObject(m_hDC, ::GetStockObject(index)); }
  int SaveDC() { return ::SaveDC(m_hDC); }
  // Takes the number SaveDC returned, or -1 for the latest saved state. Restoring an earlier state
  // also discards those saved after it.
  BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hAttribDC ? m_hAttribDC : m_hDC, index); }
  COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  int SetROP2(int rop) { return ::SetROP2(m_hDC, rop); }
  int SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
  CPoint SetViewportOrg(int x, int y);
  CPoint SetWindowOrg(int x, int y);
  CSize SetViewportExt(int x, int y);
  CSize SetWindowExt(int x, int y);
  void LPtoDP(LPPOINT pts, int count = 1) const { ::LPtoDP(m_hDC, pts, count); }
  void DPtoLP(LPPOINT pts, int count = 1) const { ::DPtoLP(m_hDC, pts, count); }
  // Can shrink the clipping area but not widen it, so bracket it with SaveDC and RestoreDC when
  // the restriction is temporary.
  int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
  int GetClipBox(LPRECT rc) const { return ::GetClipBox(m_hDC, rc); }

  CPoint MoveTo(int x, int y);
  // The end point itself is not drawn; a line from 0 to 10 covers pixels 0 to 9 with a thin pen in
  // pixel units.
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  BOOL Rectangle(LPCRECT rc) { return ::Rectangle(m_hDC, rc->left, rc->top, rc->right, rc->bottom); }
  BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
  // A null brush object is passed on as handle 0 instead of being dereferenced.
  void FillRect(LPCRECT rc, CBrush* br) { ::FillRect(m_hDC, rc, br ? HBRUSH(*br) : 0); }
  void FillSolidRect(LPCRECT rc, COLORREF c);
  void FrameRect(LPCRECT rc, CBrush* br) { ::FrameRect(m_hDC, rc, br ? HBRUSH(*br) : 0); }
  // Inverting the same area twice restores it, so a tracking mark can be erased by drawing it
  // again.
  void InvertRect(LPCRECT rc) { ::InvertRect(m_hDC, rc); }
  BOOL PatBlt(int x, int y, int cx, int cy, DWORD rop) { return ::PatBlt(m_hDC, x, y, cx, cy, rop); }
  // src may be null for raster operations that read no source, such as BLACKNESS; the source
  // handle is then 0.
  BOOL BitBlt(int x, int y, int cx, int cy, CDC* src, int sx, int sy, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, cx, cy, src ? src->m_hDC : 0, sx, sy, rop);
  }
  BOOL StretchBlt(int x, int y, int cx, int cy, CDC* src, int sx, int sy, int scx, int scy, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, cx, cy, src ? src->m_hDC : 0, sx, sy, scx, scy, rop);
  }
  BOOL TextOut(int x, int y, LPCSTR text, int len) { return ::TextOut(m_hDC, x, y, text, len); }
  BOOL TextOut(int x, int y, const CString& text) { return ::TextOut(m_hDC, x, y, text, text.GetLength()); }
  // A length of -1 means the text ends at its null, which TextOut does not accept. With
  // DT_CALCRECT nothing is drawn and rc is changed to the size the text needs.
  int DrawText(LPCSTR text, int len, LPRECT rc, UINT format) { return ::DrawText(m_hDC, text, len, rc, format); }
  BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
  CSize GetTextExtent(LPCSTR text, int len) const;
  BOOL GetTextMetrics(LPTEXTMETRIC tm) const { return ::GetTextMetrics(m_hAttribDC ? m_hAttribDC : m_hDC, tm); }
  // A print job runs StartDoc, then StartPage and EndPage around each page, then EndDoc. A result
  // of 0 or less means the job did not start and no pages should be sent.
  int StartDoc(LPCSTR docName);
  int StartDoc(LPDOCINFO di) { return ::StartDoc(m_hDC, di); }
  int StartPage() { return ::StartPage(m_hDC); }
  int EndPage() { return ::EndPage(m_hDC); }
  int EndDoc() { return ::EndDoc(m_hDC); }
  // Drops the job and takes the place of EndDoc; do not call both.
  int AbortDoc() { return ::AbortDoc(m_hDC); }
  // Install the procedure before StartDoc so that it is in place when the job begins.
  int SetAbortProc(ABORTPROC proc) { return ::SetAbortProc(m_hDC, proc); }

  // Copying is disabled because two objects would hold one DC and both could try to delete it when
  // it is owned.
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

 protected:
  bool m_owned = false;  // made by CreateCompatibleDC/CreateDC: deleted with the object
};

// Meant for handling WM_PAINT, as a local object whose destructor ends the painting before the
// handler returns. Use CClientDC to draw at other times.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  // Its rcPaint member holds the area that needs repainting, which lets a handler skip drawing
  // outside it.
  PAINTSTRUCT m_ps{};

 protected:
  HWND m_hWnd;
};
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;

 protected:
  // Releasing a window's DC in Win32 takes the window as well as the DC, so the handle is kept
  // here.
  HWND m_hWnd;
};
// Covers the whole window with its frame and caption, with the origin at the window's top left
// corner rather than at the client area's.
class CWindowDC : public CDC {
 public:
  explicit CWindowDC(CWnd* wnd);
  ~CWindowDC() override;

 protected:
  HWND m_hWnd;
};

// Tests: forgets the class library's tables (window objects, temporaries,
// the resource module and the application name).
void QzClassLibResetForTests();
