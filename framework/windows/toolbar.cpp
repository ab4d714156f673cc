// CQzStdToolbar: the toolbar window object over the toolbar library.
#include "qzobjdll.h"
#include "qzobjectapp.h"
#include "qzstdtoolbar.h"

using namespace qzwnd;

class CIQzStdToolbar final : public IQzToolbar {
 public:
  explicit CIQzStdToolbar(CQzStdToolbar* owner) : t(owner) {}
  HRESULT QUERYINTERFACE(REFIID iid, void** out) override {
    return t->GetControllingUnknown()->QueryInterface(iid, out);
  }
  ULONG ADDREF() override { return t->GetControllingUnknown()->AddRef(); }
  ULONG RELEASE() override { return t->GetControllingUnknown()->Release(); }

  LONG ACTIVATE() override { return TBActivate(t->m_hWnd); }
  LONG ADDBUTTON(LONG id, HBITMAP bitmap, WORD image, LPCSTR text) override {
    return t->AddButton(id, bitmap, image, 1, 1, 1, text);
  }
  LONG ADDBUTTON(LONG id, HBITMAP bitmap, WORD image, WORD enabled, WORD shown, WORD style, LPCSTR text) override {
    return t->AddButton(id, bitmap, image, enabled, shown, style, text);
  }
  LONG ADDCTL(WORD kind, LONG id, LONG width) override { return TBAddCtl(t->m_hWnd, kind, id, width); }
  LONG ADDSEPARATOR(LONG id, WORD width) override { return t->AddSeparator(id, width); }
  LONG ADDSTOCKBUTTON(LONG id, WORD stock, WORD enabled, WORD shown) override {
    return t->AddStockButton(id, stock, enabled, shown);
  }
  LONG ADDSTOCKGAP(WORD, LONG width) override { return t->AddStockGap(1, width); }
  LONG ADDSTOCKGAPEX(LONG id, WORD count, LONG width) override { return TBAddStockGapEx(t->m_hWnd, id, count, width); }
  LONG ADDTEXTPANE(LONG id, LONG width, WORD align, WORD shown) override {
    return t->AddTextPane(id, width, align, shown);
  }
  LONG DESTROYCTL(LONG id) override { return t->DestroyCtl(id); }
  LONG ENABLECTL(LONG id, LONG enable) override { return TBEnableCtl(t->m_hWnd, id, enable); }
  LONG ENABLE(LONG enable) override { return TBEnable(t->m_hWnd, enable); }
  LONG ENABLETOOLTIPS(LONG delay) override { return TBEnableToolTips(t->m_hWnd, delay); }
  LONG GETBTNSIZE(LONG which) override { return t->GetBtnSize(which); }
  LONG GETCTLFROMINDEX(LONG index) override { return TBGetCtlFromIndex(t->m_hWnd, index); }
  LONG GETCTLUNDERPT(LONG x, LONG y) override { return TBGetCtlUnderPt(t->m_hWnd, x, y); }
  LONG GETINDEXFROMCTL(LONG id) override { return TBGetIndexFromCtl(t->m_hWnd, id); }
  LONG GETLOCK() override { return t->GetLock(); }
  LONG GETORIENTATION(RECT* rect, LONG flags) override { return t->GetOrientation(rect, flags); }
  LONG GETEXTENT() override { return TBGetExtent(t->m_hWnd); }
  LONG GETEXTENTHIGH() override {
    WORD high = HIWORD(DWORD(TBGetExtent(t->m_hWnd)));
    return LONG(MAKELONG(high, high));
  }
  HWND GETHWND() override { return t->m_hWnd; }
  LONG TOOLBARVALUE22() override { return t->ToolbarValue22(); }
  LONG ISENABLED() override { return t->IsEnabled(); }
  LONG ISVISIBLE() override { return t->IsVisible(); }
  LONG MOVECTLPOS(LONG from, LONG to) override { return TBMoveCtlPos(t->m_hWnd, from, to); }
  LONG MOVECTL(LONG id, LONG index, LONG flags) override { return TBMoveCtl(t->m_hWnd, id, index, flags); }
  LONG REPOSITION() override { return t->Reposition(); }
  LONG SELECT(LONG id, LONG on) override { return t->Select(id, on); }
  LONG SETBORDERS(LONG x, LONG y, LONG between) override { return t->SetBorders(x, y, between); }
  LONG SETBTNBITMAP(LONG id, HBITMAP bitmap, WORD image) override { return TBSetBtnBitmap(t->m_hWnd, id, bitmap, image); }
  LONG SETBTNSIZE(LONG index, LONG a, LONG b, LONG c, LONG d) override { return t->SetBtnSize(index, a, b, c, d); }
  LONG SETBTNTEXT(LONG id, LPCSTR text) override { return TBSetBtnText(t->m_hWnd, id, text); }
  LONG SETCTLLOCK(LONG lock) override { return t->SetCtlLock(lock); }
  LONG SETCTLSTATE(LONG id, WORD state) override { return TBSetCtlState(t->m_hWnd, id, state); }
  LONG SETCTLTEXT(LONG id, LPCSTR text) override { return TBSetCtlText(t->m_hWnd, id, text); }
  LONG SETGAPCOUNT(LONG id, WORD count) override { return TBSetGapCount(t->m_hWnd, id, count); }
  LONG SETLOCK(LONG lock) override { return t->SetLock(lock); }
  LONG SETORIENTATION(LONG value, LONG orientation) override { return t->SetOrientation(value, orientation); }
  LONG SETSTAYONTOP(LONG on, LONG value) override { return TBSetStayOnTop(t->m_hWnd, on, value); }
  LONG SETSTYLE(LONG style, WORD on) override { return t->SetStyle(style, on); }
  LONG SHOW(LONG show) override { return t->Show(show); }
  LONG SHOWCTL(LONG id, LONG show) override { return TBShowCtl(t->m_hWnd, id, show); }
  LONG DETACH() override { return TRUE; }

 private:
  CQzStdToolbar* t;
};

CQzStdToolbar::CQzStdToolbar(IUnknown* outer, IUnknown** unknown, DWORD flags)
    : CQzStdCtlWnd(outer, unknown, flags, 0), m_pToolbarInterface(new CIQzStdToolbar(this)) {
  m_map.ADDINTERFACE(&IID_IQzToolbar, static_cast<IQzToolbar*>(m_pToolbarInterface));
}

CQzStdToolbar::~CQzStdToolbar() {
  if (m_hWnd) CQzStdCtlWnd::TERM(0);
  m_map.REMOVEINTERFACE(IID_IQzToolbar);
  delete m_pToolbarInterface;
}

IQzToolbar* CQzStdToolbar::ToolbarInterface() { return m_pToolbarInterface; }

BOOL16 CQzStdToolbar::GetWindowInterface(REFIID iid, void** out) {
  if (out && IsEqualGUID(iid, IID_IQzToolbar)) {
    *out = static_cast<IQzToolbar*>(m_pToolbarInterface);
    return TRUE;
  }
  return CQzStdCtlWnd::GetWindowInterface(iid, out);
}

BOOL CQzStdToolbar::PreCreateWindow(CREATESTRUCT& cs) {
  m_params.createValue = DWORD(WORD(ULONG_PTR(cs.lpCreateParams)));
  HWND owner = 0;
  if (m_pApp) m_pApp->GETOWNERHWND(&owner);
  m_params.owner = DWORD(ULONG_PTR(owner));
  cs.lpCreateParams = &m_params;
  TBRegisterClass();  // the windowing layer may have been reset since the library loaded
  cs.lpszClass = QZTSBAR_CLASS;
  return TRUE;
}

BOOL16 CQzStdToolbar::CreateObjectWindow(tagQZINITCONTEXT* context) {
  if (!context) return FALSE;
  if (WORD(context->createValue) & 0x20) context->right += context->left;
  if (!CQzStdCtlWnd::CreateObjectWindow(context)) return FALSE;
  TBSetCallback(m_hWnd, &CQzStdToolbar::Callback, this);
  TBEnableToolTips(m_hWnd, 1500);
  TBSetLock(m_hWnd, 0);
  return TRUE;
}

ULONG_PTR CQzStdToolbar::Callback(int code, TBEVBLOCK* block) {
  if (!block || !block->userData) return 0;
  return static_cast<CQzStdToolbar*>(block->userData)->OnToolbarEvent(code, block);
}

extern "C" __attribute__((visibility("default"))) ULONG_PTR QzStdToolbarCallback(int code, TBEVBLOCK* block) {
  return CQzStdToolbar::Callback(code, block);
}

ULONG_PTR CQzStdToolbar::OnToolbarEvent(int code, TBEVBLOCK* block) {
  switch (code) {
    case 1: case 3: case 7: case 8: case 9: case 10: case 18: case 22: {
      HWND parent = m_hWnd ? ::GetParent(m_hWnd) : 0;
      return parent ? ULONG_PTR(::SendMessage(parent, QZWM_TOOLBAREVENT, 0, LPARAM(block))) : 0;
    }
    case 25:
      SETPROPBOOLVAL(Object(), QzMemberId(kToolbarFlag), block && block->value ? TRUE : FALSE);
      return 0;
  }
  return 0;
}

LONG CQzStdToolbar::AddButton(LONG id, HBITMAP bitmap, WORD image, WORD enabled, WORD shown, WORD style,
                              LPCSTR text) {
  return TBAddButton(m_hWnd, id, bitmap, image, enabled, shown, style, text);
}
LONG CQzStdToolbar::AddSeparator(LONG id, WORD width) { return TBAddSeparator(m_hWnd, id, width); }
LONG CQzStdToolbar::AddStockButton(LONG id, WORD stock, WORD enabled, WORD shown) {
  return TBAddStockButton(m_hWnd, id, stock, enabled, shown);
}
LONG CQzStdToolbar::AddStockGap(WORD count, LONG width) { return TBAddStockGap(m_hWnd, count, width); }
LONG CQzStdToolbar::AddTextPane(LONG id, LONG width, WORD align, WORD shown) {
  return TBAddTextPane(m_hWnd, id, width, align, shown);
}
LONG CQzStdToolbar::DestroyCtl(LONG id) { return TBDestroyCtl(m_hWnd, id); }
LONG CQzStdToolbar::GetBtnSize(LONG which) { return TBGetBtnSize(m_hWnd, which); }
LONG CQzStdToolbar::GetLock() { return TBGetLock(m_hWnd); }
LONG CQzStdToolbar::GetOrientation(RECT* rect, LONG flags) { return TBGetOrientation(m_hWnd, rect, flags); }
LONG CQzStdToolbar::IsEnabled() { return TBIsEnabled(m_hWnd); }
LONG CQzStdToolbar::IsVisible() { return TBIsVisible(m_hWnd); }
LONG CQzStdToolbar::Reposition() { return TBReposition(m_hWnd); }
LONG CQzStdToolbar::Select(LONG id, LONG on) { return TBSelect(m_hWnd, id, on); }
LONG CQzStdToolbar::SetBtnBitmap(LONG id, HBITMAP bitmap, WORD image) {
  return m_pToolbarInterface->SETBTNBITMAP(id, bitmap, image);
}
LONG CQzStdToolbar::SetBorders(LONG x, LONG y, LONG between) { return TBSetBorders(m_hWnd, x, y, between); }
LONG CQzStdToolbar::SetBtnSize(LONG index, LONG a, LONG b, LONG c, LONG d) {
  LONG r = TBSetBtnSize(m_hWnd, index, a, b, c, d);
  if (r) m_sizeIndex = index;
  return r;
}
LONG CQzStdToolbar::SetCtlLock(LONG lock) { return TBSetCtlLock(m_hWnd, lock); }
LONG CQzStdToolbar::SetLock(LONG lock) { return TBSetLock(m_hWnd, lock); }
LONG CQzStdToolbar::SetStyle(LONG style, WORD on) { return TBSetStyle(m_hWnd, style, on); }
LONG CQzStdToolbar::Show(LONG show) { return TBShow(m_hWnd, show); }
LONG CQzStdToolbar::ToolbarValue22() { return TRUE; }

LONG CQzStdToolbar::SetOrientation(LONG value, LONG orientation) {
  LONG r = TBSetOrientation(m_hWnd, value, orientation);
  if (m_pSite) {
    RECT rect{};
    if (orientation != TBO_FLOAT && orientation != TBO_HIDDEN) {
      TBGetOrientation(m_hWnd, &rect, 0);
      if (orientation == TBO_BOTTOM || orientation == TBO_TOP)
        SETPROPI4VAL(Object(), QzMemberId(kPixelHeight), rect.bottom - rect.top);
      else
        SETPROPI4VAL(Object(), QzMemberId(kPixelWidth), rect.right - rect.left);
    }
    m_pSite->ONCONTROLRECT(Object(), &rect);
  }
  return LONG(WORD(r));
}

LRESULT CQzStdToolbar::OnWindowMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ACTIVATE: {
      LRESULT r = DefWindowProc(msg, wp, lp);
      TBEnableToolTips(m_hWnd, LOWORD(wp) != WA_INACTIVE ? 1500 : -1);
      return r;
    }
    case WM_SHOWWINDOW:
      if (m_pSite && lp != 1) m_pSite->ONCONTROLRECT(Object(), nullptr);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_PAINT:
    case WM_SIZE:
      return DefWindowProc(msg, wp, lp);
  }
  return CQzStdCtlWnd::OnWindowMessage(msg, wp, lp);
}
