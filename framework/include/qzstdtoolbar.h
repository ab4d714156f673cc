// CQzStdToolbar: a control window object whose window is a toolbar of the
// toolbar library QZTSBAR. The library's events reach the toolbar through
// its callback and go on to the parent window as WM_USER+500 with the event
// block; the library's operations are offered as virtual operations and
// through IQzToolbar.
#pragma once

#include "qzstdwnd.h"
#include "qztsbar.h"

// What the parent window of a toolbar receives: wParam 0, lParam the
// TBEVBLOCK of the event.
constexpr UINT QZWM_TOOLBAREVENT = WM_USER + 500;

class CIQzStdToolbar;

class CQzStdToolbar : public CQzStdCtlWnd {
 public:
  CQzStdToolbar(IUnknown* outer, IUnknown** unknown, DWORD flags);
  ~CQzStdToolbar() override;

  virtual LONG AddButton(LONG id, HBITMAP bitmap, WORD image, WORD enabled, WORD shown, WORD style, LPCSTR text);
  virtual LONG AddSeparator(LONG id, WORD width);
  virtual LONG AddStockButton(LONG id, WORD stock, WORD enabled, WORD shown);
  virtual LONG AddStockGap(WORD count, LONG width);
  virtual LONG AddTextPane(LONG id, LONG width, WORD align, WORD shown);
  virtual LONG DestroyCtl(LONG id);
  virtual LONG GetBtnSize(LONG which);
  virtual LONG GetLock();
  virtual LONG GetOrientation(RECT* rect, LONG flags);
  virtual LONG IsEnabled();
  virtual LONG IsVisible();
  virtual LONG Reposition();
  virtual LONG Select(LONG id, LONG on);
  virtual LONG SetBtnBitmap(LONG id, HBITMAP bitmap, WORD image);
  virtual LONG SetBorders(LONG x, LONG y, LONG between);
  virtual LONG SetBtnSize(LONG index, LONG a, LONG b, LONG c, LONG d);
  virtual LONG SetCtlLock(LONG lock);
  virtual LONG SetLock(LONG lock);
  virtual LONG SetOrientation(LONG value, LONG orientation);
  virtual LONG SetStyle(LONG style, WORD on);
  virtual LONG Show(LONG show);
  virtual LONG ToolbarValue22();
  virtual ULONG_PTR OnToolbarEvent(int code, TBEVBLOCK* block);

  BOOL16 CreateObjectWindow(tagQZINITCONTEXT* context) override;
  BOOL16 GetWindowInterface(REFIID iid, void** out) override;

  LONG ButtonSizeIndex() const { return m_sizeIndex; }
  const ToolbarCreateParams& CreateParams() const { return m_params; }
  IQzToolbar* ToolbarInterface();

  // The library's callback: the toolbar is the block's user data.
  static ULONG_PTR Callback(int code, TBEVBLOCK* block);

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  LRESULT OnWindowMessage(UINT msg, WPARAM wp, LPARAM lp) override;

  CIQzStdToolbar* m_pToolbarInterface = nullptr;
  LONG m_sizeIndex = -1;
  ToolbarCreateParams m_params{};
};

// The callback under its exported name.
extern "C" ULONG_PTR QzStdToolbarCallback(int code, TBEVBLOCK* block);
