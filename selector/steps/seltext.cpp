// Text and number routines of the step dialogs.
#include "seltext.h"

#include <cstdlib>
#include <string>

#include "selerror.h"
#include "selinfo.h"

namespace {

// A regional separator as WIN.INI [Intl] holds it now, read into a
// 10-character buffer; an empty setting counts as the default.
std::string Separator(LPCSTR key, LPCSTR fallback) {
  char buffer[10] = "";
  GetProfileString("Intl", key, fallback, buffer, sizeof buffer);
  return buffer[0] ? std::string(buffer) : std::string(fallback);
}

bool IsDigit(char c) { return IsCharAlphaNumeric(c) && !IsCharAlpha(c); }

}  // namespace

BOOL StripThousands(const CString& text, CString& out) {
  const std::string separator = Separator("sThousand", ",");
  std::string s = text.str();
  // One character goes per occurrence, so every turn shortens the text.
  for (size_t at; !s.empty() && (at = s.find(separator)) != std::string::npos;) s.erase(at, 1);
  out = s;
  return TRUE;
}

BOOL ParseNumber(const CString& text, double* value, WORD* decimals, BOOL allowMinus, BOOL allowDecimals) {
  if (text.IsEmpty()) return FALSE;
  size_t start = 0;
  if (allowMinus && text[0] == '-') {
    if (text.GetLength() == 1) return FALSE;
    start = 1;
  }
  const std::string decimal = Separator("sDecimal", ".");
  CString stripped;
  if (!StripThousands(text, stripped)) return FALSE;
  std::string s = stripped.str();

  WORD places = 0;
  size_t at = s.find(decimal, start);
  if (at != std::string::npos) {
    if (!allowDecimals) return FALSE;
    if (s.find(decimal, at + decimal.size()) != std::string::npos) return FALSE;
    s[at] = '.';
    places = WORD(s.size() - (at + decimal.size()));
  }
  bool stop = false, digit = false;
  for (size_t i = start; i < s.size(); ++i) {
    char c = s[i];
    if (IsCharAlpha(c)) return FALSE;
    if (IsDigit(c)) {
      digit = true;
    } else if (c == '.' && allowDecimals && !stop) {
      stop = true;
    } else {
      return FALSE;
    }
  }
  // A sign or a separator alone is no number.
  if (!digit) return FALSE;
  if (value) *value = std::strtod(s.c_str(), nullptr);
  if (decimals) *decimals = places;
  return TRUE;
}

CString FitColumnText(const CString& text, LONG width) {
  // No column width kept yet: nothing to fit to.
  if (width <= 0 || text.GetLength() < width) return text;
  const std::string& s = text.str();
  size_t w = size_t(width);
  if (s[w - 1] == ' ') return CString(s.substr(0, w - 1));
  size_t blank = s.find(' ', w);
  return CString(s.substr(0, blank == std::string::npos ? w : blank));
}

BOOL SavedNameExists(CSelInfo* model, const CString& name) {
  WORD count = 0;
  if (!model || !model->GetSavedSelectionCount(&count)) return FALSE;
  for (WORD n = 0; n < count; ++n) {
    CString saved;
    if (!model->GetSavedSelectionName(n, saved)) return SEL_FAIL(4441, 4502);
    if (lstrcmp(saved, name) == 0) return TRUE;
  }
  return FALSE;
}
