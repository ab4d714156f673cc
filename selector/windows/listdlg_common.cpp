// Helpers of the value-picking windows.
#include "listdlg_common.h"

#include <string>

#include "qzdbifaces.h"
#include "qzintnat.h"
#include "selerror.h"
#include "selinfo.h"
#include "sellistctrl.h"

namespace {

// Carries out the settings that several value windows have in common and turns an index list into
// text. The plain functions keep no state and work on what they are handed. A failing step pushes
// its message at the caller's location plus a fixed offset, so callers must leave gaps in their
// own numbering. The configuration class differs: it remembers a list window whose redraw may stay
// off until the work ends.
typedef BSTR (*DescribeFunction)(DMHANDLE labelVariable, DMHANDLE list, SHORT action, LPCSTR longLabel);

}  // namespace

BOOL SelSendLevels(CSelListCtrl& list, CSelInfo* model, BOOL withNames, WORD location) {
  WORD count = 0;
  if (!model->GetLevelCount(&count)) return SEL_FAIL(4288, location);
  if (!list.SetLevelCount(count)) return SEL_FAIL(4261, location + 1);
  CPtrArray labels;
  // Declared after the array, so it is destroyed first and frees the label texts on each return
  // path, failures included.
  struct Free {
    CPtrArray& l;
    ~Free() { SelFreeTexts(l); }
  } freeLabels{labels};
  if (withNames) {
    if (!model->GetLevelLabels(labels)) return SEL_FAIL(4294, location + 2);
    if (!list.SetLevelNameCount(count)) return SEL_FAIL(4260, location + 3);
  }
  std::string indent;
  for (WORD i = 0; i < count; ++i, indent += "  ") {
    if (!list.SetLevelIndent(i, indent.c_str())) return SEL_FAIL(4295, location + 4);
    if (withNames) {
      // Fewer labels than levels is no error: a level without a label gets an empty name.
      auto* label = i < labels.GetSize() ? static_cast<CString*>(labels.GetAt(i)) : nullptr;
      if (!list.SetLevelName(i, label ? static_cast<LPCSTR>(*label) : "")) return SEL_FAIL(4296, location + 5);
    }
  }
  return TRUE;
}

BOOL SelSetValueAccessMode(IQzEdgeNode* edge, LONG valueCount, WORD location) {
  WORD mode = valueCount > 300 ? 5 : 0;
  if (edge->GETLISTMODE() != mode && !edge->SETLISTMODE(mode)) return SEL_FAIL(4302, location);
  return TRUE;
}

BOOL SelSetListWidths(CSelListCtrl& list, HWND window, WORD location) {
  RECT client{};
  GetClientRect(window, &client);
  LONG width = client.right - client.left;
  if (!list.SetColumnWidth(width)) return SEL_FAIL(4284, location);
  if (!list.SetExtentWidth(2 * width)) return SEL_FAIL(4285, location + 1);
  return TRUE;
}

BOOL SelDescribeList(DMHANDLE labelVariable, DMHANDLE list, SHORT action, LPCSTR longLabel, CString& out,
                     WORD location) {
  HINSTANCE library = INTGetLibHandle("QZSELLNG");
  if (!library) return SEL_FAIL(4311, location);
  // Unbinds the library on return, so the text is copied and freed while the library is still
  // loaded.
  struct Give {
    HINSTANCE h;
    ~Give() { FreeLibrary(h); }
  } give{library};
  auto describe = reinterpret_cast<DescribeFunction>(GetProcAddress(library, "_MakeLngScript@16"));
  if (!describe) return SEL_FAIL(4312, location + 1);
  BSTR text = describe(labelVariable, list, action, longLabel);
  if (!text) return SEL_FAIL(4337, location + 2);
  out = text;
  SysFreeString(text);
  return TRUE;
}

BOOL SelMakeLimitCommand(DMHANDLE list, INT action, CString& out, BOOL* overLong, WORD location) {
  *overLong = FALSE;
  BSTR text = DMMakeSLLimit(list, action, overLong);
  // Tested before the null check, so an over-long command answers TRUE without pushing 4481.
  // SysFreeString accepts a null text.
  if (*overLong) {
    SysFreeString(text);
    return TRUE;
  }
  if (!text) return SEL_FAIL(4481, location);
  out = text;
  SysFreeString(text);
  return TRUE;
}

void SelRedrawOn(HWND control) {
  if (!control) return;
  SendMessage(control, WM_SETREDRAW, TRUE, 0);
  // WM_SETREDRAW alone repaints nothing, so the area is invalidated as well.
  if (IsWindowEnabled(control)) InvalidateRect(control, nullptr, TRUE);
}

// No destructor restores redraw: after success the caller must switch it on, as FillValueList does
// with SelRedrawOn.
SelListConfiguration::SelListConfiguration(HWND list, BOOL redrawOff, BOOL* redrawOffFlag)
    : m_hList(list), m_pFlag(redrawOffFlag) {
  if (redrawOff) SendMessage(m_hList, WM_SETREDRAW, FALSE, 0);
  if (m_pFlag) *m_pFlag = TRUE;
}

BOOL SelListConfiguration::Failed() {
  SendMessage(m_hList, WM_SETREDRAW, TRUE, 0);
  if (m_pFlag) *m_pFlag = FALSE;
  return FALSE;
}

BOOL SelListConfiguration::Fail(WORD message, WORD location) {
  Failed();
  return SEL_FAIL(message, location);
}
