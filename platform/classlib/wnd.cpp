// CWnd and CDialog: window objects bound to their windows, the shared window
// procedure, dialogs from templates; CString and the class-library message box.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>

#include "classlib.h"
#include "rsrc.h"

const char* const kQzAfxWndClass = "AfxWnd";

namespace {
std::map<HWND, CWnd*> g_permanent;
std::map<HWND, std::unique_ptr<CWnd>> g_temporary;
CWnd* g_creating = nullptr;
HHOOK g_createHook = 0;
HINSTANCE g_resource = 0;
std::string g_appName;
bool g_classRegistered = false;

void PurgeTemporaries() {
  for (auto it = g_temporary.begin(); it != g_temporary.end();)
    if (!IsWindow(it->first) || g_permanent.count(it->first)) {
      it->second->m_hWnd = 0;
      it = g_temporary.erase(it);
    } else {
      ++it;
    }
}

void EnsureClass() {
  WNDCLASS probe;
  if (g_classRegistered && GetClassInfo(0, kQzAfxWndClass, &probe)) return;
  WNDCLASS wc{};
  wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = QzAfxWndProc;
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.lpszClassName = kQzAfxWndClass;
  RegisterClass(&wc);
  g_classRegistered = true;
}

// Binds the object being created to its window before the window's first
// message, taking over the window's procedure when it is another class's.
LRESULT CALLBACK CreateHook(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_CREATEWND && g_creating) {
    CWnd* w = g_creating;
    g_creating = nullptr;
    HWND h = HWND(wp);
    w->m_hWnd = h;
    g_permanent[h] = w;
    WNDPROC old = (WNDPROC)GetWindowLongPtr(h, GWLP_WNDPROC);
    if (old != QzAfxWndProc) {
      w->m_pfnSuper = old;
      SetWindowLongPtr(h, GWLP_WNDPROC, (LONG_PTR)QzAfxWndProc);
    }
  }
  return CallNextHookEx(g_createHook, code, wp, lp);
}

// One hook serves nested creations (a dialog opened from a dialog).
int g_createDepth = 0;
struct CreatingScope {
  explicit CreatingScope(CWnd* w) : prev(g_creating) {
    g_creating = w;
    if (g_createDepth++ == 0) g_createHook = SetWindowsHookEx(WH_CBT, CreateHook, 0, 0);
  }
  ~CreatingScope() {
    g_creating = prev;
    if (--g_createDepth == 0) {
      if (g_createHook) UnhookWindowsHookEx(g_createHook);
      g_createHook = 0;
    }
  }
  CWnd* prev;
};

// Changes the style bits at GWL_STYLE or GWL_EXSTYLE; with flags, the frame is
// redrawn through SetWindowPos. FALSE when nothing changes.
BOOL ModifyStyleBits(HWND h, int index, DWORD remove, DWORD add, UINT flags) {
  DWORD s = DWORD(::GetWindowLong(h, index)), n = (s & ~remove) | add;
  if (s == n) return FALSE;
  ::SetWindowLong(h, index, LONG(n));
  if (flags) ::SetWindowPos(h, 0, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}

INT_PTR CALLBACK QzDlgProc(HWND, UINT, WPARAM, LPARAM) {
  // dialogs of the class library handle their messages in WindowProc
  return FALSE;
}
}  // namespace

LRESULT CALLBACK QzAfxWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto it = g_permanent.find(h);
  if (it == g_permanent.end()) return ::DefWindowProc(h, msg, wp, lp);
  CWnd* w = it->second;
  CWnd::Current saved = w->m_current;
  w->m_current = CWnd::Current{msg, wp, lp};
  LRESULT r = w->WindowProc(msg, wp, lp);
  // the handler may have destroyed the window and with it the object (a
  // modeless dialog deleting itself after its last message): touch it no more
  if (auto now = g_permanent.find(h); now == g_permanent.end() || now->second != w) return r;
  if (msg == WM_NCDESTROY) {
    g_permanent.erase(h);
    w->m_hWnd = 0;
    w->m_pfnSuper = nullptr;
    w->PostNcDestroy();  // may delete the object
    return r;
  }
  w->m_current = saved;
  return r;
}

HINSTANCE AfxGetResourceHandle() { return g_resource; }
void AfxSetResourceHandle(HINSTANCE inst) { g_resource = inst; }
void AfxSetAppName(LPCSTR name) { g_appName = name ? name : ""; }

int AfxMessageBox(LPCSTR text, UINT type, UINT helpId) {
  (void)helpId;
  HWND owner = GetActiveWindow();
  return ::MessageBox(owner, text, g_appName.empty() ? "Error" : g_appName.c_str(), type);
}
int AfxMessageBox(UINT stringId, UINT type, UINT helpId) {
  CString s;
  s.LoadString(stringId);
  return AfxMessageBox(s, type, helpId);
}

// CString -----------------------------------------------------------------------------------
int CString::CompareNoCase(const char* o) const { return lstrcmpi(s_.c_str(), o ? o : ""); }
int CString::Find(char c) const {
  size_t p = s_.find(c);
  return p == std::string::npos ? -1 : int(p);
}
int CString::Find(const char* sub) const {
  size_t p = s_.find(sub ? sub : "");
  return p == std::string::npos ? -1 : int(p);
}
int CString::ReverseFind(char c) const {
  size_t p = s_.rfind(c);
  return p == std::string::npos ? -1 : int(p);
}
CString CString::Left(int n) const { return CString(s_.substr(0, size_t(std::clamp(n, 0, GetLength())))); }
CString CString::Mid(int first, int n) const {
  first = std::clamp(first, 0, GetLength());
  size_t count = n < 0 ? std::string::npos : size_t(n);
  return CString(s_.substr(size_t(first), count));
}
CString CString::Right(int n) const {
  n = std::clamp(n, 0, GetLength());
  return CString(s_.substr(s_.size() - size_t(n)));
}
void CString::MakeUpper() {
  for (auto& c : s_)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
}
void CString::MakeLower() {
  for (auto& c : s_)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
}
void CString::TrimLeft() {
  size_t p = s_.find_first_not_of(" \t\r\n");
  s_ = p == std::string::npos ? "" : s_.substr(p);
}
void CString::TrimRight() {
  size_t p = s_.find_last_not_of(" \t\r\n");
  s_ = p == std::string::npos ? "" : s_.substr(0, p + 1);
}
char* CString::GetBuffer(int minLength) {
  if (minLength > GetLength()) s_.resize(size_t(minLength));
  return s_.data();
}
void CString::ReleaseBuffer(int newLength) {
  if (newLength < 0) s_.resize(std::char_traits<char>::length(s_.c_str()));
  else s_.resize(std::min(size_t(newLength), s_.size()));
}
BOOL CString::LoadString(UINT id) {
  char buf[1024];
  int n = ::LoadString(g_resource, id, buf, sizeof buf);
  if (n <= 0) {
    s_.clear();
    return FALSE;
  }
  s_.assign(buf, size_t(n));
  return TRUE;
}
void CString::Format(const char* fmt, ...) {
  va_list a;
  va_start(a, fmt);
  va_list b;
  va_copy(b, a);
  int n = std::vsnprintf(nullptr, 0, fmt ? fmt : "", a);
  va_end(a);
  std::string out(size_t(n > 0 ? n : 0) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), fmt ? fmt : "", b);
  va_end(b);
  out.resize(size_t(n > 0 ? n : 0));
  s_ = out;
}

// CWnd ----------------------------------------------------------------------------------------
CWnd::CWnd() = default;
CWnd::~CWnd() {
  if (m_hWnd && g_permanent.count(m_hWnd) && g_permanent[m_hWnd] == this) {
    // an object going away first gives its window back
    HWND h = m_hWnd;
    if (m_pfnSuper) SetWindowLongPtr(h, GWLP_WNDPROC, (LONG_PTR)m_pfnSuper);
    g_permanent.erase(h);
  }
}

CWnd* CWnd::FromHandlePermanent(HWND h) {
  auto it = g_permanent.find(h);
  return it == g_permanent.end() ? nullptr : it->second;
}
CWnd* CWnd::FromHandle(HWND h) {
  if (!h || !IsWindow(h)) return nullptr;
  if (CWnd* p = FromHandlePermanent(h)) return p;
  PurgeTemporaries();
  auto& t = g_temporary[h];
  if (!t) {
    t = std::make_unique<CWnd>();
    t->m_hWnd = h;
  }
  return t.get();
}
BOOL CWnd::Attach(HWND h) {
  if (m_hWnd || !IsWindow(h) || g_permanent.count(h)) return FALSE;
  m_hWnd = h;
  g_permanent[h] = this;
  return TRUE;
}
HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h) g_permanent.erase(h);
  m_hWnd = 0;
  return h;
}
BOOL CWnd::SubclassWindow(HWND h) {
  if (!Attach(h)) return FALSE;
  WNDPROC old = (WNDPROC)SetWindowLongPtr(h, GWLP_WNDPROC, (LONG_PTR)QzAfxWndProc);
  if (old != QzAfxWndProc) m_pfnSuper = old;
  return TRUE;
}
BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (!parent) return FALSE;
  HWND c = ::GetDlgItem(parent->m_hWnd, int(id));
  return c ? SubclassWindow(c) : FALSE;
}
HWND CWnd::UnsubclassWindow() {
  if (m_pfnSuper) SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, (LONG_PTR)m_pfnSuper);
  m_pfnSuper = nullptr;
  return Detach();
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass) {
    EnsureClass();
    cs.lpszClass = kQzAfxWndClass;
  }
  return TRUE;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR name, DWORD style, int x, int y, int cx, int cy,
                    HWND parent, HMENU idOrMenu, LPVOID param) {
  if (m_hWnd) return FALSE;
  CREATESTRUCT cs{param, AfxGetResourceHandle(), idOrMenu, parent, cy, cx, y, x, LONG(style), name, className,
                  exStyle};
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  HWND h;
  {
    CreatingScope scope(this);
    h = CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, DWORD(cs.style), cs.x, cs.y, cs.cx, cs.cy,
                       cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  }
  return h ? TRUE : FALSE;
}

BOOL CWnd::Create(LPCSTR className, LPCSTR name, DWORD style, const RECT& rc, CWnd* parent, UINT id,
                  LPVOID param) {
  return CreateEx(0, className, name, style | WS_CHILD, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                  parent ? parent->m_hWnd : 0, HMENU(id), param);
}

BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }
void CWnd::PostNcDestroy() {}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (m_pfnSuper) return ::CallWindowProc(m_pfnSuper, m_hWnd, msg, wp, lp);
  return ::DefWindowProc(m_hWnd, msg, wp, lp);
}
LRESULT CWnd::Default() { return DefWindowProc(m_current.msg, m_current.wp, m_current.lp); }

LRESULT CWnd::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      if (OnCommand(wp, lp)) return 0;
      break;
    case WM_NOTIFY: {
      LRESULT r = 0;
      if (OnNotify(wp, lp, &r)) return r;
      break;
    }
    case WM_CREATE: return OnCreate((LPCREATESTRUCT)lp);
    case WM_DESTROY: OnDestroy(); return 0;
    case WM_PAINT: OnPaint(); return 0;
    case WM_SIZE: OnSize(UINT(wp), (SHORT)LOWORD(lp), (SHORT)HIWORD(lp)); return 0;
    case WM_ERASEBKGND: return OnEraseBkgnd(HDC(wp));
  }
  return DefWindowProc(msg, wp, lp);
}

BOOL CWnd::OnCommand(WPARAM, LPARAM) { return FALSE; }
BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*) { return FALSE; }
int CWnd::OnCreate(LPCREATESTRUCT) { return int(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
BOOL CWnd::OnEraseBkgnd(HDC) { return BOOL(Default()); }
void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  try {
    DoDataExchange(&dx);
    return TRUE;
  } catch (const CUserException&) {
    return FALSE;
  }
}

void CWnd::GetWindowText(CString& out) const {
  int n = ::GetWindowTextLength(m_hWnd);
  std::string s(size_t(n) + 1, '\0');
  ::GetWindowText(m_hWnd, s.data(), n + 1);
  s.resize(std::char_traits<char>::length(s.c_str()));
  out = CString(s);
}
CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
const CWnd CWnd::wndTop(HWND_TOP);
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

BOOL CWnd::SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags) {
  return ::SetWindowPos(m_hWnd, after ? after->m_hWnd : HWND_TOP, x, y, cx, cy, flags);
}
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
  return ModifyStyleBits(m_hWnd, GWL_STYLE, remove, add, flags);
}
BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
  return ModifyStyleBits(m_hWnd, GWL_EXSTYLE, remove, add, flags);
}
int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type) {
  return ::MessageBox(m_hWnd, text, caption ? caption : (g_appName.empty() ? "Error" : g_appName.c_str()), type);
}
void CWnd::CenterWindow(CWnd* alternate) {
  RECT r, area;
  ::GetWindowRect(m_hWnd, &r);
  HWND around = alternate ? alternate->m_hWnd : ::GetParent(m_hWnd);
  if (around && !(GetStyle() & WS_CHILD)) ::GetWindowRect(around, &area);
  else area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  int w = r.right - r.left, hgt = r.bottom - r.top;
  int x = area.left + (area.right - area.left - w) / 2, y = area.top + (area.bottom - area.top - hgt) / 2;
  if (GetStyle() & WS_CHILD) {
    POINT p{x, y};
    ::ScreenToClient(::GetParent(m_hWnd), &p);
    x = p.x, y = p.y;
  }
  ::SetWindowPos(m_hWnd, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// CDialog -------------------------------------------------------------------------------------------
CDialog::CDialog() = default;
CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}
CDialog::CDialog(LPCSTR templateName, CWnd* parent) : m_lpszTemplateName(templateName), m_pParentWnd(parent) {
  if (IS_INTRESOURCE(templateName)) m_nIDTemplate = WORD((ULONG_PTR)templateName), m_lpszTemplateName = nullptr;
}
CDialog::~CDialog() { delete m_template; }

void CDialog::SetTemplate(const QzDialogTemplate& t) {
  delete m_template;
  m_template = new QzDialogTemplate(t);
}

BOOL CDialog::InitModalIndirect(HGLOBAL templ, CWnd* parent) {
  const BYTE* p = templ ? (const BYTE*)GlobalLock(templ) : nullptr;
  if (!p) return FALSE;
  DWORD n = GlobalSize(templ);
  QzDialogTemplate t;
  bool ok = QzParseDialogTemplate(p, n, t);
  GlobalUnlock(templ);
  if (!ok) return FALSE;
  SetTemplate(t);
  if (parent) m_pParentWnd = parent;
  return TRUE;
}

HWND CDialog::ParentHwnd() const {
  if (m_pParentWnd) return m_pParentWnd->m_hWnd;
  return GetActiveWindow();
}

INT_PTR CDialog::RunTemplate(bool modal) {
  HINSTANCE inst = AfxGetResourceHandle();
  QzDialogTemplate t;
  if (m_template) {
    t = *m_template;
  } else {
    LPCSTR name = m_lpszTemplateName ? m_lpszTemplateName : MAKEINTRESOURCE(m_nIDTemplate);
    HRSRC r = FindResource(inst, name, RT_DIALOG);
    HGLOBAL g = r ? LoadResource(inst, r) : 0;
    const void* data = g ? LockResource(g) : nullptr;
    if (!data || !QzParseDialogTemplate(data, SizeofResource(inst, r), t)) return -1;
  }
  HWND parent = ParentHwnd();
  CreatingScope scope(this);
  if (modal) return QzDialogBoxFromTemplate(t, inst, WORD(m_nIDTemplate), parent, QzDlgProc, 0);
  return QzCreateDialogFromTemplate(t, inst, WORD(m_nIDTemplate), parent, QzDlgProc, 0) ? TRUE : FALSE;
}

INT_PTR CDialog::DoModal() {
  if (m_hWnd) return -1;
  return RunTemplate(true);
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  if (m_hWnd) return FALSE;
  if (templateId) m_nIDTemplate = templateId;
  if (parent) m_pParentWnd = parent;
  return RunTemplate(false) == TRUE;
}

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }
BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}
void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCommand(WPARAM wp, LPARAM) {
  WORD id = LOWORD(wp), code = HIWORD(wp);
  if (code != BN_CLICKED) return FALSE;
  if (id == IDOK) {
    OnOK();
    return TRUE;
  }
  if (id == IDCANCEL) {
    OnCancel();
    return TRUE;
  }
  return FALSE;
}

LRESULT CDialog::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) return OnInitDialog();
  return CWnd::WindowProc(msg, wp, lp);
}

void QzClassLibResetForTests() {
  for (auto& [h, w] : g_temporary) w->m_hWnd = 0;
  g_temporary.clear();
  g_permanent.clear();
  g_creating = nullptr;
  if (g_createHook) UnhookWindowsHookEx(g_createHook);
  g_createHook = 0;
  g_createDepth = 0;
  g_resource = 0;
  g_appName.clear();
  g_classRegistered = false;
}
