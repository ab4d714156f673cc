// The value-list control's client side: record setters and one message per
// operation.
#include "sellistctrl.h"

namespace {

constexpr DWORD kForwardedStyleBit = 0x8000;

// A null text is sent as an empty string, so a message sent through SendText carries a valid
// address.
LPARAM TextParam(LPCSTR text) { return LPARAM(text ? text : ""); }

// Stores a setting that goes with the next ApplySettings.
template <typename T, typename V>
BOOL Stored(T* field, V value) {
  *field = value;
  // The constant TRUE gives the setters the same form as the operations that send a message, so
  // both can be joined in one && chain. Field and value have separate types so that an LPCSTR can
  // be assigned to a CString.
  return TRUE;
}

}  // namespace

CSelListCtrl::CSelListCtrl() = default;

CSelListCtrl::CSelListCtrl(HWND window) : m_hWnd(window) {}

// The object merely holds the handle: destroying it leaves the window alone.
CSelListCtrl::~CSelListCtrl() = default;

// Changes the handle and nothing else. Settings and texts stored earlier stay, and go to the new
// window with the next ApplySettings.
BOOL CSelListCtrl::Attach(HWND window) { return Stored(&m_hWnd, window); }

// Before a window is attached the stored handle is 0, so a null window compares equal then.
BOOL CSelListCtrl::IsFrom(HWND window) const { return window == m_hWnd; }

LRESULT CSelListCtrl::Send(UINT message, WPARAM wParam, LPARAM lParam) const {
  // SendMessage returns after the control has handled the message, which is why addresses of
  // locals and of member buffers can be passed. A window has to be attached first: an invalid
  // handle also answers 0, the value SendOk takes for success.
  return SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CSelListCtrl::SendText(UINT message, WPARAM wParam, LPCSTR text) const {
  return SendOk(message, wParam, TextParam(text));
}

// Record and texts ------------------------------------------------------------

BOOL CSelListCtrl::SetDimension(DMHANDLE dimension) { return Stored(&m_settings.dimension, dimension); }

BOOL CSelListCtrl::SetLabelVariable(DMHANDLE variable) { return Stored(&m_settings.labelVariable, variable); }

BOOL CSelListCtrl::SetHierarchyMode(DWORD mode) { return Stored(&m_settings.hierarchyMode, mode); }

BOOL CSelListCtrl::SetHierarchyVariable(DMHANDLE variable) { return Stored(&m_settings.hierarchyVariable, variable); }

BOOL CSelListCtrl::SetHierarchyVariable2(DMHANDLE variable) { return Stored(&m_settings.hierarchyVariable2, variable); }

BOOL CSelListCtrl::SetReserved2(DWORD value) { return Stored(&m_settings.reserved2, value); }

BOOL CSelListCtrl::SetHierarchyNumber(WORD number) { return Stored(&m_settings.hierarchyNumber, number); }

BOOL CSelListCtrl::SetSelectionStyle(DWORD style) { return Stored(&m_settings.selectionStyle, style); }

// Stores the handle, not the list's contents, so the list has to exist until ApplySettings has
// sent it. The same goes for the marked list.
BOOL CSelListCtrl::SetValueList(DMHANDLE list) { return Stored(&m_settings.valueList, list); }

BOOL CSelListCtrl::SetDisplayFlags(DWORD flags) { return Stored(&m_settings.displayFlags, flags); }

BOOL CSelListCtrl::SetMarkedList(DMHANDLE list) { return Stored(&m_settings.markedList, list); }

// The count is kept beside the record and copied into it by ApplySettings, so GetSettings does not
// show a new count before that.
BOOL CSelListCtrl::SetValueCount(LONG count) { return Stored(&m_nValueCount, count); }

// The text is copied into a CString, so the caller's buffer may go away after the call. The record
// gets an address when ApplySettings runs; the object and hierarchy names work the same way.
BOOL CSelListCtrl::SetText1(LPCSTR text) { return Stored(&m_strText1, text); }

BOOL CSelListCtrl::SetObjectName(LPCSTR text) { return Stored(&m_strObjectName, text); }

BOOL CSelListCtrl::SetHierarchyName(LPCSTR text) { return Stored(&m_strHierarchyName, text); }

BOOL CSelListCtrl::ApplySettings() {
  // The addresses are taken anew for each send, because assigning to a CString can move its
  // buffer.
  m_settings.text1 = m_strText1;
  m_settings.objectName = m_strObjectName;
  m_settings.hierarchyName = m_strHierarchyName;
  m_settings.dimensionName = m_strDimensionName;
  m_settings.valueCount = m_nValueCount;
  // The control has to copy whatever text it wants to keep, since the pointers are cleared right
  // after this call.
  BOOL ok = SendOk(SLM_APPLYSETTINGS, 0, LPARAM(&m_settings));
  // The addresses are the strings' buffers: not valid once they change.
  m_settings.text1 = m_settings.objectName = m_settings.hierarchyName = m_settings.dimensionName = nullptr;
  // The other fields keep their values, so a later ApplySettings sends them again and a caller
  // needs to set just what changed.
  return ok;
}

// Messages -----------------------------------------------------------------------

BOOL CSelListCtrl::ShowHierarchy(BOOL on) { return SendOk(SLM_SHOWHIERARCHY, on ? 1 : 0, 0); }

// Any nonzero `on` goes out as 1 in wParam, while the bit itself travels in lParam.
BOOL CSelListCtrl::SetStyleBit(DWORD bit, BOOL on) { return SendOk(SLM_SETSTYLEBIT, on ? 1 : 0, LPARAM(bit)); }

BOOL CSelListCtrl::SetTreeStyle(BOOL on) { return SetStyleBit(SLS_TREE, on); }

BOOL CSelListCtrl::SetLevelCount(WORD count) { return SendOk(SLM_SETLEVELCOUNT, count, 0); }

BOOL CSelListCtrl::SetLevelIndent(WORD level, LPCSTR text) { return SendText(SLM_SETLEVELINDENT, level, text); }

BOOL CSelListCtrl::SetColumnWidth(LONG width) { return SendOk(SLM_SETCOLUMNWIDTH, 0, width); }

BOOL CSelListCtrl::SetExtentWidth(LONG width) { return SendOk(SLM_SETEXTENTWIDTH, 0, width); }

BOOL CSelListCtrl::SetTitle(LPCSTR text) { return SendText(SLM_SETTITLE, 0, text); }

BOOL CSelListCtrl::SetColumnSettingA(DWORD value) { return SendOk(SLM_SETCOLUMNA, value, 0); }

BOOL CSelListCtrl::SetColumnSettingB(DWORD value) { return SendOk(SLM_SETCOLUMNB, value, 0); }

BOOL CSelListCtrl::SetColumnSettingC(DWORD value) { return SendOk(SLM_SETCOLUMNC, value, 0); }

BOOL CSelListCtrl::GetSelectedList(DMHANDLE* list) { return SendOk(SLM_GETSELECTED, 0, LPARAM(list)); }

BOOL CSelListCtrl::SetSelectedList(DMHANDLE list) { return SendOk(SLM_SETSELECTED, 0, LPARAM(list)); }

BOOL CSelListCtrl::GetOrderedList(DMHANDLE* list) { return SendOk(SLM_GETORDERED, 0, LPARAM(list)); }

BOOL CSelListCtrl::SetContents(DMHANDLE list) { return SendOk(SLM_SETCONTENTS, 0, LPARAM(list)); }

BOOL CSelListCtrl::SetLevelNameCount(WORD count) { return SendOk(SLM_SETLEVELNAMECOUNT, count, 0); }

BOOL CSelListCtrl::SetLevelName(WORD level, LPCSTR text) { return SendText(SLM_SETLEVELNAME, level, text); }

BOOL CSelListCtrl::SetBehaviourFlag(BOOL flag) { return SendOk(SLM_SETBEHAVIOUR, flag ? 1 : 0, 0); }

// Unlike the other three texts this one is sent at once as well as stored. The stored copy goes
// with each later ApplySettings, so the record and this message agree on the name.
BOOL CSelListCtrl::SetDimensionName(LPCSTR text) {
  m_strDimensionName = text;
  return SendText(SLM_SETDIMENSIONNAME, 0, m_strDimensionName);
}

BOOL CSelListCtrl::SetCurrentIndex(LONG position) { return SendOk(SLM_SETCURRENT, 0, position); }

// The state arrives through the pointer; the BOOL tells whether the control answered 0, not what
// the state is.
BOOL CSelListCtrl::GetOrderState(LONG* value) { return SendOk(SLM_GETORDERSTATE, 0, LPARAM(value)); }

BOOL CSelListCtrl::SetChoiceMode(DWORD mode) { return SendOk(SLM_SETCHOICEMODE, mode, 0); }

BOOL CSelListCtrl::EnableNotify(BOOL on) { return SendOk(SLM_ENABLENOTIFY, on ? 1 : 0, 0); }

BOOL CSelListCtrl::SetNotifyWindow(HWND window) { return SendOk(SLM_SETNOTIFYWINDOW, window, 0); }

// A selection of three values is read, emptied and sent back as a list of none. An empty selection
// sends nothing and answers TRUE.
BOOL CSelListCtrl::ClearSelection() {
  DMHANDLE list = 0;
  // On failure there is no list to destroy, so this return skips the clean-up below.
  if (!GetSelectedList(&list)) return FALSE;
  // A negative count means the list could not be read. The answer is then FALSE, but the handle
  // still goes through the clean-up.
  LONG count = DM_IndexListGetCount(list);
  BOOL ok = count >= 0;
  // The list goes back just when the delete answered 0; otherwise the control keeps its selection
  // as it was.
  if (ok && count > 0) ok = DM_IndexListDelete(list, 0, -1) == 0 && SetSelectedList(list);
  // The control handed the list out; it keeps none of what it is sent.
  if (DM_IsIndexList(list)) DM_ObjDestroy(list);
  return ok;
}

// Passed on ----------------------------------------------------------------------

BOOL CSelListCtrl::Message257(DWORD value) { return SendOk(WM_USER + 257, value, 0); }
BOOL CSelListCtrl::Message258(DWORD value) { return SendOk(WM_USER + 258, value, 0); }
BOOL CSelListCtrl::Message288(DWORD count) { return SendOk(WM_USER + 288, count, 0); }
BOOL CSelListCtrl::Message297(DWORD value) { return SendOk(WM_USER + 297, value, 0); }
BOOL CSelListCtrl::Message315(DWORD value) { return SendOk(WM_USER + 315, value, 0); }
BOOL CSelListCtrl::Message316(DWORD value) { return SendOk(WM_USER + 316, value, 0); }
BOOL CSelListCtrl::Message319(DWORD value) { return SendOk(WM_USER + 319, value, 0); }

BOOL CSelListCtrl::Message259(LPARAM value) { return SendOk(WM_USER + 259, 0, value); }
// Sends the caller's record as it stands, without the stored settings and texts. The pointers in
// it have to be valid during the call.
BOOL CSelListCtrl::Message260(const SelListSettings* settings) { return SendOk(WM_USER + 260, 0, LPARAM(settings)); }
BOOL CSelListCtrl::Message261(LPARAM value) { return SendOk(WM_USER + 261, 0, value); }
BOOL CSelListCtrl::Message262(LPARAM value) { return SendOk(WM_USER + 262, 0, value); }
BOOL CSelListCtrl::Message263(LPARAM value) { return SendOk(WM_USER + 263, 0, value); }
BOOL CSelListCtrl::Message264(LPARAM value) { return SendOk(WM_USER + 264, 0, value); }
BOOL CSelListCtrl::Message270(LPARAM value) { return SendOk(WM_USER + 270, 0, value); }
BOOL CSelListCtrl::Message280(LPARAM value) { return SendOk(WM_USER + 280, 0, value); }
BOOL CSelListCtrl::Message281(LPARAM value) { return SendOk(WM_USER + 281, 0, value); }
BOOL CSelListCtrl::Message283(LPARAM value) { return SendOk(WM_USER + 283, 0, value); }
BOOL CSelListCtrl::Message284(LPARAM value) { return SendOk(WM_USER + 284, 0, value); }
BOOL CSelListCtrl::Message285(LPARAM value) { return SendOk(WM_USER + 285, 0, value); }
BOOL CSelListCtrl::Message286(LPARAM value) { return SendOk(WM_USER + 286, 0, value); }
BOOL CSelListCtrl::Message287(LPARAM value) { return SendOk(WM_USER + 287, 0, value); }
BOOL CSelListCtrl::Message295(LPARAM value) { return SendOk(WM_USER + 295, 0, value); }
BOOL CSelListCtrl::Message296(LPARAM value) { return SendOk(WM_USER + 296, 0, value); }
BOOL CSelListCtrl::Message308(LPARAM value) { return SendOk(WM_USER + 308, 0, value); }
BOOL CSelListCtrl::Message309(LPARAM value) { return SendOk(WM_USER + 309, 0, value); }
BOOL CSelListCtrl::Message322(LPARAM value) { return SendOk(WM_USER + 322, 0, value); }
BOOL CSelListCtrl::Message323(LPARAM value) { return SendOk(WM_USER + 323, 0, value); }
// A null pointer sends 0, which the control cannot tell from a pointer to the value 0.
BOOL CSelListCtrl::Message303(const LONG* value) { return SendOk(WM_USER + 303, 0, value ? *value : 0); }
// The address is that of this function's own parameter, so it holds for the length of the call,
// and anything the control writes there does not reach the caller.
BOOL CSelListCtrl::Message312(LONG value) { return SendOk(WM_USER + 312, 0, LPARAM(&value)); }

BOOL CSelListCtrl::Message289(DWORD level, LPCSTR text) { return SendText(WM_USER + 289, level, text); }
BOOL CSelListCtrl::Message318(WPARAM wParam, LPARAM lParam) { return SendOk(WM_USER + 318, wParam, lParam); }
// Goes out as the style-bit message, not as WM_USER + 265 like its neighbours' numbers would
// suggest.
BOOL CSelListCtrl::Message265(BOOL on) { return SetStyleBit(kForwardedStyleBit, on); }

BOOL CSelListCtrl::Message275() { return SendOk(WM_USER + 275, 0, 0); }
BOOL CSelListCtrl::Message304() { return SendOk(WM_USER + 304, 0, 0); }
BOOL CSelListCtrl::Message305() { return SendOk(WM_USER + 305, 0, 0); }
BOOL CSelListCtrl::Message306() { return SendOk(WM_USER + 306, 0, 0); }
BOOL CSelListCtrl::Message307() { return SendOk(WM_USER + 307, 0, 0); }

// Uses Send directly because the meaning is reversed here: SendOk would report a nonzero answer as
// failure.
BOOL CSelListCtrl::Message291(LPARAM value) { return Send(WM_USER + 291, 0, value) != 0; }
BOOL CSelListCtrl::Message292(LPARAM value) { return Send(WM_USER + 292, 0, value) != 0; }

namespace {
// An overload beside the template above: the first argument is a number, not a pointer, so calls
// with a message's answer come here. The answer is narrowed to a LONG, and a null `answer` is
// allowed when the caller needs no copy.
LONG Stored(LRESULT result, LONG* answer) {
  LONG value = LONG(result);
  if (answer) *answer = value;
  return value;
}
}  // namespace

// The answer is stored before its sign is tested: an answer of -1 gives FALSE with -1 in `answer`,
// and 0 gives TRUE.
BOOL CSelListCtrl::Message299(LONG* answer) { return Stored(Send(WM_USER + 299, 0, 0), answer) >= 0; }
BOOL CSelListCtrl::Message300(LONG* answer) { return Stored(Send(WM_USER + 300, 0, 0), answer) >= 0; }
BOOL CSelListCtrl::Message301(LONG* answer) { return Stored(Send(WM_USER + 301, 0, 0), answer) >= 0; }
// The comma drops the stored value and yields TRUE, so a negative answer reaches the caller as a
// plain value and not as a failure.
BOOL CSelListCtrl::Message313(LONG* answer) { return Stored(Send(WM_USER + 313, 0, 0), answer), TRUE; }
BOOL CSelListCtrl::Message317(LPARAM value, LONG* answer) { return Stored(Send(WM_USER + 317, 0, value), answer), TRUE; }
// Returns the number itself, so 0 is an answer like any other and not a sign of failure.
LONG CSelListCtrl::Message314(LONG* answer) { return Stored(Send(WM_USER + 314, 0, 0), answer); }
