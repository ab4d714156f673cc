// The built-in font class (1064), its font interface, the library's font
// cache and the font-name validator.
//
// FontHandle answers a handle from the cache, keyed by the whole logical
// font the font's properties give (colour and transparency are no part of
// it). A handle read from FontHandle stays valid only until a later read of
// any font's FontHandle misses the cache and recycles its entry; a holder
// that keeps it longer takes it with ADDREFHFONT and gives it back with
// RELEASEHFONT (qzfont.h).
#pragma once

#include <list>

#include "qzfont.h"
#include "qzstdobj.h"
#include "qzstdvalidate.h"

inline constexpr QzMemberId QZID_FONTNAME{0x300000A1};
inline constexpr QzMemberId QZID_FONTSIZE{0x300000A2};
inline constexpr QzMemberId QZID_FONTBOLD{0x300000A3};
inline constexpr QzMemberId QZID_FONTITALIC{0x300000A4};
inline constexpr QzMemberId QZID_FONTUNDERLINE{0x300000A5};
inline constexpr QzMemberId QZID_FONTSTRIKETHROUGH{0x300000A6};
inline constexpr QzMemberId QZID_FONTWEIGHT{0x300000A7};
inline constexpr QzMemberId QZID_FONTCHARSET{0x300000A8};
inline constexpr QzMemberId QZID_FONTCOLOR{0x300000A9};
inline constexpr QzMemberId QZID_FONTTRANSPARENT{0x300000AA};
inline constexpr QzMemberId QZID_FONTHANDLE{0x300000AB};

// One cached font: its handle (0 while recycled), the references taken
// with ADDREFHFONT and the logical font it was made from.
struct QzFontCacheEntry {
  HFONT font = 0;
  WORD count = 0;
  LOGFONT key{};
};
// The library's font cache, searched from its head.
std::list<QzFontCacheEntry>& QzFontCache();
// The handle for a logical font: the first entry with that key, else the
// first entry nobody holds is recycled, else a new entry is appended. 0 when
// no font can be made.
HFONT QzFontCacheLookup(const LOGFONT& key);
// Deletes every cached font and entry.
void QzFontCacheClear();

class CIQZFONT;

class CQZSTDFONT : public CQZSTDOBJECT {
 public:
  CQZSTDFONT(IUnknown* outer, IUnknown** unknown, DWORD flags);
  ~CQZSTDFONT() override;

  BOOL16 LINK(IQzObject* target, DWORD key, DWORD mask) override;
  BOOL16 CREATENEWOBJECT(tagQZCREATECONTEXT* context, BOOL16 copy, IQzObject** object) override;
  BOOL16 ONBEFOREITEMGET(WORD kind, WORD index, tagQZMEMBER** member, BOOL16* proceed) override;
  BOOL16 ONAFTERITEMSET(WORD kind, WORD index, tagQZMEMBER* member) override;

  void NOTIFYCHANGE(LONG id);

 private:
  CIQZFONT* m_pIface = nullptr;
};

class CIQZFONT : public IQzFont {
 public:
  CIQZFONT(IUnknown* controlling, CQZSTDFONT* font) : m_pUnkControl(controlling), m_pFont(font) {}
  virtual ~CIQZFONT() = default;
  QZ_OVERRIDE_OPS(IQzFont)

 private:
  IUnknown* m_pUnkControl;
  ULONG m_cRef = 0;
  CQZSTDFONT* m_pFont;
};

// The validator of FontName: the installed font families are its list of
// choices, built once (sorted, each family once) on first use.
class CQZFONTNAMEVALIDATE : public CQZSTDVALIDATE {
 public:
  explicit CQZFONTNAMEVALIDATE(IQzValidate* inner) : CQZSTDVALIDATE(inner) {}
  BOOL16 GETSTRINGLIST(LPSTR** texts, WORD* count) override;
  BOOL16 VALIDATE(IQzObject* object, QzMemberId id, tagQZPROPDATA* value, WORD* code) override;
  WORD listBuilt() const { return m_listBuilt; }

 private:
  void BUILDLIST();
  WORD m_listBuilt = 0;
};

// The enumeration callback of the family list: the low word of the value
// is the list box the face names go into; 0 stops.
int CALLBACK ENUMFONTFAMPROC(const LOGFONT* font, const TEXTMETRIC* metrics, DWORD type, LPARAM value);
