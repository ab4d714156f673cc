// Client side of one value-list control window (class QZSELSLB_CLASS): the
// window handle, the settings record that WM_USER+260 hands over, and the
// four texts the record points to while it is sent.
//
// Every operation answers a BOOL. Setters of the record and the texts send
// nothing and answer TRUE; an operation that sends a message answers TRUE
// when the control answers 0, unless its comment says otherwise.
//
// Index lists sent to the control stay the caller's; lists the control hands
// out (GetSelectedList, GetOrderedList) are new and belong to the caller.
#pragma once

#include "classlib.h"
#include "qzdm.h"
#include "qzselslb.h"

class CSelListCtrl {
 public:
  CSelListCtrl();
  explicit CSelListCtrl(HWND window);
  virtual ~CSelListCtrl();
  CSelListCtrl(const CSelListCtrl&) = delete;
  CSelListCtrl& operator=(const CSelListCtrl&) = delete;

  BOOL Attach(HWND window);
  // TRUE when the window is the attached one: tells which list a
  // notification comes from.
  BOOL IsFrom(HWND window) const;
  HWND Window() const { return m_hWnd; }

  // Record and texts, sent with ApplySettings.
  BOOL SetDimension(DMHANDLE dimension);
  BOOL SetLabelVariable(DMHANDLE variable);
  BOOL SetHierarchyMode(DWORD mode);
  BOOL SetHierarchyVariable(DMHANDLE variable);
  BOOL SetHierarchyVariable2(DMHANDLE variable);
  BOOL SetReserved2(DWORD value);
  BOOL SetHierarchyNumber(WORD number);
  BOOL SetSelectionStyle(DWORD style);
  BOOL SetValueList(DMHANDLE list);
  BOOL SetDisplayFlags(DWORD flags);
  BOOL SetMarkedList(DMHANDLE list);
  BOOL SetValueCount(LONG count);
  BOOL SetText1(LPCSTR text);
  BOOL SetObjectName(LPCSTR text);
  BOOL SetHierarchyName(LPCSTR text);
  const SelListSettings& GetSettings() const { return m_settings; }

  // Sends the record with the texts' addresses and the value count (-1 when
  // it was never set); the addresses are valid during the call only.
  BOOL ApplySettings();

  // Messages.
  BOOL ShowHierarchy(BOOL on);
  BOOL SetStyleBit(DWORD bit, BOOL on);
  BOOL SetTreeStyle(BOOL on);
  BOOL SetLevelCount(WORD count);
  BOOL SetLevelIndent(WORD level, LPCSTR text);
  BOOL SetColumnWidth(LONG width);
  BOOL SetExtentWidth(LONG width);
  BOOL SetTitle(LPCSTR text);
  BOOL SetColumnSettingA(DWORD value);
  BOOL SetColumnSettingB(DWORD value);
  BOOL SetColumnSettingC(DWORD value);
  BOOL GetSelectedList(DMHANDLE* list);
  BOOL SetSelectedList(DMHANDLE list);
  BOOL GetOrderedList(DMHANDLE* list);
  BOOL SetContents(DMHANDLE list);
  BOOL SetLevelNameCount(WORD count);
  BOOL SetLevelName(WORD level, LPCSTR text);
  BOOL SetBehaviourFlag(BOOL flag);
  // Also keeps the text as the record's dimension name.
  BOOL SetDimensionName(LPCSTR text);
  BOOL SetCurrentIndex(LONG position);
  BOOL GetOrderState(LONG* value);
  BOOL SetChoiceMode(DWORD mode);
  BOOL EnableNotify(BOOL on);
  BOOL SetNotifyWindow(HWND window);

  // Empties the control's selection: reads it, and when it holds values,
  // empties the list and sends it back. The list is destroyed afterwards.
  BOOL ClearSelection();

  // The control's other messages, passed on as they are. Value in wParam:
  BOOL Message257(DWORD value);
  BOOL Message258(DWORD value);
  BOOL Message288(DWORD count);
  BOOL Message297(DWORD value);
  BOOL Message315(DWORD value);
  BOOL Message316(DWORD value);
  BOOL Message319(DWORD value);
  // Value in lParam:
  BOOL Message259(LPARAM value);
  BOOL Message260(const SelListSettings* settings);
  BOOL Message261(LPARAM value);
  BOOL Message262(LPARAM value);
  BOOL Message263(LPARAM value);
  BOOL Message264(LPARAM value);
  BOOL Message270(LPARAM value);
  BOOL Message280(LPARAM value);
  BOOL Message281(LPARAM value);
  BOOL Message283(LPARAM value);
  BOOL Message284(LPARAM value);
  BOOL Message285(LPARAM value);
  BOOL Message286(LPARAM value);
  BOOL Message287(LPARAM value);
  BOOL Message295(LPARAM value);
  BOOL Message296(LPARAM value);
  BOOL Message308(LPARAM value);
  BOOL Message309(LPARAM value);
  BOOL Message322(LPARAM value);
  BOOL Message323(LPARAM value);
  // The value the pointer gives.
  BOOL Message303(const LONG* value);
  // The address of the argument.
  BOOL Message312(LONG value);
  // Both:
  BOOL Message289(DWORD level, LPCSTR text);
  BOOL Message318(WPARAM wParam, LPARAM lParam);
  // Style bit 0x8000 on or off.
  BOOL Message265(BOOL on);
  // No argument:
  BOOL Message275();
  BOOL Message304();
  BOOL Message305();
  BOOL Message306();
  BOOL Message307();
  // TRUE when the control answers nonzero.
  BOOL Message291(LPARAM value);
  BOOL Message292(LPARAM value);
  // The answer into `answer`; TRUE when it is not negative.
  BOOL Message299(LONG* answer);
  BOOL Message300(LONG* answer);
  BOOL Message301(LONG* answer);
  // The answer into `answer`; always TRUE.
  BOOL Message313(LONG* answer);
  BOOL Message317(LPARAM value, LONG* answer);
  // The answer, stored and returned.
  LONG Message314(LONG* answer);

 private:
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) const;
  BOOL SendOk(UINT message, WPARAM wParam, LPARAM lParam) const {
    return Send(message, wParam, lParam) == 0;
  }
  BOOL SendText(UINT message, WPARAM wParam, LPCSTR text) const;

  HWND m_hWnd = 0;
  SelListSettings m_settings = {};
  CString m_strText1;
  CString m_strObjectName;
  CString m_strHierarchyName;
  CString m_strDimensionName;
  LONG m_nValueCount = -1;
};
