// Dialog data exchange and validation with the class library's messages.
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "classlib.h"

namespace {
std::string TextOf(HWND h) {
  int n = GetWindowTextLength(h);
  std::string s(size_t(n) + 1, '\0');
  GetWindowText(h, s.data(), n + 1);
  s.resize(std::char_traits<char>::length(s.c_str()));
  return s;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

[[noreturn]] void Refuse(CDataExchange* dx, const std::string& message) {
  AfxMessageBox(message.c_str(), MB_ICONEXCLAMATION);
  dx->Fail();
}

// "%1" and "%2" stand for the bounds, as in the class library's texts.
std::string Fill(std::string t, const std::string& a, const std::string& b = "") {
  size_t p;
  while ((p = t.find("%1")) != std::string::npos) t.replace(p, 2, a);
  while ((p = t.find("%2")) != std::string::npos) t.replace(p, 2, b);
  return t;
}

bool ParseSigned(const std::string& text, long long lo, long long hi, long long& out) {
  std::string s = Trim(text);
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno || !end || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}
bool ParseUnsigned(const std::string& text, unsigned long long hi, unsigned long long& out) {
  std::string s = Trim(text);
  if (s.empty() || s[0] == '-') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(s.c_str(), &end, 10);
  if (errno || !end || *end || v > hi) return false;
  out = v;
  return true;
}
bool ParseReal(const std::string& text, double& out) {
  std::string s = Trim(text);
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (errno || !end || *end) return false;
  out = v;
  return true;
}

template <class T>
void TextSigned(CDataExchange* dx, int id, T& value, long long lo, long long hi) {
  HWND c = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    long long v;
    if (!ParseSigned(TextOf(c), lo, hi, v)) Refuse(dx, "Please enter an integer.");
    value = T(v);
  } else {
    SetWindowText(c, std::to_string((long long)value).c_str());
  }
}
template <class T>
void TextUnsigned(CDataExchange* dx, int id, T& value, unsigned long long hi) {
  HWND c = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    unsigned long long v;
    if (!ParseUnsigned(TextOf(c), hi, v)) Refuse(dx, "Please enter a positive integer.");
    value = T(v);
  } else {
    SetWindowText(c, std::to_string((unsigned long long)value).c_str());
  }
}

std::string Real(double v, int digits) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*g", digits, v);
  return b;
}

bool IsClass(HWND h, const char* name) {
  char b[32] = {};
  GetClassName(h, b, sizeof b);
  return lstrcmpi(b, name) == 0;
}
}  // namespace

HWND CDataExchange::PrepareCtrl(int id) {
  HWND c = m_pDlgWnd ? ::GetDlgItem(m_pDlgWnd->m_hWnd, id) : 0;
  m_idLastControl = id;
  m_bEditLastControl = FALSE;
  if (!c) {
    // a template without the control is a programming error: say so and stop
    AfxMessageBox(("The dialog has no control " + std::to_string(id) + ".").c_str(), MB_ICONSTOP);
    throw CUserException();
  }
  return c;
}
HWND CDataExchange::PrepareEditCtrl(int id) {
  HWND c = PrepareCtrl(id);
  m_bEditLastControl = TRUE;
  return c;
}
void CDataExchange::Fail() {
  if (!m_bSaveAndValidate) throw CUserException();
  if (m_pDlgWnd && m_idLastControl) {
    if (HWND c = ::GetDlgItem(m_pDlgWnd->m_hWnd, m_idLastControl)) {
      ::SetFocus(c);
      if (m_bEditLastControl) ::SendMessage(c, EM_SETSEL, 0, -1);
    }
  }
  throw CUserException();
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND c = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) value = CString(TextOf(c));
  else SetWindowText(c, value);
}
void DDX_Text(CDataExchange* dx, int id, std::string& value) {
  HWND c = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) value = TextOf(c);
  else SetWindowText(c, value.c_str());
}
void DDX_Text(CDataExchange* dx, int id, int& value) { TextSigned(dx, id, value, INT_MIN, INT_MAX); }
void DDX_Text(CDataExchange* dx, int id, long& value) { TextSigned(dx, id, value, LONG_MIN, LONG_MAX); }
void DDX_Text(CDataExchange* dx, int id, short& value) { TextSigned(dx, id, value, SHRT_MIN, SHRT_MAX); }
void DDX_Text(CDataExchange* dx, int id, UINT& value) { TextUnsigned(dx, id, value, UINT_MAX); }
void DDX_Text(CDataExchange* dx, int id, BYTE& value) { TextUnsigned(dx, id, value, 255); }
void DDX_Text(CDataExchange* dx, int id, double& value) {
  HWND c = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    double v;
    if (!ParseReal(TextOf(c), v)) Refuse(dx, "Please enter a number.");
    value = v;
  } else {
    SetWindowText(c, Real(value, DBL_DIG).c_str());
  }
}
void DDX_Text(CDataExchange* dx, int id, float& value) {
  HWND c = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    double v;
    if (!ParseReal(TextOf(c), v) || v > FLT_MAX || v < -FLT_MAX) Refuse(dx, "Please enter a number.");
    value = float(v);
  } else {
    SetWindowText(c, Real(value, FLT_DIG).c_str());
  }
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND c = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    value = int(SendMessage(c, BM_GETCHECK, 0, 0));
  } else {
    int v = (value < 0 || value > 2) ? 0 : value;
    SendMessage(c, BM_SETCHECK, WPARAM(v), 0);
  }
}

void DDX_Radio(CDataExchange* dx, int id, int& value) {
  HWND c = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) value = -1;
  // the group runs from this button up to the next control with WS_GROUP
  int index = 0;
  for (HWND b = c; b; b = GetWindow(b, GW_HWNDNEXT)) {
    if (b != c && (GetWindowLong(b, GWL_STYLE) & WS_GROUP)) break;
    if (!IsClass(b, "BUTTON")) continue;
    DWORD kind = DWORD(GetWindowLong(b, GWL_STYLE)) & BS_TYPEMASK;
    if (kind != BS_RADIOBUTTON && kind != BS_AUTORADIOBUTTON) continue;
    if (dx->m_bSaveAndValidate) {
      if (SendMessage(b, BM_GETCHECK, 0, 0) == BST_CHECKED && value == -1) value = index;
    } else {
      SendMessage(b, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    ++index;  // only radio buttons count
  }
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
  HWND c = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) index = int(SendMessage(c, LB_GETCURSEL, 0, 0));
  else SendMessage(c, LB_SETCURSEL, WPARAM(index), 0);
}
static void LbSave(HWND c, CString& value) {
  int i = int(SendMessage(c, LB_GETCURSEL, 0, 0));
  if (i < 0) {
    value.Empty();
    return;
  }
  int n = int(SendMessage(c, LB_GETTEXTLEN, WPARAM(i), 0));
  std::string s(size_t(n > 0 ? n : 0) + 1, '\0');
  SendMessage(c, LB_GETTEXT, WPARAM(i), (LPARAM)s.data());
  s.resize(size_t(n > 0 ? n : 0));
  value = CString(s);
}
void DDX_LBString(CDataExchange* dx, int id, CString& value) {
  HWND c = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) LbSave(c, value);
  else if (SendMessage(c, LB_SELECTSTRING, WPARAM(-1), (LPARAM)(const char*)value) == LB_ERR)
    SendMessage(c, LB_SETCURSEL, WPARAM(-1), 0);
}
void DDX_LBStringExact(CDataExchange* dx, int id, CString& value) {
  HWND c = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    LbSave(c, value);
  } else {
    LRESULT i = SendMessage(c, LB_FINDSTRINGEXACT, WPARAM(-1), (LPARAM)(const char*)value);
    SendMessage(c, LB_SETCURSEL, WPARAM(i == LB_ERR ? -1 : i), 0);
  }
}
void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
  HWND c = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) index = int(SendMessage(c, CB_GETCURSEL, 0, 0));
  else SendMessage(c, CB_SETCURSEL, WPARAM(index), 0);
}
void DDX_CBString(CDataExchange* dx, int id, CString& value) {
  HWND c = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    value = CString(TextOf(c));
    return;
  }
  bool list = (GetWindowLong(c, GWL_STYLE) & 3) == CBS_DROPDOWNLIST;
  if (SendMessage(c, CB_SELECTSTRING, WPARAM(-1), (LPARAM)(const char*)value) == CB_ERR && !list)
    SetWindowText(c, value);
}
void DDX_CBStringExact(CDataExchange* dx, int id, CString& value) {
  HWND c = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    value = CString(TextOf(c));
    return;
  }
  LRESULT i = SendMessage(c, CB_FINDSTRINGEXACT, WPARAM(-1), (LPARAM)(const char*)value);
  if (i != CB_ERR) SendMessage(c, CB_SETCURSEL, WPARAM(i), 0);
  else if ((GetWindowLong(c, GWL_STYLE) & 3) != CBS_DROPDOWNLIST) SetWindowText(c, value);
}
void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  if (control.m_hWnd) return;
  HWND c = dx->PrepareCtrl(id);
  control.SubclassWindow(c);
}

void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars) {
  if (!dx->m_bSaveAndValidate) {
    if (dx->m_idLastControl && dx->m_pDlgWnd)
      SendDlgItemMessage(dx->m_pDlgWnd->m_hWnd, dx->m_idLastControl, EM_LIMITTEXT, WPARAM(maxChars), 0);
    return;
  }
  if (value.GetLength() > maxChars) Refuse(dx, Fill("Please enter no more than %1 characters.", std::to_string(maxChars)));
}

template <class T>
static void RangeInt(CDataExchange* dx, T value, T lo, T hi) {
  if (!dx->m_bSaveAndValidate) return;
  if (value < lo || value > hi)
    Refuse(dx, Fill("Please enter an integer between %1 and %2.", std::to_string(lo), std::to_string(hi)));
}
void DDV_MinMaxInt(CDataExchange* dx, int v, int lo, int hi) { RangeInt(dx, v, lo, hi); }
void DDV_MinMaxUInt(CDataExchange* dx, UINT v, UINT lo, UINT hi) { RangeInt(dx, v, lo, hi); }
void DDV_MinMaxLong(CDataExchange* dx, long v, long lo, long hi) { RangeInt(dx, v, lo, hi); }
void DDV_MinMaxDWord(CDataExchange* dx, DWORD v, DWORD lo, DWORD hi) { RangeInt(dx, v, lo, hi); }
void DDV_MinMaxShort(CDataExchange* dx, short v, short lo, short hi) { RangeInt<int>(dx, v, lo, hi); }
void DDV_MinMaxByte(CDataExchange* dx, BYTE v, BYTE lo, BYTE hi) { RangeInt<int>(dx, v, lo, hi); }
void DDV_MinMaxDouble(CDataExchange* dx, double v, double lo, double hi) {
  if (!dx->m_bSaveAndValidate) return;
  if (v < lo || v > hi)
    Refuse(dx, Fill("Please enter a number between %1 and %2.", Real(lo, DBL_DIG), Real(hi, DBL_DIG)));
}
void DDV_MinMaxFloat(CDataExchange* dx, float v, float lo, float hi) {
  if (!dx->m_bSaveAndValidate) return;
  if (v < lo || v > hi)
    Refuse(dx, Fill("Please enter a number between %1 and %2.", Real(lo, FLT_DIG), Real(hi, FLT_DIG)));
}
