// CQZFONTNAMEVALIDATE: the validator of FontName, whose list of choices is
// the screen's font families, gathered once into a hidden sorted list box.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "qzfontclass.h"

int CALLBACK ENUMFONTFAMPROC(const LOGFONT* font, const TEXTMETRIC*, DWORD, LPARAM value) {
  HWND list = HWND(LOWORD(value));
  if (!list || !font) return 0;
  char face[LF_FACESIZE + 1] = {};
  std::memcpy(face, font->lfFaceName, LF_FACESIZE);  // the field need not be terminated
  SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(face));
  return 1;
}

void CQZFONTNAMEVALIDATE::BUILDLIST() {
  HDC screen = GetDC(0);
  HWND list = CreateWindow("LISTBOX", "", LBS_SORT | LBS_NOREDRAW | LBS_HASSTRINGS, 0, 0, 1, 1, 0, 0, 0, nullptr);
  if (list) {
    EnumFontFamilies(screen, nullptr, ENUMFONTFAMPROC, LPARAM(list));
    LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
    std::vector<std::string> names;
    for (LRESULT i = 0; i < count && count != LB_ERR; ++i) {
      LRESULT length = SendMessage(list, LB_GETTEXTLEN, WPARAM(i), 0);
      if (length <= 0) continue;
      std::string name(size_t(length) + 1, '\0');
      if (SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(name.data())) == LB_ERR) continue;
      name.resize(std::strlen(name.c_str()));
      // The list box keeps them sorted; a family named twice is offered once.
      if (!names.empty() && lstrcmpi(names.back().c_str(), name.c_str()) == 0) continue;
      names.push_back(std::move(name));
    }
    if (!names.empty() && m_pInner) {
      std::vector<LPSTR> texts;
      for (std::string& name : names) texts.push_back(name.data());
      m_listBuilt = m_pInner->SETSTRINGLIST(texts.data(), WORD(texts.size()));
    }
    DestroyWindow(list);
  }
  if (screen) ReleaseDC(0, screen);
}

BOOL16 CQZFONTNAMEVALIDATE::GETSTRINGLIST(LPSTR** texts, WORD* count) {
  if (!m_listBuilt) {
    try {
      BUILDLIST();
    } catch (const std::bad_alloc&) {
      m_listBuilt = 0;
    }
  }
  if (!m_listBuilt) return FALSE;
  return CQZSTDVALIDATE::GETSTRINGLIST(texts, count);
}

BOOL16 CQZFONTNAMEVALIDATE::VALIDATE(IQzObject* object, QzMemberId id, tagQZPROPDATA* value, WORD* code) {
  if (!m_listBuilt) {
    LPSTR* texts = nullptr;
    WORD count = 0;
    GETSTRINGLIST(&texts, &count);
  }
  return CQZSTDVALIDATE::VALIDATE(object, id, value, code);
}
